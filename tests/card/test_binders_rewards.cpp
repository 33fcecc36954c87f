// The binders of rewards and punishments (A14Z3) and training courses (A11) on the shipped card template,
// without a window: row checks, the rewards text written into A01 and the length of a course.

#include "test_binder_fixture.h"
#include "uA11Common.h"
#include "uA14Z3Common.h"

namespace {

using bindertest::BinderTest;
using bindertest::CellValue;
using bindertest::CheckCase;

class RewardsTest : public BinderTest { };

TEST_F(RewardsTest, RewardRowChecks)
{
    TA14Common binder(&sheet);
    binder.FSet = &Set("A14Z3");
    const CellValue merit { "A14Z304B_6", "记三等功", "0103" };
    const std::string approvedMessage = "批准日期格式不正确，正确格式为:200808 或 20080808 ";
    const std::string revokedMessage = "撤销日期格式不正确，正确格式为:200808 或 20080808 ";
    ExpectCases(
        {
            { { merit, { "A14Z307_6", "20300808" }, { "A14Z324_6", "20300808" } }, "", "" },
            { { merit, { "A14Z307_6", "200808" }, { "A14Z324_6", "20080801" } }, "", "" },
            { { merit, { "A14Z307_6", "20080815" }, { "A14Z324_6", "200808" } }, "撤销日期不能早于批准日期",
                "A14Z324_6" },
            { { { "A14Z304B_6", "嘉奖", "" } }, "奖惩代码不能为空！", "A14Z304B_6" },
            { { { "A14Z311A_6", "某局" } }, "奖惩名称不能为空！", "A14Z304B_6" },
            { { merit, { "A14Z307_6", "2008" } }, approvedMessage, "A14Z307_6" },
            { { merit, { "A14Z307_6", "20080230" } }, approvedMessage, "A14Z307_6" },
            { { merit, { "A14Z324_6", "2008-8" } }, revokedMessage, "A14Z324_6" },
            { { merit, { "A14Z307_6", "20090101" }, { "A14Z324_6", "20081231" } }, "撤销日期不能早于批准日期",
                "A14Z324_6" },
        },
        [&] { return binder.CheckRow(6); });
}

TEST_F(RewardsTest, RewardText)
{
    struct Record {
        std::string Code, Caption, Authority, Approved, Revoked;
    };
    struct Case {
        std::vector<Record> Records;
        std::string Text;
    };
    const Case cases[] = {
        { { { "0103", "记三等功", "某局", "20080808", "" } }, "2008年8月8日经某局批准，记三等功。" },
        { { { "0201", "警告", "某局", "20100101", "20110101" } },
            "2010年1月1日经某局批准，受警告处分，于2011年1月1日撤销。" },
        { { { "0201", "警告", "某局", "20100101", "20110101" }, { "0103", "记三等功", "某局", "20080808", "" } },
            "2010年1月1日经某局批准，受警告处分，于2011年1月1日撤销；2008年8月8日经某局批准，记三等功。" },
        { { { "0103", "记三等功", "某局", "20080808", "20090101" } }, "2008年8月8日经某局批准，记三等功。" },
        { { { "0103", "嘉奖", "某厅", "", "" }, { "0103", "记三等功", "某局", "200808", "" } },
            "2008年8月经某局批准，记三等功；经某厅批准，嘉奖。" },
        { { { "0103", "甲", "A", "20080808", "" }, { "0103", "乙", "B", "20080808", "" } },
            "2008年8月8日经A批准，甲；2008年8月8日经B批准，乙。" },
        { { { "0103", "", "某局", "20080808", "" } }, "" },
        { {}, "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        PadSets();
        for (std::size_t i = 0; i < c.Records.size(); ++i) {
            const Record& r = c.Records[i];
            Store("A14Z3", int(i),
                { { "A14Z304B", r.Code }, { "A14Z304A", r.Caption }, { "A14Z311A", r.Authority },
                    { "A14Z307", r.Approved }, { "A14Z324", r.Revoked } });
        }
        TA14Common binder(&sheet);
        binder.FSet = &Set("A14Z3");
        std::string text = "x";
        binder.BuildRewardText(text);
        EXPECT_EQ(c.Text, text);
        EXPECT_EQ(0, Set("A14Z3").RecNo());
    }
}

TEST_F(RewardsTest, SaveWritesTheTextUnlessOneWasTyped)
{
    struct Case {
        std::string Typed, Expected;
    };
    const Case cases[] = {
        { "", "2008年8月8日经某局批准，记三等功。" },
        { "无", "2008年8月8日经某局批准，记三等功。" },
        { "手写的奖惩情况", "手写的奖惩情况" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Typed);
        PadSets();
        ClearCard();
        Store("A14Z3", 0,
            { { "A14Z300", TStringHelper::NewGuid() }, { "A14Z304B", "0103" }, { "A14Z304A", "记三等功" },
                { "A14Z311A", "某局" }, { "A14Z307", "20080808" } });
        TA14Common binder(&sheet);
        binder.FSet = &Set("A14Z3");
        binder.ShowSetOnCard();
        EXPECT_EQ("记三等功", Text("A14Z304B_0"));
        EXPECT_EQ("0103", Code("A14Z304B_0"));
        Put("JCQK", c.Typed);
        ASSERT_TRUE(Run([&] { return binder.SaveData(); }).Result);
        EXPECT_EQ(c.Expected, A01("JCQK"));
        EXPECT_EQ(c.Expected, Text("JCQK"));
        EXPECT_TRUE(Posted("A01", 0));
        EXPECT_TRUE(Posted("A14Z3", 0));
        EXPECT_EQ("0103", Value("A14Z3", 0, "A14Z304B"));
        EXPECT_FALSE(Posted("A14Z3", 1));
    }
    // Nothing to tell: JCQK is empty, not "无".
    PadSets();
    ClearCard();
    Put("JCQK", "无");
    TA14Common binder(&sheet);
    binder.FSet = &Set("A14Z3");
    ASSERT_TRUE(Run([&] { return binder.SaveData(); }).Result);
    EXPECT_EQ("", A01("JCQK"));
    EXPECT_EQ("", Text("JCQK"));
}

TEST_F(RewardsTest, NewRewardGetsAKeyAndAFailingRowStopsTheSave)
{
    TA14Common binder(&sheet);
    binder.FSet = &Set("A14Z3");
    Put("A14Z304B_0", "警告", "0201");
    Put("A14Z307_0", "20100101");
    Put("A14Z304B_3", "记三等功", "0103");
    Put("A14Z307_3", "20101");
    Put("JCQK", "");
    const auto outcome = Run([&] { return binder.SaveData(); });
    EXPECT_FALSE(outcome.Result);
    EXPECT_EQ("A14Z307_3", outcome.Current);
    EXPECT_TRUE(Posted("A14Z3", 0));
    EXPECT_TRUE(IsGuidText(Value("A14Z3", 0, "A14Z300")));
    EXPECT_EQ("", A01("JCQK")) << "no summary after a failing row";
}

TEST_F(RewardsTest, TrainingRowChecks)
{
    TA11Common binder(&sheet);
    binder.FSet = &Set("A11");
    const CellValue course { "A1131_9", "处级干部培训班" };
    ExpectCases(
        {
            { { course, { "A1109_9", "20230301" }, { "A1111_9", "20230301" } }, "", "" },
            { { { "A1114_9", "某党校" } }, "培训班名称不能为空！", "A1131_9" },
            { { { "A1131_9", "  " }, { "A1114_9", "某党校" } }, "培训班名称不能为空！", "A1131_9" },
            { { course, { "A1109_9", "20230231" } }, "培训开始时间输入不正确！", "A1109_9" },
            { { course, { "A1109_9", "20240615" } }, "培训开始时间输入不正确！", "A1109_9" },
            { { course, { "A1111_9", "20240615" } }, "培训结束时间不正确！", "A1111_9" },
            { { course, { "A1109_9", "20230302" }, { "A1111_9", "20230301" } }, "培训结束时间不能早于培训开始时间！",
                "A1111_9" },
        },
        [&] { return binder.CheckRow(9); });
}

TEST_F(RewardsTest, CourseLength)
{
    struct Case {
        std::string Start, End;
        bool Result;
        std::string Months, Days;
    };
    const Case cases[] = {
        { "20230101", "20231231", true, "12", "0" },
        { "20230115", "20230214", true, "1", "0" },
        { "20230120", "20230210", true, "0", "22" },
        { "20230131", "20230201", true, "0", "2" },
        { "202301", "202302", true, "2", "0" },
        { "202401", "202402", true, "2", "0" }, // February of a leap year ends on the 29th
        { "20240201", "20240228", true, "0", "28" },
        { "20240201", "20240229", true, "1", "0" },
        { "20221215", "20230114", true, "1", "0" },
        { "20230310", "20230310", true, "0", "1" },
        { "20230101", "", false, "", "" },
        { "", "20230101", false, "", "" },
        { "2023", "20230101", false, "", "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Start + " - " + c.End);
        std::string months = "x", days = "x";
        EXPECT_EQ(c.Result, TA11Common::CalcDuration(c.Start, c.End, months, days));
        EXPECT_EQ(c.Months, months);
        EXPECT_EQ(c.Days, days);
    }
    EXPECT_EQ(29, TA11Common::DaysOfMonth(2000, 2));
    EXPECT_EQ(28, TA11Common::DaysOfMonth(1900, 2));
    EXPECT_EQ(31, TA11Common::DaysOfMonth(2023, 12));
}

TEST_F(RewardsTest, TrainingSaveStoresTheLength)
{
    TA11Common binder(&sheet);
    binder.FSet = &Set("A11");
    Put("A1131_0", "培训班甲");
    Put("A1109_0", "20230115");
    Put("A1111_0", "20230214");
    Put("A1131_2", "培训班乙");
    Put("A1109_2", "20230101");
    Put("A1101_2", "脱产", "1");
    ASSERT_TRUE(Run([&] { return binder.SaveData(); }).Result);
    EXPECT_EQ("1", Value("A11", 0, "A1107"));
    EXPECT_EQ("0", Value("A11", 0, "A1108"));
    EXPECT_EQ("", Value("A11", 2, "A1107")) << "no end date: no length";
    EXPECT_EQ("", Value("A11", 2, "A1108"));
    EXPECT_EQ("1", Value("A11", 2, "A1101"));
    EXPECT_TRUE(Posted("A11", 0));
    EXPECT_TRUE(Posted("A11", 2));
    EXPECT_FALSE(Posted("A11", 1));
    EXPECT_TRUE(IsGuidText(Value("A11", 2, "A1100")));
}

} // namespace
