// Loading and saving one full person (every set, several rows in the multi-record sets, a 20 KB photo) in a
// database that holds 500 persons, as the card does it: LoadPerson by key, SavePerson in one transaction.

#include "BenchSupport.h"
#include "TestSupport.h"
#include "uDtm.h"
#include "uGbk.h"
#include "uHelper.h"
#include "uPsnStru.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>

namespace {

constexpr int kPersons = 500;

void FillPerson(const std::string& Key, const std::string& Photo, int N)
{
    TPsnStru& psn = GetPsnStru();
    for (int s = 0; s < psn.StruCount(); ++s)
        psn.GetStru(s)->ClearRows();
    benchsupport::AppendPerson(psn, Key, N, Photo);
    for (int s = 0; s < psn.StruCount(); ++s)
        psn.GetStru(s)->Post();
}

// A program folder with the shipped record model, an empty database made by make_db, and kPersons persons.
struct Installation {
    testsupport::TempProgramFolder folder { false };
    std::string key;

    Installation()
    {
        benchsupport::MakeEmptyDatabase(folder);
        LoadPackageSchemas();
        CreateDtmSQL();
        const std::string photo = benchsupport::RandomPhoto(7);
        for (int p = 0; p < kPersons; ++p) {
            const std::string k = TStringHelper::NewGuid();
            FillPerson(k, photo, p);
            dtmSQL->SavePerson();
            if (p == kPersons / 2)
                key = k;
        }
    }
    ~Installation()
    {
        FreeDtmSQL();
        FreePackageSchemas();
    }
};

Installation& Shared()
{
    static Installation inst;
    return inst;
}

void BM_LoadPerson(benchmark::State& state)
{
    Installation& inst = Shared();
    for (auto _ : state) {
        if (!dtmSQL->LoadPerson(inst.key))
            state.SkipWithError("person not found");
        benchmark::DoNotOptimize(GetPsnStru().GetStru(0)->RowCount());
    }
}
BENCHMARK(BM_LoadPerson)->Unit(benchmark::kMillisecond);

void BM_SavePerson(benchmark::State& state)
{
    Installation& inst = Shared();
    dtmSQL->LoadPerson(inst.key);
    for (auto _ : state)
        dtmSQL->SavePerson();
    dtmSQL->LoadPerson(inst.key);
    if (GetPsnStru().FindStru("A01")->RowCount() != 1)
        state.SkipWithError("the person was not saved back");
}
BENCHMARK(BM_SavePerson)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
