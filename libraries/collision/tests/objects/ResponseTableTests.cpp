// Response tables and DT_Test through the C interface: how registration fills
// the pair lists, the order of calls and arguments, early-out, the tests each
// kind runs, closest pairs, and DT_Test on random scenes against FCL's exact
// test of every pair.
#include "CollisionTestSupport.h"
#include "ConvexOperands.h"

#include "collision/api/ObjectApi.h"
#include "collision/api/ResponseApi.h"
#include "collision/api/ShapeApi.h"
#include "collision/objects/ObjectScene.h"
#include "collision/objects/PlacedObject.h"
#include "collision/objects/RespTable.h"
#include "collision/shapes/ConvexShapes.h"

#include <fcl/narrowphase/collision.h>
#include <fcl/narrowphase/collision_object.h>
#include <fcl/narrowphase/distance.h>

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace response_table_tests
{
namespace
{
using namespace collisiontest;

// What the responses saw, in order.
struct Call
{
    // The contact data is copied, because the callback receives only a pointer to it.
    int tag;
    void* first;
    void* second;
    DT_ContactData data;
};
// Global, because the client data of a logging response is taken up by its tag. The fixture
// empties it before each test.
std::vector<Call> g_calls;

// A response that logs itself with its tag (its client data) and answers result.
template <int Result> int Logged(void* tag, void* a, void* b, const DT_ContactData* data)
{
    // The tag is an integer carried in the pointer itself, made by Tag(), and must never be
    // dereferenced.
    g_calls.push_back({static_cast<int>(reinterpret_cast<std::intptr_t>(tag)), a, b, *data});
    return Result;
}
// Answering 0 lets the next response of the pair run; a nonzero answer ends the list for that
// pair.
constexpr DT_ResponseFn kGo = &Logged<0>;
constexpr DT_ResponseFn kStop = &Logged<1>;
// Distinct callbacks for the list order.
template <int N> int Named(void*, void*, void*, const DT_ContactData*)
{
    // Each N gives a separate function, so a list of callbacks shows which registration put an
    // entry there. These are compared and never called.
    return 0;
}

void* Tag(int tag)
{
    return reinterpret_cast<void*>(static_cast<std::intptr_t>(tag));
}

class Fixture : public ::testing::Test
{
protected:
    void SetUp() override { g_calls.clear(); }
    // Objects leave the scene before it is destroyed, and shapes go after the objects that refer
    // to them. The meshes are members, so they are freed later still, with the fixture.
    void TearDown() override
    {
        for (DT_ObjectHandle o : objects)
            DT_RemoveObject(scene, o);
        DT_DestroyScene(scene);
        DT_DestroyRespTable(table);
        for (DT_ObjectHandle o : objects)
            DT_DestroyObject(o);
        for (DT_ShapeHandle s : shapes)
            DT_DeleteShape(s);
    }

    // The fixture owns the sphere's shape and deletes it in TearDown.
    DT_ObjectHandle Sphere(double radius, const DT_Vec3& at, void* client)
    {
        shapes.push_back(DT_NewSphere(radius));
        return Add(shapes.back(), at, client);
    }
    // Places the object before adding it, so the scene sees it at its final position from the
    // start. The fixture owns the object but not a shape passed in directly, such as that of a
    // mesh, which its owner must release.
    DT_ObjectHandle Add(DT_ShapeHandle shape, const DT_Vec3& at, void* client)
    {
        DT_ObjectHandle o = DT_CreateObject(client, shape);
        double p[3];
        at.CopyTo(p);
        DT_SetPosition(o, p);
        DT_AddObject(scene, o);
        objects.push_back(o);
        return o;
    }
    // Lists the callbacks of the pair in the order in which they would be called.
    std::vector<DT_ResponseFn> Callbacks(DT_ObjectHandle a, DT_ObjectHandle b) const
    {
        std::vector<DT_ResponseFn> out;
        for (const DT_ResponseEntry& e : table->Find(*a, *b).GetEntries())
            out.push_back(e.callback);
        return out;
    }

    // The mesh stays behind its own pointer, so the reference remains valid when the vector grows.
    const Mesh& Keep(std::unique_ptr<Mesh> mesh)
    {
        meshes.push_back(std::move(mesh));
        return *meshes.back();
    }

    // Released after the objects.
    std::vector<std::unique_ptr<Mesh>> meshes;
    DT_SceneHandle scene = DT_CreateScene();
    DT_RespTableHandle table = DT_CreateRespTable();
    std::vector<DT_ShapeHandle> shapes;
    std::vector<DT_ObjectHandle> objects;
    // Only the addresses matter: each serves as a client object by which a test recognises the
    // operand.
    int clients[8] = {};
};

using ResponseTable = Fixture;

TEST_F(ResponseTable, ObjectsWithoutAClassAreNeverTested)
{
    DT_ObjectHandle a = Sphere(1, {0, 0, 0}, &clients[0]);
    DT_ObjectHandle b = Sphere(1, {1, 0, 0}, &clients[1]);
    // A default response covers pairs of classes, so it does not reach objects that have none.
    DT_AddDefaultResponse(table, kGo, Intersect, Tag(1));
    EXPECT_EQ(DT_Test(scene, table), 0);
    const DT_ContactData data{};
    // Calling the responses directly needs classes just as the test does.
    EXPECT_EQ(DT_CallResponse(table, a, b, &data), 0);
    DT_SetResponseClass(table, a, DT_GenResponseClass(table));
    // One operand with a class is not enough; both need one.
    EXPECT_EQ(DT_Test(scene, table), 0);
    EXPECT_TRUE(g_calls.empty());

    // A class the table never generated is no class either.
    DT_SetResponseClass(table, b, 7);
    EXPECT_EQ(DT_Test(scene, table), 0);
    // Only class 0 exists, so the registrations and removals for 7 and 9 must neither take effect
    // nor disturb the table.
    DT_AddClassResponse(table, 7, kGo, Intersect, Tag(2));
    DT_AddPairResponse(table, 0, 9, kGo, Intersect, Tag(3));
    DT_RemovePairResponse(table, 9, 0, kGo);
    DT_RemoveClassResponse(table, 7, kGo);
    EXPECT_TRUE(g_calls.empty());
    DT_SetResponseClass(table, b, 0);
    // Both objects now have class 0. Of the three tags only 1, the default, is called, although it
    // was registered before the class was generated.
    EXPECT_EQ(DT_Test(scene, table), 1);
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0].tag, 1);

    // Forgetting the class ends the testing again.
    DT_ClearResponseClass(table, b);
    EXPECT_EQ(DT_Test(scene, table), 0);
}

