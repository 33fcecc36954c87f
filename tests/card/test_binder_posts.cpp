// The post binder (A02) on the shipped card template, without a window: row checks, the fields derived for
// every saved post, the organisation path of its unit and the level and unit written into A01.

#include "test_binder_fixture.h"
#include "uA02Common.h"

namespace {

using bindertest::BinderTest;
using bindertest::CellValue;
using bindertest::CheckCase;

class PostTest : public BinderTest {
protected:
    // A post on card row n: unit (code, the name the card stored), post name (caption, code), level code and
    // the dates of appointment and removal.
    struct Post {
        std::string Unit, UnitName;
        std::string Name, NameCode;
        std::string Level;
        std::string Appointed, Removed;
    };
    void PutPost(int n, const Post& p)
    {
        const std::string s = std::to_string(n);
        Put("A0222_" + s, "公务员、参照管理人员岗位", "01");
        Put("A0201_" + s, p.UnitName, p.Unit);
        Put("A0215B_" + s, p.Name, p.NameCode);
        Put("A0221_" + s, p.Level.empty() ? "" : "?", p.Level);
        Put("A0243_" + s, p.Appointed);
        Put("A0265_" + s, p.Removed);
        // What the card's change handler stores into the text fields of the combined cells.
        TCommonStru& set = Set("A02");
        set.SetRecNo(n);
        set.FieldByName("A0201A").SetValue(p.UnitName);
        set.FieldByName("A0215A").SetValue(p.Name);
        set.First();
    }
    bool Save(TA02Common& binder)
    {
        binder.FSet = &Set("A02");
        return Run([&] { return binder.SaveData(); }).Result;
    }
};

TEST_F(PostTest, RowChecks)
{
    TA02Common binder(&sheet);
    binder.FSet = &Set("A02");
    const CellValue category { "A0222_5", "公务员、参照管理人员岗位", "01" };
    const CellValue name { "A0215B_5", "处长", "1A" };
    ExpectCases(
        {
            { { category, name, { "A0243_5", "20200101" }, { "A0265_5", "20200101" } }, "", "" },
            { { category, name, { "A0243_5", "202001" }, { "A0288_5", "20210301" } }, "", "" },
            { { name }, "工作岗位类别不能为空！", "A0222_5" },
            { { { "A0222_5", " ", "01" }, name }, "工作岗位类别不能为空！", "A0222_5" },
            { { category, { "A0229_5", "分管人事" } }, "职务名称不能为空！", "A0215B_5" },
            { { category, { "A0215B_5", "调研员", "" } }, "", "" }, // a typed post name passes
            { { category, name, { "A0243_5", "20240615" } }, "任职时间输入不正确！", "A0243_5" },
            { { category, name, { "A0288_5", "2021" } }, "任职务层次时间输入不正确！", "A0288_5" },
            { { category, name, { "A0265_5", "20250101" } }, "免职时间输入不正确！", "A0265_5" },
            { { category, name, { "A0243_5", "20200102" }, { "A0265_5", "20200101" } }, "免职时间不能早于任职时间！",
                "A0265_5" },
        },
        [&] { return binder.CheckRow(5); });

    // A row with only the post category is empty.
    ClearCard();
    Put("A0222_5", "公务员、参照管理人员岗位", "01");
    EXPECT_FALSE(Run([&] { return binder.CheckRow(5); }).Result);
    EXPECT_TRUE(binder.FRowEmpty);
    Put("A02SORTID_5", "3");
    EXPECT_FALSE(Run([&] { return binder.CheckRow(5); }).Result);
    EXPECT_FALSE(binder.FRowEmpty) << "the sort cell (named with \"@\") counts";
}

TEST_F(PostTest, OrganisationPath)
{
    TA02Common binder(&sheet);
    const std::pair<std::string, std::string> cases[] = {
        { "001", "" }, // a unit itself
        { "001.001", "" },
        { "001.002", "|某部" }, // a department directly under a unit
        { "001.001.001", "|某局" }, // the walk stops at the nearest unit
        { "001.001.001.001.001", "|某局|综合处" }, // groupings are left out
        { "999", "" },
        { "", "" },
    };
    for (const auto& [code, path] : cases)
        EXPECT_EQ(path, binder.GetOrgPath(code)) << code;
}

TEST_F(PostTest, DerivedFieldsOfSavedPosts)
{
    PutPost(0, { "001.001.001", "综合处", "处长", "1A", "0131", "20200101", "" });
    PutPost(2, { "001.001", "某局", "副处长", "1B", "0122", "20150101", "20191231" });
    PutPost(6, { "", "", "科员", "", "0141", "20100101", "" });
    Put("A0271_6", "调出", "1");
    Put("A0291_3", "?", "2");
    Put("A0201D_0", "是", "1");
    Store("A02", 3, { { "A0215B", "1B" } }); // a code stored earlier for a post name now typed by hand
    PutPost(3, { "001.001.001.001.001", "一科", "调研员", "", "0122", "20210101", "" });

    TA02Common binder(&sheet);
    ASSERT_TRUE(Save(binder));
    struct Expect {
        int Row;
        const char *Current, *Order, *Unit, *Exchanged;
    };
    const Expect expected[] = {
        { 0, "1", "1", "|某局|综合处", "0" },
        { 2, "0", "3", "|某局", "0" },
        { 3, "1", "4", "|某局|综合处|一科", "1" },
        { 6, "0", "7", "|", "0" },
    };
    for (const Expect& e : expected) {
        SCOPED_TRACE(e.Row);
        EXPECT_TRUE(Posted("A02", e.Row));
        EXPECT_TRUE(IsGuidText(Value("A02", e.Row, "A0200")));
        EXPECT_EQ(e.Current, Value("A02", e.Row, "A0278"));
        EXPECT_EQ(e.Order, Value("A02", e.Row, "A0223"));
        EXPECT_EQ(e.Unit, Value("A02", e.Row, "A0201A"));
        EXPECT_EQ(e.Exchanged, Value("A02", e.Row, "A0279"));
        EXPECT_EQ("1", Value("A02", e.Row, "A0281"));
        EXPECT_EQ("0", Value("A02", e.Row, "A0295"));
        EXPECT_EQ("0", Value("A02", e.Row, "A0251D"));
        EXPECT_EQ("否", Text("A0251D_" + std::to_string(e.Row)));
        EXPECT_EQ("0", Code("A0251D_" + std::to_string(e.Row)));
    }
    EXPECT_EQ("1", Value("A02", 0, "A0201D")) << "a given flag stays";
    EXPECT_EQ("是", Text("A0201D_0"));
    EXPECT_EQ("0", Value("A02", 2, "A0201D"));
    EXPECT_EQ("1A", Value("A02", 0, "A0215B"));
    EXPECT_EQ("", Value("A02", 3, "A0215B")) << "a post name typed by hand keeps no code";
    EXPECT_EQ("调研员", Value("A02", 3, "A0215A"));
    EXPECT_FALSE(Posted("A02", 1));
    EXPECT_EQ("", Value("A02", 1, "A0223"));

    // Into A01: the highest current level and the unit of the first saved post; A01 itself is left unposted.
    EXPECT_EQ("正处级", A01("A0149"));
    EXPECT_EQ("0122", A01("A0148"));
    EXPECT_EQ("001.001.001", A01("A0195"));
    EXPECT_FALSE(Posted("A01", 0));
}

TEST_F(PostTest, ShownPostIsReadBackWithItsPath)
{
    Store("A02", 0,
        { { "A0200", TStringHelper::NewGuid() }, { "A0222", "01" }, { "A0201", "001.002" },
            { "A0201A", "|某部|办公室" }, { "A0215B", "1A" }, { "A0215A", "主任" }, { "A0221", "0122" },
            { "A0243", "20180301" }, { "SORTID", "2" } });
    TA02Common binder(&sheet);
    binder.FSet = &Set("A02");
    binder.ShowSetOnCard();
    EXPECT_EQ("办公室", Text("A0201_0"));
    EXPECT_EQ("001.002", Code("A0201_0"));
    EXPECT_EQ("主任", Text("A0215B_0"));
    EXPECT_EQ("2", Text("A02SORTID_0"));
    ASSERT_TRUE(Save(binder));
    EXPECT_EQ("|某部|办公室", Value("A02", 0, "A0201A"));
    EXPECT_EQ("001.002", Value("A02", 0, "A0201"));
    EXPECT_EQ("1A", Value("A02", 0, "A0215B"));
    EXPECT_EQ("20180301", Value("A02", 0, "A0243"));
    EXPECT_EQ("2", Value("A02", 0, "SORTID"));
    EXPECT_EQ("001.002", A01("A0195"));
}

TEST_F(PostTest, HighestLevel)
{
    struct Record {
        std::string Current, Level, Appointed;
    };
    struct Case {
        std::vector<Record> Records;
        std::string Caption, Code;
    };
    const Case cases[] = {
        { { { "1", "0131", "2015" }, { "1", "0122", "2018" } }, "正处级", "0122" },
        { { { "1", "0122", "2015" }, { "1", "0131", "2018" } }, "正处级", "0122" },
        { { { "0", "0122", "2015" }, { "1", "0131", "2018" } }, "副处级", "0131" },
        { { { "0", "0122", "2015" } }, "", "" },
        { { { "1", "", "2015" }, { "1", "0141", "2018" } }, "科级", "0141" }, // a later post with a level
        { {}, "", "" },
    };
    TA02Common binder(&sheet);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Code);
        PadSets();
        for (std::size_t i = 0; i < c.Records.size(); ++i)
            Store("A02", int(i),
                { { "A0278", c.Records[i].Current }, { "A0221", c.Records[i].Level },
                    { "A0243", c.Records[i].Appointed } });
        binder.FSet = &Set("A02");
        EXPECT_EQ(c.Caption, binder.GetHighestLevel());
        EXPECT_EQ(c.Code, binder.LevelCode);
        EXPECT_EQ(0, Set("A02").RecNo());
    }
}

