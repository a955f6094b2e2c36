// The C interface of shapes: the analytic constructors and what they refuse,
// vertex bases, complex shapes and polyhedra built through the per-thread
// buffer, and the accuracy settings.
#include "CollisionTestSupport.h"

#include "collision/api/ShapeApi.h"
#include "collision/api/StaticData.h"
#include "collision/complex/Complex.h"
#include "collision/shapes/Accuracy.h"
#include "collision/shapes/ConvexShapes.h"
#include "collision/shapes/Polyhedron.h"
#include "collision/shapes/VertexShapes.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <thread>

namespace shape_api_tests
{
namespace
{
using namespace collisiontest;

// The handle is the shape's address in disguise. It is dereferenced at once, so a test has to rule
// out null before it calls this.
const DT_Shape& ShapeOf(DT_ShapeHandle h)
{
    return *reinterpret_cast<const DT_Shape*>(h);
}
// The downcast is unchecked: the caller must know that the handle came from a constructor of a
// convex shape.
const DT_Convex& ConvexOf(DT_ShapeHandle h)
{
    return static_cast<const DT_Convex&>(ShapeOf(h));
}
const DT_Complex& ComplexOf(DT_ShapeHandle h)
{
    return static_cast<const DT_Complex&>(ShapeOf(h));
}

// One polygon of the open complex shape: the unit triangle at height z.
void UnitTriangle(double z)
{
    // The corners go through the calling thread's buffer, so a complex shape must already be open
    // on that thread.
    const DT_Vector3 corners[3] = {{0, 0, z}, {1, 0, z}, {0, 1, z}};
    DT_Begin();
    for (const DT_Vector3& p : corners)
        DT_Vertex(p);
    DT_End();
}

// Deletes the shapes a test made.
struct Shapes
{
    std::vector<DT_ShapeHandle> handles;
    // Returns the handle unchanged, so that a constructor call can be wrapped where it stands. A
    // null handle may be kept too, since deleting null does nothing.
    DT_ShapeHandle operator()(DT_ShapeHandle h)
    {
        handles.push_back(h);
        return h;
    }
    // Runs as well when a failed ASSERT leaves the test early. The shapes go in the order they
    // were kept, operands before the sum or hull made from them.
    ~Shapes()
    {
        for (DT_ShapeHandle h : handles)
            DT_DeleteShape(h);
    }
};

TEST(ShapeApi, AnalyticShapesTakeTheirDimensions)
{
    Shapes keep;
    const DT_Convex& box = ConvexOf(keep(DT_NewBox(2, 4, 6)));
    // The constructor takes full edges and the box is centred on the origin, so the farthest
    // corner lies at half of 2, 4 and 6.
    EXPECT_EQ(box.Support({1, 1, 1}), DT_Vec3(1, 2, 3));
    const DT_Convex& cone = ConvexOf(keep(DT_NewCone(3, 4)));
    EXPECT_EQ(cone.Support({0, 1, 0}), DT_Vec3(0, 2, 0));
    // Radius 3 and height 4 give a slant of 5, hence a sine of 3/5. The apex above lies at half
    // the height, y = 2.
    EXPECT_EQ(static_cast<const DT_Cone&>(cone).GetSine(), 0.6);
    const DT_Convex& cylinder = ConvexOf(keep(DT_NewCylinder(1, 4)));
    EXPECT_EQ(cylinder.Support({1, -1, 0}), DT_Vec3(1, -2, 0));
    // The support value grows with the length of the direction, which is not normalised: radius 2
    // times length 3 is 6.
    EXPECT_EQ(ConvexOf(keep(DT_NewSphere(2))).SupportValue({0, 3, 0}), 6.0);
    EXPECT_EQ(ConvexOf(keep(DT_NewDisk(2))).Support({0, 0, -1}), DT_Vec3(0, 0, -2));
    EXPECT_EQ(ConvexOf(keep(DT_NewBarrel(5, 6))).Support({0, 1, 0}), DT_Vec3(0, 3, 0));
    const double p[3] = {1, 2, 3};
    const double q[3] = {-1, 0, 5};
    // A point answers with itself even for the zero direction, where no normalising would be
    // possible.
    EXPECT_EQ(ConvexOf(keep(DT_NewPoint(p))).Support({0, 0, 0}), DT_Vec3(1, 2, 3));
    // Along (-1, 0, 0) the first end scores -1 and the second 1, so the second is the support
    // point.
    EXPECT_EQ(ConvexOf(keep(DT_NewLineSegment(p, q))).Support({-1, 0, 0}), DT_Vec3(-1, 0, 5));
    // A cone without radius and height is a point, not a NaN.
    const DT_Convex& point = ConvexOf(keep(DT_NewCone(0, 0)));
    EXPECT_EQ(point.Support({1, 1, 1}), DT_Vec3(0, 0, 0));
}

TEST(ShapeApi, RefusedShapesAreNull)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // A barrel may not be higher than its diameter. With radius 1 the limit is 2, and the smallest
    // excess is already refused.
    EXPECT_EQ(DT_NewBarrel(1, 2.0000001), nullptr);
    EXPECT_EQ(DT_NewBox(-1, 1, 1), nullptr);
    EXPECT_EQ(DT_NewSphere(nan), nullptr);
    EXPECT_EQ(DT_NewCylinder(1, inf), nullptr);
    EXPECT_EQ(DT_NewCone(-0.5, 1), nullptr);
    EXPECT_EQ(DT_NewDisk(-1), nullptr);
    // Height equal to the diameter: the rim radius is 0.
    const DT_ShapeHandle flat = DT_NewBarrel(1, 2);
    ASSERT_NE(flat, nullptr);
    EXPECT_EQ(static_cast<const DT_Barrel&>(ShapeOf(flat)).GetRimRadius(), 0.0);
    DT_DeleteShape(flat);
    DT_DeleteShape(nullptr);
    DT_DeleteVertexBase(nullptr);
}

TEST(ShapeApi, MinkowskiAndHullNeedTwoConvexShapes)
{
    Shapes keep;
    const DT_ShapeHandle sphere = keep(DT_NewSphere(1));
    const DT_ShapeHandle box = keep(DT_NewBox(2, 2, 2));
    const DT_ShapeHandle complex = keep(DT_NewComplexShape(nullptr));
    UnitTriangle(0);
    ASSERT_EQ(DT_EndComplexShape(), complex);
    // The complex shape is tried in both places, because each operand has to be checked on its
    // own.
    EXPECT_EQ(DT_NewMinkowski(complex, sphere), nullptr);
    EXPECT_EQ(DT_NewMinkowski(sphere, complex), nullptr);
    EXPECT_EQ(DT_NewHull(complex, sphere), nullptr);
    EXPECT_EQ(DT_NewHull(nullptr, sphere), nullptr);
    const DT_ShapeHandle sum = keep(DT_NewMinkowski(sphere, box));
    ASSERT_NE(sum, nullptr);
    // The supports of a Minkowski sum add up: sphere radius 1 plus half edge 1.
    EXPECT_EQ(ConvexOf(sum).SupportValue({1, 0, 0}), 2.0);
    const DT_ShapeHandle hull = keep(DT_NewHull(sphere, box));
    // The hull takes the larger support of the two: the sphere gives the square root of 2, about
    // 1.414, and the box 1 + 1 = 2.
    EXPECT_NEAR(ConvexOf(hull).SupportValue({1, 1, 0}), 2.0, 1e-15);
}

TEST(ShapeApi, VertexStoresARepeatedPointOnceWithinTwentyPoints)
{
    DT_C_StaticData* buffer = GetUnsafeThreadBuffer();
    // The buffer belongs to the thread and keeps its address, so the pointer can be held while the
    // shape is open.
    ASSERT_EQ(buffer, GetUnsafeThreadBuffer());
    const DT_ShapeHandle shape = DT_NewComplexShape(nullptr);
    const DT_Vector3 first = {7, 7, 7};
    DT_VertexUnsafe(first, buffer);
    DT_VertexUnsafe(first, buffer);
    // Point 0 is the repeated corner from above; this loop adds points 1 to 20, which pushes point
    // 0 just out of the range that is searched for duplicates.
    for (int i = 0; i < 20; ++i)
    {
        const DT_Vector3 p = {static_cast<double>(i), 0, 0};
        DT_VertexUnsafe(p, buffer);
    }
    DT_Vertex(first); // 21 points back: stored again
    const DT_Vector3 recent = {19, 0, 0};
    DT_Vertex(recent); // within the last 20
    // One point for the first corner, 20 from the loop and the first corner once more. The last
    // call reused point 20 and stored nothing.
    EXPECT_EQ(buffer->points.size(), 22u);
    const std::vector<std::uint32_t> expected = {0,  0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10,
                                                 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 20};
    EXPECT_EQ(buffer->indices, expected);
    // Drops the indices gathered so far, so that they form no part of the shape; only the three
    // segments below are counted at the end.
    buffer->indices.clear();
    // A polyline's segments share their corners.
    for (int i = 0; i < 3; ++i)
    {
        DT_Begin();
        const DT_Vector3 a = {static_cast<double>(i), 1, 0};
        const DT_Vector3 b = {static_cast<double>(i + 1), 1, 0};
        DT_VertexUnsafe(a, buffer);
        DT_VertexUnsafe(b, buffer);
        DT_EndUnsafe(buffer);
    }
    // Three segments name six corners, but only four are new, x = 0 to 3 at y = 1: 22 + 4 = 26.
    EXPECT_EQ(buffer->points.size(), 26u);
    ASSERT_EQ(DT_EndComplexShape(), shape);
    EXPECT_EQ(ComplexOf(shape).GetCount(), 3u);
    EXPECT_TRUE(buffer->points.empty());
    DT_DeleteShape(shape);
}

TEST(ShapeApi, IndexCountsGiveTrianglesSegmentsAndPolytopes)
{
    const double points[6][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 1}, {2, 0, 0}};
    // A stride of 0 means tightly packed points, which the base reports below as 24 bytes, three
    // doubles.
    const DT_VertexBaseHandle base = DT_NewVertexBase(points, 0);
    const DT_ShapeHandle shape = DT_NewComplexShape(base);
    const DT_Index triangle[3] = {0, 1, 2};
    const DT_Index segment[2] = {3, 4};
    const DT_Index polygon[4] = {0, 1, 4, 3};
    DT_VertexIndices(3, triangle);
    DT_VertexIndices(2, segment);
    DT_VertexIndices(4, polygon);
    // The arguments are the first index and a count, not an end: this takes vertices 2 to 5, so
    // the part's vertex 3 is point 5, (2, 0, 0).
    DT_VertexRange(2, 4);
    // Indices given one by one are gathered until DT_End closes them into a polygon; three of them
    // make a triangle like the array form does.
    DT_VertexIndex(5);
    DT_VertexIndex(0);
    DT_VertexIndex(1);
    DT_End();
    // An open shape comes back unchanged, the new base ignored.
    const DT_VertexBaseHandle other = DT_NewVertexBase(points, 48);
    EXPECT_EQ(DT_NewComplexShape(other), shape);
    ASSERT_EQ(DT_EndComplexShape(), shape);
    const DT_Complex& complex = ComplexOf(shape);
    ASSERT_EQ(complex.GetCount(), 5u);
    EXPECT_NE(dynamic_cast<const DT_Triangle*>(&complex.GetPart(0)), nullptr);
    const auto* two = dynamic_cast<const DT_Polytope*>(&complex.GetPart(1));
    ASSERT_NE(two, nullptr);
    EXPECT_EQ(two->GetCount(), 2u);
    // The segment joins (0, 0, 1) and (1, 1, 1); the second is higher along y, which shows that
    // the indices were resolved through the base.
    EXPECT_EQ(two->Support({0, 1, 0}), DT_Vec3(1, 1, 1));
    EXPECT_EQ(dynamic_cast<const DT_Polytope&>(complex.GetPart(2)).GetCount(), 4u);
    EXPECT_EQ(dynamic_cast<const DT_Polytope&>(complex.GetPart(3)).GetVertex(3), DT_Vec3(2, 0, 0));
    EXPECT_NE(dynamic_cast<const DT_Triangle*>(&complex.GetPart(4)), nullptr);
    EXPECT_EQ(complex.GetPart(4).Support({1, 0, 0}), DT_Vec3(2, 0, 0));
    // The caller's base keeps its data and ownership.
    const DT_VertexBase& b = *reinterpret_cast<const DT_VertexBase*>(base);
    EXPECT_EQ(b.GetPointer(), points);
    EXPECT_FALSE(b.IsOwner());
    EXPECT_EQ(b.GetStride(), 24);
    EXPECT_EQ(reinterpret_cast<const DT_VertexBase*>(other)->GetStride(), 48);
    DT_DeleteShape(shape);
    DT_DeleteVertexBase(base);
    DT_DeleteVertexBase(other);
}

