// The unit-and-position texts: splitting the unit names of a post, joining posts, current and former posts, the
// table's limits; then the summary select and the main post on a real database.

#include "test_card_fixture.h"
#include "uUnitPost.h"

#include <map>

using namespace cardtest;

namespace {

// ---- Without database ----

struct Org {
    std::string Code, Kind, Short;
};
struct Post {
    std::string Current; // A0278
    std::string Names; // A0201A
    std::vector<Org> Chain; // the unit, then the organisations down to the post's own
    std::string Position;
};

const Org U { "001", "1", "市局" };
const Org D1 { "001.001", "2", "一处" };
const Org D2 { "001.002", "2", "二处" };
const Org U2 { "002", "1", "县局" };
const Org D3 { "002.001", "2", "三科" };
const Org Other { "XXX", "1", "" };

// The select's rows of the posts in their order, and the texts built from them.
UnitPositionTexts Build(const std::vector<Post>& Posts)
{
    std::vector<UnitPositionRow> rows;
    std::map<std::string, std::string> names;
    for (std::size_t i = 0; i < Posts.size(); ++i) {
        const std::string key = "P" + std::to_string(i);
        names[key] = Posts[i].Names;
        for (std::size_t k = 0; k < Posts[i].Chain.size(); ++k) {
            const Org& org = Posts[i].Chain[k];
            rows.push_back({ key, Posts[i].Current, org.Code, org.Kind, org.Short,
                k + 1 == Posts[i].Chain.size() ? Posts[i].Position : std::string() });
        }
    }
    return BuildUnitAndPosition(rows, [&](UnitPositionTable& Table, int Index, const std::string& Key) {
        SplitPostUnitNames(names.at(Key), Table.at(std::size_t(Index)));
        return true;
    });
}

TEST(UnitPositionNames, SplitAtBarsKeepingNineNonEmptyItems)
{
    struct Case {
        std::string A0201A;
        std::vector<std::string> Names;
    };
    const std::vector<Case> cases = {
        { "|市公安局|第一处", { "市公安局", "第一处" } },
        { "市公安局", { "市公安局" } },
        { "", {} },
        { "||市公安局|||第一处|", { "市公安局", "第一处" } },
        { " 市公安局 |\t第一处", { "市公安局", "第一处" } },
        { "|某 局|办公室", { "某 局", "办公室" } }, // a blank inside a name stays in the name
        { "|1|2|3|4|5|6|7|8|9|10|11", { "1", "2", "3", "4", "5", "6", "7", "8", "9" } },
    };
    for (const Case& c : cases) {
        UnitPositionEntry entry;
        SplitPostUnitNames(c.A0201A, entry);
        std::vector<std::string> got;
        for (int k = 1; k <= kUnitPositionLevels; ++k)
            if (!entry.Names[std::size_t(k)].empty())
                got.push_back(entry.Names[std::size_t(k)]);
        EXPECT_EQ(got, c.Names) << c.A0201A;
        for (std::size_t k = got.size() + 1; k <= std::size_t(kUnitPositionLevels); ++k)
            EXPECT_TRUE(entry.Names[k].empty()) << c.A0201A << " level " << k;
    }
}

TEST(UnitPositionTexts, PostsJoinedByUnit)
{
    struct Case {
        const char* What;
        std::vector<Post> Posts;
        std::string Full, Short;
    };
    const std::vector<Case> cases = {
        { "two departments of one unit",
            { { "1", "|市公安局|第一处", { U, D1 }, "处长" }, { "1", "|市公安局|第二处", { U, D2 }, "副处长" } },
            "市公安局第一处处长、第二处副处长", "市局一处处长、二处副处长" },
        { "two units",
            { { "1", "|市公安局|第一处", { U, D1 }, "处长" }, { "1", "|县公安局|第三科", { U2, D3 }, "科长" } },
            "市公安局第一处处长，县公安局第三科科长", "市局一处处长，县局三科科长" },
        { "two posts in one department",
            { { "1", "|市公安局|第一处", { U, D1 }, "处长" }, { "1", "|市公安局|第一处", { U, D1 }, "调研员" } },
            "市公安局第一处处长、调研员", "市局一处处长、调研员" },
        { "a post at the unit itself", { { "1", "|市公安局", { U }, "局长" } }, "市公安局局长", "市局局长" },
        { "current and former",
            { { "1", "|市公安局|第一处", { U, D1 }, "处长" }, { "0", "|市公安局|第一处", { U, D1 }, "科长" },
                { "0", "|县公安局", { U2 }, "科员" } },
            "市公安局第一处处长（原市公安局第一处科长，县公安局科员）", "市局一处处长（原市局一处科长，县局科员）" },
        { "only former posts", { { "0", "|市公安局|第一处", { U, D1 }, "科长" }, { "0", "|县公安局", { U2 }, "科员" } },
            "（原市公安局第一处科长，县公安局科员）", "（原市局一处科长，县局科员）" },
        { "other units: full names from the post, no short name", { { "1", "|外省某厅", { Other }, "顾问" } },
            "外省某厅顾问", "顾问" },
        { "a post without position is left out and its unit is named again after it",
            { { "1", "|市公安局|第一处", { U, D1 }, "处长" }, { "1", "|县公安局", { U2 }, "" },
                { "1", "|县公安局|第三科", { U2, D3 }, "科长" } },
            "市公安局第一处处长，县公安局第三科科长", "市局一处处长，县局三科科长" },
        { "no rows", {}, "", "" },
    };
    for (const Case& c : cases) {
        const UnitPositionTexts texts = Build(c.Posts);
        EXPECT_EQ(texts.Full, c.Full) << c.What;
        EXPECT_EQ(texts.Short, c.Short) << c.What;
    }
}

TEST(UnitPositionTexts, DeepRowsBelongToThePostBegunLast)
{
    // Two posts with the same sort key arrive as the unit rows first, then the deeper rows of both.
    std::vector<UnitPositionRow> rows = {
        { "A", "1", "001", "1", "市局", "局长" },
        { "B", "1", "001", "1", "市局", "" },
        { "B", "1", "001.001", "2", "一处", "处长" },
    };
    const std::map<std::string, std::string> names = { { "A", "|市公安局" }, { "B", "|市公安局|第一处" } };
    const UnitPositionTexts texts = BuildUnitAndPosition(rows, [&](UnitPositionTable& Table, int Index, auto& Key) {
        SplitPostUnitNames(names.at(Key), Table.at(std::size_t(Index)));
        return true;
    });
    EXPECT_EQ(texts.Full, "市公安局局长、第一处处长");
    EXPECT_EQ(texts.Short, "市局局长、一处处长");
}

TEST(UnitPositionTexts, TwentyPostsAreReadFormerOnesAmongTheLastIncluded)
{
    std::vector<Post> posts;
    for (int i = 0; i < 21; ++i)
        posts.push_back({ "1", "|市公安局", { U }, "职" + std::to_string(i) });
    std::string full = "市公安局职0";
    for (int i = 1; i < 20; ++i)
        full += "、职" + std::to_string(i);
    EXPECT_EQ(Build(posts).Full, full) << "the 21st post is not read";

    // 17 current posts and 3 former ones: the former take the entries 21 to 23.
    posts.resize(20);
    for (int i = 17; i < 20; ++i)
        posts[std::size_t(i)].Current = "0";
    full = "市公安局职0";
    for (int i = 1; i < 17; ++i)
        full += "、职" + std::to_string(i);
    full += "（原市公安局职17、职18、职19）";
    EXPECT_EQ(Build(posts).Full, full);
}

TEST(UnitPositionTexts, OrganisationsBelowNineLevelsGiveNoShortNameButThePostStays)
{
    Post deep { "1", "|市公安局|一|二|三|四|五|六|七|八|九", { U }, "科员" };
    std::string code = U.Code;
    for (int level = 2; level <= 11; ++level) {
        code += ".00" + std::to_string(level % 10);
        deep.Chain.push_back({ code, "2", "L" + std::to_string(level) });
    }
    const UnitPositionTexts texts = Build({ deep });
    EXPECT_EQ(texts.Full, "市公安局一二三四五六七八科员");
    EXPECT_EQ(texts.Short, "市局L2L3L4L5L6L7L8L9科员");
}

TEST(UnitPositionRules, CodedPositionCategories)
{
    for (const char* c : { "1001", "1002", "1003", "1004", "36", "37" })
        EXPECT_TRUE(IsCodedPositionCategory(c)) << c;
    for (const char* c : { "", "1005", "10011", "3", "38", "361" })
        EXPECT_FALSE(IsCodedPositionCategory(c)) << c;
}

// ---- On a real database ----

class UnitPositionDatabase : public ::testing::Test {
protected:
    CardEnvironment env;
    TSQLiteDatabaseUtf& db = dtmSQL->Database();
    const std::string person = TStringHelper::NewGuid();

