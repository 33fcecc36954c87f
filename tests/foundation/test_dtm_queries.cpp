#include "test_dtm_support.h"

#include <functional>
#include <string>
#include <vector>

using namespace dtmtest;

namespace {

std::string ErrorOf(const std::function<void()>& F)
{
    try {
        F();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(no error)";
}

struct Org {
    std::string code, parent, kind, sortId, name;
};

void InsertOrgs(const std::vector<Org>& Orgs)
{
    TSQLiteDatabaseUtf& db = dtmSQL->Database();
    for (const Org& o : Orgs) {
        TSQLiteStatement st
            = db.Prepare("insert into B01 (B0111, B0121, B0194, SORTID, B0101) values (:c, :p, :k, :s, :n)");
        st.BindText(":c", o.code);
        st.BindText(":p", o.parent);
        st.BindText(":k", o.kind);
        st.BindText(":s", o.sortId);
        st.BindText(":n", o.name);
        st.Execute();
    }
}

std::string StoredPassword()
{
    return Text("select spassword from user_log where sname = 'admin'");
}

void SetStoredPassword(const std::string& Value)
{
    dtmSQL->Database().AddParamText(":v", Value);
    dtmSQL->Database().ExecSQL(std::string_view("update user_log set spassword = :v where sname = 'admin'"));
}

const char* const kNoSegment = "该单位的下级机构编码已用完（最大为ZZZ），不能再增加下级机构";

} // namespace

TEST(DtmCodes, Base36Conversions)
{
    const std::pair<const char*, int> toInt[] = { { "000", 0 }, { "009", 9 }, { "00A", 10 }, { "00Z", 35 },
        { "010", 36 }, { "100", 1296 }, { "ZZZ", 46655 }, { "0012", 1 } };
    for (const auto& [s, n] : toInt) {
        EXPECT_EQ(Code36ToInt(s), n) << s;
        if (std::string(s).size() == 3) {
            EXPECT_EQ(IntToCode36(n), s) << n;
        }
    }
    const std::pair<const char*, const char*> inc[]
        = { { "001", "002" }, { "009", "00A" }, { "00Z", "010" }, { "0ZZ", "100" }, { "ZZY", "ZZZ" } };
    for (const auto& [s, next] : inc)
        EXPECT_EQ(IncCode36(s), next) << s;
    EXPECT_EQ(ErrorOf([] { IncCode36("ZZZ"); }), kNoSegment);
    for (const char* bad : { "", "7", "4B" })
        EXPECT_THROW(Code36ToInt(bad), EDtmError) << bad;
    for (const char c : { 'a', '.', '-', ' ' })
        EXPECT_THROW(Base36DigitToInt(c), EDtmError) << c;
    EXPECT_EQ(IntToBase36Digit(35), 'Z');
    EXPECT_THROW(IntToBase36Digit(36), EDtmError);
}

TEST(DtmCodes, NewOrganisationCodes)
{
    struct Case {
        std::vector<std::string> children; // codes of rows whose parent is 001.001
        std::string expected; // a code, or the error message
    };
    std::vector<std::string> upTo9, upToZ;
    for (const char* s : { "001", "002", "003", "004", "005", "006", "007", "008", "009" })
        upTo9.push_back(std::string("001.001.") + s);
    upToZ = upTo9;
    for (char c = 'A'; c <= 'Z'; ++c)
        upToZ.push_back(std::string("001.001.00") + c);
    const Case cases[] = {
        { {}, "001.001.001" },
        { upTo9, "001.001.00A" },
        { upToZ, "001.001.010" },
        { { "001.001.7" }, "001.001.008" },
        { { "001.001.4B" }, "001.001.04C" },
        { { "001.001.001", "XXX" }, "001.001.002" },
        { { "001.001.ZZZ" }, kNoSegment },
        // The largest text is not always the largest code: a code in use is never given again.
        { { "001.001.7", "001.001.008", "001.001.009" }, "001.001.00A" },
    };
    for (const Case& c : cases) {
        Installation inst;
        InsertOrgs({ { "001.001", "", "1", "1", "本级" }, { "001.002.005", "001.002", "1", "1", "别处" } });
        std::vector<Org> rows;
        for (const std::string& code : c.children)
            rows.push_back({ code, "001.001", "1", "1", "下级" });
        InsertOrgs(rows);
        std::string got;
        try {
            got = dtmSQL->GetNewOrgCode("001.001");
        } catch (const EDtmError& e) {
            got = e.what();
        }
        EXPECT_EQ(got, c.expected) << (c.children.empty() ? "" : c.children.back());
    }
}

TEST(DtmCodes, NextSortIdAndChildUnitsFollowWholeSegments)
{
    Installation inst;
    InsertOrgs({
        { "001.001", "", "1", "5", "本级" },
        { "001.001.001", "001.001", "3", "3", "甲" },
        { "001.001.002", "001.001", "3", "12", "乙" },
        { "001.001.003", "001.001", "2", "7", "丙" },
        { "001.001.003.001", "001.001.003", "1", "9", "丁" },
        { "XXX", "001.001", "1", "99", "其他" },
        { "001.002", "", "3", "20", "别处" },
        // short segments of older data: 001.001.01 and its sibling 001.001.010
        { "001.001.01", "001.001", "3", "40", "短" },
        { "001.001.010", "001.001", "3", "41", "长" },
        { "001.001.010.001", "001.001.010", "1", "50", "长下" },
        { "001.001.01.001", "001.001.01", "2", "30", "短下" },
    });
    struct Case {
        const char* parent;
        const char* sortId;
        bool hasChildUnit;
    };
    const Case cases[] = {
        { "001.001", "51", true }, // the largest sort id anywhere below, as a number; kind 1 two levels down
        { "001.001.003", "10", true }, // child 9
        { "001.001.001", "4", false }, // no child: its own sort id + 1
        { "001.001.01", "31", false }, // 001.001.010's child is not below 001.001.01
        { "001.001.010", "51", true }, { "001.003", "0", false }, // neither children nor a row of its own
        { "001.00", "0", false }, // a prefix that is no whole segment
    };
    for (const Case& c : cases) {
        EXPECT_EQ(dtmSQL->GetNextSortId(c.parent), c.sortId) << c.parent;
        EXPECT_EQ(dtmSQL->HasChildUnit(c.parent), c.hasChildUnit) << c.parent;
    }
    InsertOrgs({ { "001.002.001", "001.002", "3", "abc", "坏" } });
    EXPECT_THROW(dtmSQL->GetNextSortId("001.002"), EDtmError);

    EXPECT_TRUE(IsInOrgSubtree("001.001.01.001", "001.001.01"));
    EXPECT_TRUE(IsInOrgSubtree("001.001.01", "001.001.01"));
    EXPECT_FALSE(IsInOrgSubtree("001.001.010", "001.001.01"));
    EXPECT_FALSE(IsInOrgSubtree("001.001", "001.001.01"));
}

TEST(DtmCodes, IdCardExistsOnlyForAnotherPerson)
{
    Installation inst;
    dtmSQL->Database().ExecSQL(
        std::string_view("insert into A01 (A0000, A0101, A0184) values ('p', '张三', '110101199001011234'), "
                         "('q', '李四', ''), ('r', '王五', '11010519491231002X ')"));
    struct Case {
        const char* idCard;
        const char* self;
        bool exists;
    };
    const Case cases[] = {
        { "110101199001011234", "p", false },
        { "110101199001011234", "new", true },
        { "110101199001011235", "new", false },
        { "110101199001011234' or '1'='1", "p", false },
        { "11010519491231002x", "new", true }, // letter case and the stored blank make no difference
        { "11010519491231002X", "r", false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(dtmSQL->IdCardExists(c.idCard, c.self), c.exists) << c.idCard << " " << c.self;
    EXPECT_EQ(dtmSQL->IdCardOwner("110101199001011234", "new").value_or("<none>"), "张三");
    EXPECT_EQ(dtmSQL->IdCardOwner("11010519491231002x", "p").value_or("<none>"), "王五");
    EXPECT_FALSE(dtmSQL->IdCardOwner("110101199001011235", "new").has_value());
}

TEST(DtmLogin, TheInitialEmptyPasswordHoldsUntilChanged)
{
    Installation inst;
    ASSERT_EQ(StoredPassword(), "");
    EXPECT_FALSE(dtmSQL->CheckPassword("admin"));
    EXPECT_EQ(StoredPassword(), "");
    EXPECT_TRUE(dtmSQL->CheckPassword(""));
    const std::string hashed = StoredPassword();
    EXPECT_EQ(hashed.rfind("$y$", 0), 0u) << hashed;
    EXPECT_TRUE(dtmSQL->CheckPassword(""));
    EXPECT_EQ(StoredPassword(), hashed);

    EXPECT_FALSE(dtmSQL->ChangePassword("wrong", "新密码1"));
    EXPECT_EQ(StoredPassword(), hashed);
    EXPECT_TRUE(dtmSQL->ChangePassword("", "新密码1"));
    EXPECT_FALSE(dtmSQL->CheckPassword(""));
    EXPECT_TRUE(dtmSQL->CheckPassword("新密码1"));
    EXPECT_FALSE(dtmSQL->CheckPassword("新密码"));
    EXPECT_FALSE(dtmSQL->CheckPassword(StoredPassword())); // the stored text is no password
}

TEST(DtmLogin, AnOldClearTextPasswordIsUpgradedOnItsFirstLogin)
{
    Installation inst;
    SetStoredPassword("secret");
    EXPECT_FALSE(dtmSQL->CheckPassword("Secret"));
    EXPECT_FALSE(dtmSQL->CheckPassword("secret "));
    EXPECT_EQ(StoredPassword(), "secret");
    EXPECT_TRUE(dtmSQL->CheckPassword("secret"));
    const std::string hashed = StoredPassword();
    EXPECT_NE(hashed, "secret");
    EXPECT_TRUE(IsPasswordHash(hashed));
    EXPECT_TRUE(dtmSQL->CheckPassword("secret"));
    EXPECT_FALSE(dtmSQL->CheckPassword("secre"));

    // Every hash has its own salt.
    const std::string a = HashPassword("secret"), b = HashPassword("secret");
    EXPECT_NE(a, b);
    EXPECT_TRUE(VerifyPasswordHash("secret", a));
    EXPECT_TRUE(VerifyPasswordHash("secret", b));
    EXPECT_FALSE(VerifyPasswordHash("secret", a.substr(0, a.size() - 1)));

    EXPECT_TRUE(dtmSQL->ChangePassword("secret", ""));
    EXPECT_TRUE(dtmSQL->CheckPassword(""));
    EXPECT_TRUE(IsPasswordHash(StoredPassword()));

    // A damaged hash and a missing account let nobody in.
    SetStoredPassword("$y$damaged");
    EXPECT_FALSE(dtmSQL->CheckPassword(""));
    EXPECT_FALSE(dtmSQL->CheckPassword("$y$damaged"));
    dtmSQL->Database().ExecSQL(std::string_view("delete from user_log"));
    EXPECT_FALSE(dtmSQL->CheckPassword(""));
    EXPECT_FALSE(dtmSQL->ChangePassword("", "x"));
}

TEST(DtmLists, UnitHeaderComesFromUserLogAndTheRootOrganisation)
{
    Installation inst;
    TPsnStru& psn = GetPsnStru();
    psn.SetB0111("keep-code");
    psn.SetOrgName("keep-name");
    psn.SetOrgId("keep-id");
    psn.SetB0194("k");
    dtmSQL->Database().ExecSQL(
        std::string_view("update user_log set LINKPERSON = '1', LINKTEL = '010-1234' where sname = 'admin'"));
    dtmSQL->LoadUnitInfo();
    EXPECT_EQ(psn.GetLinkPsn(), "1");
    EXPECT_EQ(psn.GetLinkTel(), "010-1234");
    EXPECT_EQ(psn.GetB0111(), "keep-code"); // no organisation yet
    EXPECT_EQ(psn.GetOrgName(), "keep-name");
    EXPECT_EQ(psn.GetOrgId(), "keep-id");
    EXPECT_EQ(psn.GetB0194(), "k");

    InsertOrgs({ { "001.001.001", "001.001", "1", "1", "下级" }, { "001.001", "", "1", "1", "市人社局" } });
    dtmSQL->Database().ExecSQL(std::string_view("update B01 set B0114 = 'ORG1' where B0111 = '001.001'"));
    dtmSQL->LoadUnitInfo();
    EXPECT_EQ(psn.GetB0111(), "001.001");
    EXPECT_EQ(psn.GetOrgName(), "市人社局");
    EXPECT_EQ(psn.GetOrgId(), "ORG1");
    EXPECT_EQ(psn.GetB0194(), "1");
}

TEST(DtmLists, OrganisationTreeItems)
{
    Installation inst;
    pugi::xml_document xml;
    xml.append_child("xml").append_child("old");
    dtmSQL->LoadOrgTreeXml(xml);
    EXPECT_FALSE(xml.document_element().first_child()); // an empty B01: a root without items

    InsertOrgs({ { "001.001.001", "001.001", "3", "1", "内设机构" }, { "001.001", "", "1", "1", "本级" },
        { "001.001.002", "001.001", "2", "2", "二级" } });
    dtmSQL->Database().ExecSQL(std::string_view("update B01 set B0114 = 'S' || B0194, B0131 = '11'"));
    dtmSQL->LoadOrgTreeXml(xml);
    std::vector<std::string> got;
    for (pugi::xml_node item : xml.document_element().children()) {
        std::string line = item.name();
        for (pugi::xml_attribute a : item.attributes())
            line += std::string(" ") + a.name() + "=" + a.value();
        got.push_back(line);
    }
    const std::vector<std::string> expected = {
        "item Code=001.001 SupCode= Caption=本级 SearchCode=S1 B0194=1 B0131=11 CanChoose=1",
        "item Code=001.001.001 SupCode=001.001 Caption=内设机构 SearchCode=S3 B0194=3 B0131=11 CanChoose=0",
        "item Code=001.001.002 SupCode=001.001 Caption=二级 SearchCode=S2 B0194=2 B0131=11 CanChoose=1",
    };
    EXPECT_EQ(got, expected);

    // Errors are swallowed: the document keeps what it has.
    dtmSQL->Database().ExecSQL(std::string_view("drop table B01"));
    EXPECT_NO_THROW(dtmSQL->LoadOrgTreeXml(xml));
    EXPECT_FALSE(xml.document_element().first_child());
}

TEST(DtmLists, PersonList)
{
    Installation inst;
    dtmSQL->Database().ExecSQL(
        std::string_view("insert into A01 (A0000, A0101, A0104, A0107, A0117, A0141A, A0149, A0163, A0192) values "
                         "('p1', '张三', '1', '19800101', '01', '01', '科员', '1', '某局科员'), "
                         "('p2', '李四', '2', '19900101', '02', '13', '科长', '1', '某局科长'), "
                         "('p3', '王五', '1', '19700101', '01', '01', '', '2', '')"));
    dtmSQL->Database().ExecSQL(std::string_view(
        "insert into A08 (A0000, A0801A, A0834, A0802A, A0835) values ('p1', '大学', '1', '学士', '1')"));
    const std::string columns
        = "select distinct A01.A0000, A0192, A0107, A0101, A0104, L.A0801A as XL, W.A0802A as XW, A0141A, A0117, "
          "A0149 from A01 left join A08 L on L.A0000 = A01.A0000 and L.A0834 = '1' "
          "left join A08 W on W.A0000 = A01.A0000 and W.A0835 = '1' ";
    TSqlQuery query(columns + "where A0163 = :state order by A01.A0101");
    query.Text(":state", "1");

    TPersonList list(3);
    dtmSQL->LoadPersonList(query, list);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].A0000, "p1");
    EXPECT_EQ(list[0].A0101, "张三");
    EXPECT_EQ(list[0].XL, "大学");
    EXPECT_EQ(list[0].XW, "学士");
    EXPECT_EQ(list[0].A0192, "某局科员");
    EXPECT_EQ(list[0].A0107, "19800101");
    EXPECT_EQ(list[1].A0000, "p2");
    EXPECT_EQ(list[1].A0141A, "13");
    EXPECT_EQ(list[1].A0117, "02");
    EXPECT_EQ(list[1].A0104, "2");
    EXPECT_EQ(list[1].A0149, "科长");
    EXPECT_EQ(list[1].XL, "");
    // The same query again, with its values, gives the same list.
    dtmSQL->LoadPersonList(query, list);
    EXPECT_EQ(list.size(), 2u);

    TSqlQuery missing("select A0000, A0117, A0192, A0101, '' as XW, '' as XL, A0141A, A0107, A0104 from A01");
    EXPECT_EQ(ErrorOf([&] { dtmSQL->LoadPersonList(missing, list); }), "Field not found in dataset: A0149");
    EXPECT_TRUE(list.empty());
}