TEST_F(ResponseTable, ListsKeepTheOrderOfRegistration)
{
    // Two defaults, one response for the class k1 and one for the pair of k2 and k1, registered in
    // between the generation of the classes.
    const DT_ResponseFn r1 = &Named<1>, r2 = &Named<2>, c1 = &Named<3>, p21 = &Named<4>;
    DT_AddDefaultResponse(table, r1, Intersect, nullptr);
    const DT_ResponseClass k0 = DT_GenResponseClass(table);
    const DT_ResponseClass k1 = DT_GenResponseClass(table);
    DT_AddClassResponse(table, k1, c1, CommonPoint, nullptr);
    DT_AddDefaultResponse(table, r2, Intersect, nullptr);
    const DT_ResponseClass k2 = DT_GenResponseClass(table);
    // The pair is given with the larger class first.
    DT_AddPairResponse(table, k2, k1, p21, PenetrationDepth, nullptr);
    EXPECT_EQ(k2, 2u);

    DT_ObjectHandle o[3];
    const DT_ResponseClass classes[3] = {k0, k1, k2};
    for (int i = 0; i < 3; ++i)
    {
        // The spheres are 10 apart and never meet, since only the lists are of interest here.
        o[i] = Sphere(1, {10.0 * i, 0, 0}, &clients[i]);
        DT_SetResponseClass(table, o[i], classes[i]);
    }
    struct Case
    {
        int a;
        int b;
        std::vector<DT_ResponseFn> callbacks;
        std::int32_t kind;
    };
    // The order is not simply that of the calls. Class k2 came after c1 and r2, so its lists begin
    // with all defaults and then take the class responses: (2, 1) is r1, r2, c1, while (1, 0) is
    // r1, c1, r2. The kind is the highest one in the list, and (1, 1) holds c1 once.
    const Case cases[] = {
        {0, 0, {r1, r2}, Intersect},
        {1, 0, {r1, c1, r2}, CommonPoint},
        {1, 1, {r1, c1, r2}, CommonPoint},
        {2, 0, {r1, r2}, Intersect},
        {2, 1, {r1, r2, c1, p21}, PenetrationDepth},
        {2, 2, {r1, r2}, Intersect},
        {0, 2, {r1, r2}, Intersect},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "(" << c.a << ", " << c.b << ")");
        EXPECT_EQ(Callbacks(o[c.a], o[c.b]), c.callbacks);
        EXPECT_EQ(table->Find(*o[c.a], *o[c.b]).GetKind(), c.kind);
    }

    // Removal takes one entry from every list it reached and lowers the kinds.
    DT_RemoveClassResponse(table, k1, c1);
    // Registered as (k2, k1) and removed as (k1, k2): both orders name the same list.
    DT_RemovePairResponse(table, k1, k2, p21);
    EXPECT_EQ(Callbacks(o[2], o[1]), (std::vector<DT_ResponseFn>{r1, r2}));
    EXPECT_EQ(table->Find(*o[2], *o[1]).GetKind(), Intersect);
    DT_RemoveDefaultResponse(table, r1);
    // The callback is already gone, so the second removal finds nothing and r2 stays.
    DT_RemoveDefaultResponse(table, r1);
    EXPECT_EQ(Callbacks(o[1], o[1]), std::vector<DT_ResponseFn>{r2});
    DT_RemoveDefaultResponse(table, r2);
    // With its last entry removed the list falls back to NoTest.
    EXPECT_EQ(table->Find(*o[0], *o[0]).GetKind(), NoTest);
}

