// The mesh-tool simulation of one move, case by case: the flush before a
// mesh cut, the five-axis tolerance and the flush trackers of a buffered
// move, the last cut that spares the full-volume subtraction, the 3-axis
// stock's turning moves, check runs of turning moves, the rows of one
// division, a cut of X nails alone, turned material in the face marking and
// under a straddling tool, the silhouette normals and a refused face of the
// decomposition.
// OpenMesh's property arrays grow by a copy of a default vector, which g++
// reports once it is inlined here (clang does not); this unit compiles alone.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include "DiagnosticsTestSupport.h"
#include "MeshToolStepSupport.h"
#include "ScopedSettingSupport.h"
#include "SettingsTestSupport.h"
#include "turning/MillTurnStockSupport.h"

#include <qnArdevalCore/diagnostics/qnvBenchmarkTimers.h>
#include <qnArdevalCore/diagnostics/qnvDebugStatistics.h>
#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/meshcut/qnvConvexMeshDecomposer.h>
#include <qnArdevalCore/meshcut/qnvMeshToolElementMesh.h>
#include <qnArdevalCore/meshcut/qnvMeshToolFaceMarking.h>
#include <qnArdevalCore/meshcut/qnvMeshToolSimulation.h>
#include <qnArdevalCore/meshcut/qnvMeshToolStepBuffer.h>
#include <qnArdevalCore/meshcut/qnvMeshToolSweep.h>
#include <qnArdevalCore/meshproc/qnvOpenMeshHelpers.h>
#include <qnArdevalCore/simulation/LastCutTracker.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvInitStockGeometry.h>
#include <qnArdevalCore/stock/qnvListSurface.h>
#include <qnArdevalCore/tooltrace/qnvToolTrace.h>
#include <qnArdevalCore/turning/qnvUpdatedRotationalFieldInstance.h>

#include <SolidIntersection/Intersectors/qnvExtFieldIntersectionStructure.h>
#include <SolidIntersection/Intersectors/qnvIntersectionStructure.h>
#include <SolidIntersection/Intersectors/qnvMillingMap.h>
#include <SolidIntersection/Intersectors/qnvNailCallback.h>

#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <functional>
#include <string>
#include <vector>

