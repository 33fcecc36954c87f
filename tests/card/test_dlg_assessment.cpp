// The annual-assessment dialog, reached through A01.NDKHJG: one choice per year from the person's A61 records,
// the set rebuilt from the choices on saving, and the summary of the last three years.
#include "test_dlg_support.h"

#include "uFrmKHJG.h"

#include <QAbstractButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>

using namespace dlgtest;
using Services::Answer;
using Services::ScriptedAnswers;

namespace {

class AssessmentDialog : public DialogTest {
protected:
    static void Result(const char* Year, const char* Number)
    {
        AddRecord("A61", "A6100", { { "A6101", Year }, { "A6103", Number } });
    }

    static TRadioGroup* Year(TfrmKHJG& d, int Y)
    {
        return d.findChild<TRadioGroup*>(QStringLiteral("rzrdgrp_") + QString::number(Y));
    }

    // The chosen item of every year, "无" counted as none: year -> item number.
    static std::map<int, int> Chosen(TfrmKHJG& d)
    {
        std::map<int, int> out;
        for (int y = 2006; y <= 2023; ++y) {
            TRadioGroup* g = Year(d, y);
            if (g && g->ItemIndex() >= 0 && g->ItemIndex() != 9)
                out[y] = g->ItemIndex() + 1;
        }
        return out;
    }

    static std::map<std::string, std::string> Stored()
    {
        std::map<std::string, std::string> out;
        for (const auto& r : Rows("A61"))
            out[r["A6101"]] = r["A6103"];
        return out;
    }
};

} // namespace

TEST_F(AssessmentDialog, ChoicesComeFromTheRecordsAndTheSummaryFromTheLastThreeYears)
{
    Result("2019", "1");
    Result("2020", "2");
    Result("2021", "1");
    Result("2022", "3");
    ScriptedAnswers answers;
    Open<TfrmKHJG>("btn_NDKHJG", [&](TfrmKHJG& d) {
        EXPECT_EQ(d.windowTitle().toStdString(), "年度考核");
        EXPECT_EQ(d.findChildren<TRadioGroup*>().size(), 18);
        TRadioGroup* g2006 = Year(d, 2006);
        ASSERT_NE(g2006, nullptr);
        EXPECT_EQ(g2006->title().toStdString(), "2006年");
        ASSERT_EQ(g2006->ItemCount(), 10);
        EXPECT_EQ(g2006->ItemText(7).toStdString(), "不定等次（试用期）");
        EXPECT_EQ(g2006->ItemIndex(), 9) << "a year without a record shows 无";
        EXPECT_EQ(Chosen(d), (std::map<int, int> { { 2019, 1 }, { 2020, 2 }, { 2021, 1 }, { 2022, 3 } }));
        EXPECT_EQ(Year(d, 2023)->geometry(), QRect(743, 456, 138, 216));
        testsupport::SaveWidgetPng(&d, "dlg_assessment");
        d.rzbtn1->click();
    });
    EXPECT_TRUE(answers.ShownList().empty());
    EXPECT_EQ(A01("NDKHJG"), "2020年考核称职；2021年考核优秀；2022年考核合格");
    EXPECT_EQ(T(Caller("btn_NDKHJG")), A01("NDKHJG"));
    EXPECT_EQ(Stored(),
        (std::map<std::string, std::string> { { "2019", "1" }, { "2020", "2" }, { "2021", "1" }, { "2022", "3" } }));
    for (const auto& r : Rows("A61")) {
        EXPECT_FALSE(r.Pending);
        EXPECT_EQ(r["A0000"], PersonKey);
        EXPECT_TRUE(IsGuidText(r["A6100"]));
    }
}

