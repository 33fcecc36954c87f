// Binding a form's controls to the fields of the record model: the settings every button edit takes from the
// record-model document, the links both ways, and the field handler behind the button and Enter.
#include "uControlLink.h"

#include "services/Services.h"
#include "widgets/ButtonEdit.h"
#include "widgets/FieldControl.h"

#include "uFactory.h"
#include "uPsnStru.h"

#include "QtSupport.h"

#include <QApplication>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace {

const char* const kLumo = R"(<?xml version="1.0" encoding="UTF-8"?>
<xml xmlns:s="uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882" xmlns:rs="urn:schemas-microsoft-com:rowset" xmlns:z="#RowsetSchema">
  <s:Schema id="RowsetSchema">
    <s:Table id="A01" a:s="simple">
      <s:Field a:n="A0000" a:c="人员主键" a:len="36" a:type="atstr"/>
      <s:Field a:n="A0101" a:c="姓名" a:len="20" a:type="atstr" a:obj="btn_A0101|0"/>
      <s:Field a:n="A0141" a:c="政治面貌" a:len="2" a:type="atcod" a:cod="ZZMM" a:obj="btn_A0141|0" a:clk="TCodeTree"/>
      <s:Field a:n="A0117" a:c="民族" a:len="2" a:type="atcod" a:cod="GB3304" a:obj="btn_A0117|0"/>
      <s:Field a:n="A0196" a:c="专业技术职务" a:len="120" a:type="atstr" a:obj="btn_A0196|1" a:clk="TFmMajor"/>
      <s:Field a:n="A0184" a:c="公民身份号码" a:len="18" a:type="atstr" a:obj="btn_A0184|1"/>
      <s:Field a:n="A0192" a:c="工作单位及职务" a:len="200" a:type="atstr" a:obj="btn_A0192|0" a:clk="TfmDuty"/>
      <s:Field a:n="A0195" a:c="备注" a:len="8" a:type="atstr" a:obj="btn_A0195|0" a:clk="TfmNone"/>
      <s:Field a:n="JL" a:c="简历" a:len="4000" a:type="atstr" a:obj="mmo_JL|0"/>
    </s:Table>
    <s:Table id="A02">
      <s:Field a:n="A0000" a:c="人员主键" a:len="36"/>
      <s:Field a:n="A0215" a:c="职务名称" a:len="60" a:obj="btn_A0141|0"/>
      <s:Field a:n="A0229" a:c="主管工作" a:len="200" a:obj="btn_A0229|0"/>
    </s:Table>
    <s:Table id="B01">
      <s:Field a:n="B0111" a:c="机构编码" a:len="40"/>
      <s:Field a:n="B0101" a:c="机构名称" a:len="120" a:type="atstr" a:obj="btn_A0101|0"/>
      <s:Field a:n="B0105" a:c="机构简称" a:len="60" a:type="atstr" a:obj="btn_B0105|0"/>
    </s:Table>
  </s:Schema>
</xml>)";

// A field handler that records its runs and writes a value as a real one does.
struct RecordingHand : TAbsFormHand {
    static inline int Runs = 0;
    static inline TFieldInfo* LastField = nullptr;
    static inline bool Throw = false;
    bool Execute(TFieldInfo& Field) override
    {
        ++Runs;
        LastField = &Field;
        if (Throw)
            throw std::runtime_error("空对象无法赋值");
        Field.SetValue("高级工程师");
        Field.UpdateControl();
        return true;
    }
};

// A class derived from the button edit: bound, but not set up.
class DerivedEdit : public ButtonEdit {
public:
    using ButtonEdit::ButtonEdit;
};

void Type(QWidget* w, const QString& text)
{
    for (QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &release);
    }
}

const QColor kCream = QColor::fromRgb(0xFF, 0xFB, 0xF0);

class EditLinkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        WorkingPackage = new TPsnStru();
        TransferPackage = new TPsnStru();
        UseTransferPackage = false;
        WorkingPackage->LoadFromBytes(kLumo, false);
        a01 = WorkingPackage->FindStru("A01");
        a02 = WorkingPackage->FindStru("A02");
        b01 = WorkingPackage->OrgStru();
        ASSERT_TRUE(a01 && a02 && b01);
        a01->Append();
        CreateFactory();
        Factory->RegisterHand("TFmMajor", "专业技术职务", HandClassOf<RecordingHand>());
        Factory->RegisterHand("TfmDuty", "职务信息", HandClassOf<RecordingHand>());
        RecordingHand::Runs = 0;
        RecordingHand::LastField = nullptr;
        RecordingHand::Throw = false;

        form = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(form.get());
        for (const char* name : { "btn_A0101", "btn_A0141", "btn_A0117", "btn_A0196", "btn_A0184", "btn_A0195" })
            layout->addWidget(NewEdit(form.get(), name));
        auto* box = new QGroupBox(QStringLiteral("单位"), form.get());
        auto* boxLayout = new QVBoxLayout(box);
        boxLayout->addWidget(NewEdit(box, "btn_A0192")); // inside a container
        boxLayout->addWidget(NewEdit(box, "btn_B0105"));
        layout->addWidget(box);
        auto* derived = new DerivedEdit(form.get());
        derived->setObjectName(QStringLiteral("btn_A0229"));
        layout->addWidget(derived);
        auto* unknown = NewEdit(form.get(), "btn_X9999");
        unknown->SetButtonVisible(true); // design-time settings of a control no field names
        unknown->SetColor(Qt::yellow);
        layout->addWidget(unknown);
        auto* label = new QLabel(QStringLiteral("姓名"), form.get());
        label->setObjectName(QStringLiteral("btn_A0101")); // a label never binds
        layout->addWidget(label);
        auto* memo = new QPlainTextEdit(form.get());
        memo->setObjectName(QStringLiteral("mmo_JL"));
        layout->addWidget(memo);
        form->resize(320, 480);
        form->show();
    }

    void TearDown() override
    {
        form.reset();
        FreeFactory();
        FreePackageSchemas();
    }

    static ButtonEdit* NewEdit(QWidget* parent, const char* name)
    {
        auto* e = new ButtonEdit(parent);
        e->setObjectName(QString::fromLatin1(name));
        return e;
    }
    template <class W = ButtonEdit> W* Find(const char* name) { return form->findChild<W*>(QString::fromLatin1(name)); }

    TCommonStru *a01 = nullptr, *a02 = nullptr, *b01 = nullptr;
    std::unique_ptr<QWidget> form;
};

struct Settings {
    const char* control;
    bool button;
    bool typing;
    bool cream;
    int limit;
};

TEST_F(EditLinkTest, EveryButtonEditTakesItsSettingsFromItsField)
{
    TEditLink::Link(form.get());
    const Settings table[] = {
        // control        button typing cream limit    field attributes
        { "btn_A0101", false, true, false, 20 }, // atstr, len 20
        { "btn_A0141", true, false, true, 2 }, // atcod with handler
        { "btn_A0117", false, false, true, 2 }, // atcod without handler
        { "btn_A0196", true, false, true, 120 }, // read-only with handler
        { "btn_A0184", false, false, true, 18 }, // read-only without handler
        { "btn_A0192", true, true, false, 200 }, // handler, inside a group box
        { "btn_A0195", true, true, false, 8 }, // handler name that nothing registered
        { "btn_B0105", false, true, false, 60 }, // organisation field
    };
    for (const Settings& s : table) {
        ButtonEdit* e = Find(s.control);
        ASSERT_NE(e, nullptr) << s.control;
        EXPECT_EQ(e->ButtonVisible(), s.button) << s.control;
        EXPECT_EQ(e->Button()->isVisible(), s.button) << s.control;
        EXPECT_EQ(e->AllowKeyEdit(), s.typing) << s.control;
        EXPECT_EQ(e->Color() == kCream, s.cream) << s.control;
        EXPECT_EQ(e->MaxGbkLength(), s.limit) << s.control;
        // Typing: either nothing, or at most the limit in GBK bytes.
        e->setFocus();
        Type(e, QString(130, QChar(0x5B57))); // 字
        if (s.typing)
            EXPECT_EQ(e->text(), QString(s.limit / 2, QChar(0x5B57))) << s.control;
        else
            EXPECT_EQ(e->text(), QString()) << s.control;
    }
    testsupport::SaveWidgetPng(form.get(), QStringLiteral("editlink-form"));
}

TEST_F(EditLinkTest, LinksGoBothWaysAndPersonTablesComeFirst)
{
    TEditLink::Link(form.get());
    ButtonEdit* name = Find("btn_A0101");
    TFieldInfo& a0101 = a01->FieldByName("A0101");
    EXPECT_EQ(TEditLink::FieldOf(name), &a0101); // not B0101, which names the same control
    EXPECT_EQ(a0101.Control, static_cast<IFieldControl*>(name));
    EXPECT_EQ(b01->FieldByName("B0101").Control, nullptr);
    // A02 names btn_A0141 too, but A01 comes first in table order.
    EXPECT_EQ(TEditLink::FieldOf(Find("btn_A0141")), &a01->FieldByName("A0141"));
    EXPECT_EQ(a02->FieldByName("A0215").Control, nullptr);
    EXPECT_EQ(TEditLink::FieldOf(Find("btn_B0105")), &b01->FieldByName("B0105"));

    // A control that no field names keeps its tag empty and its own settings.
    ButtonEdit* unknown = Find("btn_X9999");
    EXPECT_EQ(TEditLink::FieldOf(unknown), nullptr);
    EXPECT_TRUE(unknown->ButtonVisible());
    EXPECT_EQ(unknown->Color(), QColor(Qt::yellow));
    EXPECT_EQ(unknown->MaxGbkLength(), 0);
    // A label with a field's control name is not bound.
    EXPECT_EQ(TEditLink::FieldOf(Find<QLabel>("btn_A0101")), nullptr);

    // A class derived from the button edit is linked, but keeps its own settings.
    auto* derived = Find<DerivedEdit>("btn_A0229");
    EXPECT_EQ(TEditLink::FieldOf(derived), &a02->FieldByName("A0229"));
    EXPECT_EQ(a02->FieldByName("A0229").Control, static_cast<IFieldControl*>(derived));
    EXPECT_EQ(derived->MaxGbkLength(), 0);

    // Values move through the record model's own operations, the memo included.
    a01->FieldByName("A0101").SetValue("张三");
    a01->FieldByName("JL").SetValue("1990.09--1994.07  大学学习");
    a01->UpdateControls();
    EXPECT_EQ(name->text(), QStringLiteral("张三"));
    EXPECT_EQ(Find<QPlainTextEdit>("mmo_JL")->toPlainText(), QStringLiteral("1990.09--1994.07  大学学习"));
    name->setText(QStringLiteral("李四"));
    Find<QPlainTextEdit>("mmo_JL")->setPlainText(QStringLiteral("新简历"));
    a01->ReadControls();
    EXPECT_EQ(a01->FieldByName("A0101").GetValue(), "李四");
    EXPECT_EQ(a01->FieldByName("JL").GetValue(), "新简历");
}

