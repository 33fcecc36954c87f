#pragma once

// Shared set-up of the shell's window tests: a temporary program folder with an empty database, the program's
// modules started as the program starts them, and small writers of organisations, persons, posts and education
// rows straight into the SQLite file.

#include "ModalWait.h"
#include "TestSupport.h"
#include "uDtm.h"
#include "uProgram.h"

#include <gtest/gtest.h>

#include <string>

namespace shelltest {

class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitModules();
        OpenDatabase();
        ASSERT_NE(dtmSQL, nullptr);
        ASSERT_TRUE(dtmSQL->IsOpen());
    }
    void TearDown() override
    {
        FreeDtmSQL();
        FinalModules();
    }

    static void Exec(TSqlQuery q) { dtmSQL->Database().ExecSQL(q); }

    static void AddOrg(const std::string& code, const std::string& parent, const std::string& name,
        const std::string& kind = "1", const std::string& sortId = "1")
    {
        TSqlQuery q("INSERT INTO B01 (B0111, B0121, B0101, B0194, SORTID) VALUES (:c, :p, :n, :k, :s)");
        q.Text(":c", code).Text(":p", parent).Text(":n", name).Text(":k", kind).Text(":s", sortId);
        Exec(q);
    }

    struct Person {
        std::string key = "", name = "", initials = "", state = "1", birth = "19800101", gender = "1", nation = "01",
                    party = "01", post = "", level = "";
    };
    static void AddPerson(const Person& p)
    {
        TSqlQuery q("INSERT INTO A01 (A0000, A0101, A0101A, A0163, A0107, A0104, A0117, A0141A, A0192, A0149) "
                    "VALUES (:k, :n, :i, :s, :b, :g, :e, :p, :u, :l)");
        q.Text(":k", p.key).Text(":n", p.name).Text(":i", p.initials).Text(":s", p.state).Text(":b", p.birth);
        q.Text(":g", p.gender).Text(":e", p.nation).Text(":p", p.party).Text(":u", p.post).Text(":l", p.level);
        Exec(q);
    }

    struct Post {
        std::string person = "", key = "", org = "", current = "1", marked = "0", level = "", sortId = "", date = "";
    };
    static void AddPost(const Post& p)
    {
        TSqlQuery q("INSERT INTO A02 (A0000, A0200, A0201, A0278, A0295, A0221, SORTID, A0243) "
                    "VALUES (:k, :id, :o, :c, :m, :l, :s, :d)");
        q.Text(":k", p.person).Text(":id", p.key).Text(":o", p.org).Text(":c", p.current).Text(":m", p.marked);
        q.Text(":l", p.level).Text(":s", p.sortId).Text(":d", p.date);
        Exec(q);
    }

    static void AddEducation(const std::string& person, const std::string& key, const std::string& xl,
        const std::string& xlFlag, const std::string& xw, const std::string& xwFlag)
    {
        TSqlQuery q("INSERT INTO A08 (A0000, A0800, A0801A, A0834, A0802A, A0835) VALUES (:k, :id, :l, :lf, :w, :wf)");
        q.Text(":k", person).Text(":id", key).Text(":l", xl).Text(":lf", xlFlag).Text(":w", xw).Text(":wf", xwFlag);
        Exec(q);
    }

    testsupport::TempProgramFolder folder_;
};

using testsupport::WhenModal;

} // namespace shelltest