namespace mesh_tool_simulation_cases_test
{
namespace
{
using namespace Ardeval;
using meshtoolstep::Frame;
using meshtoolstep::Point;
using meshtoolstep::Quat;
using settingstest::ScopedSetting;
namespace sim = qnvMeshToolSimulation;
using Result = qnvMoveIntersection::Result;

// Install's map keys and the parameters RunMove passes both come from this one id, so it must stay
// shared: with two different ids a move would look under a key where no tool mesh was installed.
constexpr std::uint64_t kElement = (std::uint64_t(9) << 32) | 2u;
// Bit values tested in Result::flags. Other bits can be set as well, such as the 64 checked in the
// turning test, so most checks mask with these before comparing. The "bit 2 alone" trace further
// down means the value 4.
constexpr std::uint32_t kChanged = 1u, kBuffered = 2u, kNotWithTolerance = 4u;

// Declared without a body on purpose of the two specializations below: a call with another stock
// type compiles but fails to link. The two stocks keep their per-division structures behind
// different getters, and this hides that from EntryOf and Install.
template <class TStock> MillingMap& MapOf(TStock& stock, const FieldInterleaving& il);
template <> MillingMap& MapOf(qnvExtFieldWorkpiece& stock, const FieldInterleaving& il)
{
    return stock.GetExtFieldStructures().Get(il).GetMillingMap();
}
template <> MillingMap& MapOf(qnvFieldWorkpiece& stock, const FieldInterleaving& il)
{
    return stock.GetFieldStructures().Get(il).GetMillingMap();
}

// Returns a reference into the map of one division, so callers can fill an entry before a move and
// read its step buffer and tolerance after it. Install relies on the index operator supplying an
// entry for a key that is not there yet.
template <class TStock> MillingMapEntry& EntryOf(TStock& stock, const FieldInterleaving& il)
{
    MillingMapKey key;
    key.id = ToolElementUniqueId::FromElementId(kElement);
    return MapOf(stock, il)[key];
}

template <class TStock>
void Install(TStock& stock, int divisions, const meshtoolstep::Triangles& tool, bool withTolerance = true,
             float tolerance = 0.01f)
{
    // Each division looks up its own milling map, so a tool installed for division 0 alone would
    // leave the others without a mesh. The mesh and the sweep mesh come from separate MakeToolMesh
    // calls, made anew for each division.
    for (int k = 0; k < divisions; ++k)
    {
        MillingMapEntry& entry = EntryOf(stock, FieldInterleaving(divisions, k));
        entry.mesh = meshtoolstep::MakeToolMesh(tool, withTolerance, tolerance);
        entry.sweepMesh = meshtoolstep::MakeToolMesh(tool, withTolerance, tolerance);
    }
}

std::unique_ptr<qnvExtFieldWorkpiece> Block(int divisions, const meshtoolstep::Triangles& tool, bool withTolerance = true,
                                            float tolerance = 0.01f)
{
    // The top face lies at z = 10 and the nails stand 0.25 apart. Most of the moves below take
    // their heights from that: z = 12 or 20 starts above the material, z = 8 or 9 ends inside it.
    auto stock = meshtoolstep::MakeBlockStock({0, 0, 0}, {16, 16, 10}, 0.25f);
    if (divisions > 1)
        stock->SetInterleaving(std::uint64_t(divisions), true);
    // The tool goes in after the interleaving is set, with the same division count. A move must
    // later be run with that count too, because the entries are filed under
    // FieldInterleaving(divisions, k).
    Install(*stock, divisions, tool, withTolerance, tolerance);
    return stock;
}

using Adjust = std::function<void(sim::Parameters&)>;

// Every division on a thread of its own, as the parallel move simulation runs them.
Result RunMove(qnvWorkpiece& stock, const Frame& s, const Frame& e, int divisions, const Adjust& adjust = Adjust())
{
    // One trace on the caller's stack serves all threads through a const pointer. It outlives them
    // because the parallel region ends with a barrier before this function returns.
    const qnvGeneralLinearToolTrace trace(s, e);
    Result merged;
    std::exception_ptr error;
#pragma omp parallel num_threads(divisions)
    {
        // An exception may not leave an OpenMP parallel region; it would end the program. Each
        // thread therefore catches its own and hands it over through the shared error variable.
        try
        {
            sim::Parameters p;
            p.piece.trace = &trace;
            p.elementId = kElement;
            // The thread number is used as the division index, so the rows are fully covered when
            // the team has exactly as many threads as there are divisions.
            p.interleaving = FieldInterleaving(divisions, omp_get_thread_num());
            p.stock = &stock;
            p.stamp.moveIndex = 5;
            p.toolTolerance = 1e-4f;
            // The hook runs after the defaults, so a test can override any of them, the move index
            // 5 included. It is called once in every thread, possibly at the same time, so what it
            // captures must stand concurrent use.
            if (adjust)
                adjust(p);
            const Result r = sim::SimulateMove(p);
#pragma omp critical(meshToolSimulationCasesMerge)
            // The simulation itself runs outside the lock and only the merge is serialized. The
            // catch block uses the same critical name, so merging a result and storing an error
            // exclude each other as well.
            merged.Merge(r);
        }
        catch (...)
        {
#pragma omp critical(meshToolSimulationCasesMerge)
            error = std::current_exception();
        }
    }
    // Rethrown once the threads have joined, so that the test framework sees the exception on the
    // test's own thread. If several divisions fail, the last one stored is reported.
    if (error)
        std::rethrow_exception(error);
    return merged;
}

Frame At(float x, float y, float z, const Quat& q = Quat())
{
    return Frame(Point(x, y, z), q);
}

Quat AboutX(float degrees)
{
    return Quat::FromAxisAngle(degrees, 1, 0, 0);
}

// One instance is shared by the threads of all divisions, hence the atomic counter. It counts
// calls and ignores the arguments, which is enough to tell whether a check run met material.
class CountingCallback : public qnvNailCallbackDoNothing
{
public:
    void OnNail(std::int32_t, std::int32_t, float, float, const qnvVertexData*, const qnvVertexData*, std::int32_t,
                float, float, const qnvVertexData*, const qnvVertexData*, std::int32_t) override
    {
        ++calls;
    }
    std::atomic<int> calls{0};
};

TEST(MeshToolSimulationCases, AFlushBeforeAMeshCutIsLoggedAndCounted)
{
    const ScopedSetting<bool> show(&qnvEngineDebug::m_ShowDebugMessages, true);
    const ScopedSetting<bool> flushing(&qnvEngineDebug::m_DebugFlushing, true);
    const auto tool = meshtoolstep::BallEnd(2.0f, 8.0f, 16, 4);
    auto stock = Block(1, tool);
    const auto flushCheck = [](sim::Parameters& p) { p.flush.flushCheck = true; };
    std::vector<std::string> flushed;
    // The statistics are global to the process and may already hold counts from earlier tests, so
    // the check at the end compares against this starting value instead of an absolute number.
    const std::uint32_t before = qnvCollisionFlushStats::Global().Get(qnvCollisionFlushStats::BeforeMesh);
    {
        settingstest::DebugCapture capture;
        // In the air: nothing is cut, so nothing is flushed.
        RunMove(*stock, At(5, 5, 20), At(9, 5, 20), 1, flushCheck);
        // The move goes from 2 above the block's top to 2 below it, so it does cut. One flush is
        // expected for each of the three nail directions, which gives the three lines and the
        // three counts; the 5 in the text is the move index set by RunMove.
        RunMove(*stock, At(5, 5, 12), At(9, 5, 8), 1, flushCheck);
        // Other debug messages may be captured along with the flush lines, so only texts that
        // begin with "Flushed" are kept. The capture has to be read inside this block, while it
        // still exists.
        for (const std::string& line : diagtest::DebugLineTexts(capture.Text()))
            if (line.rfind("Flushed", 0) == 0)
                flushed.push_back(line);
    }
    EXPECT_EQ((std::vector<std::string>{"Flushed for move 5, mesh cutting, nails 0",
                                        "Flushed for move 5, mesh cutting, nails 1",
                                        "Flushed for move 5, mesh cutting, nails 2"}),
              flushed);
    EXPECT_EQ(before + 3u, qnvCollisionFlushStats::Global().Get(qnvCollisionFlushStats::BeforeMesh));
}

TEST(MeshToolSimulationCases, FiveAxisToleranceAndTheFlushTrackersOfABufferedMove)
{
    const auto tool = meshtoolstep::BallEnd(2.0f, 8.0f, 16, 4);
    struct Case
    {
        float setting;
        float expected;
    };
    // The record's own tolerance is 0.03.
    for (const Case c : {Case{0.05f, 0.05f}, Case{0.0f, 0.0f}, Case{-1.0f, 0.03f}})
    {
        SCOPED_TRACE(c.setting);
        // The general setting wins whenever it is zero or more: 0.05 and 0 are taken as they are.
        // A negative value means "not set", so -1 leaves the 0.03 with which the mesh was made.
        const ScopedSetting<float> general(&qnvEngineDebug::m_GeneralMeshToolTolerance, c.setting);
        auto stock = Block(1, tool, true, 0.03f);
        const FieldInterleaving il(1, 0);
        // The tolerance 0 is taken in the air, where no step is made.
        const bool air = c.setting == 0.0f;
        // The 15 degree turn between the two frames is what makes this a buffered move; the
        // straight cut at the end of this test reports no kBuffered. At z = 30 the tool stays well
        // above the top at 10, so the air case must buffer nothing.
        const Result r = RunMove(*stock, At(5, 5, air ? 30.0f : 9.0f), At(8, 5, air ? 30.0f : 9.0f, AboutX(15)), 1);
        EXPECT_EQ(c.expected, EntryOf(*stock, il).stepBuffer.GetTolerance());
        for (int d = 0; d < 3; ++d)
        {
            const MoveIntersectionFlushTracker& tracker = stock->GetIntersectionData(d, il);
            EXPECT_EQ(!air, (r.flags & kBuffered) != 0);
            // Either field counts as a registration. In the air case both must still be clear,
            // which shows that the trackers are touched only when steps were really buffered.
            EXPECT_EQ(!air, tracker.planeSet || tracker.flushNeeded) << "registered when buffered, direction " << d;
        }
    }
    {
        SCOPED_TRACE("a three-axis cut buffers nothing and registers nothing");
        auto stock = Block(1, tool);
        const Result r = RunMove(*stock, At(5, 5, 12), At(9, 5, 8), 1);
        // Masking with both bits and comparing with kChanged checks two things at once: the change
        // was reported and the buffered bit is clear.
        EXPECT_EQ(kChanged, r.flags & (kChanged | kBuffered));
        for (int d = 0; d < 3; ++d)
        {
            const MoveIntersectionFlushTracker& tracker = stock->GetIntersectionData(d, FieldInterleaving(1, 0));
            EXPECT_FALSE(tracker.planeSet || tracker.flushNeeded) << d;
        }
    }
}

TEST(MeshToolSimulationCases, ALastCutAtTheStartSparesTheFullVolume)
{
    const auto ball = meshtoolstep::BallEnd(2.0f, 8.0f, 16, 4);
    // Both runs make the same two moves, the second starting where the first ended. Only the
    // tracker differs. The untracked run must still do the subtraction, which shows that the first
    // RunMove alone does not record the last cut.
    for (const bool tracked : {false, true})
    {
        SCOPED_TRACE(tracked);
        auto stock = Block(1, ball);
        RunMove(*stock, At(5, 5, 8), At(9, 5, 8), 1);
        if (tracked)
            stock->GetExtFieldStructures().Get(FieldInterleaving(1, 0)).GetLastCutTracker().SetLastCut(kElement, 0.0f,
                                                                                                      At(9, 5, 8));
        // Cleared after the first move, whose own full-volume subtraction would otherwise be
        // counted with that of the second.
        ClearProfileTable();
        RunMove(*stock, At(9, 5, 8), At(11, 8, 8), 1);
        EXPECT_EQ(tracked, GetProfileEntry("MT full volume subtraction").Calls == 0);
    }
    {
        SCOPED_TRACE("an already cut start whose faces facing the move meet nothing: bit 2 alone, no box");
        for (const bool withTolerance : {true, false})
        {
            // A cube that starts half in the block (the tracker says it was cut) and rises.
            auto stock = Block(1, meshtoolstep::Cube(1.0f), withTolerance);
            // The tracker is filled by hand with exactly the start frame of the move that follows,
            // so the start volume counts as already cut although no move has removed it. Any
            // material missing afterwards must then come from the sweep.
            stock->GetExtFieldStructures().Get(FieldInterleaving(1, 0)).GetLastCutTracker().SetLastCut(
                kElement, 0.0f, At(5.1f, 5.1f, 9.2f));
            const auto before = meshtoolstep::ReadNails(*stock);
            const Result r = RunMove(*stock, At(5.1f, 5.1f, 9.2f), At(5.1f, 5.1f, 13.0f), 1);
            // The flag for a mesh without tolerance is reported even when nothing is cut, so a
            // result with flags other than zero does not by itself mean a change. The changed box
            // stays uninitialized in both cases.
            EXPECT_EQ(withTolerance ? 0u : kNotWithTolerance, r.flags);
            EXPECT_FALSE(r.changedBox.IsInitialized());
            EXPECT_TRUE(before == meshtoolstep::ReadNails(*stock));
        }
    }
}

// Lists the nail heights row by row with x running fastest, measured from the field's base and not
// in world z. That is enough here, since the lists compared come from fields set up alike.
std::vector<float> Tops(const qnvFieldWorkpiece& field)
{
    std::vector<float> tops;
    const qnvHeightField2d& h = field.GetHeightField();
    for (int j = 0; j < h.GetCountY(); ++j)
        for (int i = 0; i < h.GetCountX(); ++i)
            tops.push_back(field.GetNail(i, j).height);
    return tops;
}

// The oracle of the 3-axis stock: the tool's triangles at 1,000 poses per
// move, each over the nails under it; per nail the lowest point met and the
// steepness of the surface there.
struct CastTops
{
    // Indexed as i + j * nx. The start value 3e38 marks a nail that no triangle came over; the
    // comparison later clamps it to the stock's top, which is what an uncut nail should show.
    std::vector<float> lowest;
    // The size of the unit normal's z part: 1 for a level face, near 0 for a wall along the nail.
    // It starts at 1 so that a nail never met does not count as steep.
    std::vector<float> upright;
};

CastTops CastLowest(const qnvHeightField2d& h, const meshtoolstep::Triangles& tool,
                    const std::vector<std::pair<Point, Point>>& moves, int poses)
{
    const auto& sx = h.GetScalingX();
    const auto& sy = h.GetScalingY();
    const int nx = h.GetCountX(), ny = h.GetCountY();
    CastTops cast{std::vector<float>(std::size_t(nx) * std::size_t(ny), 3e38f),
                  std::vector<float>(std::size_t(nx) * std::size_t(ny), 1.0f)};
    for (const auto& m : moves)
        for (int k = 0; k <= poses; ++k)
        {
            // Poses 0 to `poses` inclusive, so both ends of the move are cast and 1000 gives 1001
            // positions. The tool is only shifted and never turned, so this serves moves with the
            // identity orientation alone.
            const Point at = m.first + (m.second - m.first) * (float(k) / float(poses));
            for (const auto& f : tool.faces)
            {
                const Point a = tool.points[f[0]] + at, b = tool.points[f[1]] + at, c = tool.points[f[2]] + at;
                // Twice the signed area of the triangle seen along z. Zero means a face standing
                // parallel to the nails: it has no single height over a nail, and the weights
                // below would divide by zero.
                const double area = double(b.x - a.x) * (c.y - a.y) - double(b.y - a.y) * (c.x - a.x);
                if (area == 0.0)
                    continue;
                const Point n = (b - a).Cross(c - a);
                const float up = std::fabs(n.z) / std::sqrt(n.Dot(n));
                // Narrows the loops to the nails inside the triangle's bounding box, clamped to
                // the grid. With origin 0 and spacing 0.25, a triangle from x = 1.1 to 1.6 gives
                // ceil(4.4) = 5 and floor(6.4) = 6, the nails at 1.25 and 1.5.
                const int i0 = std::max(0, int(std::ceil((std::min({a.x, b.x, c.x}) - sx.origin) / sx.spacing)));
                const int i1 = std::min(nx - 1, int(std::floor((std::max({a.x, b.x, c.x}) - sx.origin) / sx.spacing)));
                const int j0 = std::max(0, int(std::ceil((std::min({a.y, b.y, c.y}) - sy.origin) / sy.spacing)));
                const int j1 = std::min(ny - 1, int(std::floor((std::max({a.y, b.y, c.y}) - sy.origin) / sy.spacing)));
                for (int j = j0; j <= j1; ++j)
                    for (int i = i0; i <= i1; ++i)
                    {
                        const double x = sx.origin + double(i) * sx.spacing, y = sy.origin + double(j) * sy.spacing;
                        // Barycentric weights of the nail's foot point. Dividing by the signed
                        // area makes them positive inside for either winding of the projected
                        // face, so upper and lower faces need no separate treatment.
                        const double wa = ((b.x - x) * (c.y - y) - (b.y - y) * (c.x - x)) / area;
                        const double wb = ((c.x - x) * (a.y - y) - (c.y - y) * (a.x - x)) / area;
                        const double wc = 1.0 - wa - wb;
                        // Zero weights are accepted, so a nail right on a shared edge is met by
                        // both faces. A gap there would be an error, while a double hit does no
                        // harm because only the lowest height is kept.
                        if (wa < 0.0 || wb < 0.0 || wc < 0.0)
                            continue;
                        const float z = float(wa * a.z + wb * b.z + wc * c.z);
                        const std::size_t n2 = std::size_t(i) + std::size_t(j) * std::size_t(nx);
                        // Height and steepness are replaced together, so the steepness belongs to
                        // the face that set the lowest point. On an exact tie the face met first
                        // stays.
                        if (z < cast.lowest[n2])
                        {
                            cast.lowest[n2] = z;
                            cast.upright[n2] = up;
                        }
                    }
            }
        }
    return cast;
}

TEST(MeshToolSimulationCases, ThreeAxisTopsMatchTheToolMeshCastAtAThousandPoses)
{
    struct Shape
    {
        const char* name;
        meshtoolstep::Triangles triangles;
    };
    // A ball end of about 2,000 triangles and a torus end, both reaching above the stock.
    const Shape shapes[] = {{"ball end", meshtoolstep::BallEnd(3.0f, 10.0f, 40, 24)},
                            {"torus end", meshtoolstep::TorusEnd(3.0f, 1.0f, 10.0f, 40, 8)}};
    const std::vector<std::pair<Point, Point>> moves = {
        {Point(4, 5, 12), Point(11, 7, 8)}, {Point(11, 7, 8), Point(6, 11, 7.5f)}, {Point(6, 11, 7.5f), Point(12, 12, 9)}};
    for (const Shape& shape : shapes)
    {
        SCOPED_TRACE(shape.name);
        qnvFieldWorkpiece field;
        field.InitializeFromGeometry(qnvInitStockCube(Point(0, 0, 0), Point(16, 16, 10)), 0.0f,
                                     qnvFieldWorkpiece::Box(), 0.25f, qnvFieldWorkpiece::Box());
        Install(field, 1, shape.triangles);
        float longest = 0.0f;
        for (const auto& m : moves)
        {
            RunMove(field, At(m.first.x, m.first.y, m.first.z), At(m.second.x, m.second.y, m.second.z), 1);
            const Point d = m.second - m.first;
            // The longest move sets the largest distance between two poses. The first one, (7, 2,
            // -4), has length 8.31, so a step is about 0.0083 and the bound becomes 0.01 + 0.0083
            // + 0.001 = 0.0193.
            longest = std::max(longest, std::sqrt(d.Dot(d)));
        }
        const qnvHeightField2d& h = field.GetHeightField();
        const CastTops cast = CastLowest(h, shape.triangles, moves, 1000);
        // The mesh's own tolerance, the pose step, float noise.
        const float bound = 0.01f + longest / 1000.0f + 1e-3f;
        int checked = 0, failed = 0, steep = 0;
        float worst = 0.0f;
        for (int j = 0; j < h.GetCountY(); ++j)
            for (int i = 0; i < h.GetCountX(); ++i)
            {
                const std::size_t n = std::size_t(i) + std::size_t(j) * std::size_t(h.GetCountX());
                // The cast knows nothing of the stock, so its result is limited to the block's z
                // range 0 to 10. A nail that was not met goes from 3e38 to 10, a point below the
                // block to 0.
                const float expected = std::max(0.0f, std::min(10.0f, cast.lowest[n]));
                const float top = std::min(10.0f, h.GetBaseHeight() + field.GetNail(i, j).height);
                // Where the surface stands within 10 degrees of the nail, a pose
                // step moves the lowest point by more than the bound.
                if (cast.lowest[n] < 10.0f && cast.upright[n] < 0.17f)
                {
                    // Only nails that were really cut can be skipped as steep, and 0.17 is about
                    // sin 10 degrees. Uncut nails stay in the check, so a cut beyond the tool's
                    // reach is still noticed.
                    ++steep;
                    continue;
                }
                ++checked;
                const float miss = std::fabs(top - expected);
                worst = std::max(worst, miss);
                failed += miss > bound;
            }
        // Keeps the comparison from passing on too little: at 0.25 spacing the 16 by 16 field has
        // some 4,000 nails, of which more than half must be compared and less than a twentieth of
        // that number skipped.
        EXPECT_GT(checked, 2000);
        EXPECT_LT(steep, checked / 20);
        EXPECT_EQ(0, failed) << "worst miss " << worst << ", bound " << bound;
    }
}

TEST(MeshToolSimulationCases, ATurningMoveOnTheThreeAxisStockIsSweptWithItsStartOrientation)
{
    // An off-centre box, so that its orientation shows in the cut.
    const auto tool = meshtoolstep::BoxTool(Point(0, -1, 0), Point(2, 1, 6));
    const auto cut = [&](const Quat& start, const Quat& end)
    {
        auto field = std::make_unique<qnvFieldWorkpiece>();
        field->InitializeFromGeometry(qnvInitStockCube(Point(0, 0, 0), Point(16, 16, 10)), 0.0f,
                                      qnvFieldWorkpiece::Box(), 0.25f, qnvFieldWorkpiece::Box());
        Install(*field, 1, tool);
        // The plunge keeps the start orientation at both ends, so only the sideways move after it
        // can turn. Any difference between two results therefore comes from the orientations of
        // that second move.
        RunMove(*field, At(4, 8, 12, start), At(4, 8, 8, start), 1);
        RunMove(*field, At(4, 8, 8, start), At(11, 8, 8, end), 1);
        return Tops(*field);
    };
    const std::vector<float> turning = cut(AboutX(10), Quat::FromAxisAngle(40, 0, 1, 0));
    const std::vector<float> kept = cut(AboutX(10), AboutX(10));
    // Compared for exact equality: the end orientation must have no influence at all, not merely a
    // small one. The check after it guards against a cut in which the orientation does not show,
    // where this one would pass for nothing.
    EXPECT_TRUE(turning == kept);
    EXPECT_FALSE(turning == cut(AboutX(-30), AboutX(-30))) << "the start orientation matters";
}

TEST(MeshToolSimulationCases, ACheckRunOfATurningMoveChangesNothingAndReportsTheMaterialMet)
{
    for (const int divisions : {1, 4})
    {
        SCOPED_TRACE(divisions);
        auto stock = Block(divisions, meshtoolstep::BallEnd(2.0f, 8.0f, 16, 4));
        CountingCallback callback;
        const auto before = meshtoolstep::ReadNails(*stock);
        const Result r = RunMove(*stock, At(5, 5, 9), At(9, 6, 9, AboutX(20)), divisions,
                                 [&](sim::Parameters& p)
                                 {
                                     // With material removal off, kChanged reports that the tool
                                     // met material, not that a nail was altered. That is why the
                                     // flag is expected below although the nails read before and
                                     // after must be equal.
                                     p.removesMaterial = false;
                                     p.full = true;
                                     p.nailCallback = &callback;
                                 });
        EXPECT_EQ(kChanged, r.flags & (kChanged | kBuffered));
        EXPECT_GT(callback.calls.load(), 0);
        EXPECT_TRUE(before == meshtoolstep::ReadNails(*stock));
        // The move turns by 20 degrees, which would be buffered in a cutting run. A check run must
        // leave no steps behind, or a later flush could cut with them.
        EXPECT_TRUE(EntryOf(*stock, FieldInterleaving(divisions, 0)).stepBuffer.GetSteps().empty());
    }
}

TEST(MeshToolSimulationCases, FiveAxisInTurningModeOnFourDivisionsReturns)
{
    const ScopedSetting<int> meshTools(&qnvEngineDebug::m_MeshTools, 2);
    auto stock = Block(4, meshtoolstep::BallEnd(0.1f, 2.0f, 12, 3));
    stock->GetTurningSpindleState().mode = 1;
    // Cleared so that the creation count checked at the end belongs to this move. Four threads
    // reach the move together, and the test also needs all of them to return from it.
    ClearProfileTable();
    const Result r = RunMove(*stock, At(5, 5, 9.95f), At(5.5f, 5, 9.95f), 4);
    EXPECT_NE(0u, r.flags & 64u);
    EXPECT_TRUE(stock->GetRotationalFieldInstance().HasField());
    EXPECT_GT(GetProfileEntry("MT rotational field creation").Calls, 0);
}

TEST(MeshToolSimulationCases, OneDivisionOfThreeTouchesOnlyItsRows)
{
    auto stock = Block(3, meshtoolstep::BallEnd(2.0f, 8.0f, 16, 4));
    const auto before = meshtoolstep::ReadNails(*stock);
    // Division 1 alone, from a start in material.
    const qnvGeneralLinearToolTrace trace(At(5, 5, 8.5f), At(10, 9, 8));
    // Calls the simulation directly instead of through RunMove, which would run all three
    // divisions. Division 1 runs alone on this thread, so any nail changed outside its rows is its
    // own doing.
    sim::Parameters p;
    p.piece.trace = &trace;
    p.elementId = kElement;
    p.interleaving = FieldInterleaving(3, 1);
    p.stock = stock.get();
    p.toolTolerance = 1e-4f;
    EXPECT_NE(0u, sim::SimulateMove(p).flags & kChanged);
    const auto after = meshtoolstep::ReadNails(*stock);
    for (int d = 0; d < 3; ++d)
    {
        SCOPED_TRACE(d);
        const int countU = stock->GetSurface(d).GetCountU();
        int changed = 0;
        for (std::size_t n = 0; n < after[d].size(); ++n)
            if (!(after[d][n] == before[d][n]))
            {
                ++changed;
                // Nails are numbered i + j * countU, so the integer quotient is the row, and the
                // row modulo 3 is the division that owns it. With 65 nails in a row, nail 70 lies
                // in row 1 and belongs to division 1; nail 130 lies in row 2 and must be
                // untouched.
                EXPECT_EQ(1, int(n) / countU % 3) << "nail " << n;
            }
        EXPECT_GT(changed, 10);
    }
}

TEST(MeshToolSimulationCases, ACutOfXNailsAloneReportsItsBoxInWorldAxes)
{
    // A plate thinner than the spacing between two nail columns in x: only
    // the X nails cross it.
    auto stock = Block(1, meshtoolstep::BoxTool(Point(-0.05f, -1, 0), Point(0.05f, 1, 2)));
    const auto before = meshtoolstep::ReadNails(*stock);
    // The plate covers x from 5.05 to 5.15, between the nail columns at 5 and 5.25, so the Y and Z
    // nails pass it by. It is 2 wide in y and travels from 4 to 8, so it sweeps y from 3 to 9.
    const Result r = RunMove(*stock, At(5.1f, 4, 9), At(5.1f, 8, 9), 1);
    const auto after = meshtoolstep::ReadNails(*stock);
    EXPECT_FALSE(before[0] == after[0]);
    EXPECT_TRUE(before[1] == after[1]);
    EXPECT_TRUE(before[2] == after[2]);
    ASSERT_NE(0u, r.flags & kChanged);
    ASSERT_TRUE(r.changedBox.IsInitialized());
    // The X nails have their own axis order, and the box must be turned back into x, y, z. The
    // thin side has to appear in x, the long one of 3 to 9 in y and the lower end near 9 in z;
    // swapped axes would break these limits, which leave room for the nail spacing.
    EXPECT_GE(r.changedBox.GetMin().x, 4.75f);
    EXPECT_LE(r.changedBox.GetMax().x, 5.5f);
    EXPECT_LE(r.changedBox.GetMin().y, 3.5f);
    EXPECT_GE(r.changedBox.GetMax().y, 8.5f);
    EXPECT_GE(r.changedBox.GetMin().z, 8.5f);
    EXPECT_LE(r.changedBox.GetMin().z, 9.5f);
}

TEST(MeshToolSimulationCases, TurnedMaterialOutOfReachOfASweptFace)
{
    // One face on a chord at radius 6 of a shaft of radius 5 about X, moving
    // 0.3 towards the axis: its swept box reaches into the shaft's square,
    // its swept profile stays outside the turned radius.
    const float c = std::cos(40.0f * 3.14159265f / 180.0f), s = std::sin(40.0f * 3.14159265f / 180.0f);
    meshtoolstep::Triangles face;
    face.points = {Point(10, 6, 0), Point(10.4f, 6, 0), Point(10, 6 * c, 6 * s)};
    face.faces = {{0, 1, 2}};
    auto tool = meshtoolstep::MakeToolMesh(face);
    qnvOpenMesh& mesh = tool->mesh;
    const auto normal = mesh.calc_face_normal(qnvOpenMesh::FaceHandle(0));
    // The angle 0.349 is 20 degrees, the middle of the chord. The sign makes the face move along
    // its own normal, so that it faces the move. As wound here the normal points to the axis,
    // which gives +0.3. The chord's nearest point goes from 6 cos 20 = 5.64 to 5.34, still outside
    // radius 5, while the swept box reaches down to y = 4.31.
    const float toward = normal[1] * std::cos(0.349f) + normal[2] * std::sin(0.349f) < 0.0f ? 0.3f : -0.3f;
    const Frame start = At(0, 0, 0), end = At(0, -toward * std::cos(0.349f), -toward * std::sin(0.349f));
    MeshTool::ColorHandle colors;
    mesh.add_property(colors);
    for (const bool withField : {false, true})
    {
        SCOPED_TRACE(withField);
        auto shaft =
            millturn::MakeStock({0.0, -8.0, -8.0}, {20.0, 8.0, 8.0}, 0.2f, millturn::AxisCylinder(0, 5.0, 1.0, 19.0));
        // Only with a rotational field is there a turned radius to compare with. Without it the
        // box test alone decides and the face stays active, which makes the first pass the control
        // for the second.
        if (withField)
            shaft->GetRotationalFieldInstance().GetOrCreateField();
        const std::int32_t active = MeshTool::MarkActiveFacesExt(mesh, colors, start, end, *shaft, FieldInterleaving(1, 0));
        EXPECT_EQ(withField ? 0 : 1, active);
        EXPECT_EQ(withField ? MeshTool::LeftOut : MeshTool::Decompose, mesh.property(colors, qnvOpenMesh::FaceHandle(0)));
    }
    // The colours were added to the tool's mesh for this test and are taken off again once both
    // passes have used them. The handle is of no use after this.
    mesh.remove_property(colors);
}

TEST(MeshToolSimulationCases, AToolStraddlingAThinShaftCutsIt)
{
    // A block round a shaft of diameter 10: every vertex is 9.9 mm from the
    // axis, which passes through the tool.
    auto shaft = millturn::MakeStock({0.0, -9.0, -9.0}, {20.0, 9.0, 9.0}, 0.25f, millturn::AxisCylinder(0, 5.0, 1.0, 19.0));
    shaft->GetRotationalFieldInstance().GetOrCreateField();
    // The cross-section runs from -7 to 7 and its corners lie at sqrt(49 + 49) = 9.9, far outside
    // radius 5. Judging by the vertices alone would call the tool out of reach, although it covers
    // the whole section of the shaft.
    Install(*shaft, 1, meshtoolstep::BoxTool(Point(-1, -7, -7), Point(1, 7, 7)));
    const auto before = meshtoolstep::ReadNails(*shaft);
    ClearProfileTable();
    const Result r = RunMove(*shaft, At(10, 0, 0), At(10.5f, 0, 0), 1);
    EXPECT_NE(0u, r.flags & kChanged);
    EXPECT_GT(GetProfileEntry("MT full volume subtraction").Calls, 0) << "the start is not skipped as out of reach";
    // The Z nails through the slice x in [9, 11.5] lose all their material.
    const auto after = meshtoolstep::ReadNails(*shaft);
    const qnvListSurface& z = shaft->GetSurface(2);
    int emptied = 0, crossing = 0;
    for (int j = 0; j < z.GetScalingV().count; ++j)
        for (int i = 0; i < z.GetCountU(); ++i)
        {
            const float x = z.GetScalingU().GetCoordinate(i);
            const std::size_t n = std::size_t(i + j * z.GetCountU());
            // The limits lie 0.1 inside the swept slice, so nails on its border cannot decide the
            // result. Nails that were empty before, beside the shaft, are left out, since they
            // would count as emptied without any cut.
            if (x < 9.1f || x > 11.4f || before[2][n].empty())
                continue;
            ++crossing;
            emptied += after[2][n].empty();
        }
    EXPECT_GT(crossing, 100);
    EXPECT_EQ(crossing, emptied) << "a slice of the shaft is gone";
}

// OpenMesh leaves a null slot in its list when a property is removed, so the length of the list
// says nothing. Counting the slots that are not null gives the properties still attached, over
// vertices, halfedges, edges and faces.
std::size_t LiveProperties(const qnvOpenMesh& mesh)
{
    std::size_t n = 0;
    for (auto p = mesh.vprops_begin(); p != mesh.vprops_end(); ++p)
        n += *p != nullptr;
    for (auto p = mesh.hprops_begin(); p != mesh.hprops_end(); ++p)
        n += *p != nullptr;
    for (auto p = mesh.eprops_begin(); p != mesh.eprops_end(); ++p)
        n += *p != nullptr;
    for (auto p = mesh.fprops_begin(); p != mesh.fprops_end(); ++p)
        n += *p != nullptr;
    return n;
}

TEST(MeshToolSimulationCases, DivisionZerosRecordKeepsItsPropertiesThroughMoves)
{
    auto stock = Block(4, meshtoolstep::BallEnd(2.0f, 8.0f, 16, 4));
    const qnvOpenMesh& record = EntryOf(*stock, FieldInterleaving(4, 0)).mesh->mesh;
    const std::size_t before = LiveProperties(record);
    // A three-axis move whose decompositions stay, then a five-axis one.
    RunMove(*stock, At(4, 5, 3), At(8, 5, 3), 4);
    // A property that a move adds to the record's mesh and does not remove would raise this count,
    // and would do so again with each further move. The same check follows the turning move, which
    // takes the buffered way.
    EXPECT_EQ(before, LiveProperties(record));
    RunMove(*stock, At(8, 5, 9), At(11, 7, 9, AboutX(20)), 4);
    EXPECT_EQ(before, LiveProperties(record));
}

TEST(MeshToolSimulationCases, TheUnitCubeTurnedAboutZIsBoundedByItsTurnedCorners)
{
    const auto cube = meshtoolstep::MakeToolMesh(meshtoolstep::BoxTool(Point(0, 0, 0), Point(1, 1, 1)));
    const cadcam::qn3dBoundingBox<float> box =
        ComputeMeshBoundingBox(cube->mesh, Quat::FromAxisAngle(45.0f, 0, 0, 1));
    // At 45 degrees the corner (1, 0) goes to (h, h), (0, 1) to (-h, h) and (1, 1) to (0, 2h),
    // with h = 0.7071. So x spans -h to h and y spans 0 to 2h, while z is left as it was.
    const float h = std::sqrt(0.5f);
    EXPECT_NEAR(-h, box.GetMin().x, 1e-6f);
    EXPECT_NEAR(h, box.GetMax().x, 1e-6f);
    EXPECT_NEAR(0.0f, box.GetMin().y, 1e-6f);
    EXPECT_NEAR(2.0f * h, box.GetMax().y, 1e-6f);
    EXPECT_NEAR(0.0f, box.GetMin().z, 1e-6f);
    EXPECT_NEAR(1.0f, box.GetMax().z, 1e-6f);
}

// Silhouette normals of edge a b on a flat pair of faces swept along +Z:
// n = (0, -1, 0); the border edge c a continues the silhouette at a.
struct Strip
{
    meshtoolstep::ToolMesh tool;
    OpenMesh::EPropHandleT<std::int32_t> classes;
    // Vertex indices in the built mesh, -1 until found. The fourth vertex, (0, 1, 0), is not
    // recorded, since the calls under test need only the silhouette edge a b and its neighbour c.
    int a = -1, b = -1, c = -1;

