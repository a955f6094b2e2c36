// Feature detection and task selection over a real cut three-direction
// stock: a slot of a 10 mm end mill, a slot of a 2 mm tool and a threaded
// plunge, cut through the facade. What each detector finds is checked
// against an element-by-element placement of the stamped elements into
// sub-volumes; sub-volumes without cut material end at factor 0; a plane
// stock face on a sub-volume border joins the two sub-volumes.
#include "Oracles/SubVolumeElementOracle.h"
#include "SettingsTestSupport.h"
#include "engine/EngineCutTestSupport.h"
#include "simulation/ScopedValue.h"

#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/engine/StockRefine.h>
#include <qnArdevalCore/engine/StockRefineResimulator.h>
#include <qnArdevalCore/simulation/StockRefineSelection.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/tooltrace/qnvTool.h>
#include <qnArdevalCore/tooltrace/qnvToolMove.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

namespace stock_refine_stock_test
{
using namespace enginecuttest;
using namespace Ardeval;
using Detection = StockRefineFeatureDetection;
using Values = Detection::RefineValues;
using refinetest::ScopedValue;

namespace
{
constexpr float kPrecision = 0.25f;
constexpr float kPitch = 1.0f;

// The cylinder's radius of 1 gives the 2 mm diameter that the tests divide by 32 nails.
enginetooltest::ToolPointer SmallTool()
{
    cadcam::qnToolShaft::PartList parts;
    parts.emplace_back(new cadcam::qnCuttingPartDefinition<double>(enginetooltest::Cylinder(1, 0, 20)));
    return enginetooltest::ToolPointer(new cadcam::qnGenericRevolvedTool(
        enginetooltest::Holder(), enginetooltest::Arbor(), parts, enginetooltest::kMm));
}

// The refinement settings at their defaults (diameters at 32 nails), set after
// the engine read its settings file.
struct RefineSettings
{
    // Declared first because the initialisers below read through it, and members are initialised
    // in declaration order. Tests that override one of these settings do so in an inner
    // ScopedValue, which is destroyed earlier and so puts the default back before this struct
    // restores the engine's own value.
    qnvEngineDebug* s = qnvEngineDebug::GetInstance();
    ScopedValue<std::int32_t> mode{s->m_RefineMode.value, 0};
    ScopedValue<std::int32_t> maxFactor{s->m_MaxRefineFactor.value, 32};
    ScopedValue<std::int32_t> perPitch{s->m_NailsPerPitch.value, 16};
    ScopedValue<std::int32_t> perDiameter{s->m_NailPerDiameter.value, 32};
    ScopedValue<std::int32_t> tip{s->m_TipRefineFactor.value, 1};
    ScopedValue<misc::qnstring> moves{s->m_RefinedMoves.value, misc::qnstring()};
    ScopedValue<misc::qnstring> tools{s->m_RefinedTools.value, misc::qnstring()};
    ScopedValue<qnvSettingVector3i> select{s->m_SelectRefined.value, qnvSettingVector3i(-1, -1, -1)};
    ScopedValue<std::int32_t> refineFactor{s->m_RefineFactor.value, 0};
    ScopedValue<bool> incremental{s->m_IncrementalRefine.value, true};
};

// Cuts a real stock through the engine and keeps its sub-volume layout and render grid, from which
// each test builds its refinement grids. Call CutStock first: the accessors need the engine, and
// Fresh needs the layout and the render grid taken after the last cut. Expected and FactorFor work
// out the wanted result from the stamped elements, apart from the detectors under test.
class RefineOnStock : public CutEngineTest
{
protected:
    // Min x, y, z, max x, y, z of the stock's field.
    void FieldBox(float box[6])
    {
        const qnvExtFieldWorkpiece::Box& field = Three().GetFieldBox();
        const float values[6] = {field.min.x, field.min.y, field.min.z,
                                 field.max.x, field.max.y, field.max.z};
        std::copy(values, values + 6, box);
    }
    // A box around all of the stock, factor 0.
    static StockRefinedBox Everything()
    {
        StockRefinedBox whole;
        // Far larger than the field on all sides, so the box covers the field completely wherever
        // the stock is placed.
        const float everything[6] = {-1e6f, -1e6f, -1e6f, 1e6f, 1e6f, 1e6f};
        std::copy(everything, everything + 6, whole.box);
        return whole;
    }
    // 16 x 16 x top at 0.25 mm: slot 0 (end mill, tool id 7) along x at y = 4,
    // slot 1 (2 mm tool, id 9) along y at x = 12, then a thread plunge of the
    // end mill at (4, 12).
    void CutStock(float top = 8.0f)
    {
        MakeEngine(std::string(), false, false);
        PlaceStock(3, 16.0f, top, kPrecision);
        // The numbers 7 and 9 are tool ids, while SetCurrentCutTool takes the position in this
        // list, 0 or 1.
        engine->SetTools({{enginetooltest::EndMill(), 7}, {SmallTool(), 9}});
        engine->SetCurrentCutTool(0);
        // The path starts and ends outside the 16 mm stock, so the slot is open at both ends; it
        // is 1.5 mm deep.
        engine->Cut(At(-6, 4, top - 1.5f), At(22, 4, top - 1.5f));
        engine->SetCurrentCutTool(1);
        engine->Cut(At(12, -2, top - 1.0f), At(12, 18, top - 1.0f));
        engine->SetCurrentCutTool(0);
        // The thread runs from 1 mm above the stock to 3 mm below its top at a pitch of 1 mm. It
        // is move 2, the one with the thread spacing in the tests.
        engine->ThreadCut(At(4, 12, top + 1.0f), At(4, 12, top - 3.0f), kPitch, 0.0f, false);
        engine->OnSimulationEnded();
        // The spacing lists in the tests are indexed by move, so the three cuts must be exactly
        // three moves.
        ASSERT_EQ(3, MoveCount());
        // Both are taken after the last cut, since the render grid describes the edges and hidden
        // sub-volumes of the finished stock.
        layout = Detection::GetStockLayout(Three(), Detection::kRenderSubVolumeEdge);
        render = Detection::BuildFieldRenderSubVolumes(Three(), layout);
    }
    qnvExtFieldWorkpiece& Three() { return *engine->GetExtFieldWorkpiece(); }
    StockRefine& Owner() { return *engine->GetStockRefine(); }
    // Each call gives a new grid, so one detector run cannot leave factors behind for the next.
    Detection::RefineValuesGrid Fresh() { return Detection::CreateRefineValuesGrid(layout, render); }