TEST_F(ResponseTable, PairOrderTwiceRegisteredAndKindsOutsideTheTests)
{
    // Generates the classes 0 to 5, so that 5 and 2 below are valid.
    for (int i = 0; i < 6; ++i)
        DT_GenResponseClass(table);
    DT_ObjectHandle a = Sphere(1, {0, 0, 0}, &clients[0]);
    DT_ObjectHandle b = Sphere(1, {1, 0, 0}, &clients[1]);
    DT_SetResponseClass(table, a, 5);
    DT_SetResponseClass(table, b, 2);
    // The two calls name the pair in opposite orders and reach one list, which keeps both entries
    // although callback and kind are equal.
    DT_AddPairResponse(table, 5, 2, kGo, Intersect, Tag(1));
    DT_AddPairResponse(table, 2, 5, kGo, Intersect, Tag(2));
    EXPECT_EQ(Callbacks(a, b), (std::vector<DT_ResponseFn>{kGo, kGo}));
    // The result counts the pair once, even though two responses ran for it.
    EXPECT_EQ(DT_Test(scene, table), 1);
    ASSERT_EQ(g_calls.size(), 2u);
    EXPECT_EQ(g_calls[0].tag, 1);
    EXPECT_EQ(g_calls[1].tag, 2);

    // One removal takes one of the two.
    DT_RemovePairResponse(table, 2, 5, kGo);
    g_calls.clear();
    EXPECT_EQ(DT_Test(scene, table), 1);
    ASSERT_EQ(g_calls.size(), 1u);
    // The earlier of the two equal entries was removed, which leaves tag 2.
    EXPECT_EQ(g_calls[0].tag, 2);

    // Kind 0 is never stored; a kind beyond the tests makes the pair untestable.
    DT_AddPairResponse(table, 2, 5, kGo, NoTest, Tag(3));
    EXPECT_EQ(Callbacks(a, b).size(), 1u);
    DT_AddPairResponse(table, 2, 5, kGo, static_cast<DT_ResponseKind>(4), Tag(4));
    g_calls.clear();
    // The Intersect entry is still in the list, but the highest kind decides for the whole pair,
    // so its callback does not run either.
    EXPECT_EQ(DT_Test(scene, table), 0);
    EXPECT_TRUE(g_calls.empty());
}

