// Placed objects and collision scenes through the C interface: placements and
// boxes, encounters kept by the broad phase, ray casts against analytic
// spheres and a triangle-by-triangle ray test, shape casts against the sum of
// the single-object casts.
#include "CollisionTestSupport.h"

#include "collision/api/ObjectApi.h"
#include "collision/api/ResponseApi.h"
#include "collision/api/ShapeApi.h"
#include "collision/broadphase/SweepScene.h"
#include "collision/objects/ObjectScene.h"
#include "collision/objects/PlacedObject.h"
#include "collision/shapes/Shape.h"

#include <gtest/gtest.h>

#include <array>
#include <cfloat>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

namespace object_scene_tests
{
namespace
{
using namespace collisiontest;

// Shapes, objects, scenes and tables released in the order the interface asks.
class World
{
public:
    // Each object is taken out of each scene, whether or not it was ever added there; removing an
    // object that is not a member does nothing. Tables and objects go before the shapes, because
    // placed objects refer to their shape.
    ~World()
    {
        for (DT_SceneHandle scene : m_scenes)
            for (DT_ObjectHandle object : m_objects)
                DT_RemoveObject(scene, object);
        for (DT_SceneHandle scene : m_scenes)
            DT_DestroyScene(scene);
        for (DT_RespTableHandle table : m_tables)
            DT_DestroyRespTable(table);
        for (DT_ObjectHandle object : m_objects)
            DT_DestroyObject(object);
        for (DT_ShapeHandle shape : m_shapes)
            DT_DeleteShape(shape);
    }

