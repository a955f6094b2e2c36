// The nail grid of a list surface in the stock stream: the bytes of the
// shared cells, sharing kept on reading, the two class versions, the
// structure-only copy, and the refusals of a damaged stream.
#include "persistence/RecordsTestSupport.h"

#include <qnArdevalCore/persistence/qnvCompressedFileStream.h>
#include <qnArdevalCore/stock/qnSimulationCopyStream.h>
#include <qnArdevalCore/stock/qnvListSurface.h>

#include <moves/qnSerializationProgress.h>

#include <misc/qnException.h>
#include <misc/qnmiscException.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <tuple>

namespace ListSurfaceRecordsTest
{
using namespace Ardeval;
using persistencetest::Bytes;
using recordstest::StreamOf;
using recordstest::Written;
using Scaling = ArdevalUtil::qnFieldCoordinateScaling;

std::string Message(const std::function<void()>& f)
{
    try
    {
        f();
    }
    catch (const qnmiscException& e)
    {
        return "qnmiscException " + std::to_string(e.GetCode());
    }
    catch (const misc::qnException& e)
    {
        return misc::qnstring(e.GetMessage()).ToStdString();
    }
    return "no exception";
}

struct Surface
{
    qnvListSurface s{qnvCoordinateSelector(1u)};
    explicit Surface(int countU = 3, int countV = 2)
    {
        s.Initialize(Scaling(countU, 1.0f, float(countU - 1), 0.0f), Scaling(countV, 1.0f, float(countV - 1), 0.0f),
                     0.0f, 10.0f);
        s.InitDefaultNail(0.0f, 10.0f);
    }
    void Set(int i, int j, std::vector<float> heights)
    {
        qnvSurfaceElementList& nail = *s.GetNailForWrite(i, j);
        nail.clear();
        for (std::size_t k = 0; k < heights.size(); ++k)
        {
            qnvVertexData d;
            d.chunkId = static_cast<std::int32_t>(10 * i + j);
            d.normal[2] = k % 2 == 0 ? -1.0f : 1.0f;
            d.stamp = 4 * static_cast<std::int32_t>(k + 1);
            nail.push_back(qnvSurfaceElement(heights[k], d));
        }
    }
    // Per cell: 'D' default, 'E' empty, else the heights and ids.
    std::vector<std::string> Describe() const
    {
        std::vector<std::string> out;
        for (const qnvListSurface::Cell cell : s.GetCells())
        {
            if (cell == s.GetDefaultNail())
                out.push_back("D");
            else if (cell == s.GetEmptyNail())
                out.push_back("E");
            else
            {
                std::string d;
                for (const qnvSurfaceElement& e : *cell)
                    d += std::to_string(e.height) + "/" + std::to_string(e.vertexData.chunkId) + "/" +
                         std::to_string(e.vertexData.stamp) + " ";
                out.push_back(d);
            }
        }
        return out;
    }
};

Bytes Saved(const qnvListSurface& s, unsigned int version)
{
    return Written([&](misc::qnBOBoostArchive& a) { s.Save(a, version); });
}

void Load(qnvListSurface& s, const Bytes& bytes, unsigned int version)
{
    const auto stream = StreamOf(bytes);
    misc::qnBIBoostArchive archive(stream.get());
    s.Load(archive, version);
}

std::uint64_t Word(const Bytes& b, std::size_t at)
{
    std::uint64_t v = 0;
    std::memcpy(&v, b.data() + at, sizeof v);
    return v;
}

std::size_t HeaderSize()
{
    return Written([](misc::qnBOBoostArchive&) {}).size();
}

TEST(ListSurfaceRecords, SharedCellsAndTheirBytes)
{
    const std::size_t kHeader = HeaderSize();
    Surface empty;
    const Bytes bytes = Saved(empty.s, 5);
    ASSERT_EQ(kHeader + 8 + 6 * 8 + 12, bytes.size());
    EXPECT_EQ(6u, Word(bytes, kHeader));
    for (std::size_t k = 0; k < 6; ++k)
    {
        EXPECT_EQ(0u, Word(bytes, kHeader + 8 + 8 * k));
        EXPECT_EQ(0, bytes[kHeader + 56 + 2 * k]);
        EXPECT_EQ(1, bytes[kHeader + 57 + 2 * k]);
    }
    Surface back;
    back.Set(1, 1, {1, 2});
    back.s.ResetNailCellToDefault(*back.s.GetNailSlot(0, 0));
    Load(back.s, bytes, 5);
    EXPECT_EQ(std::vector<std::string>(6, "E"), back.Describe());

    Surface mixed;
    mixed.s.ResetNailCellToDefault(*mixed.s.GetNailSlot(0, 0));
    mixed.Set(1, 0, {1, 2, 4, 5});
    mixed.Set(2, 1, {3, 7});
    const Bytes mixedBytes = Saved(mixed.s, 5);
    Surface read;
    Load(read.s, mixedBytes, 5);
    EXPECT_EQ(mixed.Describe(), read.Describe());
    // The default cell shares the reader's own default nail.
    EXPECT_EQ(read.s.GetDefaultNail(), read.s.GetNail(0, 0));
}

TEST(ListSurfaceRecords, VersionsDifferInWhereTheCountsStand)
{
    const std::size_t kHeader = HeaderSize();
    Surface mixed;
    mixed.s.ResetNailCellToDefault(*mixed.s.GetNailSlot(1, 1));
    mixed.Set(0, 0, {1, 2});
    mixed.Set(2, 0, {1, 2, 4, 5});
    mixed.Set(0, 1, {3, 7});
    const Bytes v4 = Saved(mixed.s, 4);
    const Bytes v5 = Saved(mixed.s, 5);
    const std::size_t n = 6;
    const std::size_t elementBytes = (v4.size() - kHeader - 8 - 2 * n - 8 * 3) / 8;
    // v4 rebuilt from v5: each own cell's count moves behind its flags.
    Bytes rebuilt(v5.begin(), v5.begin() + static_cast<std::ptrdiff_t>(kHeader + 8));
    std::size_t at = kHeader + 8 + 8 * n;
    for (std::size_t k = 0; k < n; ++k)
    {
        const std::uint64_t count = Word(v5, kHeader + 8 + 8 * k);
        rebuilt.insert(rebuilt.end(), v5.begin() + static_cast<std::ptrdiff_t>(at),
                       v5.begin() + static_cast<std::ptrdiff_t>(at + 2));
        at += 2;
        if (v5[at - 2] == 0 && v5[at - 1] == 0)
        {
            const auto* c = reinterpret_cast<const std::uint8_t*>(&count);
            rebuilt.insert(rebuilt.end(), c, c + 8);
            rebuilt.insert(rebuilt.end(), v5.begin() + static_cast<std::ptrdiff_t>(at),
                           v5.begin() + static_cast<std::ptrdiff_t>(at + count * elementBytes));
            at += count * elementBytes;
        }
    }
    EXPECT_EQ(v5.size(), at);
    EXPECT_EQ(v4, rebuilt);
    Surface read;
    Load(read.s, v4, 4);
    EXPECT_EQ(mixed.Describe(), read.Describe());
}

TEST(ListSurfaceRecords, StructureOnlyCopyKeepsTheGridWithoutMaterial)
{
    Surface source;
    source.Set(0, 0, {1, 2});
    source.s.ResetNailCellToDefault(*source.s.GetNailSlot(1, 0));
    Surface target;
    target.Set(2, 1, {4, 6});
    qnSimulationCopyStream stream(1, 64, 64);
    std::uint64_t written = 0;
    {
        misc::qnBOBoostArchive out(&stream);
        out.GetStream();
        written = stream.GetBuffer().GetWritePosition();
        source.s.Save(out, 5);
    }
    EXPECT_EQ(written + 8, stream.GetBuffer().GetWritePosition());
    misc::qnBIBoostArchive in(&stream);
    target.s.Load(in, 5);
    EXPECT_EQ(6u, target.s.GetCells().size());
    EXPECT_EQ(std::vector<std::string>(6, "E"), target.Describe());
}

TEST(ListSurfaceRecords, DamagedStreamsAreRefused)
{
    const std::size_t kHeader = HeaderSize();
    Surface source;
    source.Set(0, 0, {1, 2});
    const Bytes bytes = Saved(source.s, 5);
    // Another grid: refused before anything changes.
    Surface other(2, 2);
    other.Set(1, 1, {3, 4});
    const auto before = other.Describe();
    EXPECT_EQ("Ardeval::qnvListSurface::Load: nail grid size does not match the stream",
              Message([&] { Load(other.s, bytes, 5); }));
    EXPECT_EQ(before, other.Describe());

    // A count far beyond the stream's end: the short read, no allocation of
    // that count, and no cell left with material.
    Bytes huge(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(kHeader + 8 + 6 * 8 + 12));
    const std::uint64_t count = std::uint64_t(1) << 40;
    std::memcpy(huge.data() + kHeader + 8, &count, sizeof count);
    for (const unsigned int version : {5u, 4u})
    {
        SCOPED_TRACE(version);
        Bytes damaged = huge;
        if (version == 4)
        {
            damaged.resize(kHeader + 8);
            damaged.push_back(0);
            damaged.push_back(0);
            const auto* c = reinterpret_cast<const std::uint8_t*>(&count);
            damaged.insert(damaged.end(), c, c + 8);
        }
        Surface target;
        target.Set(2, 1, {4, 6});
        target.s.ResetNailCellToDefault(*target.s.GetNailSlot(1, 0));
        EXPECT_EQ("qnmiscException " + std::to_string(misc::kUnexpectedEndOfBinaryLogStream),
                  Message([&] { Load(target.s, damaged, version); }));
        EXPECT_EQ(std::vector<std::string>(6, "E"), target.Describe());
    }
}

// A stream the whole-record reads do not know: the surface is read field by
// field through the archive.
class ForwardingStream final : public misc::qnBinInputStream
{
public:
    explicit ForwardingStream(misc::qnBinInputStream& target) : m_target(target) {}
    void Read(std::uint8_t* buffer, std::uint64_t& length) override { m_target.Read(buffer, length); }
    std::uint64_t GetRemainingBytes() override { return m_target.GetRemainingBytes(); }

private:
    misc::qnBinInputStream& m_target;
};

// A surface far larger than one read piece, with nails longer than a piece
// in its middle and at its end, followed by another record on the stream:
// both readers give the surface back whole (it saves the same bytes again)
// and leave the next record where it stands.
TEST(ListSurfaceRecords, LargeSurfacesReadBackWholeAndLeaveTheNextRecord)
{
    Surface source(300, 200);
    for (int j = 0; j < 200; ++j)
        for (int i = 0; i < 300; ++i)
        {
            const int k = i + 300 * j;
            if (k % 3 == 0)
                source.s.ResetNailCellToDefault(*source.s.GetNailSlot(i, j));
            else if (k % 7 != 1)
                source.Set(i, j, std::vector<float>(static_cast<std::size_t>(1 + k % 4), 0.5f * float(k % 11)));
        }
    for (const auto& [i, j, count] : {std::tuple<int, int, int>{150, 100, 10000}, {299, 199, 7000}})
    {
        std::vector<float> heights(static_cast<std::size_t>(count));
        for (std::size_t e = 0; e < heights.size(); ++e)
            heights[e] = 0.001f * float(e);
        source.Set(i, j, heights);
    }
    const std::uint64_t trailer = 0x1122334455667788u;
    for (const unsigned int version : {5u, 4u})
        for (const bool wholeRecords : {true, false})
        {
            SCOPED_TRACE(std::to_string(version) + (wholeRecords ? " whole records" : " field by field"));
            const Bytes bytes = Written([&](misc::qnBOBoostArchive& a) {
                source.s.Save(a, version);
                a << trailer;
            });
            const auto memory = StreamOf(bytes);
            ForwardingStream forwarding(*memory);
            misc::qnBinInputStream* stream = wholeRecords ? static_cast<misc::qnBinInputStream*>(memory.get()) : &forwarding;
            misc::qnBIBoostArchive archive(stream);
            Surface read(300, 200);
            read.Set(3, 3, {9, 9});
            read.s.Load(archive, version);
            std::uint64_t next = 0;
            archive >> next;
            EXPECT_EQ(trailer, next);
            EXPECT_EQ(0u, memory->GetRemainingBytes());
            EXPECT_TRUE(Saved(source.s, version) == Saved(read.s, version));
            EXPECT_EQ(read.s.GetDefaultNail(), read.s.GetNail(0, 0));
            EXPECT_EQ(read.s.GetEmptyNail(), read.s.GetNail(1, 0));
        }
}

// A block file of another writer may end a block between any two values,
// inside an element or between a cell's two flag bytes: such a surface reads
// back whole, and so does the same surface in blocks of whole records.
TEST(ListSurfaceRecords, BlocksEndingInsideRecordsReadBackWhole)
{
    Surface source(40, 30);
    for (int j = 0; j < 30; ++j)
        for (int i = 0; i < 40; ++i)
            if ((i + j) % 5 != 0)
                source.Set(i, j, std::vector<float>(static_cast<std::size_t>(1 + (i + j) % 3), float(i)));
    source.s.ResetNailCellToDefault(*source.s.GetNailSlot(0, 0));
    const Bytes bytes = Saved(source.s, 5);
    // The cells begin after the header, the cell count and the 1200 counts:
    // cell 0 (the default nail) is its two flags, cell 1 two flags and two
    // elements of 43 bytes, cell 2 two flags and three elements.
    const std::size_t cell0 = HeaderSize() + 8 + 8 * 1200;
    const std::size_t cell1 = cell0 + 2;
    const std::size_t cell2 = cell1 + 2 + 2 * 43;
    const std::vector<std::vector<std::size_t>> cutSets = {
        {}, // the writer's own blocks
        // Between two flags, twice, and after an element's height.
        {cell0 + 1, cell1 + 1, cell1 + 2 + 4},
        // After a normal, after the second flag byte, after the second identifier.
        {cell1 + 2 + 16, cell1 + 2 + 43 + 26, cell2 + 2 + 35},
    };
    persistencetest::Folder folder;
    for (const auto& cuts : cutSets)
    {
        SCOPED_TRACE(cuts.empty() ? std::string("no cut") : std::to_string(cuts.front()));
        const std::wstring file = folder.WFile("cut.zlib");
        {
            Ardeval::qnvCompressedOutputFileStream out{misc::qnstring(file)};
            std::size_t at = 0;
            for (const std::size_t cut : cuts)
            {
                const std::uint64_t length = cut - at;
                out.Write(bytes.data() + at, length);
                out.Flush();
                at = cut;
            }
            const std::uint64_t rest = bytes.size() - at;
            out.Write(bytes.data() + at, rest);
            out.Close();
        }
        Ardeval::qnvCompressedInputFileStream in{misc::qnstring(file)};
        misc::qnBIBoostArchive archive(&in);
        Surface read(40, 30);
        read.s.Load(archive, 5);
        EXPECT_EQ(0u, in.GetRemainingBytes());
        EXPECT_TRUE(Saved(source.s, 5) == Saved(read.s, 5));
    }
}

TEST(ListSurfaceRecords, ASecondProgressSectionIsRefused)
{
    Surface source;
    misc::qnMemoryIOStream stream;
    misc::qnBOBoostArchive archive(&stream);
    archive.SetProgressHandler(nullptr);
    ASSERT_TRUE(archive.GetProgressWrapper());
    source.s.Save(archive, 5);
    EXPECT_FALSE(archive.GetProgressWrapper()->IsInSection());
    archive.GetProgressWrapper()->BeginSection(1, 1);
    EXPECT_EQ("misc::SerializationProgress::qnMultiSectionProgressWrapper::BeginSection: Can not start new "
              "section - already in section",
              Message([&] { source.s.Save(archive, 5); }));
}
} // namespace ListSurfaceRecordsTest