TEST_F(ResponseTable, TheFirstStopEndsThePairAndEarlyOutTheTest)
{
    const DT_ResponseClass k = DT_GenResponseClass(table);
    const DT_Vec3 at[4] = {{0, 0, 0}, {1, 0, 0}, {10, 0, 0}, {11, 0, 0}};
    // Spheres at x = 0 and 1 overlap, as do those at 10 and 11, which makes two separate pairs.
    for (int i = 0; i < 4; ++i)
        DT_SetResponseClass(table, Sphere(1, at[i], &clients[i]), k);
    // The stopping response is registered first, so tag 2 must not appear in the log.
    DT_AddDefaultResponse(table, kStop, Intersect, Tag(1));
    DT_AddDefaultResponse(table, kGo, Intersect, Tag(2));
    ASSERT_EQ(scene->GetEncounters().size(), 2u);

    // A stop ends only the list of its own pair; the other pair is still tested and counted.
    EXPECT_EQ(DT_Test(scene, table), 2);
    ASSERT_EQ(g_calls.size(), 2u);
    EXPECT_EQ(g_calls[0].tag, 1);
    EXPECT_EQ(g_calls[1].tag, 1);
    // Zero points and part indices from an Intersect test.
    EXPECT_EQ(g_calls[0].data.point1, DT_Vec3());
    EXPECT_EQ(g_calls[0].data.point2, DT_Vec3());
    EXPECT_EQ(g_calls[0].data.index1, 0);
    EXPECT_EQ(g_calls[0].data.index2, 0);

    g_calls.clear();
    DT_EnableEarlyOut(scene);
    // With early-out the same stop ends the whole test, so only one of the two pairs is counted.
    EXPECT_EQ(DT_Test(scene, table), 1);
    EXPECT_EQ(g_calls.size(), 1u);
    DT_DisableEarlyOut(scene);
    EXPECT_EQ(DT_Test(scene, table), 2);

    // DT_CallResponse runs the list in the order given, without a test.
    g_calls.clear();
    const DT_ContactData data{{1, 2, 3}, {4, 5, 6}, 7, 8};
    // These two spheres are far apart and form no encounter, yet the response runs. The larger
    // index is passed first and has to arrive first.
    EXPECT_EQ(DT_CallResponse(table, objects[3], objects[0], &data), 1);
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0].first, &clients[3]);
    EXPECT_EQ(g_calls[0].data.index2, 8);
}

TEST_F(ResponseTable, TheSmallerClassComesFirst)
{
    const Mesh& ball = Keep(Ball(1));
    for (int i = 0; i < 4; ++i)
        DT_GenResponseClass(table);
    // A complex object of class 3 and a sphere of class 1 that touches one of
    // its far parts: the callback gets the sphere first.
    DT_ObjectHandle mesh = Add(ball.Shape(), {0, 0, 0}, &clients[0]);
    // The sphere reaches down to z = 0.9 and the ball up to about 1, so they overlap only near the
    // top.
    DT_ObjectHandle sphere = Sphere(0.3, {0, 0, 1.2}, &clients[1]);
    DT_SetResponseClass(table, mesh, 3);
    DT_SetResponseClass(table, sphere, 1);
    DT_AddPairResponse(table, 3, 1, kGo, CommonPoint, Tag(1));
    // The encounter stores the complex object first, the reverse of what the callback must see, so
    // DT_Test has to exchange operands, points and part indices together.
    ASSERT_EQ(scene->GetEncounters().begin()->first, mesh);
    EXPECT_GT(DT_Test(scene, table), 0);
    ASSERT_FALSE(g_calls.empty());
    bool nonzeroPart = false;
    for (const Call& c : g_calls)
    {
        EXPECT_EQ(c.first, &clients[1]);
        EXPECT_EQ(c.second, &clients[0]);
        // A convex object has the single part 0, so a nonzero value here would be a part of the
        // mesh on the wrong side.
        EXPECT_EQ(c.data.index1, 0);
        nonzeroPart = nonzeroPart || c.data.index2 != 0;
        // point1 on the sphere, point2 on the mesh near the top.
        EXPECT_LE(Length(c.data.point1 - DT_Vec3(0, 0, 1.2)), 0.3 + 1e-6);
        EXPECT_LE(Length(c.data.point2), 1.0 + 1e-6);
        EXPECT_GT(c.data.point2.z, 0.8);
    }
    // At least one nonzero index shows that index2 really carries the mesh's parts and is not just
    // left at zero.
    EXPECT_TRUE(nonzeroPart);
}

