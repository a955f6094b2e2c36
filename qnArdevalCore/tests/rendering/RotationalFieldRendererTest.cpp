/*
 * Checks the drawing of turned bodies: two 1-D fields of nails describe a profile in the plane of
 * axis and radius, a grid of blocks carries change marks, and marked blocks are revolved in 48
 * angular steps into triangle and line groups. The tests climb from the grid and the angle table,
 * through single segments on a bare axis builder, to whole renders caught by RecordingTarget.
 * Block marks drive the work: Render rebuilds what is marked and clears the mark, so a test that
 * edits nails directly has to invalidate before it renders again. Settings that change the angle,
 * section or clipping are put in place before the call that reads them.
 */
#include "RotationalRenderTestSupport.h"

#include "ScopedSettingSupport.h"

#include <qnArdevalCore/rendering/qnvFieldRenderSubVolumes2d.h>
#include <qnArdevalCore/rendering/qnvRotationalFieldRenderer.h>
#include <qnArdevalCore/rendering/qnvVertexDataVisualizer.h>
#include <qnArdevalCore/turning/qnvRotationalField.h>

#include <qnArdevalUtil/qnGLFunctions.h>

#include <misc/qnConstants.h>
#include <misc/qnException.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>

namespace rotational_field_renderer_test
{
using namespace Ardeval;
using rotationalrendertest::RecordingTarget;
using rotationalrendertest::SteppedBar;
using settingstest::ScopedSetting;
using Scaling = ArdevalUtil::qnFieldCoordinateScaling;
using P2 = cadcam::qnTPoint2d<float>;
using P3 = cadcam::qnTPoint3d<float>;

// Gives the text of a qnException as a value, so a missing throw shows up as a comparison with
// "(none)". An exception of another type is not caught here and leaves through the caller.
std::wstring MessageOf(const std::function<void()>& f)
{
    try
    {
        f();
    }
    catch (const misc::qnException& e)
    {
        return e.GetMessage();
    }
    return L"(none)";
}

// ---------------------------------------------------------------- 2-D blocks

TEST(RotationalSubVolumes2d, AScalingWithoutNailsGivesNoBlocks)
{
    // Scaling takes count, spacing, extent and origin. With 0 nails on the first axis there are 0
    // blocks there, yet the second axis still counts its own 4 for 37 nails; the product 0 * 4
    // leaves no records.
    const qnvFieldRenderSubVolumes2d grid(Scaling(0, 1.0f, 0.0f, 0.0f), Scaling(37, 0.5f, 18.0f, 0.0f), 10, 10);
    EXPECT_EQ(0, grid.GetCount1());
    EXPECT_EQ(4, grid.GetCount2());
    EXPECT_TRUE(grid.records.empty());
}

TEST(RotationalSubVolumes2d, BlocksCountsRecordsAndFreshMarks)
{
    struct Case
    {
        std::int32_t n1, n2, edge, blocks1, blocks2;
    };
    // Blocks are nails divided by edge, rounded up: 25 nails in twos give 13 blocks, the last
    // holding one nail, while 100 nails in tens give exactly 10 and no empty eleventh.
    for (const Case& c : {Case{100, 37, 10, 10, 4}, Case{25, 7, 2, 13, 4}, Case{1, 1, 1, 1, 1}})
    {
        qnvFieldRenderSubVolumes2d grid(Scaling(c.n1, 0.5f, 0.0f, -3.0f), Scaling(c.n2, 0.25f, 0.0f, 1.0f), c.edge,
                                        c.edge);
        ASSERT_EQ(c.blocks1, grid.GetCount1());
        ASSERT_EQ(c.blocks2, grid.GetCount2());
        ASSERT_EQ(std::size_t(c.blocks1 * c.blocks2), grid.records.size());
        EXPECT_EQ(c.edge, grid.axis1.edge);
        EXPECT_FLOAT_EQ(float(c.edge) * 0.5f, grid.axis1.size);
        // The extent counts whole blocks, not nails, so it can reach past the last nail: 4 blocks
        // of 10 nails at 0.25 make 10, though 37 nails span just 9.
        EXPECT_FLOAT_EQ(float(c.blocks1) * float(c.edge) * 0.5f, grid.axis1.extent);
        EXPECT_FLOAT_EQ(float(c.blocks2) * float(c.edge) * 0.25f, grid.axis2.extent);
        EXPECT_EQ(c.n1, grid.fieldScaling1.count);
        EXPECT_EQ(c.n2, grid.fieldScaling2.count);
        for (const qnvOpenGLRenderSubVolume& r : grid.records)
        {
            // A new record starts as changed and without groups. This is what makes the first
            // Render build the whole grid without an invalidation.
            EXPECT_EQ(1, r.changed);
            EXPECT_EQ(1, r.changedAgain);
            EXPECT_EQ(1, r.groupsAbsent);
            EXPECT_EQ(0, r.skip);
            EXPECT_EQ(-1, r.resourceId);
            EXPECT_EQ(0, r.reserved[0] + r.reserved[1] + r.reserved[2]);
            EXPECT_EQ(0, r.counters[0] + r.counters[1]);
            EXPECT_EQ(0u, r.word);
        }
    }
    qnvFieldRenderSubVolumes2d grid(Scaling(100, 1.0f, 99.0f, 0.0f), Scaling(37, 1.0f, 36.0f, 0.0f), 10, 10);
    // The first axis runs fastest: 9 + 3 * 10 = 39. The group ids of the renderer follow the same
    // layout.
    EXPECT_EQ(39u, grid.GetIndex(9, 3));
    EXPECT_EQ(&grid.records[39], &grid(9, 3));
    // New records are already marked, so both marks are taken off first; otherwise MarkChanged
    // could do nothing and the checks would still hold.
    grid(9, 3).changed = 0;
    grid(9, 3).changedAgain = 0;
    grid.MarkChanged(9, 3);
    EXPECT_EQ(1, grid(9, 3).changed);
    EXPECT_EQ(1, grid(9, 3).changedAgain);
}

// ---------------------------------------------------------------- angle table

TEST(RotationalFieldRenderer, TheAngleTableSpansTheTotalAngleOfTheSettings)
{
    struct Case
    {
        bool debugView;
        std::int32_t section;
        double total;
    };
    // A section decides the angle before the debug view does: with section 1 both cases span 3 pi
    // / 2, and the debug view halves the turn only when the section is 0.
    for (const Case& c : {Case{false, 0, 2.0 * misc::kPi}, Case{true, 0, misc::kPi},
                          Case{false, 1, 1.5 * misc::kPi}, Case{true, 1, 1.5 * misc::kPi}})
    {
        // BuildAngleTable gets just the step count, so the total angle reaches it through these
        // two settings, which must be in place before the call.
        const ScopedSetting<bool> debug(&qnvEngineDebug::m_RotationalDebugView, c.debugView);
        const ScopedSetting<std::int32_t> section(&qnvEngineDebug::m_TurningSection, c.section);
        const auto table = qnvRotationalAxisBuilder::BuildAngleTable(48);
        // 48 steps have 49 borders. The closing border has its own entry even for a full turn,
        // where it falls on the same direction as entry 0.
        ASSERT_EQ(49u, table.size());
        EXPECT_FLOAT_EQ(1.0f, table[0].first);
        EXPECT_FLOAT_EQ(0.0f, table[0].second);
        // The last entry from the angle itself.
        EXPECT_EQ(static_cast<float>(std::cos(c.total)), table[48].first);
        // The second value is minus the sine, so the table turns from +Y towards -Z. The end entry
        // is compared exactly, the inner ones below with a tolerance of 1e-5.
        EXPECT_EQ(static_cast<float>(-std::sin(c.total)), table[48].second);
        for (std::size_t k = 0; k < 48; ++k)
        {
            const double t = c.total * double(k) / 48.0;
            EXPECT_NEAR(std::cos(t), table[k].first, 1e-5);
            EXPECT_NEAR(-std::sin(t), table[k].second, 1e-5);
        }
    }
}

// ---------------------------------------------------------------- revolving

struct RevolveRig
{
    RevolveRig() : bar(SteppedBar().Make()), strip(triangles), polyline(lines)
    {
        // Built in the body because it needs the bar and the handlers and builders already
        // constructed. The arguments 0 and 48 are the rotary axis and the number of angular steps.
        builder = std::make_unique<qnvRotationalAxisBuilder>(*bar, 0, 0.9f, 48, strip, polyline, triangles, lines);
    }
    // Revolves one segment given as (axial, radius) points and returns the triangles held by the
    // handler. The rig never empties that handler, so the number covers earlier calls too; take a
    // fresh rig to count a single segment.
    std::size_t Revolve(P2 a, P2 b)
    {
        const float n[2] = {0.0f, 1.0f};
        builder->Revolve(a, n, qnvVertexData(), b, n, qnvVertexData());
        return triangles.GetVertexCount() / 3;
    }
    // Members are constructed in this order whatever the initialiser list says. The handlers must
    // stay above strip and polyline, which are built on them, and the builder stays last so that
    // it is destroyed before what it was given.
    std::unique_ptr<qnvRotationalField> bar;
    qnvRenderTrianglesToAbstractHandler triangles;
    qnvRenderLinesToAbstractHandler lines;
    qnvTriangleStripBuilder strip;
    qnvPolylineBuilder polyline;
    std::unique_ptr<qnvRotationalAxisBuilder> builder;
};

TEST(RotationalFieldRenderer, SegmentsOnTheAxisOrTooShortGiveNothing)
{
    RevolveRig rig;
    EXPECT_EQ(0u, rig.Revolve(P2(1.0f, 0.0f), P2(2.0f, 0.0f)));
    // In float, 1 + 1e-6 is about eight steps above 1, so the end points do differ. The segment is
    // dropped by a length threshold, not by a test for equal points.
    EXPECT_EQ(0u, rig.Revolve(P2(1.0f, 5.0f), P2(1.0f + 1e-6f, 5.0f)));
    // Wholly below the axis: dropped too.
    EXPECT_EQ(0u, rig.Revolve(P2(1.0f, -1.0f), P2(2.0f, -2.0f)));
}

TEST(RotationalFieldRenderer, ASurvivingSegmentGivesTwoTrianglesPerStepInStripOrder)
{
    RevolveRig rig;
    // 48 steps with two triangles each make 96.
    ASSERT_EQ(96u, rig.Revolve(P2(1.0f, 2.0f), P2(3.0f, 2.0f)));
    const auto table = qnvRotationalAxisBuilder::BuildAngleTable(48);
    // Places a profile point in space: the axial value stays X for axis 0, and the radius is
    // spread over Y and Z by table entry k.
    const auto at = [&](float a, float r, std::size_t k) { return P3(a, r * table[k].first, r * table[k].second); };
    // Starts at 1 because a step joins borders k - 1 and k; the primed points in the note below
    // belong to the earlier one. Both triangles share the edge B'-A and run the same way round.
    for (std::size_t k = 1; k < table.size(); ++k)
    {
        // (A', B', A), (B', B, A).
        const P3 expected[6] = {at(1, 2, k - 1), at(3, 2, k - 1), at(1, 2, k),
                                at(3, 2, k - 1), at(3, 2, k),     at(1, 2, k)};
        for (std::size_t v = 0; v < 6; ++v)
        {
            // A step owns six stored vertices, so step k begins at (k - 1) * 6: step 1 at 0, step
            // 48 at 282 of 288.
            const float* p = rig.triangles.GetStoredVertex((k - 1) * 6 + v).position;
            EXPECT_FLOAT_EQ(expected[v].x, p[0]);
            EXPECT_FLOAT_EQ(expected[v].y, p[1]);
            EXPECT_FLOAT_EQ(expected[v].z, p[2]);
        }
    }
}

TEST(RotationalFieldRenderer, ASegmentAcrossTheAxisStartsOnIt)
{
    RevolveRig rig;
    // The segment is cut halfway, where the radius passes 0. The count stays 96: with A on the
    // axis, A' and A coincide, so one triangle of each step has no area but is still stored.
    ASSERT_EQ(96u, rig.Revolve(P2(0.0f, -1.0f), P2(2.0f, 1.0f)));
    // The first vertex: the crossing (1, 0).
    const float* p = rig.triangles.GetStoredVertex(0).position;
    EXPECT_FLOAT_EQ(1.0f, p[0]);
    EXPECT_FLOAT_EQ(0.0f, p[1]);
    EXPECT_FLOAT_EQ(0.0f, p[2]);
}

// ---------------------------------------------------------------- groups

TEST(RotationalFieldRenderer, GroupsPerBlockAndTheirDeletion)
{
    auto bar = SteppedBar().Make();
    qnvRotationalFieldRenderer renderer(*bar, 10, 0, 0.9f, nullptr, 48);
    const qnvFieldRenderSubVolumes2d& grid = renderer.GetSubVolumes();
    const std::int32_t n = static_cast<std::int32_t>(grid.records.size());
    // The bar has 40 / 0.25 + 1 = 161 nails along the axis and 10 / 0.25 + 3 = 43 across it. In
    // blocks of 10 that gives 17 by 5, so n is 85.
    ASSERT_EQ(17, grid.GetCount1());
    ASSERT_EQ(5, grid.GetCount2());
    RecordingTarget target;
    renderer.Render(&target, RenderOptions::RenderOptions());
    // Blocks that draw nothing count as rebuilt too, since the count follows the marks and not the
    // output.
    EXPECT_EQ(n, renderer.GetRebuiltCount());
    std::set<std::int32_t> expected;
    for (std::int32_t j = 0; j < grid.GetCount2(); ++j)
        for (std::int32_t i = 0; i < grid.GetCount1(); ++i)
        {
            // The triangle groups fill n ids from the base on, and the line groups take the next n
            // in the same order. A line group is therefore found by adding n, which the checks
            // below rely on.
            EXPECT_EQ(renderer.GetGroupBase() + i + j * 17, renderer.GetTrianglesGroup(i, j));
            EXPECT_EQ(renderer.GetTrianglesGroup(i, j) + n, renderer.GetLinesGroup(i, j));
            if (grid(i, j).groupsAbsent == 0)
            {
                expected.insert(renderer.GetTrianglesGroup(i, j));
                EXPECT_FALSE(target.groups[renderer.GetTrianglesGroup(i, j)].triangles.empty());
            }
            EXPECT_EQ(0, grid(i, j).changed);
        }
    // Only blocks on the outline draw; the inner ones never had groups.
    EXPECT_GT(expected.size(), 10u);
    EXPECT_LT(expected.size(), std::size_t(n));
    // Without rings a block's lines group goes out empty: the target drops it.
    for (const std::int32_t id : target.deleted)
        EXPECT_EQ(1u, expected.count(id - n)) << id;
    target.deleted.clear();

    // Nothing changed: no call at all.
    target.calls.clear();
    renderer.Render(&target, RenderOptions::RenderOptions());
    EXPECT_TRUE(target.calls.empty());
    EXPECT_EQ(0, renderer.GetRebuiltCount());

    // A change at the end face: only the blocks its box touches are rebuilt.
    cadcam::qn2dBoundingBox<float> face;
    // The box covers the last half millimetre of the bar up to the smaller radius. Marks are 0 or
    // 1, so their sum counts blocks; the bound n / 4 is 21 of the 85.
    face.min.Set(39.5f, 0.0f);
    face.max.Set(40.0f, 6.0f);
    renderer.InvalidateBox(face);
    std::int32_t marked = 0;
    for (const qnvOpenGLRenderSubVolume& r : grid.records)
        marked += r.changed;
    EXPECT_GT(marked, 0);
    EXPECT_LT(marked, n / 4);
    renderer.Render(&target, RenderOptions::RenderOptions());
    EXPECT_EQ(marked, renderer.GetRebuiltCount());
    // Rebuilt blocks without rings can log their empty line groups again. The log is emptied so
    // that the deletion count further down comes from the last render alone.
    target.deleted.clear();

    // Visibility of the blocks with groups, both groups each.
    std::vector<std::pair<std::int32_t, std::int32_t>> changes;
    // The call appends two entries for a block with groups, the triangles id and then the lines
    // id, each with 0 for hidden. Blocks without groups add nothing, hence the size 2 *
    // expected.size().
    renderer.SetGroupsVisible(changes, false);
    ASSERT_EQ(2 * expected.size(), changes.size());
    for (std::size_t k = 0; k < changes.size(); k += 2)
    {
        EXPECT_EQ(1u, expected.count(changes[k].first));
        EXPECT_EQ(changes[k].first + n, changes[k + 1].first);
        EXPECT_EQ(0, changes[k].second);
    }

    // The material gone: the blocks with groups delete both, the others stay silent.
    for (std::int32_t k = 0; k < bar->radialNails->GetCount(); ++k)
        bar->radialNails->GetNail(k).clear();
    for (std::int32_t k = 0; k < bar->axialNails->GetCount(); ++k)
        bar->axialNails->GetNail(k).clear();
    // The nails were emptied behind the renderer's back, so the blocks have to be marked here.
    // Without this, Render would find nothing changed and the old groups would stay in the target.
    renderer.InvalidateAll();
    target.calls.clear();
    renderer.Render(&target, RenderOptions::RenderOptions());
    EXPECT_TRUE(target.calls.empty());
    ASSERT_EQ(2 * expected.size(), target.deleted.size());
    for (std::size_t k = 0; k < target.deleted.size(); k += 2)
    {
        EXPECT_EQ(1u, expected.count(target.deleted[k]));
        EXPECT_EQ(target.deleted[k] + n, target.deleted[k + 1]);
    }
    for (const qnvOpenGLRenderSubVolume& r : grid.records)
        EXPECT_EQ(1, r.groupsAbsent);
    std::vector<std::int32_t> ids;
    // After the deletions the blocks are marked as having no groups, so no id is handed out a
    // second time.
    renderer.CollectGroupsToDelete(ids);
    EXPECT_TRUE(ids.empty());
}

TEST(RotationalFieldRenderer, CollectAndDeleteGroupsKeepTheAbsentMarks)
{
    auto bar = SteppedBar().Make();
    qnvRotationalFieldRenderer renderer(*bar, 10, 0, 0.9f, nullptr, 48);
    RecordingTarget target;
    renderer.Render(&target, RenderOptions::RenderOptions());
    // Empty line groups have been erased from the target, so this counts triangle groups, one for
    // a block that draws. The ids collected below come in pairs and are twice as many.
    const std::size_t groups = target.groups.size();
    std::vector<std::int32_t> ids;
    // Hands the ids to the caller and marks the blocks as absent, which is why the second call
    // returns nothing. The target is not touched: its triangle groups are still found below.
    renderer.CollectGroupsToDelete(ids);
    std::vector<std::int32_t> again;
    renderer.CollectGroupsToDelete(again);
    EXPECT_TRUE(again.empty());
    // Triangle and lines groups in pairs; the triangles group is the target's.
    ASSERT_EQ(2 * groups, ids.size());
    const std::int32_t n = static_cast<std::int32_t>(renderer.GetSubVolumes().records.size());
    for (std::size_t k = 0; k < ids.size(); k += 2)
    {
        EXPECT_EQ(1u, target.groups.count(ids[k])) << ids[k];
        EXPECT_EQ(ids[k] + n, ids[k + 1]);
    }
    // Collecting left the blocks marked as absent. Drawing them again gives DeleteGroups present
    // groups to remove, under the same ids as before.
    renderer.InvalidateAll();
    renderer.Render(&target, RenderOptions::RenderOptions());
    renderer.DeleteGroups(target);
    EXPECT_TRUE(target.groups.empty());
}

// ---------------------------------------------------------------- invalidation

std::vector<std::pair<std::int32_t, std::int32_t>> Changed(const qnvFieldRenderSubVolumes2d& grid)
{
    // Lists the marked blocks row by row, with the first index running fastest. Expected lists
    // compared with the result must be written in that order.
    std::vector<std::pair<std::int32_t, std::int32_t>> out;
    for (std::int32_t j = 0; j < grid.GetCount2(); ++j)
        for (std::int32_t i = 0; i < grid.GetCount1(); ++i)
            if (grid(i, j).changed != 0)
                out.emplace_back(i, j);
    return out;
}

// A new grid is fully marked, so an invalidation shows only after this. The groupsAbsent marks are
// left as they are.
void ClearMarks(qnvFieldRenderSubVolumes2d& grid)
{
    for (qnvOpenGLRenderSubVolume& r : grid.records)
        r.changed = r.changedAgain = 0;
}

TEST(RotationalFieldRenderer, InvalidateBoxMarksBothSidesOfTheAxis)
{
    // Axial nails at 0 .. 99, radial nails at -18 .. 18 (37), blocks of 10.
    qnvRotationalField field(Scaling(100, 1.0f, 99.0f, 0.0f), 0.0f, Scaling(37, 1.0f, 36.0f, -18.0f), 0.0f);
    qnvRotationalFieldRenderer renderer(field, 10, 0, 0.9f, nullptr, 48);
    qnvFieldRenderSubVolumes2d& grid = renderer.GetSubVolumes();
    ASSERT_EQ(10, grid.GetCount1());
    ASSERT_EQ(4, grid.GetCount2());
    ClearMarks(grid);
    cadcam::qn2dBoundingBox<float> box;
    // The axial range stays in one block even when widened: nails 43 .. 48 all lie in block 4,
    // which holds 40 .. 49. The negative lower radius makes the box reach over the axis.
    box.min.Set(45.0f, -2.0f);
    box.max.Set(46.0f, 3.0f);
    renderer.InvalidateBox(box);
    // Radii [0, 3] and [-3, 0]: nails 14 .. 22 widened to 13 .. 23, blocks 1 and 2.
    const std::vector<std::pair<std::int32_t, std::int32_t>> expected = {{4, 1}, {4, 2}};
    EXPECT_EQ(expected, Changed(grid));
    for (const auto& b : expected)
        EXPECT_EQ(1, grid(b.first, b.second).changedAgain);
}

TEST(RotationalFieldRenderer, ABoxAtTheFarEndMarksOnlyBlocksThatExist)
{
    qnvRotationalField field(Scaling(100, 1.0f, 99.0f, 0.0f), 0.0f, Scaling(37, 1.0f, 36.0f, 0.0f), 0.0f);
    qnvRotationalFieldRenderer renderer(field, 10, 0, 0.9f, nullptr, 48);
    qnvFieldRenderSubVolumes2d& grid = renderer.GetSubVolumes();
    ClearMarks(grid);
    cadcam::qn2dBoundingBox<float> box;
    // The box ends on the last nail of both axes, 99 and 36. Widened by one, the axial range would
    // reach nail 100 and so block 10, where index 10 + 3 * 10 = 40 is already past the 40 records;
    // the range has to be clamped.
    box.min.Set(98.0f, 35.0f);
    box.max.Set(99.0f, 36.0f);
    renderer.InvalidateBox(box);
    const std::vector<std::pair<std::int32_t, std::int32_t>> changed = Changed(grid);
    ASSERT_EQ(40u, grid.records.size());
    EXPECT_EQ(1, grid(9, 3).changed);
    // The mirror at negative radii lands in the first row; nothing past the grid.
    for (const auto& b : changed)
        EXPECT_TRUE(b.first == 9 && (b.second == 3 || b.second == 0)) << b.first << ", " << b.second;
    // A grid without blocks marks nothing and does not fail.
    qnvRotationalField empty(Scaling(0, 1.0f, 0.0f, 0.0f), 0.0f, Scaling(37, 1.0f, 36.0f, 0.0f), 0.0f);
    qnvRotationalFieldRenderer none(empty, 10, 0, 0.9f, nullptr, 48);
    none.InvalidateBox(box);
    EXPECT_TRUE(none.GetSubVolumes().records.empty());
}

// ---------------------------------------------------------------- failures

TEST(RotationalFieldRenderer, AnInvalidAxisThrowsOnTheFirstDrawableCellAndLeavesNoFilter)
{
    auto bar = SteppedBar().Make();
    // Valid axes are 0, 1 and 2. The constructor accepts 3, and the error comes up during Render,
    // once there is a cell to draw.
    qnvRotationalFieldRenderer renderer(*bar, 10, 3, 0.9f, nullptr, 48);
    RecordingTarget target;
    qnvVertexDataVisualizer visualiser;
    // The lookup holds the address of this vector, so the vector has to outlive the Render call
    // that uses it.
    const std::vector<std::int32_t> marks = {0, 1};
    qnvVertexDataVisualizer::ChunkLookup lookup;
    lookup.marks = &marks;
    visualiser.SetChunkLookup(lookup);
    EXPECT_EQ(L"Invalid rotary axis in qnvRotationalFieldRenderer::RenderSubVolume!",
              MessageOf([&] { renderer.Render(visualiser, &target, RenderOptions::RenderOptions()); }));
    // Filters belong to one Render call. They must be taken off the triangle handler and the axis
    // builders on the way out of an exception as well, or later drawing would still go through
    // them.
    EXPECT_EQ(nullptr, renderer.GetTriangleHandler().GetFilter());
    for (std::int32_t a = 0; a < 3; ++a)
        EXPECT_EQ(nullptr, renderer.GetAxisBuilder(a).GetFilter());
    EXPECT_EQ(nullptr, renderer.GetActiveBuilder().GetFilter());
    EXPECT_TRUE(target.calls.empty());
}

TEST(RotationalFieldRenderer, TheRingsOfAnInvalidAxisThrowTheirOwnText)
{
    auto bar = SteppedBar().Make();
    qnvRenderTrianglesToAbstractHandler triangles;
    qnvRenderLinesToAbstractHandler lines;
    qnvTriangleStripBuilder strip(triangles);
    qnvPolylineBuilder polyline(lines);
    qnvRotationalAxisBuilder builder(*bar, 3, 0.9f, 48, strip, polyline, triangles, lines);
    // A square corner within the cell diagonal: the tangents meet at (1.1, 1.9).
    CellEdgePoint p, q;
    // P has its normal along the radius, so its tangent is the line radius = 1.9; the normal of Q
    // is axial, so its tangent is the line x = 1.1. P and Q are 0.14 apart, within the cell
    // diagonal of 0.25 * sqrt(2) = 0.35.
    p.x = 1.0f;
    p.y = 1.9f;
    p.normal2d[1] = 1.0f;
    q.x = 1.1f;
    q.y = 1.8f;
    q.normal2d[0] = 1.0f;
    q.walkEntry = 1;
    builder.SetCornerSearchDisabled(false);
    EXPECT_EQ(L"Invalid rotary axis in qnvRotationalFieldRenderer::RenderSubVolume!",
              MessageOf([&] { builder.ProcessSegment(p, q); }));
    // The corner is stored before the first piece is revolved, so it survives the exception.
    // DrawRings then has a ring to draw and fails with its own, shorter text.
    ASSERT_EQ(1u, builder.GetCorners().size());
    EXPECT_EQ(L"Invalid rotary axis in qnvRotationalFieldRenderer!", MessageOf([&] { builder.DrawRings(); }));
}

TEST(RotationalFieldRenderer, EveryCornerAboveTheAxisGetsARingOfLines)
{
    auto bar = SteppedBar().Make();
    qnvRenderTrianglesToAbstractHandler triangles;
    qnvRenderLinesToAbstractHandler lines;
    qnvTriangleStripBuilder strip(triangles);
    qnvPolylineBuilder polyline(lines);
    qnvRotationalAxisBuilder builder(*bar, 0, 0.9f, 48, strip, polyline, triangles, lines);
    CellEdgePoint p, q;
    p.x = 1.0f;
    p.y = 1.9f;
    p.normal2d[1] = 1.0f;
    q.x = 1.1f;
    q.y = 1.8f;
    q.normal2d[0] = 1.0f;
    q.walkEntry = 1;
    builder.ProcessSegment(p, q);
    ASSERT_EQ(1u, builder.GetCorners().size());
    EXPECT_FLOAT_EQ(1.1f, builder.GetCorners()[0].first);
    EXPECT_FLOAT_EQ(1.9f, builder.GetCorners()[0].second);
    // Two revolved pieces, P -> M and M -> Q.
    EXPECT_EQ(2u * 96u * 3u, triangles.GetVertexCount());
    builder.DrawRings();
    // A ring is 48 separate line segments with two end points each, 96 points for the one corner.
    EXPECT_EQ(2u * 48u, lines.GetPointCount());
    // Drawing uses the corners up, so a ring is not repeated when the next cells are processed
    // with the same builder.
    EXPECT_TRUE(builder.GetCorners().empty());
}

// ---------------------------------------------------------------- the turned bar

struct ProfileCheck
{
    double volume;
    double expected;
    std::size_t triangles;
};

// Volume of the revolved 48-gon of the nails' intervals (trapezoid weights over the axial nails).
double ExpectedVolume(const qnvRotationalField& field)
{
    const qnvTDexelField1d& nails = *field.radialNails;
    double sum = 0.0;
    for (std::int32_t k = 0; k < nails.GetCount(); ++k)
    {
        const qnvSurfaceElementList& nail = nails.GetNail(k);
        const double w = (k == 0 || k + 1 == nails.GetCount()) ? 0.5 : 1.0;
        // Elements come in pairs, the start and end of a stretch of material. The condition e + 1
        // < size ends the loop cleanly on an empty nail.
        for (std::size_t e = 0; e + 1 < nail.size(); e += 2)
        {
            // Height plus baseOffset is a radius. Radial nails can start below the axis, at -0.125
            // for the default bar, and that part is cut to 0 so that it does not add volume.
            const double a = std::max(0.0, double(nail[e].height + nails.baseOffset));
            const double b = std::max(0.0, double(nail[e + 1].height + nails.baseOffset));
            // (b * b - a * a) / 2 is the integral of r over the stretch, and the factor 2 pi
            // follows at the end. A stretch from 0 to 10 gives 50, thus 100 pi as its cross
            // section.
            sum += w * (b * b - a * a) / 2.0 * double(nails.scaling.spacing);
        }
    }
    // Area of a regular 48-gon relative to its circle, about 0.9971. The drawn body is a prism of
    // flat facets, so the plain circle volume would be 0.3 % too large.
    const double polygon = 48.0 / (2.0 * misc::kPi) * std::sin(2.0 * misc::kPi / 48.0);
    return 2.0 * misc::kPi * sum * polygon;
}

// The outer radius at an axial position, interpolated between the tops of
// the two neighbouring axial positions' nails.
double NailRadiusAt(const qnvTDexelField1d& nails, double x)
{
    const double u = (x - nails.scaling.origin) / nails.scaling.spacing;
    // Held to count - 2 so that nail k + 1 exists. At the last nail u is count - 1, which gives k
    // = count - 2 and t = 1, and so exactly the top of that nail.
    const std::int32_t k = std::max(0, std::min(nails.GetCount() - 2, static_cast<std::int32_t>(std::floor(u))));
    const auto top = [&](std::int32_t n)
    {
        const qnvSurfaceElementList& nail = nails.GetNail(n);
        // The last element is the outermost surface; a nail without material counts as radius 0.
        return nail.empty() ? 0.0 : double(nail.back().height + nails.baseOffset);
    };
    const double t = u - double(k);
    return (1.0 - t) * top(k) + t * top(k + 1);
}

// The block edge the rotational field instance gives its renderer.
std::int32_t InstanceEdge(const qnvRotationalField& field)
{
    // The radial nails are counted along the axis: 161 / 10 = 16 against 43 / 10 = 4 gives 16 for
    // the default bar. The inner maximum with 1 keeps the edge from becoming 0 for short fields.
    return std::max(std::max(field.radialNails->GetCount() / 10, 1), field.axialNails->GetCount() / 10);
}

TEST(RotationalFieldRenderer, TheTurnedBarEnclosesTheVolumeOfItsNails)
{
    struct Case
    {
        rotationalrendertest::SteppedBar spec;
        bool stepped;
    };
    const Case cases[] = {{SteppedBar(), false}, {SteppedBar(), true}, {SteppedBar::TurnedCylinder(), true}};
    for (const Case& c : cases)
    {
        const SteppedBar& spec = c.spec;
        auto bar = spec.Make(c.stepped);
        qnvRotationalFieldRenderer renderer(*bar, InstanceEdge(*bar), 0, 0.9f, nullptr, 48);
        RecordingTarget target;
        renderer.Render(&target, RenderOptions::RenderOptions());
        const double expected = ExpectedVolume(*bar);
        // The sign of the sum depends on the winding, so its size is compared. The formula needs a
        // closed surface, so a missing face or a gap between blocks also shows up here.
        EXPECT_NEAR(expected, std::fabs(target.Volume()), 0.01 * expected)
            << "length " << spec.length << ", stepped " << c.stepped;
        // The outer surface: every vertex off the end faces and the shoulder lies
        // on the profile's radius, by the bar's own profile and by the nails.
        if (!c.stepped)
            continue;
        // The unstepped bar has left the loop by now: its nails end at 10.375, the end of the
        // radial field, and not on the radii that RadiusAt gives.
        std::size_t outer = 0, cone = 0;
        const float margin = spec.spacing;
        for (const auto& g : target.groups)
            for (const ArdevalUtil::qnvTriangleVertex& v : g.second.triangles)
            {
                const float x = v.position[0];
                // Vertices sit on the corners of the 48-gon, where the distance from the axis is
                // the full profile radius. Points inside a facet would lie closer in.
                const float r = std::hypot(v.position[1], v.position[2]);
                if (x < margin || x > spec.length - margin || std::fabs(x - spec.step) < margin || r < 2.0f * margin)
                    continue;
                ++outer;
                // Counts vertices on the chamfer, between 195.5 and 199.5 for the turned cylinder.
                // Without a chamfer the limit lies past the end of the bar and the count stays 0.
                cone += x > spec.length - spec.chamfer + margin ? 1 : 0;
                EXPECT_NEAR(spec.RadiusAt(x), r, spec.spacing) << x;
                EXPECT_NEAR(NailRadiusAt(*bar->radialNails, x), r, spec.spacing) << x;
            }
        EXPECT_GT(outer, 1000u);
        if (spec.chamfer > 0.0f)
        {
            EXPECT_GT(cone, 100u);
        }
    }
}

TEST(RotationalFieldRenderer, TheThreeAxesGiveTheSameTrianglesCyclicallyExchanged)
{
    auto bar = SteppedBar::TurnedCylinder().Make();
    std::vector<std::vector<std::array<float, 3>>> positions(3);
    for (std::int32_t axis = 0; axis < 3; ++axis)
    {
        qnvRotationalFieldRenderer renderer(*bar, InstanceEdge(*bar), axis, 0.9f, nullptr, 48);
        RecordingTarget target;
        renderer.Render(&target, RenderOptions::RenderOptions());
        // In group order (the same blocks for every axis), mapped back to the X system.
        for (const auto& g : target.groups)
            for (const ArdevalUtil::qnvTriangleVertex& v : g.second.triangles)
            {
                const float* p = v.position;
                // Axis 1 stores a point (a, u, v) as (v, a, u) and axis 2 as (u, v, a); the index
                // orders below undo this.
                if (axis == 0)
                    positions[0].push_back({p[0], p[1], p[2]});
                else if (axis == 1)
                    positions[1].push_back({p[1], p[2], p[0]});
                else
                    positions[2].push_back({p[2], p[0], p[1]});
            }
    }
    ASSERT_FALSE(positions[0].empty());
    ASSERT_EQ(positions[0].size(), positions[1].size());
    ASSERT_EQ(positions[0].size(), positions[2].size());
    for (std::size_t k = 0; k < positions[0].size(); ++k)
        for (int c = 0; c < 3; ++c)
        {
            // Compared without tolerance, since changing the axis reorders coordinates and must
            // not recompute them. The match by index k relies on the target's map, which is sorted
            // by group id.
            ASSERT_EQ(positions[0][k][c], positions[1][k][c]) << k;
            ASSERT_EQ(positions[0][k][c], positions[2][k][c]) << k;
        }
}

TEST(RotationalFieldRenderer, TheSectionClosesTheCutWithTwoFacesPerTriangle)
{
    const ScopedSetting<std::int32_t> section(&qnvEngineDebug::m_TurningSection, 1);
    auto bar = SteppedBar().Make(false);
    // An edge of 1000 exceeds both nail counts, so there is a single block and one group holds the
    // shell together with the section faces.
    qnvRotationalFieldRenderer renderer(*bar, 1000, 0, 0.9f, nullptr, 48);
    ASSERT_EQ(1u, renderer.GetSubVolumes().records.size());
    RecordingTarget target;
    renderer.Render(&target, RenderOptions::RenderOptions());
    const auto& triangles = target.groups[renderer.GetTrianglesGroup(0, 0)].triangles;
    // Section triangles: all three corners in the plane of the cut with its axis normal.
    const auto inPlane = [&](std::size_t t, int normalAxis)
    {
        for (std::size_t v = t; v < t + 3; ++v)
            for (int c = 0; c < 3; ++c)
                if (triangles[v].normal[c] != (c == normalAxis ? 1.0f : 0.0f) ||
                    (c == normalAxis && triangles[v].position[c] != 0.0f))
                    return false;
        return true;
    };
    std::size_t first = 0, second = 0;
    for (std::size_t t = 0; t + 2 < triangles.size(); t += 3)
    {
        // The table runs from +Y through -Z and -Y to +Z, leaving out the quarter where Y and Z
        // are both positive. The face at its end lies in Y = 0 and the one at its start in Z = 0,
        // with normals pointing into the open quarter.
        first += inPlane(t, 1) ? 1 : 0;
        second += inPlane(t, 2) ? 1 : 0;
    }
    EXPECT_GT(first, 0u);
    EXPECT_EQ(first, second);
    // The 3 pi / 2 body closed by both faces: three quarters of the revolved volume.
    // The 3 pi / 2 body closed by both faces: 48 steps of 3 pi / 96 each.
    const double expected =
        ExpectedVolume(*bar) * std::sin(1.5 * misc::kPi / 48.0) / std::sin(2.0 * misc::kPi / 48.0);
    // The ratio of sines is 0.7509, slightly over three quarters: the same 48 steps over a smaller
    // angle follow the circle more closely.
    EXPECT_NEAR(expected, std::fabs(target.Volume()), 0.01 * expected);
}

TEST(RotationalFieldRenderer, ClipDisplayDrawsNoCellOutsideTheRange)
{
    const ScopedSetting<bool> clip(&qnvEngineDebug::m_ClipDisplay, true);
    const ScopedSetting<float> lo(&qnvEngineDebug::m_DisplayMinX, 10.0f);
    const ScopedSetting<float> hi(&qnvEngineDebug::m_DisplayMaxX, 30.0f);
    auto bar = SteppedBar().Make();
    qnvRotationalFieldRenderer renderer(*bar, 16, 0, 0.9f, nullptr, 48);
    RecordingTarget target;
    renderer.Render(&target, RenderOptions::RenderOptions());
    ASSERT_GT(target.TriangleCount(), 0u);
    for (const auto& g : target.groups)
        for (const ArdevalUtil::qnvTriangleVertex& v : g.second.triangles)
        {
            EXPECT_GE(v.position[0], 10.0f - 1e-4f);
            // The upper side allows one nail spacing more, because a cell that begins at the limit
            // may still be drawn to its far edge. The 1e-4 covers rounding.
            EXPECT_LE(v.position[0], 30.0f + 0.25f + 1e-4f);
        }
}

TEST(RotationalFieldRenderer, AHiddenChunkRemovesItsTriangles)
{
    auto bar = SteppedBar().Make();
    for (std::int32_t k = 0; k < bar->radialNails->GetCount(); ++k)
        for (qnvSurfaceElement& e : bar->radialNails->GetNail(k))
            e.vertexData.chunkId = 0;
    for (std::int32_t k = 0; k < bar->axialNails->GetCount(); ++k)
        for (qnvSurfaceElement& e : bar->axialNails->GetNail(k))
            e.vertexData.chunkId = 0;
    // Local chunk 0 maps to global chunk 0. The marks set further down are read per chunk, and 1
    // hides it.
    const std::vector<std::int32_t> globals = {0};
    qnvVertexDataVisualizer visualiser;
    qnvVertexDataVisualizer::ChunkLookup lookup;
    lookup.localToGlobal = &globals;
    visualiser.SetChunkLookup(lookup);
    RecordingTarget shown;
    qnvRotationalFieldRenderer a(*bar, 16, 0, 0.9f, nullptr, 48);
    a.Render(visualiser, &shown, RenderOptions::RenderOptions());
    ASSERT_GT(shown.TriangleCount(), 0u);
    // Every chunk hidden.
    const std::vector<std::int32_t> hidden = {1};
    lookup.marks = &hidden;
    visualiser.SetChunkLookup(lookup);
    RecordingTarget target;
    // A second renderer starts with all its blocks marked. Rendering with the first one again
    // would rebuild nothing, as no nail or mark has changed since.
    qnvRotationalFieldRenderer b(*bar, 16, 0, 0.9f, nullptr, 48);
    b.Render(visualiser, &target, RenderOptions::RenderOptions());
    EXPECT_LT(target.TriangleCount(), shown.TriangleCount());
}

TEST(RotationalFieldRenderer, VertexBuffersNeedTheSettingAndGLAboveLevelOne)
{
    // No context is current here: level 0, never buffers.
    const ScopedSetting<bool> on(&qnvEngineDebug::m_UseVBOs5Axis, true);
    // Compared with the level instead of plain false, so the check also holds when a context
    // happens to be current.
    EXPECT_EQ(ArdevalUtil::qnGLFunctions::GetVersionLevel() > 1, qnvRotationalFieldRenderer::UseVertexBuffers());
    const ScopedSetting<bool> off(&qnvEngineDebug::m_UseVBOs5Axis, false);
    EXPECT_FALSE(qnvRotationalFieldRenderer::UseVertexBuffers());
}
} // namespace rotational_field_renderer_test
