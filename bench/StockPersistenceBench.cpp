// Saving and loading whole stocks through their auto pointer: the 3-axis
// stock after the 1,000-move pocket of EngineCutBench (1001 x 1001 nails at
// 0.1 mm, 10 mm ball end mill) and a three-direction stock of the same box
// at 0.2 mm cut by the same pocket (501 x 501 Z nails, two 501 x 101 grids),
// each into a plain file and into a compressed block file, and read back.
// The yardstick beside them: raw write() and read() of the plain file's byte
// count from and to the same folder (the system's temporary folder, named in
// the label). The page cache makes all file figures noisy: each case runs
// five times.
// Beside them the records through memory: the archive into a memory stream
// and one write() of its bytes, one read() and the archive over memory.
// Counters: MB/s of the plain file's bytes, elements per second, and for the
// block file its size and the ratio to the plain size.
#include "PocketEngine.h"

#include <qnArdevalCore/persistence/qnArdevalBoostArchives.h>
#include <qnArdevalCore/persistence/qnStockRecords.h>
#include <qnArdevalCore/persistence/qnvCompressedFileStream.h>
#include <qnArdevalCore/stock/NailIteration.h>

#include <misc/qnMemoryIOStream.h>
#include <misc/qnStdStreams.h>
#include <platform/Files.h>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
using Holder = misc::qnAutoPointer<Ardeval::qnvWorkpiece>;

struct CountElements final : Ardeval::SurfaceElementFunctor
{
    bool operator()(Ardeval::qnvSurfaceElement&) override
    {
        ++count;
        return true;
    }
    std::uint64_t count = 0;
};

// The cut stock of the data model (1 or 3), made once; its engine stays alive with it.
struct CutStock
{
    std::unique_ptr<Ardeval::qnvEngine> engine;
    std::uint64_t elements = 0;
};

const CutStock& Stock(std::int32_t model)
{
    // Kept to the end of the process: the engines outlive the settings they read.
    static auto* stocks = new std::map<std::int32_t, CutStock>();
    CutStock& s = (*stocks)[model];
    if (!s.engine)
    {
        s.engine = pocketengine::CutPocket("StockPersistenceBench", model, model == 1 ? 0.1f : 0.2f);
        s.engine->GetWorkpiece()->FlushPendingCuts();
        CountElements counter;
        Ardeval::NailIteration::Iterate(*s.engine->GetWorkpiece(), counter);
        s.elements = counter.count;
    }
    return s;
}

std::string Folder()
{
    static const std::string folder = platform::TempFolder() + "/qnv-stock-bench";
    std::filesystem::create_directories(folder);
    return folder;
}
std::string PlainFile(std::int32_t model)
{
    return Folder() + "/pocket" + std::to_string(model) + ".plain";
}
std::string BlockFile(std::int32_t model)
{
    return Folder() + "/pocket" + std::to_string(model) + ".zlib";
}
misc::qnstring Name(const std::string& path)
{
    return misc::qnstring(std::wstring(path.begin(), path.end()));
}

std::int32_t Model(const benchmark::State& state)
{
    return std::int32_t(state.range(0));
}

void SavePlain(std::int32_t model)
{
    misc::qnStdOutputStream stream(Name(PlainFile(model)));
    {
        Ardeval::qnArdevalBOBoostArchive archive(&stream);
        archive << Stock(model).engine->GetStockHolder();
    }
    stream.Flush();
}

void SaveBlocks(std::int32_t model)
{
    Ardeval::qnvCompressedOutputFileStream stream(Name(BlockFile(model)));
    {
        Ardeval::qnArdevalBOBoostArchive archive(&stream);
        archive << Stock(model).engine->GetStockHolder();
    }
    stream.Close();
}

std::uint64_t SizeOf(const std::string& path)
{
    return std::filesystem::file_size(path);
}