// Outside the encounters a convex first and a complex second operand are
// answered in the callers' order, as is every query of a complex pair.
TEST_F(ResponseTable, PairQueriesKeepTheOperandOrder)
{
    // Keeps the reports of one query. Report answers 0, so that the query goes on to further
    // parts.
    struct Recorder final : DT_PartReporter
    {
        int Report(DT_Index indexA, DT_Index indexB, const DT_Vec3& pointA, const DT_Vec3& pointB) override
        {
            reports.push_back({indexA, indexB, pointA, pointB});
            return 0;
        }
        struct Entry
        {
            DT_Index a;
            DT_Index b;
            DT_Vec3 pa;
            DT_Vec3 pb;
        };
        std::vector<Entry> reports;
    };
    const Mesh& ball = Keep(Ball(1));
    DT_ObjectHandle mesh = Add(ball.Shape(), {0, 0, 0}, &clients[0]);
    DT_ObjectHandle sphere = Sphere(0.3, {0, 0, 1.2}, &clients[1]);
    using Query = int (*)(const DT_PlacedObject&, const DT_PlacedObject&, DT_Vec3&, DT_PartReporter&);
    // The point checks below rely on this order: Intersect stands last, and its points are not
    // examined.
    const Query queries[] = {&DT_PlacedObject::CommonPoint, &DT_PlacedObject::PenetrationDepth,
                             &DT_PlacedObject::Intersect};
    for (int q = 0; q < 3; ++q)
    {
        SCOPED_TRACE(q);
        Recorder recorder;
        DT_Vec3 v;
        // The sphere goes first, opposite to the order in which an encounter would hold the two.
        queries[q](*sphere, *mesh, v, recorder);
        ASSERT_FALSE(recorder.reports.empty());
        bool meshPart = false;
        for (const Recorder::Entry& e : recorder.reports)
        {
            // The sphere is the first operand and has only part 0; the parts of the mesh must
            // appear as the second index.
            EXPECT_EQ(e.a, 0u);
            meshPart = meshPart || e.b != 0;
            if (q < 2)
            {
                EXPECT_LE(Length(e.pa - DT_Vec3(0, 0, 1.2)), 0.3 + 1e-6);
                EXPECT_LE(Length(e.pb), 1.0 + 1e-6);
            }
        }
        EXPECT_TRUE(meshPart);
    }
}

TEST_F(ResponseTable, PointsOfTheDeeperTests)
{
    const DT_ResponseClass k = DT_GenResponseClass(table);
    DT_SetResponseClass(table, Sphere(1, {0, 0, 0}, &clients[0]), k);
    // The spheres cover x from -1 to 1 and from 0.5 to 2.5, so they overlap between 0.5 and 1.
    DT_SetResponseClass(table, Sphere(1, {1.5, 0, 0}, &clients[1]), k);
    DT_AddDefaultResponse(table, kGo, PenetrationDepth, Tag(1));
    EXPECT_EQ(DT_Test(scene, table), 1);
    ASSERT_EQ(g_calls.size(), 1u);
    // Equal classes: the encounter's second object first.
    const DT_PairEncounter& e = *scene->GetEncounters().begin();
    EXPECT_EQ(g_calls[0].first, e.second->GetClientObject());
    const Call& c = g_calls[0];
    // Which sphere comes first depends on the encounter, so the points are sorted by client before
    // they are compared.
    const bool firstIsLeft = c.first == &clients[0];
    const DT_Vec3 left = firstIsLeft ? c.data.point1 : c.data.point2;
    const DT_Vec3 right = firstIsLeft ? c.data.point2 : c.data.point1;
    // The expanding polytope approximates the spheres.
    EXPECT_NEAR(left.x, 1.0, 1e-3);
    EXPECT_NEAR(right.x, 0.5, 1e-3);

    // The deeper response must go first; while it is in the list, the pair's kind would remain
    // PenetrationDepth.
    DT_RemoveDefaultResponse(table, kGo);
    DT_AddDefaultResponse(table, kGo, CommonPoint, Tag(2));
    g_calls.clear();
    EXPECT_EQ(DT_Test(scene, table), 1);
    ASSERT_EQ(g_calls.size(), 1u);
    // A common point belongs to both shapes, so the two points coincide and lie within the overlap
    // on x.
    EXPECT_LE(Length(g_calls[0].data.point1 - g_calls[0].data.point2), 1e-6);
    EXPECT_GE(g_calls[0].data.point1.x, 0.5 - 1e-6);
    EXPECT_LE(g_calls[0].data.point1.x, 1.0 + 1e-6);
}

