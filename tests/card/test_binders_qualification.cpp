// The binders of professional qualifications (A06), annual assessments (A61) and family members (A60) on the
// shipped card template, without a window: row checks, the save pattern and the summaries written into A01.

#include "test_binder_fixture.h"
#include "uA06Common.h"
#include "uA60Common.h"
#include "uA61Common.h"

namespace {

using bindertest::BinderTest;
using bindertest::CellValue;
using bindertest::CheckCase;

class QualificationTest : public BinderTest { };

TEST_F(QualificationTest, QualificationRowChecks)
{
    TA06Common binder(&sheet);
    binder.FSet = &Set("A06");
    ExpectCases(
        {
            { { { "A0601_1", "高级工程师", "01" }, { "A0604_1", "20200101" } }, "", "" },
            { { { "A0601_1", "工程师", "" } }, "专业技术资格代码不能为空！", "A0601_1" },
            { { { "A0601_1", " ", "" }, { "A0611_1", "省评委会" } }, "专业技术资格不能为空！", "A0601_1" },
            { { { "A0611_1", "省评委会" } }, "专业技术资格不能为空！", "A0601_1" },
            { { { "A0601_1", "工程师", "02" }, { "A0604_1", "20240615" } }, "获得资格日期输入不正确！", "A0604_1" },
            { { { "A0601_1", "工程师", "02" }, { "A0604_1", "2020" } }, "获得资格日期输入不正确！", "A0604_1" },
            { { { "A0601_1", "工程师", "02" }, { "A0604_1", "202001" } }, "", "" },
        },
        [&] { return binder.CheckRow(1); });

    // An empty row answers false without a message and marks itself empty.
    ClearCard();
    const auto outcome = Run([&] { return binder.CheckRow(2); });
    EXPECT_FALSE(outcome.Result);
    EXPECT_TRUE(outcome.Messages.empty());
    EXPECT_TRUE(binder.FRowEmpty);
    Put("A0607_2", "评审", "1");
    Run([&] { return binder.CheckRow(2); });
    EXPECT_FALSE(binder.FRowEmpty);
}

TEST_F(QualificationTest, LatestQualificationIntoBasicData)
{
    struct Case {
        std::vector<std::pair<std::string, std::string>> Rows; // caption, date per card row
        std::string Latest;
    };
    const Case cases[] = {
        { { { "工程师", "20100101" }, { "高级工程师", "20150101" } }, "高级工程师" },
        { { { "高级工程师", "20150101" }, { "工程师", "20100101" } }, "高级工程师" },
        { { { "高级工程师", "20180101" }, { "工程师", "20100101" }, { "工程师", "20120101" } }, "高级工程师" },
        { { { "工程师", "20100101" }, { "高级工程师", "20100101" } }, "工程师" }, // equal dates: the earlier record
        { { { "工程师", "" }, { "高级工程师", "" } }, "工程师" },
        { {}, "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Latest);
        PadSets();
        ClearCard();
        Put("A0196", "old text");
        for (std::size_t i = 0; i < c.Rows.size(); ++i) {
            const std::string n = std::to_string(i);
            Put("A0601_" + n, c.Rows[i].first, c.Rows[i].first == "工程师" ? "02" : "01");
            Put("A0604_" + n, c.Rows[i].second);
            // The card stores the typed or picked caption of the combined cell at once.
            Set("A06").SetRecNo(int(i));
            Set("A06").FieldByName("A0602").SetValue(c.Rows[i].first);
        }
        TA06Common binder(&sheet);
        binder.FSet = &Set("A06");
        ASSERT_TRUE(Run([&] { return binder.SaveData(); }).Result);
        EXPECT_EQ(c.Latest, A01("A0196"));
        EXPECT_EQ(c.Latest, Text("A0196"));
        EXPECT_TRUE(Posted("A01", 0));
        for (std::size_t i = 0; i < 4; ++i)
            EXPECT_EQ(i < c.Rows.size(), Posted("A06", int(i))) << "row " << i;
    }
}

TEST_F(QualificationTest, QualificationRoundTripKeepsKeysAndGivesNewOnes)
{
    const std::string stored = TStringHelper::NewGuid();
    Store("A06", 0,
        { { "A0600", stored }, { "A0601", "01" }, { "A0602", "高级工程师" }, { "A0604", "20150301" }, { "A0607", "1" },
            { "A0611", "省评委会" } });
    TA06Common binder(&sheet);
    binder.FSet = &Set("A06");
    binder.ShowSetOnCard();
    EXPECT_EQ("高级工程师", Text("A0601_0"));
    EXPECT_EQ("01", Code("A0601_0"));
    EXPECT_EQ("评审", Text("A0607_0"));
    Put("A0601_1", "工程师", "02");
    Set("A06").SetRecNo(1);
    Set("A06").FieldByName("A0602").SetValue("工程师");
    Put("A0604_1", "20100101");

    ASSERT_TRUE(Run([&] { return binder.SaveData(); }).Result);
    EXPECT_EQ(stored, Value("A06", 0, "A0600"));
    EXPECT_EQ("1", Value("A06", 0, "A0607")) << "a coded cell is read by its code";
    EXPECT_EQ("省评委会", Value("A06", 0, "A0611"));
    EXPECT_TRUE(IsGuidText(Value("A06", 1, "A0600")));
    EXPECT_NE(stored, Value("A06", 1, "A0600"));
    EXPECT_EQ("02", Value("A06", 1, "A0601"));
    EXPECT_TRUE(Posted("A06", 1));
    EXPECT_FALSE(Posted("A06", 2)) << "a padded row stays unposted";
    EXPECT_EQ("", Value("A06", 2, "A0600"));
    EXPECT_EQ("高级工程师", A01("A0196"));
}

TEST_F(QualificationTest, FailingRowStopsTheSaveBeforeAnySummary)
{
    TA06Common binder(&sheet);
    binder.FSet = &Set("A06");
    Put("A0196", "old");
    Put("A0601_0", "工程师", "02");
    Put("A0611_2", "评委会");
    const auto outcome = Run([&] { return binder.SaveData(); });
    EXPECT_FALSE(outcome.Result);
    EXPECT_EQ("A0601_2", outcome.Current);
    EXPECT_TRUE(Posted("A06", 0)) << "rows before the failing one are posted";
    EXPECT_EQ("", A01("A0196"));
    EXPECT_EQ("old", Text("A0196"));
}

TEST_F(QualificationTest, EmptiedStoredRecordIsLeftOutOfTheSummary)
{
    // A stored record whose cells the user emptied carries the emptied values (a pending change, so it is not
    // stored again) and no longer counts for the latest qualification. A row whose only value is a code without
    // caption shows nothing but is left as stored.
    Store("A06", 0,
        { { "A0600", TStringHelper::NewGuid() }, { "A0601", "01" }, { "A0602", "高级工程师" },
            { "A0604", "20150301" } });
    Store("A06", 1,
        { { "A0600", TStringHelper::NewGuid() }, { "A0601", "02" }, { "A0602", "工程师" }, { "A0604", "20100301" } });
    Store("A06", 2, { { "A0600", TStringHelper::NewGuid() }, { "A0607", "99" } });
    TA06Common binder(&sheet);
    binder.FSet = &Set("A06");
    binder.ShowSetOnCard();
    EXPECT_EQ("", Text("A0607_2"));
    Put("A0601_0", "");
    Put("A0604_0", "");
    ASSERT_TRUE(Run([&] { return binder.SaveData(); }).Result);
    EXPECT_FALSE(Posted("A06", 0));
    EXPECT_EQ("", Value("A06", 0, "A0604"));
    EXPECT_TRUE(Posted("A06", 1));
    EXPECT_EQ("工程师", A01("A0196"));
    EXPECT_TRUE(Posted("A06", 2));
    EXPECT_EQ("99", Value("A06", 2, "A0607"));
}

TEST_F(QualificationTest, AssessmentRowChecks)
{
    TA61Common binder(&sheet);
    binder.FSet = &Set("A61");
    ExpectCases(
        {
            { { { "A6101_4", "2008" }, { "A6103_4", "优秀", "1" } }, "", "" },
            { { { "A6101_4", "2008" } }, "请填写考核结果！", "A6103_4" },
            { { { "A6101_4", "2008" }, { "A6103_4", "  " } }, "请填写考核结果！", "A6103_4" },
            { { { "A6103_4", "优秀", "1" } }, "请填写年度！", "A6101_4" },
            { { { "A6101_4", "08" }, { "A6103_4", "优秀", "1" } }, "年度填写错误！", "A6101_4" },
            { { { "A6101_4", "2008 " }, { "A6103_4", "优秀", "1" } }, "年度填写错误！", "A6101_4" },
            { { { "A6101_4", "二〇〇八" }, { "A6103_4", "优秀", "1" } }, "年度填写错误！", "A6101_4" },
            { { { "A6101_4", "2008" }, { "A6103_4", "优秀", "1" }, { "A6101_14", "2008" } }, "年度不能重复！",
                "A6101_14" },
            { { { "A6101_4", "2008" }, { "A6103_4", "优秀", "1" }, { "A6101_0", "2008" }, { "A6101_9", "2008" } },
                "年度不能重复！", "A6101_0" },
        },
        [&] { return binder.CheckRow(4); });

    ClearCard();
    Put("A6101_0", " ");
    EXPECT_FALSE(Run([&] { return binder.CheckRow(0); }).Result);
    EXPECT_TRUE(binder.FRowEmpty) << "blanks only: an empty row";
}

TEST_F(QualificationTest, AssessmentSummary)
{
    struct Case {
        std::vector<std::pair<std::string, std::string>> Rows; // year, result code
        std::string Typed; // in the NDKHJG cell before the save
        std::string Summary;
    };
    const Case cases[] = {
        { { { "2009", "2" }, { "2005", "1" }, { "2007", "1" }, { "2008", "2" }, { "2006", "3" } }, "",
            "2007年考核优秀；2008年考核称职；2009年考核称职" },
        { { { "2010", "1" }, { "2009", "3" } }, "", "2009年考核基本称职；2010年考核优秀" },
        { {}, "", "无" },
        { {}, "无", "无" },
        { { { "2010", "1" } }, "无", "2010年考核优秀" },
        { { { "2010", "1" } }, "2010年优秀（手填）", "2010年优秀（手填）" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Summary);
        PadSets();
        ClearCard();
        Put("NDKHJG", c.Typed);
        // Three to a card line, the rows of the years spread over the lines.
        for (std::size_t i = 0; i < c.Rows.size(); ++i) {
            const std::string n = std::to_string(i * 3 % 15);
            Put("A6101_" + n, c.Rows[i].first);
            Put("A6103_" + n, "?", c.Rows[i].second);
        }
        TA61Common binder(&sheet);
        binder.FSet = &Set("A61");
        ASSERT_TRUE(Run([&] { return binder.SaveData(); }).Result);
        EXPECT_EQ(c.Summary, A01("NDKHJG"));
        EXPECT_EQ(c.Summary, Text("NDKHJG"));
        EXPECT_TRUE(Posted("A01", 0));
        EXPECT_EQ(0, Set("A61").RecNo());
    }
}

TEST_F(QualificationTest, AssessmentTextForTheButtonOnStoredRecords)
{
    Store("A61", 2, { { "A6101", "2012" }, { "A6103", "1" } });
    Store("A61", 0, { { "A6101", "2011" }, { "A6103", "2" } });
    TA61Common binder(&sheet);
    binder.FSet = &Set("A61");
    std::string text = "x";
    binder.BuildAssessmentText(text);
    EXPECT_EQ("2011年考核称职；2012年考核优秀", text);
}

TEST_F(QualificationTest, FamilyRowChecks)
{
    TA60Common binder(&sheet);
    binder.FSet = &Set("A60");
    ExpectCases(
        {
            { {}, "", "" },
            { { { "A6005_3", "19800101" } }, "", "" },
            { { { "A6003_3", "王五" }, { "A6001_3", "配偶", "10" }, { "A6005_3", "20300101" } }, "", "" },
            { { { "A6003_3", "王五" } }, "家庭成员-王五： “姓名”填写则“称谓”必须填写！", "A6001_3" },
            { { { "A6003_3", "王五" }, { "A6001_3", "配偶", "10" }, { "A6005_3", "19801301" } },
                "家庭成员-王五：“出生日期”格式不正确,正确格式如19920305或199203", "A6005_3" },
            { { { "A6005_3", "1980" } }, "家庭成员-：“出生日期”格式不正确,正确格式如19920305或199203", "A6005_3" },
        },
        [&] { return binder.CheckRow(3); });
}

TEST_F(QualificationTest, FamilySavesEveryRowNumbered)
{
    const std::string stored = TStringHelper::NewGuid();
    Store("A60", 1, { { "A6000", stored }, { "A6003", "李四" }, { "A6001", "20" }, { "SORTID", "9" } });
    TA60Common binder(&sheet);
    binder.FSet = &Set("A60");
    binder.ShowSetOnCard();
    EXPECT_EQ("儿子", Text("A6001_1"));
    Put("A6003_4", "赵六");
    Put("A6001_4", "配偶", "10");
    Put("A6005_4", "197506");

    ASSERT_TRUE(Run([&] { return binder.SaveData(); }).Result);
    for (int row = 0; row < 7; ++row) {
        SCOPED_TRACE(row);
        EXPECT_TRUE(Posted("A60", row)) << "every family record is posted, empty ones too";
        EXPECT_EQ(std::to_string(row + 1), Value("A60", row, "SORTID"));
        EXPECT_TRUE(IsGuidText(Value("A60", row, "A6000")));
    }
    EXPECT_EQ(stored, Value("A60", 1, "A6000"));
    EXPECT_EQ("李四", Value("A60", 1, "A6003"));
    EXPECT_EQ("20", Value("A60", 1, "A6001"));
    EXPECT_EQ("赵六", Value("A60", 4, "A6003"));
    EXPECT_EQ("10", Value("A60", 4, "A6001"));
    EXPECT_EQ("197506", Value("A60", 4, "A6005"));

    // A failing row stops the save; the rows before it are posted already, the later ones are not read.
    PadSets();
    ClearCard();
    Put("A6003_0", "甲");
    Put("A6001_0", "配偶", "10");
    Put("A6003_2", "乙");
    Put("A6003_5", "丙");
    Put("A6001_5", "儿子", "20");
    const auto outcome = Run([&] { return binder.SaveData(); });
    EXPECT_FALSE(outcome.Result);
    EXPECT_EQ("A6001_2", outcome.Current);
    EXPECT_TRUE(Posted("A60", 1));
    EXPECT_FALSE(Posted("A60", 2));
    EXPECT_EQ("", Value("A60", 5, "A6003"));
}

} // namespace