void Report(benchmark::State& state)
{
    const std::int32_t model = Model(state);
    const double bytes = double(SizeOf(PlainFile(model)));
    state.counters["MB_per_s"] = benchmark::Counter(bytes * double(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
    state.counters["elements_per_s"] =
        benchmark::Counter(double(Stock(model).elements) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.SetLabel(Folder() + (model == 1 ? " 3-axis" : " three-direction"));
}

void BM_SavePlain(benchmark::State& state)
{
    for (auto _ : state)
        SavePlain(Model(state));
    Report(state);
}

template <typename Stream> void Load(const std::string& path)
{
    Stream stream(Name(path));
    Ardeval::qnArdevalBIBoostArchive archive(&stream);
    Holder stock;
    archive >> stock;
    benchmark::DoNotOptimize(stock.Get());
}

// Saved, loaded and saved again: the same bytes, or the bench stops.
void CheckRoundTrip(std::int32_t model)
{
    static std::map<std::int32_t, bool> checked;
    if (checked[model])
        return;
    checked[model] = true;
    const std::string again = Folder() + "/pocket-again.plain";
    {
        misc::qnStdInputStream in(Name(PlainFile(model)));
        Ardeval::qnArdevalBIBoostArchive archive(&in);
        Holder stock;
        archive >> stock;
        misc::qnStdOutputStream out(Name(again));
        {
            Ardeval::qnArdevalBOBoostArchive saving(&out);
            saving << stock;
        }
        out.Flush();
    }
    std::ifstream a(PlainFile(model), std::ios::binary), b(again, std::ios::binary);
    const std::string x((std::istreambuf_iterator<char>(a)), {}), y((std::istreambuf_iterator<char>(b)), {});
    if (x != y)
        throw std::runtime_error("a loaded stock saves other bytes");
    std::fprintf(stderr, "model %d: %zu bytes saved, loaded and saved again identically\n", int(model), x.size());
}

void BM_LoadPlain(benchmark::State& state)
{
    SavePlain(Model(state));
    CheckRoundTrip(Model(state));
    for (auto _ : state)
        Load<misc::qnStdInputStream>(PlainFile(Model(state)));
    Report(state);
}

void CompressedCounters(benchmark::State& state)
{
    Report(state);
    const std::int32_t model = Model(state);
    state.counters["compressed_bytes"] = double(SizeOf(BlockFile(model)));
    state.counters["ratio"] = double(SizeOf(PlainFile(model))) / double(SizeOf(BlockFile(model)));
}

void BM_SaveCompressed(benchmark::State& state)
{
    SavePlain(Model(state));
    for (auto _ : state)
        SaveBlocks(Model(state));
    CompressedCounters(state);
}

void BM_LoadCompressed(benchmark::State& state)
{
    SavePlain(Model(state));
    SaveBlocks(Model(state));
    for (auto _ : state)
        Load<Ardeval::qnvCompressedInputFileStream>(BlockFile(Model(state)));
    CompressedCounters(state);
}

// The records without the plain file stream: the archive into memory, then
// the bytes in one write(); and one read() into memory, then the archive.
void WriteAll(const std::string& path, const std::uint8_t* bytes, std::uint64_t size)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0)
        throw std::runtime_error("raw open failed");
    for (std::uint64_t done = 0; done < size;)
    {
        const ssize_t n = ::write(fd, bytes + done, std::size_t(size - done));
        if (n <= 0)
            throw std::runtime_error("raw write failed");
        done += std::uint64_t(n);
    }
    ::close(fd);
}

void BM_SaveThroughMemory(benchmark::State& state)
{
    SavePlain(Model(state));
    const std::string path = Folder() + "/pocket.memory";
    for (auto _ : state)
    {
        misc::qnMemoryIOStream stream;
        {
            Ardeval::qnArdevalBOBoostArchive archive(&stream);
            archive << Stock(Model(state)).engine->GetStockHolder();
        }
        WriteAll(path, stream.GetBuffer(), stream.GetSize());
    }
    Report(state);
}

void BM_LoadThroughMemory(benchmark::State& state)
{
    SavePlain(Model(state));
    const std::uint64_t size = SizeOf(PlainFile(Model(state)));
    for (auto _ : state)
    {
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
        const int fd = ::open(PlainFile(Model(state)).c_str(), O_RDONLY);
        if (fd < 0)
            throw std::runtime_error("raw open failed");
        for (std::uint64_t done = 0; done < size;)
        {
            const ssize_t n = ::read(fd, bytes.data() + done, std::size_t(size - done));
            if (n <= 0)
                throw std::runtime_error("raw read failed");
            done += std::uint64_t(n);
        }
        ::close(fd);
        misc::qnMemoryIOStream stream;
        stream.Write(bytes.data(), size);
        stream.SetPosition(0);
        Ardeval::qnArdevalBIBoostArchive archive(&stream);
        Holder stock;
        archive >> stock;
        benchmark::DoNotOptimize(stock.Get());
    }
    Report(state);
}

// The same byte count in pieces of 1 MiB through the system calls.
void BM_RawWrite(benchmark::State& state)
{
    SavePlain(Model(state));
    const std::uint64_t size = SizeOf(PlainFile(Model(state)));
    const std::string path = Folder() + "/pocket.raw";
    std::vector<char> piece(1 << 20, 7);
    for (auto _ : state)
    {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd < 0)
            throw std::runtime_error("raw open failed");
        for (std::uint64_t done = 0; done < size;)
        {
            const std::size_t n = std::size_t(std::min<std::uint64_t>(piece.size(), size - done));
            if (::write(fd, piece.data(), n) != static_cast<ssize_t>(n))
                throw std::runtime_error("raw write failed");
            done += n;
        }
        ::close(fd);
    }
    Report(state);
}

void BM_RawRead(benchmark::State& state)
{
    SavePlain(Model(state));
    std::vector<char> piece(1 << 20);
    for (auto _ : state)
    {
        const int fd = ::open(PlainFile(Model(state)).c_str(), O_RDONLY);
        if (fd < 0)
            throw std::runtime_error("raw open failed");
        while (::read(fd, piece.data(), piece.size()) > 0)
            benchmark::ClobberMemory();
        ::close(fd);
    }
    Report(state);
}

void Cases(benchmark::internal::Benchmark* b)
{
    b->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5);
}
BENCHMARK(BM_RawWrite)->Apply(Cases);
BENCHMARK(BM_SavePlain)->Apply(Cases);
BENCHMARK(BM_SaveCompressed)->Apply(Cases);
BENCHMARK(BM_SaveThroughMemory)->Apply(Cases);
BENCHMARK(BM_RawRead)->Apply(Cases);
BENCHMARK(BM_LoadPlain)->Apply(Cases);
BENCHMARK(BM_LoadCompressed)->Apply(Cases);
BENCHMARK(BM_LoadThroughMemory)->Apply(Cases);
} // namespace
