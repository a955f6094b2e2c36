// The collision-mesh registry: ids, unknown ids, frames and the cache,
// safety levels, derived data, and the drawing in an off-screen context with
// its display lists handed to the engine's deferred list.
#include "DiagnosticsTestSupport.h"
#include "../ScopedSettingSupport.h"
#include "../SettingsTestSupport.h"
#include "../TargetMeshTestSupport.h"
#include "ClosedMeshShapes.h"

#include <qnArdevalCore/collision/TMeshDecomposition.h>
#include <qnArdevalCore/collision/qnvMeshCollisionChecker.h>
#include <qnArdevalCore/engine/qnvEngine.h>
#include <qnArdevalCore/persistence/qnCollisionMeshRecords.h>
#include <qnArdevalCore/rendering/qnvDeferredRenderOperations.h>

#include <qnArdevalUtil/qnGLContextIdentity.h>
#include <qnArdevalUtil/qnGLFunctions.h>
#include <qnArdevalUtil/qnGLPlatform.h>
#include <qnArdevalUtil/qnOffscreenGLContext.h>

#include <misc/qnException.h>
#include <misc/qnMemoryIOStream.h>
#include <moves/qnBoostArchives.h>

#include <SOIL/SOIL.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

namespace collision_mesh_registry_test
{
using Ardeval::qnvMeshCollisionChecker;
using targetmeshtest::MeshF;
using targetmeshtest::P3d;
using targetmeshtest::P3f;
using Frame = MATH::Frame<float>;
using Q = MATH::Quaternion<float>;
using GL = ArdevalUtil::qnGLFunctions;

namespace
{
// Turns a refusal into text that can be compared: the message of a misc::qnException, or a fixed
// phrase when the call returns. Exceptions of other types pass through to the test.
std::string Message(const std::function<void()>& call)
{
    try
    {
        call();
    }
    catch (const misc::qnException& e)
    {
        // The wide text is narrowed one character at a time, which keeps plain ASCII messages
        // intact.
        const std::wstring w = e.GetMessage();
        return std::string(w.begin(), w.end());
    }
    return "no exception";
}

qnvMeshCollisionChecker::Mesh Box(double x0, double y0, double z0, double x1, double y1, double z1)
{
    return qnvMeshCollisionChecker::Mesh(new MeshF(targetmeshtest::MakeBox(P3d(x0, y0, z0), P3d(x1, y1, z1), 2)));
}

// Takes the flat index list three at a time, so triangle 2 reads indices 6, 7 and 8. The last
// argument of each triangle stays a default point.
qnvMeshCollisionChecker::Mesh FromShape(const closed_mesh_shapes::Mesh& shape)
{
    qnvMeshCollisionChecker::Mesh mesh(new MeshF(measures::qnUnitsFactory::Millimeters));
    for (const auto& p : shape.points)
        mesh->GetPoints().push_back(P3f(p[0], p[1], p[2]));
    for (std::size_t t = 0; t < shape.TriangleCount(); ++t)
        mesh->GetTriangles().emplace_back(shape.indices[3 * t], shape.indices[3 * t + 1], shape.indices[3 * t + 2],
                                          P3f());
    return mesh;
}

// The levels as a list in the record's own order, so a test can compare order and contents at
// once. An unknown id gives an empty list, just as a record without levels does.
std::vector<std::pair<float, std::uint64_t>> Levels(const qnvMeshCollisionChecker& checker, std::int32_t id)
{
    const qnvMeshCollisionChecker::MovingMesh* record = checker.FindMesh(id);
    return record == nullptr ? std::vector<std::pair<float, std::uint64_t>>()
                             : std::vector<std::pair<float, std::uint64_t>>(record->safetyDistances.begin(),
                                                                              record->safetyDistances.end());
}

// Gives write access to a record even through a const checker, so tests can set the state a check
// would leave. The id must be registered, and the reference must not be used after the record is
// removed.
qnvMeshCollisionChecker::MovingMesh& Record(const qnvMeshCollisionChecker& checker, std::int32_t id)
{
    return *checker.GetMeshes().at(id);
}
template <typename T> std::vector<std::uint8_t> Saved(const T& value)
{
    misc::qnMemoryIOStream stream;
    {
        // The archive lives in a block of its own: it has to be destroyed, and so finished
        // writing, before the stream's buffer is copied.
        misc::qnBOBoostArchive archive(&stream);
        archive << value;
    }
    return std::vector<std::uint8_t>(stream.GetBuffer(), stream.GetBuffer() + stream.GetSize());
}

template <typename T> void LoadInto(const std::vector<std::uint8_t>& bytes, T& value)
{
    misc::qnMemoryIOStream stream;
    stream.Write(bytes.data(), bytes.size());
    // Writing leaves the position at the end; the archive has to start reading at the first byte.
    stream.SetPosition(0);
    misc::qnBIBoostArchive archive(&stream);
    archive >> value;
}

// The registry's layout with a record pointer that is empty.
struct RegistryWithAnEmptyRecord
{
    // Id 1 is taken by the empty record below, so the next free id is 2.
    std::int32_t nextId = 2;
    qnvMeshCollisionChecker::MeshMap meshes{{1, misc::qnAutoPointer<qnvMeshCollisionChecker::MovingMesh>()}};
    template <class Archive> void serialize(Archive& archive, const unsigned int)
    {
        // The order is part of the saved form: the id counter first, then the map of records.
        archive & nextId;
        archive & meshes;
    }
};
// A record as the first saved form wrote it: no checking switch.
struct OldRecord
{
    qnvMeshCollisionChecker::Mesh mesh;
    qnvMeshCollisionChecker::SafetyLevels levels;
    Frame frame;
    template <class Archive> void serialize(Archive& archive, const unsigned int)
    {
        archive & mesh;
        archive & levels;
        archive & frame;
    }
};

// The registry around such old records, with the counter and the map in the same order as the
// current form. Its map holds the old record type, so that type's serialize decides which fields
// are written.
struct OldRegistry
{
    std::int32_t nextId = 6;
    std::map<std::int32_t, misc::qnAutoPointer<OldRecord>> meshes;
    template <class Archive> void serialize(Archive& archive, const unsigned int)
    {
        archive & nextId;
        archive & meshes;
    }
};
} // namespace
} // namespace collision_mesh_registry_test