    // The oracle's smallest spacing per sub-volume for a spacing per move.
    oracle::SubVolumeElements Expected(const std::vector<float>& spacingOfMove)
    {
        // The oracle asks the lambda for the spacing of each stamp and keeps the smallest per
        // sub-volume. 3e38 stands for no requirement, so a sub-volume without a matching element
        // keeps a huge value.
        return oracle::ScanElementByElement(Three(), layout,
                                            [&](std::int32_t stamp)
                                            {
                                                // Four consecutive stamps belong to one move: 4 to 7
                                                // give move 0 and 8 to 11 give move 1. Stamps below
                                                // 4 belong to no move and are excluded by the test
                                                // on the next line.
                                                const std::int64_t m = std::int64_t(stamp / 4) - 1;
                                                return stamp >= 4 && m < std::int64_t(spacingOfMove.size())
                                                           ? spacingOfMove[std::size_t(m)]
                                                           : 3e38f;
                                            });
    }
    // The stock's precision is the set one adjusted to the board.
    std::int32_t FactorFor(float spacing)
    {
        // Starts from factor 1 with a cap of 32 and lets the production rule raise it. The real
        // precision matters: 0.25 / 0.0625 would be 4, yet the thread and diameter cases expect 8,
        // so the nominal constant must not be used here.
        Values v{1, 32, 0.0f, 0.0f, 0.0f};
        Detection::ApplyRequiredSpacing(v, spacing, Three().GetPrecision());
        return v.factor;
    }

