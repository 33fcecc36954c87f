// The person-list queries on a real database: which persons each variant lists, in which order, one line each.

#include "ShellFixture.h"
#include "uPersonQuery.h"

#include <gmock/gmock.h>

using namespace shelltest;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

class PersonQuery : public ProgramTest {
protected:
    std::vector<std::string> Names(const std::string& name, const std::string& code, bool subtree)
    {
        std::optional<TSqlQuery> q = BuildPersonListQuery(name, code, subtree);
        EXPECT_TRUE(q.has_value());
        if (!q)
            return {};
        TPersonList list;
        dtmSQL->LoadPersonList(*q, list);
        std::vector<std::string> names;
        for (const TPersonInfo& p : list)
            names.push_back(p.A0101);
        return names;
    }

    // Root unit 001.001 with a department 001.001.001 and a second unit 001.002 whose code shares a prefix.
    void Orgs()
    {
        AddOrg("001.001", "", "市政府", "1", "1");
        AddOrg("001.001.001", "001.001", "办公室", "2", "3");
        AddOrg("001.001.002", "001.001", "财政局", "1", "2");
        AddOrg("001.0011", "", "相邻编码单位", "1", "9");
    }
};

TEST_F(PersonQuery, OneOrganisationListsItsCurrentPostsInServiceOrderedBySortNumber)
{
    Orgs();
    AddPerson({ .key = "P1", .name = "甲" });
    AddPerson({ .key = "P2", .name = "乙" });
    AddPerson({ .key = "P3", .name = "丙" });
    AddPerson({ .key = "P4", .name = "丁", .state = "2" }); // retired
    AddPerson({ .key = "P5", .name = "戊" });
    AddPost({ .person = "P1", .key = "Q1", .org = "001.001", .sortId = "10" });
    AddPost({ .person = "P2", .key = "Q2", .org = "001.001", .sortId = "9" });
    AddPost({ .person = "P3", .key = "Q3", .org = "001.001", .current = "0", .sortId = "1" }); // former post
    AddPost({ .person = "P4", .key = "Q4", .org = "001.001", .sortId = "1" });
    AddPost({ .person = "P5", .key = "Q5", .org = "001.001.001", .sortId = "1" }); // in a department below
    // Two current posts of one person in the same organisation still give one line.
    AddPost({ .person = "P1", .key = "Q6", .org = "001.001", .sortId = "11" });

    EXPECT_THAT(Names("", "001.001", false), ElementsAre("乙", "甲"));
}

TEST_F(PersonQuery, SubtreeTakesWholeSegmentsAndListsEachPersonOnce)
{
    Orgs();
    AddPerson({ .key = "P1", .name = "甲" });
    AddPerson({ .key = "P2", .name = "乙" });
    AddPerson({ .key = "P3", .name = "丙" });
    AddPost({ .person = "P1", .key = "Q1", .org = "001.001", .level = "1A" });
    AddPost({ .person = "P1", .key = "Q2", .org = "001.001.001", .level = "1A" });
    AddPost({ .person = "P2", .key = "Q3", .org = "001.001.002", .level = "1B" });
    AddPost({ .person = "P3", .key = "Q4", .org = "001.0011", .level = "1A" }); // not below 001.001

    EXPECT_THAT(Names("", "001.001", true), ElementsAre("甲", "乙"));
    EXPECT_THAT(Names("", "001.001.002", true), ElementsAre("乙"));
}

TEST_F(PersonQuery, SubtreeOrdersByLevelThenMarkedPostOrganisationThenSortNumber)
{
    Orgs();
    // All of level "1A": A without a marked post comes first; then B and C whose marked posts are in
    // organisations of sort number 2 and 3; D and E have no marked post and sort by their post's number.
    AddPerson({ .key = "PA", .name = "A" });
    AddPerson({ .key = "PB", .name = "B" });
    AddPerson({ .key = "PC", .name = "C" });
    AddPerson({ .key = "PD", .name = "D" });
    AddPerson({ .key = "PE", .name = "E" });
    AddPerson({ .key = "PF", .name = "F" });
    AddPost({ .person = "PC", .key = "QC", .org = "001.001.001", .marked = "1", .level = "1A", .sortId = "1" });
    AddPost({ .person = "PB", .key = "QB", .org = "001.001.002", .marked = "1", .level = "1A", .sortId = "5" });
    AddPost({ .person = "PA", .key = "QA", .org = "001.001", .level = "1A", .sortId = "20" });
    AddPost({ .person = "PE", .key = "QE", .org = "001.001", .level = "1A", .sortId = "10" });
    AddPost({ .person = "PD", .key = "QD", .org = "001.001", .level = "1A", .sortId = "9" });
    // A lower level code sorts before all of them.
    AddPost({ .person = "PF", .key = "QF", .org = "001.001.002", .level = "0A", .sortId = "99" });

    EXPECT_THAT(Names("", "001.001", true), ElementsAre("F", "D", "E", "A", "B", "C"));
}

