#include "EmptyDatabase.h"

#include <pugixml.hpp>
#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <set>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct TableDef {
    std::string id;
    std::vector<std::string> fields;
};

std::string Upper(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return s;
}

// Table and column names go into SQL text, so only plain identifiers are accepted.
bool IsPlainIdentifier(const std::string& name)
{
    if (name.empty() || name.size() > 64)
        return false;
    const unsigned char first = static_cast<unsigned char>(name[0]);
    if (!std::isalpha(first) && first != '_')
        return false;
    return std::all_of(name.begin(), name.end(), [](unsigned char c) { return std::isalnum(c) || c == '_'; });
}

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read the record model \"" + path.string() + "\"");
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<TableDef> ReadSchema(const fs::path& lumoPath)
{
    // Only the table ids and field names are used here, and those are plain ASCII names in any encoding.
    const std::string text = ReadFile(lumoPath);
    pugi::xml_document doc;
    const pugi::xml_parse_result parsed = doc.load_buffer(text.data(), text.size());
    if (!parsed)
        throw std::runtime_error("the record model \"" + lumoPath.string()
            + "\" is not well-formed XML: " + parsed.description() + " at offset " + std::to_string(parsed.offset));
    const pugi::xml_node schema = doc.document_element().child("s:Schema");
    if (!schema)
        throw std::runtime_error("the record model \"" + lumoPath.string() + "\" has no s:Schema");

    std::vector<TableDef> tables;
    std::set<std::string> tableNames;
    for (pugi::xml_node t = schema.first_child(); t; t = t.next_sibling()) {
        if (t.type() != pugi::node_element)
            continue;
        TableDef def;
        def.id = t.attribute("id").as_string();
        if (!IsPlainIdentifier(def.id))
            throw std::runtime_error("table id \"" + def.id + "\" is not a plain name");
        if (Upper(def.id) == "USER_LOG")
            throw std::runtime_error("table id \"" + def.id + "\" is reserved for the account table");
        if (!tableNames.insert(Upper(def.id)).second)
            throw std::runtime_error("table \"" + def.id + "\" is defined twice");
        std::set<std::string> fieldNames;
        for (pugi::xml_node f = t.first_child(); f; f = f.next_sibling()) {
            if (f.type() != pugi::node_element)
                continue;
            const std::string name = f.attribute("a:n").as_string();
            if (!IsPlainIdentifier(name))
                throw std::runtime_error("field \"" + name + "\" of table " + def.id + " is not a plain name");
            if (!fieldNames.insert(Upper(name)).second)
                throw std::runtime_error("field \"" + name + "\" of table " + def.id + " is defined twice");
            def.fields.push_back(name);
        }
        if (def.fields.empty())
            throw std::runtime_error("table \"" + def.id + "\" has no fields");
        tables.push_back(std::move(def));
    }
    if (tables.empty())
        throw std::runtime_error("the record model \"" + lumoPath.string() + "\" defines no table");
    return tables;
}

class Database {
public:
    explicit Database(const std::string& path)
    {
        if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
            const std::string msg = db_ ? sqlite3_errmsg(db_) : "out of memory";
            sqlite3_close(db_);
            db_ = nullptr;
            throw std::runtime_error("cannot open \"" + path + "\": " + msg);
        }
    }
    ~Database() { Close(); }
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    void Exec(const std::string& sql)
    {
        char* err = nullptr;
        if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
            const std::string msg = err ? err : sqlite3_errmsg(db_);
            sqlite3_free(err);
            throw std::runtime_error("\"" + sql + "\": " + msg);
        }
    }

    // Runs one statement with text parameters bound in order.
    void Exec(const std::string& sql, const std::vector<std::string>& params)
    {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
            throw std::runtime_error("\"" + sql + "\": " + sqlite3_errmsg(db_));
        for (std::size_t i = 0; i < params.size(); ++i)
            sqlite3_bind_text(
                stmt, static_cast<int>(i + 1), params[i].data(), static_cast<int>(params[i].size()), SQLITE_TRANSIENT);
        const int rc = sqlite3_step(stmt);
        sqlite3_finalize(stmt);
        if (rc != SQLITE_DONE)
            throw std::runtime_error("\"" + sql + "\": " + sqlite3_errmsg(db_));
    }

    void Close()
    {
        if (db_ && sqlite3_close(db_) != SQLITE_OK)
            throw std::runtime_error(std::string("cannot close the new database: ") + sqlite3_errmsg(db_));
        db_ = nullptr;
    }

private:
    sqlite3* db_ = nullptr;
};

std::string Quoted(const std::string& name)
{
    return "\"" + name + "\"";
}

// The indexes the queries of the program rely on; one is made when its table has all its columns.
struct IndexDef {
    const char* table; // nullptr: every table that has the columns (every person table for A0000)
    std::vector<std::string> columns;
};

