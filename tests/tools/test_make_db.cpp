// The empty-database creator, run as the build runs it: on the shipped record model, into temporary folders.

#include "TestSupport.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>
#include <sqlite3.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using testsupport::TempDir;

namespace {

fs::path ShippedLumo()
{
    return testsupport::SourceDir() / "data" / "Db" / "lumo.xml";
}

// Runs the built tool and answers its exit code.
int RunMakeDb(const std::vector<std::string>& args)
{
    const int code = testsupport::RunTool("make_db", args);
    if (code == -1)
        ADD_FAILURE() << "the tool is not built or cannot start: " << (testsupport::ToolsDir() / "make_db");
    return code;
}

// The sets and their fields in schema order, read straight from the record model.
std::vector<std::pair<std::string, std::vector<std::string>>> ExpectedTables()
{
    pugi::xml_document doc;
    EXPECT_TRUE(doc.load_file(ShippedLumo().c_str()));
    std::vector<std::pair<std::string, std::vector<std::string>>> tables;
    for (pugi::xml_node t : doc.document_element().child("s:Schema").children()) {
        std::vector<std::string> fields;
        for (pugi::xml_node f : t.children())
            fields.push_back(f.attribute("a:n").as_string());
        tables.emplace_back(t.attribute("id").as_string(), fields);
    }
    return tables;
}

class Db {
public:
    explicit Db(const fs::path& path)
    {
        if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
            ADD_FAILURE() << "cannot open " << path << ": " << sqlite3_errmsg(db_);
    }
    ~Db() { sqlite3_close(db_); }
    sqlite3* Handle() const { return db_; }

    // Every row of a query, each column as its stored bytes; text parameters bound in order.
    std::vector<std::vector<std::string>> Query(const std::string& sql, const std::vector<std::string>& params = {})
    {
        std::vector<std::vector<std::string>> rows;
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
            ADD_FAILURE() << sql << ": " << sqlite3_errmsg(db_);
            return rows;
        }
        for (std::size_t i = 0; i < params.size(); ++i)
            sqlite3_bind_text(stmt, int(i + 1), params[i].data(), int(params[i].size()), SQLITE_TRANSIENT);
        int rc;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            std::vector<std::string> row;
            for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
                const auto* p = static_cast<const char*>(sqlite3_column_blob(stmt, c));
                row.emplace_back(p ? std::string(p, sqlite3_column_bytes(stmt, c)) : std::string());
            }
            rows.push_back(row);
        }
        EXPECT_EQ(rc, SQLITE_DONE) << sql << ": " << sqlite3_errmsg(db_);
        sqlite3_finalize(stmt);
        return rows;
    }

private:
    sqlite3* db_ = nullptr;
};

std::set<std::string> FilesIn(const fs::path& dir)
{
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir))
        names.insert(e.path().filename().string());
    return names;
}

} // namespace

TEST(MakeDb, CreatesOneTextColumnPerFieldForEverySet)
{
    TempDir dir;
    const fs::path db = dir.Path() / "Db" / "tavrel.db"; // the folder does not exist yet
    ASSERT_EQ(RunMakeDb({ ShippedLumo().string(), db.string() }), 0);
    ASSERT_TRUE(fs::exists(db));
    EXPECT_EQ(FilesIn(db.parent_path()), std::set<std::string> { "tavrel.db" }) << "temporary files left behind";

    const auto expected = ExpectedTables();
    ASSERT_EQ(expected.size(), 13u);
    Db d(db);
    for (const auto& [table, fields] : expected) {
        const auto cols = d.Query("SELECT name, type FROM pragma_table_info(?) ORDER BY cid", { table });
        ASSERT_EQ(cols.size(), fields.size()) << table;
        for (std::size_t i = 0; i < fields.size(); ++i) {
            EXPECT_EQ(cols[i][0], fields[i]) << table;
            EXPECT_EQ(cols[i][1], "TEXT") << table << "." << fields[i];
        }
    }
    const auto userLog = d.Query("SELECT name FROM pragma_table_info('user_log') ORDER BY cid");
    std::vector<std::string> names;
    for (const auto& r : userLog)
        names.push_back(r[0]);
    EXPECT_EQ(names, (std::vector<std::string> { "sname", "spassword", "ORGNAME", "ORGID", "LINKPERSON", "LINKTEL" }));
}

