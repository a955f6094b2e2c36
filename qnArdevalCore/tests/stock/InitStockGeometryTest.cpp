/*
 * Checks the kinds of stock geometry through their public interface: the bounding box, the visitor
 * slot that Accept picks, the arguments handed back, the messages for refused input and what a
 * clone shares. The box and refusal tests are tables of factories, so a geometry is constructed
 * inside the loop, under the trace name of its case. SlotRecorder turns the overload chosen by
 * double dispatch into a value that can be compared. The sharing test counts references, so the
 * number of pointers alive at each check matters there.
 */
#include "StockTestSupport.h"
#include <qnArdevalCore/collision/qnTFractedMesh.h>
#include <qnArdevalCore/stock/qnvInitStockGeometry.h>

#include <cadcam/qn2dContour.h>
#include <cadcam/qn2dLine.h>

#include <testsupport/GeometryTestSupport.h>
#include <testsupport/MeshTestSupport.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

namespace init_stock_geometry_test
{
using Ardeval::qnvInitStockCube;
using Ardeval::qnvInitStockCylinder;
using Ardeval::qnvInitStockGeometry;
using Ardeval::qnvInitStockMesh;
using Ardeval::qnvInitStockOffsettedMesh;
using Ardeval::qnvInitStockRevolved;
using geometry_test::ExpectRootMessage;
using P = cadcam::qnTPoint3d<float>;
using Box = cadcam::qn3dBoundingBox<float>;

namespace
{
// A closed rectangular profile [x0, x1] x [y0, y1].
cadcam::qn2dContour<float> Profile(float x0, float y0, float x1, float y1)
{
    using P2 = cadcam::qnTPoint2d<float>;
    // The corners run around the rectangle, and the index (k + 1) % 4 closes it: the fourth line
    // goes from (x0, y1) back to (x0, y0).
    const P2 corners[4] = {P2(x0, y0), P2(x1, y0), P2(x1, y1), P2(x0, y1)};
    cadcam::qn2dContour<float> contour;
    for (int k = 0; k < 4; ++k)
        contour.AddGeometry(misc::qnAutoPointer<cadcam::qn2dGeometry<float>>(
            new cadcam::qn2dLine<float>(corners[k], corners[(k + 1) % 4])));
    return contour;
}

// A 2 x 3 x 4 box mesh at the origin, added with the given offset. The offset grows the box on
// both sides of each axis: with 0.5 the expected bounds are -0.5 to 2.5, 3.5 and 4.5.
misc::qnAutoPointer<cadcam::qnTFractedMesh<float>> Fracted(float offset)
{
    misc::qnAutoPointer<cadcam::qnTFractedMesh<float>> fracted(new cadcam::qnTFractedMesh<float>());
    fracted->AddMesh(mesh_test::BoxMesh(P(0, 0, 0), P(2, 3, 4)), offset, 0);
    return fracted;
}

enum class Kind
{
    Revolved,
    OffsettedMesh,
    Mesh,
    Cylinder,
    Cube,
    Plain
};

// Each overload writes a different kind, so the stored value tells which one Accept reached. A new
// geometry kind needs an overload here, an enumerator above and a case in the table below.
class SlotRecorder : public Ardeval::qnvInitStockGeometryVisitor
{
public:
    void Visit(const qnvInitStockRevolved&) override { slot = Kind::Revolved; }
    void Visit(const qnvInitStockOffsettedMesh&) override { slot = Kind::OffsettedMesh; }
    void Visit(const qnvInitStockMesh&) override { slot = Kind::Mesh; }
    void Visit(const qnvInitStockCylinder&) override { slot = Kind::Cylinder; }
    void Visit(const qnvInitStockCube&) override { slot = Kind::Cube; }
    void Visit(const qnvInitStockGeometry&) override { slot = Kind::Plain; }
    Kind slot = Kind::Plain;
};

Kind SlotOf(const qnvInitStockGeometry& geometry)
{
    SlotRecorder recorder;
    // This value matches no enumerator. An Accept that called no overload would otherwise leave
    // the member's default, Plain, and the plain box case would pass by accident.
    recorder.slot = Kind(-1);
    geometry.Accept(recorder);
    return recorder.slot;
}
} // namespace

TEST(InitStockGeometry, EveryKindHasItsBoxAndItsVisitorSlot)
{
    // Half the box width of a disk of radius r along a coordinate axis is r * sqrt(1 - n * n),
    // where n is that component of the unit axis. For the direction (1, 1, 0) this gives r * s,
    // about 3.54, in X and Y and the full r in Z.
    const float r = 5.0f, s = std::sqrt(0.5f);
    // The length is sqrt(2), not 1; the expected box holds for the direction alone, so the
    // cylinder has to normalise its axis.
    const P unit(1, 1, 0);
    struct GeometryCase
    {
        const char* name;
        // The lambdas that capture by reference use r and unit, which live until the end of the
        // test, so calling them later in the loop is valid.
        std::function<misc::qnAutoPointer<qnvInitStockGeometry>()> make;
        Kind kind;
        P lo;
        P hi;
    };
    const GeometryCase cases[] = {
        {"plain box",
         [] {
             return misc::qnAutoPointer<qnvInitStockGeometry>(
                 new qnvInitStockGeometry(Box(P(1, 2, 3), P(4, 5, 6))));
         },
         Kind::Plain, P(1, 2, 3), P(4, 5, 6)},
        {"cube, corners in any order",
         []
         { return misc::qnAutoPointer<qnvInitStockGeometry>(new qnvInitStockCube(P(1, 5, -2), P(0, 2, 3))); },
         Kind::Cube, P(0, 2, -2), P(1, 5, 3)},
        {"cylinder along (0, 0, 2)",
         [&]
         {
             // The height is measured in length units and not in multiples of the axis vector: Z
             // ends at 1 + 10 = 11, where an unnormalised axis (0, 0, 2) would give 21. In X and Y
             // the base point 1 plus and minus the radius 5 gives -4 to 6.
             return misc::qnAutoPointer<qnvInitStockGeometry>(
                 new qnvInitStockCylinder(r, 10, P(0, 0, 2), P(1, 1, 1)));
         },
         Kind::Cylinder, P(-4, -4, 1), P(6, 6, 11)},
        {"cylinder along (0, 0, -1)",
         [&]
         {
             return misc::qnAutoPointer<qnvInitStockGeometry>(
                 new qnvInitStockCylinder(r, 10, P(0, 0, -1), P(0, 0, 0)));
         },
         Kind::Cylinder, P(-r, -r, -10), P(r, r, 0)},
        {"cylinder of height -10",
         [&]
         {
             // A negative height extends against the axis, so this is the same box as for the axis
             // (0, 0, -1) with height 10.
             return misc::qnAutoPointer<qnvInitStockGeometry>(
                 new qnvInitStockCylinder(r, -10, P(0, 0, 1), P(0, 0, 0)));
         },
         Kind::Cylinder, P(-r, -r, -10), P(r, r, 0)},
        {"cylinder along an oblique axis",
         [&] {
             // Height zero leaves a bare disk, so the box shows the tilt of the disk without any
             // share from the length.
             return misc::qnAutoPointer<qnvInitStockGeometry>(
                 new qnvInitStockCylinder(r, 0, unit, P(0, 0, 0)));
         },
         Kind::Cylinder, P(-r * s, -r * s, -r), P(r * s, r * s, r)},
        {"revolved about Z",
         []
         {
             // The profile's x runs along the turning axis and its y is the radius: x from 0 to 50
             // becomes Z from 0 to 50, and the largest y, 20, becomes -20 to 20 in X and Y.
             return misc::qnAutoPointer<qnvInitStockGeometry>(
                 new qnvInitStockRevolved(Profile(0, 0, 50, 20), 0.1, 2));
         },
         Kind::Revolved, P(-20, -20, 0), P(20, 20, 50)},
        {"revolved about X",
         []
         {
             return misc::qnAutoPointer<qnvInitStockGeometry>(
                 new qnvInitStockRevolved(Profile(0, 0, 50, 20), 0.1, 0));
         },
         Kind::Revolved, P(0, -20, -20), P(50, 20, 20)},
        {"revolved tube from y = 5 about X encloses the whole tube",
         []
         {
             // The inner radius 5 has no influence; the outer radius 20 sets the box, which equals
             // that of the solid case before.
             return misc::qnAutoPointer<qnvInitStockGeometry>(
                 new qnvInitStockRevolved(Profile(0, 5, 50, 20), 0.1, 0));
         },
         Kind::Revolved, P(0, -20, -20), P(50, 20, 20)},
        {"revolved from x = 10 about Y",
         []
         {
             // A profile that starts at x = 10 keeps that start along the turning axis, so Y runs
             // from 10 to 60 and not from 0 to 50.
             return misc::qnAutoPointer<qnvInitStockGeometry>(
                 new qnvInitStockRevolved(Profile(10, 5, 60, 20), 0.1, 1));
         },
         Kind::Revolved, P(-20, 10, -20), P(20, 60, 20)},
        {"mesh",
         []
         {
             return misc::qnAutoPointer<qnvInitStockGeometry>(
                 new qnvInitStockMesh(mesh_test::BoxMesh(P(-1, 0, 2), P(3, 4, 5))));
         },
         Kind::Mesh, P(-1, 0, 2), P(3, 4, 5)},
        {"offsetted mesh grown by its offset",
         []
         { return misc::qnAutoPointer<qnvInitStockGeometry>(new qnvInitStockOffsettedMesh(Fracted(0.5f))); },
         Kind::OffsettedMesh, P(-0.5f, -0.5f, -0.5f), P(2.5f, 3.5f, 4.5f)},
    };
    for (const GeometryCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const misc::qnAutoPointer<qnvInitStockGeometry> geometry = c.make();
        stocktest::ExpectBoxNear(geometry->GetBoundingBox(), c.lo, c.hi);
        EXPECT_EQ(c.kind, SlotOf(*geometry));
        const misc::qnAutoPointer<qnvInitStockGeometry> clone = geometry->Clone();
        // The clone comes back owned by the returned pointer alone; a count above 1 would mean
        // that something else still holds it.
        EXPECT_EQ(1, clone.GetRefCount());
        EXPECT_NE(geometry.Get(), clone.Get());
        // A kind that merely inherited Clone from a base would come back as that base and land in
        // another slot, which the box comparison alone would not reveal.
        EXPECT_EQ(c.kind, SlotOf(*clone));
        stocktest::ExpectBoxNear(clone->GetBoundingBox(), c.lo, c.hi);
    }
}

TEST(InitStockGeometry, StoredArguments)
{
    const qnvInitStockCube cube(P(1, 5, -2), P(0, 2, 3));
    // The corners are handed back as given, unsorted, although the bounding box of the same cube
    // runs from (0, 2, -2) to (1, 5, 3).
    EXPECT_EQ(P(1, 5, -2), cube.GetFirstCorner());
    EXPECT_EQ(P(0, 2, 3), cube.GetSecondCorner());

    const qnvInitStockCylinder cylinder(5, 10, P(0, 0, 2), P(1, 1, 1));
    // The axis is stored normalised: (0, 0, 2) comes back as (0, 0, 1), while the height stays 10.
    EXPECT_EQ(P(0, 0, 1), cylinder.GetAxis());
    EXPECT_EQ(5.0f, cylinder.GetRadius());
    EXPECT_EQ(10.0f, cylinder.GetHeight());
    EXPECT_EQ(P(1, 1, 1), cylinder.GetBasePoint());

    const qnvInitStockRevolved revolved(Profile(10, 5, 60, 20), 0.25, 1);
    // The length is the x extent, 60 - 10 = 50, and the radius the largest y, 20. The base point
    // is the profile's start x = 10 placed on the turning axis 1, hence (0, 10, 0).
    EXPECT_EQ(50.0f, revolved.GetLength());
    EXPECT_EQ(20.0f, revolved.GetRadius());
    EXPECT_EQ(P(0, 10, 0), revolved.GetBasePoint());
    EXPECT_EQ(1, revolved.GetTurningAxis());
    EXPECT_EQ(0.25, revolved.GetArcTolerance());
}

TEST(InitStockGeometry, UnusableInputIsRefused)
{
    struct ErrorCase
    {
        const char* name;
        // The constructed object is a discarded temporary, because the constructor itself has to
        // throw.
        std::function<void()> make;
        const wchar_t* message;
    };
    const ErrorCase cases[] = {
        {"zero cylinder axis", [] { qnvInitStockCylinder(1, 1, P(0, 0, 0), P(0, 0, 0)); },
         L"Cannot define cylinder-stock with zero axis!"},
        {"NaN cylinder axis", [] { qnvInitStockCylinder(1, 1, P(std::nanf(""), 0, 1), P(0, 0, 0)); },
         L"Cannot define cylinder-stock with invalid axis!"},
        {"empty mesh pointer", [] { qnvInitStockMesh(misc::qnAutoPointer<cadcam::qnTMesh<float>>()); },
         L"Cannot define mesh-stock with null mesh pointer!"},
        {"empty offsetted mesh pointer",
         [] { qnvInitStockOffsettedMesh(misc::qnAutoPointer<cadcam::qnTFractedMesh<float>>()); },
         L"Cannot define offsetted mesh-stock with null pointer!"},
        {"offsetted mesh without triangles",
         []
         {
             // The pointer is valid here, so the null check passes and the refusal comes from the
             // missing bounding box, with a message of its own.
             qnvInitStockOffsettedMesh(
                 misc::qnAutoPointer<cadcam::qnTFractedMesh<float>>(new cadcam::qnTFractedMesh<float>()));
         },
         L"There are empty input mesh and so bbox is uninitialized"},
        {"empty profile", [] { qnvInitStockRevolved(cadcam::qn2dContour<float>(), 0.1, 0); },
         L"Uninitialized bounding box used"},
        {"turning axis 3", [] { qnvInitStockRevolved(Profile(0, 0, 1, 1), 0.1, 3); },
         L"Unknown turning-axis in qnvTurningTransformations::Transform_From_TurningAxisIsX_System!"},
    };
    for (const ErrorCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        ExpectRootMessage(c.make, c.message);
    }
}

TEST(InitStockGeometry, ClonesShareMeshesAndCopyProfiles)
{
    const mesh_test::MeshPointer mesh = mesh_test::BoxMesh(P(0, 0, 0), P(1, 1, 1));
    const qnvInitStockMesh stock(mesh);
    // One reference is the local pointer and one the stock's. The clone adds a third for as long
    // as it lives, and the count falls back to 2 when the inner scope ends.
    EXPECT_EQ(2, mesh.GetRefCount());
    {
        const misc::qnAutoPointer<qnvInitStockGeometry> clone = stock.Clone();
        EXPECT_EQ(3, mesh.GetRefCount()) << "the clone shares the mesh";
        EXPECT_EQ(mesh.Get(), static_cast<const qnvInitStockMesh&>(*clone).GetMesh().Get());
    }
    EXPECT_EQ(2, mesh.GetRefCount());

    const misc::qnAutoPointer<cadcam::qnTFractedMesh<float>> fracted = Fracted(0.0f);
    const qnvInitStockOffsettedMesh offsetted(fracted);
    const misc::qnAutoPointer<qnvInitStockGeometry> offsettedClone = offsetted.Clone();
    EXPECT_EQ(3, fracted.GetRefCount());

    const cadcam::qn2dContour<float> profile = Profile(0, 0, 50, 20);
    const qnvInitStockRevolved revolved(profile, 0.1, 2);
    // The constructor copies the profile, so the stock does not depend on the lifetime of the
    // contour passed in.
    EXPECT_NE(&profile, &revolved.GetContour());
    const misc::qnAutoPointer<qnvInitStockGeometry> clone = revolved.Clone();
    const qnvInitStockRevolved& copy = static_cast<const qnvInitStockRevolved&>(*clone);
    EXPECT_NE(&revolved.GetContour(), &copy.GetContour()) << "an independent profile copy";
    EXPECT_EQ(revolved.GetContour().size(), copy.GetContour().size());
    EXPECT_EQ(revolved.GetRadius(), copy.GetRadius());
}

TEST(InitStockGeometry, OffsettedMeshUnits)
{
    cadcam::qnTFractedMesh<float> fracted;
    fracted.AddMesh(mesh_test::BoxMesh(P(0, 0, 0), P(1, 1, 1)), 0.25f, 7);
    // A box has six faces of two triangles, which makes 12. The tag passed as the last argument of
    // AddMesh arrives on the triangles.
    EXPECT_EQ(12u, fracted.GetTriangles().size());
    EXPECT_EQ(7, fracted.GetTriangles().front().tag);
    // The same box as the accepted one, so the changed unit is the one thing that can cause the
    // refusal.
    mesh_test::MeshPointer inches = mesh_test::BoxMesh(P(0, 0, 0), P(1, 1, 1));
    inches->ChangeUnits(measures::qnUnitsFactory::Units(2), true);
    ExpectRootMessage([&] { fracted.AddMesh(inches, 0.0f, 0); },
                      L"Can`t use meshes with different units type");
    // The refused mesh left nothing behind: still 12 triangles and not 24.
    EXPECT_EQ(12u, fracted.GetTriangles().size());
}
} // namespace init_stock_geometry_test