const std::vector<IndexDef>& WantedIndexes()
{
    static const std::vector<IndexDef> indexes = {
        { nullptr, { "A0000" } }, // every person table: loading, saving and deleting one person
        { "A01", { "A0163" } }, // person lists by service state
        { "A01", { "A0184" } }, // identity number checks and duplicates on import
        { "A02", { "A0201", "A0278" } }, // persons of one organisation, staffing counts
        { "A02", { "A0200" } }, // one post by its key
        { "B01", { "B0111" } }, // one organisation by its code
        { "B01", { "B0121" } }, // the children of an organisation
    };
    return indexes;
}

void CreateSchema(Database& db, const std::vector<TableDef>& tables)
{
    db.Exec("BEGIN");
    for (const TableDef& t : tables) {
        std::string sql = "CREATE TABLE " + Quoted(t.id) + " (";
        for (std::size_t i = 0; i < t.fields.size(); ++i)
            sql += (i ? ", " : "") + Quoted(t.fields[i]) + " TEXT";
        db.Exec(sql + ")");
    }
    for (const IndexDef& ix : WantedIndexes()) {
        for (const TableDef& t : tables) {
            if (ix.table ? t.id != ix.table : t.id == "B01")
                continue;
            const bool hasAll = std::all_of(ix.columns.begin(), ix.columns.end(),
                [&](const std::string& c) { return std::find(t.fields.begin(), t.fields.end(), c) != t.fields.end(); });
            if (!hasAll)
                continue;
            std::string name = "IX_" + t.id;
            std::string cols;
            for (const std::string& c : ix.columns) {
                name += "_" + c;
                cols += (cols.empty() ? "" : ", ") + Quoted(c);
            }
            db.Exec("CREATE INDEX " + Quoted(name) + " ON " + Quoted(t.id) + " (" + cols + ")");
        }
    }
    db.Exec("CREATE TABLE user_log (sname TEXT NOT NULL UNIQUE, spassword TEXT, ORGNAME TEXT, ORGID TEXT, "
            "LINKPERSON TEXT, LINKTEL TEXT)");
    // The one account of the program. Its password starts empty; the login stores a salted hash of the
    // password on the first successful login and whenever it is changed.
    db.Exec("INSERT INTO user_log (sname, spassword, ORGNAME, ORGID, LINKPERSON, LINKTEL) VALUES (?, ?, ?, ?, ?, ?)",
        { "admin", "", "", "", "0", "" });
    db.Exec("COMMIT");
}

bool PathExists(const fs::path& p)
{
    std::error_code ec;
    return fs::symlink_status(p, ec).type() != fs::file_type::not_found;
}

// Moves the finished file into place without ever replacing a file of that name. Answers false when a
// database appeared there meanwhile.
bool MoveIntoPlace(const fs::path& from, const fs::path& to)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno == EEXIST)
        return false;
    if (errno != EINVAL && errno != ENOSYS)
        throw std::runtime_error("cannot move the new database to \"" + to.string() + "\": " + std::strerror(errno));
    // The file system cannot rename without replacing: a hard link fails on an existing name as well.
    if (::link(from.c_str(), to.c_str()) != 0) {
        if (errno == EEXIST)
            return false;
        throw std::runtime_error("cannot move the new database to \"" + to.string() + "\": " + std::strerror(errno));
    }
    ::unlink(from.c_str());
    return true;
}

class TempFile {
public:
    explicit TempFile(const fs::path& target)
    {
        std::string pattern = target.string() + ".tmp-XXXXXX";
        const int fd = ::mkstemp(pattern.data());
        if (fd < 0)
            throw std::runtime_error(
                "cannot create a temporary file beside \"" + target.string() + "\": " + std::strerror(errno));
        const mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(fd, 0666 & ~mask);
        ::close(fd);
        path_ = pattern;
    }
    ~TempFile()
    {
        if (path_.empty())
            return;
        std::error_code ec;
        fs::remove(path_, ec);
        fs::remove(path_.string() + "-journal", ec);
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    const fs::path& Path() const { return path_; }
    void Release() { path_.clear(); }

private:
    fs::path path_;
};

} // namespace

TEmptyDatabase CreateEmptyDatabase(const fs::path& lumoPath, const fs::path& dbPath)
{
    if (PathExists(dbPath))
        return {};
    const std::vector<TableDef> tables = ReadSchema(lumoPath);

    if (dbPath.has_parent_path())
        fs::create_directories(dbPath.parent_path());
    TempFile temp(dbPath);
    {
        Database db(temp.Path().string());
        CreateSchema(db, tables);
        db.Close();
    }
    if (!MoveIntoPlace(temp.Path(), dbPath))
        return {};
    temp.Release();
    return { true, tables.size() };
}