    SubVolumeLayout layout;
    // Holds an empty layout until CutStock assigns the real grid.
    FieldRenderSubVolumes render{SubVolumeLayout()};
};
} // namespace

TEST_F(RefineOnStock, ScanningDetectorsAgreeWithAnElementByElementPlacement)
{
    CutStock();
    RefineSettings settings;
    const float none = 3e38f;
    const float precision = Three().GetPrecision();
    struct Case
    {
        const char* what;
        std::int32_t mode;
        const wchar_t* refinedMoves;
        // One entry per move in cutting order. Only the move that the detector should react to has
        // a finite spacing, so elements of the other two must not raise a factor.
        std::vector<float> spacingOfMove;
        std::int32_t factorSeen;
    } cases[] = {
        {"threads: pitch / 16", 2, L"", {none, none, kPitch / 16.0f}, 8},
        {"tool diameters: 2 mm / 32", 3, L"", {none, 2.0f / 32.0f, none}, 8},
        {"listed moves: move 0 at factor 8", 5, L"0:8", {precision / 8.0f, none, none}, 8},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Set per case, so each detector runs alone and cannot hide a miss behind the factor of
        // another one.
        ScopedValue<std::int32_t> mode(settings.s->m_RefineMode.value, c.mode);
        ScopedValue<misc::qnstring> moves(settings.s->m_RefinedMoves.value, misc::qnstring(c.refinedMoves));
        Detection::RefineValuesGrid grid = Fresh();
        Detection::DetectFeatures(Owner(), Three(), List(), render, grid);
        const oracle::SubVolumeElements expected = Expected(c.spacingOfMove);
        int featured = 0;
        for (std::size_t k = 0; k < grid.elements.size(); ++k)
        {
            SCOPED_TRACE(k);
            // Hidden sub-volumes stay at 1 even when the oracle finds elements of the move in
            // them.
            const std::int32_t want = render.elements[k].hidden ? 1 : FactorFor(expected.smallest[k]);
            EXPECT_EQ(want, grid.elements[k].factor);
            featured += want > 1 ? 1 : 0;
            if (!render.elements[k].hidden)
            {
                // The count must match as well as the factor, because a scan that skipped or
                // repeated elements could still arrive at the right factor.
                EXPECT_EQ(float(expected.count[k]), grid.elements[k].surfaceElementCount);
                EXPECT_EQ(0.5f, grid.elements[k].surfaceElementGrowth);
            }
        }
        // The two bounds keep the loop above from passing trivially: the oracle itself must find
        // the move, and must not find it nearly everywhere.
        EXPECT_GT(featured, 0) << "the move's elements are found";
        EXPECT_LT(featured, int(grid.elements.size()) / 2) << "only where the move cut";
        for (const Values& v : grid.elements)
            EXPECT_TRUE(v.factor == 1 || v.factor == c.factorSeen) << v.factor;
    }
}

TEST_F(RefineOnStock, DefaultModeTakesTheLargestFactorOfAllDetectorsAndDropsUncutSubVolumes)
{
    CutStock();
    RefineSettings settings;
    Detection::RefineValuesGrid grid = Fresh();
    Detection::DetectFeatures(Owner(), Three(), List(), render, grid);
    const oracle::SubVolumeElements stamped = Expected({0.0f, 0.0f, 0.0f}); // any stamp counts
    // Move 0 asks for nothing: 10 mm / 32 is 0.3125, coarser than a precision of about 0.25. The 2
    // mm tool and the thread ask for 0.0625 each.
    const oracle::SubVolumeElements features = Expected({3e38f, 2.0f / 32.0f, kPitch / 16.0f});
    // Runs after the detection because it judges the detected factors: a sub-volume above 1 keeps
    // its factor, and one left at 1 becomes 0 when no cut reached it.
    StockRefineSelection::DropUncutSubVolumes(Owner(), Three(), grid);
    int zeros = 0;
    for (std::size_t k = 0; k < grid.elements.size(); ++k)
    {
        SCOPED_TRACE(k);
        const std::int32_t edge = !render.elements[k].hidden && render.elements[k].edgeCount != 0 ? 2 : 1;
        // The detectors combine by the largest factor, so an edge gives 2 only where neither the
        // thread nor the small tool asks for more.
        const std::int32_t detected =
            render.elements[k].hidden ? 1 : std::max(edge, FactorFor(features.smallest[k]));
        // Tested before the stamp, because an uncut sub-volume on an edge of the stock still keeps
        // its factor of 2.
        if (detected > 1)
            EXPECT_EQ(detected, grid.elements[k].factor);
        else if (!(stamped.smallest[k] < 1e38f))
        {
            // The widened range of the drop may still see a stamp one nail away.
            EXPECT_TRUE(grid.elements[k].factor == 0 || grid.elements[k].factor == 1);
            zeros += grid.elements[k].factor == 0 ? 1 : 0;
        }
        else
            EXPECT_EQ(1, grid.elements[k].factor) << "cut, but nothing to refine";
        if (grid.elements[k].factor == 0)
        {
            EXPECT_FALSE(stamped.smallest[k] < 1e38f) << "only uncut sub-volumes are dropped";
        }
    }
    EXPECT_GT(zeros, 0) << "the untouched part of the stock is never refined";
}

TEST_F(RefineOnStock, EdgesOfTheStandInRenderGridGiveFactorTwoAndKeepLargerOnes)
{
    CutStock();
    RefineSettings settings;
    int edged = 0, plain = 0;
    // The conditional yields one of the two counters itself, so the increment goes to the one
    // chosen. Hidden sub-volumes count as plain whatever their edge count.
    for (const FieldRenderSubVolume& r : render.elements)
        (!r.hidden && r.edgeCount != 0 ? edged : plain) += 1;
    ASSERT_GT(edged, 0) << "the slot walls and the stock's own edges";
    ASSERT_GT(plain, 0);
    Detection::RefineValuesGrid grid = Fresh();
    // Two preset values for the detector to respect: a factor of 8 that an edge's 2 must not
    // lower, and a cap of 2 that still leaves room for the edge factor.
    grid.elements[0].factor = 8;
    grid.elements[1].maxFactor = 2;
    ScopedValue<std::int32_t> mode(settings.s->m_RefineMode.value, 1);
    Detection::DetectFeatures(Owner(), Three(), List(), render, grid);
    for (std::size_t k = 0; k < grid.elements.size(); ++k)
    {
        SCOPED_TRACE(k);
        const bool edge = !render.elements[k].hidden && render.elements[k].edgeCount != 0;
        // Sub-volume 0 is expected at 8 with or without an edge; the others depend on the render
        // grid alone.
        const std::int32_t want = k == 0 ? 8 : edge ? 2 : 1;
        EXPECT_EQ(want, grid.elements[k].factor);
        EXPECT_EQ(0.0f, grid.elements[k].surfaceElementCount) << "edges do not count elements";
    }
}

TEST_F(RefineOnStock, TipRefinesTheSubVolumesAroundTheCentreNail)
{
    CutStock();
    RefineSettings settings;
    ScopedValue<std::int32_t> tip(settings.s->m_TipRefineFactor.value, 4);
    Detection::RefineValuesGrid grid = Fresh();
    // The last argument is the direction whose centre nail is looked up, here Z, the same surface
    // as read below.
    Detection::DetectTip(Owner(), Three(), render, grid, 2);
    // The centre Z nail's elements (the bottom and the top of the stock).
    const std::int32_t ci = layout.Get(0).scaling.count / 2, cj = layout.Get(1).scaling.count / 2;
    const qnvSurfaceElementList& nail = *Three().GetSurface(2).GetNail(ci, cj);
    ASSERT_FALSE(nail.empty());
    std::vector<std::int32_t> along;
    // Turns each element's height into the index of its sub-volume along z. The small addend keeps
    // a height lying exactly on a border from being rounded into the sub-volume below.
    for (const qnvSurfaceElement& e : nail)
        along.push_back(std::int32_t(std::floor(e.height / layout.Get(2).size + 1e-6f)));
    const std::int32_t e = layout.Get(0).edge;
    for (std::size_t k = 0; k < grid.elements.size(); ++k)
    {
        std::int32_t x, y, z;
        grid.CoordinatesOf(k, x, y, z);
        SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(z));
        // The centre nail can belong to two neighbouring columns near a border. With an edge of
        // 16, a centre index of 32 gives columns 1 and 2, since 31 / 16 is 1 and 32 % 16 is 0,
        // while 40 gives column 2 alone.
        const bool column = (x == (ci - 1) / e || (ci % e < 3 && x == (ci - 1) / e + 1)) &&
                            (y == (cj - 1) / e || (cj % e < 3 && y == (cj - 1) / e + 1));
        bool height = false;
        for (std::int32_t s : along)
            height = height || z == s;
        // Factor 4 needs the right column, a height at which the nail has an element, and a
        // visible sub-volume. Outside the column nothing may change.
        if (column && height && !render.elements[k].hidden)
        {
            EXPECT_EQ(4, grid.elements[k].factor);
        }
        else if (!column)
        {
            EXPECT_EQ(1, grid.elements[k].factor);
        }
    }
    ScopedValue<std::int32_t> off(settings.s->m_TipRefineFactor.value, 1);
    Detection::RefineValuesGrid untouched = Fresh();
    Detection::DetectTip(Owner(), Three(), render, untouched, 2);
    for (const Values& v : untouched.elements)
        EXPECT_EQ(1, v.factor) << "a tip factor below 2 refines nothing";
}

