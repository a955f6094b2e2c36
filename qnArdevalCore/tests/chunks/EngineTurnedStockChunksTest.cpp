// Chunks of a turned stock through the engine: a cylinder about X parted by
// grooves turned down to the axis. The pieces are found again by a flood
// fill over the radial nails of the turning field, kept apart from the
// detection; deleting a chunk by id, by position and keeping one empties
// exactly the other pieces' material in both nail lines of the field, and
// the milling model and the renderers learn of it.
#include "EngineToolTestSupport.h"
#include "engine/EngineStockTestSupport.h"

#include <qnArdevalCore/chunks/qnvChunkDetection.h>
#include <qnArdevalCore/chunks/qnvChunkOperations.h>
#include <qnArdevalCore/engine/qnvStockChangeRegion.h>
#include <qnArdevalCore/rendering/qnvExtFieldRenderManager.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvListSurface.h>
#include <qnArdevalCore/turning/qnvRotationalField.h>
#include <qnArdevalCore/turning/qnvUpdatedRotationalFieldInstance.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <vector>

namespace EngineTurnedStockChunksTest
{
using namespace enginetest;
using Ardeval::qnvTDexelField1d;

// One material interval of a nail: its nail, its place and its two ends.
struct Interval
{
    std::int32_t nail;
    std::size_t entry;
    float lo, hi;
};

// Pieces of the radial nails: intervals of neighbouring nails that overlap
// in radius belong to one piece. Returns the piece of every interval.
std::vector<int> FloodRadialNails(const qnvTDexelField1d& nails, std::vector<Interval>& intervals)
{
    intervals.clear();
    for (std::int32_t k = 0; k < nails.GetCount(); ++k)
    {
        const Ardeval::qnvSurfaceElementList& nail = nails.GetNail(k);
        for (std::size_t e = 0; e + 1 < nail.size(); e += 2)
            intervals.push_back({k, e, nail[e].height, nail[e + 1].height});
    }
    std::vector<int> piece(intervals.size(), -1);
    int pieces = 0;
    for (std::size_t seed = 0; seed < intervals.size(); ++seed)
    {
        if (piece[seed] != -1)
            continue;
        std::vector<std::size_t> stack{seed};
        piece[seed] = pieces;
        while (!stack.empty())
        {
            const Interval a = intervals[stack.back()];
            stack.pop_back();
            for (std::size_t b = 0; b < intervals.size(); ++b)
            {
                const Interval& o = intervals[b];
                if (piece[b] != -1 || (o.nail != a.nail - 1 && o.nail != a.nail + 1))
                    continue;
                if (o.lo <= a.hi && a.lo <= o.hi)
                {
                    piece[b] = pieces;
                    stack.push_back(b);
                }
            }
        }
        ++pieces;
    }
    return piece;
}

struct Piece
{
    float minAxial = 1e30f, maxAxial = -1e30f;
};

class EngineTurnedStockChunks : public StockEngineTest
{
protected:
    // A cylinder of length 20 and radius 5 about X parted at x = 5 and
    // x = 15 by a round insert plunged below the axis: three pieces.
    void SetUpStock()
    {
        MakeCylinder();
        TurnGrooves();
    }
    void MakeCylinder()
    {
        engine->ForceDataModel(3);
        engine->SetPrecision(0.25f);
        engine->SetStockCylinder(20, 5, P3(0, 0, 0), P3(1, 0, 0), kNone, kNoneMax);
    }
    void TurnGrooves()
    {
        engine->SetTurningSpindleMode(1);
        engine->SetTool(enginetooltest::ToolPointer(new cadcam::qnRoundTurningTool()), 1);
        for (float x : {5.0f, 15.0f})
        {
            MATH::Frame<float> above, plunged;
            above.position = P3(x, 0, 12);
            plunged.position = P3(x, 0, 4.5f);
            engine->Cut(above, plunged);
            engine->Cut(plunged, above);
        }
        engine->OnSimulationEnded();
    }
    Ardeval::qnvExtFieldWorkpiece& Stock() { return *engine->GetExtFieldWorkpiece(); }
    Ardeval::qnvRotationalField& Field() { return Stock().GetRotationalFieldInstance().GetField(); }