TEST_F(ResponseTable, ASceneWithoutEncountersAndNullHandles)
{
    DT_GenResponseClass(table);
    DT_SetResponseClass(table, Sphere(1, {0, 0, 0}, &clients[0]), 0);
    // The boxes end at 1 and begin at 4, so there is no encounter although both objects have a
    // class and a response.
    DT_SetResponseClass(table, Sphere(1, {5, 0, 0}, &clients[1]), 0);
    DT_AddDefaultResponse(table, kGo, Intersect, nullptr);
    EXPECT_EQ(DT_Test(scene, table), 0);
    EXPECT_EQ(DT_Test(nullptr, table), 0);
    EXPECT_EQ(DT_Test(scene, nullptr), 0);
    EXPECT_TRUE(g_calls.empty());
}

// Forwards to a convex shape and counts its support calls.
TEST_F(ResponseTable, ARepeatedTestStartsFromTheLastAxis)
{
    const DT_Box box(2, 2, 2);
    CountingShape counted(box);
    // Cast to the base first, so that the handle holds the address of the DT_Shape part, which is
    // what the interface expects behind a shape handle.
    DT_ShapeHandle handle = reinterpret_cast<DT_ShapeHandle>(static_cast<DT_Shape*>(&counted));
    const DT_ResponseClass k = DT_GenResponseClass(table);
    // Boxes overlap, the turned box and the sphere do not.
    DT_ObjectHandle turned = Add(handle, {0, 0, 0}, &clients[0]);
    // Sine and cosine of half the angle, which makes a turn of 22.5 degrees about z.
    const double q[4] = {0, 0, std::sin(0.19634954084936207), std::cos(0.19634954084936207)};
    DT_SetOrientation(turned, q);
    // The turned box reaches x = 1.307 and the sphere's box begins at 1.25, so the boxes overlap.
    // The face of the turned box still lies about 0.617 from the sphere's centre, more than the
    // radius of 0.5.
    DT_ObjectHandle sphere = Sphere(0.5, {1.75, 0, 0}, &clients[1]);
    DT_SetResponseClass(table, turned, k);
    DT_SetResponseClass(table, sphere, k);
    DT_AddDefaultResponse(table, kGo, Intersect, nullptr);
    ASSERT_EQ(scene->GetEncounters().size(), 1u);

    // Placing the object may already have asked for support points, so the count starts afresh
    // just before the test.
    counted.ResetCalls();
    EXPECT_EQ(DT_Test(scene, table), 0);
    const int first = counted.Calls();
    counted.ResetCalls();
    EXPECT_EQ(DT_Test(scene, table), 0);
    // The encounter keeps the separating axis of the first test. Nothing has moved, so checking
    // that axis is enough to reject the pair and no new search is needed.
    EXPECT_LE(counted.Calls(), 2);
    EXPECT_GT(first, counted.Calls());
}