    // The parameter s sets the bend at a: c lies at (-1, -s) while a b runs along x. With s = 0
    // the two edges would form one straight line, and a larger s bends them more sharply.
    explicit Strip(float s)
    {
        meshtoolstep::Triangles t;
        t.points = {Point(-1, -s, 0), Point(0, 0, 0), Point(1, 0, 0), Point(0, 1, 0)};
        t.faces = {{0, 1, 3}, {1, 2, 3}};
        tool = meshtoolstep::MakeToolMesh(t);
        qnvOpenMesh& mesh = tool->mesh;
        // Vertices are recognized by position, so the strip does not depend on how MakeToolMesh
        // numbers them. Exact comparison is fine because -1, 0 and 1 are stored without rounding.
        // The last branch needs its order: it is reached only by the two vertices with x = 0.
        for (const auto v : mesh.vertices())
        {
            const auto& p = mesh.point(v);
            if (p[0] == -1.0f)
                c = v.idx();
            else if (p[0] == 1.0f)
                b = v.idx();
            else if (p[1] == 0.0f)
                a = v.idx();
        }
        mesh.add_property(classes);
        for (const auto e : mesh.edges())
        {
            const int u = mesh.from_vertex_handle(mesh.halfedge_handle(e, 0)).idx();
            const int w = mesh.to_vertex_handle(mesh.halfedge_handle(e, 0)).idx();
            // Either direction of the edge is accepted, because halfedge 0 may run both ways. Just
            // the edges a b and a c get the open-border bit; the other outer edges go without it,
            // so b has no second border edge to continue on.
            const bool border = (u == a && (w == b || w == c)) || (w == a && (u == b || u == c));
            mesh.property(classes, e) = border ? (qnvConvexMeshDecomposer::kOpenBorder | 1) : 1;
        }
    }
    ~Strip() { tool->mesh.remove_property(classes); }
};

TEST(MeshToolSimulationCases, SilhouetteNormalsBlendOnlyAtSmoothVerticesAboveTheThreshold)
{
    const Frame start = At(0, 0, 0), end = At(0, 0, 3);
    struct Case
    {
        float s;
        float threshold;
        bool blended;
    };
    // m . n = 1 / sqrt(1 + s^2): 0.995, 0.894, 0.894, 0.447.
    for (const Case k : {Case{0.1f, 0.95f, true}, Case{0.5f, 0.95f, false}, Case{0.5f, 0.5f, true}, Case{2.0f, 0.5f, false}})
    {
        SCOPED_TRACE(std::to_string(k.s) + " " + std::to_string(k.threshold));
        Strip strip(k.s);
        ASSERT_GE(strip.a, 0);
        const auto normals =
            sim::SmoothSilhouetteNormals(strip.tool->mesh, strip.classes, start, end, strip.a, strip.b, k.threshold);
        // The quad swept by a b has the normal n, the one swept by c a the normal m. When they
        // blend, the result is the normalized sum: for s = 0.1, m = (0.0995, -0.995, 0), and m + n
        // gives about (0.0498, -0.9988, 0).
        const Point n(0, -1, 0);
        Point m(k.s, -1, 0);
        m = m * (1.0f / std::sqrt(m.Dot(m)));
        Point expected = k.blended ? m + n : n;
        expected = expected * (1.0f / std::sqrt(expected.Dot(expected)));
        EXPECT_NEAR(expected.x, normals.first.x, 1e-5f);
        EXPECT_NEAR(expected.y, normals.first.y, 1e-5f);
        EXPECT_NEAR(0.0f, normals.first.z, 1e-5f);
        // b has no border edge going on.
        EXPECT_NEAR(0.0f, normals.second.x, 1e-5f);
        EXPECT_NEAR(-1.0f, normals.second.y, 1e-5f);
    }
    {
        SCOPED_TRACE("an edge without the open-border bit keeps the quad's normal");
        Strip strip(0.1f);
        qnvOpenMesh& mesh = strip.tool->mesh;
        // Takes the bit from every edge, including a b itself. With s = 0.1 and the threshold 0.95
        // the same strip was blended above, so the missing bit is the only reason for the plain
        // normal.
        for (const auto e : mesh.edges())
            mesh.property(strip.classes, e) = 1;
        const auto normals = sim::SmoothSilhouetteNormals(mesh, strip.classes, start, end, strip.a, strip.b, 0.95f);
        EXPECT_NEAR(-1.0f, normals.first.y, 1e-6f);
        EXPECT_NEAR(0.0f, normals.first.x, 1e-6f);
    }
    {
        SCOPED_TRACE("a vertex whose corner normals differ keeps the quad's normal");
        Strip strip(0.1f);
        qnvOpenMesh& mesh = strip.tool->mesh;
        // Walks the halfedges that end in a and bends the normal of the first one that has a face;
        // halfedges on the outer border have none. One corner that differs is enough to make a a
        // sharp vertex, even though 0.995 is far above the threshold of 0.5.
        for (const auto h : mesh.vih_range(qnvOpenMesh::VertexHandle(strip.a)))
            if (mesh.face_handle(h).is_valid())
            {
                mesh.set_normal(h, qnvOpenMesh::Normal(1, 0, 0));
                break;
            }
        const auto normals = sim::SmoothSilhouetteNormals(mesh, strip.classes, start, end, strip.a, strip.b, 0.5f);
        EXPECT_NEAR(-1.0f, normals.first.y, 1e-6f);
        EXPECT_NEAR(0.0f, normals.first.x, 1e-6f);
    }
    {
        SCOPED_TRACE("a zero move gives two zero normals");
        Strip strip(0.1f);
        // With start and end equal there is no sweep direction, so a quad normal would have length
        // zero. Exact zeros are expected, which also rules out the NaN that normalizing such a
        // vector would give.
        const auto normals = sim::SmoothSilhouetteNormals(strip.tool->mesh, strip.classes, start, start, strip.a,
                                                          strip.b, 0.5f);
        EXPECT_EQ(Point(0, 0, 0), normals.first);
        EXPECT_EQ(Point(0, 0, 0), normals.second);
    }
}

TEST(MeshToolSimulationCases, TheLargestMoveIndexIsStampedWordForWord)
{
    auto stock = Block(1, meshtoolstep::BallEnd(2.0f, 8.0f, 16, 4));
    // The largest index is limited by the 32-bit stamp. It gives 1073741823 * 4 + 2 = 4294967294,
    // which still fits; one index more would make the product 2^32 and wrap to 0. Read as signed,
    // the word is negative, so the reading code must not take the sign for "no stamp".
    const std::int32_t largest = qnvVertexData::kMaxMoveIndex;
    const Result r = RunMove(*stock, At(5, 5, 12), At(9, 5, 8), 1,
                             [&](sim::Parameters& p)
                             {
                                 p.stamp.moveIndex = largest;
                                 p.stamp.elementKind = 3;
                             });
    ASSERT_NE(0u, r.flags & kChanged);
    // ((1073741822 + 1) x 4) + (3 - 1), read unsigned.
    const std::uint32_t word = (std::uint32_t(largest) + 1u) * 4u + 2u;
    int stamped = 0;
    for (int d = 0; d < 3; ++d)
    {
        const qnvListSurface& surface = stock->GetSurface(d);
        // Visits each nail of the direction and skips the places without one. Only elements
        // stamped by a move are checked, as the faces of the original block carry no such stamp;
        // the final count makes sure that enough of them were seen.
        for (int j = 0; j < surface.GetScalingV().count; ++j)
            for (int i = 0; i < surface.GetCountU(); ++i)
                if (const qnvSurfaceElementList* nail = surface.GetNail(i, j))
                    for (const auto& element : *nail)
                        if (element.vertexData.IsStampedByMove())
                        {
                            ++stamped;
                            EXPECT_EQ(word, std::uint32_t(element.vertexData.stamp));
                            EXPECT_EQ(largest, element.vertexData.GetMoveIndex());
                            EXPECT_EQ(3, element.vertexData.GetToolElementKind());
                        }
    }
    EXPECT_GT(stamped, 100);
}

TEST(MeshToolSimulationCases, ANailCrossedAtOneHeightIsNotWritten)
{
    auto stock = meshtoolstep::MakeBlockStock({0, 0, 0}, {4, 4, 4}, 0.5f);
    const auto before = meshtoolstep::ReadNails(*stock);
    qnvExtFieldRenderUpdateProxy proxy;
    // Works on the Z nails (direction 2) of a small block and feeds the hits by hand, so that the
    // write-back is tested without a tool or a sweep.
    NailBoundsContext context(*stock, 2, FieldInterleaving(1, 0), proxy, qnvMoveIntersection::MoveStamp(), 0.0f);
    const float up[3] = {0, 0, 1};
    // Two hits at the same height, in the middle of the material, enclose a stretch of length
    // zero. Writing it would split the nail at 2.0 without removing anything, so the write-back
    // must report no change and no box and keep nothing pending.
    context.AddHit(2, 2, 2.0f, up);
    context.AddHit(2, 2, 2.0f, up);
    const auto written = context.WriteBack(true);
    EXPECT_FALSE(written.first);
    EXPECT_FALSE(written.second.IsInitialized());
    EXPECT_TRUE(before == meshtoolstep::ReadNails(*stock));
    EXPECT_TRUE(context.GetBounds().empty());
}

// Two flat faces on z = 0, nail direction Z: the seed (0, -0.5), (1, 0),
// (0, 1) and a face across its edge (1, 0)-(0, 1) whose third vertex t decides.
TEST(ConvexMeshDecomposerCases, AFaceRefusedAlongNStartsARegionOfItsOwn)
{
    struct Case
    {
        const char* name;
        Point t;
        Point move;
        std::size_t regions;
    };
    // Along n the shared edge covers a range, and t may join the seed if it lies within it or
    // passes an extreme that the edge itself holds. For n = Y the seed spans -0.5 to 1 and the
    // edge 0 to 1: t = 0.5 lies within, 1.5 passes the upper extreme, and -0.2 does neither and is
    // refused.
    const Case cases[] = {
        // n = Z x X = Y: t lies below the edge's range, above the seed's
        // lowest vertex, and the edge holds only the upper extreme.
        {"refused, n = Y", Point(2, -0.2f, 0), Point(3, 0, 0), 2},
        // A vertical move falls back to n = (0, 1, 0): the same refusal.
        {"refused, vertical move", Point(2, -0.2f, 0), Point(0, 0, -3), 2},
        // n = Z x Y = -X: (1, 0) is the lower extreme, and t lies lower still.
        {"accepted as the new extreme, n = -X", Point(2, -0.2f, 0), Point(0, 3, 0), 1},
        {"accepted between the edge's ends", Point(1.5f, 0.5f, 0), Point(3, 0, 0), 1},
        {"accepted beyond the upper extreme", Point(1.2f, 1.5f, 0), Point(3, 0, 0), 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        meshtoolstep::Triangles t;
        t.points = {Point(0, -0.5f, 0), Point(1, 0, 0), Point(0, 1, 0), c.t};
        // The second face runs along the shared edge against the first one's direction, 1-3-2
        // after 0-1-2, so the two are wound alike and the mesh links them as neighbours.
        t.faces = {{0, 1, 2}, {1, 3, 2}};
        auto tool = meshtoolstep::MakeToolMesh(t);
        qnvOpenMesh& mesh = tool->mesh;
        MeshTool::ColorHandle colors;
        mesh.add_property(colors);
        for (const auto f : mesh.faces())
            mesh.property(colors, f) = MeshTool::Decompose;
        {
            // The decomposer lives in a block of its own, so it is gone before the colour property
            // that it was given is removed from the mesh. Both faces were marked for decomposition
            // before this, as it works from those marks.
            const qnvConvexMeshDecomposer d(mesh, At(0, 0, 0), Frame(c.move, Quat()), Point(0, 0, 1), colors);
            ASSERT_EQ(c.regions, d.GetRegions().size());
            if (c.regions == 2)
            {
                // The refused face must not be lost: region 0 keeps the seed alone, the other face
                // opens region 1, and its label follows from the region's number, counted from
                // FirstRegion.
                EXPECT_EQ(std::vector<int>{0}, std::vector<int>(d.GetRegions()[0].begin(), d.GetRegions()[0].end()));
                EXPECT_EQ(std::vector<int>{1}, std::vector<int>(d.GetRegions()[1].begin(), d.GetRegions()[1].end()));
                EXPECT_EQ(MeshTool::FirstRegion + 1, d.GetLabel(1));
            }
        }
        mesh.remove_property(colors);
    }
}
} // namespace
} // namespace mesh_tool_simulation_cases_test