    // Takes ownership and hands the handle back, so a call can be nested where an object is
    // created. Keeping one handle twice would delete the shape twice.
    DT_ShapeHandle Keep(DT_ShapeHandle shape)
    {
        m_shapes.push_back(shape);
        return shape;
    }
    // The object is placed but belongs to no scene yet. Objects created without a client share the
    // address of m_objects, which is not null, so a ray cast that hits one can still be told from
    // a miss.
    DT_ObjectHandle Object(DT_ShapeHandle shape, const DT_Vec3& position = DT_Vec3(), void* client = nullptr)
    {
        DT_ObjectHandle object = DT_CreateObject(client != nullptr ? client : &m_objects, shape);
        // DT_SetPosition takes an array of three doubles, not a DT_Vec3.
        const double p[3] = {position.x, position.y, position.z};
        DT_SetPosition(object, p);
        m_objects.push_back(object);
        return object;
    }
    DT_SceneHandle Scene()
    {
        m_scenes.push_back(DT_CreateScene());
        return m_scenes.back();
    }
    DT_RespTableHandle Table()
    {
        m_tables.push_back(DT_CreateRespTable());
        return m_tables.back();
    }
    // For handles a test destroys itself: once dropped from the list, the destructor does not
    // release them a second time. The handle must be in the list, since erasing the end iterator
    // is undefined.
    void Forget(DT_ObjectHandle object)
    {
        m_objects.erase(std::find(m_objects.begin(), m_objects.end(), object));
    }
    void Forget(DT_SceneHandle scene) { m_scenes.erase(std::find(m_scenes.begin(), m_scenes.end(), scene)); }

private:
    std::vector<DT_ShapeHandle> m_shapes;
    std::vector<DT_ObjectHandle> m_objects;
    std::vector<DT_SceneHandle> m_scenes;
    std::vector<DT_RespTableHandle> m_tables;
};

// Compares the box axis by axis with an absolute tolerance, and names the axis when a bound is
// off.
void ExpectBox(DT_ObjectHandle object, const DT_Vec3& lower, const DT_Vec3& upper, double tolerance = 1e-12)
{
    double lo[3];
    double hi[3];
    DT_GetBBox(object, lo, hi);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_NEAR(lo[i], lower[i], tolerance) << "axis " << i;
        EXPECT_NEAR(hi[i], upper[i], tolerance) << "axis " << i;
    }
}

// The proxy's box as the broad phase holds it.
DT_BBox ProxyBox(BP_ProxyHandle proxy)
{
    DT_BBox box;
    // The proxy stores no coordinates here, only the positions of its two endpoints in each axis
    // list. The values are read from the list and decoded, so the result shows what the broad
    // phase sorts by, which can differ from the object's own box.
    for (int axis = 0; axis < 3; ++axis)
    {
        const BP_AxisList& list = proxy->scene->axes[axis];
        box.range[axis] = {BP_Decode(list[proxy->Lower(axis).index].value),
                           BP_Decode(list[proxy->Upper(axis).index].value)};
    }
    return box;
}

TEST(PlacedObject, PlacementsAndBoxes)
{
    World world;
    // Created without the World helper to get a null client and an untouched placement. The World
    // does not know this object, so the test destroys it at the end, before the World deletes its
    // shape.
    DT_ObjectHandle box = DT_CreateObject(nullptr, world.Keep(DT_NewBox(2, 4, 6)));
    double m[16];
    DT_GetMatrixd(box, m);
    // Elements 0, 5, 10 and 15 form the diagonal of a 4 by 4 matrix, so a new object starts at the
    // identity.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(m[i], i % 5 == 0 ? 1.0 : 0.0) << i;
    ExpectBox(box, {-1, -2, -3}, {1, 2, 3});

    // The fourth row is ignored on the way in and written as (0, 0, 0, 1).
    const double in[16] = {0, 1, 0, 1, -2, 0, 0, 2, 0, 0, 3, 3, 10, 20, 30, 4};
    // Columns come first in memory: x maps to (0, 1, 0), y to (-2, 0, 0), z to (0, 0, 3), and the
    // origin is (10, 20, 30). Elements 3, 7, 11 and 15 carry the values 1 to 4 only to show that
    // they are dropped.
    DT_SetMatrixd(box, in);
    DT_GetMatrixd(box, m);
    for (int i = 0; i < 16; ++i)
    {
        const double expected = i == 15 ? 1.0 : (i == 3 || i == 7 || i == 11 ? 0.0 : in[i]);
        EXPECT_EQ(m[i], expected) << i;
    }
    EXPECT_EQ(box->GetXform().type, 7u);
    // The half extents (1, 2, 3) pass through the absolute basis: x gets 2 * 2 = 4, y gets 1 * 1 =
    // 1 and z gets 3 * 3 = 9, all around the origin (10, 20, 30).
    ExpectBox(box, {10 - 4, 20 - 1, 30 - 9}, {10 + 4, 20 + 1, 30 + 9});
    float mf[16];
    DT_GetMatrixf(box, mf);
    // The entries are small whole numbers that a float holds exactly, so the trip through float
    // may be compared without a tolerance.
    DT_SetMatrixf(box, mf);
    DT_GetMatrixd(box, m);
    EXPECT_EQ(m[4], -2.0);
    EXPECT_EQ(m[14], 30.0);

    // Scaling compounds; an orientation replaces the basis and ends the scaling.
    DT_ObjectHandle unit = DT_CreateObject(nullptr, world.Keep(DT_NewBox(1, 1, 1)));
    const double two[3] = {2, 2, 2};
    // Two scalings by 2 multiply to 4 on the diagonal, so the half extent of 0.5 grows to 2.
    DT_SetScaling(unit, two);
    DT_SetScaling(unit, two);
    DT_GetMatrixd(unit, m);
    EXPECT_EQ(m[0], 4.0);
    EXPECT_EQ(m[5], 4.0);
    EXPECT_EQ(m[10], 4.0);
    EXPECT_EQ(unit->GetXform().type & DT_XformScaling, std::uint32_t(DT_XformScaling));
    ExpectBox(unit, {-2, -2, -2}, {2, 2, 2});
    // 90 degrees about z from a quaternion of length 2 sqrt(2).
    const double q[4] = {0, 0, 2, 2};
    // The order is x, y, z, w. Normalized, z and w are both about 0.7071, a half angle of 45
    // degrees. The x axis turns into y, hence m[1] = 1 and m[4] = -1, and m[10] falls from 4 back
    // to 1.
    DT_SetOrientation(unit, q);
    DT_GetMatrixd(unit, m);
    EXPECT_NEAR(m[0], 0, 1e-15);
    EXPECT_NEAR(m[1], 1, 1e-15);
    EXPECT_NEAR(m[4], -1, 1e-15);
    EXPECT_NEAR(m[10], 1, 1e-15);
    EXPECT_EQ(unit->GetXform().type, std::uint32_t(DT_XformRotation));
    // A quarter turn maps the cube onto itself, so the box is that of the unscaled cube again.
    ExpectBox(unit, {-0.5, -0.5, -0.5}, {0.5, 0.5, 0.5}, 1e-15);

    // A margin widens the box on every side.
    DT_SetMargin(unit, 0.25);
    ExpectBox(unit, {-0.75, -0.75, -0.75}, {0.75, 0.75, 0.75}, 1e-15);

    DT_DestroyObject(box);
    DT_DestroyObject(unit);
}

TEST(PlacedObject, RefusedSettingsLeaveTheObject)
{
    World world;
    // A placement away from the origin and a non-trivial position make a partly applied setting
    // show up in the comparison below.
    DT_ObjectHandle object = world.Object(world.Keep(DT_NewSphere(1)), {1, 2, 3});
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double badPoint[3] = {nan, 0, 0};
    const double infPoint[3] = {0, INFINITY, 0};
    // A quaternion of length zero has no direction to normalize and names no rotation.
    const double zero[4] = {0, 0, 0, 0};
    const double nanQ[4] = {0, nan, 0, 1};
    // The basis is a valid identity and only the x translation, element 12, is NaN; one bad
    // element must refuse the whole matrix.
    double bad[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, nan, 0, 0, 1};
    double before[16];
    DT_GetMatrixd(object, before);
    DT_SetPosition(object, badPoint);
    DT_SetPosition(object, infPoint);
    DT_SetOrientation(object, zero);
    DT_SetOrientation(object, nanQ);
    DT_SetScaling(object, badPoint);
    DT_SetMatrixd(object, bad);
    DT_SetMargin(object, -1);
    DT_SetMargin(object, nan);
    double after[16];
    DT_GetMatrixd(object, after);
    // Exact comparison is right here, because a refused call must not even recompute the
    // placement.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(after[i], before[i]) << i;
    EXPECT_EQ(object->GetMargin(), 0.0);
    // Radius 1 around (1, 2, 3), with no margin added by the refused values.
    ExpectBox(object, {0, 1, 2}, {2, 3, 4});

    // Null handles do nothing.
    DT_SetPosition(nullptr, badPoint);
    DT_AddObject(nullptr, object);
    // An object cannot exist without a shape, so the answer is a null handle.
    EXPECT_EQ(DT_CreateObject(nullptr, nullptr), nullptr);
}

TEST(ObjectScene, AnEqualMarginLeavesTheBroadPhaseAlone)
{
    World world;
    DT_SceneHandle scene = world.Scene();
    DT_ObjectHandle object = world.Object(world.Keep(DT_NewSphere(1)));
    DT_AddObject(scene, object);
    // Fatal on failure, because the next line reads the first proxy.
    ASSERT_EQ(object->GetProxies().size(), 1u);
    const BP_ProxyHandle proxy = object->GetProxies()[0];
    const double lo[3] = {50, 50, 50};
    const double hi[3] = {51, 51, 51};
    // Writes a false box straight into the broad phase, behind the object's back. It acts as a
    // marker: if the object passes its box on again, the marker is overwritten.
    BP_SetBBox(proxy, lo, hi);

    // The margin is already 0, so nothing is sent on and the marker at 50 stays.
    DT_SetMargin(object, 0.0);
    EXPECT_EQ(ProxyBox(proxy).range[0].lower, 50.0f);
    // A real change recomputes the box: radius 1 plus margin 0.5 gives -1.5 to 1.5 and replaces
    // the marker.
    DT_SetMargin(object, 0.5);
    EXPECT_NEAR(ProxyBox(proxy).range[0].lower, -1.5, 1e-6);
    EXPECT_NEAR(ProxyBox(proxy).range[2].upper, 1.5, 1e-6);
}

// An Intersect response that only counts.
int Count(void* counter, void*, void*, const DT_ContactData*)
{
    // The client data given at registration arrives as the first argument; here it points to the
    // test's counter. Returning 0 lets later responses run.
    ++*static_cast<int*>(counter);
    return 0;
}

TEST(ObjectScene, EncountersFollowTheBoxes)
{
    World world;
    DT_SceneHandle scene = world.Scene();
    DT_ShapeHandle sphere = world.Keep(DT_NewSphere(1));
    DT_ObjectHandle a = world.Object(sphere, {0, 0, 0});
    // Boxes overlap, spheres do not.
    DT_ObjectHandle b = world.Object(sphere, {1.8, 1.8, 0});
    // On x and y the boxes span -1 to 1 and 0.8 to 2.8, so they overlap, while the centres are
    // about 2.55 apart and the radii add up to only 2.
    DT_AddObject(scene, a);
    DT_AddObject(scene, b);
    ASSERT_EQ(scene->GetEncounters().size(), 1u);

    DT_RespTableHandle table = world.Table();
    const DT_ResponseClass c = DT_GenResponseClass(table);
    DT_SetResponseClass(table, a, c);
    DT_SetResponseClass(table, b, c);
    int contacts = 0;
    DT_AddDefaultResponse(table, &Count, Intersect, &contacts);
    EXPECT_EQ(DT_Test(scene, table), 0);
    // The failed test stored the axis that separates the spheres in the encounter, where the next
    // test can start from it.
    EXPECT_NE(scene->GetEncounters().begin()->separatingAxis, DT_Vec3());

    const double away[3] = {5, 0, 0};
    // The encounter list follows at once, inside the call that moves the object; no DT_Test is
    // needed in between.
    DT_SetPosition(b, away);
    EXPECT_TRUE(scene->GetEncounters().empty());
    const double back[3] = {1.5, 0, 0};
    DT_SetPosition(b, back);
    ASSERT_EQ(scene->GetEncounters().size(), 1u);
    // The encounter ended and began anew, so it starts with a zero axis and does not inherit the
    // one found earlier.
    EXPECT_EQ(scene->GetEncounters().begin()->separatingAxis, DT_Vec3());
    // At distance 1.5 the spheres themselves overlap, so the pair counts and the response runs
    // once.
    EXPECT_EQ(DT_Test(scene, table), 1);
    EXPECT_EQ(contacts, 1);

    // Twice into one scene is once; removal ends the encounter.
    DT_AddObject(scene, b);
    EXPECT_EQ(scene->GetMembers().size(), 2u);
    EXPECT_EQ(b->GetProxies().size(), 1u);
    DT_RemoveObject(scene, b);
    EXPECT_TRUE(scene->GetEncounters().empty());
    EXPECT_TRUE(b->GetProxies().empty());
    // Removing an object that has already left changes nothing; the other member stays.
    DT_RemoveObject(scene, b);
    EXPECT_EQ(scene->GetMembers().size(), 1u);
}

TEST(ObjectScene, AComplexObjectComesFirst)
{
    // Shapes outlive the world's objects.
    const std::unique_ptr<Mesh> ball = Ball(2.0);
    World world;
    DT_SceneHandle scene = world.Scene();
    DT_ShapeHandle sphere = world.Keep(DT_NewSphere(0.5));
    // The objects sit in one array, so that their addresses rise with the
    // index whatever the heap does: the complex one in the middle has convex
    // neighbours at lower and at higher addresses. They leave the scene when
    // the array goes, before the world does.
    constexpr int kCount = 21, kComplex = 10;
    // Optionals allow construction in place, since each object needs its client and shape at
    // construction. Being declared after the World and the scene, the array is destroyed before
    // both.
    std::array<std::optional<DT_PlacedObject>, kCount> objects;
    std::vector<DT_ObjectHandle> convex;
    for (int i = 0; i < kCount; ++i)
    {
        const DT_ShapeHandle shape = i == kComplex ? ball->Shape() : sphere;
        // Placed objects are built directly here, so the shape handle is turned back into the
        // DT_Shape it points to.
        DT_PlacedObject& o = objects[std::size_t(i)].emplace(&objects, *reinterpret_cast<const DT_Shape*>(shape));
        // The convex spheres lie on a unit circle around the complex ball, whose radius is 2, so
        // each of their boxes overlaps the ball's box.
        const double p[3] = {i == kComplex ? 0.0 : std::cos(i * 0.6), i == kComplex ? 0.0 : std::sin(i * 0.6), 0.0};
        DT_SetPosition(&o, p);
        if (i != kComplex)
            convex.push_back(&o);
    }
    DT_ObjectHandle complex = &*objects[kComplex];
    // These two checks confirm the set-up: the counts further down mean something only if convex
    // objects lie on both sides of the complex one in memory. std::less orders pointers where a
    // plain comparison need not.
    ASSERT_TRUE(std::less<const void*>()(convex.front(), complex));
    ASSERT_TRUE(std::less<const void*>()(complex, convex.back()));
    // Added in an order that is neither the address order nor its reverse.
    for (std::size_t k = 0; k < convex.size(); ++k)
        DT_AddObject(scene, convex[(7 * k) % convex.size()]);
    // The step of 7 shares no factor with 20, so the loop above visits each convex object once: 0,
    // 7, 14, 1, 8 and so on. The complex one is added last, so coming first cannot result from the
    // order of insertion.
    DT_AddObject(scene, complex);

    int withComplex = 0, belowComplex = 0;
    for (const DT_PairEncounter& e : scene->GetEncounters())
    {
        // Encounters between two convex objects are ordered by address instead, which the last
        // branch checks.
        EXPECT_NE(e.second, complex);
        if (e.first == complex)
        {
            ++withComplex;
            if (std::less<const void*>()(e.second, complex))
                ++belowComplex;
        }
        else
            EXPECT_TRUE(std::less<const void*>()(e.first, e.second));
    }
    EXPECT_EQ(withComplex, 20);
    // The complex object came first over the ten at lower addresses too.
    EXPECT_EQ(belowComplex, 10);
    // The World holds none of these objects and would not remove them, so they leave the scene
    // here while it still exists.
    for (std::optional<DT_PlacedObject>& o : objects)
        DT_RemoveObject(scene, &*o);
    EXPECT_TRUE(scene->GetEncounters().empty());
}

TEST(ObjectScene, DestroyingAnObjectOrASceneLeavesNoDanglingLinks)
{
    World world;
    DT_ShapeHandle sphere = world.Keep(DT_NewSphere(1));
    DT_SceneHandle first = world.Scene();
    DT_SceneHandle second = world.Scene();
    DT_RespTableHandle table = world.Table();
    const DT_ResponseClass c = DT_GenResponseClass(table);
    // A null object must be passed over by the table as well.
    DT_SetResponseClass(table, nullptr, c);
    DT_ObjectHandle a = world.Object(sphere);
    DT_ObjectHandle b = world.Object(sphere, {0.5, 0, 0});
    // Both objects join both scenes, so each has two proxies and each scene holds one encounter.
    for (DT_SceneHandle s : {first, second})
    {
        DT_AddObject(s, a);
        DT_AddObject(s, b);
    }
    // With a class set, the table also has an entry for b when b is destroyed.
    DT_SetResponseClass(table, b, c);
    // Forgotten first, because the World would otherwise destroy the handle again.
    world.Forget(b);
    DT_DestroyObject(b);
    for (DT_SceneHandle s : {first, second})
    {
        EXPECT_EQ(s->GetMembers().size(), 1u);
        EXPECT_TRUE(s->GetEncounters().empty());
    }

    world.Forget(second);
    DT_DestroyScene(second);
    ASSERT_EQ(a->GetProxies().size(), 1u);
    // The proxy in the destroyed scene is gone from the object, and the one left belongs to the
    // surviving scene.
    EXPECT_EQ(a->GetProxies()[0]->scene, first->GetBroadPhase());
    const double p[3] = {3, 0, 0};
    // Moving the object walks its proxies, so a leftover link to the destroyed scene would be
    // followed here. The sphere of radius 1 at x = 3 starts at 2.
    DT_SetPosition(a, p);
    EXPECT_NEAR(ProxyBox(a->GetProxies()[0]).range[0].lower, 2.0, 1e-6);
    DT_DestroyScene(nullptr);
    DT_DestroyObject(nullptr);
}

// The first parameter in [0, 1] at which source + t (target - source) meets
// the sphere, or a negative value.
double SphereEntry(const DT_Vec3& centre, double radius, const DT_Vec3& source, const DT_Vec3& target)
{
    // Solves a t^2 + 2 b t + c = 0 for the smaller root; with b already halved, the discriminant
    // is b^2 - a c. From x = -5 to 5 against a unit sphere at the origin, a = 100, b = -50 and c =
    // 24 give (50 - 10) / 100 = 0.4.
    const DT_Vec3 d = target - source;
    const DT_Vec3 m = source - centre;
    const double a = Dot(d, d);
    const double b = Dot(m, d);
    const double c = Dot(m, m) - radius * radius;
    // The source is inside or on the sphere, so the ray meets it at once.
    if (c <= 0)
        return 0;
    const double disc = b * b - a * c;
    if (disc < 0)
        return -1;
    const double t = (-b - std::sqrt(disc)) / a;
    // If source and target coincide outside the sphere, t is NaN, both comparisons fail and the
    // answer is -1.
    return t >= 0 && t <= 1 ? t : -1;
}

TEST(ObjectScene, RayCastFindsTheNearestSphere)
{
    Random random(11);
    World world;
    DT_SceneHandle scene = world.Scene();
    struct Ball
    {
        DT_Vec3 centre;
        double radius;
    };
    // Sized once and never grown, because the addresses of the elements serve as the client
    // objects.
    std::vector<Ball> balls(200);
    for (std::size_t i = 0; i < balls.size(); ++i)
    {
        balls[i] = {RandomPoint(random, 20), Uniform(random, 0.3, 2)};
        DT_AddObject(scene,
                     world.Object(world.Keep(DT_NewSphere(balls[i].radius)), balls[i].centre, &balls[i]));
    }
    int hits = 0;
    for (int k = 0; k < 300; ++k)
    {
        SCOPED_TRACE(k);
        const DT_Vec3 s = RandomPoint(random, 25);
        const DT_Vec3 t = RandomPoint(random, 25);
        const Ball* nearest = nullptr;
        // Above any valid parameter, so the first sphere that is hit replaces it.
        double best = 2;
        for (const Ball& b : balls)
        {
            const double e = SphereEntry(b.centre, b.radius, s, t);
            if (e >= 0 && e < best)
            {
                best = e;
                nearest = &b;
            }
        }
        double source[3];
        double target[3];
        s.CopyTo(source);
        t.CopyTo(target);
        // Values no cast can produce, so a miss that writes to the outputs is noticed.
        double param = -7;
        double normal[3] = {-7, -7, -7};
        void* hit = DT_RayCast(scene, nullptr, source, target, 1.0, &param, normal);
        // The cast answers with the client object, here the address of the ball, and null when
        // nothing is hit.
        EXPECT_EQ(hit, nearest);
        if (nearest == nullptr)
        {
            EXPECT_EQ(param, -7.0);
            continue;
        }
        ++hits;
        EXPECT_NEAR(param, best, 1e-6);
        // A source inside the sphere gives 0, where there is no entry point from which to derive a
        // normal.
        if (best > 0)
        {
            const DT_Vec3 n(normal);
            const DT_Vec3 outward = s + (t - s) * best - nearest->centre;
            // The cosine between the two directions must exceed 0.99, an angle of about 8 degrees.
            // Neither vector needs unit length, and a zero normal fails.
            EXPECT_GT(Dot(n, outward), 0.99 * Length(n) * Length(outward));
        }
        // Ignoring the nearest sphere's client leaves the next one.
        double otherParam = -7;
        void* other = DT_RayCast(scene, hit, source, target, 1.0, &otherParam, normal);
        EXPECT_NE(other, hit);
        if (other != nullptr)
        {
            // The next sphere cannot be entered earlier than the nearest one; both may be at 0
            // when the source is inside two spheres.
            EXPECT_GE(otherParam, param - 1e-9);
        }
    }
    // Keeps the test from passing on rays that hit next to nothing.
    EXPECT_GT(hits, 50);
}

TEST(ObjectScene, RayCastIgnoringTheOnlyHitLeavesTheOutputs)
{
    World world;
    DT_SceneHandle scene = world.Scene();
    int client = 0;
    DT_AddObject(scene, world.Object(world.Keep(DT_NewSphere(1)), {}, &client));
    const double source[3] = {-5, 0, 0};
    const double target[3] = {5, 0, 0};
    double param = -7;
    double normal[3] = {-7, -7, -7};
    // The only object carries the ignored client, so the result equals a miss and both outputs
    // keep their values.
    EXPECT_EQ(DT_RayCast(scene, &client, source, target, 1.0, &param, normal), nullptr);
    EXPECT_EQ(param, -7.0);
    EXPECT_EQ(normal[0], -7.0);
    EXPECT_EQ(DT_RayCast(scene, nullptr, source, target, 1.0, &param, normal), &client);
    // The surface is met at x = -1, which is 4 of the 10 units along the segment.
    EXPECT_NEAR(param, 0.4, 1e-9);
    EXPECT_LT(normal[0], 0.0);
}

// The first parameter in [0, max] at which the segment meets the triangle.
double TriangleEntry(const Triangle& tri, const DT_Vec3& s, const DT_Vec3& t, double max)
{
    // The Moeller-Trumbore test: u and v are the weights of the second and third corner, l is the
    // parameter along the segment. Both signs of det are accepted, so the triangle is hit from
    // either side.
    const DT_Vec3 d = t - s;
    const DT_Vec3 e1 = tri[1] - tri[0];
    const DT_Vec3 e2 = tri[2] - tri[0];
    const DT_Vec3 p = Cross(d, e2);
    const double det = Dot(e1, p);
    // The segment runs parallel to the plane or the triangle has no area, and the division by det
    // would be meaningless.
    if (std::fabs(det) < 1e-14)
        return -1;
    const DT_Vec3 q = s - tri[0];
    const double u = Dot(q, p) / det;
    const DT_Vec3 r = Cross(q, e1);
    const double v = Dot(d, r) / det;
    const double l = Dot(e2, r) / det;
    if (u < 0 || v < 0 || u + v > 1 || l < 0 || l > max)
        return -1;
    return l;
}

TEST(ObjectScene, RayCastOfAComplexObjectMatchesEveryTriangle)
{
    Random random(5);
    // Declared before the World, so the mesh outlives the object that uses its shape.
    const std::unique_ptr<Mesh> sheet = Sheet();
    World world;
    DT_ObjectHandle object = world.Object(sheet->Shape());
    const DT_Xform placement = Placement(RandomRotation(random), {1, -2, 0.5});
    double m[16];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            m[4 * c + r] = placement.basis.row[r][c];
    // Column c of the basis starts at element 4 * c, so the origin fills elements 12 to 14.
    placement.origin.CopyTo(m + 12);
    m[3] = m[7] = m[11] = 0;
    m[15] = 1;
    DT_SetMatrixd(object, m);
    int hits = 0;
    for (int k = 0; k < 200; ++k)
    {
        SCOPED_TRACE(k);
        // The points are drawn in the frame of the sheet and then carried along by its placement,
        // so the segments stay near it whatever the rotation.
        const DT_Vec3 s = placement(RandomPoint(random, 6)) + RandomUnit(random) * 3;
        const DT_Vec3 t = placement(RandomPoint(random, 6)) - RandomUnit(random) * 3;
        double best = -1;
        std::size_t bestTriangle = 0;
        // Tries each triangle without any tree, as an independent answer for the cast; -1 in best
        // means no hit so far.
        for (std::size_t i = 0; i < sheet->Size(); ++i)
        {
            const double e = TriangleEntry(sheet->World(i, placement), s, t, 1.0);
            if (e >= 0 && (best < 0 || e < best))
            {
                best = e;
                bestTriangle = i;
            }
        }
        double source[3];
        double target[3];
        s.CopyTo(source);
        t.CopyTo(target);
        double param = -7;
        double normal[3] = {0, 0, 0};
        const bool hit = DT_ObjectRayCast(object, source, target, 1.0, &param, normal) != 0;
        // Fatal on a mismatch, because the checks below need a triangle that was hit.
        ASSERT_EQ(hit, best >= 0);
        if (!hit)
            continue;
        ++hits;
        EXPECT_NEAR(param, best, 1e-9);
        const Triangle tri = sheet->World(bestTriangle, placement);
        const DT_Vec3 faceNormal = Cross(tri[1] - tri[0], tri[2] - tri[0]);
        // Only the line of the normal is compared, since the winding may point the cross product
        // either way. The next check settles the sign: the reported normal faces against the ray.
        EXPECT_GT(std::fabs(Dot(DT_Vec3(normal), faceNormal)),
                  0.99 * Length(DT_Vec3(normal)) * Length(faceNormal));
        EXPECT_LT(Dot(DT_Vec3(normal), t - s), 0.0);
    }
    EXPECT_GT(hits, 50);
}

// One report adds one element to each vector, so equal positions belong together.
struct CastLog
{
    std::vector<double> entries;
    std::vector<double> exits;
    std::vector<DT_Index> parts;

