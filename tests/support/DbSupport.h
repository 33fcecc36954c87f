#pragma once

// What the tests that run on an installation's database share: making a program folder the running
// installation, reading its database and adding organisations to it.

#include "TestSupport.h"
#include "uDtm.h"
#include "uPsnStru.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace testsupport {

// Makes Folder the running installation: its record models and the database module anew.
inline void OpenInstallation(const TempProgramFolder& Folder)
{
    FreeDtmSQL();
    Folder.Activate();
    LoadPackageSchemas();
    CreateDtmSQL();
}

// Frees the database module and the record models of the running installation.
inline void CloseInstallation()
{
    FreeDtmSQL();
    FreePackageSchemas();
}

inline TSQLiteDatabaseUtf& Db()
{
    return dtmSQL->Database();
}
inline std::int64_t Count(const std::string& Sql)
{
    return Db().GetTableValue(Sql);
}
inline std::string Text(const std::string& Sql)
{
    return Db().GetTableString(Sql);
}

// A B01 row with the columns the tests care about.
inline void AddOrg(const std::string& Code, const std::string& Parent, const std::string& Name,
    const std::string& Type = "1", const std::string& UnitCode = "")
{
    TSQLiteStatement st
        = Db().Prepare("insert into B01 (B0111, B0121, B0101, B0194, B0114, SORTID) values (:c, :p, :n, :t, :u, '1')");
    st.BindText(":c", Code);
    st.BindText(":p", Parent);
    st.BindText(":n", Name);
    st.BindText(":t", Type);
    st.BindText(":u", UnitCode);
    st.Execute();
}

} // namespace testsupport