TEST_F(AssessmentDialog, ChoosingAndClearingYears)
{
    struct Case {
        std::vector<std::pair<int, int>> Choices; // year, item number (10 = 无)
        const char* Summary;
        std::map<std::string, std::string> Records;
    };
    const Case cases[] = {
        { { { 2015, 1 } }, "2015年考核优秀", { { "2015", "1" } } },
        { { { 2012, 8 }, { 2010, 4 } }, "2010年考核基本称职；2012年考核不定等次（试用期）",
            { { "2010", "4" }, { "2012", "8" } } },
        { {}, "无", {} },
        { { { 2019, 2 }, { 2019, 10 } }, "无", {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Summary);
        Set("A61").ClearRows();
        ScriptedAnswers answers;
        Open<TfrmKHJG>("btn_NDKHJG", [&](TfrmKHJG& d) {
            for (const auto& [y, n] : c.Choices)
                Year(d, y)->Button(n - 1)->click();
            d.rzbtn1->click();
        });
        EXPECT_EQ(A01("NDKHJG"), c.Summary);
        EXPECT_EQ(Stored(), c.Records);
    }
}

TEST_F(AssessmentDialog, NoneInTheSummaryShowsNoneEverywhereAndSavingClearsTheRecords)
{
    Result("2019", "1");
    Result("2020", "2");
    SetA01({ { "NDKHJG", "无" } });
    ScriptedAnswers answers;
    Open<TfrmKHJG>("btn_NDKHJG", [&](TfrmKHJG& d) {
        EXPECT_TRUE(Chosen(d).empty());
        d.rzbtn1->click();
    });
    EXPECT_EQ(Set("A61").RowCount(), 0);
    EXPECT_EQ(A01("NDKHJG"), "无");
}

TEST_F(AssessmentDialog, YearsAfterTheCurrentYearAreDisabledAndOutOfRangeRecordsDropped)
{
    SetToday(2015, 3, 1);
    Result("2005", "1");
    Result("2014", "2");
    Result("2016", "1");
    ScriptedAnswers answers;
    Open<TfrmKHJG>("btn_NDKHJG", [&](TfrmKHJG& d) {
        EXPECT_EQ(d.CurYear, "2015");
        for (int y = 2006; y <= 2023; ++y)
            EXPECT_EQ(Year(d, y)->isEnabled(), y <= 2015) << y;
        EXPECT_EQ(Year(d, 2016)->ItemIndex(), 0) << "shown, but not saved";
        d.rzbtn1->click();
    });
    EXPECT_EQ(Stored(), (std::map<std::string, std::string> { { "2014", "2" } }));
    EXPECT_EQ(A01("NDKHJG"), "2014年考核称职");
}

TEST_F(AssessmentDialog, CloseChangesNothing)
{
    Result("2019", "1");
    ScriptedAnswers answers;
    Open<TfrmKHJG>("btn_NDKHJG", [&](TfrmKHJG& d) {
        Year(d, 2019)->Button(2)->click();
        Year(d, 2020)->Button(0)->click();
        d.rzbtn2->click();
    });
    EXPECT_TRUE(answers.ShownList().empty());
    EXPECT_EQ(Stored(), (std::map<std::string, std::string> { { "2019", "1" } }));
    EXPECT_FALSE(Rows("A61")[0].Pending);
    EXPECT_EQ(A01("NDKHJG"), "");
}

TEST_F(AssessmentDialog, AResultThatIsNoNumberStopsTheDialogWithAMessage)
{
    Result("2019", "优");
    ScriptedAnswers answers;
    answers.Box(Answer::Ok);
    bool shown = false;
    QObject owner;
    QTimer::singleShot(0, &owner, [&] {
        if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            shown = true;
            d->reject();
        }
    });
    Caller("btn_NDKHJG")->ClickButton();
    EXPECT_FALSE(shown) << "the dialog does not open";
    ASSERT_EQ(answers.ShownList().size(), 1u);
    EXPECT_EQ(answers.ShownList()[0].caption.toStdString(), "错误提示");
    EXPECT_NE(answers.ShownList()[0].text.toStdString().find("\"优\""), std::string::npos);
    EXPECT_EQ(Stored(), (std::map<std::string, std::string> { { "2019", "优" } }));
}

TEST_F(AssessmentDialog, TheWheelScrollsTheYearsFromAnywhere)
{
    ScriptedAnswers answers;
    Open<TfrmKHJG>("btn_NDKHJG", [&](TfrmKHJG& d) {
        d.resize(920, 400);
        QScrollBar* bar = d.pnlCenter->verticalScrollBar();
        ASSERT_GT(bar->maximum(), 60);
        bar->setValue(0);
        QAbstractButton* target = Year(d, 2008)->Button(3);
        const QPointF at(5, 5);
        QWheelEvent down(at, target->mapToGlobal(at), QPoint(), QPoint(0, -240), Qt::NoButton, Qt::NoModifier,
            Qt::NoScrollPhase, false);
        QApplication::sendEvent(target, &down);
        EXPECT_EQ(bar->value(), 60) << "30 pixels a notch";
        QWheelEvent up(at, d.rzbtn1->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
            Qt::NoScrollPhase, false);
        QApplication::sendEvent(d.rzbtn1, &up);
        EXPECT_EQ(bar->value(), 30);
        d.rzbtn2->click();
    });
}
