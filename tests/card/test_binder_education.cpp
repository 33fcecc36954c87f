// The education binder (A08) on the shipped card template, without a window: row checks, the marks of the
// highest education and degree and the eight summaries written into A01 and their cells.

#include "test_binder_fixture.h"
#include "uA08Common.h"

namespace {

using bindertest::BinderTest;
using bindertest::CellValue;
using bindertest::CheckCase;

class EducationTest : public BinderTest {
protected:
    // One row: category caption, education (caption, code), degree (caption, code), school, major.
    struct Row {
        std::string Category;
        std::string Education, EducationCode;
        std::string Degree, DegreeCode;
        std::string School, Major;
    };
    void PutRow(int n, const Row& row)
    {
        const std::string s = std::to_string(n);
        Put("A0837_" + s, row.Category, row.Category == "全日制" ? "1" : row.Category == "在职" ? "2" : "3");
        Put("A0801B_" + s, row.Education, row.EducationCode);
        Put("A0802B_" + s, row.Degree, row.DegreeCode);
        Put("A0814_" + s, row.School);
        Put("A0827_" + s, row.Major, row.Major.empty() ? "" : "0301");
    }
    bool Save()
    {
        TA08Common binder(&sheet);
        binder.FSet = &Set("A08");
        return Run([&] { return binder.SaveData(); }).Result;
    }
    // The six marks of a record: A0831 A0832 A0838 A0839 A0834 A0835.
    std::string Marks(int row)
    {
        std::string marks;
        for (const char* flag : { "A0831", "A0832", "A0838", "A0839", "A0834", "A0835" })
            marks += Value("A08", row, flag).empty() ? "-" : Value("A08", row, flag);
        return marks;
    }
};

TEST_F(EducationTest, RowChecks)
{
    TA08Common binder(&sheet);
    binder.FSet = &Set("A08");
    const CellValue full { "A0837_2", "全日制", "1" };
    const CellValue bachelor { "A0801B_2", "大学本科", "21" };
    ExpectCases(
        {
            { { full, bachelor, { "A0804_2", "200009" }, { "A0807_2", "200407" }, { "A0881_2", "4" } }, "", "" },
            { { full, { "A0802B_2", "学士", "4" }, { "A0808_2", "20040701" } }, "", "" },
            { { { "A0814_2", "某大学" } }, "教育类别不能为空！", "A0837_2" },
            { { full, { "A0801B_2", "大学", "" } }, "学历代码不能为空！", "A0801B_2" },
            { { full, bachelor, { "A0802B_2", "学士", "" } }, "学位代码不能为空！", "A0802B_2" },
            { { full, bachelor, { "A0827_2", "法律", "" } }, "所学专业代码不能为空！", "A0827_2" },
            { { full, bachelor, { "A0808_2", "20240615" } }, "学位授予时间输入不正确！", "A0808_2" },
            { { full, bachelor, { "A0804_2", "2000" } }, "入学时间输入不正确！", "A0804_2" },
            { { full, bachelor, { "A0807_2", "20040231" } }, "毕业时间输入不正确！", "A0807_2" },
            { { full, bachelor, { "A0804_2", "20000901" }, { "A0807_2", "20000901" } }, "入学时间不能晚于毕业时间！",
                "A0807_2" },
            { { full, bachelor, { "A0804_2", "200409" }, { "A0807_2", "200007" } }, "入学时间不能晚于毕业时间！",
                "A0807_2" },
            { { full, bachelor, { "A0881_2", "四年" } }, "学制年限只能填写数字！", "A0881_2" },
            { { full, bachelor, { "A0881_2", "3.5" } }, "", "" },
            { { full, { "A0814_2", "某大学" } }, "学历学位不能同时为空！", "A0801B_2" },
        },
        [&] { return binder.CheckRow(2); });
}

TEST_F(EducationTest, FullTimeSummariesAndMarks)
{
    PutRow(0, { "全日制", "大学专科", "31", "", "", "某学院", "" });
    PutRow(1, { "全日制", "大学本科", "21", "学士", "4", "某大学", "法学" });
    PutRow(3, { "全日制", "大学本科", "21", "硕士", "3", "另一大学", "工学" });
    ASSERT_TRUE(Save());
    EXPECT_EQ("大学本科", A01("QRZXL"));
    EXPECT_EQ("某大学法学", A01("QRZXLXX")) << "the first row of the smallest code";
    EXPECT_EQ("硕士", A01("QRZXW"));
    EXPECT_EQ("另一大学工学", A01("QRZXWXX"));
    EXPECT_EQ("大学本科", Text("QRZXL"));
    EXPECT_EQ("另一大学工学", Text("QRZXWXX"));
    EXPECT_EQ("000000", Marks(0));
    EXPECT_EQ("100010", Marks(1));
    EXPECT_EQ("010001", Marks(3));
    for (const int row : { 0, 1, 3 }) {
        EXPECT_TRUE(Posted("A08", row));
        EXPECT_EQ("1", Value("A08", row, "A0899"));
        EXPECT_EQ("1", Value("A08", row, "A0898"));
        EXPECT_TRUE(IsGuidText(Value("A08", row, "A0800")));
    }
    EXPECT_FALSE(Posted("A08", 2));
    // No row of category 在职: the on-the-job summaries are empty, in the cells too.
    for (const char* field : { "ZZXL", "ZZXLXX", "ZZXW", "ZZXWXX" }) {
        EXPECT_EQ("", A01(field)) << field;
        EXPECT_EQ("", Text(field)) << field;
    }
    EXPECT_TRUE(Posted("A01", 0));
}

TEST_F(EducationTest, HighestOverallPrefersTheFullTimeRowOnEqualCodes)
{
    struct Case {
        std::string FullCode, JobCode;
        int Highest; // the row marked in A0834
    };
    const Case cases[] = { { "21", "11", 1 }, { "21", "21", 0 }, { "11", "21", 0 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.FullCode + " / " + c.JobCode);
        PadSets();
        ClearCard();
        PutRow(0, { "全日制", "学历" + c.FullCode, c.FullCode, "", "", "甲校", "" });
        PutRow(1, { "在职", "学历" + c.JobCode, c.JobCode, "", "", "乙校", "" });
        ASSERT_TRUE(Save());
        EXPECT_EQ("1", Value("A08", c.Highest, "A0834"));
        EXPECT_EQ("0", Value("A08", 1 - c.Highest, "A0834"));
        EXPECT_EQ("1", Value("A08", 0, "A0831"));
        EXPECT_EQ("1", Value("A08", 1, "A0838"));
        EXPECT_EQ("乙校", A01("ZZXLXX"));
        EXPECT_EQ("", A01("QRZXW"));
        EXPECT_EQ("0", Value("A08", 0, "A0835")) << "no degree anywhere: nothing marked";
        EXPECT_EQ("0", Value("A08", 1, "A0835"));
    }
}

TEST_F(EducationTest, RowsWithoutCodesAndOtherCategories)
{
    // A row of another category is saved but never marked; a category whose rows have no education code takes
    // its last row, whose empty caption marks nothing.
    PutRow(0, { "其他", "研究生", "11", "博士", "2", "党校", "" });
    PutRow(1, { "在职", "", "", "学士", "4", "夜大", "" });
    PutRow(2, { "在职", "", "", "硕士", "3", "函授", "" });
    ASSERT_TRUE(Save());
    EXPECT_EQ("000000", Marks(0));
    EXPECT_TRUE(Posted("A08", 0));
    EXPECT_EQ("", A01("ZZXL"));
    EXPECT_EQ("", A01("ZZXLXX"));
    EXPECT_EQ("硕士", A01("ZZXW"));
    EXPECT_EQ("函授", A01("ZZXWXX"));
    EXPECT_EQ("000101", Marks(2));
    EXPECT_EQ("000000", Marks(1));
    EXPECT_EQ("", A01("QRZXL"));
}

TEST_F(EducationTest, RoundTripThroughTheCard)
{
    const std::string stored = TStringHelper::NewGuid();
    Store("A08", 0,
        { { "A0800", stored }, { "A0837", "1" }, { "A0801B", "21" }, { "A0801A", "大学本科" }, { "A0802B", "4" },
            { "A0802A", "学士" }, { "A0827", "0301" }, { "A0824", "法学" }, { "A0814", "某大学" },
            { "A0804", "200009" }, { "A0807", "200407" }, { "A0881", "4" } });
    TA08Common binder(&sheet);
    binder.FSet = &Set("A08");
    binder.ShowSetOnCard();
    EXPECT_EQ("全日制", Text("A0837_0"));
    EXPECT_EQ("大学本科", Text("A0801B_0"));
    EXPECT_EQ("21", Code("A0801B_0"));
    EXPECT_EQ("法学", Text("A0827_0"));
    EXPECT_EQ("0301", Code("A0827_0"));
    ASSERT_TRUE(Run([&] { return binder.SaveData(); }).Result);
    EXPECT_EQ(stored, Value("A08", 0, "A0800"));
    EXPECT_EQ("1", Value("A08", 0, "A0837"));
    EXPECT_EQ("21", Value("A08", 0, "A0801B"));
    EXPECT_EQ("200407", Value("A08", 0, "A0807"));
    EXPECT_EQ("大学本科", A01("QRZXL"));
    EXPECT_EQ("学士", A01("QRZXW"));
    EXPECT_EQ("某大学法学", A01("QRZXWXX"));
    EXPECT_EQ("110011", Marks(0));
}

TEST_F(EducationTest, FailingRowWritesNoSummary)
{
    Put("QRZXL", "旧");
    PutRow(0, { "全日制", "大学本科", "21", "", "", "", "" });
    Put("A0814_4", "某大学");
    EXPECT_FALSE(Save());
    EXPECT_EQ("A0837_4", CurrentName());
    EXPECT_EQ("旧", Text("QRZXL"));
    EXPECT_EQ("", A01("QRZXL"));
}

} // namespace
