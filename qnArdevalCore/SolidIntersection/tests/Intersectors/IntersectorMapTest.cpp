/*
 * Checks when an intersector cache hands back an existing entry, creates a new one or replaces
 * one, using fake intersectors that count what is done to them. Each test passes a key, a creator
 * and parameters to the map, then compares the returned pointers and the creator's call count.
 * Polygon entries are also checked for the order in which they are finished and for what happens
 * to buffered work on finishing, clearing and replacing. Turning entries are checked for
 * replacement when their parameters change and for the warning that goes with it.
 */
#include "FakeIntersectors.h"

#include "DebugMessageCapture.h"

#include "SolidIntersection/Intersectors/internal/qnvIntersectorMapImpl.h"

#include <qnArdevalCore/turning/qnvTurningFieldWithoutExtField.h>

#include <gtest/gtest.h>

#include <misc/qnException.h>

#include <stdexcept>

// The cache's bodies over the stand-in.
template sitest::FakePolygonMap::Pointer
sitest::FakePolygonMap::GetIntersector(const sitest::FakePolygonMap::Key&, const sitest::FakePolygonMap::Creator&,
                                       const Ardeval::qnvPolygonIntersectorParameters&);
template bool sitest::FakePolygonMap::FinishAll();

namespace intersector_map_test
{
using namespace Ardeval;
using sitest::FakePolygonIntersector;
using sitest::FakePolygonMap;
using sitest::FakeTurningIntersector;

namespace
{
using PolygonKey = FakePolygonMap::Key;
using TurningKey = qnvTurningIntersectorMap::Key;

PolygonKey MakeKey(const qnvPolygonIntersectorParameters& p, std::int32_t first = 3, std::int32_t second = 1)
{
    return PolygonKey{first, second, p};
}

// Numbers the fakes 1, 2, 3 in order of creation and passes on the optional list that records the
// order of finishing. The function from Get() captures this object's address, so the object must
// outlive every use of it.
struct PolygonCreator
{
    int calls = 0;
    std::vector<int>* order = nullptr;
    FakePolygonMap::Creator Get()
    {
        return [this](const qnvPolygonIntersectorParameters& p)
        { return FakePolygonMap::Pointer(new FakePolygonIntersector(p, ++calls, order)); };
    }
};

// The cast holds only for non-null pointers whose creator built a FakePolygonIntersector, as the
// creators used with it here do.
FakePolygonIntersector& Fake(const FakePolygonMap::Pointer& p)
{
    return static_cast<FakePolygonIntersector&>(*p);
}
} // namespace

TEST(IntersectorMap, PolygonKeyOrderAndEquality)
{
    struct Case
    {
        const char* name;
        // Changes the second request only: either its parameters or the second number of its key.
        std::function<void(qnvPolygonIntersectorParameters&, std::int32_t&)> change;
        bool same;
    };
    // Only lends its address as a non-null pointer value for surface and solid; the test itself
    // never reads through those pointers.
    int surfaceDummy = 0;
    const Case cases[] = {
        {"equal", [](qnvPolygonIntersectorParameters&, std::int32_t&) {}, true},
        {"interleaving ignored",
         [](qnvPolygonIntersectorParameters& p, std::int32_t&)
         { p.options.interleaving = FieldInterleaving(4, 2); },
         true},
        {"surface and solid ignored",
         [&](qnvPolygonIntersectorParameters& p, std::int32_t&)
         {
             p.surface = reinterpret_cast<qnvListSurface*>(&surfaceDummy);
             p.solid = reinterpret_cast<const cadcam::qnSolidDefinition<double>*>(&surfaceDummy);
         },
         true},
        {"-0 offset equals +0",
         [](qnvPolygonIntersectorParameters& p, std::int32_t&) { p.options.offset = -0.0f; }, true},
        {"shared buffer separates",
         [](qnvPolygonIntersectorParameters& p, std::int32_t&) { p.options.useSharedBuffer = true; }, false},
        {"offset separates",
         [](qnvPolygonIntersectorParameters& p, std::int32_t&) { p.options.offset = 0.1f; }, false},
        {"element separates", [](qnvPolygonIntersectorParameters&, std::int32_t& second) { second = 2; },
         false},
    };
    // A new map and creator for each case keep entries and call counts from carrying over.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        FakePolygonMap map;
        PolygonCreator creator;
        qnvPolygonIntersectorParameters p1;
        const auto a = map.GetIntersector(MakeKey(p1), creator.Get(), p1);
        qnvPolygonIntersectorParameters p2;
        std::int32_t second = 1;
        c.change(p2, second);
        const auto b = map.GetIntersector(MakeKey(p2, 3, second), creator.Get(), p2);
        EXPECT_EQ(a == b, c.same);
        // A hit leaves the count at 1; a separate key brings it to 2. Neither lookup may finish
        // the first intersector.
        EXPECT_EQ(creator.calls, c.same ? 1 : 2);
        EXPECT_EQ(Fake(a).finishes, 0);
    }
}