TEST(ShapeApi, StridedBasesAndChangingThem)
{
    // The tag after the coordinates makes the stride larger than three doubles. Read as packed
    // points, the second vertex would start inside the tag and its padding.
    struct Vertex
    {
        double xyz[3];
        int tag;
    };
    Vertex first[3] = {{{0, 0, 0}, 1}, {{1, 0, 0}, 2}, {{0, 1, 0}, 3}};
    Vertex second[3] = {{{0, 0, 5}, 1}, {{1, 0, 5}, 2}, {{0, 1, 5}, 3}};
    const DT_VertexBaseHandle base = DT_NewVertexBase(first, sizeof(Vertex));
    const DT_ShapeHandle shape = DT_NewComplexShape(base);
    const DT_Index triangle[3] = {0, 1, 2};
    DT_VertexIndices(3, triangle);
    ASSERT_EQ(DT_EndComplexShape(), shape);
    EXPECT_EQ(ComplexOf(shape).GetBBox(DT_Xform(), 0).Upper(), DT_Vec3(1, 1, 0));
    DT_ChangeVertexBase(base, second);
    // The shape holds no coordinates of its own here: its bounds follow the base to the new array,
    // from z = 0 to z = 5.
    EXPECT_EQ(ComplexOf(shape).GetBBox(DT_Xform(), 0).Upper(), DT_Vec3(1, 1, 5));
    // No data for a base in use is refused.
    DT_ChangeVertexBase(base, nullptr);
    // The refused call must leave the previous pointer in place, because the shape still reads its
    // vertices through it.
    EXPECT_EQ(reinterpret_cast<const DT_VertexBase*>(base)->GetPointer(), second);
    DT_ChangeVertexBase(nullptr, second);
    DT_DeleteShape(shape);
    DT_DeleteVertexBase(base);
}