    // The oracle's pieces of the radial nails, ordered along the axis.
    std::vector<Piece> Pieces()
    {
        std::vector<Interval> intervals;
        const std::vector<int> piece = FloodRadialNails(*Field().radialNails, intervals);
        std::map<int, Piece> byId;
        const Ardeval::qnvTDexelField1d& nails = *Field().radialNails;
        for (std::size_t k = 0; k < intervals.size(); ++k)
        {
            const float x = float(intervals[k].nail) * nails.scaling.spacing + nails.scaling.origin;
            Piece& p = byId[piece[k]];
            p.minAxial = std::min(p.minAxial, x);
            p.maxAxial = std::max(p.maxAxial, x);
        }
        std::vector<Piece> out;
        for (const auto& p : byId)
            out.push_back(p.second);
        std::sort(out.begin(), out.end(), [](const Piece& a, const Piece& b) { return a.minAxial < b.minAxial; });
        return out;
    }
    std::int32_t IdAt(float x)
    {
        std::vector<std::int32_t> ids;
        engine->FindChunksAtPositions({P3(x, 0, 1)}, 0.3f, ids);
        return ids.size() == 1 ? ids.front() : -2;
    }
};

// The heights (base offset added) of every nail of a 1-D field.
using Nails = std::vector<std::vector<float>>;
Nails HeightsOf(const qnvTDexelField1d& field)
{
    Nails out(static_cast<std::size_t>(field.GetCount()));
    for (std::int32_t k = 0; k < field.GetCount(); ++k)
        for (const Ardeval::qnvSurfaceElement& e : field.GetNail(k))
            out[static_cast<std::size_t>(k)].push_back(e.height + field.baseOffset);
    return out;
}

float NailPosition(const qnvTDexelField1d& field, std::size_t k)
{
    return float(k) * field.scaling.spacing + field.scaling.origin;
}

bool Inside(const Piece& p, float axial, float margin)
{
    return axial >= p.minAxial - margin && axial <= p.maxAxial + margin;
}

enum class Way
{
    ById,
    Touching,
    KeepTouched
};

// Each piece in turn goes (by its id, by a point on it) or alone stays. The
// radial nails of the pieces that go are emptied, all others keep every
// element; the axial nails keep no element on the axial stretch of a piece
// that went and lose none elsewhere; the chunk count and the oracle's
// pieces agree afterwards; the milling model lost the same material; the
// render manager was told the revolved box of the change; milling again,
// the milling detection counts the pieces that stayed.
TEST_F(EngineTurnedStockChunks, DeletionsEmptyExactlyThePiecesThatGo)
{
    for (const Way way : {Way::ById, Way::Touching, Way::KeepTouched})
        for (std::size_t target = 0; target < 3; ++target)
        {
            SCOPED_TRACE(testing::Message() << "way " << int(way) << ", piece " << target);
            RecreateEngine();
            SetUpStock();
            const std::vector<Piece> pieces = Pieces();
            ASSERT_EQ(3u, pieces.size());
            ASSERT_EQ(3, engine->GetNumberOfChunks());
            const float middle = 0.5f * (pieces[target].minAxial + pieces[target].maxAxial);
            const P3 on(middle, 0.0f, 0.5f);
            std::vector<std::int32_t> found;
            engine->FindChunksAtPositions({on}, 0.3f, found);
            ASSERT_EQ(1u, found.size());
            const Nails radialBefore = HeightsOf(*Field().radialNails);
            const Nails axialBefore = HeightsOf(*Field().axialNails);
            const float spacing = Field().radialNails->scaling.spacing;
            Ardeval::qnvExtFieldRenderManager& render = Stock().GetRenderManager();
            render.Reset();
            render.SetBoxLog(true);

            std::int64_t removed = 0;
            if (way == Way::ById)
                removed = engine->DeleteChunk(found.front());
            else if (way == Way::Touching)
                removed = engine->DeleteChunksTouching({on}, 0.3f);
            else
                removed = engine->DeleteChunksNotTouching({on}, 0.3f);
            const bool keep = way == Way::KeepTouched;
            EXPECT_EQ(keep ? 2 : 1, removed);
            EXPECT_TRUE(Stock().GetChunksModified());

            std::vector<Piece> gone, stayed;
            for (std::size_t p = 0; p < 3; ++p)
                ((p == target) != keep ? gone : stayed).push_back(pieces[p]);
            const Nails radialAfter = HeightsOf(*Field().radialNails);
            for (std::size_t k = 0; k < radialAfter.size(); ++k)
            {
                const float x = NailPosition(*Field().radialNails, k);
                const bool went = std::any_of(gone.begin(), gone.end(), [&](const Piece& p) { return Inside(p, x, 0); });
                EXPECT_EQ(went ? std::vector<float>() : radialBefore[k], radialAfter[k]) << "radial nail at " << x;
            }
            const Nails axialAfter = HeightsOf(*Field().axialNails);
            for (std::size_t k = 0; k < axialAfter.size(); ++k)
            {
                std::vector<float> expected;
                for (float a : axialBefore[k])
                    if (std::none_of(gone.begin(), gone.end(), [&](const Piece& p) { return Inside(p, a, spacing); }))
                        expected.push_back(a);
                EXPECT_EQ(expected, axialAfter[k]) << "axial nail at radius " << NailPosition(*Field().axialNails, k);
            }
            const std::vector<Piece> left = Pieces();
            ASSERT_EQ(stayed.size(), left.size());
            for (std::size_t p = 0; p < left.size(); ++p)
            {
                EXPECT_EQ(stayed[p].minAxial, left[p].minAxial);
                EXPECT_EQ(stayed[p].maxAxial, left[p].maxAxial);
            }
            EXPECT_EQ(std::int32_t(stayed.size()), engine->GetNumberOfChunks());

            // The render manager got the change revolved about X.
            ASSERT_FALSE(render.GetBoxLog().empty());
            const cadcam::qn3dBoundingBox<float>& box = render.GetBoxLog().front();
            for (const Piece& p : gone)
            {
                EXPECT_LE(box.min.x, p.minAxial);
                EXPECT_GE(box.max.x, p.maxAxial);
            }
            EXPECT_LE(box.min.y, -4.0f);
            EXPECT_GE(box.max.z, 4.0f);

            // The milling model lost the same material: no Z nail is left
            // over the stretch of a piece that went, the others keep theirs.
            engine->SetTurningSpindleMode(0);
            const Ardeval::qnvListSurface& z = Stock().GetSurface(2);
            std::vector<int> nonEmpty(3, 0);
            for (int i = 0; i < z.GetCountU(); ++i)
                for (int j = 0; j < z.GetCountV(); ++j)
                {
                    const Ardeval::qnvSurfaceElementList* nail = z.GetNail(i, j);
                    if (nail == nullptr || nail->empty())
                        continue;
                    const float x = float(i) * z.GetScalingU().spacing + z.GetScalingU().origin;
                    for (std::size_t p = 0; p < 3; ++p)
                        if (Inside(pieces[p], x, -spacing))
                            ++nonEmpty[p];
                }
            for (std::size_t p = 0; p < 3; ++p)
            {
                if ((p == target) != keep)
                    EXPECT_EQ(0, nonEmpty[p]) << "piece " << p;
                else
                    EXPECT_GT(nonEmpty[p], 0) << "piece " << p;
            }
            // Milling again, the milling detection counts the same pieces.
            EXPECT_EQ(std::int32_t(stayed.size()), engine->GetNumberOfChunks());
        }
}

// An id no element carries removes nothing: count 0, the chunks unchanged,
// the stock not marked as having lost chunks.
TEST_F(EngineTurnedStockChunks, AnUnknownIdRemovesNothing)
{
    SetUpStock();
    ASSERT_EQ(3, engine->GetNumberOfChunks());
    const Nails radialBefore = HeightsOf(*Field().radialNails);
    const Nails axialBefore = HeightsOf(*Field().axialNails);
    EXPECT_EQ(0, engine->DeleteChunk(99));
    EXPECT_FALSE(Stock().GetChunksModified());
    EXPECT_EQ(radialBefore, HeightsOf(*Field().radialNails));
    EXPECT_EQ(axialBefore, HeightsOf(*Field().axialNails));
    EXPECT_EQ(3, engine->GetNumberOfChunks());
}
// The first update after the spindle was switched on reports the milling
// detection's counts, the switch and the turning detection's count; the
// turning chunks' information is the revolved box of their profile.
TEST_F(EngineTurnedStockChunks, TheSwitchToTurningAndTheTurningChunksInformation)
{
    MakeCylinder();
    // Milling first: by default a rotational stock turns at once.
    engine->SetTurningSpindleMode(0);
    ASSERT_EQ(1, engine->GetNumberOfChunks());
    Ardeval::qnvChunkDetection& facade = Stock().GetChunkDetection();
    engine->SetTurningSpindleMode(1);
    EXPECT_FALSE(facade.IsUpToDate());
    facade.ResetUpdateResult();
    facade.UpdateChunks(nullptr, false, false);
    const Ardeval::ChunkUpdateResult r = facade.GetUpdateResult();
    EXPECT_TRUE(r.valid);
    EXPECT_TRUE(r.switched);
    EXPECT_EQ(1, r.previous);
    EXPECT_EQ(1, r.current);
    EXPECT_TRUE(facade.IsUpToDate());
    TurnGrooves();
    EXPECT_EQ(3, engine->GetNumberOfChunks());
    EXPECT_TRUE(facade.IsUpToDate());

    const std::vector<Piece> pieces = Pieces();
    ASSERT_EQ(3u, pieces.size());
    std::vector<std::int32_t> found;
    engine->FindChunksAtPositions({P3(10, 0, 0.5f)}, 0.3f, found);
    ASSERT_EQ(1u, found.size());
    // The same piece at another angle about the axis.
    std::vector<std::int32_t> turned;
    engine->FindChunksAtPositions({P3(10, 0.5f, -0.5f)}, 0.3f, turned);
    EXPECT_EQ(found, turned);
    const Ardeval::ChunkInfo info = facade.GetChunkInfo(found.front());
    const float spacing = Field().radialNails->scaling.spacing;
    EXPECT_NEAR(pieces[1].minAxial, info.box.min.x, spacing);
    EXPECT_NEAR(pieces[1].maxAxial, info.box.max.x, spacing);
    for (int a = 1; a < 3; ++a)
    {
        EXPECT_NEAR(-5.0f, info.box.min[a], spacing) << a;
        EXPECT_NEAR(5.0f, info.box.max[a], spacing) << a;
    }
    EXPECT_GT(info.pointCount, 0u);
}
// The changed-space record of a deletion on the turning field: the profile
// box of both nail lines in the turning system, the turning axis, and that
// box revolved about X as its 3D box.
TEST_F(EngineTurnedStockChunks, TheDeletionsChangedSpaceIsTheRevolvedProfileBox)
{
    SetUpStock();
    ASSERT_EQ(3, engine->GetNumberOfChunks());
    const std::vector<Piece> pieces = Pieces();
    std::vector<std::int32_t> found;
    engine->FindChunksAtPositions({P3(1.5f, 0, 0.3f)}, 0.3f, found);
    ASSERT_EQ(1u, found.size());
    Ardeval::qnvStockChangeRegion changed;
    EXPECT_EQ(1, Ardeval::qnvChunkOperations::DeleteOrKeepChunkByIds(Stock(), found, false, changed));
    const float spacing = Field().radialNails->scaling.spacing;
    EXPECT_EQ(0, changed.turningAxis);
    EXPECT_LE(changed.rotationalMin[0], pieces[0].minAxial);
    EXPECT_GE(changed.rotationalMax[0], pieces[0].maxAxial);
    // Up to two spacings beyond the last changed nail of each line.
    const float radial = Field().axialNails->scaling.spacing;
    EXPECT_LE(changed.rotationalMax[0], pieces[0].maxAxial + 2.0f * spacing + 1e-4f);
    EXPECT_LE(changed.rotationalMin[1], 0.0f);
    EXPECT_GE(changed.rotationalMin[1], -2.0f * radial - 1e-4f);
    EXPECT_GE(changed.rotationalMax[1], 5.0f - radial);
    EXPECT_LE(changed.rotationalMax[1], 5.0f + 2.0f * radial + 1e-4f);
    EXPECT_EQ(changed.rotationalMin[0], changed.minCorner[0]);
    EXPECT_EQ(changed.rotationalMax[0], changed.maxCorner[0]);
    for (int a = 1; a < 3; ++a)
    {
        EXPECT_EQ(-changed.rotationalMax[1], changed.minCorner[a]) << a;
        EXPECT_EQ(changed.rotationalMax[1], changed.maxCorner[a]) << a;
    }
}
} // namespace EngineTurnedStockChunksTest