TEST_F(RefineOnStock, WholeStockBoxAsksForTheFeatureFactorsAndFourForEveryCutSubVolume)
{
    CutStock();
    RefineSettings settings;
    float fieldBox[6];
    FieldBox(fieldBox);
    StockRefinedBox whole = Everything();

    // The reference is built with the same two steps, detection and then the drop, so a 0 here
    // marks a sub-volume that must never get a task.
    Detection::RefineValuesGrid features = Fresh();
    Detection::DetectFeatures(Owner(), Three(), List(), render, features);
    StockRefineSelection::DropUncutSubVolumes(Owner(), Three(), features);

    for (const std::int32_t factor : {0, 4})
    {
        SCOPED_TRACE(factor);
        whole.factor = factor;
        const std::vector<RefineTask> tasks = StockRefineSelection::SelectRefinementTasks(
            Owner(), Three(), List(), {whole}, fieldBox, layout, nullptr);
        // Starts at 1, so a sub-volume without a task reads as unrefined in the comparison.
        std::vector<std::int32_t> got(features.elements.size(), 1);
        for (const RefineTask& t : tasks)
            got[features.IndexOf(t.x, t.y, t.z)] = t.factor;
        ASSERT_FALSE(tasks.empty());
        for (std::size_t k = 0; k < features.elements.size(); ++k)
        {
            SCOPED_TRACE(k);
            const std::int32_t a = features.elements[k].factor;
            // 1: no task.
            const std::int32_t want = a == 0 ? 1 : factor == 0 ? a : 4;
            EXPECT_EQ(want, got[k]);
        }
    }
}