TEST(MakeDb, ValuesKeepTheirTextAndThePhotoItsBytes)
{
    TempDir dir;
    const fs::path db = dir.File("tavrel.db");
    ASSERT_EQ(RunMakeDb({ ShippedLumo().string(), db.string() }), 0);
    Db d(db);
    // Every column of every set: "01", "007" and "1.50" stay the texts they are, never numbers.
    for (const auto& [table, fields] : ExpectedTables()) {
        for (const std::string value : { "01", "007", "1.50", "1e3" }) {
            std::string cols, marks;
            std::vector<std::string> params;
            for (const auto& f : fields) {
                cols += (cols.empty() ? "" : ", ") + ("\"" + f + "\"");
                marks += marks.empty() ? "?" : ", ?";
                params.push_back(value);
            }
            d.Query("DELETE FROM \"" + table + "\"");
            d.Query("INSERT INTO \"" + table + "\" (" + cols + ") VALUES (" + marks + ")", params);
            const auto rows = d.Query("SELECT * FROM \"" + table + "\"");
            ASSERT_EQ(rows.size(), 1u);
            for (std::size_t i = 0; i < fields.size(); ++i)
                EXPECT_EQ(rows[0][i], value) << table << "." << fields[i];
            const auto types = d.Query("SELECT typeof(\"" + fields[0] + "\") FROM \"" + table + "\"");
            EXPECT_EQ(types[0][0], "text") << table;
        }
    }
    // The photo: bytes bound as text with their exact length come back unchanged, zero and 0xFF included.
    static const char kPhoto[] = "\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01\x80\xFE\xFF\x00";
    const std::string photo(kPhoto, sizeof kPhoto - 1);
    sqlite3_stmt* stmt = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(d.Handle(), "INSERT INTO A57 (A0000, A5701) VALUES ('K', ?)", -1, &stmt, nullptr),
        SQLITE_OK);
    sqlite3_bind_text(stmt, 1, photo.data(), int(photo.size()), SQLITE_TRANSIENT);
    ASSERT_EQ(sqlite3_step(stmt), SQLITE_DONE);
    sqlite3_finalize(stmt);
    const auto rows = d.Query("SELECT A5701, length(CAST(A5701 AS BLOB)) FROM A57 WHERE A0000 = 'K'");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0], photo);
    EXPECT_EQ(rows[0][1], std::to_string(photo.size()));
}

TEST(MakeDb, HasTheAccountAdminWithAnEmptyPasswordAndNoOther)
{
    TempDir dir;
    const fs::path db = dir.File("tavrel.db");
    ASSERT_EQ(RunMakeDb({ ShippedLumo().string(), db.string() }), 0);
    Db d(db);
    const auto rows = d.Query("SELECT sname, spassword, LINKPERSON FROM user_log");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0], (std::vector<std::string> { "admin", "", "0" }));
    const auto types = d.Query("SELECT typeof(spassword), typeof(LINKPERSON) FROM user_log");
    EXPECT_EQ(types[0], (std::vector<std::string> { "text", "text" }));
}

TEST(MakeDb, IndexesTheColumnsThatTheListsAndPostsFilterOn)
{
    TempDir dir;
    const fs::path db = dir.File("tavrel.db");
    ASSERT_EQ(RunMakeDb({ ShippedLumo().string(), db.string() }), 0);
    Db d(db);
    // Leading columns of every index, per table.
    std::map<std::string, std::set<std::string>> leading;
    for (const auto& r : d.Query("SELECT m.tbl_name, i.name FROM sqlite_master m, pragma_index_info(m.name) i "
                                 "WHERE m.type = 'index' AND i.seqno = 0"))
        leading[r[0]].insert(r[1]);
    for (const auto& [table, fields] : ExpectedTables())
        if (table != "B01") {
            EXPECT_TRUE(leading[table].count("A0000")) << table;
        }
    EXPECT_TRUE(leading["A01"].count("A0163"));
    EXPECT_TRUE(leading["A01"].count("A0184"));
    EXPECT_TRUE(leading["A02"].count("A0201"));
    EXPECT_TRUE(leading["A02"].count("A0200"));
    EXPECT_TRUE(leading["B01"].count("B0111"));
    EXPECT_TRUE(leading["B01"].count("B0121"));

    // The query of one organisation's persons uses the post index rather than scanning the posts.
    const auto plan = d.Query("EXPLAIN QUERY PLAN SELECT A0000 FROM A02 WHERE A0201 = ? AND A0278 = '1'", { "001" });
    ASSERT_FALSE(plan.empty());
    EXPECT_NE(plan.back().back().find("IX_A02_A0201_A0278"), std::string::npos) << plan.back().back();
}

