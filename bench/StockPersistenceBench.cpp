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
// Beside them the floor: a stripped prototype that writes the plain file's
// very bytes (the nail sections encoded from the stock, the few other bytes
// copied) with write() in the same pieces, and reads them with read() into
// the same nail structures (one element vector for the 3-axis field; a nail
// list allocated per cell for the three-direction surfaces). The bench
// checks once that the prototype writes the plain file and reads the
// stock's nails.
// Counters: MB/s of the plain file's bytes, elements per second, and for the
// block file its size and the ratio to the plain size.
#include "PocketEngine.h"

#include <qnArdevalCore/persistence/qnArdevalBoostArchives.h>
#include <qnArdevalCore/persistence/qnNailRecords.h>
#include <qnArdevalCore/persistence/qnStockRecords.h>
#include <qnArdevalCore/persistence/qnvCompressedFileStream.h>
#include <qnArdevalCore/stock/NailIteration.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvListSurface.h>

#include <misc/qnMemoryIOStream.h>
#include <misc/qnStdStreams.h>
#include <platform/Files.h>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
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

// Tallies the elements that an iteration hands over without looking at them; the total becomes the
// base of the elements_per_s counter.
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

// Returns a reference into the map. Map nodes do not move when another model is added, so
// references handed out earlier stay valid, and so do the pointers into the stock that a Layout
// keeps.
const CutStock& Stock(std::int32_t model)
{
    // Kept to the end of the process: the engines outlive the settings they read.
    static auto* stocks = new std::map<std::int32_t, CutStock>();
    CutStock& s = (*stocks)[model];
    if (!s.engine)
    {
        // Model 1 gets the fine grid, any other number the coarse one. Over the 100 mm box edge
        // that is 100 / 0.1 + 1 = 1001 nails or 100 / 0.2 + 1 = 501.
        s.engine = pocketengine::CutPocket("StockPersistenceBench", model, model == 1 ? 0.1f : 0.2f);
        // Flushed before the elements are counted and before a case saves the stock, so that both
        // deal with the finished cut.
        s.engine->GetWorkpiece()->FlushPendingCuts();
        CountElements counter;
        Ardeval::NailIteration::Iterate(*s.engine->GetWorkpiece(), counter);
        s.elements = counter.count;
    }
    return s;
}