TEST(RefineSelectionOnStock, PlaneFaceOnASubVolumeBorderJoinsBothSidesAtTheLargerFactor)
{
    RefineSettings settings;
    StockRefine owner(nullptr);
    // Nails from -0.125 by 0.25: the border between the first two rows of
    // sub-volumes in z lies at 3.875, where the first box's top is.
    const ArdevalUtil::qnFieldCoordinateScaling xy(70, 0.25f, 17.25f, -0.125f), z(40, 0.25f, 9.75f, -0.125f);
    // Taken from the scaling, not written as a constant, so that the top face and the border are
    // the same float: -0.125 + 16 * 0.25 = 3.875.
    const float border = z.GetCoordinate(Detection::kRenderSubVolumeEdge);
    // The second top lies half a nail spacing higher, at 4.0. The face is then off the border, and
    // neither masks nor groups may appear.
    for (const float top : {border, border + 0.125f})
    {
        SCOPED_TRACE(top);
        qnvExtFieldWorkpiece stock;
        stock.SetDirectionMode(true);
        cadcam::qn3dBoundingBox<float> world;
        stock.InitializeWorldFromScaling(xy, xy, z, world, 0.25f);
        stock.AddVolume(
            qnvInitStockCube(cadcam::qnTPoint3d<float>(0, 0, 0), cadcam::qnTPoint3d<float>(16, 16, top)),
            0.0f);
        const SubVolumeLayout layout = Detection::GetStockLayout(stock, Detection::kRenderSubVolumeEdge);
        StockRefineSelection::FaceLinks links;
        const std::vector<std::int32_t> masks =
            StockRefineSelection::FindFlatFaces(owner, stock, layout, links);
        const StockRefineMemory::Groups groups = StockRefineSelection::BuildGroups(links);
        const Detection::RefineValuesGrid grid(layout);
        const bool onBorder = top == border;
        for (std::size_t k = 0; k < masks.size(); ++k)
        {
            std::int32_t x, y, zi;
            grid.CoordinatesOf(k, x, y, zi);
            // The mark is 4, the bit of the z axis, and it is set only on the sub-volume above the
            // border. The one below is linked through the group but carries no mask.
            EXPECT_EQ(onBorder && zi == 1 ? 4 : 0, masks[k]) << x << "," << y << "," << zi;
        }
        if (!onBorder)
        {
            EXPECT_TRUE(groups.empty());
            continue;
        }
        // Every column's two sub-volumes form one group.
        const std::size_t columns = std::size_t(layout.Get(0).count * layout.Get(1).count);
        // Each group takes three entries: the two sub-volumes of the column and the closing -1.
        EXPECT_EQ(3 * columns, groups.size());

        // A box over the lower row alone: the upper partners follow at its factor.
        Detection::RefineValuesGrid features(layout, Values{1, 32, 0.0f, 0.0f, 0.0f});
        Detection::RefineValuesGrid current = features;
        StockRefinedBox lower;
        // Reaches up to z = 2, well below the border at 3.875, so the box itself touches the lower
        // row only.
        const float box[6] = {-1.0f, -1.0f, -1.0f, 20.0f, 20.0f, 2.0f};
        std::copy(box, box + 6, lower.box);
        lower.factor = 4;
        // The positions of the first and last nails: -0.125 + 69 * 0.25 is 17.125 in x and y, and
        // -0.125 + 39 * 0.25 is 9.625 in z.
        const float fieldBox[6] = {-0.125f, -0.125f, -0.125f, 17.125f, 17.125f, 9.625f};
        const std::vector<RefineTask> tasks =
            StockRefineSelection::SelectBoxTasks(current, features, {lower}, fieldBox, masks, groups, {});
        // One task for each touched sub-volume and one for its partner above.
        ASSERT_EQ(2 * columns, tasks.size());
        for (const RefineTask& task : tasks)
        {
            EXPECT_EQ(4, task.factor);
            EXPECT_EQ(task.z == 1 ? 4 : 0, task.flatFaceMask);
        }
    }
}

