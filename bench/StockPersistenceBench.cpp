// Saving and loading the nails of the stock after the 1,000-move pocket of
// EngineCutBench (1001 x 1001 nails at 0.1 mm, 10 mm ball end mill): every
// nail an element list of its entry at the floor and its exit at the cut
// height, written through the engine's output archive by the nail records
// of the archive primitives (the layout of list surfaces before their raw
// nail block), into a plain file and into a compressed block file, and read
// back. The yardstick beside them: raw write() and read() of the plain
// file's byte count from and to the same folder (the system's temporary
// folder, named in the label). The page cache makes all file figures noisy:
// each case runs five times.
// Counters: MB/s of the plain file's bytes, elements per second, and for the
// block file its size and the ratio to the plain size.
#include "PocketJob.h"

#include <qnArdevalCore/persistence/qnArdevalBoostArchives.h>
#include <qnArdevalCore/persistence/qnNailRecords.h>
#include <qnArdevalCore/persistence/qnvCompressedFileStream.h>
#include <qnArdevalCore/persistence/qnvTypeRegistry.h>

#include <misc/qnStdStreams.h>
#include <platform/Files.h>

#include <boost/serialization/vector.hpp>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
using Nails = std::vector<Ardeval::qnvSurfaceElementList>;

const Nails& PocketNails()
{
    static const Nails nails = [] {
        const std::vector<float> heights = pocketjob::PocketHeights(8);
        Nails n(heights.size());
        for (std::size_t i = 0; i < heights.size(); ++i)
        {
            Ardeval::qnvSurfaceElement entry;
            entry.height = 0.0f;
            entry.vertexData.normal[2] = -1.0f;
            Ardeval::qnvSurfaceElement exit;
            exit.height = heights[i];
            exit.vertexData.stamp = heights[i] < pocketjob::kTop ? int(4 + 4 * (i % 1000)) : 0;
            exit.SetUserValue(i);
            n[i].push_back(entry);
            n[i].push_back(exit);
        }
        return n;
    }();
    return nails;
}

std::uint64_t Elements()
{
    std::uint64_t count = 0;
    for (const auto& nail : PocketNails())
        count += nail.size();
    return count;
}

std::string Folder()
{
    static const std::string folder = platform::TempFolder() + "/qnv-stock-bench";
    std::filesystem::create_directories(folder);
    return folder;
}
std::string PlainFile()
{
    return Folder() + "/pocket.plain";
}
std::string BlockFile()
{
    return Folder() + "/pocket.zlib";
}
misc::qnstring Name(const std::string& path)
{
    return misc::qnstring(std::wstring(path.begin(), path.end()));
}

void SavePlain()
{
    misc::qnStdOutputStream stream(Name(PlainFile()));
    {
        Ardeval::qnArdevalBOBoostArchive archive(&stream);
        archive << PocketNails();
    }
    stream.Flush();
}

void SaveBlocks()
{
    Ardeval::qnvCompressedOutputFileStream stream(Name(BlockFile()));
    {
        Ardeval::qnArdevalBOBoostArchive archive(&stream);
        archive << PocketNails();
    }
    stream.Close();
}

std::uint64_t SizeOf(const std::string& path)
{
    return std::filesystem::file_size(path);
}

void Report(benchmark::State& state)
{
    const double bytes = double(SizeOf(PlainFile()));
    state.counters["MB_per_s"] = benchmark::Counter(bytes * double(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
    state.counters["elements_per_s"] =
        benchmark::Counter(double(Elements()) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.SetLabel(Folder());
}

void BM_SavePlain(benchmark::State& state)
{
    for (auto _ : state)
        SavePlain();
    Report(state);
}

template <typename Stream> void Load(const std::string& path)
{
    Stream stream(Name(path));
    Ardeval::qnArdevalBIBoostArchive archive(&stream);
    Nails nails;
    archive >> nails;
    benchmark::DoNotOptimize(nails.data());
}

void BM_LoadPlain(benchmark::State& state)
{
    SavePlain();
    for (auto _ : state)
        Load<misc::qnStdInputStream>(PlainFile());
    Report(state);
}

void CompressedCounters(benchmark::State& state)
{
    Report(state);
    state.counters["compressed_bytes"] = double(SizeOf(BlockFile()));
    state.counters["ratio"] = double(SizeOf(PlainFile())) / double(SizeOf(BlockFile()));
}

void BM_SaveCompressed(benchmark::State& state)
{
    SavePlain();
    for (auto _ : state)
        SaveBlocks();
    CompressedCounters(state);
}

void BM_LoadCompressed(benchmark::State& state)
{
    SavePlain();
    SaveBlocks();
    for (auto _ : state)
        Load<Ardeval::qnvCompressedInputFileStream>(BlockFile());
    CompressedCounters(state);
}

// The same byte count in pieces of 1 MiB through the system calls.
void BM_RawWrite(benchmark::State& state)
{
    SavePlain();
    const std::uint64_t size = SizeOf(PlainFile());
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
    SavePlain();
    std::vector<char> piece(1 << 20);
    for (auto _ : state)
    {
        const int fd = ::open(PlainFile().c_str(), O_RDONLY);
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
    b->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5);
}
BENCHMARK(BM_RawWrite)->Apply(Cases);
BENCHMARK(BM_SavePlain)->Apply(Cases);
BENCHMARK(BM_SaveCompressed)->Apply(Cases);
BENCHMARK(BM_RawRead)->Apply(Cases);
BENCHMARK(BM_LoadPlain)->Apply(Cases);
BENCHMARK(BM_LoadCompressed)->Apply(Cases);
} // namespace
