// Writing and reading a report package of 2,000 persons with every set (one in ten with a 20 KB photo), each
// beside its baseline: the LZMA framing alone on the same bytes.

#include "BenchSupport.h"
#include "uCustomLZMA.h"
#include "uHelper.h"
#include "uPsnStru.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <random>
#include <string>

namespace {

constexpr int kPersons = 2000;

std::string LumoFile()
{
    std::filesystem::path shipped = std::filesystem::path(TAVREL_BIN_DIR) / "Db/lumo.xml";
    if (std::filesystem::exists(shipped))
        return shipped.string();
    return (std::filesystem::path(TAVREL_FIXTURES_DIR) / "lumo-mini.xml").string();
}

// A working package whose sets hold 2,000 persons, and the plain and compressed bytes of its report package.
struct Data {
    TPsnStru stru;
    std::string plain;
    std::string packed;

    Data()
    {
        stru.LoadFromFile(LumoFile(), false);
        const std::string photo = benchsupport::RandomPhoto(42);
        for (int p = 0; p < kPersons; ++p)
            benchsupport::AppendPerson(stru, TStringHelper::NewGuid(), p, p % 10 == 0 ? photo : std::string());
        for (int s = 0; s < stru.StruCount(); ++s)
            stru.GetStru(s)->Post();
        if (TCommonStru* org = stru.OrgStru()) {
            for (int o = 0; o < 50; ++o) {
                org->Append();
                org->FieldByName("B0111").SetValue(o == 0 ? "001.001" : "001.001.0" + std::to_string(10 + o));
                org->FieldByName("B0101").SetValue("单位" + std::to_string(o));
            }
            org->Post();
        }
        WriteTables();
        plain = stru.SaveToBytes("U", false);
        packed = stru.SaveToBytes("U", true);
    }

    void WriteTables()
    {
        for (int s = 0; s < stru.StruCount(); ++s)
            stru.GetStru(s)->SaveToXml("");
        if (stru.OrgStru())
            stru.OrgStru()->SaveToXml("");
    }
};

Data& Shared()
{
    static Data data;
    return data;
}

// The report package as the report writes it: every set into the document, then the compressed bytes.
void BM_WriteReportPackage(benchmark::State& state)
{
    Data& d = Shared();
    for (auto _ : state) {
        d.WriteTables();
        std::string bytes = d.stru.SaveToBytes("U", true);
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["xml_MB"] = static_cast<double>(d.plain.size()) / 1e6;
}

// Baseline: the same XML bytes through the framing alone, at the same settings.
void BM_CompressSameBytes(benchmark::State& state)
{
    Data& d = Shared();
    for (auto _ : state) {
        std::string out;
        TLZMACompressWriter writer(2);
        benchmark::DoNotOptimize(writer.CompressStream(d.plain, out));
        benchmark::DoNotOptimize(out);
    }
}

// Reading the package into a record model and loading every set from it.
void BM_ReadReportPackage(benchmark::State& state)
{
    Data& d = Shared();
    TPsnStru target;
    target.LoadFromFile(LumoFile(), false);
    for (auto _ : state) {
        target.LoadFromBytes(d.packed, true);
        for (int s = 0; s < target.StruCount(); ++s)
            target.GetStru(s)->LoadFromXml("");
        if (target.OrgStru())
            target.OrgStru()->LoadFromXml("");
        benchmark::DoNotOptimize(target.GetStru(0)->RowCount());
    }
}

// Baseline: decompressing the same bytes alone.
void BM_DecompressSameBytes(benchmark::State& state)
{
    Data& d = Shared();
    for (auto _ : state) {
        std::string out;
        TLZMADeCompressReader reader;
        benchmark::DoNotOptimize(reader.DecompressStream(d.packed, out));
        benchmark::DoNotOptimize(out);
    }
}

} // namespace

BENCHMARK(BM_WriteReportPackage)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CompressSameBytes)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReadReportPackage)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DecompressSameBytes)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