TEST(IntersectorMap, PolygonFinishAllInKeyOrder)
{
    FakePolygonMap map;
    // With no entries there is nothing to apply, so the result is false.
    EXPECT_FALSE(map.FinishAll());
    std::vector<int> order;
    PolygonCreator creator;
    creator.order = &order;
    qnvPolygonIntersectorParameters shared;
    shared.options.useSharedBuffer = true;
    qnvPolygonIntersectorParameters offset;
    offset.options.offset = -0.5f;
    qnvPolygonIntersectorParameters plain;
    const auto a = map.GetIntersector(MakeKey(shared), creator.Get(), shared);     // tag 1
    const auto b = map.GetIntersector(MakeKey(plain), creator.Get(), plain);       // tag 2
    const auto c = map.GetIntersector(MakeKey(offset), creator.Get(), offset);     // tag 3
    const auto d = map.GetIntersector(MakeKey(plain, 1, 7), creator.Get(), plain); // tag 4
    EXPECT_FALSE(map.FinishAll());
    // Key order, not creation order: tag 4 leads because its first number is 1 rather than 3.
    // Among the equal numbers, offset -0.5 (tag 3) precedes offset 0 (tag 2), and the shared
    // buffer entry (tag 1) comes last.
    EXPECT_EQ(order, (std::vector<int>{4, 3, 2, 1}));
    // One entry with pending work is enough to make the result true, yet the others must still be
    // finished, which brings their counts to 2.
    Fake(b).pending = 2;
    EXPECT_TRUE(map.FinishAll());
    EXPECT_EQ(Fake(a).finishes, 2);
    EXPECT_EQ(Fake(b).applied, 2);
    EXPECT_EQ(Fake(c).finishes, 2);
    EXPECT_EQ(map.GetEntryCount(), 4u);

    // Clear drops what is still buffered.
    Fake(c).pending = 1;
    // The local pointer c keeps its intersector alive after the map lets go of it, so its counters
    // can still be read.
    map.Clear();
    EXPECT_EQ(Fake(c).applied, 0);
    EXPECT_EQ(Fake(c).finishes, 2);
}

TEST(IntersectorMap, CreatorFailuresAndEmptyResults)
{
    FakePolygonMap map;
    qnvPolygonIntersectorParameters p;
    const FakePolygonMap::Creator throwing =
        [](const qnvPolygonIntersectorParameters&) -> FakePolygonMap::Pointer
    { throw std::runtime_error("triangulation failed"); };
    // A creator that throws, or an empty function, must leave no entry behind, and the exception
    // reaches the caller unchanged.
    EXPECT_THROW(map.GetIntersector(MakeKey(p), throwing, p), std::runtime_error);
    EXPECT_TRUE(map.IsEmpty());
    EXPECT_THROW(map.GetIntersector(MakeKey(p), FakePolygonMap::Creator(), p), std::bad_function_call);
    EXPECT_TRUE(map.IsEmpty());

    const FakePolygonMap::Creator empty = [](const qnvPolygonIntersectorParameters&)
    { return FakePolygonMap::Pointer(); };
    // A null result is not treated as a failure at first: it is returned and stored, so the count
    // becomes 1. The next lookup of that key and FinishAll then both throw on the stored null.
    EXPECT_TRUE(map.GetIntersector(MakeKey(p), empty, p).IsNull());
    EXPECT_EQ(map.GetEntryCount(), 1u);
    EXPECT_THROW(map.GetIntersector(MakeKey(p), empty, p), misc::qnException);
    EXPECT_THROW(map.FinishAll(), misc::qnException);
}