TEST(ShapeApi, ABaseWithoutDataTakesACopyAndChangingItReleasesTheCopy)
{
    const DT_VertexBaseHandle base = DT_NewVertexBase(nullptr, 0);
    // The reference stays good for the whole test, as the base object itself is kept while its
    // data changes.
    const DT_VertexBase& b = *reinterpret_cast<const DT_VertexBase*>(base);
    const DT_ShapeHandle shape = DT_NewComplexShape(base);
    UnitTriangle(0);
    ASSERT_EQ(DT_EndComplexShape(), shape);
    // Closing the shape moved the corners out of the thread's buffer into an array that the base
    // owns.
    EXPECT_TRUE(b.IsOwner());
    ASSERT_NE(b.GetPointer(), nullptr);
    EXPECT_EQ(b[1], DT_Vec3(1, 0, 0));
    // The owned copy is released; the caller's data is read from now on and
    // the base, no longer owned by the shape, stays the caller's.
    const double moved[3][3] = {{0, 0, 2}, {1, 0, 2}, {0, 1, 2}};
    DT_ChangeVertexBase(base, moved);
    EXPECT_FALSE(b.IsOwner());
    EXPECT_EQ(ComplexOf(shape).GetBBox(DT_Xform(), 0).Lower(), DT_Vec3(0, 0, 2));
    DT_DeleteShape(shape);
    DT_DeleteVertexBase(base);
}

