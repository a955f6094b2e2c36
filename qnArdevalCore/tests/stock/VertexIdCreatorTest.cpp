// Stable vertex ids of a list surface: computed ids on the shared sentinel
// nails, counter ids stored once per element, Reset with the grid, the
// caution at the largest id, many threads asking at once (also for ids whose
// low word is 0 and for elements whose id field is not 8-byte aligned), and
// the keys of the nail-point readers: the same in two cached sub-volumes that
// share a face, and kept by an element when a cut shifts it in its nail.
#include "DiagnosticsTestSupport.h"
#include "ExtFieldTestSupport.h"
#include "SettingsTestSupport.h"
#include "StockTestSupport.h"

#include <qnArdevalCore/stock/qnCachedSubvolume.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvInitStockGeometry.h>
#include <qnArdevalCore/stock/qnvListSurface.h>
#include <qnArdevalCore/stock/qnvSurfaceElementList.h>
#include <qnArdevalCore/stock/qnvVertexIdCreator.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <numeric>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace vertex_id_creator_test
{

namespace VertexIdCreatorTest
{
using namespace Ardeval;

// A surface of countU x countV nails, every cell at the default nail [2, 8].
std::unique_ptr<qnvListSurface> DefaultSurface(int countU, int countV)
{
    auto surface = std::make_unique<qnvListSurface>(qnvCoordinateSelector(2u));
    surface->Initialize(stocktest::Axis(countU), stocktest::Axis(countV), 0.0f, 10.0f);
    surface->SetAllToDefault(2.0f, 8.0f);
    return surface;
}

// All 100 cells point to one shared nail of two elements. An id stored there would be the same for
// every cell, so it is computed from the cell and the element's position instead. That takes up
// ids 1 to 2N, here 1 to 200, and the counter for stored ids has to start above them at 201.
TEST(VertexIdCreatorSentinels, IdsComeFromCellAndPositionAndAreNeverStored)
{
    const auto surface = DefaultSurface(10, 10);
    qnvVertexIdCreator& ids = surface->GetVertexIdCreator();
    EXPECT_EQ(201u, ids.GetNextFreeId()) << "2N + 1 for 100 nails";
    EXPECT_EQ(10, ids.GetRowLength());
    std::set<std::uint64_t> seen;
    for (int b = 0; b < 10; ++b)
        for (int a = 0; a < 10; ++a)
        {
            const qnvSurfaceElementList* nail = surface->GetNail(a, b);
            ASSERT_EQ(surface->GetDefaultNail(), nail);
            ASSERT_EQ(2u, nail->size());
            for (std::size_t k = 0; k < 2; ++k)
            {
                SCOPED_TRACE(testing::Message() << "cell " << a << ", " << b << ", element " << k);
                const std::uint64_t id = ids.GetVertexId(nail, a, b, (*nail)[k]);
                // Cell (0, 0) gives 1 and 2, cell (3, 4) gives 2 x 43 + 1 = 87 and 88, and cell
                // (9, 9) ends the range with 199 and 200.
                EXPECT_EQ(2u * std::uint64_t(a + 10 * b) + 1u + k, id);
                EXPECT_GE(id, 1u);
                EXPECT_LE(id, 200u);
                EXPECT_EQ(id, ids.GetVertexId(nail, a, b, (*nail)[k])) << "the same again";
                seen.insert(id);
                EXPECT_EQ(0u, (*nail)[k].GetUserValue()) << "never stored";
            }
        }
    // The set is the real proof of uniqueness: 200 requests with 200 different results leave no
    // room for two cells sharing an id.
    EXPECT_EQ(200u, seen.size()) << "one element reached from 100 cells has 100 ids";
    EXPECT_EQ(201u, ids.GetNextFreeId());

    // The other sentinels are computed the same way.
    surface->InitMinNail(1.0f);
    surface->InitMaxNail(9.0f);
    const qnvSurfaceElementList* sentinels[] = {surface->GetMinNail(), surface->GetMaxNail()};
    for (const qnvSurfaceElementList* nail : sentinels)
    {
        // Without this check an empty sentinel would skip the loop below and pass unnoticed.
        EXPECT_FALSE(nail->empty());
        for (std::size_t k = 0; k < nail->size(); ++k)
            EXPECT_EQ(2u * std::uint64_t(3 + 10 * 4) + 1u + k, ids.GetVertexId(nail, 3, 4, (*nail)[k]));
    }
    // Computed ids take nothing from the counter, however many are asked for.
    EXPECT_EQ(201u, ids.GetNextFreeId());
}

TEST(VertexIdCreatorCounter, FirstRequestsTakeTheCounterAndResetGoesBackTo2NPlusOne)
{
    const auto surface = DefaultSurface(10, 10);
    qnvVertexIdCreator& ids = surface->GetVertexIdCreator();
    // Asking for write access swaps the shared sentinel for a copy that belongs to this cell
    // alone. Only in such a copy can an id be stored in the element without showing up in other
    // cells.
    qnvSurfaceElementList* nail = surface->GetNailForWrite(3, 4);
    ASSERT_FALSE(surface->IsSentinel(nail)) << "a private copy";
    ASSERT_EQ(2u, nail->size());
    // Element 0 takes 201 and moves the counter to 202. Asked again, it returns the stored 201 and
    // the counter stands still; element 1 then takes 202. The repeats at the end show that an
    // element's id does not depend on what was asked in between.
    const struct
    {
        std::size_t element;
        std::uint64_t id, next;
    } requests[] = {{0, 201, 202}, {0, 201, 202}, {1, 202, 203}, {0, 201, 203}, {1, 202, 203}};
    for (const auto& r : requests)
    {
        SCOPED_TRACE(testing::Message() << "element " << r.element);
        EXPECT_EQ(r.id, ids.GetVertexId(nail, 3, 4, (*nail)[r.element]));
        EXPECT_EQ(r.id, (*nail)[r.element].GetUserValue()) << "stored in the element";
        EXPECT_EQ(r.next, ids.GetNextFreeId());
    }
    // The id sits in the element, not in the cell it is asked for.
    EXPECT_EQ(201u, ids.GetVertexId(nail, 7, 7, (*nail)[0]));

    // The counter stood at 203 after the two stored ids and goes back to the first value above the
    // computed range.
    ids.Reset();
    EXPECT_EQ(201u, ids.GetNextFreeId());
    surface->Initialize(stocktest::Axis(7), stocktest::Axis(3), 0.0f, 10.0f);
    // 7 x 3 = 21 nails, so the computed ids reach 42 and the counter starts at 43.
    EXPECT_EQ(43u, surface->GetVertexIdCreator().GetNextFreeId()) << "a new grid resets the counter";
    EXPECT_EQ(7, surface->GetVertexIdCreator().GetRowLength());
    ids.SetNextFreeId(1000);
    EXPECT_EQ(1000u, ids.GetNextFreeId());
}

TEST(VertexIdCreatorCounter, IdsAcrossTheLowWordKeepBothWords)
{
    // Ids 2^32 - 2 .. 2^32 + 1: the one of low word 0 takes the locked path
    // on every read.
    const auto surface = DefaultSurface(2, 2);
    qnvVertexIdCreator& ids = surface->GetVertexIdCreator();
    qnvSurfaceElementList* nail = surface->GetNailForWrite(0, 0);
    // Resizing comes before any element is asked for, since it may move the elements in memory.
    nail->resize(4);
    const std::uint64_t first = (std::uint64_t(1) << 32) - 2u;
    ids.SetNextFreeId(first);
    for (std::size_t k = 0; k < 4; ++k)
    {
        SCOPED_TRACE(k);
        EXPECT_EQ(first + k, ids.GetVertexId(nail, 0, 0, (*nail)[k]));
        // The second request must find the stored id. For element 2 that is 2^32, whose low word
        // is 0 like that of an unassigned element; taking it for unassigned would draw a new id
        // here and shift the ones that follow.
        EXPECT_EQ(first + k, ids.GetVertexId(nail, 0, 0, (*nail)[k]));
        EXPECT_EQ(first + k, (*nail)[k].GetUserValue());
    }
    // Word 0 is the low half and word 1 the high half: 2^32 is stored as 0 and 1.
    EXPECT_EQ(0u, (*nail)[2].userValue[0]);
    EXPECT_EQ(1u, (*nail)[2].userValue[1]);
    EXPECT_EQ(first + 4, ids.GetNextFreeId());
}

// The handler is registered by its address, so it has to outlive the checks; as a fixture member
// it lasts until the test is over.
class VertexIdCreatorLog : public settingstest::SettingsTest
{
protected:
    settingstest::DebugCapture capture;
    settingstest::CountingHandler handler;
};

TEST_F(VertexIdCreatorLog, TheLargestIdIsHandedOutWithACaution)
{
    const std::uint64_t largest = std::numeric_limits<std::uint64_t>::max();
    // The silent case has to run first. The setting and the handler of the second case are not
    // taken back, so messages stay switched on from then on.
    const struct
    {
        const char* name;
        bool show;
    } cases[] = {{"silent", false}, {"ShowDebugMessages", true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        if (c.show)
        {
            WriteIni("[DebugEngine]\nShowDebugMessages=1\n");
            Register(&handler);
        }
        ASSERT_EQ(c.show, Settings()->m_ShowDebugMessages.value);
        const auto surface = DefaultSurface(2, 2);
        qnvVertexIdCreator& ids = surface->GetVertexIdCreator();
        qnvSurfaceElementList* nail = surface->GetNailForWrite(1, 1);
        // Starting one below the limit gives one ordinary request, which must stay quiet, and then
        // the one that reaches the limit.
        ids.SetNextFreeId(largest - 1u);
        // Drops what the setup above may have written, so that the text compared below comes from
        // the requests alone.
        capture.Clear();
        EXPECT_EQ(largest - 1u, ids.GetVertexId(nail, 1, 1, (*nail)[0]));
        EXPECT_EQ(std::string(), capture.Text()) << "not yet the largest";
        EXPECT_EQ(largest, ids.GetVertexId(nail, 1, 1, (*nail)[1]));
        // Wrapping round to 0 would be worse than stopping: 0 is the value of an element without
        // an id, and the next numbers would collide with the computed ids from 1 on.
        EXPECT_EQ(largest, ids.GetNextFreeId()) << "the counter stays at the largest value";
        const std::string text = capture.Text();
        if (!c.show)
        {
            EXPECT_EQ(std::string(), text);
            continue;
        }
        // Matched through the diagnostics support, the one test source that
        // compiles regular expressions.
        std::vector<std::string> m;
        ASSERT_TRUE(diagtest::Pattern("VELMOR: ([^ ]+) \\((\\d+)\\):\\t (.*)\n?").Matches(text, &m)) << text;
        // The whole match plus three groups: the source name, the number in brackets and the
        // message.
        ASSERT_EQ(4u, m.size());
        // Only the part before the first dot is compared, so the file extension does not matter.
        EXPECT_EQ("qnvVertexIdCreator", m[1].substr(0, m[1].find('.')));
        EXPECT_EQ("71", m[2]);
        EXPECT_EQ("Caution: No next free id available.", m[3]);
        EXPECT_EQ(largest, ids.GetVertexId(nail, 1, 1, (*nail)[1])) << "a stored id asks nothing";
    }
}

// Elements whose id field is only 4-byte aligned (every other one of a
// 44-byte array), all unassigned, asked for by eight threads at once.
TEST(VertexIdCreatorThreads, EightThreadsOnOneElementGetOneId)
{
    const auto surface = DefaultSurface(10, 10);
    qnvVertexIdCreator& ids = surface->GetVertexIdCreator();
    qnvSurfaceElementList* nail = surface->GetNailForWrite(5, 5);
    std::size_t k = 0;
    // 44 is not a multiple of 8, so neighbouring elements differ by 4 in their alignment. The
    // search therefore ends at element 0 or 1 and stays within the nail's two elements.
    while (reinterpret_cast<std::uintptr_t>((*nail)[k].userValue) % 8u == 0u)
        ++k;
    ASSERT_EQ(4u, reinterpret_cast<std::uintptr_t>((*nail)[k].userValue) % 8u);
    const qnvSurfaceElement& element = (*nail)[k];
    std::vector<std::vector<std::uint64_t>> got(8);
    // A starting gate. Each thread reserves its memory first, reports in and then spins until all
    // eight are there, so that the first requests really overlap. Without it the first thread
    // could have the id stored before the last one is even running.
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    // The thread number is captured by value because the loop goes on changing t while the threads
    // run; the rest is captured by reference and stays alive until the joins.
    for (int t = 0; t < 8; ++t)
        threads.emplace_back(
            [&, t]
            {
                got[t].reserve(10000);
                ready.fetch_add(1);
                while (ready.load() < 8)
                {
                }
                for (int r = 0; r < 10000; ++r)
                    got[t].push_back(ids.GetVertexId(nail, 5, 5, element));
            });
    for (std::thread& t : threads)
        t.join();
    for (int t = 0; t < 8; ++t)
    {
        SCOPED_TRACE(t);
        ASSERT_EQ(10000u, got[t].size());
        EXPECT_EQ(std::vector<std::uint64_t>(10000, 201u), got[t]);
    }
    // 80000 requests may draw from the counter just once. If two threads both drew an id and one
    // overwrote the other, the counter would stand at 203 or more.
    EXPECT_EQ(202u, ids.GetNextFreeId());
}

TEST(VertexIdCreatorThreads, EightThreadsOverDistinctElementsGetDistinctIds)
{
    const std::size_t perNail = 1000;
    const auto surface = DefaultSurface(10, 10);
    qnvVertexIdCreator& ids = surface->GetVertexIdCreator();
    struct Slot
    {
        const qnvSurfaceElementList* nail;
        int a, b;
        std::size_t k;
    };
    std::vector<Slot> slots;
    for (int b = 0; b < 10; ++b)
        for (int a = 0; a < 10; ++a)
        {
            // Making the nails private and resizing them both change the surface, so it is
            // finished for all cells before the first thread starts. A slot keeps the nail and an
            // index, not the address of an element.
            qnvSurfaceElementList* nail = surface->GetNailForWrite(a, b);
            nail->resize(perNail);
            for (std::size_t k = 0; k < perNail; ++k)
                slots.push_back({nail, a, b, k});
        }
    ASSERT_EQ(100000u, slots.size());
    // Each thread walks all elements from its own start, so that every
    // element is asked for by several threads about the same time.
    std::vector<std::vector<std::uint64_t>> got(8, std::vector<std::uint64_t>(slots.size()));
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back(
            [&, t]
            {
                // With n = 100000 the starts lie 12500 / 3, about 4166, apart: thread 1 begins at
                // 4166 and thread 7 at 29166. The walks thus overlap closely, and the modulo below
                // brings each one round to the slots before its start.
                const std::size_t n = slots.size(), start = std::size_t(t) * (n / 8) / 3;
                for (std::size_t q = 0; q < n; ++q)
                {
                    const std::size_t s = (start + q) % n;
                    const Slot& slot = slots[s];
                    got[t][s] = ids.GetVertexId(slot.nail, slot.a, slot.b, (*slot.nail)[slot.k]);
                }
            });
    for (std::thread& t : threads)
        t.join();
    // 100 x 1000 elements must use 201 to 100200 without a gap. The count of distinct ids together
    // with the smallest, the largest and the counter proves that no id was drawn and then dropped.
    std::set<std::uint64_t> distinct(got[0].begin(), got[0].end());
    EXPECT_EQ(100000u, distinct.size());
    EXPECT_EQ(201u, *distinct.begin());
    EXPECT_EQ(100200u, *distinct.rbegin());
    EXPECT_EQ(100201u, ids.GetNextFreeId());
    for (int t = 1; t < 8; ++t)
        EXPECT_TRUE(got[t] == got[0]) << "thread " << t << " saw other ids";
    // An ASSERT here stops at the first mismatch, where an EXPECT could report up to 100000 of
    // them.
    for (std::size_t s = 0; s < slots.size(); ++s)
        ASSERT_EQ(got[0][s], (*slots[s].nail)[slots[s].k].GetUserValue()) << s;
}

TEST(VertexIdCreatorThreads, ReadersSeeNoHalfIdWhileAnotherThreadWrites)
{
    // Ids just below and above 2^32, on elements of both alignments: readers
    // that start before the id is written see it whole once it is there.
    const auto surface = DefaultSurface(4, 4);
    qnvVertexIdCreator& ids = surface->GetVertexIdCreator();
    qnvSurfaceElementList* nail = surface->GetNailForWrite(2, 2);
    nail->resize(400);
    // With 400 elements, 200 ids fall below 2^32 and 200 from 2^32 on, so the high word changes
    // from 0 to 1 halfway through.
    ids.SetNextFreeId((std::uint64_t(1) << 32) - 200u);
    std::atomic<bool> bad{false};
    std::atomic<int> running{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back(
            [&, t]
            {
                running.fetch_add(1);
                while (running.load() < 8)
                {
                }
                for (std::size_t q = 0; q < nail->size(); ++q)
                {
                    // Even threads walk up and odd ones walk down. They meet in the middle, and
                    // elements there are read by some threads just as others assign them.
                    const std::size_t k = t % 2 == 0 ? q : nail->size() - 1 - q;
                    const std::uint64_t id = ids.GetVertexId(nail, 2, 2, (*nail)[k]);
                    const std::uint64_t low = (std::uint64_t(1) << 32) - 200u;
                    // The range is narrow enough to expose a torn id: 2^32 + 5 read without its
                    // high word would be 5, far below the lower bound.
                    if (id < low || id >= low + 400u)
                        bad.store(true);
                }
            });
    for (std::thread& t : threads)
        t.join();
    EXPECT_FALSE(bad.load()) << "an id out of the handed-out range";
    std::set<std::uint64_t> distinct;
    for (const qnvSurfaceElement& e : *nail)
        distinct.insert(e.GetUserValue());
    EXPECT_EQ(400u, distinct.size());
}

// ---------------------------------------------------------------- the readers' keys

using Box = qnvExtFieldWorkpiece::Box;
using P = qnvExtFieldWorkpiece::Point;
using Scaling = qnvExtFieldWorkpiece::Scaling;

// The block measures 10 x 8 x 6. The pocket is cut up to z 7, past the top at 6, and is therefore
// open above. It covers x 1.3 to 3.4 and y 1.2 to 2.6; the last test picks a nail away from it.
std::unique_ptr<qnvExtFieldWorkpiece> CutBlock()
{
    auto stock = std::make_unique<qnvExtFieldWorkpiece>();
    stock->SetDirectionMode(true);
    stock->InitializeFromGeometry(qnvInitStockCube(P(0, 0, 0), P(10, 8, 6)), 0.0f, Box(), 0.5f, Box());
    // A pocket across the face the two sub-volumes share.
    stocktest::CutBox(*stock, P(1.3f, 1.2f, 1.1f), P(3.4f, 2.6f, 7.0f));
    return stock;
}

using PointKey = std::array<float, 4>; // direction, x, y, z

// Maps each point, by direction and exact position, to its key. The key modulo 4 is the direction,
// which keeps apart points of different nails that meet in one place. Positions are compared as
// exact floats, and if a point occurs twice the first key stays.
std::map<PointKey, std::uint64_t> KeysOf(const qnCachedSubvolume& cached)
{
    std::map<PointKey, std::uint64_t> keys;
    for (int block = 0; block < 3; ++block)
        for (const qnCachedSubvolume::Points& nail : cached.GetBlock(block).nails)
            for (const qnvNailPoint& p : nail)
            {
                const PointKey at{float(p.key % 4u), p.position[0], p.position[1], p.position[2]};
                keys.emplace(at, p.key);
            }
    return keys;
}

TEST(VertexIdCreatorKeys, TwoCachedSubvolumesSharingAFaceAgreeOnTheirCommonPoints)
{
    const auto stock = CutBlock();
    Scaling s[3];
    stock->GetFieldScaling(s[0], s[1], s[2]);
    const std::int32_t n = 4;
    // The start is the grid index at or below 0.2 on each axis. Adding n = 4 to one index puts the
    // second sub-volume directly behind the first, so that the two meet in one face.
    const std::int32_t i = Scaling::GetFloorIndex(0.2f, s[0].spacing, s[0].origin);
    const std::int32_t j = Scaling::GetFloorIndex(0.2f, s[1].spacing, s[1].origin);
    const std::int32_t k = Scaling::GetFloorIndex(0.2f, s[2].spacing, s[2].origin);
    const struct
    {
        const char* name;
        std::array<std::int32_t, 3> next;
    } cases[] = {
        {"neighbours in x", {i + n, j, k}},
        {"neighbours in y", {i, j + n, k}},
        {"neighbours in z", {i, j, k + n}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The later sub-volume first: ids do not depend on the reading order.
        const std::shared_ptr<qnCachedSubvolume> later =
            stock->CreateCachedSubvolume(c.next[0], c.next[1], c.next[2], n);
        const std::shared_ptr<qnCachedSubvolume> first = stock->CreateCachedSubvolume(i, j, k, n);
        const std::map<PointKey, std::uint64_t> a = KeysOf(*first), b = KeysOf(*later);
        std::size_t common = 0;
        for (const auto& entry : a)
        {
            const auto other = b.find(entry.first);
            // A point found in one sub-volume only has nothing to agree with.
            if (other == b.end())
                continue;
            ++common;
            EXPECT_EQ(entry.second, other->second)
                << "direction " << entry.first[0] << " at " << entry.first[1] << ", " << entry.first[2] << ", "
                << entry.first[3];
        }
        // Guards against an empty comparison: if the positions never matched exactly, the loop
        // above would check nothing and still pass.
        EXPECT_GT(common, 10u);
        // Within one sub-volume no two points share a key.
        std::set<std::uint64_t> distinct;
        for (const auto& entry : a)
            distinct.insert(entry.second);
        EXPECT_EQ(a.size(), distinct.size());
    }
}

TEST(VertexIdCreatorKeys, AnElementKeepsItsKeyWhenACutShiftsItInItsNail)
{
    const auto stock = CutBlock();
    Scaling s[3];
    stock->GetFieldScaling(s[0], s[1], s[2]);
    // The nail runs along z, with x and y as its cell coordinates. At about (6, 5) it misses the
    // pocket, so it starts with just a bottom and a top point.
    const int d = 2, u = 0, v = 1;
    const std::int32_t a = Scaling::GetFloorIndex(6.1f, s[u].spacing, s[u].origin);
    const std::int32_t b = Scaling::GetFloorIndex(5.1f, s[v].spacing, s[v].origin);
    // Make the nail private, read it, then cut a cavity into its middle.
    stock->GetSurface(d).GetNailForWrite(a, b);
    const auto read = [&]
    {
        std::vector<qnvNailPoint> points;
        std::atomic<std::uint64_t> counter{0};
        stock->CollectNailPoints(d, a, b, 0, s[d].count, points, counter);
        return points;
    };
    // This first read gives the elements their keys, so it has to come before the cut. On a shared
    // sentinel the key would depend on the element's position in the nail, and the top, moving
    // from place 1 to 3, would change it; in the private nail the key is stored and moves along.
    const std::vector<qnvNailPoint> before = read();
    ASSERT_EQ(2u, before.size());
    const float x = s[u].GetCoordinate(a), y = s[v].GetCoordinate(b);
    // The cavity from z 2.2 to 3.7 splits the stretch 0 to 6 into 0 to 2.2 and 3.7 to 6, which
    // turns two points into four. The mask 1u << d has only the bit of direction 2 set.
    stocktest::CutBox(*stock, P(x - 0.1f, y - 0.1f, 2.2f), P(x + 0.1f, y + 0.1f, 3.7f), true, 1u << d);
    const std::vector<qnvNailPoint> after = read();
    ASSERT_EQ(4u, after.size());
    EXPECT_EQ(before[0].key, after[0].key) << "the bottom";
    EXPECT_EQ(before[1].key, after[3].key) << "the top, now the fourth element";
    std::set<std::uint64_t> keys;
    for (const qnvNailPoint& p : after)
    {
        keys.insert(p.key);
        EXPECT_EQ(std::uint64_t(d), p.key % 4u);
    }
    EXPECT_EQ(4u, keys.size()) << "the cavity's walls have keys of their own";
}
} // namespace VertexIdCreatorTest
} // namespace vertex_id_creator_test
