#pragma once

// Shared set-up of the organisation window tests: one installation is a temporary program folder with the
// shipped Db/ (lumo.xml, encode.db) and an empty tavrel.db of its own, both record-model instances and the
// database module.
// Two installations are two folders; Open() makes one the running one.

#include "DbSupport.h"
#include "TestSupport.h"
#include "uDtm.h"
#include "uHelper.h"
#include "uOpenCode.h"
#include "uPsnStru.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace orgtest {

class Installation {
public:
    Installation() { Open(); }
    ~Installation() { testsupport::CloseInstallation(); }
    Installation(const Installation&) = delete;
    Installation& operator=(const Installation&) = delete;

    // Makes this installation the running one (record models and database module anew).
    void Open()
    {
        testsupport::OpenInstallation(folder_);
        if (!OpenCodeStru)
            CreateOpenCodeStru();
    }
    const testsupport::TempProgramFolder& Folder() const { return folder_; }
    std::string DbFile() const { return folder_.File("Db/tavrel.db"); }

private:
    testsupport::TempProgramFolder folder_;
};

using testsupport::AddOrg;
using testsupport::Count;
using testsupport::Db;
using testsupport::Text;

// A person: A0163 "1" in service, A0160 the establishment kind. Answers the key.
inline std::string AddPerson(const std::string& Name, const std::string& A0163, const std::string& A0160)
{
    const std::string id = TStringHelper::NewGuid();
    TSQLiteStatement st
        = Db().Prepare("insert into A01 (A0000, A0101, A0163, A0160) values (:id, :name, :state, :kind)");
    st.BindText(":id", id);
    st.BindText(":name", Name);
    st.BindText(":state", A0163);
    st.BindText(":kind", A0160);
    st.Execute();
    return id;
}

// A post: A0278 "1" current; A0219 "1" leading / "2" non-leading; A0201DA "1" principal / "3" deputy.
inline void AddPost(const std::string& Person, const std::string& Org, const std::string& A0278,
    const std::string& A0219 = "", const std::string& A0201DA = "", const std::string& A0201D = "")
{
    TSQLiteStatement st = Db().Prepare("insert into A02 (A0000, A0200, A0201, A0278, A0219, A0201DA, A0201D) "
                                       "values (:id, :key, :org, :cur, :cls, :da, :d)");
    st.BindText(":id", Person);
    st.BindText(":key", TStringHelper::NewGuid());
    st.BindText(":org", Org);
    st.BindText(":cur", A0278);
    st.BindText(":cls", A0219);
    st.BindText(":da", A0201DA);
    st.BindText(":d", A0201D);
    st.Execute();
}

// Every B01 row, every column, in code order: what two databases must agree on.
inline std::vector<std::vector<std::string>> OrgRows()
{
    std::vector<std::vector<std::string>> rows;
    for (TSQLiteTableUtf t = Db().GetTable("select * from B01 order by B0111"); !t.Eof(); t.Next()) {
        std::vector<std::string> row;
        for (int i = 0; i < t.FieldCount(); ++i)
            row.push_back(t.FieldName(i) + "=" + t.FieldAsString(i));
        rows.push_back(std::move(row));
    }
    return rows;
}

} // namespace orgtest