std::string Folder()
{
    // The path is worked out once, but the folder is asked for on each call; create_directories
    // leaves an existing folder as it is.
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
// Widens char by char without decoding, so the path is expected to be plain ASCII.
misc::qnstring Name(const std::string& path)
{
    return misc::qnstring(std::wstring(path.begin(), path.end()));
}

// The case's argument, 1 or 3 as registered in Cases.
std::int32_t Model(const benchmark::State& state)
{
    return std::int32_t(state.range(0));
}

// Writes the file whose size Report divides by. The other cases run it before their timed loop, so
// a filter can pick any single one of them.
void SavePlain(std::int32_t model)
{
    misc::qnStdOutputStream stream(Name(PlainFile(model)));
    {
        // The archive holds a pointer to the stream, so its scope ends first; the flush then
        // covers whatever the archive wrote up to its destruction.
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
    // Closed inside the function and after the archive is gone, so a timed save includes the work
    // of finishing the block file.
    stream.Close();
}

std::uint64_t SizeOf(const std::string& path)
{
    return std::filesystem::file_size(path);
}

// Adds the rates and the label. The plain file must exist by now, as file_size throws on a missing
// path. The compressed and memory cases are also measured in plain bytes, which keeps their MB/s
// comparable.
void Report(benchmark::State& state)
{
    const std::int32_t model = Model(state);
    const double bytes = double(SizeOf(PlainFile(model)));
    // kIsRate divides by the elapsed time: a file of 200,000,000 bytes saved once in 0.5 s gives
    // 200 / 0.5 = 400 MB/s.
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

// The loaded stock is released outside the timed loop.
template <typename Stream> void Load(const std::string& path, Holder& stock)
{
    Stream stream(Name(path));
    Ardeval::qnArdevalBIBoostArchive archive(&stream);
    archive >> stock;
    // Keeps the compiler from treating the loaded stock as an unused result.
    benchmark::DoNotOptimize(stock.Get());
}

// Saved, loaded and saved again: the same bytes, or the bench stops.
void CheckRoundTrip(std::int32_t model)
{
    // The benchmark function is entered anew for each repetition; the map limits this check to one
    // run per model.
    static std::map<std::int32_t, bool> checked;
    if (checked[model])
        return;
    checked[model] = true;
    const std::string again = Folder() + "/pocket-again.plain";
    {
        // The block closes both streams and releases the loaded stock before the two files are
        // compared below.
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
    // Goes to stderr, so it does not mix with results the benchmark library prints to stdout.
    std::fprintf(stderr, "model %d: %zu bytes saved, loaded and saved again identically\n", int(model), x.size());
}

void BM_LoadPlain(benchmark::State& state)
{
    SavePlain(Model(state));
    CheckRoundTrip(Model(state));
    // Declared before the loop, so the loaded stock lives until the function returns, when timing
    // is over.
    Holder stock;
    for (auto _ : state)
        Load<misc::qnStdInputStream>(PlainFile(Model(state)), stock);
    Report(state);
}

// Needs both files of the model on disk. The ratio is plain over compressed, so larger means
// better packed: 200 MB against 50 MB gives 4.
void CompressedCounters(benchmark::State& state)
{
    Report(state);
    const std::int32_t model = Model(state);
    state.counters["compressed_bytes"] = double(SizeOf(BlockFile(model)));
    state.counters["ratio"] = double(SizeOf(PlainFile(model))) / double(SizeOf(BlockFile(model)));
}

void BM_SaveCompressed(benchmark::State& state)
{
    // Not part of the timing: the plain file is only needed for the byte counts in the report.
    SavePlain(Model(state));
    for (auto _ : state)
        SaveBlocks(Model(state));
    CompressedCounters(state);
}

void BM_LoadCompressed(benchmark::State& state)
{
    SavePlain(Model(state));
    SaveBlocks(Model(state));
    Holder stock;
    for (auto _ : state)
        Load<Ardeval::qnvCompressedInputFileStream>(BlockFile(Model(state)), stock);
    CompressedCounters(state);
}

// The records without the plain file stream: the archive into memory, then
// the bytes in one write(); and one read() into memory, then the archive.
void WriteAll(const std::string& path, const std::uint8_t* bytes, std::uint64_t size)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0)
        throw std::runtime_error("raw open failed");
    // write() may take fewer bytes than asked, as Linux does for requests of about 2 GiB and more,
    // so the loop goes on from the bytes already done.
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
        // Built anew in each iteration, so the growth of the buffer from nothing is part of the
        // measured time.
        misc::qnMemoryIOStream stream;
        // Grown in large steps: the default step of one byte copies the buffer per write.
        stream.SetPageSize(std::uint64_t(1) << 24);
        {
            Ardeval::qnArdevalBOBoostArchive archive(&stream);
            archive << Stock(Model(state)).engine->GetStockHolder();
        }
        // Runs after the archive's scope has ended, so the buffer holds all it wrote.
        WriteAll(path, stream.GetBuffer(), stream.GetSize());
    }
    Report(state);
}

void BM_LoadThroughMemory(benchmark::State& state)
{
    SavePlain(Model(state));
    const std::uint64_t size = SizeOf(PlainFile(Model(state)));
    Holder stock;
    for (auto _ : state)
    {
        // Allocating and zeroing this vector is timed too, as is the second copy of the bytes into
        // the memory stream below.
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
        // Back to the first byte, where the archive has to start reading.
        stream.SetPosition(0);
        Ardeval::qnArdevalBIBoostArchive archive(&stream);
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
            // The last piece is cut to what is left: 2,500,000 bytes go out as two pieces of
            // 1,048,576 and one of 402,848.
            const std::size_t n = std::size_t(std::min<std::uint64_t>(piece.size(), size - done));
            // Unlike WriteAll, this takes a short write for a failure; the loop does not resume
            // within a piece.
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
    // Puts the file in place before timing; having just been written, it may well be read from the
    // page cache.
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

// ---------------------------------------------------------------- the floor
using Bytes = std::vector<std::uint8_t>;
using Sink = std::function<void(const std::uint8_t*, std::size_t)>;
constexpr std::size_t kElementBytes = Ardeval::nailrecords::kElementRecordBytes;
constexpr std::size_t kWritePiece = 65536;
constexpr std::size_t kReadPiece = 262144;

// The element block of the 3-axis field, in pieces of whole elements.
void EncodeField(const Ardeval::qnvHeightField2d& field, const Sink& sink)
{
    const auto& elements = field.GetElements();
    // Rounded down so that no record is split between two pieces. With records of, say, 24 bytes a
    // piece would hold 2730 of them, 65,520 bytes instead of 65,536.
    const std::size_t perPiece = kWritePiece / kElementBytes;
    Bytes piece(perPiece * kElementBytes);
    for (std::size_t first = 0; first < elements.size(); first += perPiece)
    {
        const std::size_t count = std::min(perPiece, elements.size() - first);
        for (std::size_t k = 0; k < count; ++k)
            Ardeval::nailrecords::EncodeElement(elements[first + k], piece.data() + k * kElementBytes);
        // The sink has to use or copy the bytes before it returns, because the next round
        // overwrites the same piece.
        sink(piece.data(), count * kElementBytes);
    }
}

// A surface's element counts (pieces of 1 MiB), then per cell its two flag
// bytes and its elements.
void EncodeSurface(const Ardeval::qnvListSurface& surface, const Sink& sink)
{
    const auto& cells = surface.GetCells();
    const auto* def = surface.GetDefaultNail();
    const auto* empty = surface.GetEmptyNail();
    // 131,072 counts of 8 bytes. The 501 x 501 surface has 251,001 cells and so takes two pieces,
    // of 131,072 and 119,929 counts; a 501 x 101 grid fits in one.
    const std::size_t perPiece = (1u << 20) / 8;
    std::vector<std::uint64_t> counts(std::min(perPiece, cells.size()));
    for (std::size_t first = 0; first < cells.size(); first += perPiece)
    {
        const std::size_t count = std::min(perPiece, cells.size() - first);
        for (std::size_t k = 0; k < count; ++k)
        {
            const auto* cell = cells[first + k];
            // A cell that points at a shared nail is counted as 0 whatever that nail holds; its
            // flag bytes further on tell which one it is.
            counts[k] = surface.IsSentinel(cell) ? 0 : cell->size();
        }
        // The counts go out in the machine's own byte order. If the plain file held them
        // otherwise, the search in LayoutOf would not find the section and would throw.
        sink(reinterpret_cast<const std::uint8_t*>(counts.data()), count * 8);
    }
    Bytes piece(kWritePiece);
    std::size_t used = 0;
    for (const auto* cell : cells)
    {
        // Both flag bytes go into the same piece; a piece without room for the two is handed on
        // first, a little short.
        if (piece.size() - used < 2)
        {
            sink(piece.data(), used);
            used = 0;
        }
        // Compared by address, not by content: a cell with a list of its own that happens to be
        // empty gets the flags 0 and 0, and a count of 0.
        piece[used++] = cell == def ? 1 : 0;
        piece[used++] = cell == empty ? 1 : 0;
        if (cell == def || cell == empty)
            continue;
        for (const Ardeval::qnvSurfaceElement& e : *cell)
        {
            if (piece.size() - used < kElementBytes)
            {
                sink(piece.data(), used);
                used = 0;
            }
            Ardeval::nailrecords::EncodeElement(e, piece.data() + used);
            used += kElementBytes;
        }
    }
    // Hands on the rest. For a surface without cells this is a call with size 0, which both sinks
    // used here turn into nothing.
    sink(piece.data(), used);
}

// Where the nail sections stand in the plain file, found once.
struct Section
{
    // One of the two pointers is set and the other null; EncodeSection and the load tell the kinds
    // apart by that. Neither is owned: they point into the engine's stock.
    const Ardeval::qnvHeightField2d* field = nullptr;
    const Ardeval::qnvListSurface* surface = nullptr;
    std::size_t offset = 0;
    std::size_t size = 0;
};
struct Layout
{
    Bytes plain;
    std::vector<Section> sections;
};

void EncodeSection(const Section& section, const Sink& sink)
{
    if (section.field != nullptr)
        EncodeField(*section.field, sink);
    else
        EncodeSurface(*section.surface, sink);
}

// A file that cannot be opened gives an empty result, not an exception.
Bytes ReadWhole(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), {});
}

// Saves the plain file, encodes each nail section from the live stock and searches the file for
// those bytes. Sections are matched as a whole, so a found offset also proves that the encoder
// agrees with the archive.
const Layout& LayoutOf(std::int32_t model)
{
    static auto* layouts = new std::map<std::int32_t, Layout>();
    Layout& layout = (*layouts)[model];
    if (!layout.plain.empty())
        return layout;
    SavePlain(model);
    layout.plain = ReadWhole(PlainFile(model));
    Ardeval::qnvWorkpiece* stock = Stock(model).engine->GetWorkpiece();
    std::vector<Section> sections;
    if (auto* field = dynamic_cast<Ardeval::qnvFieldWorkpiece*>(stock))
        sections.push_back(Section{&field->GetHeightField(), nullptr, 0, 0});
    else
    {
        // A cast to a reference: a stock of neither kind throws std::bad_cast here instead of
        // going on with a null pointer.
        auto& ext = dynamic_cast<Ardeval::qnvExtFieldWorkpiece&>(*stock);
        // The record order: Z, X, Y.
        for (const int direction : {2, 0, 1})
            sections.push_back(Section{nullptr, &ext.GetSurface(direction), 0, 0});
    }
    // Each search starts behind the section found before. Two grids with identical bytes thus get
    // two different places: after a section at offset 100 with size 50, the next search begins at
    // 150.
    std::size_t from = 0;
    for (Section& section : sections)
    {
        Bytes encoded;
        EncodeSection(section, [&](const std::uint8_t* b, std::size_t n) { encoded.insert(encoded.end(), b, b + n); });
        const auto at = std::search(layout.plain.begin() + std::ptrdiff_t(from), layout.plain.end(),
                                    std::boyer_moore_horspool_searcher(encoded.begin(), encoded.end()));
        // An empty encoding is refused as well, since an empty pattern would match at once at the
        // starting position.
        if (encoded.empty() || at == layout.plain.end())
            throw std::runtime_error("a nail section of the prototype is not in the plain file");
        section.offset = std::size_t(at - layout.plain.begin());
        section.size = encoded.size();
        from = section.offset + section.size;
    }
    layout.sections = sections;
    return layout;
}

// Writes on through short writes. A size of 0 writes nothing, which covers two sections that stand
// directly side by side.
void WriteFd(int fd, const std::uint8_t* bytes, std::size_t size)
{
    for (std::size_t done = 0; done < size;)
    {
        const ssize_t n = ::write(fd, bytes + done, size - done);
        if (n <= 0)
            throw std::runtime_error("raw write failed");
        done += std::size_t(n);
    }
}

// Alternates between bytes copied from the plain file and sections encoded anew. With one section
// at offset 100, size 50, in a file of 180 bytes, it copies 0 to 99, encodes 50 bytes and copies
// 150 to 179.
void SaveFloorOnce(const Layout& layout, const std::string& path)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0)
        throw std::runtime_error("raw open failed");
    std::size_t at = 0;
    const Sink sink = [fd](const std::uint8_t* b, std::size_t n) { WriteFd(fd, b, n); };
    for (const Section& section : layout.sections)
    {
        WriteFd(fd, layout.plain.data() + at, section.offset - at);
        EncodeSection(section, sink);
        at = section.offset + section.size;
    }
    WriteFd(fd, layout.plain.data() + at, layout.plain.size() - at);
    ::close(fd);
}