    void AddOrg(const std::string& Code, const std::string& Sup, const std::string& Name, const std::string& Short,
        const std::string& Kind, const std::string& SortId = "1")
    {
        TSQLiteStatement st = db.Prepare("insert into B01 (B0111, B0121, B0101, B0105, B0194, SORTID)"
                                         " values (:code, :sup, :name, :short, :kind, :sort)");
        st.BindText(":code", Code);
        st.BindText(":sup", Sup);
        st.BindText(":name", Name);
        st.BindText(":short", Short);
        st.BindText(":kind", Kind);
        st.BindText(":sort", SortId);
        st.Execute();
    }
    std::string AddPost(const std::map<std::string, std::string>& Values)
    {
        std::map<std::string, std::string> v = Values;
        v.emplace("A0200", TStringHelper::NewGuid());
        v.emplace("A0000", person);
        v.emplace("A0281", "1");
        std::string columns, params;
        for (const auto& [field, value] : v) {
            columns += (columns.empty() ? "" : ", ") + field;
            params += (params.empty() ? ":" : ", :") + field;
        }
        TSQLiteStatement st = db.Prepare("insert into A02 (" + columns + ") values (" + params + ")");
        for (const auto& [field, value] : v)
            st.BindText(":" + field, value);
        st.Execute();
        return v.at("A0200");
    }
    std::string Stored(const std::string& PostKey, const char* Field)
    {
        TSQLiteStatement st = db.Prepare(std::string("select ") + Field + " from A02 where A0200 = :k");
        st.BindText(":k", PostKey);
        TSQLiteTableUtf t(std::move(st));
        return t.Eof() ? "<none>" : t.FieldAsString(0);
    }