    // Static, because the C interface takes a plain function; the log itself arrives through the
    // client data.
    static int Report(void* self, void*, DT_Index part, DT_Scalar entry, DT_Scalar exit)
    {
        CastLog& log = *static_cast<CastLog*>(self);
        log.entries.push_back(entry);
        log.exits.push_back(exit);
        log.parts.push_back(part);
        return 0;
    }
};

TEST(ObjectScene, ShapeCasts)
{
    const std::unique_ptr<Mesh> ball = Ball(1);
    World world;
    DT_ShapeHandle unit = world.Keep(DT_NewSphere(1));
    DT_ObjectHandle sphere = world.Object(unit);

    // Already overlapping at the source: entry 0; leaving at |x| = 2.
    const double source[3] = {0.5, 0, 0};
    const double target[3] = {4.5, 0, 0};
    CastLog log;
    EXPECT_EQ(DT_ObjectShapeCast(sphere, unit, nullptr, source, target, &CastLog::Report, &log), 1);
    ASSERT_EQ(log.entries.size(), 1u);
    EXPECT_EQ(log.entries[0], 0.0);
    // The centre moves from 0.5 by 4 units per unit of the parameter, and the spheres part at
    // distance 2: (2 - 0.5) / 4 = 0.375.
    EXPECT_NEAR(log.exits[0], 1.5 / 4, 1e-6);
    EXPECT_EQ(log.parts[0], 0u);

    // A long thin box placed by the matrix: lengthwise along x it reaches the
    // sphere beside its path, turned along y it does not.
    DT_ShapeHandle bar = world.Keep(DT_NewBox(6, 0.2, 0.2));
    // The path runs along y at x = 2.5. Lengthwise the bar covers x from -0.5 to 5.5 and meets the
    // unit sphere; turned it covers only 2.4 to 2.6.
    const double from[3] = {2.5, -5, 0};
    const double to[3] = {2.5, 5, 0};
    const float lengthwise[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const float turned[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    EXPECT_EQ(DT_ObjectShapeCast(sphere, bar, lengthwise, from, to, nullptr, nullptr), 1);
    // A null matrix stands for no rotation, so the result matches the identity above. Without a
    // callback the hits are still counted.
    EXPECT_EQ(DT_ObjectShapeCast(sphere, bar, nullptr, from, to, nullptr, nullptr), 1);
    EXPECT_EQ(DT_ObjectShapeCast(sphere, bar, turned, from, to, nullptr, nullptr), 0);

    // An empty scene, and a complex cast shape, find nothing.
    DT_SceneHandle scene = world.Scene();
    EXPECT_EQ(DT_ShapeCast(scene, unit, nullptr, source, target, &CastLog::Report, &log), 0);
    EXPECT_EQ(DT_ObjectShapeCast(sphere, ball->Shape(), nullptr, source, target, nullptr, nullptr), 0);
}

TEST(ObjectScene, SceneShapeCastCountsWhatEveryObjectCounts)
{
    Random random(3);
    const std::unique_ptr<Mesh> sheet = Sheet();
    World world;
    DT_SceneHandle scene = world.Scene();
    std::vector<DT_ObjectHandle> objects;
    // One complex object among convex boxes, so that both kinds of cast add to the sum.
    objects.push_back(world.Object(sheet->Shape()));
    for (int i = 0; i < 60; ++i)
        objects.push_back(
            world.Object(world.Keep(DT_NewBox(Uniform(random, 0.2, 1), 0.5, 0.5)), RandomPoint(random, 6)));
    for (DT_ObjectHandle o : objects)
        DT_AddObject(scene, o);
    DT_ShapeHandle cast = world.Keep(DT_NewSphere(0.3));
    for (int k = 0; k < 30; ++k)
    {
        SCOPED_TRACE(k);
        double source[3];
        double target[3];
        RandomPoint(random, 7).CopyTo(source);
        RandomPoint(random, 7).CopyTo(target);
        int expected = 0;
        // Asks the objects one by one, without the broad phase. The scene cast must arrive at the
        // same total, so it may neither skip an object that would be hit nor count one twice.
        for (DT_ObjectHandle o : objects)
            expected += DT_ObjectShapeCast(o, cast, nullptr, source, target, nullptr, nullptr);
        EXPECT_EQ(DT_ShapeCast(scene, cast, nullptr, source, target, nullptr, nullptr), expected);
    }
}
} // namespace
} // namespace object_scene_tests