void BM_SaveFloor(benchmark::State& state)
{
    // Fetched before the loop, so that saving, encoding and searching for the layout are not
    // timed.
    const Layout& layout = LayoutOf(Model(state));
    const std::string path = Folder() + "/pocket.floor";
    SaveFloorOnce(layout, path);
    if (ReadWhole(path) != layout.plain)
        throw std::runtime_error("the save prototype writes other bytes than the plain file");
    for (auto _ : state)
        SaveFloorOnce(layout, path);
    Report(state);
}

// What the prototype read: the field's elements or the surfaces' cells.
struct FloorNails
{
    std::vector<Ardeval::qnvSurfaceElement> field;
    std::vector<std::vector<Ardeval::qnvSurfaceElementList*>> surfaces;
    ~FloorNails() { Clear(); }
    void Clear()
    {
        for (auto& cells : surfaces)
            for (auto* cell : cells)
                delete cell;
        surfaces.clear();
        field.clear();
        field.shrink_to_fit();
    }
};

// The file through read() in pieces of 256 KiB, taken a record at a time.
class FdReader
{
public:
    explicit FdReader(const std::string& path) : m_fd(::open(path.c_str(), O_RDONLY)), m_bytes(kReadPiece)
    {
        if (m_fd < 0)
            throw std::runtime_error("raw open failed");
    }
    // Not run when the constructor throws, so a failed open is never closed.
    ~FdReader() { ::close(m_fd); }
    // Returns count bytes inside the buffer. The pointer holds until the next Take or Skip, which
    // may move the buffer's content. The count must not exceed kReadPiece: with the buffer full,
    // read() is asked for 0 bytes, returns 0, and Refill throws.
    const std::uint8_t* Take(std::size_t count)
    {
        if (m_end - m_at < count)
            Refill(count);
        const std::uint8_t* taken = m_bytes.data() + m_at;
        m_at += count;
        return taken;
    }
    void Skip(std::size_t count)
    {
        while (count > 0)
        {
            // In steps, because a single Take cannot go beyond the buffer; skipped bytes are still
            // read from the file.
            const std::size_t step = std::min(count, kReadPiece);
            Take(step);
            count -= step;
        }
    }

private:
    void Refill(std::size_t count)
    {
        // The unread rest moves to the front and the space behind it is filled: with 10 bytes
        // left, read() is asked for up to 262,134 more. The two ranges may overlap, hence memmove.
        const std::size_t kept = m_end - m_at;
        std::memmove(m_bytes.data(), m_bytes.data() + m_at, kept);
        m_at = 0;
        m_end = kept;
        // Stops as soon as the request is covered. The end of the file before that point counts as
        // a failure.
        while (m_end < count)
        {
            const ssize_t n = ::read(m_fd, m_bytes.data() + m_end, m_bytes.size() - m_end);
            if (n <= 0)
                throw std::runtime_error("raw read failed");
            m_end += std::size_t(n);
        }
    }
    int m_fd;
    Bytes m_bytes;
    // The unread bytes are those from m_at up to m_end, with m_at <= m_end <= m_bytes.size().
    std::size_t m_at = 0;
    std::size_t m_end = 0;
};