TEST(MakeDb, LeavesAnExistingFileUntouched)
{
    TempDir dir;
    const fs::path db = dir.File("tavrel.db");
    ASSERT_EQ(RunMakeDb({ ShippedLumo().string(), db.string() }), 0);
    {
        Db d(db);
        d.Query("INSERT INTO A01 (A0000, A0101) VALUES ('K1', '张三')");
        d.Query("UPDATE user_log SET spassword = 'kept'");
    }
    const std::string before = testsupport::ReadFileBytes(db);
    ASSERT_EQ(RunMakeDb({ ShippedLumo().string(), db.string() }), 0);
    EXPECT_EQ(testsupport::ReadFileBytes(db), before);
    Db d(db);
    EXPECT_EQ(d.Query("SELECT A0101 FROM A01 WHERE A0000 = 'K1'").at(0).at(0), "张三");

    // Whatever the file holds, it is never replaced; not even the record model is read.
    const fs::path other = dir.File("other.db");
    testsupport::WriteFileBytes(other, "not a database");
    EXPECT_EQ(RunMakeDb({ dir.File("missing.xml"), other.string() }), 0);
    EXPECT_EQ(testsupport::ReadFileBytes(other), "not a database");
}

TEST(MakeDb, RefusesABadRecordModelAndCreatesNothing)
{
    struct Case {
        const char* what;
        const char* xml; // nullptr: the record model file is missing
    } cases[] = {
        { "missing file", nullptr },
        { "not well-formed", "<r><s:Schema><s:Table id=\"A01\">" },
        { "no schema", "<r><fl:file/></r>" },
        { "no tables", "<r><s:Schema/></r>" },
        { "table name that is no plain name",
            "<r><s:Schema><s:Table id=\"A01; DROP\"><f a:n=\"A0000\"/></s:Table></s:Schema></r>" },
        { "field name that is no plain name",
            "<r><s:Schema><s:Table id=\"A01\"><f a:n=\"A0000\"/><f a:n='x\" TEXT, y'/></s:Table></s:Schema></r>" },
        { "field without a name", "<r><s:Schema><s:Table id=\"A01\"><f a:n=\"A0000\"/><f/></s:Table></s:Schema></r>" },
        { "field twice (letter case ignored)",
            "<r><s:Schema><s:Table id=\"A01\"><f a:n=\"A0101\"/><f a:n=\"a0101\"/></s:Table></s:Schema></r>" },
        { "table twice",
            "<r><s:Schema><s:Table id=\"A01\"><f a:n=\"A0000\"/></s:Table>"
            "<s:Table id=\"A01\"><f a:n=\"A0000\"/></s:Table></s:Schema></r>" },
        { "the account table as a set",
            "<r><s:Schema><s:Table id=\"user_log\"><f a:n=\"sname\"/></s:Table></s:Schema></r>" },
    };
    for (const auto& c : cases) {
        TempDir dir;
        const fs::path lumo = dir.Path() / "lumo.xml";
        if (c.xml)
            testsupport::WriteFileBytes(lumo, c.xml);
        const fs::path db = dir.Path() / "Db" / "tavrel.db";
        EXPECT_EQ(RunMakeDb({ lumo.string(), db.string() }), 1) << c.what;
        EXPECT_FALSE(fs::exists(db)) << c.what;
        if (fs::exists(db.parent_path())) {
            EXPECT_TRUE(FilesIn(db.parent_path()).empty()) << c.what << ": temporary files left behind";
        }
    }
}

TEST(MakeDb, AsksForItsTwoArguments)
{
    EXPECT_EQ(RunMakeDb({}), 2);
    EXPECT_EQ(RunMakeDb({ ShippedLumo().string() }), 2);
}