TEST(ShapeApi, EmptyPolygonsAndOutOfRangeIndicesAreSkipped)
{
    const DT_ShapeHandle shape = DT_NewComplexShape(nullptr);
    DT_End();
    DT_VertexRange(0, 0);
    UnitTriangle(0);
    // Only points 0 to 2 exist, so index 3 is out of range. The whole polygon is dropped, which
    // leaves the unit triangle as the one part.
    const DT_Index beyond[3] = {0, 1, 3};
    DT_VertexIndices(3, beyond);
    ASSERT_EQ(DT_EndComplexShape(), shape);
    EXPECT_EQ(ComplexOf(shape).GetCount(), 1u);
    DT_DeleteShape(shape);

    const DT_ShapeHandle empty = DT_NewComplexShape(nullptr);
    DT_End();
    // Null reports that nothing was built, yet the handle from the opening call stays valid and
    // still has to be deleted.
    EXPECT_EQ(DT_EndComplexShape(), nullptr);
    EXPECT_EQ(ComplexOf(empty).GetCount(), 0u);
    DT_DeleteShape(empty);
    // One kind at a time per thread.
    const DT_ShapeHandle open = DT_NewPolytope(nullptr);
    // An open polytope blocks a complex shape and the other way round; the refused call leaves the
    // open one able to collect and close.
    EXPECT_EQ(DT_NewComplexShape(nullptr), nullptr);
    const DT_Vector3 a = {0, 0, 0};
    const DT_Vector3 b = {1, 0, 0};
    DT_Vertex(a);
    DT_Vertex(b);
    EXPECT_EQ(DT_EndPolytope(), open);
    DT_DeleteShape(open);
    const DT_ShapeHandle complex = DT_NewComplexShape(nullptr);
    EXPECT_EQ(DT_NewPolytope(nullptr), nullptr);
    UnitTriangle(0);
    EXPECT_EQ(DT_EndComplexShape(), complex);
    DT_DeleteShape(complex);
    // Deleting a shape still open closes it first.
    DT_NewComplexShape(nullptr);
    UnitTriangle(0);
    // With a shape open, DT_NewComplexShape returns that same handle, so this deletes the shape
    // opened two calls earlier. The polytope in the next statement can open only because the
    // deletion also cleared the thread's state.
    DT_DeleteShape(DT_NewComplexShape(nullptr));
    DT_DeleteShape(DT_NewPolytope(nullptr));
    EXPECT_TRUE(GetUnsafeThreadBuffer()->pieces.empty());
    EXPECT_EQ(GetUnsafeThreadBuffer()->complex, nullptr);
    EXPECT_EQ(GetUnsafeThreadBuffer()->polyhedron, nullptr);
    // Nothing open: the closing calls do nothing.
    EXPECT_EQ(DT_EndComplexShape(), nullptr);
    EXPECT_EQ(DT_EndPolytope(), nullptr);
    DT_End();
}