// Reads a file laid out as the layout says, using the live stock only for the number of cells. The
// nails must come in empty, as surfaces are appended and CheckFloorNails counts them from the
// first.
void LoadFloorOnce(const Layout& layout, const std::string& path, FloorNails& nails)
{
    FdReader reader(path);
    std::size_t at = 0;
    // Sets the pace for the counts as well as for the records, so a record must have at least 8
    // bytes for count * 8 to stay within the reader's buffer.
    const std::size_t perPiece = kReadPiece / kElementBytes;
    for (const Section& section : layout.sections)
    {
        reader.Skip(section.offset - at);
        at = section.offset + section.size;
        if (section.field != nullptr)
        {
            // Divides without remainder, because the section was encoded from whole records.
            nails.field.resize(section.size / kElementBytes);
            for (std::size_t first = 0; first < nails.field.size(); first += perPiece)
            {
                const std::size_t count = std::min(perPiece, nails.field.size() - first);
                const std::uint8_t* bytes = reader.Take(count * kElementBytes);
                for (std::size_t k = 0; k < count; ++k, bytes += kElementBytes)
                    Ardeval::nailrecords::DecodeElement(bytes, nails.field[first + k]);
            }
            continue;
        }
        const std::size_t n = section.surface->GetCells().size();
        std::vector<std::uint64_t> counts(n);
        for (std::size_t first = 0; first < n; first += perPiece)
        {
            const std::size_t count = std::min(perPiece, n - first);
            // Copied out at once, as the reader's pointer does not outlive the next Take.
            std::memcpy(counts.data() + first, reader.Take(count * 8), count * 8);
        }
        std::vector<Ardeval::qnvSurfaceElementList*> cells(n, nullptr);
        for (std::size_t k = 0; k < n; ++k)
        {
            const std::uint8_t* flags = reader.Take(2);
            // Either flag marks a shared nail: no records follow in the file, and the cell stays
            // null.
            if (flags[0] != 0 || flags[1] != 0)
                continue;
            auto* nail = new Ardeval::qnvSurfaceElementList;
            cells[k] = nail;
            // The count is known beforehand, so the list gets its room in one step instead of
            // growing element by element.
            nail->reserve(std::size_t(counts[k]));
            for (std::uint64_t e = 0; e < counts[k];)
            {
                // A nail is usually read in one go; one with more than perPiece elements is split
                // so that each Take fits the buffer. A count of 0 skips the loop and leaves an
                // empty list.
                const std::size_t take = std::size_t(std::min<std::uint64_t>(counts[k] - e, perPiece));
                const std::uint8_t* bytes = reader.Take(take * kElementBytes);
                for (std::size_t r = 0; r < take; ++r, bytes += kElementBytes)
                    Ardeval::nailrecords::DecodeElement(bytes, nail->emplace_back());
                e += take;
            }
        }
        // Appended in the order of the sections, Z, X, Y, which CheckFloorNails relies on.
        nails.surfaces.push_back(std::move(cells));
    }
}

