// Chunks split off a turned stock: a cylinder about X parted by two grooves
// turned down to the axis, three pieces. The turning field's nails are
// checked against the pieces of the radial nails found before, the list
// surfaces against the interval flood fill of the milling model before: the
// target holds exactly the chosen piece, the source the others, and both
// together every element of the stock before.
#include "ChunkPiecesTestSupport.h"
#include "EngineToolTestSupport.h"
#include "IntervalComponentsOracle.h"
#include "ScopedSettingSupport.h"
#include "engine/EngineStockTestSupport.h"

#include <qnArdevalCore/chunks/qnvChunkSplitOffTurning.h>
#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/engine/qnvEngine.h>
#include <qnArdevalCore/engine/qnvStockChangeRegion.h>
#include <qnArdevalCore/simulation/qnvTurningSpindleState.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvListSurface.h>
#include <qnArdevalCore/turning/qnvRotationalField.h>
#include <qnArdevalCore/turning/qnvTurningTransformations.h>
#include <qnArdevalCore/turning/qnvUpdatedRotationalFieldInstance.h>

#include <misc/qnException.h>
#include <misc/qnMemoryIOStream.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace ChunkSplitOffTurningTest
{
using namespace enginetest;
using Ardeval::qnvExtFieldWorkpiece;
using Ardeval::qnvTDexelField1d;
using chunkoracle::IntervalComponents;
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

std::vector<float> United(std::vector<float> a, const std::vector<float>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    std::sort(a.begin(), a.end());
    return a;
}

const auto Message = chunkpieces::ThrownMessage;

// The axial stretch [lo, hi] of the run of non-empty radial nails through x.
std::pair<float, float> RunThrough(const qnvTDexelField1d& field, float x)
{
    const Nails h = HeightsOf(field);
    std::size_t k = std::size_t(std::lround((x - field.scaling.origin) / field.scaling.spacing)), a = k, b = k;
    while (a > 0 && !h[a - 1].empty())
        --a;
    while (b + 1 < h.size() && !h[b + 1].empty())
        ++b;
    return {NailPosition(field, a), NailPosition(field, b)};
}

class ChunkSplitOffTurning : public StockEngineTest
{
protected:
    void SetUp() override
    {
        StockEngineTest::SetUp();
        MakeStock(0);
    }
    // The cylinder about the axis (0 X, 2 Z) from 0 to 20, grooves turned at 5 and 15.
    void MakeStock(std::int32_t axis)
    {
        m_axis = axis;
        engine->ForceDataModel(3);
        engine->SetPrecision(0.25f);
        engine->SetStockCylinder(20, 5, P3(0, 0, 0), At(1, 0) - At(0, 0), kNone, kNoneMax);
        engine->SetTurningRotaryAxis(axis);
        engine->SetTurningSpindleMode(1);
        engine->SetTool(enginetooltest::ToolPointer(new cadcam::qnRoundTurningTool()), 1);
        for (float x : {5.0f, 15.0f})
        {
            MATH::Frame<float> above, plunged;
            above.position = P3(x, 0, 12);
            plunged.position = P3(x, 0, 4.5f);
            above = Ardeval::qnvTurningTransformations::Transform_From_TurningAxisIsX_System(above, axis);
            plunged = Ardeval::qnvTurningTransformations::Transform_From_TurningAxisIsX_System(plunged, axis);
            engine->Cut(above, plunged);
            engine->Cut(plunged, above);
        }
        engine->OnSimulationEnded();
    }
    // The world point at the axial coordinate and radius.
    P3 At(float axial, float radius) const
    {
        return Ardeval::qnvTurningTransformations::Transform_From_TurningAxisIsX_System(P3(axial, 0, radius), m_axis);
    }
    static qnvExtFieldWorkpiece& Stock(Ardeval::qnvEngine& e) { return *e.GetExtFieldWorkpiece(); }
    static Ardeval::qnvRotationalField& Field(Ardeval::qnvEngine& e)
    {
        return Stock(e).GetRotationalFieldInstance().GetField();
    }
    std::int32_t IdAt(Ardeval::qnvEngine& e, float axial) const
    {
        std::vector<std::int32_t> ids;
        e.FindChunksAtPositions({At(axial, 0.3f)}, 0.3f, ids);
        return ids.size() == 1 ? ids.front() : -2;
    }
    // The flood fill's component of the interval on the axis at the axial coordinate.
    std::size_t ComponentOnAxis(const qnvExtFieldWorkpiece& stock, const IntervalComponents& oracle,
                                float axial) const
    {
        const Ardeval::qnvListSurface& s = stock.GetSurface(m_axis);
        const int i = int(std::lround(-s.GetScalingU().origin / s.GetScalingU().spacing));
        const int j = int(std::lround(-s.GetScalingV().origin / s.GetScalingV().spacing));
        const Ardeval::qnvSurfaceElementList& nail = *s.GetNail(i, j);
        const float h = axial - s.GetBaseOffset();
        for (std::size_t k = 0; k + 1 < nail.size(); k += 2)
            if (nail[k].height <= h && h <= nail[k + 1].height)
                return oracle.OfInterval(m_axis, i, j, k / 2);
        ADD_FAILURE() << "no material on the axis at " << axial;
        return 0;
    }

    std::int32_t m_axis = 0;
};

// The middle piece goes by its id, or by a position on it. Right after the
// move: every radial nail of the piece's stretch is in the target, all
// others stay; each axial nail is split between the two along the piece's
// stretch and loses nothing; the list surfaces hold the flood fill's
// component of the piece in the target and the others in the source. Then
// the target counts one chunk under the moved id, the source the two others
// under theirs, both still turning about the axis; about X and about Z.
TEST_F(ChunkSplitOffTurning, ThePieceMovesWithBothModelsAndKeepsItsId)
{
    for (const std::int32_t axis : {0, 2})
    for (const bool byPosition : {false, true})
    {
        SCOPED_TRACE(testing::Message() << "axis " << axis << (byPosition ? ", by position" : ", by id"));
        RecreateEngine();
        MakeStock(axis);
        ASSERT_EQ(3, engine->GetNumberOfChunks());
        const std::int32_t left = IdAt(*engine, 1), middle = IdAt(*engine, 10), right = IdAt(*engine, 19);
        ASSERT_NE(middle, left);
        ASSERT_NE(middle, right);
        qnvExtFieldWorkpiece& stock = Stock(*engine);
        stock.FlushPendingCuts();
        const std::pair<float, float> run = RunThrough(*Field(*engine).radialNails, 10.0f);
        const float spacing = Field(*engine).radialNails->scaling.spacing;
        ASSERT_GT(run.first, 3.0f);
        ASSERT_LT(run.second, 17.0f);
        const Nails radial = HeightsOf(*Field(*engine).radialNails);
        const Nails axial = HeightsOf(*Field(*engine).axialNails);
        const chunkoracle::NailHeights surfaces = chunkoracle::Heights(stock);
        const IntervalComponents oracle(stock);
        const std::size_t piece = ComponentOnAxis(stock, oracle, 10.0f);
        const chunkoracle::NailHeights moved = chunkoracle::ComponentHeights(stock, oracle, piece, true);
        const chunkoracle::NailHeights kept = chunkoracle::ComponentHeights(stock, oracle, piece, false);

        Ardeval::qnvEngine target;
        if (byPosition)
            engine->SplitOffClampedChunks({At(10, 1)}, 0.3f, target);
        else
            engine->SplitOffChunksWithIds(target, {middle});
        ASSERT_TRUE(target.HasStock());
        qnvExtFieldWorkpiece& split = Stock(target);
        EXPECT_TRUE(split.GetTurningSpindleState().IsOn());
        EXPECT_EQ(axis, split.GetRotationalFieldInstance().GetTurningAxis());

        const qnvTDexelField1d& sourceRadial = *Field(*engine).radialNails;
        const Nails radialKept = HeightsOf(sourceRadial), radialMoved = HeightsOf(*Field(target).radialNails);
        ASSERT_EQ(radial.size(), radialMoved.size());
        for (std::size_t k = 0; k < radial.size(); ++k)
        {
            const float x = NailPosition(sourceRadial, k);
            const bool inPiece = x >= run.first && x <= run.second;
            EXPECT_EQ(inPiece ? Nails::value_type() : radial[k], radialKept[k]) << "radial nail at " << x;
            EXPECT_EQ(inPiece ? radial[k] : Nails::value_type(), radialMoved[k]) << "radial nail at " << x;
        }
        const Nails axialKept = HeightsOf(*Field(*engine).axialNails), axialMoved = HeightsOf(*Field(target).axialNails);
        ASSERT_EQ(axial.size(), axialMoved.size());
        std::size_t movedAxial = 0;
        for (std::size_t k = 0; k < axial.size(); ++k)
        {
            EXPECT_EQ(axial[k], United(axialKept[k], axialMoved[k])) << "axial nail " << k;
            for (float a : axialMoved[k])
                EXPECT_TRUE(a >= run.first - spacing && a <= run.second + spacing) << a;
            for (float a : axialKept[k])
                EXPECT_FALSE(a >= run.first - spacing && a <= run.second + spacing) << a;
            movedAxial += axialMoved[k].size();
        }
        EXPECT_GT(movedAxial, 0u);

        EXPECT_EQ(kept, chunkoracle::Heights(stock)) << "the source keeps the other pieces";
        EXPECT_EQ(moved, chunkoracle::Heights(split)) << "the target has the piece";
        EXPECT_TRUE(stock.GetChunksModified());

        std::vector<std::int32_t> rest, splitIds;
        EXPECT_EQ(2, engine->GetChunks(rest));
        EXPECT_EQ((std::vector<std::int32_t>{std::min(left, right), std::max(left, right)}), rest);
        EXPECT_EQ(left, IdAt(*engine, 1));
        EXPECT_EQ(right, IdAt(*engine, 19));
        EXPECT_EQ(1, target.GetChunks(splitIds));
        EXPECT_EQ(std::vector<std::int32_t>{middle}, splitIds) << "a free id is kept";
        EXPECT_EQ(middle, IdAt(target, 10));
        EXPECT_EQ(-2, IdAt(*engine, 10));

        // The target's saved state loads into a new engine: the same turning
        // nails, the one chunk under its id.
        {
            const Nails radialSplit = HeightsOf(*Field(target).radialNails);
            misc::qnMemoryIOStream bytes;
            target.SaveSimulation(bytes);
            Ardeval::qnvEngine fresh;
            bytes.SetPosition(0);
            fresh.LoadSimulation(bytes);
            ASSERT_TRUE(fresh.HasStock());
            EXPECT_TRUE(Stock(fresh).GetTurningSpindleState().IsOn());
            EXPECT_EQ(std::vector<std::int32_t>{middle}, (std::vector<std::int32_t>{IdAt(fresh, 10)}));
            EXPECT_EQ(radialSplit, HeightsOf(*Stock(fresh).GetRotationalFieldInstance().GetUpdatedField().radialNails));
            EXPECT_EQ(1, fresh.GetNumberOfChunks());
        }

        // Milling, the target's milling model is the one piece as well.
        target.SetTurningSpindleMode(0);
        EXPECT_EQ(1, target.GetNumberOfChunks());
        // A merge of turning stocks stays refused.
        target.SetTurningSpindleMode(1);
        EXPECT_EQ("Ardeval::qnvChunkSplitOff::internal::MoveChunksAndChunkDetectionDataTurning: Moving chunks "
                  "does not yet support turning mode",
                  Message([&] { engine->MergeChunksAfterSplit(target); }));
    }
}

// The milling chunks that move are those nearer the target's turning field
// than the source's; the turning move itself refuses a merge, and a split-off
// whose spindle the setting keeps on (the milling chunks cannot be found),
// before any nail changes.
TEST_F(ChunkSplitOffTurning, TheMillingChunksFollowTheMovedTurningMaterial)
{
    ASSERT_EQ(3, engine->GetNumberOfChunks());
    const std::int32_t middle = IdAt(*engine, 10);
    {
        const settingstest::ScopedSetting forced(&Ardeval::qnvEngineDebug::m_TurningSpindle, 1);
        Stock(*engine).FlushPendingCuts();
        const Nails radial = HeightsOf(*Field(*engine).radialNails);
        const chunkoracle::NailHeights surfaces = chunkoracle::Heights(Stock(*engine));
        Ardeval::qnvEngine refused;
        EXPECT_EQ("Ardeval::qnvChunkSplitOff::internal::MoveChunksAndChunkDetectionDataTurning: the setting "
                  "\"TurningSpindle\" keeps the turning spindle on",
                  Message([&] { engine->SplitOffChunksWithIds(refused, {middle}); }));
        EXPECT_EQ(radial, HeightsOf(*Field(*engine).radialNails));
        EXPECT_EQ(surfaces, chunkoracle::Heights(Stock(*engine)));
    }
    EXPECT_EQ(3, engine->GetNumberOfChunks());
    Ardeval::qnvEngine target;
    engine->SplitOffChunksWithIds(target, {middle});
    qnvExtFieldWorkpiece& stock = Stock(*engine);
    qnvExtFieldWorkpiece& split = Stock(target);
    // The source's milling chunks, as the move saw them.
    stock.GetTurningSpindleState().mode = 0;
    ASSERT_EQ(2, engine->GetNumberOfChunks());
    const Ardeval::GlobalChunkIdLookup lookup = stock.GetChunkDetection().GetGlobalChunkIdLookup();
    std::vector<std::int32_t> found{99};
    Ardeval::qnvChunkSplitOff::internal::CollectChunksAtMovedTurningMaterial(stock, lookup, Field(*engine),
                                                                            Field(target), found);
    EXPECT_TRUE(found.empty()) << "what stayed lies on the source's own field";
    // Seen from the target, with the two fields exchanged, both stay.
    Ardeval::qnvChunkSplitOff::internal::CollectChunksAtMovedTurningMaterial(stock, lookup, Field(target),
                                                                            Field(*engine), found);
    std::vector<std::int32_t> milling;
    engine->GetChunks(milling);
    EXPECT_EQ(milling, found);
    stock.GetTurningSpindleState().mode = 1;

    const Nails radial = HeightsOf(*Field(target).radialNails);
    Ardeval::qnvStockChangeRegion changed;
    EXPECT_EQ("Ardeval::qnvChunkSplitOff::internal::MoveChunksAndChunkDetectionDataTurning: Moving chunks "
              "does not yet support turning mode",
              Message([&] {
                  Ardeval::qnvChunkSplitOff::internal::MoveChunksAndChunkDetectionDataTurning(
                      split, stock, true, {}, 1, changed, target.GetSimulationList());
              }));
    EXPECT_EQ(radial, HeightsOf(*Field(target).radialNails));
    EXPECT_TRUE(changed.IsEmpty());
}
} // namespace ChunkSplitOffTurningTest
