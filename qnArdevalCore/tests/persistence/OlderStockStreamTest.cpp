// Older stock streams built byte by byte: the headers, the three bodies, the
// older surface and element layouts, and the counts a crafted file could use
// to size a stock beyond its input. A twin stock initialised the same way is
// the oracle for the nails a stream leaves alone.
#include "StockLogTestSupport.h"
#include "persistence/PersistenceTestSupport.h"

#include <qnArdevalCore/persistence/qnOlderStockStream.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvInitStockGeometry.h>
#include <qnArdevalCore/stock/qnvListSurface.h>

#include <misc/qnMemoryIOStream.h>
#include <misc/qnmiscException.h>
#include <moves/qnBinBasicTypes.h>
#include <testsupport/AllocationCounting.h>
#include <testsupport/ByteBuilder.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace olderstockstreamtest
{
using namespace Ardeval;
using persistencetest::MessageOf;
using Builder = testsupport::ByteBuilder;
using Point = qnvWorkpiece::Point;
using Box = qnvWorkpiece::Box;
using Stock = misc::qnAutoPointer<qnvWorkpiece>;

// The trailing space belongs to each header: the header test below shows that the same words
// without it are refused as unknown.
const std::u16string kField = u"Ardeval field-workpiece ";
const std::u16string kExt = u"Ardeval ext-field-workpiece ";
const std::u16string kTreskal = u"Ardeval treskal-kq-workpiece ";

// One element in the older layout. Put writes the members one by one, so padding in this struct
// never reaches the stream: six 4-byte values and one flag byte make 25 bytes.
struct OlderElement
{
    float height;
    Point normal;
    // The reader turns this into a stamp: a negative index gives 0, others give (index + 1) << 2,
    // so 7 becomes 32 and 0 becomes 4.
    std::int32_t moveIndex;
    std::uint8_t flag;
    float deviation;
};

void Put(Builder& b, const OlderElement& e)
{
    b.Float(e.height).Float(e.normal.x).Float(e.normal.y).Float(e.normal.z).Int32(e.moveIndex).Byte(e.flag).Float(
        e.deviation);
}

void PutPoint(Builder& b, const Point& p)
{
    b.Float(p.x).Float(p.y).Float(p.z);
}

// Reads `bytes` (wide characters, 64-bit sizes) into `stock`; the stream is
// left for the caller to see what was consumed.
std::uint64_t ReadInto(const std::vector<std::uint8_t>& bytes, Stock& stock)
{
    misc::qnMemoryIOStream stream;
    stream.Write(bytes.data(), bytes.size());
    // Writing leaves the position at the end; without going back to 0 the reader would find no
    // input.
    stream.SetPosition(0);
    misc::qnBIBasicTypes in(&stream, false, true, true);
    ReadOlderStockStream(in, stock);
    return stream.GetRemainingBytes();
}

// The stock a current reader would have built before reading any surface.
std::unique_ptr<qnvExtFieldWorkpiece> ExtTwin(bool all, float precision, const Box& world)
{
    auto twin = std::make_unique<qnvExtFieldWorkpiece>();
    twin->SetDirectionMode(all);
    twin->InitializeFromGeometry(qnvInitStockCube(world.min, world.max), 0.0f, world, precision, Box());
    return twin;
}

void ExpectSameElement(const qnvSurfaceElement& a, const qnvSurfaceElement& b)
{
    EXPECT_EQ(a.height, b.height);
    EXPECT_EQ(a.vertexData.stamp, b.vertexData.stamp);
    EXPECT_EQ(a.vertexData.normal[2], b.vertexData.normal[2]);
    EXPECT_EQ(a.vertexData.flag0, b.vertexData.flag0);
    EXPECT_EQ(a.vertexData.flag1, b.vertexData.flag1);
    EXPECT_EQ(a.vertexData.deviation, b.vertexData.deviation);
    EXPECT_EQ(a.vertexData.chunkId, b.vertexData.chunkId);
    EXPECT_EQ(a.vertexData.auxId, b.vertexData.auxId);
    EXPECT_EQ(a.GetUserValue(), b.GetUserValue());
}

// An ASSERT leaves this function but not the calling test, so a caller looping over directions
// still checks the next surface. The counts are compared first because the loops index both
// surfaces by the counts of `a`.
void ExpectSameSurface(const qnvListSurface& a, const qnvListSurface& b)
{
    ASSERT_EQ(a.GetCountU(), b.GetCountU());
    ASSERT_EQ(a.GetCountV(), b.GetCountV());
    for (int j = 0; j < a.GetCountV(); ++j)
        for (int i = 0; i < a.GetCountU(); ++i)
        {
            const qnvSurfaceElementList* na = a.GetNail(i, j);
            const qnvSurfaceElementList* nb = b.GetNail(i, j);
            ASSERT_EQ(na == nullptr, nb == nullptr);
            if (na == nullptr)
                continue;
            ASSERT_EQ(na->size(), nb->size());
            for (std::size_t k = 0; k < na->size(); ++k)
                ExpectSameElement((*na)[k], (*nb)[k]);
        }
}

// Header and box floats of the first two headers.
Builder Start(const std::u16string& header)
{
    Builder b;
    b.WString(header);
    PutPoint(b, Point(0, 0, 0));
    PutPoint(b, Point(4, 3, 5));
    return b;
}

void PutExtBody(Builder& b, bool all, float precision, const Box& world)
{
    b.Byte(all ? 1 : 0).Float(precision);
    PutPoint(b, world.min);
    PutPoint(b, world.max);
}

// This body carries neither box nor precision, so the reader has to derive them from spacing and
// counts. Taking a reference to an array of three lets a call pass a braced list, and a list of
// four would not compile.
Builder Treskal(const Point& origin, const Point& spacing, const std::uint64_t (&counts)[3])
{
    Builder b;
    b.WString(kTreskal);
    PutPoint(b, origin);
    PutPoint(b, spacing);
    for (std::uint64_t c : counts)
        b.Size(c);
    return b;
}

class SimulationRecordsOlderStock : public stocktest::StockLogTest
{
};

// The unknown headers are near misses: a lost trailing space or a lower-case first letter is
// enough, so the comparison is exact. The exception must come before the holder is assigned.
TEST_F(SimulationRecordsOlderStock, HeadersChooseTheModelAndUnknownOnesLeaveTheHolder)
{
    EXPECT_NE(nullptr, dynamic_cast<qnvFieldWorkpiece*>(CreateWorkpieceFromStreamHeader(L"Ardeval field-workpiece ").Get()));
    EXPECT_NE(nullptr,
              dynamic_cast<qnvExtFieldWorkpiece*>(CreateWorkpieceFromStreamHeader(L"Ardeval ext-field-workpiece ").Get()));
    // The treskal-kq header is the stock reader's own, not a stock model.
    for (const std::u16string header :
         {u"Ardeval field-workpiece", u"Ardeval ext-field-workpiece", u"ardeval field-workpiece ", u"",
          u"Ardeval treskal-kq-workpiece"})
    {
        SCOPED_TRACE(std::string(header.begin(), header.end()));
        Builder b;
        b.WString(header);
        // `before` keeps the first object alive too, so a replacement stock could not turn up at
        // the same address and pass the pointer comparison.
        const Stock before(new qnvFieldWorkpiece());
        Stock holder = before;
        EXPECT_EQ(L"qnvWorkpiece::CreateFromStreamHeader: Unknown static workpiece-header!",
                  MessageOf([&] { ReadInto(b.Get(), holder); }));
        EXPECT_EQ(before.Get(), holder.Get());
    }
}

TEST_F(SimulationRecordsOlderStock, TreskalKqScalingsAndTheOlderSurfaceLayout)
{
    // Each expected length is (count - 1) * spacing: (3 - 1) * 1 = 2, (4 - 1) * 2 = 6 and (5 - 1)
    // * 0.5 = 2. The expected precision, 2, equals the largest of the three spacings.
    Builder b = Treskal(Point(1, 2, 3), Point(1, 2, 0.5f), {3, 4, 5});
    // Z grid: X by Y, 3 x 4 cells, cell order i fastest.
    const OlderElement entry{0.5f, Point(0, 0, -1), 7, 3, 0.25f};
    const OlderElement exit{1.5f, Point(0, 0, 1), -1, 0, -2.0f};
    b.Size(12);
    for (int cell = 0; cell < 12; ++cell)
    {
        // With i running fastest over 3 columns, cell 5 has j = 5 / 3 = 1 and i = 5 % 3 = 2, the
        // nail (2, 1) fetched below. Swapped indices would land on an empty cell.
        b.Size(cell == 5 ? 2 : 0);
        if (cell == 5)
        {
            Put(b, entry);
            Put(b, exit);
        }
    }
    // The two other surfaces follow the Z surface and are announced with no cells. This header
    // means all directions, so their counts cannot be left out.
    b.Size(0).Size(0);
    Stock stock;
    EXPECT_EQ(0u, ReadInto(b.Get(), stock));
    auto& ext = dynamic_cast<qnvExtFieldWorkpiece&>(*stock);
    EXPECT_TRUE(ext.IsAllDirections());
    EXPECT_FALSE(ext.HasInitialGeometry());
    EXPECT_EQ(2.0f, ext.GetPrecision());
    qnvWorkpiece::Scaling s[3];
    ext.GetFieldScaling(s[0], s[1], s[2]);
    const int counts[3] = {3, 4, 5};
    const float lengths[3] = {2, 6, 2};
    const float origins[3] = {1, 2, 3};
    for (int a = 0; a < 3; ++a)
    {
        SCOPED_TRACE(a);
        EXPECT_EQ(counts[a], s[a].count);
        EXPECT_EQ(lengths[a], s[a].length);
        EXPECT_EQ(origins[a], s[a].origin);
    }
    const qnvSurfaceElementList* nail = ext.GetSurface(2).GetNail(2, 1);
    ASSERT_NE(nullptr, nail);
    ASSERT_EQ(2u, nail->size());
    const OlderElement* stored[2] = {&entry, &exit};
    const std::int32_t stamps[2] = {32, 0};
    for (int k = 0; k < 2; ++k)
    {
        SCOPED_TRACE(k);
        const qnvSurfaceElement& e = (*nail)[static_cast<std::size_t>(k)];
        EXPECT_EQ(stored[k]->height, e.height);
        EXPECT_EQ(stored[k]->normal.z, e.vertexData.normal[2]);
        EXPECT_EQ(stamps[k], e.vertexData.stamp);
        EXPECT_EQ(stored[k]->flag, e.vertexData.flag0);
        EXPECT_EQ(0, e.vertexData.flag1);
        float deviation = 0.0f;
        // The element keeps the deviation as the bits of a float, so its four bytes are copied out
        // instead of being converted as a number.
        std::memcpy(&deviation, &e.vertexData.deviation, 4);
        EXPECT_EQ(stored[k]->deviation, deviation);
        // The rest is the default element's.
        const qnvSurfaceElement plain;
        EXPECT_EQ(plain.vertexData.chunkId, e.vertexData.chunkId);
        EXPECT_EQ(plain.vertexData.auxId, e.vertexData.auxId);
        EXPECT_EQ(plain.GetUserValue(), e.GetUserValue());
    }
    const qnvSurfaceElementList* other = ext.GetSurface(2).GetNail(0, 0);
    EXPECT_TRUE(other == nullptr || other->empty());
}

TEST_F(SimulationRecordsOlderStock, ExtendedBodyReadsItsDirectionsAndCountZeroKeepsTheInitialisation)
{
    const Box world(Point(0, 0, 0), Point(4, 3, 5));
    for (const bool all : {false, true})
    {
        SCOPED_TRACE(all);
        Builder b = Start(kExt);
        PutExtBody(b, all, 1.0f, world);
        b.Size(0);
        // With the direction byte at 1 the reader goes on to two more surface counts; leaving one
        // out would end the input early, as the short input test shows.
        if (all)
            b.Size(0).Size(0);
        Stock stock;
        // Nothing beyond the surfaces the direction byte names is read.
        EXPECT_EQ(0u, ReadInto(b.Get(), stock));
        auto& ext = dynamic_cast<qnvExtFieldWorkpiece&>(*stock);
        EXPECT_EQ(all, ext.IsAllDirections());
        const auto twin = ExtTwin(all, 1.0f, world);
        for (int d = all ? 0 : 2; d < 3; ++d)
        {
            SCOPED_TRACE(d);
            ExpectSameSurface(twin->GetSurface(d), ext.GetSurface(d));
        }
        // The sub-volumes must be marked changed even though no cell was read.
        for (const qnvStockSubVolume& v : *ext.GetSubVolumes())
            EXPECT_TRUE(v.changed);
    }
}

TEST_F(SimulationRecordsOlderStock, SurfaceCountsOtherThanTheCellsAreRefused)
{
    const Box world(Point(0, 0, 0), Point(4, 3, 5));
    const auto twin = ExtTwin(false, 1.0f, world);
    const std::uint64_t cells = static_cast<std::uint64_t>(twin->GetSurface(2).GetCountU()) *
                                static_cast<std::uint64_t>(twin->GetSurface(2).GetCountV());
    // Z surface of n empty cells; the right count reads every cell.
    for (const std::uint64_t n : {cells - 1, cells, cells + 1})
    {
        SCOPED_TRACE(n);
        Builder b = Start(kExt);
        PutExtBody(b, false, 1.0f, world);
        b.Size(n);
        // Each announced cell is really written, so the input is long enough for its count and the
        // refusal comes from the comparison with the grid, not from the check against the
        // remaining input.
        for (std::uint64_t c = 0; c < n; ++c)
            b.Size(0);
        Stock stock;
        const std::wstring message = MessageOf([&] { ReadInto(b.Get(), stock); });
        EXPECT_EQ(n == cells ? L"" : L"Cannot deserialize ListSurface: Different nailcount.", message);
        // A refused stream must not hand out a half-read stock: the holder, null at the start, is
        // still null.
        EXPECT_EQ(n != cells, stock.IsNull());
    }
}

TEST_F(SimulationRecordsOlderStock, FieldBodyReadsEveryNailInFieldOrder)
{
    const float precision = 1.0f;
    const Point size(4, 3, 5);
    // An origin away from zero keeps the field box and the cube apart: the box runs from (1, 1, 0)
    // to (5, 4, 5), the cube from (0, 0, 0) to (4, 3, 5).
    const Point origin(1, 1, 0);
    qnvFieldWorkpiece twin;
    twin.InitializeFromGeometry(qnvInitStockCube(Point(0, 0, 0), Point(4, 3, 5)), 0.0f, Box(origin, origin + size),
                                precision, Box());
    const std::uint64_t nails = static_cast<std::uint64_t>(twin.GetNailCountX()) *
                                static_cast<std::uint64_t>(twin.GetNailCountY());
    const auto body = [&](std::uint64_t n, std::uint64_t elements) {
        Builder b = Start(kField);
        b.Float(precision);
        PutPoint(b, size);
        PutPoint(b, origin);
        b.Size(n);
        // Each element carries its own position: number 3 has height 3 and move index 2, hence
        // stamp (2 + 1) << 2 = 12. A nail read out of order would show in both. Number 0 has index
        // -1 and so stamp 0.
        for (std::uint64_t e = 0; e < elements; ++e)
            Put(b, OlderElement{static_cast<float>(e), Point(0, 0, 1), static_cast<std::int32_t>(e) - 1, 1, 0.0f});
        return b;
    };
    {
        Stock stock;
        EXPECT_EQ(0u, ReadInto(body(nails, nails).Get(), stock));
        auto& field = dynamic_cast<qnvFieldWorkpiece&>(*stock);
        ASSERT_EQ(twin.GetNailCountX(), field.GetNailCountX());
        std::int32_t e = 0;
        for (int j = 0; j < field.GetNailCountY(); ++j)
            for (int i = 0; i < field.GetNailCountX(); ++i, ++e)
            {
                const qnvSurfaceElement& nail = field.GetNail(i, j);
                EXPECT_EQ(static_cast<float>(e), nail.height);
                EXPECT_EQ(e == 0 ? 0 : e << 2, nail.vertexData.stamp);
                // The 3-axis element keeps what the older layout lacks.
                EXPECT_EQ(twin.GetNail(i, j).vertexData.flag1, nail.vertexData.flag1);
            }
        for (const qnvStockSubVolume& v : *field.GetSubVolumes())
            EXPECT_TRUE(v.changed);
    }
    Stock stock;
    // Unlike the extended body, where a count of 0 keeps the initialised nails, this body takes 0
    // as corrupt.
    EXPECT_EQ(L"Load File corrupt.", MessageOf([&] { ReadInto(body(0, nails).Get(), stock); }));
    EXPECT_EQ(L"Cannot deserialize FieldWorkpiece: Different nailcount.",
              MessageOf([&] { ReadInto(body(nails - 1, nails).Get(), stock); }));
    // The extra element is written as well, so it is the count and not a lack of input that is
    // refused.
    EXPECT_EQ(L"Cannot deserialize FieldWorkpiece: Different nailcount.",
              MessageOf([&] { ReadInto(body(nails + 1, nails + 1).Get(), stock); }));
    EXPECT_TRUE(stock.IsNull());
}

TEST_F(SimulationRecordsOlderStock, MoveIndicesBecomeStamps)
{
    struct Case
    {
        std::int32_t index;
        std::int32_t stamp;
    };
    // The last case is the largest index allowed: its stamp fills the upper 30 bits, which reads
    // as -4 in a signed 32-bit number. The -5 case shows that negatives become 0 and are not
    // shifted, which would give (-5 + 1) << 2 = -16.
    for (const Case c : {Case{7, 32}, Case{-1, 0}, Case{-5, 0}, Case{0, 4}, Case{1073741822, 1073741823 << 2}})
    {
        SCOPED_TRACE(c.index);
        Builder b = Treskal(Point(0, 0, 0), Point(1, 1, 1), {2, 2, 2});
        // Counts of 2 by 2 give the Z surface 4 cells, the first with one element. The five zeros
        // after it are the remaining three cells and the two other surfaces.
        b.Size(4).Size(1);
        Put(b, OlderElement{1.0f, Point(0, 0, 1), c.index, 0, 0.0f});
        b.Size(0).Size(0).Size(0).Size(0).Size(0);
        Stock stock;
        ReadInto(b.Get(), stock);
        auto& ext = dynamic_cast<qnvExtFieldWorkpiece&>(*stock);
        EXPECT_EQ(c.stamp, ext.GetSurface(2).GetNail(0, 0)->front().vertexData.stamp);
    }
    Builder b = Treskal(Point(0, 0, 0), Point(1, 1, 1), {2, 2, 2});
    b.Size(4).Size(1);
    // One index further, (1073741823 + 1) << 2 would be 2^32 and no longer fit into 32 bits.
    Put(b, OlderElement{1.0f, Point(0, 0, 1), 1073741823, 0, 0.0f});
    Stock stock;
    EXPECT_EQ(L"Cannot handle more than 1073741822 moves!", MessageOf([&] { ReadInto(b.Get(), stock); }));
}

TEST_F(SimulationRecordsOlderStock, DebugLineNamesEverySurfaceSize)
{
    ShowDebugMessages();
    Builder b = Treskal(Point(0, 0, 0), Point(1, 1, 1), {2, 2, 2});
    b.Size(4).Size(0).Size(0).Size(0).Size(0).Size(0).Size(0);
    Stock stock;
    ReadInto(b.Get(), stock);
    std::vector<std::string> sizes;
    for (const std::string& line : LogLines())
        if (line.find("nSurfaceSize: ") != std::string::npos)
            sizes.push_back(line.substr(line.find("nSurfaceSize: ")));
    // The text in front of the marker is cut off, so the comparison does not depend on what the
    // log puts there; the order and the number of the lines still count.
    EXPECT_EQ((std::vector<std::string>{"nSurfaceSize: 4", "nSurfaceSize: 0", "nSurfaceSize: 0"}), sizes);
}

// Counts a crafted file could use to size the stock or a nail beyond its
// input; each is refused before anything of that size is made.
TEST_F(SimulationRecordsOlderStock, CountsBeyondTheInputAreCorruptAndLeaveTheHolder)
{
    struct Case
    {
        const char* what;
        std::vector<std::uint8_t> bytes;
    };
    std::vector<Case> cases;
    {
        // A tiny precision in a stream of a hundred bytes.
        Builder b = Start(kField);
        // At this spacing the 4 by 3 base would take about 4e9 by 3e9 nails, while the stream
        // announces a single one. The size has to be judged before the field is initialised.
        b.Float(1e-9f);
        PutPoint(b, Point(4, 3, 5));
        PutPoint(b, Point(0, 0, 0));
        b.Size(1);
        cases.push_back({"field precision", b.Get()});
    }
    {
        Builder b = Start(kField);
        b.Float(1.0f);
        PutPoint(b, Point(4, 3, 5));
        PutPoint(b, Point(0, 0, 0));
        b.Size(std::uint64_t(1) << 40);
        cases.push_back({"field count", b.Get()});
    }
    {
        Builder b = Start(kExt);
        PutExtBody(b, false, 1e-9f, Box(Point(0, 0, 0), Point(4, 3, 5)));
        b.Size(1).Size(0);
        cases.push_back({"extended precision", b.Get()});
    }
    {
        Builder b = Start(kExt);
        PutExtBody(b, false, 1.0f, Box(Point(0, 0, 0), Point(4, 3, 5)));
        b.Size(std::uint64_t(1) << 40);
        cases.push_back({"surface count", b.Get()});
    }
    {
        Builder b = Treskal(Point(0, 0, 0), Point(1, 1, 1), {2, 2, 2});
        // The surface count fits the grid here; the excess sits one level down, in the first nail,
        // with a single element behind it.
        b.Size(4).Size(std::uint64_t(1) << 40);
        Put(b, OlderElement{1.0f, Point(0, 0, 1), 0, 0, 0.0f});
        cases.push_back({"element count", b.Get()});
    }
    {
        Builder b = Treskal(Point(0, 0, 0), Point(1, 1, 1), {2, 2, 2});
        // The smallest excess: two elements need 50 bytes and 25 are left.
        b.Size(4).Size(2);
        Put(b, OlderElement{1.0f, Point(0, 0, 1), 0, 0, 0.0f});
        cases.push_back({"one element short", b.Get()});
    }
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const Stock before(new qnvFieldWorkpiece());
        Stock holder = before;
        // Made anew for each case, after the stock above is built, so that each read is measured
        // by itself. The limit of 1 MiB is far above these inputs and far below what the 2^40
        // counts would ask for.
        testsupport::LargestAllocation largest;
        EXPECT_EQ(L"Load File corrupt.", MessageOf([&] { ReadInto(c.bytes, holder); }));
        EXPECT_LT(largest.Size(), 1u << 20);
        EXPECT_EQ(before.Get(), holder.Get());
    }
}

TEST_F(SimulationRecordsOlderStock, ShortInputIsTheReadersErrorAndLeavesTheHolder)
{
    Builder b = Start(kExt);
    PutExtBody(b, true, 1.0f, Box(Point(0, 0, 0), Point(4, 3, 5)));
    // Direction byte 1 calls for three surface counts and two are written, so the input ends where
    // the third is due.
    b.Size(0).Size(0);
    const Stock before(new qnvFieldWorkpiece());
    Stock holder = before;
    // The flag catches a read that ends without an exception; an exception of another type would
    // leave the test body and fail the test as well.
    bool thrown = false;
    try
    {
        ReadInto(b.Get(), holder);
    }
    catch (const qnmiscException& e)
    {
        thrown = true;
        EXPECT_EQ(2018, e.GetCode());
    }
    EXPECT_TRUE(thrown);
    EXPECT_EQ(before.Get(), holder.Get());
}
} // namespace olderstockstreamtest
