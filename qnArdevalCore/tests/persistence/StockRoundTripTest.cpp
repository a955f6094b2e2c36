// Stocks cut by an engine, saved through their auto pointer and loaded back:
// the same bytes on a second save (plain and in a block file, whose inflated
// blocks are the plain bytes), the same nails, sentinel sharing, grids,
// boxes and turning field, and the same nails after ten further cuts.
#include "EngineToolTestSupport.h"
#include "StockElementsTestSupport.h"
#include "TargetMeshTestSupport.h"
#include "engine/EngineStockTestSupport.h"
#include "engine/EngineTestSupport.h"
#include "persistence/PersistenceTestSupport.h"
#include "persistence/StockRecordsTestSupport.h"

#include <qnArdevalCore/chunks/qnvChunkDetection.h>
#include <qnArdevalCore/engine/qnvEngine.h>
#include <qnArdevalCore/persistence/qnArdevalBoostArchives.h>
#include <qnArdevalCore/persistence/qnStockRecords.h>
#include <qnArdevalCore/persistence/qnvCompressedFileStream.h>
#include <qnArdevalCore/rendering/qnvExtFieldRenderManager.h>
#include <qnArdevalCore/rendering/qnvParameters.h>
#include <qnArdevalCore/stock/NailIteration.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvInitStockGeometry.h>
#include <qnArdevalCore/turning/qnvRotationalField.h>
#include <qnArdevalCore/turning/qnvUpdatedRotationalFieldInstance.h>

