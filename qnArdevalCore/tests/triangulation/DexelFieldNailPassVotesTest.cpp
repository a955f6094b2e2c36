// The nail pass with each box's votes read once against the pass that walks
// every nail it visits plane by plane: from the same nails, both must leave
// the same nails (every element field bit for bit), the same heal
// statistics and the same exceptions, box by box. Stocks: seeded random cuts
// through the engine with seeded edits on top (odd nails, thin slivers and
// gaps, points within their tolerance of a grid plane, intervals centred on
// a plane, zero normals), healed sub-volume by sub-volume as the linker
// does, and hand-made conflicts on a 6 mm box at 1 mm.
#include "triangulation/NailNeighbourStocks.h"
#include "triangulation/NailNeighbourTestSupport.h"

#include <qnArdevalCore/stock/qnvHealStatistics.h>
#include <qnArdevalCore/stock/qnvListSurface.h>
#include <qnArdevalCore/triangulation/nailneighbour/qnvNailNeighbourTriangulator.h>
#include <qnArdevalCore/triangulation/qnvDexelFieldCellHealer.h>

#include <cadcam/qncadcamException.h>
#include <misc/qnException.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace dexel_field_nail_pass_votes_test
{
using namespace nailneighbourtest;
namespace Healer = Ardeval::qnvDexelFieldCellHealer;
using Ardeval::qnvDexelFieldView;
using Ardeval::qnvSurfaceElement;
using Ardeval::qnvSurfaceElementList;
using Scaling = ArdevalUtil::qnFieldCoordinateScaling;

using Nails = std::array<std::vector<qnvSurfaceElementList>, 3>;

Nails Snapshot(Ardeval::qnvExtFieldWorkpiece& stock)
{
    Nails out;
    for (int d = 0; d < 3; ++d)
    {
        const Ardeval::qnvListSurface& s = stock.GetSurface(d);
        for (int j = 0; j < s.GetCountV(); ++j)
            for (int i = 0; i < s.GetCountU(); ++i)
                out[std::size_t(d)].push_back(*s.GetNail(i, j));
    }
    return out;
}

void Restore(Ardeval::qnvExtFieldWorkpiece& stock, const Nails& nails)
{
    for (int d = 0; d < 3; ++d)
    {
        Ardeval::qnvListSurface& s = stock.GetSurface(d);
        std::size_t n = 0;
        for (int j = 0; j < s.GetCountV(); ++j)
            for (int i = 0; i < s.GetCountU(); ++i)
                *s.GetNailForWrite(i, j) = nails[std::size_t(d)][n++];
    }
}

// Every field of an element as words (the padding byte left out).
std::vector<std::uint32_t> Words(const qnvSurfaceElement& e)
{
    const auto bits = [](float f)
    {
        std::uint32_t w;
        std::memcpy(&w, &f, sizeof w);
        return w;
    };
    const Ardeval::qnvVertexData& v = e.vertexData;
    return {bits(e.height),
            std::uint32_t(v.deviation),
            bits(v.normal[0]),
            bits(v.normal[1]),
            bits(v.normal[2]),
            std::uint32_t(v.stamp),
            std::uint32_t(v.chunkId),
            std::uint32_t(v.flag0) | std::uint32_t(v.flag1) << 8 | std::uint32_t(v.flag2) << 16,
            std::uint32_t(v.auxId),
            e.userValue[0],
            e.userValue[1]};
}

// The first nail that differs, as "field d nail n", or empty.
std::string FirstDifference(const Nails& a, const Nails& b)
{
    for (std::size_t d = 0; d < 3; ++d)
    {
        if (a[d].size() != b[d].size())
            return "field " + std::to_string(d) + " nail count";
        for (std::size_t n = 0; n < a[d].size(); ++n)
        {
            bool same = a[d][n].size() == b[d][n].size();
            for (std::size_t k = 0; same && k < a[d][n].size(); ++k)
                same = Words(a[d][n][k]) == Words(b[d][n][k]);
            if (!same)
                return "field " + std::to_string(d) + " nail " + std::to_string(n);
        }
    }
    return "";
}

std::array<std::uint32_t, 7> Statistics()
{
    const Ardeval::qnvHealStatistics& s = Ardeval::GetHealStatistics();
    return {s.healedCount.load(),         s.healAttempts.load(), s.failedCount.load(),
            s.longHealedCount.load(),     s.longAttempts.load(), s.normalAdjustedCount.load(),
            s.normalAdjustAttempts.load()};
}

// What one heal call left: its statistics and its exception, if any.
struct CallRecord
{
    std::array<std::uint32_t, 7> statistics{};
    std::string exception;

    bool operator==(const CallRecord& o) const
    {
        return statistics == o.statistics && exception == o.exception;
    }
};

struct RunResult
{
    Nails nails;
    std::vector<CallRecord> calls;
    Healer::Testing::BoxVoteCounts counts;
};

// Runs the heal calls on the stock from `start`, with or without the votes.
RunResult Run(Ardeval::qnvExtFieldWorkpiece& stock, const Nails& start, bool votes,
              const std::vector<std::function<void()>>& calls)
{
    Restore(stock, start);
    Healer::Testing::SetBoxVotes(votes);
    Healer::Testing::ResetBoxVoteCounts();
    RunResult r;
    for (const auto& call : calls)
    {
        CallRecord record;
        Ardeval::ResetHealStatistics();
        try
        {
            call();
        }
        catch (const qncadcamException& e)
        {
            record.exception = "qncadcamException " + std::to_string(e.GetCode());
        }
        catch (const misc::qnException& e)
        {
            record.exception = "qnException " + std::to_string(e.GetCode()) + " " +
                               std::string(e.GetMessage().begin(), e.GetMessage().end());
        }
        catch (const std::exception& e)
        {
            record.exception = std::string("other ") + e.what();
        }
        record.statistics = Statistics();
        r.calls.push_back(record);
    }
    r.counts = Healer::Testing::GetBoxVoteCounts();
    Healer::Testing::SetBoxVotes(true);
    r.nails = Snapshot(stock);
    return r;
}

// Both passes from the same nails; returns the voted run's counts.
Healer::Testing::BoxVoteCounts ExpectSameHeals(Ardeval::qnvExtFieldWorkpiece& stock,
                                               const std::vector<std::function<void()>>& calls)
{
    const Nails start = Snapshot(stock);
    const RunResult plain = Run(stock, start, false, calls);
    const RunResult voted = Run(stock, start, true, calls);
    EXPECT_EQ(0u, plain.counts.passed);
    EXPECT_EQ("", FirstDifference(plain.nails, voted.nails));
    EXPECT_EQ(plain.calls.size(), voted.calls.size());
    for (std::size_t n = 0; n < plain.calls.size() && n < voted.calls.size(); ++n)
    {
        EXPECT_EQ(plain.calls[n].statistics, voted.calls[n].statistics) << "call " << n;
        EXPECT_EQ(plain.calls[n].exception, voted.calls[n].exception) << "call " << n;
    }
    return voted.counts;
}

qnvDexelFieldView View(Ardeval::qnvExtFieldWorkpiece& stock, int d)
{
    return d == 0 ? qnvDexelFieldView::CreateForNailDir0(stock)
                  : (d == 1 ? qnvDexelFieldView::CreateForNailDir1(stock)
                            : qnvDexelFieldView::CreateForNailDir2(stock));
}

// Seeded edits of the kinds the pass repairs and of the ties of its tests.
void Disturb(Ardeval::qnvExtFieldWorkpiece& stock, unsigned seed, int editsPerField)
{
    std::mt19937 random(seed);
    const float tolerance =
        Healer::HealOn3Ortho::ComputeOptions(View(stock, 2), View(stock, 1), View(stock, 0),
                                             stock.GetScaledMaxAbsCoordinate(1.0f))
            .cutPointTolerance;
    for (int d = 0; d < 3; ++d)
    {
        const qnvDexelFieldView view = View(stock, d);
        Ardeval::qnvListSurface& s = *view.surface;
        // The nail axis is the second grid axis of the next direction's view.
        const Scaling along = View(stock, (d + 1) % 3).second;
        for (int n = 0; n < editsPerField; ++n)
        {
            const int i = int(random() % unsigned(s.GetCountU())),
                      j = int(random() % unsigned(s.GetCountV()));
            qnvSurfaceElementList& nail = *s.GetNailForWrite(i, j);
            const std::int32_t k = std::int32_t(random() % unsigned(along.count));
            const float plane = Scaling::GetSignedOffset(k, along, view.baseOffset);
            const auto lower = [&](float h)
            {
                return std::size_t(std::lower_bound(nail.begin(), nail.end(), h,
                                                    [](const qnvSurfaceElement& e, float v)
                                                    { return e.height < v; }) -
                                   nail.begin());
            };
            const auto free = [&](float lo, float hi) { return lower(lo) == lower(hi); };
            const auto insertPair = [&](float lo, float hi)
            {
                if (!(lo < hi) || !free(lo, hi) || !(lower(hi) == nail.size() || nail[lower(hi)].height > hi))
                    return;
                const std::size_t at = lower(lo);
                const float sign = at % 2 == 0 ? -1.0f : 1.0f;
                qnvSurfaceElement a = Ardeval::MakePlainSurfaceElement(lo, sign),
                                  b = Ardeval::MakePlainSurfaceElement(hi, -sign);
                if (random() % 2u == 0)
                    a.vertexData.SetMoveIndex(int(random() % 50u));
                nail.insert(nail.begin() + std::ptrdiff_t(at), {a, b});
            };
            const float w = along.spacing * (0.05f + 0.9f * float(random() % 1000u) / 1000.0f);
            switch (random() % 7u)
            {
            case 0: // odd
                if (!nail.empty())
                    nail.erase(nail.begin() + std::ptrdiff_t(random() % nail.size()));
                else
                    nail.push_back(Ardeval::MakePlainSurfaceElement(plane, -1.0f));
                break;
            case 1: // a sliver or gap thinner than a cell around a plane
                insertPair(plane - w * 0.5f, plane + w * 0.5f);
                break;
            case 2: // a sliver crossing no plane
                insertPair(plane + 0.1f * along.spacing, plane + 0.1f * along.spacing + 0.5f * w);
                break;
            case 3: // a point within (or just beyond) its tolerance of a plane
            {
                if (nail.empty())
                    break;
                const std::size_t at = std::min(lower(plane), nail.size() - 1);
                const float offsets[] = {0.0f, 0.5f, 1.0f, -0.5f, -1.0f, 1.5f};
                const float h = plane + offsets[random() % 6u] * tolerance;
                const bool fits = (at == 0 || nail[at - 1].height <= h) &&
                                  (at + 1 >= nail.size() || h <= nail[at + 1].height);
                if (fits)
                    nail[at].height = h;
                break;
            }
            case 4: // an interval centred on a plane: equal distances below and above
                insertPair(plane - 0.5f * tolerance, plane + 0.5f * tolerance);
                break;
            case 5: // a one-cell-wide interval ending on planes
                insertPair(plane, Scaling::GetSignedOffset(k + 1, along, view.baseOffset));
                break;
            default: // a zero normal
                if (!nail.empty())
                {
                    float* normal = nail[random() % nail.size()].vertexData.normal;
                    normal[0] = normal[1] = normal[2] = 0.0f;
                }
                break;
            }
        }
    }
}

// The linker's heal of every sub-volume of the stock's grid, in its order.
std::vector<std::function<void()>> SubVolumeHeals(Ardeval::qnvExtFieldWorkpiece& stock)
{
    ArdevalUtil::qnFieldCoordinateScaling s[3];
    stock.GetFieldScaling(s[0], s[1], s[2]);
    std::vector<std::function<void()>> calls;
    namespace nn = Ardeval::NailNeighbourTriangulator;
    for (const Ardeval::RangeI& x : nn::Triangulator::SubVolumeNailRanges(s[0].count))
        for (const Ardeval::RangeI& y : nn::Triangulator::SubVolumeNailRanges(s[1].count))
            for (const Ardeval::RangeI& z : nn::Triangulator::SubVolumeNailRanges(s[2].count))
            {
                const CellRange box = {x, y, z};
                calls.push_back([&stock, box]()
                                { Ardeval::qnvNailNeighbours::HealSubVolumeCells(stock, box); });
            }
    return calls;
}

// HealNails over a box, by default with the stock's magnitude.
std::function<void()> HealBox(Ardeval::qnvExtFieldWorkpiece& stock, const CellRange& box,
                              float magnitude = 0.0f)
{
    return [&stock, box, magnitude]()
    {
        Healer::HealOn3Ortho::HealNails(box, View(stock, 2), View(stock, 1), View(stock, 0),
                                        magnitude > 0.0f ? magnitude : stock.GetScaledMaxAbsCoordinate(1.0f));
    };
}

// Random boxes, some reaching out of the grid or empty along an axis.
std::vector<std::function<void()>> RandomBoxHeals(Ardeval::qnvExtFieldWorkpiece& stock, unsigned seed,
                                                  int count)
{
    std::mt19937 random(seed);
    const CellRange whole = WholeField(stock);
    std::vector<std::function<void()>> calls;
    for (int n = 0; n < count; ++n)
    {
        CellRange box;
        for (std::size_t a = 0; a < 3; ++a)
        {
            const int size = whole[a].end;
            const int begin = int(random() % unsigned(size + 4)) - 2;
            const int length = int(random() % 40u);
            box[a] = Ardeval::RangeI(begin, begin + length);
        }
        calls.push_back(HealBox(stock, box));
    }
    calls.push_back(HealBox(stock, whole));
    return calls;
}

TEST(DexelFieldNailPassVotes, RandomCutStocksHealAlikeSubVolumeBySubVolume)
{
    std::uint64_t passed = 0, walked = 0;
    for (const float spacing : {0.25f, 0.1f})
        for (unsigned seed = 1; seed <= (spacing > 0.2f ? 4u : 1u); ++seed)
            for (const bool disturbed : {false, true})
                for (const bool safe : {true, false})
                {
                    SCOPED_TRACE("spacing " + std::to_string(spacing) + " seed " + std::to_string(seed) +
                                 (disturbed ? " disturbed" : " as cut") +
                                 (safe ? " HealSafe on" : " HealSafe off"));
                    ScopedSetting<bool> setting(&Ardeval::qnvEngineDebug::m_HealSafe, safe);
                    StockCase c = RandomCuts(3, spacing, seed);
                    Ardeval::qnvExtFieldWorkpiece& stock = c.scene->Ext();
                    if (disturbed)
                        Disturb(stock, seed * 31u, spacing > 0.2f ? 400 : 1500);
                    const Healer::Testing::BoxVoteCounts counts =
                        ExpectSameHeals(stock, SubVolumeHeals(stock));
                    passed += counts.passed;
                    walked += counts.walked;
                }
    // Both roads were taken.
    EXPECT_GT(passed, 0u);
    EXPECT_GT(walked, 0u);
}

TEST(DexelFieldNailPassVotes, RandomBoxesAndTheWholeFieldHealAlike)
{
    for (unsigned seed = 5; seed <= 6; ++seed)
        for (const bool safe : {true, false})
        {
            SCOPED_TRACE("seed " + std::to_string(seed) + (safe ? " HealSafe on" : " HealSafe off"));
            ScopedSetting<bool> setting(&Ardeval::qnvEngineDebug::m_HealSafe, safe);
            StockCase c = RandomCuts(3, 0.25f, seed);
            Ardeval::qnvExtFieldWorkpiece& stock = c.scene->Ext();
            Disturb(stock, seed, 600);
            const Healer::Testing::BoxVoteCounts counts =
                ExpectSameHeals(stock, RandomBoxHeals(stock, seed, 40));
            EXPECT_GT(counts.walked, 0u);
        }
}

// Hand-made conflicts on a 6 mm box at 1 mm (7 nodes a little over 1 mm
// apart per axis, nodes 1 to 5 in the box): each edit makes the nails
// through a grid point disagree, or puts a point at its tolerance. The
// magnitude makes the tolerance of the points 2^-11, so that a point placed
// that far from a plane lies exactly at its tolerance.
struct ConflictCase
{
    const char* name;
    // A coordinate along a nail: grid cells from node 0 and tolerances.
    struct At
    {
        float cells;
        float tolerances;
    };
    // Field, nail (i, j), its points.
    struct Edit
    {
        int d;
        int i;
        int j;
        std::vector<At> points;
    };
    std::vector<Edit> edits;
    bool zeroNormals;
};

TEST(DexelFieldNailPassVotes, ConstructedConflictBoxesHealAlike)
{
    using At = ConflictCase::At;
    const std::vector<At> hole = {{0.5f, 0.0f}, {2.5f, 0.0f}, {3.5f, 0.0f}, {5.5f, 0.0f}};
    const std::vector<ConflictCase> cases = {
        {"odd nail", {{2, 3, 3, {{0.5f, 0.0f}, {2.5f, 0.0f}, {5.5f, 0.0f}}}}, false},
        {"crossing nails see a hole the walked nail misses", {{0, 3, 3, hole}, {1, 3, 3, hole}}, false},
        {"contradictory votes", {{0, 3, 3, hole}}, false},
        {"loose crossing point within its tolerance",
         {{0, 3, 3, {{0.5f, 0.0f}, {3.0f, 0.5f}, {3.6f, 0.0f}, {5.5f, 0.0f}}}},
         false},
        {"loose point at its tolerance",
         {{0, 3, 3, {{0.5f, 0.0f}, {3.0f, 1.0f}, {3.6f, 0.0f}, {5.5f, 0.0f}}}},
         false},
        {"a hole the crossing nails see only with a point at its tolerance",
         {{2, 3, 3, hole}, {0, 3, 3, {{0.5f, 0.0f}, {3.0f, -1.0f}, {3.6f, 0.0f}, {5.5f, 0.0f}}}},
         false},
        {"a hole the crossing nails see only with a point just within its tolerance",
         {{2, 3, 3, hole}, {0, 3, 3, {{0.5f, 0.0f}, {3.0f, -0.99f}, {3.6f, 0.0f}, {5.5f, 0.0f}}}},
         false},
        {"a hole the crossing nails miss with a point just beyond its tolerance",
         {{2, 3, 3, hole}, {0, 3, 3, {{0.5f, 0.0f}, {3.0f, -1.01f}, {3.6f, 0.0f}, {5.5f, 0.0f}}}},
         false},
        {"loose point just beyond its tolerance",
         {{0, 3, 3, {{0.5f, 0.0f}, {3.0f, 1.5f}, {3.6f, 0.0f}, {5.5f, 0.0f}}}},
         false},
        {"tie: an interval centred on a plane",
         {{1, 2, 3, {{0.5f, 0.0f}, {3.0f, -0.5f}, {3.0f, 0.5f}, {5.5f, 0.0f}}}},
         false},
        {"tie: a point on a plane",
         {{2, 2, 3, {{0.5f, 0.0f}, {3.0f, 0.0f}, {4.0f, 0.0f}, {5.5f, 0.0f}}}},
         false},
        {"sliver thinner than a cell across a plane",
         {{2, 3, 2, {{0.5f, 0.0f}, {5.5f, 0.0f}}},
          {2, 2, 2, {{0.5f, 0.0f}, {1.8f, 0.0f}, {2.3f, 0.0f}, {5.5f, 0.0f}}}},
         false},
        {"gap in every field at one point",
         {{0, 3, 3, {{0.5f, 0.0f}, {2.6f, 0.0f}, {3.4f, 0.0f}, {5.5f, 0.0f}}},
          {1, 3, 3, {{0.5f, 0.0f}, {2.6f, 0.0f}, {3.4f, 0.0f}, {5.5f, 0.0f}}},
          {2, 3, 3, {{0.5f, 0.0f}, {2.6f, 0.0f}, {3.4f, 0.0f}, {5.5f, 0.0f}}}},
         false},
        // A sliver of a crossing nail removed at one grid point leaves the
        // next nail of the row a conflict its crossing nails showed none
        // of before: the votes must be read again after the removal.
        {"a crossing sliver removed before the next nail of the row (X)",
         {{2, 2, 3, {{0.5f, 0.0f}, {2.5f, 0.0f}, {3.5f, 0.0f}, {5.5f, 0.0f}}},
          {0, 3, 3, {{0.5f, 0.0f}, {1.5f, 0.0f}, {1.7f, 0.0f}, {3.0f, -0.5f}, {3.3f, 0.0f}, {5.5f, 0.0f}}},
          {1, 3, 2, {{0.5f, 0.0f}, {3.0f, -0.5f}, {3.3f, 0.0f}, {5.5f, 0.0f}}},
          {1, 3, 3, {{0.5f, 0.0f}, {3.0f, -0.5f}, {3.3f, 0.0f}, {5.5f, 0.0f}}}},
         false},
        {"a crossing sliver removed before the next nail of the row (Y)",
         {{2, 3, 2, {{0.5f, 0.0f}, {2.5f, 0.0f}, {3.5f, 0.0f}, {5.5f, 0.0f}}},
          {1, 3, 3, {{0.5f, 0.0f}, {1.5f, 0.0f}, {1.7f, 0.0f}, {3.0f, -0.5f}, {3.3f, 0.0f}, {5.5f, 0.0f}}},
          {0, 2, 3, {{0.5f, 0.0f}, {3.0f, -0.5f}}},
          {0, 3, 3, {{0.5f, 0.0f}, {3.0f, -0.5f}, {3.3f, 0.0f}, {5.5f, 0.0f}}}},
         false},
        // Out of order, a search per plane finds it outside at node 4, a
        // cursor inside.
        {"a nail out of order", {{0, 3, 3, {{0.5f, 0.0f}, {5.5f, 0.0f}, {2.6f, 0.0f}, {3.4f, 0.0f}}}}, false},
        {"a nail with a NaN height",
         {{1, 3, 3, {{0.5f, 0.0f}, {NAN, 0.0f}, {3.5f, 0.0f}, {5.5f, 0.0f}}}},
         false},
        {"zero normals beside a repair", {{0, 3, 3, hole}, {1, 3, 3, hole}}, true},
    };
    std::uint64_t walked = 0;
    for (const ConflictCase& c : cases)
        for (const bool safe : {true, false})
        {
            SCOPED_TRACE(std::string(c.name) + (safe ? " HealSafe on" : " HealSafe off"));
            ScopedSetting<bool> setting(&Ardeval::qnvEngineDebug::m_HealSafe, safe);
            auto stock = BoxStock(Point(0, 0, 0), Point(6, 6, 6), 1.0f);
            const float t = std::ldexp(1.0f, -11);
            float magnitude = t / 1e-4f;
            const auto tolerance = [&](float m)
            {
                return Healer::HealOn3Ortho::ComputeOptions(View(*stock, 2), View(*stock, 1), View(*stock, 0),
                                                            m)
                    .initialPointTolerance;
            };
            for (int n = 0; n < 64 && tolerance(magnitude) != t; ++n)
                magnitude = std::nextafter(magnitude, tolerance(magnitude) < t ? 1e9f : 0.0f);
            ASSERT_EQ(t, tolerance(magnitude));
            for (const ConflictCase::Edit& e : c.edits)
            {
                const qnvDexelFieldView view = View(*stock, e.d);
                const Scaling along = View(*stock, (e.d + 1) % 3).second;
                qnvSurfaceElementList& nail = *stock->GetSurface(e.d).GetNailForWrite(e.i, e.j);
                nail.clear();
                for (std::size_t k = 0; k < e.points.size(); ++k)
                {
                    const float node = std::floor(e.points[k].cells);
                    const float h = Scaling::GetSignedOffset(std::int32_t(node), along, view.baseOffset) +
                                    (e.points[k].cells - node) * along.spacing + e.points[k].tolerances * t;
                    nail.push_back(Ardeval::MakePlainSurfaceElement(h, k % 2 == 0 ? -1.0f : 1.0f));
                }
            }
            if (c.zeroNormals)
                for (const int i : {2, 4})
                    for (qnvSurfaceElement& e : *stock->GetSurface(2).GetNailForWrite(i, 3))
                        std::fill(e.vertexData.normal, e.vertexData.normal + 3, 0.0f);
            // The partial boxes first, on the edited nails, then the whole.
            const std::vector<std::function<void()>> calls = {
                HealBox(*stock, {Ardeval::RangeI(2, 5), Ardeval::RangeI(2, 5), Ardeval::RangeI(2, 5)},
                        magnitude),
                HealBox(*stock, {Ardeval::RangeI(3, 4), Ardeval::RangeI(0, 7), Ardeval::RangeI(3, 5)},
                        magnitude),
                HealBox(*stock, {Ardeval::RangeI(0, 3), Ardeval::RangeI(0, 3), Ardeval::RangeI(0, 3)},
                        magnitude),
                HealBox(*stock, WholeField(*stock), magnitude)};
            walked += ExpectSameHeals(*stock, calls).walked;
        }
    EXPECT_GT(walked, 0u);
}

TEST(DexelFieldNailPassVotes, AClearBoxIsPassedWhole)
{
    // A box stock: the box [2, 5) lies wholly in material. With a point of
    // a crossing nail loose at the box's last plane (within its tolerance
    // above it), every nail still has one state across the box and every
    // vote names it: the box is passed whole, and heals as the plain walk.
    for (const bool loose : {false, true})
    {
        SCOPED_TRACE(loose ? "a loose point at the last plane" : "no point near the box");
        auto stock = BoxStock(Point(0, 0, 0), Point(6, 6, 6), 1.0f);
        if (loose)
        {
            const qnvDexelFieldView view = View(*stock, 0);
            const Scaling along = View(*stock, 1).second;
            const float t =
                Healer::HealOn3Ortho::ComputeOptions(View(*stock, 2), View(*stock, 1), View(*stock, 0),
                                                     stock->GetScaledMaxAbsCoordinate(1.0f))
                    .initialPointTolerance;
            qnvSurfaceElementList& nail = *stock->GetSurface(0).GetNailForWrite(3, 3);
            nail.back().height = Scaling::GetSignedOffset(4, along, view.baseOffset) + 0.5f * t;
        }
        const CellRange inner = {Ardeval::RangeI(2, 5), Ardeval::RangeI(2, 5), Ardeval::RangeI(2, 5)};
        const Healer::Testing::BoxVoteCounts counts = ExpectSameHeals(*stock, {HealBox(*stock, inner)});
        EXPECT_EQ(3u * 9u, counts.passed);
        EXPECT_EQ(0u, counts.walked);
    }
}

TEST(DexelFieldNailPassVotes, ABoxTooLargeForItsBitsStillPassesWholeWhenClear)
{
    // 257^3 grid points, more than the bits are kept for, inside a box stock.
    auto stock = BoxStock(Point(0, 0, 0), Point(27, 27, 27), 0.1f);
    const CellRange inner = {Ardeval::RangeI(5, 262), Ardeval::RangeI(5, 262), Ardeval::RangeI(5, 262)};
    Healer::Testing::ResetBoxVoteCounts();
    Ardeval::ResetHealStatistics();
    const Nails before = Snapshot(*stock);
    HealBox(*stock, inner)();
    EXPECT_EQ(3u * 257u * 257u, Healer::Testing::GetBoxVoteCounts().passed);
    EXPECT_EQ(0u, Healer::Testing::GetBoxVoteCounts().walked);
    EXPECT_EQ(3u * 257u * 257u, Ardeval::GetHealStatistics().longAttempts.load());
    EXPECT_EQ("", FirstDifference(before, Snapshot(*stock)));
}
} // namespace dexel_field_nail_pass_votes_test
