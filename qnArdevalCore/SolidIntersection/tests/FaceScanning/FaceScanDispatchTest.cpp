// Which face kind the dispatch takes, and what it leaves behind.
#include "FaceScanning/OutlineScan.h"

#include "SolidIntersection/FaceScanning/qnvFaceScanner.h"
#include "SolidIntersection/FaceScanning/qnvFieldCoordinateScanner.h"
#include "SolidIntersection/FaceScanning/qnvParallelogramSegments.h"
#include "SolidIntersection/Intersectors/qnvSIIntermediateDexelField.h"

#include <qnArdevalCore/stock/qnvListSurface.h>

#include <cadcam/qncadcamException.h>
#include <misc/qnException.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace face_scan_dispatch_test
{
namespace
{
using namespace Ardeval;
using namespace Ardeval::SI::FaceScanning;
using Field = Ardeval::SI::qnvIntermediateDexelField;
using Point = cadcam::qnTPoint3d<float>;
using Scanner = qnvTFieldCoordinateScanner_RangeAndBounding<Field::NailSetter<1, 0>>;

// Scales to length 1, so that the length factor in Run is the true length of the move; Unit(0.6,
// 0.6, 0.5) divides by sqrt(0.97), about 0.985. At least one component has to be non-zero, since a
// null vector would divide zero by zero and give NaN.
Point Unit(float x, float y, float z)
{
    const float l = std::sqrt(x * x + y * y + z * z);
    return Point(x / l, y / l, z / l);
}

// A 40 x 40 grid of spacing 1 from -20 and a square outline around the origin.
struct Dispatch : testing::Test
{
    // The parts are linked by raw pointers: scanner to setter and grid, setter to field, quad to
    // grid. The field is therefore made first, from the initialized surface and the grid's own
    // axes, and the setter gets its pointer before the scanner is used.
    Dispatch()
        : grid(sitest::MakeGrid(40, 40, 1.0f, -20.0f, 1, 0, 1e-5f, 1e-5f)),
          surface(qnvCoordinateSelector(2u)), quad(&grid)
    {
        surface.Initialize(grid.firstAxis, grid.rowAxis.scaling, 0.0f, 100.0f);
        Field::Geometry geometry;
        geometry.xScaling = grid.firstAxis;
        geometry.yScaling = grid.rowAxis;
        field.reset(new Field(surface, nullptr, geometry));
        setter.field = field.get();
        scanner = Scanner(&setter, &grid);
        // Ranges are half-open, so these two cover the whole grid. Nail i lies at coordinate -20 +
        // i, which puts nail 20 at zero. A test that needs a narrower range or another spacing
        // changes the scanner afterwards; the face scanner holds a pointer to it and sees the
        // change.
        scanner.xRange = RangeI(0, 40);
        scanner.yRange = RangeI(0, 40);
        Refill();
    }
    // A column scan leaves the collection transposed, so the outline has to be built again before
    // the next scan that expects rows.
    void Refill()
    {
        // The corners lie halfway between nails: -5.5 is index 14.5 and 5.5 is index 25.5. Nails
        // 15 to 25 are inside in both directions, 11 x 11 in all, and none sits on an edge where a
        // tolerance would decide.
        quad.SetCorners({-5.5f, -5.5f}, {5.5f, -5.5f}, {5.5f, 5.5f}, {-5.5f, 5.5f});
        quad.GetCollection(collection);
    }
    // The kind ScanDisc takes.
    std::string Run(qnvFaceScanner<Scanner>& faces, const Point& move, const Point& axis, float length,
                    float radius = 2.0f)
    {
        Refill();
        const qnvSweepDirections d(
            qnvVectorDirections(Point(move.x * length, move.y * length, move.z * length)),
            qnvUnitVectorDirections(axis));
        return RunDirections(faces, d, radius);
    }
    // Takes finished directions, so that a test can set components and flags by hand and hit a
    // threshold exactly, which scaling and normalizing in Run could round away.
    std::string RunDirections(qnvFaceScanner<Scanner>& faces, const qnvSweepDirections& d,
                              float radius = 2.0f)
    {
        Refill();
        faces.ScanDisc(collection, Point(0.3f, 0.2f, 1.0f), d, radius);
        return Name(faces.lastKind);
    }
    static std::string Name(qnvFaceKind k)
    {
        // Indexed by the numeric value of the kind, so the order has to follow the enumerators,
        // from none at 0 to the cone at 10.
        static const char* names[] = {"none", "K1", "K2", "K3", "K4", "K5", "K6", "K7", "K8", "K9", "cone"};
        return names[static_cast<int>(k)];
    }

    qnvSweepGrid grid;
    qnvListSurface surface;
    std::unique_ptr<Field> field;
    Field::NailSetter<1, 0> setter;
    Scanner scanner;
    qnvParallelogramSegments quad;
    qnvSegmentCollection collection;
};

TEST_F(Dispatch, TakesTheKindOfEachBranch)
{
    qnvFaceScanner<Scanner> faces(&scanner);
    // A row or column model needs a horizontal run whose square is at least twice the squared
    // spacing. At spacing 1, "parallel along x" runs 0.8 * 5 = 4 and 16 passes, giving K1; the
    // short one runs 1.2 and 1.44 fails, giving K5. The diagonal cases are 50 long and still get
    // the general kinds K5 and K8, because their direction follows neither axis.
    struct Case
    {
        const char* name;
        Point move, axis;
        float length;
        const char* kind;
    } cases[] = {
        {"vertical move", Point(0, 0, 1), Unit(0.3f, 0, 1), 5.0f, "none"},
        {"nearly vertical move", Unit(1e-7f, 0, 1), Unit(0.3f, 0, 1), 5.0f, "none"},
        {"in the disc plane", Point(1, 0, 0), Point(0, 0, 1), 5.0f, "K6"},
        {"in an inclined disc plane", Point(1, 0, 0), Unit(0, 0.6f, 0.8f), 5.0f, "K7"},
        {"parallel along x", Unit(0.8f, 0, 0.6f), Unit(0.8f, 0, 0.6f), 5.0f, "K1"},
        {"parallel along y", Unit(0, -0.8f, 0.6f), Unit(0, -0.8f, 0.6f), 5.0f, "K2"},
        {"parallel diagonal", Unit(0.6f, 0.6f, 0.5f), Unit(0.6f, 0.6f, 0.5f), 50.0f, "K5"},
        {"parallel along x, short", Point(1, 0, 0), Point(1, 0, 0), 1.2f, "K5"},
        {"oblique along x", Point(1, 0, 0), Unit(0.2f, 0.1f, 1), 5.0f, "K3"},
        {"oblique along y", Unit(0, 1, 0.3f), Point(0, 0, 1), 5.0f, "K4"},
        {"oblique diagonal", Unit(1, 1, 0), Unit(0.1f, 0, 1), 50.0f, "K8"},
        {"oblique along y, short", Point(0, 1, 0), Unit(0, 0.5f, 1), 1.0f, "K8"},
    };
    // The cases share one scanner and one field, so nails pile up from case to case; the check
    // therefore looks at the reported kind alone.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Run(faces, c.move, c.axis, c.length), c.kind);
    }
}

TEST_F(Dispatch, PlaneCaseIncludesTheBoundaryOfItsTolerance)
{
    qnvFaceScanner<Scanner> faces(&scanner);
    qnvSweepDirections d(qnvVectorDirections(Point(5, 0, 0)), qnvUnitVectorDirections(Point(0, 0, 1)));
    // With the axis straight up, the z component of the unit move is its dot product with the
    // axis, the amount by which the move leaves the disc plane. It is written directly to land on
    // the bound 9e-4 itself, and the flags derived from the components are then refreshed.
    d.move.unit.z = 9e-4f;
    d.move.unit.UpdateFlags();
    EXPECT_EQ(RunDirections(faces, d), "K6");
    // One float above the bound the move counts as oblique. It runs 5 along x, long enough for the
    // row model, hence K3 and not K8.
    d.move.unit.z = std::nextafter(9e-4f, 1.0f);
    EXPECT_EQ(RunDirections(faces, d), "K3");
}

TEST_F(Dispatch, ParallelMoveWithoutHorizontalRunScansNothing)
{
    qnvFaceScanner<Scanner> faces(&scanner);
    for (float run : {1e-4f, std::nextafter(1e-4f, 1.0f)})
    {
        qnvSweepDirections d(qnvVectorDirections(Point(run * 5, 0, 5)),
                             qnvUnitVectorDirections(Point(run, 0, 1)));
        // The order matters: the unit vector gets its components, then its flags, and is then
        // copied as the orientation, so that both directions are identical when the pair works out
        // isParallel. The assertions below make sure that the parallel branch decides here and not
        // the exit for vertical moves.
        d.move.unit.x = run;
        d.move.unit.z = 1.0f;
        d.move.unit.UpdateFlags();
        d.orientation = d.move.unit;
        d.UpdateFlags();
        ASSERT_TRUE(d.isParallel);
        ASSERT_FALSE(d.move.unit.isVertical);
        // Too short for a row model, so a run above 1e-4 reaches the general kind.
        EXPECT_EQ(RunDirections(faces, d), run == 1e-4f ? "none" : "K5");
        // The run that scans nothing has to come first in the loop, as both passes share the field
        // and the second may fill it.
        if (run == 1e-4f)
        {
            EXPECT_EQ(field->GetNodesInUse(), 0);
        }
    }
}

TEST_F(Dispatch, RatioExactlyTwoTakesTheRowModelAndNaNNever)
{
    qnvFaceScanner<Scanner> faces(&scanner);
    // A move length and a column spacing whose ratio computes to exactly 2.
    float length = 0.0f, spacing = 0.0f;
    // Starts near x / sqrt(2) and lowers s one float at a time, which raises the ratio, until the
    // rounded quotient is exactly 2. Not each x has such an s, so further values of x are tried;
    // the assertion after the loop catches a search that found none.
    for (int k = 1; k <= 64 && spacing == 0.0f; ++k)
    {
        const float x = float(k);
        float s = x / std::sqrt(2.0f);
        for (int step = 0; step < 400 && spacing == 0.0f; ++step, s = std::nextafter(s, 0.0f))
            if ((x * x) / (s * s) == 2.0f)
                length = x, spacing = s;
    }
    ASSERT_NE(spacing, 0.0f);
    scanner.xAxis.spacing = spacing;
    const qnvVectorDirections move(Point(length, 0, 0));
    // The exact ratio holds only if the move keeps its length unrounded.
    ASSERT_EQ(move.vector.x, length);
    const qnvUnitVectorDirections along(Point(1, 0, 0));
    EXPECT_EQ(RunDirections(faces, qnvSweepDirections(move, along)), "K1");
    EXPECT_EQ(RunDirections(faces, qnvSweepDirections(move, qnvUnitVectorDirections(Unit(0.1f, 0, 1)))),
              "K3");
    // One float less in length is enough to fall below the ratio and back to the general kind.
    const qnvVectorDirections shorter(Point(std::nextafter(length, 0.0f), 0, 0));
    EXPECT_EQ(RunDirections(faces, qnvSweepDirections(shorter, along)), "K5");

    // A comparison with NaN is false, so the condition has to be phrased as "at least 2" for the
    // row model. Phrased as "below 2" for the general kind, it would let a NaN spacing into the
    // row model.
    scanner.xAxis.spacing = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(RunDirections(faces, qnvSweepDirections(move, along)), "K5");
    EXPECT_EQ(RunDirections(faces, qnvSweepDirections(move, qnvUnitVectorDirections(Unit(0.1f, 0, 1)))),
              "K8");
}

TEST_F(Dispatch, NoColumnScanStopsOnlyTheParallelColumnKind)
{
    qnvFaceScanner<Scanner> faces(&scanner);
    faces.noColumnScan = true;
    // The move runs about 4.47 along y, long enough for a column scan, so the flag alone turns K2
    // into K5. The oblique column kind K4 ignores the flag.
    EXPECT_EQ(Run(faces, Unit(0, 1, 0.5f), Unit(0, 1, 0.5f), 5.0f), "K5");
    EXPECT_EQ(Run(faces, Unit(0, 1, 0.5f), Point(0, 0, 1), 5.0f), "K4");
    qnvFaceScanner<Scanner> copy(faces);
    EXPECT_TRUE(copy.noColumnScan);
}

TEST_F(Dispatch, ColumnKindsLeaveTheCollectionTransposed)
{
    qnvFaceScanner<Scanner> faces(&scanner);
    for (const Point& axis : {Unit(0, 1, 0.5f), Point(0, 0, 1)})
    {
        Refill();
        // Taken before the scan, while the collection still holds rows; afterwards the same nails
        // can only be read with the transposed flag set.
        const sitest::NailSet before = sitest::ScanOutline(collection, grid, false);
        const qnvSweepDirections d(qnvVectorDirections(Point(0, 5, 2.5f)), qnvUnitVectorDirections(axis));
        faces.ScanDisc(collection, Point(0.3f, 0.2f, 1.0f), d, 2.0f);
        ASSERT_TRUE(faces.lastKind == qnvFaceKind::rightCylinderY ||
                    faces.lastKind == qnvFaceKind::obliqueCylinderY);
        // The rows of the collection are now the outline's columns.
        EXPECT_EQ(collection.firstRow, 14);
        // The range is (firstRow, lastRow]: the edges at 14.5 and 25.5 leave 15 as the first row
        // and 25 as the last.
        EXPECT_EQ(collection.lastRow, 25);
        EXPECT_EQ(sitest::ScanOutline(collection, grid, true).kept, before.kept);
    }
}

// A column scan walks the columns of the X range and sets the division's
// rows 0 .. count' - 1 whatever the row range says.
TEST_F(Dispatch, ColumnScanIsBoundedByTheXRangeAndTheDivisionRows)
{
    qnvFaceScanner<Scanner> faces(&scanner);
    // Columns 17 to 21 are x = -3 to 1, at most 3.3 from the disc centre at 0.3 and so well within
    // radius 6. The row range ends before the outline begins at row 15, so a scan that obeyed it
    // would set nothing.
    scanner.xRange = RangeI(17, 22);
    scanner.yRange = RangeI(0, 3);
    const qnvSweepDirections d(qnvVectorDirections(Point(0, 5, 2.5f)),
                               qnvUnitVectorDirections(Point(0, 0, 1)));
    faces.ScanDisc(collection, Point(0.3f, 0.2f, 1.0f), d, 6.0f);
    ASSERT_EQ(faces.lastKind, qnvFaceKind::obliqueCylinderY);
    int rowsBeyondRange = 0;
    for (int i = 0; i < 40; ++i)
        for (int j = 0; j < 40; ++j)
        {
            const bool inside = i >= 17 && i < 22 && j >= 15 && j <= 25;
            Field::BufferedNail& n = field->GetNode(i, j);
            EXPECT_EQ(n.lowSet, inside) << i << ", " << j;
            rowsBeyondRange += n.lowSet && j >= 3;
        }
    EXPECT_GT(rowsBeyondRange, 0);
}

TEST_F(Dispatch, ZeroLineNormalThrowsCantNormalize)
{
    qnvFaceScanner<Scanner> faces(&scanner);
    // Move and axis both point along x and the move is 5 long, which selects the parallel row
    // model. The exception has to leave ScanDisc unchanged in code and text.
    const qnvSweepDirections d(qnvVectorDirections(Point(5, 0, 0)), qnvUnitVectorDirections(Point(1, 0, 0)));
    Refill();
    // A zero radius through row 20 (y = 0): the row's circle point is the centre.
    try
    {
        faces.ScanDisc(collection, Point(0.0f, 0.0f, 1.0f), d, 0.0f);
        FAIL() << "no error";
    }
    catch (const qncadcamException& e)
    {
        EXPECT_EQ(e.GetCode(), 2189);
        EXPECT_EQ(e.GetMessage(), L"Can't normalize null vector.");
    }
}

TEST_F(Dispatch, EmptyAndDegenerateInputsScanNothing)
{
    qnvFaceScanner<Scanner> faces(&scanner);
    qnvSegmentCollection empty;
    faces.ScanDisc(
        empty, Point(0, 0, 0),
        qnvSweepDirections(qnvVectorDirections(Point(5, 0, 1)), qnvUnitVectorDirections(Point(1, 0, 0))),
        2.0f);
    // The normal is almost horizontal, so the plane stands nearly upright and gives no usable
    // height over the grid.
    faces.ScanPlane(collection, qnvSolidPosition(Point(0, 0, 0), Point(1, 0, 1e-5f)));
    EXPECT_EQ(faces.lastKind, qnvFaceKind::none);
    // This normal points straight up and is refused for its length alone; the last scan of this
    // test uses the same axis with length 3 and is accepted.
    faces.ScanPlaneThroughPoint(collection, Point(0, 0, 0), Point(0, 0, 1e-6f));
    EXPECT_EQ(faces.lastKind, qnvFaceKind::none);
    faces.ScanSphere(empty, Point(0, 0, 0), 2.0f);
    EXPECT_EQ(faces.lastKind, qnvFaceKind::none);
    Ardeval::SI::Solid::qnvCone cone(1.0f, 2.0f, 1.0f);
    cone.SetPosition(Point(0, 0, 0), qnvUnitVectorDirections(Point(0, 0, 1)));
    faces.ScanConeSurface(empty, cone);
    EXPECT_EQ(faces.lastKind, qnvFaceKind::none);
    Ardeval::SI::Solid::qnvCone cylinder(1.0f, 1.0f, 1.0f);
    cylinder.SetPosition(Point(0, 0, 0), qnvUnitVectorDirections(Unit(0.6f, 0.6f, 0.5f)));
    faces.ScanConeSurface(empty, cylinder);
    EXPECT_EQ(faces.lastKind, qnvFaceKind::none);
    EXPECT_EQ(field->GetNodesInUse(), 0);
    // Has to stay behind the check for zero nodes. It shows that the refused inputs left the face
    // scanner usable and that the outline would have produced nails.
    faces.ScanPlaneThroughPoint(collection, Point(0, 0, 2), Point(0, 0, -3));
    EXPECT_EQ(faces.lastKind, qnvFaceKind::horizontalPlane);
    EXPECT_GT(field->GetNodesInUse(), 0);
}

// A plane with its orientation pointing down is the same plane.
TEST_F(Dispatch, DownwardOrientationGivesTheSamePlane)
{
    const Point up = Unit(0.3f, -0.4f, 0.8f);
    float heights[2];
    for (int k = 0; k < 2; ++k)
    {
        Field::Geometry geometry;
        geometry.xScaling = grid.firstAxis;
        geometry.yScaling = grid.rowAxis;
        // Each pass gets its own field, so the second height cannot be a leftover of the first.
        Field f(surface, nullptr, geometry);
        Field::NailSetter<1, 0> s(&f);
        Scanner sc(&s, &grid);
        sc.xRange = RangeI(0, 40);
        sc.yRange = RangeI(0, 40);
        qnvFaceScanner<Scanner> faces(&sc);
        Refill();
        const Point o = k == 0 ? up : Point(-up.x, -up.y, -up.z);
        faces.ScanPlane(collection, qnvSolidPosition(Point(1, 2, 3), o));
        // Nail (22, 23) is the point (2, 3). From (1, 2, 3) the plane rises by (0.4 - 0.3) / 0.8,
        // so the height is about 3.125. Negating a float is exact, which is why the two results
        // can be compared without a tolerance.
        heights[k] = f.GetNode(22, 23).low;
    }
    EXPECT_EQ(heights[0], heights[1]);
}
} // namespace