TEST_F(PersonQuery, OtherUnitsAreThePersonsInServiceWithoutACurrentPostInAnExistingOrganisation)
{
    Orgs();
    AddPerson({ .key = "P1", .name = "有职务" });
    AddPerson({ .key = "P2", .name = "无职务" });
    AddPerson({ .key = "P3", .name = "机构已删" });
    AddPerson({ .key = "P4", .name = "只有原职务" });
    AddPerson({ .key = "P5", .name = "离退", .state = "2" });
    AddPost({ .person = "P1", .key = "Q1", .org = "001.001" });
    AddPost({ .person = "P3", .key = "Q3", .org = "009.009" });
    AddPost({ .person = "P4", .key = "Q4", .org = "001.001", .current = "0" });

    EXPECT_THAT(Names("", "XXX", false), ElementsAre("只有原职务", "无职务", "机构已删"));
    EXPECT_THAT(Names("", "YYY", true), ElementsAre("离退"));
}

TEST_F(PersonQuery, NameSearchTakesWildcardsLiterallyAndFindsEveryState)
{
    AddPerson({ .key = "P1", .name = "张三", .initials = "ZS" });
    AddPerson({ .key = "P2", .name = "张%三", .initials = "ZS" });
    AddPerson({ .key = "P3", .name = "王_五", .initials = "WW", .state = "2" });
    AddPerson({ .key = "P4", .name = "王小五", .initials = "WXW" });
    AddPerson({ .key = "P5", .name = "李\\四", .initials = "LS" });

    EXPECT_THAT(Names("%", "", false), ElementsAre("张%三"));
    EXPECT_THAT(Names("_", "001.001", false), ElementsAre("王_五"));
    EXPECT_THAT(Names("\\", "", false), ElementsAre("李\\四"));
    EXPECT_THAT(Names("三", "", false), ElementsAre("张%三", "张三"));
    // The initials match too, whatever the letter case typed.
    EXPECT_THAT(Names("wxw", "", false), ElementsAre("王小五"));
    EXPECT_THAT(Names("无此人", "", false), IsEmpty());
}

TEST_F(PersonQuery, QualificationAndDegreeComeFromTheFirstMarkedRowOnly)
{
    Orgs();
    AddPerson({ .key = "P1", .name = "甲" });
    AddPost({ .person = "P1", .key = "Q1", .org = "001.001" });
    AddEducation("P1", "E1", "大学", "0", "学士", "0");
    AddEducation("P1", "E2", "研究生", "1", "硕士", "1");
    AddEducation("P1", "E3", "博士研究生", "1", "博士", "1");

    std::optional<TSqlQuery> q = BuildPersonListQuery("", "001.001", false);
    ASSERT_TRUE(q);
    TPersonList list;
    dtmSQL->LoadPersonList(*q, list);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].XL, "研究生");
    EXPECT_EQ(list[0].XW, "硕士");
    EXPECT_EQ(list[0].A0000, "P1");
    EXPECT_EQ(list[0].A0104, "1");
}

TEST_F(PersonQuery, NoNameAndNoCodeIsNoQuery)
{
    EXPECT_FALSE(BuildPersonListQuery("", "", false).has_value());
    EXPECT_FALSE(BuildPersonListQuery("", "", true).has_value());
}

TEST_F(PersonQuery, NamesAndCodesAreBoundNeverPastedIntoTheStatement)
{
    const std::string name = "x' OR '1'='1";
    std::optional<TSqlQuery> byName = BuildPersonListQuery(name, "", false);
    std::optional<TSqlQuery> byCode = BuildPersonListQuery("", "001' OR '1'='1", true);
    ASSERT_TRUE(byName && byCode);
    EXPECT_EQ(byName->Sql.find("OR '1'"), std::string::npos);
    EXPECT_EQ(byCode->Sql.find("OR '1'"), std::string::npos);
    AddPerson({ .key = "P1", .name = "甲" });
    TPersonList list;
    dtmSQL->LoadPersonList(*byName, list);
    EXPECT_TRUE(list.empty());
}

} // namespace
