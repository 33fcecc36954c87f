#include "uFrmDeg.h"

#include "widgets/ButtonEdit.h"

#include <QGridLayout>

using namespace InfoSetDialogs;

namespace {

const TfrmA08Base::TPart kDegree = {
    "学位信息",
    "A0802B",
    "A0802A",
    "A0832",
    "A0839",
    "A0898",
    "没有输入学位，将删除当前学历记录，您确定要删除吗？",
    { { "QRZXW", "全日制学位", "QRZXWXX", "1" }, { "ZZXW", "在职学位", "ZZXWXX", "2" } },
};

} // namespace

TfrmDeg::TfrmDeg()
    : TfrmA08Base(kDegree)
{
    setObjectName(QStringLiteral("frmDeg"));
    resize(560, 200);
    btn_A0802B = CodeEdit;
    btn_A0802A = TextEdit;
    btn_A0808 = NewEdit(pnlMain, "btn_A0808");
    AddField(Fields, 0, 0, "学位", btn_A0802B);
    AddField(Fields, 0, 2, "学位（汉字）", btn_A0802A);
    AddField(Fields, 1, 0, "学位授予时间", btn_A0808);
    AddField(Fields, 2, 0, "学校（单位）及院系", btn_A0814, nullptr, 3);
    AddField(Fields, 3, 0, "专业", btn_A0827);
    AddField(Fields, 3, 2, "专业（汉字）", btn_A0824);
    Bind();
}

bool TfrmDeg::CheckInput()
{
    return !RefuseDate(this, btn_A0808, "学位授予时间输入不正确！");
}

std::vector<ButtonEdit*> TfrmDeg::Edits() const
{
    return { btn_A0802B, btn_A0802A, btn_A0808, btn_A0814, btn_A0827, btn_A0824 };
}

void RegisterFmDeg(TFactory& Registry)
{
    Registry.RegisterHand("TfmDeg", "学位信息", HandClassOf<TfmDeg>());
}

void FinalizeFmDeg(TFactory& Registry)
{
    Registry.Clear();
}
