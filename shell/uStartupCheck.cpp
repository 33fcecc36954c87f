#include "uStartupCheck.h"

#include "uEDMemIni.h"
#include "uHelper.h"
#include "uPsnStru.h"

#include "services/Services.h"

#include <QString>

#include <sqlite3.h>

#include <fcntl.h>
#include <unistd.h>

#include <exception>
#include <filesystem>
#include <set>
#include <vector>

namespace fs = std::filesystem;

namespace {

const char* const kReinstall = "请重新安装本程序，或从安装包中取回该文件后再启动程序。";

std::string Refusal(const std::string& File, const std::string& What, const std::string& ToDo,
    const std::string& Detail = std::string())
{
    std::string text = File + "\n" + What + "，程序无法运行。\n" + ToDo;
    if (!Detail.empty())
        text += "\n详细信息：" + Detail;
    return text;
}

TStartupCheck Refused(std::string Message)
{
    TStartupCheck result;
    result.Ok = false;
    result.Message = std::move(Message);
    return result;
}

std::string Lower(std::string Text)
{
    for (char& c : Text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return Text;
}

std::string QuotedName(const std::string& Name)
{
    std::string quoted = "\"";
    for (char c : Name) {
        quoted += c;
        if (c == '"')
            quoted += '"';
    }
    return quoted + "\"";
}

// A connection for the checks only; closed when it goes.
class TCheckConnection {
public:
    explicit TCheckConnection(const std::string& File)
    {
        rc_ = sqlite3_open_v2(File.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    }
    ~TCheckConnection() { sqlite3_close_v2(db_); }
    TCheckConnection(const TCheckConnection&) = delete;
    TCheckConnection& operator=(const TCheckConnection&) = delete;

    bool Opened() const { return rc_ == SQLITE_OK; }
    sqlite3* Handle() const { return db_; }
    std::string Error() const { return db_ ? sqlite3_errmsg(db_) : "out of memory"; }

    // The first column of every row of Sql; false (with Error) when the statement fails.
    bool Column(const std::string& Sql, std::vector<std::string>& Values, int Index = 0)
    {
        Values.clear();
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db_, Sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
            return false;
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            const unsigned char* text = sqlite3_column_text(st, Index);
            Values.emplace_back(text ? reinterpret_cast<const char*>(text) : "");
        }
        sqlite3_finalize(st);
        return rc == SQLITE_DONE;
    }

    bool Exec(const std::string& Sql) { return sqlite3_exec(db_, Sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK; }

private:
    sqlite3* db_ = nullptr;
    int rc_ = SQLITE_ERROR;
};

struct TMissingFields {
    std::string table;
    std::vector<std::string> fields;
};

// Copies File to "<File>.bak-<date>" (or "-2", "-3", ... after it when that name is taken) and makes the copy
// durable. Answers the copy's name; throws when it cannot be made.
std::string KeepCopy(const std::string& File)
{
    const std::string base = File + ".bak-" + TDateHelper::GetToday();
    std::string name = base;
    for (int n = 2; fs::exists(fs::symlink_status(name)); ++n)
        name = base + "-" + std::to_string(n);
    fs::copy_file(File, name, fs::copy_options::none);
    const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    const bool synced = fd >= 0 && ::fsync(fd) == 0;
    if (fd >= 0)
        ::close(fd);
    if (!synced)
        throw std::runtime_error("无法写入备份文件“" + name + "”");
    return name;
}

TStartupCheck CheckDatabase(const std::string& File, const TPsnStru& Schema)
{
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(File, ec)))
        return {}; // made or reported when the database is opened
    const std::string damaged = "数据库文件已损坏或不是本程序的数据库";
    const std::string restore = "请用该数据库文件的备份副本替换它后再启动程序。";
    if (!fs::is_regular_file(File, ec))
        return Refused(Refusal(File, damaged, restore));

    const std::string notWritable = "数据库文件不可写";
    const std::string allowWriting = "请让当前用户可以写入该文件及其所在的文件夹后再启动程序。";
    const std::string folder = fs::path(File).parent_path().string();
    if (::access(File.c_str(), W_OK) != 0 || ::access(folder.empty() ? "." : folder.c_str(), W_OK) != 0)
        return Refused(Refusal(File, notWritable, allowWriting));

    TCheckConnection db(File);
    if (!db.Opened())
        return Refused(Refusal(File, damaged, restore, db.Error()));
    if (sqlite3_db_readonly(db.Handle(), "main") == 1)
        return Refused(Refusal(File, notWritable, allowWriting));
    std::vector<std::string> values;
    if (!db.Column("PRAGMA quick_check(1)", values))
        return Refused(Refusal(File, damaged, restore, db.Error()));
    if (values.size() != 1 || values[0] != "ok")
        return Refused(Refusal(File, damaged, restore, values.empty() ? std::string() : values[0]));

    if (!db.Column("SELECT name FROM sqlite_master WHERE type = 'table'", values))
        return Refused(Refusal(File, damaged, restore, db.Error()));
    std::set<std::string> tables;
    for (const std::string& name : values)
        tables.insert(Lower(name));

    std::vector<const TCommonStru*> sets;
    for (int i = 0; i < Schema.StruCount(); ++i)
        sets.push_back(Schema.GetStru(i));
    if (Schema.OrgStru())
        sets.push_back(Schema.OrgStru());

    std::vector<TMissingFields> missing;
    if (!tables.count("user_log"))
        return Refused(Refusal(File, damaged, restore, "缺少数据表user_log"));
    for (const TCommonStru* set : sets) {
        if (!tables.count(Lower(set->TableId())))
            return Refused(Refusal(File, damaged, restore, "缺少数据表" + set->TableId()));
        if (!db.Column("PRAGMA table_info(" + QuotedName(set->TableId()) + ")", values, 1))
            return Refused(Refusal(File, damaged, restore, db.Error()));
        std::set<std::string> columns;
        for (const std::string& name : values)
            columns.insert(Lower(name));
        TMissingFields lacks { set->TableId(), {} };
        for (int f = 0; f < set->FieldCount(); ++f)
            if (!columns.count(Lower(set->GetField(f)->GetName())))
                lacks.fields.push_back(set->GetField(f)->GetName());
        if (!lacks.fields.empty())
            missing.push_back(std::move(lacks));
    }
    if (missing.empty())
        return {};

    // An older database: the fields of the current record model are added, after a copy of the file is kept.
    TStartupCheck result;
    std::string added;
    for (const TMissingFields& m : missing) {
        added += "\n" + m.table + "：";
        for (std::size_t i = 0; i < m.fields.size(); ++i)
            added += (i ? "、" : "") + m.fields[i];
    }
    const std::string failed = "数据库缺少当前信息结构中的字段，需要升级，但升级失败";
    const std::string unchanged = "数据库未做改动。请确认磁盘空间足够、该文件夹可以写入后再启动程序。";
    try {
        result.Backup = KeepCopy(File);
    } catch (const std::exception& e) {
        return Refused(Refusal(File, failed, unchanged, e.what()) + "\n缺少的字段：" + added);
    }
    bool upgraded = db.Exec("BEGIN IMMEDIATE");
    for (const TMissingFields& m : missing)
        for (const std::string& field : m.fields)
            upgraded = upgraded
                && db.Exec("ALTER TABLE " + QuotedName(m.table) + " ADD COLUMN " + QuotedName(field) + " TEXT");
    upgraded = upgraded && db.Exec("COMMIT");
    if (!upgraded) {
        const std::string error = db.Error();
        db.Exec("ROLLBACK");
        fs::remove(result.Backup, ec); // nothing was changed, so there is nothing to keep a copy of
        return Refused(Refusal(File, failed, unchanged, error) + "\n缺少的字段：" + added);
    }
    result.Message = File + "\n数据库已升级：按照当前的信息结构增加了以下字段（原有的数据均未改动）：" + added
        + "\n升级前的数据库已保存为：\n" + result.Backup;
    return result;
}

} // namespace