    void SetUp() override
    {
        AddOrg("001", "", "某市", "市", "1");
        AddOrg("001.001", "001", "市公安局", "市局", "1", "3");
        AddOrg("001.001.001", "001.001", "第一处", "一处", "2");
        AddOrg("001.001.001.001", "001.001.001", "综合科", "综合", "2");
        AddOrg("001.001.002", "001.001", "业务口", "口", "3");
        AddOrg("001.001.002.001", "001.001.002", "第二处", "二处", "2");
        AddOrg("002", "", "县公安局", "县局", "1", "10");
        AddOrg("003", "", "分组", "组", "3");
    }
};

TEST_F(UnitPositionDatabase, SelectGivesEachPostItsUnitAndTheWayDownInSortOrder)
{
    const std::string p10 = AddPost({ { "A0201", "001.001.001.001" }, { "A0201A", "|市公安局|第一处|综合科" },
        { "A0215A", "科长" }, { "A0223", "10" }, { "A0278", "1" } });
    const std::string p2 = AddPost({ { "A0201", "001.001" }, { "A0201A", "|市公安局" }, { "A0215A", "副局长" },
        { "A0223", "2" }, { "A0278", "1" } });
    const std::string former = AddPost(
        { { "A0201", "002" }, { "A0201A", "|县公安局" }, { "A0215A", "科员" }, { "A0223", "1" }, { "A0278", "0" } });
    const std::string grouped = AddPost({ { "A0201", "001.001.002.001" }, { "A0201A", "|市公安局|第二处" },
        { "A0215A", "处长" }, { "A0223", "" }, { "A0278", "1" } });
    AddPost({ { "A0201", "001.001.002" }, { "A0201A", "|市公安局|业务口" }, { "A0215A", "组长" }, { "A0223", "3" },
        { "A0278", "1" } }); // its own organisation is a grouping: no position row
    AddPost({ { "A0201", "003" }, { "A0201A", "|分组" }, { "A0215A", "无" }, { "A0278", "1" } }); // no unit
    AddPost({ { "A0201", "001.001" }, { "A0201A", "|市公安局" }, { "A0215A", "手填" }, { "A0278", "1" },
        { "A0281", "0" } }); // not written by the card
    const std::string other = AddPost(
        { { "A0201", "XXX" }, { "A0201A", "|外省某厅" }, { "A0215A", "顾问" }, { "A0223", "20" }, { "A0278", "1" } });

    struct Expect {
        std::string Post, Org, Kind, Short, Position;
    };
    const std::vector<Expect> expected = {
        { grouped, "001.001", "1", "市局", "" }, // sort key 0 (empty)
        { grouped, "001.001.002.001", "2", "二处", "处长" }, // the grouping itself gives no row
        { p2, "001.001", "1", "市局", "副局长" },
        { "", "001.001", "1", "市局", "" }, // the post at the grouping: its unit row only
        { p10, "001.001", "1", "市局", "" }, // 10 after 3: numeric order
        { p10, "001.001.001", "2", "一处", "" }, { p10, "001.001.001.001", "2", "综合", "科长" },
        { other, "XXX", "1", "", "顾问" }, { former, "002", "1", "县局", "科员" }, // 1 + 1000
    };
    const std::vector<UnitPositionRow> rows = SelectUnitPositionRows(db, person);
    ASSERT_EQ(rows.size(), expected.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (!expected[i].Post.empty()) {
            EXPECT_EQ(rows[i].PostKey, expected[i].Post) << i;
        }
        EXPECT_EQ(rows[i].OrgCode, expected[i].Org) << i;
        EXPECT_EQ(rows[i].OrgKind, expected[i].Kind) << i;
        EXPECT_EQ(rows[i].ShortName, expected[i].Short) << i;
        EXPECT_EQ(rows[i].Position, expected[i].Position) << i;
    }

    const UnitPositionTexts texts = BuildUnitAndPosition(db, person);
    EXPECT_EQ(texts.Full, "市公安局第二处处长、副局长、第一处综合科科长，外省某厅顾问（原县公安局科员）");
    EXPECT_EQ(texts.Short, "市局二处处长、副局长、一处综合科长，顾问（原县局科员）");
}

TEST_F(UnitPositionDatabase, ValuesAreBoundNotPasted)
{
    AddPost({ { "A0201", "002" }, { "A0201A", "|县公安局" }, { "A0215A", "科员" }, { "A0278", "1" } });
    EXPECT_TRUE(SelectUnitPositionRows(db, "' or '1'='1").empty());
    EXPECT_EQ(BuildUnitAndPosition(db, person).Full, "县公安局科员");
}

TEST_F(UnitPositionDatabase, MainPostIsTheFirstCurrentOneByLevelThenOrganisationThenDate)
{
    struct Case {
        const char* What;
        std::vector<std::map<std::string, std::string>> Posts;
        int Main; // index of the post marked, -1 none
    };
    const std::vector<Case> cases = {
        { "highest level (smallest code)",
            { { { "A0201", "002" }, { "A0221", "0131" }, { "A0278", "1" } },
                { { "A0201", "002" }, { "A0221", "0122" }, { "A0278", "1" } } },
            1 },
        { "former and level-less posts do not count",
            { { { "A0201", "002" }, { "A0221", "0111" }, { "A0278", "0" } },
                { { "A0201", "002" }, { "A0221", "" }, { "A0278", "1" } },
                { { "A0201", "002" }, { "A0221", "0142" }, { "A0278", "1" } } },
            2 },
        { "same level: organisation sort number 3 before 10 (numbers, not text)",
            { { { "A0201", "002" }, { "A0221", "0122" }, { "A0278", "1" } },
                { { "A0201", "001.001" }, { "A0221", "0122" }, { "A0278", "1" } } },
            1 },
        { "same level and organisation: earlier level date",
            { { { "A0201", "002" }, { "A0221", "0122" }, { "A0278", "1" }, { "A0288", "20200101" } },
                { { "A0201", "002" }, { "A0221", "0122" }, { "A0278", "1" }, { "A0288", "20100101" } } },
            1 },
        { "no current post with a level", { { { "A0201", "002" }, { "A0221", "" }, { "A0278", "1" } } }, -1 },
    };
    for (const Case& c : cases) {
        db.ExecSQL("delete from A02");
        std::vector<std::string> keys;
        for (auto values : c.Posts) {
            values["A0295"] = "0";
            keys.push_back(AddPost(values));
        }
        const std::string marked = MarkMainPosition(db, person);
        EXPECT_EQ(marked, c.Main < 0 ? std::string() : keys[std::size_t(c.Main)]) << c.What;
        for (int i = 0; i < int(keys.size()); ++i)
            EXPECT_EQ(Stored(keys[std::size_t(i)], "A0295"), i == c.Main ? "1" : "0") << c.What << " post " << i;
    }
}

} // namespace
