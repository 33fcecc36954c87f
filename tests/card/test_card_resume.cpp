// The resume editor in the card window: a stored resume is laid out when the person is loaded, editing the cell
// "JL" opens the editor over it with the stored resume, typing marks the card modified, and the save stores the
// laid-out text of what was typed. A picture of the card with the editor open: build/artifacts/card-resume.png.

#include "test_card_fixture.h"

#include "sheet/SheetView.h"
#include "uFrmPelkInfo.h"
#include "uResumeEditor.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTextEdit>
#include <QWheelEvent>

using namespace cardtest;
using Services::Answer;

namespace {

const std::string CRLF = "\r\n";

// Types text into the widget key by key, as a keyboard with an input method does.
void TypeKeys(QWidget* Widget, const QString& Text)
{
    for (const QChar ch : Text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(Widget, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(Widget, &release);
    }
}

class CardResume : public ::testing::Test {
protected:
    CardEnvironment env;
};

TEST_F(CardResume, EditorOpensOnTheResumeCellAndTheSaveStoresItsLaidOutText)
{
    StoredPerson p;
    p.A01 = { { "A0101", "赵六" }, { "A0104", "1" }, { "A0107", "19680303" }, { "A0184", "110101196803031234" },
        { "A0163", "1" }, { "JL", "1986.09--1990.07 甲大学学习 1990.9－1994.7 乙单位 工作" } };
    Store(p);

    TFrmPelkInfo form;
    TResumeEditor* editor = form.ResumeEditor();
    ASSERT_NE(editor, nullptr);
    form.Card().PersonKeys = { p.Key };
    form.Card().PersonIndex = 0;
    form.LoadPerson(p.Key);
    form.resize(1180, 1000);
    form.show();
    form.activateWindow();
    QApplication::setActiveWindow(&form);
    testsupport::ProcessEvents(30);

    TCardLogic& card = form.Card();
    SheetModel& sheet = card.Sheet();
    const std::string stored = "1986.09--1990.07  甲大学学习" + CRLF + "1990.09--1994.07  乙单位工作" + CRLF;
    EXPECT_EQ(card.JLText, stored) << "the stored resume is laid out when it is put on the card";
    EXPECT_EQ(Text(sheet, "JL"), card.JLLaidOut);
    EXPECT_NE(card.JLLaidOut.find("1990.09--1994.07  乙单位工作"), std::string::npos) << card.JLLaidOut;
    EXPECT_EQ(card.JLFontSize, 12);

    // Editing the cell opens the editor over it with the stored resume; the sheet does not edit the cell.
    int c = 0, r = 0;
    ASSERT_TRUE(Cell("JL", c, r));
    sheet.UserSelectCell(c, r);
    testsupport::ProcessEvents(20);
    EXPECT_FALSE(sheet.UserStartEdit(nullptr));
    testsupport::ProcessEvents(20);
    ASSERT_TRUE(editor->IsEditorVisible());
    QTextEdit* edit = editor->edtJL();
    EXPECT_EQ(edit->toPlainText().toStdString(), "1986.09--1990.07  甲大学学习\n1990.09--1994.07  乙单位工作\n");
    const QRect place = edit->geometry();
    EXPECT_TRUE(QRect(QPoint(0, 0), form.size()).contains(place)) << "the resume cell is in view";
    EXPECT_LE(place.bottom(), form.rzPbottom->geometry().top());
    EXPECT_GT(place.width(), 300);
    EXPECT_TRUE(card.Unchanged);

    TypeKeys(edit, QStringLiteral("1994.08--2024.06 丙局 工作"));
    EXPECT_FALSE(card.Unchanged) << "typing in the editor modifies the card";
    const QString png = testsupport::SaveWidgetPng(&form, QStringLiteral("card-resume"));
    EXPECT_FALSE(png.isEmpty());

    {
        Services::ScriptedAnswers boxes;
        boxes.Box(Answer::Ok);
        form.rzsave->click();
        ASSERT_EQ(boxes.ShownList().size(), 1u);
        EXPECT_EQ(boxes.ShownList()[0].text.toStdString(), "保存成功！");
    }
    EXPECT_FALSE(editor->IsEditorVisible()) << "the save closes the editor first";
    const std::string laidOut = stored + "1994.08--2024.06  丙局工作" + CRLF;
    EXPECT_EQ(StoredRows(p.Key, "A01").at(0).at("JL"), laidOut);
    EXPECT_EQ(Text(sheet, "JL"), card.JLLaidOut);
    EXPECT_NE(Text(sheet, "JL").find("1994.08--2024.06  丙局工作"), std::string::npos);
    form.close();
}

TEST_F(CardResume, ResumeNotStartingWithADateRangeIsStoredAsTyped)
{
    TFrmPelkInfo form;
    form.NewPerson();
    form.resize(1180, 1000);
    form.show();
    form.activateWindow();
    QApplication::setActiveWindow(&form);
    testsupport::ProcessEvents(20);
    TCardLogic& card = form.Card();
    SheetModel& sheet = card.Sheet();
    ASSERT_TRUE(Type(sheet, "A0101", "孙七"));
    ASSERT_TRUE(Type(sheet, "A0107", "19800101"));
    ASSERT_TRUE(Type(sheet, "A0184", "110101198001011234"));

    int c = 0, r = 0;
    ASSERT_TRUE(Cell("JL", c, r));
    sheet.UserSelectCell(c, r);
    sheet.UserStartEdit(nullptr);
    ASSERT_TRUE(form.ResumeEditor()->IsEditorVisible());
    TypeKeys(form.ResumeEditor()->edtJL(), QStringLiteral("自幼在本地学习工作"));
    // The wheel anywhere closes the editor and writes the cell.
    QWheelEvent wheel(QPointF(5, 5), QPointF(5, 5), QPoint(0, -120), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
        Qt::NoScrollPhase, false);
    QApplication::sendEvent(form.Cell1->viewport(), &wheel);
    EXPECT_FALSE(form.ResumeEditor()->IsEditorVisible());
    EXPECT_EQ(Text(sheet, "JL"), "自幼在本地学习工作");
    {
        Services::ScriptedAnswers boxes;
        boxes.Box(Answer::Ok);
        form.rzsave->click();
        ASSERT_EQ(boxes.ShownList().size(), 1u);
        EXPECT_EQ(boxes.ShownList()[0].text.toStdString(), "保存成功！");
    }
    EXPECT_EQ(StoredRows(card.PersonKey, "A01").at(0).at("JL"), "自幼在本地学习工作");
    form.close();
}

} // namespace