TEST_F(RefineOnStock, EngineCallDuringAPassEndsTheDetectionAtItsNextRowLock)
{
    CutStock();
    RefineSettings settings;
    StockRefine& owner = Owner();
    const qnvExtFieldWorkpiece& stock = Three();
    const qnvSimulationList& list = List();
    // Written by the worker and read by the test thread while the pass runs, hence atomic. It goes
    // up only after DetectFeatures returns, so it counts finished detections.
    std::atomic<int> rowsStarted{0};
    std::atomic<bool> aborted{false};
    std::atomic<bool> started{false};
    // The pass detects again and again until it is told to give way.
    owner.GetResimulator().SetPassForTesting(
        [&](const std::vector<StockRefinedBox>&, ArdevalUtil::RefineNotifier*)
        {
            started = true;
            Detection::RefineValuesGrid grid = Fresh();
            // Ends the pass after ten seconds without an abort, so the test fails instead of
            // hanging.
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            try
            {
                while (std::chrono::steady_clock::now() < end)
                {
                    Detection::DetectFeatures(owner, stock, list, render, grid);
                    ++rowsStarted;
                }
            }
            catch (const StockRefine::AbortingException&)
            {
                aborted = true;
                // Passed on after it is noted, so that the abort also unwinds the pass and reaches
                // the code that called it.
                throw;
            }
        });
    owner.StartRefine({StockRefine::WholeStockBox()}, 0);
    // Waits up to about a second for the worker to enter the pass; an engine call made earlier
    // would not interrupt a detection.
    for (int k = 0; k < 1000 && !started; ++k)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(started);
    {
        StockRefine::ScopedLock call = owner.LockForEngineCall();
        // Read while the call lock is held, so the count compared below covers only detections
        // that finish after the request.
        const int before = rowsStarted;
        // Within a few lock polls the pass's next row sees the request.
        for (int k = 0; k < 500 && !aborted; ++k)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_TRUE(aborted) << "the detectors' row lock turned the request into AbortingException";
        // A detection already past its last row lock when the call came
        // returns and is counted late; none after it may finish.
        EXPECT_LE(rowsStarted - before, 1) << "no detection finished while the engine call held the lock";
    }
    // The worker is joined before the pass's captures go.
    owner.StopWorker();
    // The lambda holds references to locals of this test, so it is removed before they go out of
    // scope.
    owner.GetResimulator().SetPassForTesting(nullptr);
}