TStartupCheck CheckStartupFiles(const std::string& Database, const std::string& Lumo, const std::string& Encode)
{
    std::error_code ec;
    TPsnStru schema;
    if (!fs::exists(fs::symlink_status(Lumo, ec)))
        return Refused(Refusal(Lumo, "信息结构文件不存在", kReinstall));
    try {
        schema.LoadFromFile(Lumo, false);
    } catch (const std::exception& e) {
        return Refused(Refusal(Lumo, "信息结构文件已损坏", kReinstall, e.what()));
    }
    if (schema.StruCount() == 0 || !schema.OrgStru())
        return Refused(Refusal(Lumo, "信息结构文件已损坏", kReinstall, "文件中没有人员或机构信息集"));

    if (!fs::exists(fs::symlink_status(Encode, ec)))
        return Refused(Refusal(Encode, "代码库文件不存在", kReinstall));
    std::vector<std::string> sections;
    TEDMemIniFile(Encode, true).ReadSections(sections);
    if (sections.empty())
        return Refused(Refusal(Encode, "代码库文件已损坏", kReinstall));

    return CheckDatabase(Database, schema);
}

bool RunStartupChecks(const std::string& Database, const std::string& Lumo, const std::string& Encode)
{
    const TStartupCheck check = CheckStartupFiles(Database, Lumo, Encode);
    if (!check.Ok) {
        Services::MessageBox(QString::fromStdString(check.Message), QStringLiteral("错误提示"), Services::Buttons::Ok,
            Services::Icon::Warning);
        return false;
    }
    if (!check.Message.empty())
        Services::MessageBox(QString::fromStdString(check.Message), QStringLiteral("提示"), Services::Buttons::Ok,
            Services::Icon::Information);
    return true;
}