TEST(ShapeApi, PolytopesFromCollectedPointsAndFromABase)
{
    Random random(61);
    std::vector<DT_Vec3> cloud = RandomCloud(random, 300, {1, 2, 3}, 2);
    const DT_ShapeHandle collected = DT_NewPolytope(nullptr);
    EXPECT_EQ(DT_NewPolytope(nullptr), collected);
    for (const DT_Vec3& p : cloud)
    {
        const DT_Vector3 v = {p.x, p.y, p.z};
        DT_Vertex(v);
    }
    // The index lies far beyond the 300 points. It is skipped alone and does not spoil the
    // polytope.
    DT_VertexIndex(100000);
    ASSERT_EQ(DT_EndPolytope(), collected);
    EXPECT_TRUE(GetUnsafeThreadBuffer()->points.empty());
    EXPECT_TRUE(GetUnsafeThreadBuffer()->indices.empty());

    const DT_VertexBaseHandle base = DT_NewVertexBase(cloud.data(), 0);
    const DT_ShapeHandle indexed = DT_NewPolytope(base);
    DT_VertexRange(0, static_cast<DT_Count>(cloud.size()));
    ASSERT_EQ(DT_EndPolytope(), indexed);
    const PointSet reference(cloud);
    for (int k = 0; k < 1000; ++k)
    {
        const DT_Vec3 v = RandomUnit(random);
        // Exact equality is meant: all three hulls hold the same coordinates, so the largest dot
        // product has to agree to the last bit.
        EXPECT_EQ(ConvexOf(collected).SupportValue(v), reference.Polytope().SupportValue(v));
        EXPECT_EQ(ConvexOf(indexed).SupportValue(v), reference.Polytope().SupportValue(v));
    }
    DT_DeleteShape(collected);
    DT_DeleteShape(indexed);
    DT_DeleteVertexBase(base);

    const DT_ShapeHandle single = DT_NewPolytope(nullptr);
    const DT_Vector3 only = {1, 1, 1};
    DT_Vertex(only);
    // One point is too few for a polytope: the closing call returns null and the shape keeps no
    // vertices, but it must still be deleted.
    EXPECT_EQ(DT_EndPolytope(), nullptr);
    EXPECT_EQ(static_cast<const DT_Polyhedron&>(ShapeOf(single)).GetVertexCount(), 0u);
    DT_DeleteShape(single);
}