TEST_F(EditLinkTest, TheButtonAndEnterRunTheFieldsHandlerOnce)
{
    TEditLink::Link(form.get());
    TEditLink::Link(form.get()); // twice: the same links and one handler per event
    ButtonEdit* major = Find("btn_A0196");
    EXPECT_TRUE(major->ButtonVisible());
    QTest::mouseClick(major->Button(), Qt::LeftButton);
    EXPECT_EQ(RecordingHand::Runs, 1);
    EXPECT_EQ(RecordingHand::LastField, &a01->FieldByName("A0196"));
    EXPECT_EQ(a01->FieldByName("A0196").GetValue(), "高级工程师");
    EXPECT_EQ(major->text(), QStringLiteral("高级工程师"));

    major->setFocus();
    QTest::keyClick(major, Qt::Key_Return);
    EXPECT_EQ(RecordingHand::Runs, 2);

    // A handler name that nothing registered: nothing happens.
    QTest::mouseClick(Find("btn_A0195")->Button(), Qt::LeftButton);
    QTest::keyClick(Find("btn_A0195"), Qt::Key_Return);
    EXPECT_EQ(RecordingHand::Runs, 2);

    // Enter in an edit whose field has no handler is an ordinary key press.
    ButtonEdit* name = Find("btn_A0101");
    QSignalSpy returns(name, &QLineEdit::returnPressed);
    QTest::keyClick(name, Qt::Key_Return);
    EXPECT_EQ(returns.count(), 1);
    EXPECT_EQ(RecordingHand::Runs, 2);
}

TEST_F(EditLinkTest, AFailingHandlerIsShownAndTheFormGoesOn)
{
    Services::ScriptedAnswers answers;
    answers.Box(Services::Answer::Ok);
    TEditLink::Link(form.get());
    RecordingHand::Throw = true;
    QTest::mouseClick(Find("btn_A0192")->Button(), Qt::LeftButton);
    EXPECT_EQ(RecordingHand::Runs, 1);
    ASSERT_EQ(answers.ShownList().size(), 1u);
    EXPECT_EQ(answers.ShownList()[0].text, QStringLiteral("空对象无法赋值"));
}

TEST_F(EditLinkTest, UnlinkRemovesTheLinksAndKeepsTheSettings)
{
    TEditLink::Link(form.get());
    TEditLink::Unlink(form.get());
    ButtonEdit* code = Find("btn_A0141");
    EXPECT_EQ(TEditLink::FieldOf(code), nullptr);
    EXPECT_EQ(TEditLink::FieldOf(Find("btn_A0192")), nullptr);
    EXPECT_EQ(a01->FieldByName("A0141").Control, nullptr);
    EXPECT_EQ(a01->FieldByName("JL").Control, nullptr);
    EXPECT_TRUE(code->ButtonVisible());
    EXPECT_FALSE(code->AllowKeyEdit());
    EXPECT_EQ(code->Color(), kCream);
    EXPECT_EQ(code->MaxGbkLength(), 2);

    // The record model writes to no control any more, and the button finds no field.
    a01->FieldByName("A0101").SetValue("王五");
    a01->UpdateControls();
    EXPECT_EQ(Find("btn_A0101")->text(), QString());
    QTest::mouseClick(Find("btn_A0196")->Button(), Qt::LeftButton);
    EXPECT_EQ(RecordingHand::Runs, 0);
}

TEST_F(EditLinkTest, BindsToTheActiveInstance)
{
    // While the transfer package is active, its fields are the ones bound.
    TransferPackage->LoadFromBytes(kLumo, false);
    UseTransferPackage = true;
    TEditLink::Link(form.get());
    UseTransferPackage = false;
    EXPECT_EQ(TEditLink::FieldOf(Find("btn_A0101")), &TransferPackage->FindStru("A01")->FieldByName("A0101"));
    EXPECT_EQ(a01->FieldByName("A0101").Control, nullptr);
    TEditLink::Unlink(form.get());
}

} // namespace