TEST_F(RefineOnStock, UnknownModeRunsNoDetectorButTheFilterAndTheLog)
{
    CutStock();
    RefineSettings settings;
    // No detector answers to mode 7, so every factor change seen below comes from the selection
    // filter.
    ScopedValue<std::int32_t> mode(settings.s->m_RefineMode.value, 7);
    ScopedValue<qnvSettingVector3i> select(settings.s->m_SelectRefined.value, qnvSettingVector3i(0, -1, -1));
    ScopedValue<bool> show(settings.s->m_ShowDebugMessages.value, true);
    // Created before the detection so that it receives the log, which is written only because the
    // debug messages are switched on above.
    settingstest::DebugCapture capture;
    Detection::RefineValuesGrid grid = Fresh();
    Detection::DetectFeatures(Owner(), Three(), List(), render, grid);
    for (std::size_t k = 0; k < grid.elements.size(); ++k)
    {
        std::int32_t x, y, z;
        grid.CoordinatesOf(k, x, y, z);
        // The filter keeps x index 0 at its initial 1 and sets the rest to 0; -1 leaves y and z
        // open.
        EXPECT_EQ(x == 0 ? 1 : 0, grid.elements[k].factor) << k;
        // A scan would have left 0.5 here, as the detector test above expects.
        EXPECT_EQ(0.0f, grid.elements[k].surfaceElementGrowth) << "no scan ran";
    }
    const std::string text = capture.Text();
    const std::size_t at = text.find("Refine-map: ");
    ASSERT_NE(at, std::string::npos) << text;
    // The search starts at the map's heading, so an equals sign in an earlier message does not
    // count.
    EXPECT_EQ(std::string::npos, text.find("=", at)) << "nothing refined: an empty map";
}

TEST_F(RefineOnStock, SubVolumesDrawnRefinedAreAskedForOnlyWithALargerFactorUnlessCutSince)
{
    CutStock();
    RefineSettings settings;
    float fieldBox[6];
    FieldBox(fieldBox);
    StockRefinedBox whole = Everything();
    whole.factor = 4;
    // The unmodified render grid gives the full set of tasks, from which the expected difference
    // is counted.
    const std::vector<RefineTask> plain = StockRefineSelection::SelectRefinementTasks(
        Owner(), Three(), List(), {whole}, fieldBox, layout, &render);
    ASSERT_GE(plain.size(), 3u);
    // The first three sub-volumes with a task: drawn at 4, drawn at 8 but cut since, drawn at 2.
    FieldRenderSubVolumes drawn = render;
    // Sub-volumes are taken from real tasks, since one without a task could not show whether the
    // drawn factor makes it drop out.
    const std::size_t a = drawn.IndexOf(plain[0].x, plain[0].y, plain[0].z);
    const std::size_t b = drawn.IndexOf(plain[1].x, plain[1].y, plain[1].z);
    const std::size_t c = drawn.IndexOf(plain[2].x, plain[2].y, plain[2].z);
    drawn.elements[a].refineFactor = 4;
    drawn.elements[b].refineFactor = 8;
    // The change flag makes the drawn factor of 8 irrelevant, so this sub-volume is asked for at 4
    // again. Without it, 8 would already satisfy the box.
    drawn.elements[b].changed = true;
    drawn.elements[c].refineFactor = 2;
    const std::vector<RefineTask> again = StockRefineSelection::SelectRefinementTasks(
        Owner(), Three(), List(), {whole}, fieldBox, layout, &drawn);
    // Of the three, a has 4 against a requested 4 and is left out, b was cut since, and c goes
    // from 2 to 4. The total shrinks by exactly one.
    EXPECT_EQ(plain.size() - 1, again.size()) << "only the one drawn at 4 drops out";
    for (const RefineTask& t : again)
        EXPECT_NE(a, drawn.IndexOf(t.x, t.y, t.z));
}
} // namespace stock_refine_stock_test