// The prototype read the stock's nails, element for element.
void CheckFloorNails(const Layout& layout, const FloorNails& nails)
{
    std::uint8_t a[kElementBytes];
    std::uint8_t b[kElementBytes];
    // Two elements are the same when their encoded records are, so just what the file stores is
    // compared.
    const auto same = [&](const Ardeval::qnvSurfaceElement& x, const Ardeval::qnvSurfaceElement& y) {
        Ardeval::nailrecords::EncodeElement(x, a);
        Ardeval::nailrecords::EncodeElement(y, b);
        return std::memcmp(a, b, kElementBytes) == 0;
    };
    // Counts surfaces only; a field section does not move it on.
    std::size_t s = 0;
    for (const Section& section : layout.sections)
    {
        if (section.field != nullptr)
        {
            const auto& elements = section.field->GetElements();
            // The form of std::equal with both ends also fails when the lengths differ.
            if (!std::equal(elements.begin(), elements.end(), nails.field.begin(), nails.field.end(), same))
                throw std::runtime_error("the load prototype read other field elements");
            continue;
        }
        const auto& cells = section.surface->GetCells();
        const auto& read = nails.surfaces.at(s++);
        for (std::size_t k = 0; k < cells.size(); ++k)
        {
            const bool shared = cells[k] == section.surface->GetDefaultNail() || cells[k] == section.surface->GetEmptyNail();
            // The order matters: the first test makes sure that a cell with its own nail was read
            // as non-null before the second one dereferences it.
            if (shared != (read[k] == nullptr) ||
                (!shared && !std::equal(cells[k]->begin(), cells[k]->end(), read[k]->begin(), read[k]->end(), same)))
                throw std::runtime_error("the load prototype read other nails");
        }
    }
}

