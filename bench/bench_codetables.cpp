// Start-up loading of every code table of Db/encode.db into the registry (target: well under 100 ms).

#include "PinYin.h"
#include "uOpenCode.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

namespace {

const std::string& EncodeFile()
{
    static const std::string file = std::string(TAVREL_BIN_DIR) + "/Db/encode.db";
    return file;
}

void BM_LoadAllCodeTables(benchmark::State& state)
{
    if (!std::filesystem::exists(EncodeFile())) {
        state.SkipWithError("Db/encode.db has not been built");
        return;
    }
    BuildTraditionalMap(); // start-up builds the pinyin tables before the code tables
    std::size_t codes = 0;
    for (auto _ : state) {
        TOpenCodeStru registry(EncodeFile());
        codes = 0;
        for (const auto& t : registry.Tables())
            codes += static_cast<std::size_t>(t->GetCount());
        benchmark::DoNotOptimize(codes);
    }
    state.counters["codes"] = static_cast<double>(codes);
}
BENCHMARK(BM_LoadAllCodeTables)->Unit(benchmark::kMillisecond);

// Typing a pinyin search into the picker over the largest table: one letter, then two, then three.
void BM_SearchRegionsByInitials(benchmark::State& state)
{
    TOpenCodeStru registry(EncodeFile());
    TOpenCodeTable* regions = registry.GetCodeTable("GB2260");
    if (!regions) {
        state.SkipWithError("no table GB2260");
        return;
    }
    TCodeList results;
    for (auto _ : state) {
        state.PauseTiming();
        regions->Refresh(); // a fresh cache each round
        state.ResumeTiming();
        for (const char* text : { "H", "HD", "HDQ" })
            regions->Search(text, results);
        benchmark::DoNotOptimize(results.data());
    }
}
BENCHMARK(BM_SearchRegionsByInitials)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