namespace
{
// A cone record scans its quadric; a cylinder record the disc at its small
// end swept along the axis with the larger radius, the same nails as ScanDisc.
TEST_F(Dispatch, ConeRecordScansTheQuadricAndACylinderTheSweptDisc)
{
    qnvFaceScanner<Scanner> faces(&scanner);
    Ardeval::SI::Solid::qnvCone cone(1.0f, 2.0f, 1.0f);
    cone.SetPosition(Point(0, 0, 0), qnvUnitVectorDirections(Point(0, 0, 1)));
    faces.ScanConeSurface(collection, cone);
    EXPECT_EQ(faces.lastKind, qnvFaceKind::coneSurface);
    EXPECT_FLOAT_EQ(field->GetNode(21, 20).low, 0.0f); // x = 1 lies on the small circle

    // A diagonal axis fits neither the row nor the column model, so the general cylinder kind is
    // expected for both orientations.
    const Point axis = Unit(0.6f, 0.6f, 0.5f);
    for (const Point& o : {axis, Point(-axis.x, -axis.y, -axis.z)})
    {
        SCOPED_TRACE(o.z);
        Field::Geometry geometry;
        geometry.xScaling = grid.firstAxis;
        geometry.yScaling = grid.rowAxis;
        Field viaCone(surface, nullptr, geometry), viaDisc(surface, nullptr, geometry);
        Field::NailSetter<1, 0> coneSetter(&viaCone), discSetter(&viaDisc);
        Scanner coneScanner(&coneSetter, &grid), discScanner(&discSetter, &grid);
        for (Scanner* s : {&coneScanner, &discScanner})
        {
            s->xRange = RangeI(0, 40);
            s->yRange = RangeI(0, 40);
        }
        Ardeval::SI::Solid::qnvCone cylinder(1.5f, 1.5f, 4.0f);
        cylinder.SetPosition(Point(0.5f, -0.5f, 1.0f), qnvUnitVectorDirections(o));
        qnvFaceScanner<Scanner> a(&coneScanner), b(&discScanner);
        Refill();
        a.ScanConeSurface(collection, cylinder);
        EXPECT_EQ(a.lastKind, qnvFaceKind::cylinder);
        Refill();
        b.ScanDisc(collection, cylinder.smallCenter, qnvSweepDirections(cylinder.axis, cylinder.axis.unit),
                   1.5f);
        // Without this check two empty fields would count as equal.
        ASSERT_GT(viaCone.GetNodesInUse(), 0);
        EXPECT_EQ(viaCone.GetNodesInUse(), viaDisc.GetNodesInUse());
        // Nail (22, 19) is the point (2, -1), offset (1.5, -0.5) from the centre. Measured across
        // the axis that is 2 / sqrt(2), about 1.41, just inside the radius 1.5, so the nail meets
        // the cylinder near its side, where a difference in radius or direction shows.
        EXPECT_EQ(viaCone.GetNode(22, 19).low, viaDisc.GetNode(22, 19).low);
    }

    // A cylinder record never placed has no axis to sweep along.
    const Ardeval::SI::Solid::qnvCone unplaced(1.5f, 1.5f, 4.0f);
    Refill();
    try
    {
        // The outline is filled, so the scan does not end early as with an empty collection and
        // gets as far as building the sweep directions, which reject the null axis.
        faces.ScanConeSurface(collection, unplaced);
        ADD_FAILURE() << "no exception";
    }
    catch (const misc::qnException& e)
    {
        EXPECT_EQ(e.GetMessage(), L"Orientation is null in qnvSweepDirections!");
    }
}
} // namespace
} // namespace face_scan_dispatch_test
