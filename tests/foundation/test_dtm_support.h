#pragma once

// Shared set-up of the database tests: a temporary program folder with its own record model and an empty
// database made from it by the build's make_db tool, the record-model instances loaded and dtmSQL open.

#include "DbSupport.h"
#include "TestSupport.h"
#include "uAppPath.h"
#include "uDtm.h"
#include "uPsnStru.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <utility>

namespace dtmtest {

// The program's own record model, and the small one of these tests.
inline std::filesystem::path RealLumo()
{
    return testsupport::SourceDir() / "data" / "Db" / "lumo.xml";
}
inline std::filesystem::path MiniLumo()
{
    return testsupport::FixturesDir() / "dtm" / "lumo.xml";
}

using testsupport::MakeDatabase;

// One installation: program folder, Db/lumo.xml, Db/tavrel.db, both record-model instances and dtmSQL.
class Installation {
public:
    explicit Installation(const std::filesystem::path& Lumo = MiniLumo())
        : folder_(false)
    {
        std::filesystem::copy_file(
            Lumo, folder_.Path() / "Db" / "lumo.xml", std::filesystem::copy_options::overwrite_existing);
        std::filesystem::remove(folder_.Path() / "Db" / "tavrel.db");
        MakeDatabase(Lumo, folder_.Path() / "Db" / "tavrel.db");
        Open();
    }
    ~Installation() { testsupport::CloseInstallation(); }
    Installation(const Installation&) = delete;
    Installation& operator=(const Installation&) = delete;

    // Makes this installation the running one again (record models and database module anew).
    void Open() { testsupport::OpenInstallation(folder_); }

    const testsupport::TempProgramFolder& Folder() const { return folder_; }
    std::string DbFile() const { return folder_.File("Db/tavrel.db"); }

private:
    testsupport::TempProgramFolder folder_;
};

// Appends one row to a set, sets the given fields and posts the set.
inline void AddRow(TCommonStru& S, std::initializer_list<std::pair<const char*, std::string>> Values)
{
    S.Append();
    for (const auto& [name, value] : Values)
        S.FieldByName(name).SetValue(value);
    S.Post();
}

inline TCommonStru& Set(const char* Id)
{
    TCommonStru* s = std::string(Id) == "B01" ? GetPsnStru().OrgStru() : GetPsnStru().FindStru(Id);
    if (!s)
        throw std::runtime_error(std::string("no set ") + Id);
    return *s;
}

using testsupport::Count;
using testsupport::Text;

} // namespace dtmtest