TEST_F(ResponseTable, ClosestPairs)
{
    const Mesh& ball = Keep(Ball(1));
    DT_ObjectHandle sphere = Sphere(0.5, {3, 0, 0}, &clients[0]);
    DT_ObjectHandle mesh = Add(ball.Shape(), {0, 0, 0}, &clients[1]);
    DT_ObjectHandle other = Sphere(1, {0, 4, 0}, &clients[2]);
    struct Case
    {
        const char* name;
        DT_ObjectHandle a;
        DT_ObjectHandle b;
        DT_Vec3 centreA;
        double radiusA;
        DT_Vec3 centreB;
        double radiusB;
        double distance;
    };
    // The tessellated ball reaches radius 1 at its vertices, less between them.
    const Case cases[] = {{"convex, complex", sphere, mesh, {3, 0, 0}, 0.5, {0, 0, 0}, 1.0, 1.5},
                          {"complex, convex", mesh, sphere, {0, 0, 0}, 1.0, {3, 0, 0}, 0.5, 1.5},
                          {"convex, convex", sphere, other, {3, 0, 0}, 0.5, {0, 4, 0}, 1.0, 3.5},
                          {"complex, complex", mesh, mesh, {0, 0, 0}, 1.0, {0, 0, 0}, 1.0, 0.0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        double p1[3] = {-7, -7, -7};
        double p2[3] = {-7, -7, -7};
        const double d = DT_GetClosestPair(c.a, c.b, 100, p1, p2);
        // The wide tolerance allows for the flat faces of the tessellated ball. The distances are
        // centre distance less both radii, such as 3 - 0.5 - 1 = 1.5 and 5 - 0.5 - 1 = 3.5.
        EXPECT_NEAR(d, c.distance, 0.1);
        // The returned points must span exactly the returned distance, whatever the tessellation
        // does.
        EXPECT_NEAR(Length(DT_Vec3(p1) - DT_Vec3(p2)), d, 1e-9);
        EXPECT_LE(Length(DT_Vec3(p1) - c.centreA), c.radiusA + 1e-9);
        EXPECT_LE(Length(DT_Vec3(p2) - c.centreB), c.radiusB + 1e-9);
        // For the mesh against itself a shared point may lie anywhere in it, so only separated
        // pairs must have their points near the surface.
        if (c.distance > 0)
        {
            EXPECT_GT(Length(DT_Vec3(p1) - c.centreA), 0.9 * c.radiusA);
            EXPECT_GT(Length(DT_Vec3(p2) - c.centreB), 0.9 * c.radiusB);
        }

        // Beyond the maximum: the outputs stay, the answer is sqrt(DBL_MAX).
        double q1[3] = {-7, -7, -7};
        double q2[3] = {-7, -7, -7};
        if (c.distance > 0)
        {
            // Half the true distance as the maximum, 0.75 for a pair 1.5 apart, leaves no pair
            // within reach.
            EXPECT_EQ(DT_GetClosestPair(c.a, c.b, 0.5 * c.distance, q1, q2), std::sqrt(DBL_MAX));
            EXPECT_EQ(q1[0], -7.0);
            EXPECT_EQ(q2[2], -7.0);
        }
    }
}

// DT_Test over 200 random spheres (some with margins), boxes and polytopes
// against FCL's test of every pair; pairs within 1e-6 of touching may go
// either way.
TEST_F(ResponseTable, RandomScenesAgainstPairwiseExactTests)
{
    Random random(200);
    const Kind kinds[] = {Kind::Sphere, Kind::Box, Kind::Polytope};
    std::set<std::pair<void*, void*>> reported;
    // Without captures the lambda converts to the plain function pointer of the interface, so the
    // set comes in as client data.
    const auto record = [](void* set, void* a, void* b, const DT_ContactData*)
    {
        auto& pairs = *static_cast<std::set<std::pair<void*, void*>>*>(set);
        // The order of the operands is not fixed, so the lower address goes first; the lookup
        // further down builds its key in the same way.
        pairs.insert(a < b ? std::make_pair(a, b) : std::make_pair(b, a));
        return 0;
    };
    for (int round = 0; round < 3; ++round)
    {
        SCOPED_TRACE(round);
        // Held by pointer, because the address of an operand is its client object and must not
        // change as the vector grows.
        std::vector<std::unique_ptr<Operand>> operands;
        std::vector<double> margins;
        std::vector<std::unique_ptr<fcl::CollisionObjectd>> oracle;
        DT_SceneHandle local = DT_CreateScene();
        DT_RespTableHandle responses = DT_CreateRespTable();
        const DT_ResponseClass k = DT_GenResponseClass(responses);
        DT_AddDefaultResponse(responses, record, Intersect, &reported);
        std::vector<DT_ObjectHandle> placed;
        for (int i = 0; i < 200; ++i)
        {
            operands.push_back(RandomOperand(random, kinds[random() % 3], RandomPoint(random, 9)));
            Operand& op = *operands.back();
            // Only spheres get a margin, since a sphere with a margin is again a sphere, which FCL
            // can represent.
            const double margin =
                op.kind == Kind::Sphere && random() % 2 == 0 ? Uniform(random, 0.05, 0.5) : 0.0;
            // A polytope keeps its shape in the point set, the other kinds in local.
            const DT_Convex& shape =
                op.pointSet ? static_cast<const DT_Convex&>(op.pointSet->Polytope()) : *op.local;
            DT_ObjectHandle o =
                DT_CreateObject(&op, reinterpret_cast<DT_ShapeHandle>(const_cast<DT_Convex*>(&shape)));
            double m[16];
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 3; ++c)
                    m[4 * c + r] = op.placement.basis.row[r][c];
            op.placement.origin.CopyTo(m + 12);
            DT_SetMatrixd(o, m);
            DT_SetMargin(o, margin);
            DT_SetResponseClass(responses, o, k);
            DT_AddObject(local, o);
            placed.push_back(o);
            // The radius grows only after the object has its shape and margin, and before the FCL
            // geometry is made from it. FCL thus sees the widened sphere.
            if (margin > 0)
                op.radius += margin;
            oracle.emplace_back(new fcl::CollisionObjectd(FclGeometry(op), FclPlacement(op)));
        }
        // The set is shared by the rounds, and the addresses in it belong to operands that no
        // longer exist.
        reported.clear();
        const int contacts = DT_Test(local, responses);
        // The set drops duplicates, so equal numbers mean that no pair was reported twice.
        EXPECT_EQ(contacts, static_cast<int>(reported.size()));
        int overlapping = 0;
        for (int i = 0; i < 200; ++i)
            for (int j = i + 1; j < 200; ++j)
            {
                // One contact is enough, but contact data is requested because the penetration
                // depth is read below.
                fcl::CollisionRequestd request(1, true);
                fcl::CollisionResultd result;
                fcl::collide(oracle[i].get(), oracle[j].get(), request, result);
                bool grazing;
                const bool hit = result.isCollision();
                // For a hit the depth tells how close the pair is to touching, for a miss the
                // distance does. The distance tolerance of 1e-9 is well below the limit of 1e-6 it
                // is compared with.
                if (hit)
                    grazing = result.getContact(0).penetration_depth < 1e-6;
                else
                {
                    fcl::DistanceRequestd dr;
                    dr.distance_tolerance = 1e-9;
                    fcl::DistanceResultd distance;
                    fcl::distance(oracle[i].get(), oracle[j].get(), dr, distance);
                    grazing = distance.min_distance < 1e-6;
                }
                if (grazing)
                    continue;
                void* a = operands[i].get();
                void* b = operands[j].get();
                // The operands' addresses were given as client objects, so they lead straight to
                // the pair in the set.
                const bool found = reported.count(a < b ? std::make_pair(a, b) : std::make_pair(b, a)) == 1;
                EXPECT_EQ(found, hit) << i << " and " << j;
                overlapping += hit ? 1 : 0;
            }
        // Without enough real overlaps, a test that reports nothing could agree with FCL.
        EXPECT_GT(overlapping, 20);
        // The objects go before the scene, and before the operands, whose shapes they use until
        // the round ends.
        for (DT_ObjectHandle o : placed)
        {
            DT_RemoveObject(local, o);
            DT_DestroyObject(o);
        }
        DT_DestroyScene(local);
        DT_DestroyRespTable(responses);
    }
}
} // namespace
} // namespace response_table_tests
