#include "test_dtm_support.h"
#include "uGbk.h"
#include "uHelper.h"

#include <sqlite3.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

using namespace dtmtest;

namespace {

const std::string kPhoto = std::string("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01", 12) + std::string(2, '\0')
    + "\xC3\x28\xFE\xFF\x80\x00\xFF\xD9" + std::string(1, '\0');

// A value for a field that fits its limit: Chinese text, quotes and markup characters, a line break.
std::string SampleValue(const TFieldInfo& F, int Row)
{
    if (F.GetDataType() == atblb)
        return kPhoto + std::to_string(Row);
    if (F.GetName() == "JL")
        return "1990.09--1994.07 北京大学\"中文系\"学习\r\n1994.07--今 某局 <科员> & 'A&B'\r\n";
    if (F.GetDataType() == atdat)
        return Row ? "202001" : "19800215";
    const std::string base = std::to_string(Row) + "张\"&<>'" + F.GetName() + "值\r\n尾";
    return std::string(CutToGbkLength(base, static_cast<std::size_t>(F.GetLen())));
}

// Rows of every set as plain values, to compare what was saved with what comes back.
using Snapshot = std::map<std::string, std::vector<std::vector<std::string>>>;

Snapshot Take()
{
    Snapshot s;
    TPsnStru& psn = GetPsnStru();
    for (int i = 0; i < psn.StruCount(); ++i) {
        TCommonStru& set = *psn.GetStru(i);
        auto& rows = s[set.TableId()];
        for (int r = 0; r < set.RowCount(); ++r) {
            std::vector<std::string> values;
            for (const TValueInfo& v : set.GetRow(r)->Values)
                values.push_back(v.Value);
            rows.push_back(values);
        }
    }
    return s;
}

// Fills every person set with one person: one row for single-record sets, two for the others.
void FillPerson(const std::string& Key, const std::string& Name)
{
    TPsnStru& psn = GetPsnStru();
    for (int i = 0; i < psn.StruCount(); ++i) {
        TCommonStru& set = *psn.GetStru(i);
        set.ClearRows();
        const int rows = set.IsSimple() ? 1 : 2;
        for (int r = 0; r < rows; ++r) {
            set.Append();
            for (int f = 0; f < set.FieldCount(); ++f) {
                TFieldInfo& field = *set.GetField(f);
                const std::string upper = UpperName(field.GetName());
                if (upper == "A0000")
                    field.SetValue(Key);
                else if (upper == UpperName(set.TableId()) + "00")
                    field.SetValue(TStringHelper::NewGuid());
                else if (upper == "A0101")
                    field.SetValue(Name);
                else
                    field.SetValue(SampleValue(field, r));
            }
        }
        set.Post();
    }
}

void ClearPersonSets()
{
    TPsnStru& psn = GetPsnStru();
    for (int i = 0; i < psn.StruCount(); ++i)
        psn.GetStru(i)->ClearRows();
}

int CommitHook(void* Count)
{
    ++*static_cast<int*>(Count);
    return 0;
}

std::string ErrorOf(const std::function<void()>& F)
{
    try {
        F();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(no error)";
}

std::int64_t PersonRows(const std::string& Table, const std::string& Key)
{
    dtmSQL->Database().AddParamText(":k", Key);
    return dtmSQL->Database().GetTableValue("select count(*) from " + Table + " where A0000 = :k");
}

} // namespace

TEST(Dtm, FullPersonSavesInOneTransactionAndLoadsBackEqual)
{
    Installation inst(RealLumo());
    ASSERT_GE(GetPsnStru().StruCount(), 12);
    const std::string other = TStringHelper::NewGuid(), key = TStringHelper::NewGuid();
    FillPerson(other, "李四");
    ASSERT_TRUE(dtmSQL->SavePerson());
    const Snapshot otherSaved = Take();

    FillPerson(key, "张三");
    const Snapshot saved = Take();
    int commits = 0;
    sqlite3_commit_hook(dtmSQL->Database().Handle(), CommitHook, &commits);
    ASSERT_TRUE(dtmSQL->SavePerson());
    sqlite3_commit_hook(dtmSQL->Database().Handle(), nullptr, nullptr);
    EXPECT_EQ(commits, 1);

    ClearPersonSets();
    ASSERT_TRUE(dtmSQL->LoadPerson(key));
    EXPECT_EQ(Take(), saved);
    TPsnStru& psn = GetPsnStru();
    for (int i = 0; i < psn.StruCount(); ++i) {
        TCommonStru& set = *psn.GetStru(i);
        EXPECT_EQ(set.Modified, 0) << set.TableId();
        for (int r = 0; r < set.RowCount(); ++r) {
            set.SetRecNo(r);
            EXPECT_TRUE(set.IsRowUnchanged()) << set.TableId();
        }
    }
    EXPECT_EQ(Set("A57").GetRow(0)->Values[1].Value, kPhoto + "0");

    // Saving the loaded person again changes nothing, and the other person is untouched.
    ASSERT_TRUE(dtmSQL->SavePerson());
    ASSERT_TRUE(dtmSQL->LoadPerson(key));
    EXPECT_EQ(Take(), saved);
    ASSERT_TRUE(dtmSQL->LoadPerson(other));
    EXPECT_EQ(Take(), otherSaved);
}

TEST(Dtm, AFailureInALaterTableRollsBackTheEarlierOnes)
{
    Installation inst(RealLumo());
    const std::string key = TStringHelper::NewGuid();
    FillPerson(key, "王五");
    ASSERT_TRUE(dtmSQL->SavePerson());

    // A value too long for the last table: the change of the name in A01 is rolled back.
    Set("A01").First();
    Set("A01").FieldByName("A0101").SetValue("赵六");
    Set("A01").Post();
    TCommonStru& last = *GetPsnStru().GetStru(GetPsnStru().StruCount() - 1);
    last.First();
    TFieldInfo* longField = nullptr;
    for (int f = 0; f < last.FieldCount() && !longField; ++f)
        if (UpperName(last.GetField(f)->GetName()) != "A0000" && last.GetField(f)->GetDataType() != atblb)
            longField = last.GetField(f);
    ASSERT_NE(longField, nullptr);
    longField->SetValue(std::string(static_cast<std::size_t>(longField->GetLen()) + 1, 'x'));
    last.Post();
    EXPECT_THROW(dtmSQL->SavePerson(), EDtmError);
    EXPECT_FALSE(dtmSQL->Database().InTransaction());
    dtmSQL->Database().AddParamText(":k", key);
    EXPECT_EQ(dtmSQL->Database().GetTableString("select A0101 from A01 where A0000 = :k"), "王五");

    // A database error in a later table (its table lacks a column): a new person leaves no row anywhere.
    dtmSQL->Database().ExecSQL(std::string_view("drop table A61"));
    dtmSQL->Database().ExecSQL(std::string_view("create table A61 (A0000 TEXT)"));
    const std::string fresh = TStringHelper::NewGuid();
    FillPerson(fresh, "钱七");
    const std::string error = ErrorOf([] { dtmSQL->SavePerson(); });
    // (the insert statement was prepared before the table changed, so SQLite reports it when it runs)
    EXPECT_EQ(error.rfind("Error executing SQL", 0), 0u) << error;
    EXPECT_NE(error.find(".\r\nError [1]: SQL error or missing database.\r\n\" INSERT INTO A61(A0000, A6100, "),
        std::string::npos)
        << error;
    EXPECT_NE(error.find("table A61 has no column named"), std::string::npos) << error;
    for (const char* table : { "A01", "A02", "A57", "A60" })
        EXPECT_EQ(PersonRows(table, fresh), 0) << table;
    EXPECT_EQ(PersonRows("A01", key), 1);
}

TEST(Dtm, ValuesLongerThanTheirLimitAreRefusedBeforeAnythingIsWritten)
{
    Installation inst;
    const std::string key = TStringHelper::NewGuid();
    struct Case {
        const char* table;
        const char* field;
        std::string value;
        std::string error; // empty: saved
    };
    const std::string tooLongName = "姓名内容过长(应小于等于20个字符或10个汉字)，请重新输入";
    const std::string tooLongSex = "性别内容过长(应小于等于1个字符或0个汉字)，请重新输入";
    const Case cases[] = {
        { "A01", "A0101", "1234567890123456789012", tooLongName },
        { "A01", "A0101", "一二三四五六七八九十一", tooLongName }, // 11 characters, 22 bytes
        { "A01", "A0101", "一二三四五六七八九十", "" }, // 20 bytes
        { "A01", "A0101", "12345678901234567890", "" },
        { "A01", "A0104", "", "" },
        { "A01", "A0104", "1", "" },
        { "A01", "A0104", "12", tooLongSex },
        { "A01", "A0104", "男", tooLongSex },
        { "A57", "A5701", std::string(100000, '\0'), "" },
        { "A57", "A5701", std::string(100001, '\xFF'),
            "照片内容过长(应小于等于100000个字符或50000个汉字)，请重新输入" },
    };
    for (const Case& c : cases) {
        ClearPersonSets();
        AddRow(Set(c.table), { { "A0000", key } });
        Set(c.table).First();
        Set(c.table).FieldByName(c.field).SetValue(c.value);
        Set(c.table).Post();
        dtmSQL->Database().ExecSQL(std::string_view("delete from A01"));
        dtmSQL->Database().ExecSQL(std::string_view("delete from A57"));
        dtmSQL->Database().ExecSQL(std::string_view("insert into A01 (A0000, A0101) values ('old', '旧')"));
        if (c.error.empty()) {
            EXPECT_TRUE(dtmSQL->SavePerson()) << c.field << " " << c.value.size();
            EXPECT_EQ(PersonRows(c.table, key), 1) << c.field;
        } else {
            EXPECT_EQ(ErrorOf([] { dtmSQL->SavePerson(); }), c.error) << c.field << " " << c.value.size();
            EXPECT_EQ(PersonRows(c.table, key), 0) << c.field;
        }
        EXPECT_EQ(Count("select count(*) from A01 where A0000 = 'old'"), 1);
    }
}

TEST(Dtm, SavingASetReplacesTheStoredRowsOfItsPerson)
{
    Installation inst;
    const std::string p = TStringHelper::NewGuid(), q = TStringHelper::NewGuid();
    for (const std::string& key : { q, p }) {
        ClearPersonSets();
        AddRow(Set("A01"), { { "A0000", key }, { "A0101", "某人" } });
        AddRow(Set("A02"), { { "A0000", key }, { "A0200", "post-1" }, { "A0215A", "科员" } });
        AddRow(Set("A02"), { { "A0000", key }, { "A0200", "post-2" }, { "A0215A", "科长" } });
        ASSERT_TRUE(dtmSQL->SavePerson());
    }
    ASSERT_EQ(PersonRows("A02", p), 2);

    // Padding rows that carry only the key and were never posted are not written; posted rows are.
    TCommonStru& a02 = Set("A02");
    a02.ClearRows();
    AddRow(a02, { { "A0000", p }, { "A0200", "post-3" }, { "A0215A", "处长" } });
    a02.Append();
    a02.FieldByName("A0000").SetValue(p);
    a02.SetRecNo(0);
    dtmSQL->SaveStru(a02);
    EXPECT_EQ(a02.RecNo(), 0);
    EXPECT_EQ(a02.Modified, 0);
    EXPECT_EQ(PersonRows("A02", p), 1);
    dtmSQL->Database().AddParamText(":k", p);
    EXPECT_EQ(dtmSQL->Database().GetTableString("select A0215A from A02 where A0000 = :k"), "处长");

    // Every row with a pending change: the person's stored rows go, none come.
    a02.ClearRows();
    a02.Append();
    a02.FieldByName("A0000").SetValue(p);
    dtmSQL->SaveStru(a02);
    EXPECT_EQ(PersonRows("A02", p), 0);

    // A set without rows, saved on its own, deletes nothing.
    a02.ClearRows();
    AddRow(a02, { { "A0000", p }, { "A0200", "post-4" } });
    dtmSQL->SaveStru(a02);
    a02.ClearRows();
    dtmSQL->SaveStru(a02);
    EXPECT_EQ(PersonRows("A02", p), 1);

    // Saved as a person, a set emptied of every row removes that person's rows, and only his.
    ASSERT_TRUE(dtmSQL->LoadPerson(p));
    Set("A02").ClearRows();
    ASSERT_TRUE(dtmSQL->SavePerson());
    EXPECT_EQ(PersonRows("A02", p), 0);
    EXPECT_EQ(PersonRows("A01", p), 1);
    EXPECT_EQ(PersonRows("A02", q), 2);
}

TEST(Dtm, LoadingPersons)
{
    Installation inst;
    const std::string p = TStringHelper::NewGuid(), q = TStringHelper::NewGuid();
    for (const std::string& key : { p, q }) {
        ClearPersonSets();
        AddRow(Set("A01"), { { "A0000", key }, { "A0101", key == p ? "甲" : "乙" } });
        AddRow(Set("A02"), { { "A0000", key }, { "A0200", key == p ? "r1" : "r2" } });
        ASSERT_TRUE(dtmSQL->SavePerson());
    }
    EXPECT_FALSE(dtmSQL->LoadPerson("not-a-person"));
    for (const char* id : { "A01", "A02", "A08", "A57" })
        EXPECT_EQ(Set(id).RowCount(), 0) << id;

    ASSERT_TRUE(dtmSQL->LoadPerson(""));
    EXPECT_EQ(Set("A01").RowCount(), 2);
    EXPECT_EQ(Set("A02").RowCount(), 2);

    // Columns the set lacks are ignored; fields the table lacks stay empty.
    dtmSQL->Database().ExecSQL(std::string_view("alter table A01 add column EXTRA TEXT default 'x'"));
    dtmSQL->Database().ExecSQL(std::string_view("update A01 set A0192 = 'unit'"));
    dtmSQL->Database().ExecSQL(std::string_view("alter table A01 drop column A0149"));
    ASSERT_TRUE(dtmSQL->LoadPerson(p));
    TCommonStru& a01 = Set("A01");
    ASSERT_EQ(a01.RowCount(), 1);
    a01.First();
    EXPECT_EQ(a01.FieldByName("A0101").GetValue(), "甲");
    EXPECT_EQ(a01.FieldByName("A0192").GetValue(), "unit");
    EXPECT_EQ(a01.FieldByName("A0149").GetValue(), "");
}

TEST(Dtm, ClearAllDataEmptiesEveryTableAndResetsTheFlag)
{
    Installation inst;
    ClearPersonSets();
    AddRow(Set("A01"), { { "A0000", "p" } });
    AddRow(Set("A57"), { { "A0000", "p" }, { "A5701", kPhoto } });
    ASSERT_TRUE(dtmSQL->SavePerson());
    AddRow(Set("B01"), { { "B0111", "001.001" }, { "B0101", "本级" } });
    ASSERT_TRUE(dtmSQL->SaveOrg());
    dtmSQL->Database().ExecSQL(std::string_view("update user_log set LINKPERSON = '1'"));

    // Inside a caller's transaction that is rolled back, nothing is lost.
    dtmSQL->Database().BeginTransaction();
    dtmSQL->ClearAllDataRows();
    EXPECT_EQ(Count("select count(*) from A01"), 0);
    dtmSQL->Database().Rollback();
    EXPECT_EQ(
        Count("select count(*) from A01") + Count("select count(*) from A57") + Count("select count(*) from B01"), 3);

    std::string error;
    ASSERT_TRUE(dtmSQL->ClearAllData(&error)) << error;
    EXPECT_EQ(error, ""); // the compaction ran as well
    Set("B01").ClearRows();
    for (const char* table : { "A01", "A02", "A08", "A57", "B01" })
        EXPECT_EQ(Count(std::string("select count(*) from ") + table), 0) << table;
    EXPECT_EQ(Text("select LINKPERSON from user_log where sname = 'admin'"), "0");
    EXPECT_EQ(Count("select count(*) from user_log"), 1);

    // A table missing from the database: nothing is cleared.
    AddRow(Set("B01"), { { "B0111", "001.001" } });
    ASSERT_TRUE(dtmSQL->SaveOrg());
    dtmSQL->Database().ExecSQL(std::string_view("drop table A08"));
    EXPECT_FALSE(dtmSQL->ClearAllData(&error));
    EXPECT_NE(error.find("no such table: A08"), std::string::npos) << error;
    EXPECT_EQ(Count("select count(*) from B01"), 1);
}

TEST(Dtm, RestoreRunsAsOneTransactionOfTheCaller)
{
    Installation inst;
    ClearPersonSets();
    AddRow(Set("A01"), { { "A0000", "old" }, { "A0101", "旧人员" } });
    ASSERT_TRUE(dtmSQL->SavePerson());
    AddRow(Set("B01"), { { "B0111", "001.001" }, { "B0101", "旧单位" } });
    ASSERT_TRUE(dtmSQL->SaveOrg());

    // The package's data: two persons and an organisation whose name is too long for its field.
    ClearPersonSets();
    AddRow(Set("A01"), { { "A0000", "n1" }, { "A0101", "新甲" } });
    AddRow(Set("A01"), { { "A0000", "n2" }, { "A0101", "新乙" } });
    AddRow(Set("A02"), { { "A0000", "n2" }, { "A0200", "r2" } });
    Set("B01").ClearRows();
    AddRow(Set("B01"), { { "B0111", "001.001" }, { "B0101", std::string(21, 'x') } });
    const auto restore = [] {
        TSQLiteTransaction tr(dtmSQL->Database());
        dtmSQL->ClearAllDataRows();
        dtmSQL->SavePersonRows();
        dtmSQL->SaveOrgRows();
        tr.Commit();
    };
    EXPECT_EQ(ErrorOf(restore), "机构名称内容过长(应小于等于20个字符或10个汉字)，请重新输入");
    EXPECT_EQ(Text("select group_concat(A0000) from A01"), "old");
    EXPECT_EQ(Text("select B0101 from B01"), "旧单位");

    Set("B01").First();
    Set("B01").FieldByName("B0101").SetValue("新单位");
    Set("B01").Post();
    restore();
    dtmSQL->Compact();
    EXPECT_EQ(Text("select group_concat(A0000) from (select A0000 from A01 order by A0000)"), "n1,n2");
    EXPECT_EQ(Count("select count(*) from A02 where A0000 = 'n2'"), 1);
    EXPECT_EQ(Text("select B0101 from B01"), "新单位");
}

TEST(Dtm, OrganisationsSaveLoadAndReportTheirErrors)
{
    Installation inst;
    TCommonStru& org = Set("B01");
    AddRow(org, { { "B0111", "001.001.002" }, { "B0121", "001.001" }, { "B0101", "乙局" } });
    ASSERT_TRUE(dtmSQL->SaveOrg());
    org.ClearRows();
    AddRow(org, { { "B0111", "001.001" }, { "B0101", "市政府" } });
    ASSERT_TRUE(dtmSQL->SaveOrg());

    ASSERT_TRUE(dtmSQL->LoadOrg(""));
    ASSERT_EQ(org.RowCount(), 2);
    EXPECT_EQ(org.GetRow(0)->Values[0].Value, "001.001"); // a:order
    ASSERT_TRUE(dtmSQL->LoadOrg("001.001.002"));
    ASSERT_EQ(org.RowCount(), 1);
    org.First();
    EXPECT_EQ(org.FieldByName("B0101").GetValue(), "乙局");
    EXPECT_TRUE(dtmSQL->LoadOrg("none"));
    EXPECT_EQ(org.RowCount(), 0);

    // A failed save answers false, hands its reason to the caller and leaves the table as it was.
    AddRow(org, { { "B0111", "001.001" }, { "B0101", "一二三四五六七八九十一" } });
    std::string error;
    EXPECT_FALSE(dtmSQL->SaveOrg(&error));
    EXPECT_EQ(error, "机构名称内容过长(应小于等于20个字符或10个汉字)，请重新输入");
    EXPECT_FALSE(dtmSQL->Database().InTransaction());
    EXPECT_EQ(Text("select B0101 from B01 where B0111 = '001.001'"), "市政府");

    dtmSQL->DeleteOrgRows("001.001.002");
    EXPECT_EQ(Count("select count(*) from B01"), 1);
}

TEST(Dtm, DeletingAPersonRemovesItFromEveryTableOrNothing)
{
    Installation inst;
    for (const char* key : { "p", "q" }) {
        ClearPersonSets();
        AddRow(Set("A01"), { { "A0000", key } });
        AddRow(Set("A02"), { { "A0000", key }, { "A0200", std::string("r") + key } });
        AddRow(Set("A57"), { { "A0000", key }, { "A5701", kPhoto } });
        ASSERT_TRUE(dtmSQL->SavePerson());
    }
    ASSERT_TRUE(dtmSQL->DeletePerson("p"));
    for (const char* table : { "A01", "A02", "A57" }) {
        EXPECT_EQ(PersonRows(table, "p"), 0) << table;
        EXPECT_EQ(PersonRows(table, "q"), 1) << table;
    }
    dtmSQL->Database().ExecSQL(std::string_view("drop table A57"));
    std::string error;
    EXPECT_FALSE(dtmSQL->DeletePerson("q", &error));
    EXPECT_NE(error.find("no such table: A57"), std::string::npos) << error;
    EXPECT_EQ(PersonRows("A01", "q"), 1);
    EXPECT_EQ(PersonRows("A02", "q"), 1);
}

TEST(Dtm, AMissingDatabaseIsAnErrorAndNoFileIsCreated)
{
    testsupport::TempProgramFolder folder(false);
    const std::string file = folder.File("Db/tavrel.db");
    ASSERT_FALSE(std::filesystem::exists(file));
    LoadPackageSchemas();
    const std::string error = ErrorOf([] { CreateDtmSQL(); });
    EXPECT_EQ(error, "Failed to open database \"" + file + "\" : unable to open database file");
    ASSERT_NE(dtmSQL, nullptr);
    EXPECT_FALSE(dtmSQL->IsOpen());
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_THROW(dtmSQL->LoadPerson(""), ESQLiteException);
    EXPECT_THROW(dtmSQL->NewIdCreator(), ESQLiteException);
    EXPECT_FALSE(dtmSQL->CheckPassword(""));
    std::string saveError;
    EXPECT_FALSE(dtmSQL->SaveOrg(&saveError));
    EXPECT_FALSE(saveError.empty());
    FreeDtmSQL();
    FreePackageSchemas();
    EXPECT_FALSE(std::filesystem::exists(file));
}
