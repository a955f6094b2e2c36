// The five-axis mesh-tool step buffer: culling, buffering and its flags, the
// turned-material tests, the sub-step count, the material bounds in an
// oriented box, the batch's boxes and stamps, and failures inside the team.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include "MeshToolStepSupport.h"
#include "ScopedSettingSupport.h"
#include "turning/MillTurnStockSupport.h"

#include <qnArdevalCore/diagnostics/qnvBenchmarkTimers.h>
#include <qnArdevalCore/diagnostics/qnvDebugDrawGroup.h>
#include <qnArdevalCore/meshcut/qnvMeshMoveStepEstimator.h>
#include <qnArdevalCore/meshcut/qnvMeshToolElementMesh.h>
#include <qnArdevalCore/meshcut/qnvMeshToolStepBuffer.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/turning/qnvUpdatedRotationalFieldInstance.h>

#include <SolidIntersection/Intersectors/qnvMillingMap.h>
#include <SolidIntersection/Intersectors/qnvNailCallback.h>

#include <misc/qnException.h>

#include <gtest/gtest.h>

#include <omp.h>

#include <atomic>
#include <cmath>
#include <random>
#include <string>

namespace mesh_tool_step_test
{
using namespace Ardeval;
using namespace meshtoolstep;
using settingstest::ScopedSetting;
using Result = qnvMoveIntersection::Result;

// Masks for the flags of a move's result, as the tests below expect them. Bit 0 means the call
// changed the stock or, for a test step, met material. Bit 1 means the call's own step was left in
// the buffer, so a move in the air does not set it even while an older step waits.
constexpr std::uint32_t kBit0 = 1u, kBit1 = 2u, kBit2 = 4u, kBit6 = 64u;

std::string Message(const misc::qnException& e)
{
    return e.GetMessage().ToStdString();
}

// Tests that need a pose without rotation leave out the last argument and rely on a default
// quaternion being the identity.
Frame At(float x, float y, float z, const Quat& q = Quat())
{
    return Frame(Point(x, y, z), q);
}

Quat AboutY(float degrees)
{
    return Quat::FromAxisAngle(degrees, 0, 1, 0);
}

// A 20 x 20 x 10 block at 0.5 and a cube tool of half side 1 in its entry.
struct BlockRun
{
    // The flag goes to the tool mesh alone and shows up again as bit 2 of the result, so the
    // default keeps that bit clear in the other tests.
    explicit BlockRun(bool createdWithTolerance = true)
        : stock(MakeBlockStock(Point(0, 0, 0), Point(20, 20, 10), 0.5f))
    {
        entry.mesh = MakeToolMesh(Cube(1.0f), createdWithTolerance);
        entry.stepBuffer.SetTolerance(0.01f);
    }
    // Over the top face, 0.5 mm deep, turning by 20 degrees.
    Result Cut(float x, int threads = 1, bool noBuffering = false, float applyTolerance = 1e-5f, bool track = true,
               std::int32_t move = 1)
    {
        // The cube's centre is at z = 10.5, so its underside starts at 9.5. Turned by 20 degrees
        // it reaches cos 20 + sin 20 = 1.28 below the centre, to about 9.22. Cut(3) therefore
        // covers x from 2 to about 6.3 and Cut(8) from 7 to about 11.3, without overlap.
        // AddMoveOnTeam takes track and move before noBuffering, unlike this method, and a swapped
        // bool, int or float would still compile.
        return AddMoveOnTeam(*stock, entry, At(x, 10, 10.5f), At(x + 2, 10, 10.5f, AboutY(20)), threads, track, move,
                             noBuffering, applyTolerance);
    }
    std::unique_ptr<qnvExtFieldWorkpiece> stock;
    // The step buffer lives in the entry, so successive Cut calls on one run see each other's
    // steps. A case that needs an empty buffer has to start with a new BlockRun.
    MillingMapEntry entry;
};

TEST(MeshToolStep, BufferingFlagsAndOptionChanges)
{
    {
        SCOPED_TRACE("a move in the air adds nothing and leaves the buffer");
        BlockRun s;
        EXPECT_EQ(s.Cut(3).flags, kBit1 | kBit6) << "the first is buffered";
        // Turned by 30 degrees the cube reaches 1.37 below its centre, so its lowest point stays
        // near z = 18.6, far above the top face at 10.
        const Result air = AddMoveOnTeam(*s.stock, s.entry, At(5, 5, 20), At(7, 5, 20, AboutY(30)), 1, true, 2, false);
        EXPECT_EQ(air.flags, kBit6);
        EXPECT_FALSE(air.changedBox.IsInitialized());
        // The one step left is the cutting step of the first call; the move in the air neither
        // joined it nor forced it out.
        EXPECT_EQ(s.entry.stepBuffer.GetSteps().size(), 1u);
    }
    {
        SCOPED_TRACE("a changed apply tolerance or track flag subtracts the buffered steps first");
        BlockRun s;
        const float volume = s.stock->GetVolume();
        s.Cut(3);
        // Only the apply tolerance differs from the first call. Steps of one batch share it, so
        // the waiting step is subtracted first, which sets bit 0, and the new one is then
        // buffered, which sets bit 1.
        const Result second = s.Cut(8, 1, false, 2e-5f);
        EXPECT_EQ(second.flags & (kBit0 | kBit1), kBit0 | kBit1);
        ASSERT_EQ(s.entry.stepBuffer.GetSteps().size(), 1u);
        // An exact comparison works because the step stores the same float literal that was passed
        // in. It also tells that the remaining step is the second and not the first.
        EXPECT_EQ(s.entry.stepBuffer.GetSteps()[0].applyTolerance, 2e-5f);
        EXPECT_FALSE(s.entry.stepBuffer.HasSegments());
        // The return value says whether the flush changed the stock. The second flush below has no
        // steps left and must return false.
        EXPECT_TRUE(FlushEntry(*s.stock, s.entry));
        EXPECT_LT(s.stock->GetVolume(), volume);
        EXPECT_FALSE(FlushEntry(*s.stock, s.entry)) << "the next flush finds nothing";
    }
    {
        SCOPED_TRACE("no buffering cuts in the same call, on 1 and 4 threads");
        for (const int threads : {1, 4})
        {
            BlockRun s;
            const float volume = s.stock->GetVolume();
            // Bit 1 must be missing here: the step was used up within the call, so a later flush
            // would have nothing to do.
            const Result r = s.Cut(3, threads, true);
            EXPECT_EQ(r.flags, kBit0 | kBit6);
            EXPECT_TRUE(r.changedBox.IsInitialized());
            EXPECT_TRUE(s.entry.stepBuffer.GetSteps().empty());
            EXPECT_LT(s.stock->GetVolume(), volume);
        }
    }
    {
        SCOPED_TRACE("bit 2 follows the tool mesh's flag, bit 6 is always set");
        BlockRun s(false);
        EXPECT_EQ(s.Cut(3).flags, kBit1 | kBit2 | kBit6);
    }
    {
        SCOPED_TRACE("an empty tool mesh throws before anything changes");
        BlockRun s;
        s.Cut(3);
        // The mesh is taken away only after one step has been buffered, so the check after the
        // catch can tell a call that fails early from one that flushes or adds a step before it
        // fails.
        s.entry.mesh = ToolMesh();
        try
        {
            s.Cut(6);
            // Without this line a call that does not throw would skip the catch block and the case
            // would pass unnoticed.
            ADD_FAILURE() << "no exception";
        }
        catch (const misc::qnException& e)
        {
            EXPECT_NE(Message(e).find("Accessing QN_NULL pointer"), std::string::npos) << Message(e);
        }
        EXPECT_EQ(s.entry.stepBuffer.GetSteps().size(), 1u);
    }
}

// Derives from the do-nothing callback so that only the nail event needs a body.
class CountingCallback : public qnvNailCallbackDoNothing
{
public:
    void OnNail(std::int32_t, std::int32_t, float, float, const qnvVertexData*, const qnvVertexData*, std::int32_t,
                float, float, const qnvVertexData*, const qnvVertexData*, std::int32_t) override
    {
        ++calls;
    }
    // Atomic because the subtraction runs in a thread team and the callback may be entered by
    // several threads at once.
    std::atomic<int> calls{0};
};

// A step with track off only asks whether there is contact. The answer is needed in the same call,
// so the step cannot wait in the buffer, and cutting steps that came before it must be in the
// stock first or the test would see material already due for removal.
TEST(MeshToolStep, TestStepRunsInTheCallThatMeetsMaterial)
{
    BlockRun s;
    CountingCallback callback;
    // The buffer gets a plain pointer, so the callback has to live until the last step of this
    // test has run.
    s.entry.stepBuffer.SetNailCallback(&callback);
    const float volume = s.stock->GetVolume();
    s.Cut(3);
    // Cut(3) has only buffered its step, so this snapshot still shows the uncut block. The check
    // for a difference further down depends on that.
    const StockNails before = ReadNails(*s.stock);
    // Where the buffered cutting step has not been yet.
    const Result test = s.Cut(12, 1, false, 1e-5f, false, 2);
    EXPECT_EQ(test.flags & (kBit0 | kBit1), kBit0) << "met material, nothing left buffered";
    EXPECT_TRUE(s.entry.stepBuffer.GetSteps().empty());
    EXPECT_GT(callback.calls.load(), 0);
    EXPECT_LT(s.stock->GetVolume(), volume) << "the buffered cutting step was subtracted first";
    // The test itself changed no nail: only the cutting step's did.
    BlockRun fresh;
    // The reference run makes the cutting step alone and flushes it. Both stocks then went through
    // the same subtraction, so their nails can be compared exactly; a nail touched by the test
    // step would show as a difference.
    fresh.Cut(3);
    FlushEntry(*fresh.stock, fresh.entry);
    EXPECT_EQ(ReadNails(*fresh.stock), ReadNails(*s.stock));
    EXPECT_NE(before, ReadNails(*s.stock));
    // A test alone: contact reported, no box, no nail changed.
    const StockNails tested = ReadNails(*s.stock);
    // The buffer is empty now, so bit 0 can come only from the contact of this test step and not
    // from a flush of earlier ones.
    const Result alone = s.Cut(12, 1, false, 1e-5f, false, 3);
    EXPECT_EQ(alone.flags & (kBit0 | kBit1), kBit0);
    EXPECT_FALSE(alone.changedBox.IsInitialized()) << "a test reports no box";
    EXPECT_EQ(tested, ReadNails(*s.stock));
}

TEST(MeshToolStep, StepsAboveTheBudgetAreSubtractedTogether)
{
    // Budget 2^30 / nails / faces: a ball of about 2,000 faces over 101^2 x 3 nails allows 16.
    auto stock = MakeBlockStock(Point(0, 0, 0), Point(20, 20, 10), 0.2f);
    MillingMapEntry entry;
    entry.mesh = MakeToolMesh(BallEnd(2.0f, 6.0f, 40, 24));
    entry.stepBuffer.SetTolerance(0.05f);
    ArdevalUtil::qnFieldCoordinateScaling x, y, z;
    stock->GetFieldScaling(x, y, z);
    // Nails along z number x.count times y.count. Those along x and y number z.count times y.count
    // and z.count times x.count, which gives the second term. The casts make the products 64 bits
    // wide.
    const std::uint64_t nails = std::uint64_t(x.count) * y.count + std::uint64_t(z.count) * (x.count + y.count);
    const std::uint64_t budget = (std::uint64_t(1) << 30) / nails / entry.mesh->mesh.n_faces();
    // The loop below shows batching only if several steps fit in the buffer. The upper bound stops
    // the path, which starts at x = 2 and moves on by 0.5 per step, from running far past the end
    // of the 20 mm block.
    ASSERT_GT(budget, 2u);
    ASSERT_LT(budget, 40u);
    const float volume = stock->GetVolume();
    // The bound is inclusive, so budget + 1 moves are made. The first budget moves stay in the
    // buffer, and the last one goes over the limit and takes the whole batch with it.
    for (std::uint64_t k = 0; k <= budget; ++k)
    {
        SCOPED_TRACE(k);
        const float px = 2.0f + 0.5f * static_cast<float>(k);
        // The tip is 0.2 below the top face, and each move tilts from 2 to -2 degrees, so every
        // step has an orientation change. A move need not start in the pose where the one before
        // it ended.
        const Result r = AddMoveOnTeam(*stock, entry, At(px, 10, 9.8f, AboutY(2)), At(px + 0.5f, 10, 9.8f, AboutY(-2)), 1,
                                       true, static_cast<std::int32_t>(k), false);
        if (k < budget)
        {
            EXPECT_EQ(r.flags & (kBit0 | kBit1), kBit1);
            EXPECT_EQ(entry.stepBuffer.GetSteps().size(), k + 1);
        }
        else
        {
            EXPECT_EQ(r.flags & (kBit0 | kBit1), kBit0) << "all subtracted, the stock changed";
            EXPECT_TRUE(entry.stepBuffer.GetSteps().empty());
        }
    }
    EXPECT_LT(stock->GetVolume(), volume);
}

TEST(MeshToolStep, PartsDefaultsAndHelpers)
{
    BlockRun s;
    // Called directly so that the parts can be read before any move has used the entry.
    PrepareToolParts(s.entry);
    ASSERT_EQ(s.entry.parts.size(), 1u) << "a cube fills its box: one part over all faces";
    EXPECT_EQ(s.entry.parts[0].first, 0);
    // The cube's six sides are two triangles each, and a part names its faces as a range of
    // partFaces, here from 0 with 12 entries.
    EXPECT_EQ(s.entry.parts[0].count, 12);
    ASSERT_EQ(s.entry.partFaces.size(), 12u);
    for (std::int32_t f = 0; f < 12; ++f)
        EXPECT_EQ(s.entry.partFaces[static_cast<std::size_t>(f)], f);
    EXPECT_EQ(s.entry.parts[0].box.GetAlignedBox(), s.entry.mesh->box);

    {
        SCOPED_TRACE("a move without orientation change is one sub-step and cuts");
        const float volume = s.stock->GetVolume();
        AddMoveOnTeam(*s.stock, s.entry, At(3, 10, 10.5f), At(6, 10, 10.5f), 1, true, 1, false);
        ASSERT_EQ(s.entry.stepBuffer.GetSteps().size(), 1u);
        // Without a turn every point of the tool runs on a straight line, so there is no arc to
        // approximate and one sub-step is exact.
        EXPECT_EQ(s.entry.stepBuffer.GetSteps()[0].subSteps, 1);
        EXPECT_TRUE(FlushEntry(*s.stock, s.entry));
        EXPECT_LT(s.stock->GetVolume(), volume);
    }
    // Compares component by component, so q and -q count as different although they are the same
    // rotation. The expected values below therefore fix the sign as well.
    const auto near = [](const Quat& a, const Quat& b)
    { return std::fabs(a.w - b.w) < 1e-6f && std::fabs(a.x - b.x) < 1e-6f && std::fabs(a.y - b.y) < 1e-6f && std::fabs(a.z - b.z) < 1e-6f; };
    const float h = std::sqrt(0.5f);
    // Taking x to z is a turn of -90 degrees about y: w = cos 45 = h and y = -sin 45 = -h.
    EXPECT_TRUE(near(RotationBetween(Point(1, 0, 0), Point(0, 0, 1)), Quat(h, 0, -h, 0)));
    // For opposite directions the cross product is zero and gives no axis. The expected result is
    // a half turn about y, which is w = 0 and y = 1.
    EXPECT_TRUE(near(RotationBetween(Point(0, 0, 1), Point(0, 0, -1)), Quat(0, 0, 1, 0)));
    const Frame f = At(1, 2, 3);
    // The frame's axis already points along z, so position and orientation must come back
    // unchanged.
    const Frame aligned = AlignOrientationAxisToZ(f);
    EXPECT_EQ(aligned.position, f.position);
    EXPECT_EQ(aligned.orientation, f.orientation);
    // The profile entries are looked up by name and outlive this run, so the checks ask only for
    // more than zero calls and not for an exact count.
    EXPECT_GT(GetProfileEntry("5xMT").Calls, 0);
    EXPECT_GT(GetProfileEntry("5xMT step determination").Calls, 0);
    EXPECT_GT(GetProfileEntry("5xMT subtraction").Calls, 0);
}

// A closed L-shaped prism: the profile (0, 0), (4, 0), (4, 1), (1, 1),
// (1, 4), (0, 4) in x and z, from y = 0 to 1, faces wound outwards.
Triangles LShapedTool()
{
    // The order of the corners matters: the fan below starts at (0, 0), from which the whole L can
    // be seen, so no cap triangle crosses the notch at (1, 1).
    const float profile[6][2] = {{0, 0}, {4, 0}, {4, 1}, {1, 1}, {1, 4}, {0, 4}};
    Triangles t;
    for (const float y : {0.0f, 1.0f})
        for (const auto& p : profile)
            t.points.emplace_back(p[0], y, p[1]);
    // The caps: a fan from the first corner (the profile runs
    // counter-clockwise seen from -y, so the y = 0 cap keeps its order).
    for (std::uint32_t k = 1; k + 1 < 6; ++k)
    {
        // Points 0 to 5 lie at y = 0 and 6 to 11 behind them at y = 1. The triangle 0, 1, 2 has
        // edges (4, 0, 0) and (4, 0, 1), whose cross product points to -y, out of the solid. The
        // other cap has to reverse the order to face +y.
        t.faces.push_back({0, k, k + 1});
        t.faces.push_back({6, 6 + k + 1, 6 + k});
    }
    for (std::uint32_t k = 0; k < 6; ++k)
    {
        // The modulo joins the last corner to the first, so k = 5 gives the wall from (0, 4) back
        // to (0, 0). With 8 cap and 12 wall triangles the prism is closed.
        const std::uint32_t n = (k + 1) % 6;
        t.faces.push_back({k, 6 + k, 6 + n});
        t.faces.push_back({k, 6 + n, n});
    }
    return t;
}

// The simulation culls with the decomposition's parts: an L-shaped tool
// gets more than one, and a turning move cuts the same nails as with the
// one-part fallback.
TEST(MeshToolCullingParts, AnLShapedToolGetsSeveralPartsAndCutsAsWithOne)
{
    // Both entries hold the same geometry and differ only in their parts, so a difference between
    // the stocks can come only from the culling.
    MillingMapEntry parts, one;
    parts.mesh = MakeToolMesh(LShapedTool());
    one.mesh = MakeToolMesh(LShapedTool());
    PrepareToolParts(parts);
    // With a single part the comparison below would prove nothing, so the test stops here instead
    // of passing emptily.
    ASSERT_GT(parts.parts.size(), 1u);
    // A face may be listed in more than one part, but one listed in none could never be marked for
    // a move and its cut would be lost.
    std::vector<bool> listed(parts.mesh->mesh.n_faces(), false);
    for (const std::int32_t f : parts.partFaces)
        listed[std::size_t(f)] = true;
    EXPECT_EQ(std::vector<bool>(listed.size(), true), listed) << "every face in some part";
    const std::int32_t faces = static_cast<std::int32_t>(one.mesh->mesh.n_faces());
    // Builds the fallback by hand: one part with the mesh's own box and a range over all faces.
    // PrepareToolParts must then leave a filled list alone, or both entries would end up with the
    // same decomposition.
    one.parts.push_back(qnvMeshToolPart{qnvBox3(one.mesh->box, math::TMatrix3<float>::Identity()), 0, faces});
    for (std::int32_t f = 0; f < faces; ++f)
        one.partFaces.push_back(f);
    PrepareToolParts(one);
    ASSERT_EQ(1u, one.parts.size()) << "kept as given";

    for (const int threads : {1, 4})
    {
        SCOPED_TRACE(threads);
        // The stocks are new for each thread count while the entries are reused. That works
        // because the moves run without buffering and leave no steps for the next round.
        auto a = MakeBlockStock(Point(0, 0, 0), Point(20, 20, 10), 0.25f);
        auto b = MakeBlockStock(Point(0, 0, 0), Point(20, 20, 10), 0.25f);
        const float volume = a->GetVolume();
        for (MillingMapEntry* entry : {&parts, &one})
            entry->stepBuffer.SetTolerance(0.01f);
        // The second move starts in the pose where the first ends. At z = 8 the lower arm of the L
        // sits 2 mm below the top face, and the turn brings the notch into play too.
        const std::pair<Frame, Frame> moves[] = {{At(3, 8, 8), At(12, 9, 8, AboutY(25))},
                                                 {At(12, 9, 8, AboutY(25)), At(15, 14, 7.5f, AboutY(-10))}};
        std::int32_t index = 1;
        for (const auto& m : moves)
        {
            AddMoveOnTeam(*a, parts, m.first, m.second, threads, true, index, true);
            AddMoveOnTeam(*b, one, m.first, m.second, threads, true, index, true);
            ++index;
        }
        // Makes sure a real cut took place; two untouched stocks would also compare as equal.
        EXPECT_LT(a->GetVolume(), volume - 1.0f);
        EXPECT_TRUE(ReadNails(*a) == ReadNails(*b));
    }
}

TEST(MeshToolStep, DebugDrawingOfMarkedFacesAndPartBoxes)
{
    // Set before the first move, because the lines are drawn while a move is being added.
    ScopedSetting<int> debug(&qnvEngineDebug::m_DebugMeshTools, 4);
    qnvDebugDrawGroup& group = GetDebugDrawGroup(L"meshTools", 0);
    // The group is fetched by name and shared with code outside this test, so old content is
    // cleared first. Otherwise lines from elsewhere could satisfy the colour checks.
    group.Clear();
    BlockRun s;
    s.Cut(3);
    const auto lines = group.GetLines();
    const auto has = [&](float r, float g, float b)
    {
        for (const DebugDrawLine& l : lines)
            if (l.color[0] == r && l.color[1] == g && l.color[2] == b && l.layer == 1)
                return true;
        return false;
    };
    EXPECT_TRUE(has(0.7f, 0.7f, 0.7f)) << "marked faces";
    EXPECT_TRUE(has(0.0f, 1.0f, 0.0f)) << "the touching part's swept box";
    EXPECT_FALSE(group.GetTriangles().empty()) << "its material box filled";
    // Cleared again so that a magenta line can come only from the move in the air that follows.
    group.Clear();
    AddMoveOnTeam(*s.stock, s.entry, At(5, 5, 20), At(7, 5, 20, AboutY(30)), 1, true, 2, false);
    const auto air = group.GetLines();
    bool magenta = false;
    for (const DebugDrawLine& l : air)
        magenta = magenta || (l.color[0] == 1.0f && l.color[1] == 0.0f && l.color[2] == 1.0f);
    EXPECT_TRUE(magenta) << "a part box without material";
    group.Clear();
}

TEST(MeshToolStep, TurnedMaterialCulling)
{
    // A shaft of radius 5 about X over [1, 19] with its rotational field.
    auto shaft = millturn::MakeStock({0.0, -8.0, -8.0}, {20.0, 8.0, 8.0}, 0.4f, millturn::AxisCylinder(0, 5.0, 1.0, 19.0));
    // The field is created up front, since the culling against turned material reads it.
    shaft->GetRotationalFieldInstance().GetOrCreateField();
    MillingMapEntry entry;
    entry.mesh = MakeToolMesh(Cube(0.5f));
    entry.stepBuffer.SetTolerance(0.01f);
    const auto turning = [](float degrees) { return Quat::FromAxisAngle(degrees, 1, 0, 0); };
    // Place and orientation turn by the same angle about x, so seen from the turning spindle the
    // tool keeps its radius and attitude. That is the condition for a synchronous rotation.
    const auto onCircle = [&](float x, float radius, float degrees)
    { return Frame(Quat::Rotate(turning(degrees), Point(0, 0, radius)) + Point(x, 0, 0), turning(degrees)); };
    {
        SCOPED_TRACE("turning with the spindle at a fixed place outside the turned material");
        // In the spindle's frame the cube spans radii from 6.5 outwards, and the shaft ends at 5,
        // so it cannot touch at any angle on the way.
        const Frame a = onCircle(10, 7, 0), b = onCircle(10, 7, 40);
        EXPECT_TRUE(IsSynchronousTurningRotation(*shaft, a, b));
        EXPECT_FALSE(MayTouchRotationalStock(*shaft, entry.mesh->box, a, b));
        EXPECT_EQ(AddMoveOnTeam(*shaft, entry, a, b, 1, true, 1, false).flags, kBit6);
        EXPECT_TRUE(entry.stepBuffer.GetSteps().empty());
    }
    {
        SCOPED_TRACE("the same turning while travelling along the axis through the turned material");
        // At radius 4.5 the cube reaches in to 4 and so into the shaft. Both end poses lie beyond
        // the turned length, at x up to -2.5 and from 22.5 against [1, 19], so looking at the ends
        // alone would miss the contact.
        const Frame a = onCircle(-3, 4.5f, 0), b = onCircle(23, 4.5f, 40);
        EXPECT_TRUE(IsSynchronousTurningRotation(*shaft, a, b));
        EXPECT_TRUE(MayTouchRotationalStock(*shaft, entry.mesh->box, a, b));
        EXPECT_EQ(AddMoveOnTeam(*shaft, entry, a, b, 1, true, 2, false).flags & kBit1, kBit1);
        EXPECT_EQ(entry.stepBuffer.GetSteps().size(), 1u);
    }
    {
        SCOPED_TRACE("a box pierced by the axis of a rod of radius 3");
        auto rod = millturn::MakeStock({0.0, -8.0, -8.0}, {20.0, 8.0, 8.0}, 0.4f, millturn::AxisCylinder(0, 3.0, 1.0, 19.0));
        rod->GetRotationalFieldInstance().GetOrCreateField();
        // All edges of this box are farther than 3 from the axis; only its two end faces at x = 9
        // and 11 are crossed by the rod. A test of corners or edges alone would call it clear.
        const qnvBox3 pierced(qnvAlignedBox3(math::TVector3<float>(9, -7, -7), math::TVector3<float>(11, 7, 7)),
                              math::TMatrix3<float>::Identity());
        EXPECT_TRUE(MayBoxTouchRotationalStock(*rod, pierced));
        // The nearest edge runs at y = z = 4, which is 5.66 from the axis and outside the rod's
        // radius of 3.
        const qnvBox3 outside(qnvAlignedBox3(math::TVector3<float>(9, 4, 4), math::TVector3<float>(11, 7, 7)),
                              math::TMatrix3<float>::Identity());
        EXPECT_FALSE(MayBoxTouchRotationalStock(*rod, outside));
    }
    {
        SCOPED_TRACE("a flat 1 mm deep across the top of the shaft, its face's corners outside the radius");
        auto flat = millturn::MakeStock({0.0, -8.0, -8.0}, {20.0, 8.0, 8.0}, 0.4f, millturn::AxisCylinder(0, 5.0, 1.0, 19.0));
        flat->GetRotationalFieldInstance().GetOrCreateField();
        MillingMapEntry wide;
        // The underside lies at z = 4 and is 8 wide. Its corners are at radius 5.66, outside the
        // shaft, while its middle is at radius 4, inside it. Contact has to be found from the
        // inside of the face.
        wide.mesh = MakeToolMesh(BoxTool(Point(-1, -4, 0), Point(1, 4, 3)));
        wide.stepBuffer.SetTolerance(0.01f);
        // The 3 degree turn is about z, so the orientation changes while the underside stays level
        // at z = 4.
        AddMoveOnTeam(*flat, wide, At(5, 0, 4), At(15, 0, 4, Quat::FromAxisAngle(3, 0, 0, 1)), 1, true, 1, false);
        EXPECT_TRUE(FlushEntry(*flat, wide));
        const qnvListSurface& z = flat->GetSurface(2);
        // Picks the z nail nearest to x = 10, y = 0, about halfway along the move. For direction 2
        // the surface's U axis is x and its V axis is y.
        const int i = static_cast<int>(std::lround((10.0f - z.GetScalingU().origin) / z.GetScalingU().spacing));
        const int j = static_cast<int>(std::lround((0.0f - z.GetScalingV().origin) / z.GetScalingV().spacing));
        const qnvSurfaceElementList* nail = z.GetNail(i, j);
        ASSERT_NE(nail, nullptr);
        ASSERT_GE(nail->size(), 2u);
        // Heights are stored relative to the surface's base offset. The last one is the top of the
        // material, which was at 5 before the cut.
        EXPECT_NEAR(z.GetBaseOffset() + nail->back().height, 4.0f, 0.05f) << "milled down to the flat";
    }
}

TEST(MeshToolStep, HorizontalToolTurningAboutZReachesMaterialOnItsArc)
{
    // A 100 mm bar lying along -Y turns by 30 degrees about Z: its tip runs on
    // an arc 3.4 mm beyond the chord, where a small block waits.
    const float mid = 15.0f * 3.14159265f / 180.0f;
    const Point dir(std::sin(mid), -std::cos(mid), 0.0f);
    // The chord between the two tip positions passes 100 cos 15 = 96.6 from the origin and the arc
    // at 100. The block lies between about 98.5 and 99.9 in that direction, so only a culling that
    // allows for the arc finds it.
    const Point c = dir * 99.2f;
    auto stock = MakeBlockStock(Point(c.x - 0.6f, c.y - 0.6f, -0.5f), Point(c.x + 0.6f, c.y + 0.6f, 0.5f), 0.1f);
    MillingMapEntry bar;
    bar.mesh = MakeToolMesh(BoxTool(Point(-1, -1, 0), Point(1, 1, 100)));
    bar.stepBuffer.SetTolerance(0.01f);
    // Turning by 90 degrees about x lays the bar's z axis along -y.
    const Quat lying = Quat::FromAxisAngle(90, 1, 0, 0);
    const Frame a(Point(0, 0, 0), lying);
    const Frame b(Point(0, 0, 0), Quat::MultiplyNormalized(Quat::FromAxisAngle(30, 0, 0, 1), lying));
    const float volume = stock->GetVolume();
    EXPECT_EQ(AddMoveOnTeam(*stock, bar, a, b, 1, true, 1, false).flags & kBit1, kBit1) << "its tip face is marked";
    ASSERT_EQ(bar.stepBuffer.GetSteps().size(), 1u);
    EXPECT_TRUE(FlushEntry(*stock, bar));
    EXPECT_LT(stock->GetVolume(), 0.8f * volume);
}

TEST(MeshToolStep, StepCount)
{
    // One edge along Z at 10 mm from the axis of a quarter turn about Z: 18 sub-steps at 0.01.
    qnvMeshToolElementMesh tool;
    // The three vertices lie on one line parallel to z, so every edge of the face keeps the same
    // distance of 10 from the axis.
    const auto v0 = tool.mesh.add_vertex(qnvOpenMesh::Point(10, 0, 0));
    const auto v1 = tool.mesh.add_vertex(qnvOpenMesh::Point(10, 0, 1));
    const auto v2 = tool.mesh.add_vertex(qnvOpenMesh::Point(10, 0, 2));
    tool.mesh.add_face(v0, v1, v2);
    auto stock = MakeBlockStock(Point(-12, -12, -1), Point(12, 12, 3), 0.5f);
    const Frame start = At(0, 0, 0), end = At(0, 0, 0, Quat::FromAxisAngle(90, 0, 0, 1));
    const std::vector<bool> marked(1, true), unmarked(1, false);
    const FieldInterleaving one(1, 0);
    EXPECT_EQ(ComputeMeshToolStepCount(start, start, tool, marked, *stock, one, 0.01f), 1);
    // With n sub-steps the arc departs from its chord by 10 (1 - cos(45 degrees / n)). For n = 17
    // that is 0.0107, above the tolerance, and for n = 18 it is 0.0095, so 18 is the smallest
    // count that fits.
    EXPECT_EQ(ComputeMeshToolStepCount(start, end, tool, marked, *stock, one, 0.01f), 18);
    EXPECT_EQ(ComputeMeshToolStepCount(start, end, tool, unmarked, *stock, one, 0.01f), 1);
    // The edge stays within 10 of the z axis and this block starts at 30, so no edge near material
    // is left to count.
    auto far = MakeBlockStock(Point(30, 30, 30), Point(40, 40, 40), 0.5f);
    EXPECT_EQ(ComputeMeshToolStepCount(start, end, tool, marked, *far, one, 0.01f), 1);
    // Every thread asks with its own share of the nails, and all must get the same count, as they
    // go through the sub-steps together.
    stock->SetInterleaving(4, true);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(ComputeMeshToolStepCount(start, end, tool, marked, *stock, FieldInterleaving(4, k), 0.01f), 18);
    stock->SetSingleThreaded(true);
    // No count can meet a negative tolerance, and comparisons with NaN are false, so both must end
    // at the upper limit rather than in an endless search or a count of one.
    EXPECT_EQ(ComputeMeshToolStepCount(start, end, tool, marked, *stock, one, -1.0f), kMaxMeshToolSubSteps);
    EXPECT_EQ(ComputeMeshToolStepCount(start, end, tool, marked, *stock, one, std::nanf("")), kMaxMeshToolSubSteps);
    // The built estimator takes such tolerances the same way.
    qnvMeshEdges edges;
    edges.vertices = {Point(10, 0, 0), Point(10, 0, 1)};
    edges.edges = {{0, 1}};
    for (const float bad : {0.0f, -1.0f, std::nanf("")})
        EXPECT_EQ(qnvMeshMoveStepEstimator(start, end, edges, {true, true}, *stock, one, bad).GetSteps(),
                  kMaxMeshToolSubSteps);
}

TEST(MeshToolStep, OneAxisTiltsKeepEveryCountedEdgeWithinTheTolerance)
{
    // Tilting in one plane (about Y, the identity counting as any axis): the
    // chord deviation of every vertex, rho (1 - cos(phi / 2n)), stays within
    // sqrt(2) times the tolerance for the count chosen.
    const ToolMesh tool = MakeToolMesh(TorusEnd(3.0f, 1.0f, 12.0f, 16, 5));
    auto stock = MakeBlockStock(Point(-20, -20, -20), Point(20, 20, 20), 1.0f);
    const std::vector<bool> all(tool->mesh.n_faces(), true);
    for (const float tolerance : {0.01f, 0.05f})
        for (const auto& ends : {std::make_pair(0.0f, 45.0f), std::make_pair(-30.0f, 30.0f), std::make_pair(10.0f, 25.0f)})
        {
            SCOPED_TRACE(std::to_string(tolerance) + " " + std::to_string(ends.first) + " " + std::to_string(ends.second));
            const Frame a = At(0, 0, 0, AboutY(ends.first)), b = At(1, 0, 0, AboutY(ends.second));
            // For a vertex at x = 3, z = 12, rho is 12.37. Over 45 degrees at a tolerance of 0.01,
            // 8 sub-steps deviate by 0.0149, more than the 0.0141 allowed, and 9 by 0.0118, so the
            // count must be at least 9.
            const std::int32_t n = ComputeMeshToolStepCount(a, b, *tool, all, *stock, FieldInterleaving(1, 0), tolerance);
            const float phi = qnvMeshMoveStepEstimator::RotationAngle(a.orientation, b.orientation);
            for (const auto v : tool->mesh.vertices())
            {
                const auto& p = tool->mesh.point(v);
                // Distance from the y axis, which is the axis of the tilt; the vertex's y does not
                // matter. The move's travel of 1 along x is linear and adds no deviation.
                const float rho = std::sqrt(p[0] * p[0] + p[2] * p[2]);
                EXPECT_LE(rho * (1.0f - std::cos(phi / (2.0f * static_cast<float>(n)))), std::sqrt(2.0f) * tolerance * 1.001f);
            }
        }
}

TEST(MeshToolStep, MaterialBoundsInOrientedBoxes)
{
    auto stock = MakeBlockStock(Point(0, 0, 0), Point(10, 10, 6), 0.5f);
    const ToolMesh ball = MakeToolMesh(BallEnd(2.0f, 8.0f, 12, 4));
    // Two pockets, one upright and one tilted, so that the nails have gaps and slanted ends and
    // the bounds are not simply those of a block.
    SubtractToolAt(*stock, *ball, At(5, 5, 4));
    SubtractToolAt(*stock, *ball, At(2, 7, 3, AboutY(40)));
    const StockNails nails = ReadNails(*stock);
    // A fixed seed gives the same boxes on each run, so a failing round can be repeated by its
    // number.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    for (int round = 0; round < 20; ++round)
    {
        SCOPED_TRACE(round);
        const Quat q = Quat::MultiplyNormalized(Quat::FromAxisAngle(360 * u(random), 0, 0, 1),
                                                Quat::FromAxisAngle(180 * u(random), 1, 0, 0));
        const auto axis = [&](float x, float y, float z)
        {
            const Point p = Quat::Rotate(q, Point(x, y, z));
            return math::TVector3<float>(p.x, p.y, p.z);
        };
        // Centres fall inside the original block and half sides range from 0.5 to 3.5, so boxes
        // may stick out of the stock or lie partly in a pocket.
        const qnvBox3 box(math::TVector3<float>(10 * u(random), 10 * u(random), 6 * u(random)), axis(1, 0, 0),
                          axis(0, 1, 0), axis(0, 0, 1),
                          math::TVector3<float>(0.5f + 3 * u(random), 0.5f + 3 * u(random), 0.5f + 3 * u(random)));
        // The bounds come back in the box's own axes and relative to its centre, which is why the
        // sampled points are transformed into that frame before they are compared.
        const qnvAlignedBox3 bounds = GetMaterialBoundsInBox(*stock, box, FieldInterleaving(1, 0));
        int inside = 0;
        for (int d = 0; d < 3; ++d)
        {
            const qnvListSurface& s = stock->GetSurface(d);
            for (int j = 0; j < s.GetScalingV().count; ++j)
                for (int i = 0; i < s.GetCountU(); ++i)
                    for (const auto& span : nails[static_cast<std::size_t>(d)][static_cast<std::size_t>(i + j * s.GetCountU())])
                        for (float t = span.first; t <= span.second; t += 0.1f)
                        {
                            float p[3];
                            // For a nail along axis d, U is the next axis and V the one after,
                            // cyclically: for d = 1, U is z and V is x.
                            p[(d + 1) % 3] = s.GetScalingU().GetCoordinate(i);
                            p[(d + 2) % 3] = s.GetScalingV().GetCoordinate(j);
                            p[d] = t;
                            // For a rotation the transpose is the inverse, so this takes the
                            // offset from the centre into the box's axes.
                            const math::TVector3<float> local =
                                box.rotation.TransposeTimes(math::TVector3<float>(p[0], p[1], p[2]) - box.centre);
                            if (std::fabs(local.x) > box.extent.x || std::fabs(local.y) > box.extent.y ||
                                std::fabs(local.z) > box.extent.z)
                                continue;
                            ++inside;
                            for (int a = 0; a < 3; ++a)
                            {
                                // The bounds may be larger than the sampled material but must
                                // never cut any of it off, as culling would then drop a face that
                                // still has work to do.
                                ASSERT_GE(local[a], bounds.min[a] - 1e-3f);
                                ASSERT_LE(local[a], bounds.max[a] + 1e-3f);
                            }
                        }
            }
        // If no sample fell into the box the bounds may be empty, and their minimum and maximum
        // then say nothing.
        if (inside == 0)
            continue;
        for (int a = 0; a < 3; ++a)
        {
            EXPECT_GE(bounds.min[a], -box.extent[a] - 1e-5f);
            EXPECT_LE(bounds.max[a], box.extent[a] + 1e-5f);
        }
    }
    // The box spans z from 19 to 21 and the stock ends at 6, so the result must be recognisable as
    // empty.
    const qnvBox3 empty(math::TVector3<float>(5, 5, 20), math::TVector3<float>(1, 0, 0), math::TVector3<float>(0, 1, 0),
                        math::TVector3<float>(0, 0, 1), math::TVector3<float>(1, 1, 1));
    EXPECT_TRUE(GetMaterialBoundsInBox(*stock, empty, FieldInterleaving(1, 0)).IsEmpty());
}

TEST(MeshToolStep, BatchBoxesAndStamps)
{
    {
        SCOPED_TRACE("two buffered moves in one batch cut what the two moves cut one by one");
        BlockRun together, apart;
        // The second move starts at the end of the first, as in a tool path, and turns back the
        // other way.
        const Frame a = At(3, 10, 10.5f), b = At(6, 10, 10.5f, AboutY(20)), c = At(9, 10, 10.5f, AboutY(-10));
        AddMoveOnTeam(*together.stock, together.entry, a, b, 1, true, 1, false);
        AddMoveOnTeam(*together.stock, together.entry, b, c, 1, true, 2, false);
        EXPECT_TRUE(FlushEntry(*together.stock, together.entry));
        AddMoveOnTeam(*apart.stock, apart.entry, a, b, 1, true, 1, true);
        AddMoveOnTeam(*apart.stock, apart.entry, b, c, 1, true, 2, true);
        // Volumes are compared to one part in a thousand, about 4 cubic mm on this block of 4000,
        // so the two ways need not agree nail by nail.
        EXPECT_NEAR(together.stock->GetVolume(), apart.stock->GetVolume(), 1e-3f * apart.stock->GetVolume());
    }
    {
        SCOPED_TRACE("SetMoveStamp");
        qnvVertexData data;
        // An index of -1 is accepted and still gives a positive stamp. The next call on the same
        // object replaces the stamp and does not add to it.
        data.SetMoveStamp(-1, 3, 7);
        EXPECT_EQ(data.stamp, 2);
        EXPECT_EQ(data.flag0, 7);
        data.SetMoveStamp(0, 1, 0);
        EXPECT_EQ(data.stamp, 4);
    }
}

// The material bounds of the culling find the stock, the faces' box queries find none.
class FreeBoxesStock : public qnvExtFieldWorkpiece
{
public:
    bool IsBoxEmpty(const qnvAlignedBox3&, const FieldInterleaving&) override { return true; }
};

// Fails in the query that the culling makes while a move is being added, before any step exists.
class ThrowingStock : public qnvExtFieldWorkpiece
{
public:
    qnvAlignedBox3 GetMaterialBoxInOrientedBox(const qnvBox3&, const FieldInterleaving&) override
    {
        throw misc::qnException(0, L"the material query failed");
    }
};

// MakeBlockStock returns the base type, so stocks with overridden queries are built here with the
// same box and spacing as in BlockRun.
template <typename Stock> std::unique_ptr<Stock> MakeDerivedStock()
{
    auto stock = std::make_unique<Stock>();
    stock->SetDirectionMode(true);
    stock->InitializeFromGeometry(qnvInitStockCube(Point(0, 0, 0), Point(20, 20, 10)), 0.0f,
                                  qnvExtFieldWorkpiece::Box(), 0.5f, qnvExtFieldWorkpiece::Box());
    return stock;
}

TEST(MeshToolStep, StepWithoutTrianglesChangesNothing)
{
    auto stock = MakeDerivedStock<FreeBoxesStock>();
    MillingMapEntry entry;
    entry.mesh = MakeToolMesh(Cube(1.0f));
    const StockNails before = ReadNails(*stock);
    AddMoveOnTeam(*stock, entry, At(3, 10, 10.5f), At(5, 10, 10.5f, AboutY(20)), 1, true, 1, false);
    // The step has to be in the buffer, or the flush below would return false for the wrong
    // reason.
    ASSERT_EQ(entry.stepBuffer.GetSteps().size(), 1u);
    EXPECT_FALSE(FlushEntry(*stock, entry));
    // An unset box keeps the caller from redoing work for a region where nothing changed.
    EXPECT_FALSE(entry.stepBuffer.GetChangeBox().IsInitialized());
    EXPECT_TRUE(entry.stepBuffer.GetSteps().empty());
    EXPECT_FALSE(entry.stepBuffer.HasSegments());
    EXPECT_EQ(before, ReadNails(*stock));
}

TEST(MeshToolStep, FailuresReachEveryThreadAndLeaveTheBufferEmpty)
{
    for (const int threads : {1, 4})
    {
        SCOPED_TRACE(std::to_string(threads) + " threads: a move index above the largest, second of three");
        BlockRun s;
        const StockNails before = ReadNails(*s.stock);
        s.Cut(2, threads, false, 1e-5f, true, 1);
        // One above the largest index allowed. It is placed between two good steps, so the
        // unchanged nails below show that the batch fails as a whole and the first step is not
        // applied either.
        s.Cut(6, threads, false, 1e-5f, true, 1073741823);
        s.Cut(10, threads, false, 1e-5f, true, 3);
        ASSERT_EQ(s.entry.stepBuffer.GetSteps().size(), 3u);
        // One slot per thread, written only by its owner, so no lock is needed.
        std::vector<std::string> messages(static_cast<std::size_t>(threads));
        // The stock's division must match the team before the parallel region starts, and is set
        // back to one thread before the nails are read.
        s.stock->SetInterleaving(static_cast<std::uint64_t>(threads), true);
#pragma omp parallel num_threads(threads)
        {
            const int t = omp_get_thread_num();
            // An exception may not leave an OpenMP parallel region and must be caught by the
            // thread that threw it, so each thread has its own try block.
            try
            {
                cadcam::qn3dBoundingBox<float> box;
                s.entry.stepBuffer.SubtractBufferedSteps(*s.stock, FieldInterleaving(threads, t), box);
            }
            catch (const misc::qnException& e)
            {
                messages[static_cast<std::size_t>(t)] = Message(e);
            }
        }
        s.stock->SetSingleThreaded(true);
        // A thread that did not throw leaves its string empty and fails here. All of them must
        // stop together, because one that carried on alone could wait for the others at a barrier.
        for (const std::string& m : messages)
            EXPECT_EQ(m, "Cannot handle more than 1073741822 moves!");
        // The buffer is emptied on failure, so the bad step is not tried again by the next flush,
        // which finds nothing to do.
        EXPECT_TRUE(s.entry.stepBuffer.GetSteps().empty());
        EXPECT_FALSE(s.entry.stepBuffer.HasSegments());
        EXPECT_EQ(before, ReadNails(*s.stock));
        EXPECT_FALSE(FlushEntry(*s.stock, s.entry));
    }
    {
        SCOPED_TRACE("a material query that throws inside the step's single section, on 4 threads");
        auto stock = MakeDerivedStock<ThrowingStock>();
        MillingMapEntry entry;
        entry.mesh = MakeToolMesh(Cube(1.0f));
        std::vector<std::string> messages(4);
        stock->SetInterleaving(4, true);
        MeshVolumeSubtraction::MoveInfo info;
#pragma omp parallel num_threads(4)
        {
            const int t = omp_get_thread_num();
            try
            {
                // AddMove is called directly in the team, so the test sees what each thread
                // throws, including those that did not run the single section themselves.
                entry.stepBuffer.AddMove(*stock, entry, At(3, 10, 10.5f), At(5, 10, 10.5f, AboutY(20)), true,
                                         FieldInterleaving(4, t), info, false, 1e-5f);
            }
            catch (const misc::qnException& e)
            {
                messages[static_cast<std::size_t>(t)] = Message(e);
            }
        }
        stock->SetSingleThreaded(true);
        for (const std::string& m : messages)
            EXPECT_NE(m.find("the material query failed"), std::string::npos) << m;
        // The failure came before the step was stored, so no half-finished step may stay behind.
        EXPECT_TRUE(entry.stepBuffer.GetSteps().empty());
    }
}
} // namespace mesh_tool_step_test
