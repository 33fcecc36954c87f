// The main window's person list at scale: listing a unit with its subordinate units that hold 50,000 persons, as
// the window does it (the list query, the rows read into the person list, the model filled and the rows on the
// screen drawn), against the bare SQLite query of the same rows in the same run. The counter "ratio" is the
// window's time over the bare query's.

#include "BenchSupport.h"
#include "TestSupport.h"
#include "uDtm.h"
#include "uOpenCode.h"
#include "uPersonListModel.h"
#include "uPersonQuery.h"
#include "uPsnStru.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <stdexcept>
#include <string>

namespace {

constexpr int kPersons = 50000;
constexpr int kUnits = 20;
constexpr int kRowsOnScreen = 40;

std::string Key(const char* Prefix, int N)
{
    return Prefix + std::to_string(100000 + N);
}

struct Installation {
    testsupport::TempProgramFolder folder { false };

    Installation()
    {
        benchsupport::MakeEmptyDatabase(folder);
        CreateOpenCodeStru();
        LoadPackageSchemas();
        CreateDtmSQL();
        TSQLiteDatabaseUtf& db = dtmSQL->Database();
        TSQLiteTransaction transaction(db);
        db.ExecSQL("insert into B01 (B0111, B0121, B0101, SORTID) values ('001.001', '', '市政府', '1')");
        for (int u = 0; u < kUnits; ++u) {
            TSqlQuery q("insert into B01 (B0111, B0121, B0101, SORTID) values (:c, '001.001', :n, :s)");
            q.Text(":c", "001.001." + std::to_string(100 + u)).Text(":n", "部门" + std::to_string(u));
            q.Text(":s", std::to_string(u + 1));
            db.ExecSQL(q);
        }
        const char* const names[] = { "张", "李", "王", "赵", "刘", "陈", "杨", "黄" };
        for (int p = 0; p < kPersons; ++p) {
            const std::string person = Key("P", p);
            TSqlQuery a01("insert into A01 (A0000, A0101, A0101A, A0104, A0107, A0117, A0141A, A0163, A0192, A0149) "
                          "values (:k, :n, :i, :g, :b, '01', '01', '1', :post, '1A')");
            a01.Text(":k", person).Text(":n", std::string(names[p % 8]) + "某" + std::to_string(p));
            a01.Text(":i", "ZM").Text(":g", p % 2 ? "1" : "2");
            a01.Text(":b", std::to_string(1960 + p % 40) + "0101").Text(":post", "某局某处科员" + std::to_string(p));
            db.ExecSQL(a01);
            TSqlQuery a02("insert into A02 (A0000, A0200, A0201, A0278, A0295, SORTID, A0221, A0243) "
                          "values (:k, :r, :u, '1', '1', :s, '1', '20100101')");
            a02.Text(":k", person).Text(":r", Key("Q", p)).Text(":u", "001.001." + std::to_string(100 + p % kUnits));
            a02.Text(":s", std::to_string(p / kUnits + 1));
            db.ExecSQL(a02);
            TSqlQuery a08("insert into A08 (A0000, A0800, A0801A, A0802A, A0834, A0835) "
                          "values (:k, :r, '大学', '学士', '1', '1')");
            a08.Text(":k", person).Text(":r", Key("E", p));
            db.ExecSQL(a08);
        }
        transaction.Commit();
    }
    ~Installation()
    {
        FreeDtmSQL();
        FreePackageSchemas();
        FreeOpenCodeStru();
    }
};

Installation& Shared()
{
    static Installation inst;
    return inst;
}

// The same statement, bound and stepped with SQLite alone, every column read as text.
std::size_t BareQuery(const TSqlQuery& Query)
{
    sqlite3* db = dtmSQL->Database().Handle();
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, Query.Sql.c_str(), int(Query.Sql.size()), &st, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(db));
    for (const TSQliteParam& p : Query.Params)
        sqlite3_bind_text(
            st, sqlite3_bind_parameter_index(st, p.Name.c_str()), p.Value.data(), int(p.Value.size()), SQLITE_STATIC);
    std::size_t bytes = 0, rows = 0;
    const int columns = sqlite3_column_count(st);
    while (sqlite3_step(st) == SQLITE_ROW) {
        for (int c = 0; c < columns; ++c) {
            sqlite3_column_text(st, c);
            bytes += std::size_t(sqlite3_column_bytes(st, c));
        }
        ++rows;
    }
    sqlite3_finalize(st);
    benchmark::DoNotOptimize(bytes);
    return rows;
}

// What the window does: the query, the rows into the list, the model filled and the rows on the screen drawn.
std::size_t ShownList(TPersonList& List, TPersonListModel& Model)
{
    const std::optional<TSqlQuery> query = BuildPersonListQuery("", "001.001", true);
    dtmSQL->LoadPersonList(*query, List);
    Model.Refill();
    std::size_t chars = 0;
    for (int r = 0; r < kRowsOnScreen && r < Model.rowCount(); ++r)
        for (int c = 0; c < Model.columnCount(); ++c)
            chars += std::size_t(Model.data(Model.index(r, c)).toString().size());
    benchmark::DoNotOptimize(chars);
    return List.size();
}

void BM_ListSubtreeAgainstBareQuery(benchmark::State& state)
{
    Shared();
    TPersonList list;
    TPersonListModel model(list, nullptr);
    const std::optional<TSqlQuery> query = BuildPersonListQuery("", "001.001", true);
    double bare = 0, shown = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        const std::size_t bareRows = BareQuery(*query);
        const auto t1 = std::chrono::steady_clock::now();
        const std::size_t shownRows = ShownList(list, model);
        const auto t2 = std::chrono::steady_clock::now();
        if (bareRows != std::size_t(kPersons) || shownRows != bareRows)
            state.SkipWithError("the lists do not hold every person");
        bare += std::chrono::duration<double>(t1 - t0).count();
        shown += std::chrono::duration<double>(t2 - t1).count();
        state.SetIterationTime(std::chrono::duration<double>(t2 - t1).count());
    }
    state.counters["bare_ms"] = bare * 1000 / double(state.iterations());
    state.counters["shown_ms"] = shown * 1000 / double(state.iterations());
    state.counters["ratio"] = bare > 0 ? shown / bare : 0;
}
BENCHMARK(BM_ListSubtreeAgainstBareQuery)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

} // namespace

BENCHMARK_MAIN();