TEST(ShapeApi, AccuracySettings)
{
    // Both settings are global atomics, so their values are saved here and put back at the end for
    // the tests that follow.
    const double rel = DT_RelError2.load();
    const double tol = DT_TolError.load();
    DT_SetAccuracy(0);
    DT_SetAccuracy(-1);
    DT_SetAccuracy(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(DT_RelError2.load(), rel);
    DT_SetAccuracy(0.01);
    // The setter takes the relative error itself and stores its square.
    EXPECT_EQ(DT_RelError2.load(), 0.01 * 0.01);
    EXPECT_NEAR(DT_RelError2.load(), 1e-4, 1e-19);
    DT_SetTolerance(0);
    DT_SetTolerance(-3);
    EXPECT_EQ(DT_TolError.load(), tol);
    DT_SetTolerance(1e-10);
    EXPECT_EQ(DT_TolError.load(), 1e-10);
    // The setter squares its argument, so the saved square goes back through its root. Not every
    // double survives that round trip; the last check shows that this one does.
    DT_SetAccuracy(std::sqrt(rel));
    DT_SetTolerance(tol);
    EXPECT_EQ(DT_RelError2.load(), rel);
}

TEST(ShapeApi, TwoThreadsBuildComplexShapesAtOnce)
{
    // Sized before the threads start, so that each thread writes its own element and the vector
    // never reallocates under them.
    std::vector<DT_ShapeHandle> made(2);
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t)
        threads.emplace_back(
            [&, t]
            {
                for (int round = 0; round < 200; ++round)
                {
                    const DT_ShapeHandle shape = DT_NewComplexShape(nullptr);
                    for (int i = 0; i < 50; ++i)
                    {
                        // Thread 0 uses heights 0 to 49 and thread 1 heights 10 to 59, so a
                        // triangle that strayed into the other shape would show in the count or
                        // the bounds.
                        UnitTriangle(10.0 * t + i);
                    }
                    DT_EndComplexShape();
                    // Shapes are deleted while the other thread is still building; only the one
                    // from the last round is kept for the checks after the join.
                    if (round + 1 < 200)
                        DT_DeleteShape(shape);
                    else
                        made[t] = shape;
                }
            });
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < 2; ++t)
    {
        SCOPED_TRACE(t);
        const DT_Complex& complex = ComplexOf(made[t]);
        EXPECT_EQ(complex.GetCount(), 50u);
        const DT_BBox box = complex.GetBBox(DT_Xform(), 0);
        EXPECT_EQ(box.range[2].lower, 10.0 * t);
        EXPECT_EQ(box.range[2].upper, 10.0 * t + 49);
        DT_DeleteShape(made[t]);
    }
}
} // namespace
} // namespace shape_api_tests
