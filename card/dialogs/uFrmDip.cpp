#include "uFrmDip.h"

#include "uHelper.h"

#include "widgets/ButtonEdit.h"

#include <QGridLayout>

using namespace InfoSetDialogs;

namespace {

const TfrmA08Base::TPart kEducation = {
    "学历信息",
    "A0801B",
    "A0801A",
    "A0831",
    "A0838",
    "A0899",
    "没有输入学历，将删除当前学历记录，您确定要删除吗？",
    { { "QRZXL", "全日制学历", "QRZXLXX", "1" }, { "ZZXL", "在职学历", "ZZXLXX", "2" } },
};

} // namespace

TfrmDip::TfrmDip()
    : TfrmA08Base(kEducation)
{
    setObjectName(QStringLiteral("frmDip"));
    resize(560, 230);
    btn_A0801B = CodeEdit;
    btn_A0801A = TextEdit;
    btn_A0804 = NewEdit(pnlMain, "btn_A0804");
    btn_A0807 = NewEdit(pnlMain, "btn_A0807");
    btn_A0881 = NewEdit(pnlMain, "btn_A0881");
    AddField(Fields, 0, 0, "学历", btn_A0801B);
    AddField(Fields, 0, 2, "学历（汉字）", btn_A0801A);
    AddField(Fields, 1, 0, "入学时间", btn_A0804);
    AddField(Fields, 1, 2, "毕业时间", btn_A0807);
    AddField(Fields, 2, 0, "学校(单位)及院系", btn_A0814, nullptr, 3);
    AddField(Fields, 3, 0, "专业", btn_A0827);
    AddField(Fields, 3, 2, "专业（汉字）", btn_A0824);
    AddField(Fields, 4, 0, "学制年限", btn_A0881);
    Bind();
}

bool TfrmDip::CheckInput()
{
    if (RefuseDate(this, btn_A0804, "入学时间输入不正确！"))
        return false;
    if (RefuseDate(this, btn_A0807, "毕业时间输入不正确！"))
        return false;
    if (!Trimmed(btn_A0804).empty() && !Trimmed(btn_A0807).empty() && Text(btn_A0804) >= Text(btn_A0807)) {
        InfoTop(this, "入学时间不能晚于毕业时间！", "错误提示");
        btn_A0807->setFocus();
        return false;
    }
    if (!Trimmed(btn_A0881).empty() && !TStringHelper::IsDigits(Text(btn_A0881))) {
        InfoTop(this, "学制年限只能填写数字！", "错误提示");
        btn_A0881->setFocus();
        return false;
    }
    return true;
}

std::vector<ButtonEdit*> TfrmDip::Edits() const
{
    return { btn_A0801B, btn_A0801A, btn_A0804, btn_A0807, btn_A0814, btn_A0827, btn_A0824, btn_A0881 };
}

void RegisterFmDip(TFactory& Registry)
{
    Registry.RegisterHand("TFmDip", "学历信息", HandClassOf<TFmDip>());
}

void FinalizeFmDip(TFactory& Registry)
{
    Registry.Clear();
}