void BM_LoadFloor(benchmark::State& state)
{
    const Layout& layout = LayoutOf(Model(state));
    // The layout may stem from an earlier save; its offsets fit this file because saving the same
    // stock gives the same bytes.
    SavePlain(Model(state));
    {
        // Checked on a load of its own, which is freed at the end of the block, before timing
        // starts.
        FloorNails check;
        LoadFloorOnce(layout, PlainFile(Model(state)), check);
        CheckFloorNails(layout, check);
    }
    FloorNails nails;
    for (auto _ : state)
        LoadFloorOnce(layout, PlainFile(Model(state)), nails);
    Report(state);
}

void Cases(benchmark::internal::Benchmark* b)
{
    // One iteration per repetition lets each timed load start with an empty holder or empty
    // FloorNails, so no earlier stock is released or added to within the timing. Real time is used
    // because waiting for the disk does not show up in CPU time.
    b->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5);
}
BENCHMARK(BM_RawWrite)->Apply(Cases);
BENCHMARK(BM_SavePlain)->Apply(Cases);
BENCHMARK(BM_SaveCompressed)->Apply(Cases);
BENCHMARK(BM_SaveThroughMemory)->Apply(Cases);
BENCHMARK(BM_SaveFloor)->Apply(Cases);
BENCHMARK(BM_RawRead)->Apply(Cases);
BENCHMARK(BM_LoadPlain)->Apply(Cases);
BENCHMARK(BM_LoadCompressed)->Apply(Cases);
BENCHMARK(BM_LoadThroughMemory)->Apply(Cases);
BENCHMARK(BM_LoadFloor)->Apply(Cases);
} // namespace