// The macro specialises a Boost template, so it has to stand at global scope; that is why the test
// namespace is closed before it and opened again after it.
BOOST_CLASS_VERSION(collision_mesh_registry_test::OldRecord, 0)

namespace collision_mesh_registry_test
{
// Writes the old layout and reads the same bytes as a current registry. Id 5 and the counter 6
// must come from the stream, since a fresh registry would number from 1, and the switch that the
// bytes lack must come out as on.
TEST(CollisionMeshRegistry, AnOldRecordTakesPartInChecks)
{
    OldRegistry old;
    misc::qnAutoPointer<OldRecord> record(new OldRecord());
    record->mesh = Box(0, 0, 0, 1, 1, 1);
    record->levels = {{1.0f, 0}};
    record->frame = Frame(P3f(4, 5, 6), Q(1, 0, 0, 0));
    old.meshes.emplace(5, record);
    qnvMeshCollisionChecker loaded;
    LoadInto(Saved(old), loaded);
    EXPECT_EQ(loaded.GetNextId(), 6);
    ASSERT_NE(loaded.FindMesh(5), nullptr);
    EXPECT_TRUE(loaded.FindMesh(5)->checkingEnabled);
    EXPECT_EQ(loaded.FindMesh(5)->frame.position.z, 6.0f);
    EXPECT_EQ(Levels(loaded, 5).size(), 1u);
}

TEST(CollisionMeshRegistry, SavedFormRoundTrips)
{
    // Declared before the registries, so it outlives the one that is given its address.
    std::vector<std::uint32_t> lists;
    qnvMeshCollisionChecker checker;
    const std::int32_t a = checker.AddMesh(Box(0, 0, 0, 1, 1, 1), {2.0f, 0.5f});
    // Uses up id 2 and leaves a gap. The two remaining records have ids 1 and 3, so the saved
    // counter must be 4; counting the records would give 3.
    checker.RemoveMesh(checker.AddMesh(Box(0, 0, 0, 1, 1, 1), {}));
    const std::int32_t c = checker.AddMesh(FromShape(closed_mesh_shapes::LShape()), {3.0f});
    checker.MoveMesh(a, Frame(P3f(1, 2, 3), Q(0.5f, 0.5f, 0.5f, 0.5f)));
    // The switch is set to off here because on is what a record without a saved switch gets; a
    // lost value would then show.
    Record(checker, c).checkingEnabled = false;
    checker.SetMeshColor(a, {1, 2, 3, 4});

    qnvMeshCollisionChecker loaded(&lists);
    // This record takes id 1, which the saved data uses too. It has no levels, so finding 2.0 and
    // 0.5 under id 1 after the load shows that the saved record replaced it.
    loaded.AddMesh(Box(0, 0, 0, 1, 1, 1), {});
    LoadInto(Saved(checker), loaded);
    EXPECT_EQ(loaded.GetNextId(), 4);
    ASSERT_EQ(loaded.GetMeshCount(), 2u);
    for (const std::int32_t id : {a, c})
    {
        SCOPED_TRACE(id);
        const qnvMeshCollisionChecker::MovingMesh& was = Record(checker, id);
        const qnvMeshCollisionChecker::MovingMesh& now = Record(loaded, id);
        EXPECT_EQ(Levels(loaded, id), Levels(checker, id));
        EXPECT_TRUE(qnvMeshCollisionChecker::IsSameFrame(now.frame, was.frame));
        EXPECT_EQ(now.checkingEnabled, was.checkingEnabled);
        ASSERT_EQ(now.mesh->GetTriangles().size(), was.mesh->GetTriangles().size());
        EXPECT_TRUE(now.mesh->GetPoints() == was.mesh->GetPoints());
        // Compared exactly: the same points put through the same computation must give the same
        // radius.
        EXPECT_EQ(now.radius, was.radius) << "derived data rebuilt";
        EXPECT_EQ(now.sortedTriangles.size(), 6u);
        // The pointer belongs to the registry that loads, not to the saved data: the saving
        // registry was made without a list.
        EXPECT_EQ(now.displayListsToFree, &lists);
        // Mesh 1 was given red 1 before saving, so 255 here can't have come from the stream.
        EXPECT_EQ(now.colour.r, 255) << "the colour is not saved";
        // Results are not carried over: a loaded record waits for a new check whatever state it
        // was saved in.
        EXPECT_TRUE(now.dirty);
        EXPECT_FALSE(now.resultValid);
    }

    // Loaded into the registry filled above rather than a fresh one, so that the count of 2 can
    // show the earlier records are still there.
    RegistryWithAnEmptyRecord broken;
    EXPECT_EQ(Message([&] { LoadInto(Saved(broken), loaded); }), "Accessing QN_NULL pointer");
    EXPECT_EQ(loaded.GetMeshCount(), 2u) << "a refused load keeps the records";
}

TEST(CollisionMeshRegistry, IdsAndUnknownIds)
{
    qnvMeshCollisionChecker checker;
    EXPECT_EQ(checker.AddMesh(Box(0, 0, 0, 1, 1, 1), {1.0f}), 1);
    EXPECT_EQ(checker.AddMesh(Box(0, 0, 0, 1, 1, 1), {}), 2);
    checker.RemoveMesh(1);
    // Removing or enabling an unknown id is silently ignored, while moving, colouring or setting
    // levels, further down, throws.
    checker.RemoveMesh(7);
    checker.EnableMesh(7, false);
    EXPECT_EQ(checker.AddMesh(Box(0, 0, 0, 1, 1, 1), {}), 3) << "ids are not reused";
    checker.ClearMeshes();
    EXPECT_EQ(checker.GetMeshCount(), 0u);
    EXPECT_EQ(checker.AddMesh(Box(0, 0, 0, 1, 1, 1), {}), 4) << "clearing keeps the numbering";
    // Unlike ClearMeshes, this also restarts the counter. The mesh added next gets id 1, which the
    // rest of the test relies on.
    checker.Reset();
    EXPECT_EQ(checker.GetMeshCount(), 0u);
    EXPECT_EQ(checker.AddMesh(Box(0, 0, 0, 1, 1, 1), {}), 1) << "a reset starts at 1 again";

    const std::string tail = " with id 7, because there was no mesh added with this id!";
    EXPECT_EQ(Message([&] { checker.MoveMesh(7, Frame()); }), "Cannot move mesh" + tail);
    EXPECT_EQ(Message([&] { checker.SetMeshColor(7, {}); }), "Cannot set color of mesh" + tail);
    EXPECT_EQ(Message([&] { checker.SetSafetyDistances(7, {1.0f}); }), "Cannot set safety distances of mesh" + tail);

    // A negative level refuses the mesh without using an id.
    EXPECT_EQ(Message([&] { checker.AddMesh(Box(0, 0, 0, 1, 1, 1), {1.0f, -0.5f}); }),
              "Negative safety distances are not allowed!");
    // Since the reset one id has been given out, so the counter must still read 2. The levels are
    // thus checked before an id is taken.
    EXPECT_EQ(checker.GetNextId(), 2);
    EXPECT_EQ(checker.GetMeshCount(), 1u);

    checker.EnableAllMeshes(false);
    EXPECT_FALSE(Record(checker, 1).enabled);
    checker.EnableMesh(1, true);
    EXPECT_TRUE(Record(checker, 1).enabled);
}

TEST(CollisionMeshRegistry, RecordsOwnADeepCopy)
{
    qnvMeshCollisionChecker checker;
    const qnvMeshCollisionChecker::Mesh mesh = Box(0, 0, 0, 1, 1, 1);
    const std::int32_t id = checker.AddMesh(mesh, {});
    // Changes the caller's mesh after it was added. If the record shared it, its first point would
    // now read (50, 50, 50) instead of the box corner at the origin.
    mesh->GetPoints()[0] = P3f(50, 50, 50);
    const qnvMeshCollisionChecker::MovingMesh& record = Record(checker, id);
    EXPECT_NE(record.mesh.Get(), mesh.Get());
    EXPECT_EQ(record.mesh->GetPoints()[0], P3f(0, 0, 0));
}

// Moving a mesh to the frame it already has must keep the cached result, and any other frame must
// drop it. Each case is tested twice: on the comparison itself and on its effect through MoveMesh.
TEST(CollisionMeshRegistry, FramesAndTheCache)
{
    const Frame base(P3f(1, 2, 3), Q(1, 0, 0, 0));
    struct Case
    {
        const char* name;
        Frame other;
        bool same;
    };
    // Positions are compared with a tolerance and rotations are not: a shift of 5e-7 counts as the
    // same place, but a change of 1e-7 in the quaternion does not. A float step at 1 is about
    // 1.2e-7, so the small shift survives the addition as four steps. NaN equals nothing, so such
    // a frame counts as a move.
    const Case cases[] = {
        {"equal", base, true},
        {"moved by less than 1e-6", Frame(P3f(1 + 5e-7f, 2, 3), Q(1, 0, 0, 0)), true},
        {"moved by 1e-5", Frame(P3f(1, 2 + 1e-5f, 3), Q(1, 0, 0, 0)), false},
        {"a rotation component changed", Frame(P3f(1, 2, 3), Q(1, 0, 0, 1e-7f)), false},
        {"a NaN component", Frame(P3f(1, 2, 3), Q(std::nanf(""), 0, 0, 0)), false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(qnvMeshCollisionChecker::IsSameFrame(base, c.other), c.same);
        qnvMeshCollisionChecker checker;
        const std::int32_t id = checker.AddMesh(Box(0, 0, 0, 1, 1, 1), {1.0f});
        checker.MoveMesh(id, base);
        // The reference is kept across the next MoveMesh, which changes the record in place.
        qnvMeshCollisionChecker::MovingMesh& record = Record(checker, id);
        // As a check leaves it.
        record.dirty = false;
        record.resultValid = true;
        checker.MoveMesh(id, c.other);
        EXPECT_EQ(record.resultValid, c.same);
        EXPECT_EQ(record.dirty, !c.same);
        // The two frames differ in y in the 1e-5 case alone; there this shows that the new frame
        // was stored and not just the cache dropped.
        EXPECT_EQ(record.frame.position.y, c.same ? base.position.y : c.other.position.y);
    }
}

// Follows the level list through adding, replacing, a refused change and emptying, and watches
// what each step does to the cached result.
TEST(CollisionMeshRegistry, SafetyLevels)
{
    qnvMeshCollisionChecker checker;
    const std::int32_t id = checker.AddMesh(Box(0, 0, 0, 1, 1, 1), {5.0f, 2.0f, 5.0f, 0.0f});
    using L = std::vector<std::pair<float, std::uint64_t>>;
    // Levels are kept from largest to smallest, each with its position in the list passed in. The
    // second 5 at position 2 is dropped in favour of the first at 0, so the level 0 keeps position
    // 3. Zero is a valid level; negative values are refused.
    EXPECT_EQ(Levels(checker, id), (L{{5.0f, 0}, {2.0f, 1}, {0.0f, 3}}));

    checker.SetSafetyDistances(id, {4.0f, 2.0f});
    qnvMeshCollisionChecker::MovingMesh& record = Record(checker, id);
    EXPECT_TRUE(record.dirty);
    EXPECT_FALSE(record.resultValid);
    // A cached collision at 2, as a check leaves it.
    record.dirty = false;
    record.resultValid = true;
    record.colliding = true;
    record.collisionDistance = 2.0f;
    // A refused list changes nothing: levels and cache stay.
    EXPECT_EQ(Message([&] { checker.SetSafetyDistances(id, {1.0f, -1.0f}); }),
              "Negative safety distances are not allowed!");
    EXPECT_EQ(Levels(checker, id), (L{{4.0f, 0}, {2.0f, 1}}));
    EXPECT_TRUE(record.resultValid);
    EXPECT_FALSE(record.dirty);

    // An empty list is allowed and removes the levels, but it does not clear the colliding flag.
    // The flag set above is what the marking test below relies on.
    checker.SetSafetyDistances(id, {});
    EXPECT_TRUE(Levels(checker, id).empty());
    EXPECT_TRUE(record.colliding) << "the cached result itself is left as it was";

    // Colliding records, or all.
    const std::int32_t other = checker.AddMesh(Box(0, 0, 0, 1, 1, 1), {});
    Record(checker, other).dirty = false;
    record.dirty = false;
    // With false, records whose last result was a collision are marked and the others are left
    // alone. The first record still carries its colliding flag and the second never had one.
    checker.MarkMeshesDirty(false);
    EXPECT_TRUE(record.dirty);
    EXPECT_FALSE(Record(checker, other).dirty);
    checker.MarkMeshesDirty(true);
    EXPECT_TRUE(Record(checker, other).dirty);
}

// Checks what adding a mesh computes from it: the bounding sphere, the cells of the decomposition
// and the triangle order along six directions.
TEST(CollisionMeshRegistry, DerivedData)
{
    const qnvMeshCollisionChecker::Mesh shape = FromShape(closed_mesh_shapes::LShape());
    // Pairs of the setting's value and the argument it must lead to in Decompose; the two
    // numberings differ, for example 1 goes to 3. The -1 is this test's own mark for no
    // decomposition.
    const std::pair<int, int> modes[] = {{0, -1}, {1, 3}, {2, 2}, {3, 0}};
    for (const auto& mode : modes)
    {
        SCOPED_TRACE(mode.first);
        // Set before AddMesh, because the cells are built when the mesh is added.
        settingstest::ScopedSetting<int> setting(&Ardeval::qnvEngineDebug::m_MeshDecompositionMode, mode.first);
        qnvMeshCollisionChecker checker;
        const std::int32_t id = checker.AddMesh(shape, {});
        const qnvMeshCollisionChecker::MovingMesh& record = Record(checker, id);
        EXPECT_FLOAT_EQ(record.centre[0], 5.0f);
        EXPECT_FLOAT_EQ(record.centre[2], 1.5f);
        // Half the diagonal of the 10 by 10 by 3 bounding box: sqrt(100 + 100 + 9) / 2, about
        // 7.23. The centre above is the middle of the same box.
        EXPECT_FLOAT_EQ(record.radius, 0.5f * std::sqrt(10.0f * 10.0f * 2.0f + 9.0f));
        if (mode.second < 0)
        {
            EXPECT_TRUE(record.cells.empty());
            EXPECT_TRUE(record.cellTriangles.empty());
        }
        else
        {
            // The reference is computed directly from the caller's mesh with the same arguments,
            // so the cells can be compared exactly, without a tolerance.
            const auto expected = Ardeval::TMeshDecomposition<float>::Decompose(mode.second, *shape, 0.96f);
            ASSERT_TRUE(expected);
            ASSERT_EQ(record.cells.size(), expected->boxes.size());
            // The shape must really be split, otherwise the loop would compare a single cell and
            // show little about the ranges.
            EXPECT_GE(record.cells.size(), 2u);
            for (std::size_t c = 0; c < record.cells.size(); ++c)
            {
                // A cell stores its axes one after another while the box holds them as the columns
                // of its rotation matrix, hence the swapped indices in the inner loop.
                const auto& box = expected->boxes[c].box;
                EXPECT_EQ(record.cells[c].first, expected->boxes[c].first);
                EXPECT_EQ(record.cells[c].count, expected->boxes[c].count);
                EXPECT_EQ(record.cells[c].halfExtents[1], box.extent.y);
                for (int axis = 0; axis < 3; ++axis)
                    for (int r = 0; r < 3; ++r)
                        EXPECT_EQ(record.cells[c].axes[axis][r], box.rotation(r, axis));
            }
            EXPECT_EQ(record.cellTriangles.size(), expected->triangles.size());
        }

        ASSERT_EQ(record.sortedTriangles.size(), 6u);
        // The order of the directions is part of what is tested: x, y, z, each with its positive
        // side first.
        const float directions[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
        for (int d = 0; d < 6; ++d)
        {
            const auto& list = record.sortedTriangles[std::size_t(d)];
            EXPECT_TRUE(std::equal(list.direction, list.direction + 3, directions[d]));
            // A sorted copy, because the list's own order is examined afterwards. If the copy
            // reads 0, 1, 2 and so on up to the triangle count, no triangle is missing or listed
            // twice.
            std::vector<std::int32_t> all = list.triangles;
            std::sort(all.begin(), all.end());
            ASSERT_EQ(all.size(), shape->GetTriangles().size());
            for (std::size_t t = 0; t < all.size(); ++t)
                ASSERT_EQ(all[t], std::int32_t(t));
            // Keys must not decrease along the list. Equal keys are allowed, as flat faces give
            // many triangles with the same key.
            for (std::size_t k = 1; k < list.triangles.size(); ++k)
                ASSERT_LE(qnvMeshCollisionChecker::SortKey(*record.mesh, list.triangles[k - 1], directions[d]),
                          qnvMeshCollisionChecker::SortKey(*record.mesh, list.triangles[k], directions[d]));
        }
    }
}

TEST(CollisionMeshRegistry, DrawsIntoAnOffscreenContext)
{
    static constexpr int kPixels = 128;
    ArdevalUtil::qnOffscreenGLContext context(kPixels, kPixels);
    ASSERT_TRUE(context.MakeCurrent());
    {
        // The block makes the engine and the lock go away while the context is still current; the
        // context is released after it.
        GL::ScopedLock lock;
        Ardeval::qnvEngine engine;
        qnvMeshCollisionChecker& checker = *engine.GetMeshCollisionChecker();
        // Three equal boxes, two units wide, are placed apart at (-4, 0), (4, 0) and (0, 4), so
        // the centre of each can be read from one pixel without overlap.
        const std::int32_t plain = checker.AddMesh(Box(-1, -1, -1, 1, 1, 1), {1.0f});
        const std::int32_t hit = checker.AddMesh(Box(-1, -1, -1, 1, 1, 1), {1.0f});
        const std::int32_t hidden = checker.AddMesh(Box(-1, -1, -1, 1, 1, 1), {1.0f});
        checker.MoveMesh(plain, Frame(P3f(-4, 0, 0), Q(1, 0, 0, 0)));
        // A quarter turn about z keeps the box where it is.
        checker.MoveMesh(hit, Frame(P3f(4, 0, 0), Q(std::sqrt(0.5f), 0, 0, std::sqrt(0.5f))));
        checker.MoveMesh(hidden, Frame(P3f(0, 4, 0), Q(1, 0, 0, 0)));
        checker.SetMeshColor(plain, {0, 255, 0, 255});
        checker.SetMeshColor(hit, {0, 0, 255, 255});
        // No check is run here. The result is written by hand, and it makes the box appear red
        // although its own colour is blue.
        Record(checker, hit).colliding = true;
        Record(checker, hit).resultValid = true;
        Record(checker, hidden).checkingEnabled = false;

        // Sets the viewport and both matrices anew each time, so that two pictures can be
        // compared. The view spans 16 units over 128 pixels.
        const auto draw = [&]
        {
            GL::glViewport(0, 0, kPixels, kPixels);
            GL::glClearColor(0, 0, 0, 1);
            GL::glClear(GL::GL_COLOR_BUFFER_BIT | GL::GL_DEPTH_BUFFER_BIT);
            GL::glMatrixMode(GL::GL_PROJECTION);
            GL::glLoadIdentity();
            GL::glOrtho(-8, 8, -8, 8, -20, 20);
            GL::glMatrixMode(GL::GL_MODELVIEW);
            GL::glLoadIdentity();
            GL::glEnable(GL::GL_DEPTH_TEST);
            GL::glEnable(GL::GL_LIGHT0);
            checker.Render();
            return context.ReadColor();
        };
        // Pixel of world (x, y): 8 pixels a unit, top row first.
        const auto at = [](const std::vector<std::uint8_t>& image, float x, float y)
        {
            // For (-4, 0): the column is 4 * 128 / 16 = 32, the row 127 - 64 = 63, and the first
            // byte 4 * (63 * 128 + 32) = 32384. Rows are counted from the top, so y is flipped.
            const int px = int((x + 8.0f) * kPixels / 16.0f);
            const int py = kPixels - 1 - int((y + 8.0f) * kPixels / 16.0f);
            const std::size_t i = 4u * std::size_t(py * kPixels + px);
            return std::array<int, 3>{image[i], image[i + 1], image[i + 2]};
        };
        const std::vector<std::uint8_t> first = draw();
        const std::uint32_t plainList = Record(checker, plain).displayList;
        const std::uint32_t hitList = Record(checker, hit).displayList;
        EXPECT_NE(plainList, qnvMeshCollisionChecker::kNoDisplayList);
        EXPECT_NE(hitList, qnvMeshCollisionChecker::kNoDisplayList);
        // A record that takes no part in the checks is skipped before a list is made for it; the
        // removal further down depends on that.
        EXPECT_EQ(Record(checker, hidden).displayList, qnvMeshCollisionChecker::kNoDisplayList);
        EXPECT_EQ(GL::glIsList(plainList), GL::GL_TRUE);

        // The same picture from the compiled lists, which are made once.
        Record(checker, hit).colliding = false;
        // With the flag cleared the same box must turn blue while its list name stays the same, so
        // a change of result needs no new list.
        const std::vector<std::uint8_t> second = draw();
        EXPECT_EQ(Record(checker, plain).displayList, plainList);
        EXPECT_EQ(Record(checker, hit).displayList, hitList);
        for (const auto* image : {&first, &second})
        {
            // The centre of the green box. The limits of 30 and 200 leave room for lighting, which
            // need not reproduce the colour exactly.
            const auto p = at(*image, -4, 0);
            EXPECT_LT(p[0], 30);
            EXPECT_GT(p[1], 200);
            EXPECT_LT(p[2], 30);
            const auto empty = at(*image, 0, 4);
            EXPECT_EQ(empty, (std::array<int, 3>{0, 0, 0})) << "a record out of the checks is not drawn";
        }
        const auto red = at(first, 4, 0);
        EXPECT_GT(red[0], 200);
        EXPECT_LT(red[1], 30);
        EXPECT_LT(red[2], 30);
        const auto blue = at(second, 4, 0);
        EXPECT_LT(blue[0], 30);
        EXPECT_GT(blue[2], 200);
        // Writes the context's present picture, which is the second one, so the file is compared
        // with that image and not with the first.
        context.WritePng("CollisionMeshRegistry.png");
        int width = 0, height = 0, channels = 0;
        // Four channels are requested to match the layout of ReadColor, giving 128 * 128 * 4 =
        // 65536 bytes to compare.
        unsigned char* png = SOIL_load_image("CollisionMeshRegistry.png", &width, &height, &channels, SOIL_LOAD_RGBA);
        ASSERT_NE(png, nullptr);
        EXPECT_TRUE(std::equal(second.begin(), second.end(), png));
        SOIL_free_image_data(png);

        // A removed drawn record hands its list on; the engine deletes it in this context.
        checker.RemoveMesh(hit);
        checker.RemoveMesh(hidden);
        Ardeval::qnvDeferredRenderOperations& deferred = engine.GetDeferredRenderOperations();
        // Just one name is queued: the hidden record was removed too, but it never had a list, and
        // its placeholder must not reach the deletion.
        EXPECT_EQ(deferred.displayListNames, std::vector<std::uint32_t>{hitList});
        // Deleting needs the context that owns the lists to be current. The list of the record
        // still registered has to survive this.
        deferred.DeleteDisplayLists();
        EXPECT_TRUE(deferred.displayListNames.empty());
        EXPECT_EQ(GL::glIsList(hitList), GL::GL_FALSE);
        EXPECT_EQ(GL::glIsList(plainList), GL::GL_TRUE);
        EXPECT_EQ(GL::glGetError(), GL::GL_NO_ERROR);
    }
    context.Release();
}
} // namespace collision_mesh_registry_test

namespace collision_mesh_registry_test
{
namespace
{
// The real loader with one entry point hidden, under an identity of its own
// (so the layer loads a new table through it); retired when it goes.
class HidingPlatform : public ArdevalUtil::qnGLPlatform
{
public:
    // The order of the members matters. The current platform is taken before Install puts this
    // object in its place; otherwise m_real would refer to this object and LoadAddress would call
    // itself without end. The identity also has to exist before anyone can ask for the current
    // context.
    explicit HidingPlatform(std::string hidden)
        : m_real(ArdevalUtil::qnGLPlatform::Current()), m_hidden(std::move(hidden)), m_identity(new char('h')),
          m_previous(ArdevalUtil::qnGLPlatform::Install(this))
    {
    }
    ~HidingPlatform() override
    {
        // The previous platform goes back first, so this object is no longer asked for anything.
        // The identity is retired while its memory is still held, because a later allocation could
        // get the same address.
        ArdevalUtil::qnGLPlatform::Install(m_previous);
        ArdevalUtil::qnGLContextIdentity::Retire(m_identity.get());
    }
    HidingPlatform(const HidingPlatform&) = delete;
    HidingPlatform& operator=(const HidingPlatform&) = delete;

    bool HasCurrentContext() const override { return m_real.HasCurrentContext(); }
    // The address of the heap byte serves as the key of the context; its contents are not read
    // here. It differs from the real context's address, so a function table loaded earlier is not
    // reused.
    const void* CurrentContext() const override { return m_identity.get(); }
    const void* CurrentColorBuffer() const override { return m_real.CurrentColorBuffer(); }
    // A null address is how a loader says that a function does not exist. All other names go to
    // the real platform.
    Proc LoadAddress(const char* name) const override
    {
        return m_hidden == name ? nullptr : m_real.LoadAddress(name);
    }

private:
    // A reference, not a copy: the wrapped platform has to outlive this object.
    const ArdevalUtil::qnGLPlatform& m_real;
    std::string m_hidden;
    std::unique_ptr<char> m_identity;
    const ArdevalUtil::qnGLPlatform* m_previous;
};
} // namespace

// Without glCallList the layer's handler reports it and the call is skipped:
// a record drawn from its compiled list is missing from the second picture.
TEST(CollisionMeshRegistry, AMissingCallListIsReportedAndTheRecordIsNotDrawn)
{
    static constexpr int kPixels = 64;
    ArdevalUtil::qnOffscreenGLContext context(kPixels, kPixels);
    ASSERT_TRUE(context.MakeCurrent());
    {
        // Installed once the real context is current and before any drawing, and destroyed last in
        // this block, so the engine's own clean-up still runs under it.
        HidingPlatform platform("glCallList");
        GL::ScopedLock lock;
        diagtest::GLReportPolicy policy(1);
        // Collects the reported text, which is searched after each of the two pictures.
        settingstest::DebugCapture capture;
        Ardeval::qnvEngine engine;
        qnvMeshCollisionChecker& checker = *engine.GetMeshCollisionChecker();
        const std::int32_t id = checker.AddMesh(Box(-1, -1, -1, 1, 1, 1), {1.0f});
        checker.SetMeshColor(id, {0, 255, 0, 255});
        const auto draw = [&]
        {
            GL::glViewport(0, 0, kPixels, kPixels);
            GL::glClearColor(0, 0, 0, 1);
            GL::glClear(GL::GL_COLOR_BUFFER_BIT | GL::GL_DEPTH_BUFFER_BIT);
            GL::glMatrixMode(GL::GL_PROJECTION);
            GL::glLoadIdentity();
            GL::glOrtho(-4, 4, -4, 4, -20, 20);
            GL::glMatrixMode(GL::GL_MODELVIEW);
            GL::glLoadIdentity();
            GL::glEnable(GL::GL_LIGHT0);
            checker.Render();
            const std::vector<std::uint8_t> image = context.ReadColor();
            // The middle pixel, byte 4 * (32 * 64 + 32) = 8320. The box spans 2 of the 8 visible
            // units, 16 pixels, so it covers this pixel whenever it is drawn.
            const std::size_t centre = 4u * std::size_t((kPixels / 2) * kPixels + kPixels / 2);
            return std::array<int, 3>{image[centre], image[centre + 1], image[centre + 2]};
        };
        // The first picture draws while the list is being compiled and does not need glCallList,
        // so the box appears and nothing is reported yet.
        const auto compiled = draw();
        EXPECT_GT(compiled[1], 200) << "compiled and drawn";
        EXPECT_EQ(capture.Text().find("glCallList"), std::string::npos);
        ASSERT_NE(Record(checker, id).displayList, qnvMeshCollisionChecker::kNoDisplayList);
        // Now the list exists and drawing goes through glCallList. The pixel must show the black
        // background, and the skipped call must leave no OpenGL error behind.
        const auto called = draw();
        EXPECT_NE(capture.Text().find("OpenGL function glCallList is not available on this platform"),
                  std::string::npos)
            << capture.Text();
        EXPECT_EQ(called, (std::array<int, 3>{0, 0, 0})) << "the call was skipped";
        EXPECT_EQ(GL::glGetError(), GL::GL_NO_ERROR);
    }
    context.Release();
}
} // namespace collision_mesh_registry_test
