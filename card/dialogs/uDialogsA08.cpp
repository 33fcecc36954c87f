#include "uDialogsA08.h"

#include "uControlLink.h"
#include "uPsnStru.h"

#include "services/Services.h"
#include "widgets/ButtonEdit.h"
#include "widgets/FieldControl.h"

#include <QGridLayout>
#include <QPushButton>

using namespace InfoSetDialogs;

TfrmA08Base::TfrmA08Base(const TPart& Part)
    : QDialog(nullptr)
    , part_(Part)
{
    setWindowTitle(QString::fromUtf8(Part.DesignCaption));
    setModal(true);

    pnlMain = new QWidget(this);
    pnlMain->setObjectName(QStringLiteral("pnlMain"));
    Fields = new QGridLayout(pnlMain);
    Fields->setContentsMargins(12, 12, 12, 6);
    Fields->setHorizontalSpacing(8);
    Fields->setColumnStretch(1, 1);
    Fields->setColumnStretch(3, 1);
    CodeEdit = NewEdit(pnlMain, (std::string("btn_") + Part.CodeField).c_str());
    TextEdit = NewEdit(pnlMain, (std::string("btn_") + Part.TextField).c_str());
    btn_A0814 = NewEdit(pnlMain, "btn_A0814");
    btn_A0827 = NewEdit(pnlMain, "btn_A0827");
    btn_A0824 = NewEdit(pnlMain, "btn_A0824");

    LaySaveCloseFrame(this, pnlMain, btnOK, btnCancel);

    // The chosen code's caption and the chosen major become their texts.
    connect(CodeEdit, &QLineEdit::textChanged, this, [this] { TextEdit->setText(CodeEdit->text()); });
    connect(btn_A0827, &QLineEdit::textChanged, this, [this] { btn_A0824->setText(btn_A0827->text()); });
    OnClick(btnOK, this, [this] { btnOKClick(); });
    OnClick(btnCancel, this, [this] { btnCancelClick(); });
}

void TfrmA08Base::Bind()
{
    PlainButtons(this);
    TEditLink::Link(pnlMain);
}

TfrmA08Base::~TfrmA08Base()
{
    TEditLink::Unlink(pnlMain);
    // What was not saved (the kind flags, a code chosen with the picker, a record appended for the kind) would
    // stay pending in the set, and a record with a pending change is not written when the person is saved.
    if (Set)
        Set->Cancel();
}

bool TfrmA08Base::Execute(TFieldInfo& Field)
{
    OK = false;
    CallerField = &Field;
    Set = &PersonSet("A08");
    LoadRecord();
    exec();
    return OK;
}

void TfrmA08Base::LoadRecord()
{
    DetailName.clear();
    Kind.clear();
    const std::string caller = UpperName(CallerField->GetName());
    for (const TCaller& c : part_.Callers)
        if (caller == c.Field) {
            setWindowTitle(QString::fromUtf8(c.Caption));
            DetailName = c.Detail;
            Kind = c.Kind;
        }

    New = true;
    for (Set->First(); !Set->Eof(); Set->Next())
        if (Set->FieldByName("A0837").GetValue() == Kind && !Set->FieldByName(part_.CodeField).GetValue().empty()) {
            New = false;
            break;
        }
    if (New) {
        AppendPersonRecord(*Set, "A0800");
        Set->FieldByName("A0837").SetValue(Kind);
    }
    // A calling field of neither kind marks the record as neither.
    if (Kind == "1") {
        Set->FieldByName(part_.FullTimeFlag).SetValue("1");
        Set->FieldByName(part_.OnJobFlag).SetValue("0");
    } else if (Kind == "2") {
        Set->FieldByName(part_.FullTimeFlag).SetValue("0");
        Set->FieldByName(part_.OnJobFlag).SetValue("1");
    }
    Set->UpdateControls();
}

void TfrmA08Base::btnOKClick()
{
    if (!Text(CodeEdit).empty()) {
        if (!CheckInput())
            return;
        Set->FieldByName(part_.SaveFlag).SetValue("1");
        Set->ReadControls();
        Set->PostRow();
    } else {
        const Services::Answer answer = Services::MessageBox(QString::fromUtf8(part_.DeleteQuestion),
            QStringLiteral("提示"), Services::Buttons::YesNo, Services::Icon::Question);
        if (answer != Services::Answer::Yes)
            return;
        Set->DeleteRow();
        for (ButtonEdit* e : Edits())
            e->clear();
    }
    WriteSummary(CallerField->GetName(), Text(TextEdit));
    if (!DetailName.empty())
        WriteSummary(DetailName, Text(btn_A0814) + Text(btn_A0824));
    OK = true;
    accept();
}

void TfrmA08Base::btnCancelClick()
{
    if (CloseAfterQuestion(*Set, [this] { btnOKClick(); }))
        reject();
}