#include <misc/qnMemoryIOStream.h>
#include <tools/qnTypedExtrudedTools.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace StockRoundTripTest
{
using namespace persistencetest;
using Ardeval::qnvEngine;
using Ardeval::qnvExtFieldWorkpiece;
using Ardeval::qnvWorkpiece;
using stockrecordstest::Holder;
using stockrecordstest::Loaded;
using stockrecordstest::Saved;
using P3 = cadcam::qnTPoint3d<float>;
using Frame = MATH::Frame<float>;

// Only the position is set; the axes stay as the default constructor leaves them, so the tool
// keeps one direction on every path made from these frames.
Frame At(float x, float y, float z)
{
    Frame f;
    f.position = P3(x, y, z);
    return f;
}

// The elements of every nail, the rotational field's too, and per cell of a
// list surface which sentinel it points at (0 own nail, 1 default, 2 empty).
struct StockState
{
    std::vector<stockelements::Element> elements;
    // The three surfaces' cells one after the other. A stock that is no qnvExtFieldWorkpiece
    // leaves this empty.
    std::vector<int> cells;
    // A value is known only by its position here: scalings of the rotational field, of the list
    // surfaces, of the XY grid, then two boxes and three accuracy values.
    std::vector<float> grid;
};

void AddScaling(std::vector<float>& out, const ArdevalUtil::qnFieldCoordinateScaling& s)
{
    out.insert(out.end(), {float(s.count), s.spacing, s.length, s.origin});
}

// Takes a snapshot that stays valid while the stock is cut on. The stock is not const because its
// pending cuts are finished first; otherwise nails would be read before those cuts reached them.
StockState StateOf(qnvWorkpiece& stock)
{
    StockState state;
    stock.FlushPendingCuts();
    stockelements::Collector collector;
    if (auto* ext = dynamic_cast<qnvExtFieldWorkpiece*>(&stock))
    {
        Ardeval::NailIteration::IterateSurfaces(*ext, collector);
        auto& instance = ext->GetRotationalFieldInstance();
        // The field is dereferenced only behind this check; a stock without one adds nothing to
        // the lists.
        if (instance.HasField())
            for (const auto* f : {instance.GetFieldUnsafe().radialNails.get(), instance.GetFieldUnsafe().axialNails.get()})
            {
                AddScaling(state.grid, f->scaling);
                for (const auto& nail : f->nails)
                    for (Ardeval::qnvSurfaceElement& e : *nail)
                        collector(e);
            }
        for (int d = 0; d < 3; ++d)
        {
            const Ardeval::qnvListSurface& s = ext->GetSurface(d);
            AddScaling(state.grid, s.GetScalingU());
            AddScaling(state.grid, s.GetScalingV());
            // Two stocks hold their nails at different addresses, so each cell is reduced to its
            // kind, judged against its own surface's sentinels: default, own, empty become 1, 0,
            // 2. A load that gave a cell its own copy of the default nail would show as 0 in place
            // of 1.
            for (const auto* cell : s.GetCells())
                state.cells.push_back(cell == s.GetDefaultNail() ? 1 : cell == s.GetEmptyNail() ? 2 : 0);
        }
    }
    else
        Ardeval::NailIteration::Iterate(stock, collector);
    state.elements = collector.elements;
    AddScaling(state.grid, stock.GetXYScalings()[0]);
    AddScaling(state.grid, stock.GetXYScalings()[1]);
    for (const qnvWorkpiece::Box& b : {stock.GetFieldBox(), qnvWorkpiece::Box(stock.GetWorldBoxMin(), stock.GetWorldBoxMax())})
        state.grid.insert(state.grid.end(), {b.min.x, b.min.y, b.min.z, b.max.x, b.max.y, b.max.z});
    state.grid.insert(state.grid.end(), {stock.GetTolerance(), stock.GetPrecision(), stock.GetRequestedPrecision()});
    return state;
}

// Compares floats with ==, without tolerance, because a load must restore values exactly. Both
// stocks get their pending cuts finished on the way.
void ExpectSameStocks(qnvWorkpiece& a, qnvWorkpiece& b)
{
    const StockState x = StateOf(a);
    const StockState y = StateOf(b);
    // Two empty stocks would pass the comparisons below without proving anything.
    ASSERT_FALSE(x.elements.empty());
    EXPECT_EQ(x.elements, y.elements);
    EXPECT_EQ(x.cells, y.cells);
    EXPECT_EQ(x.grid, y.grid);
    const auto& geometryA = *a.GetInitialGeometry();
    const auto& geometryB = *b.GetInitialGeometry();
    // On references typeid gives the dynamic type, so a cylinder that came back as a mesh fails
    // here; the contents of the geometries are not compared.
    EXPECT_EQ(typeid(geometryA), typeid(geometryB));
}

// Hands the loaded stock to the engine as its own, as a load does.
void Install(qnvEngine& engine, const Holder& stock)
{
    // The steps go from the old stock to the new: shared data is set on the new one, the engine
    // lets go of its own, then attaches and holds the new one. The set-up is finished last, when
    // the holder is in place and chunk detection is reset.
    stock->SetEngineSharedData(engine.GetParameters()->GetVertexDataVisualizer());
    engine.ReleaseStock();
    engine.AttachWorkpiece(stock);
    engine.GetStockHolder() = stock;
    stock->GetChunkDetection().Reset();
    engine.FinishStockSetUp(stock);
}

struct Case
{
    const char* name;
    // Called twice per case, for the original and its twin, so it must build the same stock each
    // time.
    std::function<void(qnvEngine&)> make;
    // The index selects the path, so two engines given the same index make the same cut.
    std::function<void(qnvEngine&, int)> cut;
};

// On the cube, whose top is at z = 10, this plunges 2 deep, mills along X at that depth, then
// along Y while sinking from 8 to 7. The tool stays set for the further cuts.
void MillPocket(qnvEngine& e)
{
    e.SetTool(enginetooltest::EndMill(), 7);
    e.Cut(At(5, 5, 12), At(5, 5, 8));
    e.Cut(At(5, 5, 8), At(15, 5, 8));
    e.Cut(At(15, 5, 8), At(15, 15, 7));
}

// Ten calls step y from 6 to 15 and stay below the pocket's floor, so they meet fresh material.
// For i = 4 the path runs at y = 10 from z = 6.5 down to 5.9, as 4 % 3 is 1.
void MillFurther(qnvEngine& e, int i)
{
    const float y = 6.0f + float(i);
    e.Cut(At(4, y, 6.5f), At(16, y, 6.0f - 0.1f * float(i % 3)));
}

Frame TurnAt(float x, float z)
{
    Frame f;
    f.position = P3(x, 0, z);
    return f;
}

std::vector<Case> Cases()
{
    const auto cube = [](std::int32_t model)
    {
        // Captured by value, since the returned function outlives the call that made it.
        return [model](qnvEngine& e)
        {
            e.ForceDataModel(model);
            e.SetPrecision(0.5f);
            e.SetStockCube(P3(0, 0, 0), P3(20, 20, 10), enginetest::kNone, enginetest::kNoneMax);
            MillPocket(e);
        };
    };
    const auto withGeometry = [](std::int32_t model, std::function<Ardeval::qnvInitStockGeometry*()> geometry)
    {
        return [model, geometry](qnvEngine& e)
        {
            e.ForceDataModel(model);
            e.SetPrecision(0.5f);
            // The factory makes a new geometry on each call; this pointer owns it until the pocket
            // is milled, then deletes it.
            const std::unique_ptr<Ardeval::qnvInitStockGeometry> g(geometry());
            e.SetStock(*g, 0.01f, enginetest::kNone, enginetest::kNoneMax);
            MillPocket(e);
        };
    };
    const auto cylinder = [] { return new Ardeval::qnvInitStockCylinder(10, 10, P3(0, 0, 1), P3(10, 10, 0)); };
    const auto mesh = []
    {
        using P3d = cadcam::qnTPoint3d<double>;
        return new Ardeval::qnvInitStockMesh(misc::qnAutoPointer<cadcam::qnTMesh<float>>(
            new cadcam::qnTMesh<float>(targetmeshtest::MakeBox(P3d(0, 0, 0), P3d(20, 20, 10), 1))));
    };
    // The spindle mode is set once the stock exists and before the first cut, so both cuts are
    // turning cuts.
    const auto turned = [](qnvEngine& e)
    {
        e.ForceDataModel(3);
        e.SetPrecision(0.5f);
        e.SetStockCylinder(20, 5, P3(0, 0, 0), P3(1, 0, 0), enginetest::kNone, enginetest::kNoneMax);
        e.SetTurningSpindleMode(1);
        e.SetTool(enginetooltest::ToolPointer(new cadcam::qnRoundTurningTool()), 1);
        e.Cut(TurnAt(10, 9), TurnAt(10, 6));
        e.Cut(TurnAt(10, 6), TurnAt(12, 6));
    };
    // Each pass starts at the x where the one before ended: i = 0 goes from (12, 6.0) to (12.5,
    // 5.5), i = 1 starts at x = 12.5. At i = 9 the start height is 5.55, still above the end
    // height.
    const auto turnFurther = [](qnvEngine& e, int i)
    {
        const float x = 12.0f + 0.5f * float(i);
        e.Cut(TurnAt(x, 6.0f - 0.05f * float(i)), TurnAt(x + 0.5f, 5.5f));
    };
    // The number given to cube or withGeometry is the forced data model: 1 for the 3-axis cases, 2
    // for Z-direction, 3 for 3-direction.
    return {{"3-axis cube", cube(1), MillFurther},
            {"3-direction cube", cube(3), MillFurther},
            {"Z-direction cube", cube(2), MillFurther},
            {"3-axis cylinder", withGeometry(1, cylinder), MillFurther},
            {"3-direction cylinder", withGeometry(3, cylinder), MillFurther},
            {"3-axis mesh", withGeometry(1, mesh), MillFurther},
            {"3-direction mesh", withGeometry(3, mesh), MillFurther},
            {"3-direction turned", turned, turnFurther}};
}

class PersistenceStockRoundTrip : public enginetest::EngineTest
{
protected:
    Folder folder;
};

TEST_F(PersistenceStockRoundTrip, SavedStocksLoadWholeAndCutOnAlike)
{
    int pendingCases = 0;
    for (const Case& c : Cases())
    {
        SCOPED_TRACE(c.name);
        qnvEngine original;
        c.make(original);
        qnvEngine copy;
        c.make(copy);
        // The twin shows whether cuts were still pending in the intersectors:
        // the save finishes them first, so none are left behind it.
        pendingCases += copy.GetWorkpiece()->FlushPendingCuts() ? 1 : 0;
        // The original is deliberately not flushed before this; the next check shows that saving
        // did it.
        const Bytes bytes = Saved(original.GetStockHolder());
        EXPECT_FALSE(original.GetWorkpiece()->FlushPendingCuts());
        const Holder loaded = Loaded(bytes);
        ASSERT_TRUE(loaded);
        // The archive is gone by now and must not have kept a reference to the stock.
        EXPECT_EQ(1, loaded.GetRefCount());
        EXPECT_EQ(bytes, Saved(loaded));
        ExpectSameStocks(*original.GetWorkpiece(), *loaded);
        if (auto* ext = dynamic_cast<qnvExtFieldWorkpiece*>(loaded.Get()))
        {
            // The reference cast throws if the original is of another kind than the loaded stock.
            const auto& o = dynamic_cast<qnvExtFieldWorkpiece&>(*original.GetWorkpiece());
            EXPECT_EQ(o.IsAllDirections(), ext->IsAllDirections());
            EXPECT_EQ(o.GetRotationalFieldInstance().HasField(), ext->GetRotationalFieldInstance().HasField());
            EXPECT_EQ(o.GetTurningSpindleState().mode, ext->GetTurningSpindleState().mode);
            EXPECT_EQ(o.GetRenderManager().GetSubVolumeSize(), ext->GetRenderManager().GetSubVolumeSize());
        }

        // Through a block file: the inflated blocks are the plain bytes.
        const std::wstring file = folder.WFile("stock.zlib");
        {
            // The archive ends before Close, and Close comes before the file is read, so that
            // everything written has reached it.
            Ardeval::qnvCompressedOutputFileStream stream{misc::qnstring(file)};
            {
                Ardeval::qnArdevalBOBoostArchive archive(&stream);
                archive << loaded;
            }
            stream.Close();
        }
        Bytes inflated;
        for (const ParsedBlock& block : ParseBlockFile(ReadFile(folder.File("stock.zlib"))))
            inflated.insert(inflated.end(), block.raw.begin(), block.raw.end());
        EXPECT_EQ(bytes, inflated);
        Holder fromFile;
        {
            Ardeval::qnvCompressedInputFileStream stream{misc::qnstring(file)};
            Ardeval::qnArdevalBIBoostArchive archive(&stream);
            archive >> fromFile;
        }
        ASSERT_TRUE(fromFile);
        EXPECT_EQ(bytes, Saved(fromFile));

        // Only the twin's stock is replaced. Its tool and settings from make remain, which is why
        // the further cuts need no set-up of their own.
        Install(copy, loaded);
        const StockState before = StateOf(*original.GetWorkpiece());
        for (int i = 0; i < 10; ++i)
        {
            c.cut(original, i);
            c.cut(copy, i);
        }
        // Without this, ten cuts through air would leave both stocks equal and prove nothing.
        EXPECT_NE(before.elements, StateOf(*original.GetWorkpiece()).elements);
        ExpectSameStocks(*original.GetWorkpiece(), *copy.GetWorkpiece());
    }
    // At least one case must have had cuts pending, or the check that a save finishes them was
    // never put to work.
    EXPECT_GT(pendingCases, 0);
}
} // namespace StockRoundTripTest