TEST_F(PostTest, SavingWithoutCurrentPostsEmptiesTheLevel)
{
    TA02Common binder(&sheet);
    PutPost(0, { "001.001", "某局", "处长", "1A", "0122", "20200101", "" });
    ASSERT_TRUE(Save(binder));
    EXPECT_EQ("0122", A01("A0148"));

    PadSets();
    ClearCard();
    PutPost(0, { "001.001", "某局", "处长", "1A", "0122", "20200101", "20220101" });
    ASSERT_TRUE(Save(binder));
    EXPECT_EQ("", A01("A0149"));
    EXPECT_EQ("", A01("A0148"));
    EXPECT_EQ("001.001", A01("A0195"));

    PadSets();
    ClearCard();
    ASSERT_TRUE(Save(binder));
    EXPECT_EQ("", A01("A0195"));
}

TEST_F(PostTest, EmptiedStoredPostNoLongerCounts)
{
    Store("A02", 0,
        { { "A0200", TStringHelper::NewGuid() }, { "A0222", "01" }, { "A0201", "001.001" }, { "A0201A", "|某局" },
            { "A0215B", "1A" }, { "A0215A", "处长" }, { "A0221", "0122" }, { "A0278", "1" } });
    TA02Common binder(&sheet);
    binder.FSet = &Set("A02");
    binder.ShowSetOnCard();
    for (const char* cell : { "A0201_0", "A0215B_0", "A0221_0" })
        Put(cell, "");
    ASSERT_TRUE(Save(binder));
    EXPECT_FALSE(Posted("A02", 0)) << "the emptied record carries a pending change";
    EXPECT_EQ("", A01("A0148"));
    EXPECT_EQ("", A01("A0195"));
}

} // namespace