TEST(IntersectorMap, TurningRebuildsWhenExtraFieldsChange)
{
    struct Case
    {
        const char* name;
        std::function<void(qnvTurningIntersectorParams&)> change;
        bool rebuilt;
    };
    // Declared outside the loops so that the pointer put into the parameters stays valid for every
    // map and intersector below.
    qnvTurningFieldWithoutExtField field(ArdevalUtil::qnFieldCoordinateScaling(2, 1.0f, 1.0f, 0.0f),
                                         ArdevalUtil::qnFieldCoordinateScaling(2, 1.0f, 1.0f, 0.0f));
    const Case cases[] = {
        {"equal", [](qnvTurningIntersectorParams&) {}, false},
        {"size and merge tolerance ignored",
         [](qnvTurningIntersectorParams& p)
         {
             p.size = 4.0f;
             p.mergeTolerance = 0.1f;
             p.useTurningToolOctree = true;
         },
         false},
        {"mesh given",
         [](qnvTurningIntersectorParams& p)
         { p.toolMesh = qnvEngineToolMeshPointer(new qnvEngineToolMesh()); },
         true},
        {"mode", [](qnvTurningIntersectorParams& p) { p.rotationalMode = 2; }, true},
        {"collision tolerance", [](qnvTurningIntersectorParams& p) { p.collisionTolerance = 0.01f; }, true},
        {"rotational field", [&](qnvTurningIntersectorParams& p) { p.rotationalField = &field; }, true},
    };
    // Runs each case with messages off and on, because replacement must not depend on whether the
    // warning is shown.
    for (const bool show : {false, true})
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            sitest::DebugMessageCapture capture(show);
            qnvTurningIntersectorMap map;
            int calls = 0;
            const qnvTurningIntersectorMap::Creator creator = [&](const qnvTurningIntersectorParams& p)
            {
                ++calls;
                return qnvTurningIntersectorMap::Pointer(new FakeTurningIntersector(p));
            };
            qnvTurningIntersectorParams p1;
            p1.id = {5, 0};
            qnvTurningIntersectorMap::Pointer old = map.GetIntersector(TurningKey{5, 0, p1}, creator, p1);
            // Starting from a copy means the two requests differ only by what the case changes.
            qnvTurningIntersectorParams p2 = p1;
            c.change(p2);
            const auto fresh = map.GetIntersector(TurningKey{5, 0, p2}, creator, p2);
            // Holding the old pointer keeps its object alive, so a new intersector cannot land at
            // the same address and pass for the old one.
            EXPECT_EQ(old != fresh, c.rebuilt);
            EXPECT_EQ(calls, c.rebuilt ? 2 : 1);
            // Replacement reuses the entry: although the creator ran twice, the count stays at 1.
            EXPECT_EQ(map.GetEntryCount(), 1u);
            bool warned = false;
            for (const std::string& line : capture.Lines())
                warned = warned || line.find("WARNING: intersector cannot handle new parameters and will be "
                                             "recreated!") != std::string::npos;
            EXPECT_EQ(warned, show && c.rebuilt);
            // A holder of the retired intersector keeps a valid object.
            old->DebugDraw();
            map.DebugDrawAll();
            // Without a rebuild both pointers name one object, drawn once directly and once
            // through the map, giving 2. After a rebuild the map draws only the new one, giving 1.
            EXPECT_EQ(static_cast<FakeTurningIntersector&>(*fresh).draws, c.rebuilt ? 1 : 2);
        }
}

TEST(IntersectorMap, PolygonRetiredIntersectorIsFinishedFirst)
{
    // Parameters that the key finds but equality rejects need an intersector
    // whose own copy differs from the key's: the creator keeps other values.
    FakePolygonMap map;
    qnvPolygonIntersectorParameters p;
    int calls = 0;
    const FakePolygonMap::Creator creator = [&](const qnvPolygonIntersectorParameters& requested)
    {
        qnvPolygonIntersectorParameters own = requested;
        // Only the first intersector keeps a flag that was not requested. The second lookup
        // therefore finds the entry but sees a mismatch and calls the creator again, which now
        // keeps the parameters as requested.
        if (++calls == 1)
            own.options.useSharedBuffer = true;
        return FakePolygonMap::Pointer(new FakePolygonIntersector(own));
    };
    const auto first = map.GetIntersector(MakeKey(p), creator, p);
    Fake(first).pending = 3;
    const auto second = map.GetIntersector(MakeKey(p), creator, p);
    EXPECT_NE(first, second);
    // All 3 pending items must be applied during the second lookup, since nothing here calls
    // FinishAll; dropping the old intersector unfinished would leave this at 0.
    EXPECT_EQ(Fake(first).applied, 3);
    EXPECT_EQ(calls, 2);
}
} // namespace intersector_map_test
