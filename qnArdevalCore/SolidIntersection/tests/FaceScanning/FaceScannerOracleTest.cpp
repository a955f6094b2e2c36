// The disc face kinds K1-K8 through the face scanner into a real
// intermediate field, both families, against the analytic faces solved in
// double; and the dispatch's choice of kind.
#include "FaceScanning/OutlineScan.h"
#include "Oracles/SweptFaceOracle.h"

#include "SolidIntersection/FaceScanning/internal/qnvFaceScannerImpl.h"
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
#include <map>
#include <memory>
#include <string>

namespace face_scanner_oracle_test
{
namespace
{
using namespace Ardeval;
using namespace Ardeval::SI::FaceScanning;
using Field = Ardeval::SI::qnvIntermediateDexelField;
using Point = cadcam::qnTPoint3d<float>;
using Vector2d = qnvSegment::Vector2d;

// The setter type fixes the family at compile time: <1, 0> stores the low end of a nail, <0, 1>
// the high end, from geometry scanned mirrored in z. These are the two pairs the tests below
// instantiate.
template <int isLow, int mirrored>
using ScannerOf = qnvTFieldCoordinateScanner_RangeAndBounding<Field::NailSetter<isLow, mirrored>>;
// Without a third argument the faces are scanned with SSE2. The scalar twin names qnvLanesScalar
// and keeps the same scanner and setter types, so the lanes are the one difference between the two
// runs.
template <int isLow, int mirrored, class Lanes = qnvLanesSSE2>
using FaceScannerOf = qnvFaceScanner<ScannerOf<isLow, mirrored>, Lanes>;

// Divides by the length in float, so the input must not be the zero vector. The tables can
// therefore give rough directions: (0.3, 0.2, 0.9) has length 0.97 and is stored as about (0.31,
// 0.21, 0.93).
Point Unit(float x, float y, float z)
{
    const float l = std::sqrt(x * x + y * y + z * z);
    return Point(x / l, y / l, z / l);
}

// A 64 x 64 grid of spacing 0.5 from -16, rows interleaved by (count, number).
struct Bench
{
    // 64 nails 0.5 apart reach from -16 to 15.5. The surface is laid over the undivided row axis,
    // while the field's geometry takes the row axis together with its division. Both have to come
    // from the grid the scanner walks, or the nails would not match.
    Bench(int divisionCount, int divisionNumber)
        : grid(sitest::MakeGrid(64, 64, 0.5f, -16.0f, divisionCount, divisionNumber, 1e-5f, 1e-5f)),
          surface(qnvCoordinateSelector(2u))
    {
        surface.Initialize(grid.firstAxis, grid.rowAxis.scaling, 0.0f, 100.0f);
        geometry.xScaling = grid.firstAxis;
        geometry.yScaling = grid.rowAxis;
    }
    // The row range comes from the division and not from the undivided axis, so a nail's j counts
    // rows within the division. With count 3 and number 2, j = 0, 1, 2 stand for grid rows 2, 5,
    // 8; the checks ask NailY for the coordinate.
    template <class Scanner> void Bound(Scanner& s) const
    {
        s.xRange = RangeI(0, grid.firstAxis.count);
        s.yRange = RangeI(0, grid.rowAxis.divisionScaling.count);
    }

    qnvSweepGrid grid;
    qnvListSurface surface;
    Field::Geometry geometry;
};

// A disc of the given radius and axis about center, swept by move times length. The table fills
// the fields by position, so adding or moving a field shifts its rows. For the kinds along the
// axis, move has to equal axis, because the check then hands move to the oracle in the axis's
// place.
struct DiscCase
{
    const char* name;
    // The kind the dispatch has to choose. It also picks the oracle and the tolerance in
    // CheckFamily, so a wrong value here is stopped by an assertion before a height is compared.
    qnvFaceKind kind;
    Point center;
    float radius;
    Point axis;
    Point move; // unit
    // The length has a say in the dispatch: with the same centre, radius and axis, a level move
    // along x is K1 at length 6 but K5 at 0.6.
    float length;
    // The outline: x0 <= x <= x1, y0 <= y <= y1.
    float x0, x1, y0, y1;
    // The number must lie in 0 to count - 1. A larger count thins the rows, and the outline has to
    // make up for it, as the check wants more than 20 nails: with count 3 the rows are 1.5 apart.
    int divisionCount, divisionNumber;
};

Point Scaled(const Point& p, float s)
{
    return Point(p.x * s, p.y * s, p.z * s);
}

// Fills the collection with the rectangle's edges, in the order that keeps the inside.
void Outline(qnvParallelogramSegments& quad, qnvSegmentCollection& collection, float x0, float x1, float y0,
             float y1, const qnvSweepGrid& grid)
{
    // One of the two corner orders encloses the rectangle for the scan, and the loop finds it by
    // trying: an order is taken when the trial scan yields nails and leaves no line unbounded.
    // quad and collection then still hold that order for the caller. The trial runs untransposed,
    // also for K2 and K4.
    for (bool reversed : {false, true})
    {
        const Vector2d a(x0, y0), b(x1, y0), cc(x1, y1), d(x0, y1);
        if (reversed)
            quad.SetCorners(a, d, cc, b);
        else
            quad.SetCorners(a, b, cc, d);
        quad.GetCollection(collection);
        const sitest::NailSet set = sitest::ScanOutline(collection, grid, false);
        if (set.Count() > 0 && set.unboundedLines.empty())
            return;
    }
    // FAIL needs a function returning void and leaves just this one. A constructor calling Outline
    // runs on with the reversed order in its collection.
    FAIL() << "no inside for the outline";
}

// Keyed by (i, j), so the order in which the scan linked the nails has no effect on the
// comparisons. A nail listed twice folds into one entry, the later one winning. The next pointers
// in the copies still lead into the field and are not to be followed.
std::map<std::pair<int, int>, Field::BufferedNail> Nodes(const Field& field)
{
    std::map<std::pair<int, int>, Field::BufferedNail> nodes;
    for (const Field::BufferedNail* n = field.GetPendingHead(); n != nullptr; n = n->next)
        nodes[{n->i, n->j}] = *n;
    return nodes;
}

// The outline alone ends the face: the oracle takes no length and treats the cylinder as endless.
// In the first row the axis runs from x = -6 to 0.4, yet the outline reaches x = 6. Across the
// move the outline has to stay within the radius, or a nail misses the cylinder and the check
// stops: there y goes from -0.4 to 2.6, inside 1 - 2 = -1 to 1 + 2 = 3.
const DiscCase kDiscCases[] = {
    // Along the axis, move in X-Z: K1, rising, falling, level, interleaved rows.
    {"K1 rising +x",
     qnvFaceKind::rightCylinderX,
     {-6.0f, 1.0f, 2.0f},
     2.0f,
     Unit(0.8f, 0, 0.6f),
     Unit(0.8f, 0, 0.6f),
     8.0f,
     -3.0f,
     6.0f,
     -0.4f,
     2.6f,
     1,
     0},
    {"K1 falling -x",
     qnvFaceKind::rightCylinderX,
     {5.0f, -1.0f, 3.0f},
     2.5f,
     Unit(-0.8f, 0, -0.6f),
     Unit(-0.8f, 0, -0.6f),
     8.0f,
     -7.0f,
     1.5f,
     -2.9f,
     0.9f,
     2,
     1},
    {"K1 level",
     qnvFaceKind::rightCylinderX,
     {-2.0f, 0.3f, 1.0f},
     1.5f,
     Unit(1, 0, 0),
     Unit(1, 0, 0),
     6.0f,
     0.0f,
     9.0f,
     -0.7f,
     1.3f,
     1,
     0},
    // Along the axis, move in Y-Z: K2.
    {"K2 rising +y",
     qnvFaceKind::rightCylinderY,
     {1.0f, -6.0f, 0.0f},
     2.0f,
     Unit(0, 0.6f, 0.8f),
     Unit(0, 0.6f, 0.8f),
     8.0f,
     -0.5f,
     2.5f,
     -3.5f,
     5.0f,
     1,
     0},
    {"K2 level -y interleaved",
     qnvFaceKind::rightCylinderY,
     {0.5f, 6.0f, -1.0f},
     1.75f,
     Unit(0, -1, 0),
     Unit(0, -1, 0),
     7.0f,
     -0.8f,
     1.6f,
     -6.0f,
     3.5f,
     3,
     2},
    // Oblique, move in X-Z: K3.
    {"K3 vertical axis",
     qnvFaceKind::obliqueCylinderX,
     {-5.0f, 0.5f, 1.0f},
     2.0f,
     Unit(0, 0, 1),
     Unit(0.8f, 0, 0.6f),
     8.0f,
     -8.0f,
     6.0f,
     -0.5f,
     1.5f,
     1,
     0},
    {"K3 tilted axis",
     qnvFaceKind::obliqueCylinderX,
     {-4.0f, -1.0f, 2.0f},
     2.5f,
     Unit(0.3f, 0.2f, 0.9f),
     Unit(1, 0, 0),
     9.0f,
     -7.0f,
     7.0f,
     -2.0f,
     0.0f,
     1,
     0},
    {"K3 falling -x",
     qnvFaceKind::obliqueCylinderX,
     {6.0f, 2.0f, 4.0f},
     1.8f,
     Unit(-0.5f, 0.1f, 0.86f),
     Unit(-0.6f, 0, -0.8f),
     8.0f,
     -4.0f,
     8.0f,
     1.2f,
     2.8f,
     2,
     0},
    // Oblique, move in Y-Z: K4.
    {"K4 tilted axis",
     qnvFaceKind::obliqueCylinderY,
     {0.0f, -5.0f, 1.0f},
     2.0f,
     Unit(0.2f, 0.3f, 0.93f),
     Unit(0, 0.8f, 0.6f),
     8.0f,
     -1.0f,
     1.0f,
     -7.0f,
     6.0f,
     1,
     0},
    {"K4 vertical axis -y",
     qnvFaceKind::obliqueCylinderY,
     {-1.0f, 4.0f, 0.0f},
     1.5f,
     Unit(0, 0, 1),
     Unit(0, -0.8f, 0.6f),
     6.0f,
     -2.0f,
     0.0f,
     -5.0f,
     5.0f,
     2,
     1},
    // Along the axis in a general direction, or too short for a row model: K5.
    {"K5 diagonal rising",
     qnvFaceKind::cylinder,
     {0.0f, 0.0f, 2.0f},
     2.5f,
     Unit(0.6f, 0.6f, 0.5f),
     Unit(0.6f, 0.6f, 0.5f),
     8.0f,
     -1.5f,
     1.5f,
     -1.5f,
     1.5f,
     1,
     0},
    {"K5 steep falling interleaved",
     qnvFaceKind::cylinder,
     {1.0f, -1.0f, 3.0f},
     3.0f,
     Unit(-0.3f, 0.4f, -0.8f),
     Unit(-0.3f, 0.4f, -0.8f),
     6.0f,
     -1.0f,
     3.0f,
     -3.0f,
     1.0f,
     2,
     1},
    {"K5 level along x, short",
     qnvFaceKind::cylinder,
     {-2.0f, 0.3f, 1.0f},
     1.5f,
     Unit(1, 0, 0),
     Unit(1, 0, 0),
     0.6f,
     -4.0f,
     4.0f,
     -0.8f,
     1.4f,
     1,
     0},
    // Oblique in a general direction, or too short: K8.
    {"K8 tilted axis, diagonal move",
     qnvFaceKind::obliqueCylinder,
     {0.0f, 0.0f, 1.0f},
     2.5f,
     Unit(0.3f, 0.2f, 0.9f),
     Unit(0.6f, 0.5f, 0.3f),
     8.0f,
     -1.4f,
     1.4f,
     -1.4f,
     1.4f,
     1,
     0},
    {"K8 vertical axis, falling",
     qnvFaceKind::obliqueCylinder,
     {1.0f, 1.0f, 2.0f},
     3.0f,
     Unit(0, 0, 1),
     Unit(-0.6f, 0.6f, -0.5f),
     8.0f,
     -1.0f,
     3.0f,
     -1.0f,
     3.0f,
     2,
     0},
    {"K8 along x, short",
     qnvFaceKind::obliqueCylinder,
     {-1.0f, 0.5f, 0.0f},
     2.0f,
     Unit(0.3f, 0, 0.95f),
     Unit(1, 0, 0),
     0.6f,
     -2.3f,
     0.3f,
     -0.8f,
     1.8f,
     1,
     0},
    // The move lies in the disc's plane: K7 and K6 through the plane case.
    {"plane case inclined",
     qnvFaceKind::plane,
     {0.0f, 0.0f, 3.0f},
     2.0f,
     Unit(0, 0.6f, 0.8f),
     Unit(1, 0, 0),
     5.0f,
     -4.0f,
     4.0f,
     -3.0f,
     3.0f,
     1,
     0},
    {"plane case horizontal",
     qnvFaceKind::horizontalPlane,
     {0.0f, 0.0f, -2.5f},
     2.0f,
     Unit(0, 0, 1),
     Unit(0.6f, 0.8f, 0),
     5.0f,
     -4.0f,
     4.0f,
     -3.0f,
     3.0f,
     2,
     0},
};

// One family's field, scanner and outline; the scans below fill it.
template <int isLow, int mirrored> struct FieldRun
{
    // The initialisers follow the declaration order, which matters: field reads bench, setter
    // takes the address of field, and scanner those of setter and bench.grid. These pointers lead
    // into the object itself, so a FieldRun must not be copied or moved once built.
    FieldRun(int divisionCount, int divisionNumber)
        : bench(divisionCount, divisionNumber), field(bench.surface, nullptr, bench.geometry), setter(&field),
          scanner(&setter, &bench.grid), quad(&bench.grid)
    {
        bench.Bound(scanner);
    }

    Bench bench;
    Field field;
    Field::NailSetter<isLow, mirrored> setter;
    ScannerOf<isLow, mirrored> scanner;
    qnvParallelogramSegments quad;
    qnvSegmentCollection collection;
    // Stays none until a derived scan has run, so a face that was never dispatched fails the kind
    // assertion.
    qnvFaceKind kind = qnvFaceKind::none;
    std::map<std::pair<int, int>, Field::BufferedNail> nodes;
};

// One family's scan of the case into a field of its own.
template <int isLow, int mirrored, class Lanes> struct FamilyScan : FieldRun<isLow, mirrored>
{
    // The whole scan happens in the constructor, so a FamilyScan that exists already has its
    // result in kind and nodes. The outline must be gathered before ScanDisc, and the nodes read
    // after it.
    explicit FamilyScan(const DiscCase& c) : FieldRun<isLow, mirrored>(c.divisionCount, c.divisionNumber)
    {
        Outline(this->quad, this->collection, c.x0, c.x1, c.y0, c.y1, this->bench.grid);
        const qnvVectorDirections move(Scaled(c.move, c.length));
        qnvSweepDirections directions(move, qnvUnitVectorDirections(c.axis));
        Point center = c.center;
        // The upper face of a body is the lower face of its mirror image, so centre, move and axis
        // are turned over together. x and y are untouched, hence the outline stays as it is. The
        // setter turns the heights back: the horizontal disc at z = -2.5 is scanned at 2.5 and
        // stored at -2.5, which lets both families meet the same oracle.
        if (mirrored)
        {
            directions = directions.MirroredZ();
            center.z = -center.z;
        }
        FaceScannerOf<isLow, mirrored, Lanes> faces(&this->scanner);
        faces.ScanDisc(this->collection, center, directions, c.radius);
        this->kind = faces.lastKind;
        this->nodes = Nodes(this->field);
    }
};

// The scalar twin set the same ends with the same bits.
template <int isLow, int mirrored>
void ExpectSameBits(const FieldRun<isLow, mirrored>& run, const FieldRun<isLow, mirrored>& twin)
{
    // The sizes are asserted first, and the lookup uses at(), which throws on a missing key;
    // together they rule out nails that are in just one of the two runs.
    ASSERT_EQ(twin.nodes.size(), run.nodes.size());
    for (const auto& entry : run.nodes)
    {
        const Field::BufferedNail& a = entry.second;
        const Field::BufferedNail& b = twin.nodes.at(entry.first);
        // Compares the end this family sets, and no other, without a tolerance: a difference means
        // that the SSE2 and the scalar lanes do not round alike.
        EXPECT_EQ(isLow ? a.low : a.high, isLow ? b.low : b.high);
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(isLow ? a.lowNormal[k] : a.highNormal[k], isLow ? b.lowNormal[k] : b.highNormal[k]);
    }
}

// The two checks are template arguments, one instance per family. An ASSERT that fails in Lower
// returns from Lower alone, so Upper still runs. The braces end each trace, so that a message
// names one family.
template <class Case, void (*Lower)(const Case&), void (*Upper)(const Case&)> void BothFamilies(const Case& c)
{
    SCOPED_TRACE(c.name);
    {
        SCOPED_TRACE("lower family");
        Lower(c);
    }
    {
        SCOPED_TRACE("upper family");
        Upper(c);
    }
}

// Runs one family over the case and compares every node end with the oracle,
// and with the scalar twin's bits.
template <int isLow, int mirrored> void CheckFamily(const DiscCase& c)
{
    const FamilyScan<isLow, mirrored, qnvLanesSSE2> run(c);
    // Asserted before anything else, because c.kind decides below which oracle, slope and normal
    // check apply.
    ASSERT_EQ(run.kind, c.kind);
    // For the two kinds whose move lies in Y-Z the reference raster is taken with the axes
    // exchanged, while Has() is still asked by (i, j).
    const bool transposed = c.kind == qnvFaceKind::rightCylinderY || c.kind == qnvFaceKind::obliqueCylinderY;
    const sitest::NailSet inside = sitest::ScanOutline(run.collection, run.bench.grid, transposed);
    // Equal counts, together with Has() for each node in the loop, make the two sets equal, as the
    // map holds no nail twice.
    ASSERT_EQ(static_cast<int>(run.nodes.size()), inside.Count());

    // The unmirrored case serves both families, since the stored heights and normals are already
    // turned back.
    const sioracle::Vec3 p{c.center.x, c.center.y, c.center.z};
    const sioracle::Vec3 o{c.axis.x, c.axis.y, c.axis.z};
    const sioracle::Vec3 u{c.move.x, c.move.y, c.move.z};
    const bool plane = c.kind == qnvFaceKind::plane || c.kind == qnvFaceKind::horizontalPlane;
    const bool right = c.kind == qnvFaceKind::rightCylinderX || c.kind == qnvFaceKind::rightCylinderY ||
                       c.kind == qnvFaceKind::cylinder;
    int compared = 0;
    for (const auto& entry : run.nodes)
    {
        const Field::BufferedNail& n = entry.second;
        ASSERT_TRUE(inside.Has(n.i, n.j)) << n.i << ", " << n.j;
        ASSERT_EQ(n.lowSet, isLow == 1);
        ASSERT_EQ(n.highSet, isLow == 0);
        const double x = sitest::NailX(run.bench.grid, n.i), y = sitest::NailY(run.bench.grid, n.j);
        double lower, upper;
        if (plane)
            lower = upper = sioracle::PlaneHeight(p, o, x, y);
        else
            ASSERT_TRUE(sioracle::SweptCylinderCrossings(p, right ? u : o, u, c.radius, x, y, lower, upper))
                << x << ", " << y;
        const double expected = isLow ? lower : upper;
        const double got = isLow ? n.low : n.high;
        // A few ULP of the coordinate scale, times the row kinds' slope.
        const double scale = 32.0 + std::fabs(expected);
        // From here to the end of the loop body, run is the horizontal part of the unit move and
        // hides the scan of that name, so lookups in the bench belong above this line. It must not
        // be zero, as the slopes divide by it; no row of the table moves straight up or down. K3
        // falling moves by (-0.6, 0, -0.8), which gives 1 + 0.8 / 0.6 = 2.33.
        const double run = std::hypot(c.move.x, c.move.y);
        double slope = right || plane ? 1.0 : 1.0 + std::fabs(c.move.z / run);
        if (c.kind == qnvFaceKind::cylinder)
            slope = 2.0 / run; // heights divide by the run
        if (c.kind == qnvFaceKind::obliqueCylinder)
            slope = 8.0; // a root of the nail's quadratic
        // With slope 1 and a height of 2 the limit is 4 x 34 x 1.19e-7, about 1.6e-5; for K8 it is
        // eight times that.
        EXPECT_NEAR(got, expected, 4.0 * slope * scale * std::numeric_limits<float>::epsilon())
            << "nail " << n.i << ", " << n.j;
        if (c.kind == qnvFaceKind::cylinder)
        {
            // From the surface point to its foot on the axis, of length r.
            const float* normal = isLow ? n.lowNormal : n.highNormal;
            // Take the short K5 level along x and its lower end at y = 0.5: q has y = 0.2 and z =
            // -1.487, its part along the axis drops out, and the foot vector is (0, -0.2, 1.487),
            // of length 1.5. The normal is thus stored inward and not normalised.
            const sioracle::Vec3 q{x - p.x, y - p.y, expected - p.z};
            const double along = q.x * u.x + q.y * u.y + q.z * u.z;
            const double foot[3] = {along * u.x - q.x, along * u.y - q.y, along * u.z - q.z};
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(normal[k], foot[k], 2e-4 * slope)
                    << "nail " << n.i << ", " << n.j << " axis " << k;
        }
        ++compared;
    }
    // Without a lower bound, an outline that falls between the nails would pass with nothing
    // compared.
    EXPECT_GT(compared, 20);

    ExpectSameBits<isLow, mirrored>(run, FamilyScan<isLow, mirrored, qnvLanesScalar>(c));
}

TEST(FaceScannerOracle, EverySetEndLiesOnTheAnalyticFace)
{
    for (const DiscCase& c : kDiscCases)
        BothFamilies<DiscCase, CheckFamily<1, 0>, CheckFamily<0, 1>>(c);
}

// A sphere or a cone record scanned by one family into a field of its own,
// over a rectangle outline; the upper family gets the geometry mirrored in z.
struct ShapeCase
{
    const char* name;
    bool cone;
    Point point; // the sphere's centre, or where the cone's first radius lies
    // A sphere uses radius1 alone. Its rows fill radius2 and height with 0, and the cone built
    // from them is neither scanned nor compared.
    float radius1, radius2, height;
    Point axis;
    float x0, x1, y0, y1;
    int divisionCount, divisionNumber;
};

template <int isLow, int mirrored, class Lanes> struct ShapeScan : FieldRun<isLow, mirrored>
{
    explicit ShapeScan(const ShapeCase& c)
        : FieldRun<isLow, mirrored>(c.divisionCount, c.divisionNumber), cone(c.radius1, c.radius2, c.height)
    {
        Outline(this->quad, this->collection, c.x0, c.x1, c.y0, c.y1, this->bench.grid);
        Point point = c.point;
        qnvUnitVectorDirections axis(c.axis);
        if (mirrored)
        {
            point.z = -point.z;
            axis = axis.MirroredZ();
        }
        FaceScannerOf<isLow, mirrored, Lanes> faces(&this->scanner);
        if (c.cone)
        {
            // The cone has to be placed before the scan, in the upper family with the mirrored
            // point and axis; radii and height do not change in a mirror.
            cone.SetPosition(point, axis);
            faces.ScanConeSurface(this->collection, cone);
        }
        else
            faces.ScanSphere(this->collection, point, c.radius1);
        this->kind = faces.lastKind;
        this->nodes = Nodes(this->field);
    }

    SI::Solid::qnvCone cone;
};

// The first sphere's outline keeps within it: the corners are 2.83 from the centre, the radius is
// 3. The second reaches past it, with corners 4.24 away and a radius of 2, so that nails which
// miss the sphere are tested as well.
const ShapeCase kShapeCases[] = {
    {"sphere inside its footprint",
     false,
     {0.5f, -0.5f, 2.0f},
     3.0f,
     0,
     0,
     {0, 0, 1},
     -1.5f,
     2.5f,
     -2.5f,
     1.5f,
     1,
     0},
    {"sphere beyond its footprint, interleaved",
     false,
     {-1.0f, 1.0f, -3.0f},
     2.0f,
     0,
     0,
     {0, 0, 1},
     -4.0f,
     2.0f,
     -2.0f,
     4.0f,
     3,
     1},
    {"cone opening upwards",
     true,
     {0.0f, 0.0f, 0.0f},
     1.0f,
     3.0f,
     2.0f,
     {0, 0, 1},
     -2.5f,
     2.5f,
     -2.5f,
     2.5f,
     1,
     0},
    {"cone flipped and tilted",
     true,
     {1.0f, -1.0f, 1.0f},
     3.0f,
     1.5f,
     2.5f,
     Unit(0.2f, -0.3f, 0.9f),
     -1.5f,
     3.5f,
     -3.5f,
     1.5f,
     2,
     1},
    {"cone pointing down",
     true,
     {0.0f, 0.5f, 4.0f},
     0.5f,
     2.5f,
     3.0f,
     Unit(0.1f, 0.2f, -1.0f),
     -2.0f,
     2.0f,
     -1.5f,
     2.5f,
     1,
     0},
    {"cone lying, steep side",
     true,
     {-2.0f, 0.0f, 1.0f},
     0.5f,
     1.5f,
     4.0f,
     Unit(1.0f, 0.1f, 0.05f),
     -1.6f,
     1.9f,
     -0.7f,
     0.7f,
     1,
     0},
};

template <int isLow, int mirrored> void CheckShapeFamily(const ShapeCase& c)
{
    const ShapeScan<isLow, mirrored, qnvLanesSSE2> run(c);
    ASSERT_EQ(run.kind, c.cone ? qnvFaceKind::coneSurface : qnvFaceKind::sphere);
    const sitest::NailSet inside = sitest::ScanOutline(run.collection, run.bench.grid, false);
    ASSERT_EQ(static_cast<int>(run.nodes.size()), inside.Count());

    // The cone in the original placement, in double.
    SI::Solid::qnvCone placed(c.radius1, c.radius2, c.height);
    placed.SetPosition(c.point, qnvUnitVectorDirections(c.axis));
    const Point& t = placed.centerSystem.translation;
    const Point ua = placed.axis.unit.GetVector();
    const sioracle::Vec3 apex{t.x, t.y, t.z}, a{ua.x, ua.y, ua.z};
    const double slope = placed.slope;
    // The sign the kernel gives the normal, in the scanned (mirrored) placement.
    const double az = mirrored ? -a.z : a.z;
    // The coefficient of z squared when a nail is put into the cone's equation; negative means
    // that the vertical lies inside the opening. The expected normal turns over when the axis then
    // points down. The cone pointing down has slope 2/3 and az about -0.976: 1 - 1.444 x 0.952 =
    // -0.38, so the sign is -1 in the lower family and 1 in the mirrored one.
    const double quadratic = 1.0 - (1.0 + slope * slope) * az * az;
    const double sign = quadratic < 0.0 && az < 0.0 ? -1.0 : 1.0;
    int compared = 0;
    for (const auto& entry : run.nodes)
    {
        const Field::BufferedNail& n = entry.second;
        ASSERT_TRUE(inside.Has(n.i, n.j)) << n.i << ", " << n.j;
        const double x = sitest::NailX(run.bench.grid, n.i), y = sitest::NailY(run.bench.grid, n.j);
        double lower, upper;
        double expectedNormal[3];
        const float got = isLow ? n.low : n.high;
        const float* normal = isLow ? n.lowNormal : n.highNormal;
        if (!c.cone)
        {
            const sioracle::Vec3 center{c.point.x, c.point.y, c.point.z};
            // A nail beyond the footprint is still expected to be set, at the centre's height and
            // with a horizontal normal. For the second sphere the nail at (1.5, 1) is 2.5 from the
            // centre: height -3, normal (-2.5, 0, 0).
            if (!sioracle::SphereCrossings(center, c.radius1, x, y, lower, upper))
                lower = upper = center.z; // the equator height
            const double h = isLow ? lower : upper;
            expectedNormal[0] = center.x - x;
            expectedNormal[1] = center.y - y;
            expectedNormal[2] = center.z - h;
            // Near the rim the root amplifies the rounding.
            const double rim = std::fabs(expectedNormal[2]);
            // The 1e-3 caps the rim term, so the limit goes from 2.1e-5 at a depth of 2 up to
            // about 2e-3 where the surface turns vertical.
            EXPECT_NEAR(got, h, 2e-5 + 2e-6 / std::max(rim, 1e-3)) << "nail " << n.i << ", " << n.j;
        }
        else
        {
            // A nail without a crossing has no reference height and is passed over, though the set
            // comparison has already required it to be there. The bound on compared keeps such
            // nails from making up the whole test.
            if (!sioracle::ConeCrossings(apex, a, slope, 0.0, 1e300, x, y, lower, upper))
                continue;
            const double h = isLow ? lower : upper;
            EXPECT_NEAR(got, h, 3e-5 * (1.0 + std::fabs(h))) << "nail " << n.i << ", " << n.j;
            // Inward: towards the axis and along it by slope times the radial distance.
            const sioracle::Vec3 q{x - apex.x, y - apex.y, h - apex.z};
            const double along = q.x * a.x + q.y * a.y + q.z * a.z;
            // The cone opening upwards has its apex at (0, 0, -1) and slope 1. At (2, 0) the
            // height is 1, along is 2 and radial is (2, 0, 0), so the lower family expects the
            // normal (-2, 0, 2), again not normalised.
            const double radial[3] = {q.x - along * a.x, q.y - along * a.y, q.z - along * a.z};
            const double rho =
                std::sqrt(radial[0] * radial[0] + radial[1] * radial[1] + radial[2] * radial[2]);
            const double axis[3] = {a.x, a.y, a.z};
            // At the apex the kernel takes the axis.
            for (int k = 0; k < 3; ++k)
                expectedNormal[k] = rho < 1e-6 ? sign * axis[k] : sign * (-radial[k] + slope * rho * axis[k]);
        }
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(normal[k], expectedNormal[k], 1e-3 * (1.0 + std::fabs(expectedNormal[k])))
                << "nail " << n.i << ", " << n.j << " component " << k;
        ++compared;
    }
    EXPECT_GT(compared, 20);

    ExpectSameBits<isLow, mirrored>(run, ShapeScan<isLow, mirrored, qnvLanesScalar>(c));
}

TEST(FaceScannerOracle, SphereAndConeEndsLieOnTheAnalyticSurface)
{
    for (const ShapeCase& c : kShapeCases)
        BothFamilies<ShapeCase, CheckShapeFamily<1, 0>, CheckShapeFamily<0, 1>>(c);
}

// One descriptor through both families: the upper one hands -h to the setter
// and stores the normal with z negated, sentinels included.
template <class D> void ExpectFamiliesMirror(const D& face, float sentinel)
{
    // Unlike FamilyScan, both families get the very same descriptor here and not a mirrored one,
    // so the stored upper ends must be the exact negatives of the lower ones. A sentinel of 0
    // means that none is expected.
    Bench bench(1, 0);
    Field low(bench.surface, nullptr, bench.geometry), high(bench.surface, nullptr, bench.geometry);
    Field::NailSetter<1, 0> lowSetter(&low);
    Field::NailSetter<0, 1> highSetter(&high);
    ScannerOf<1, 0> lowScanner(&lowSetter, &bench.grid);
    ScannerOf<0, 1> highScanner(&highSetter, &bench.grid);
    bench.Bound(lowScanner);
    bench.Bound(highScanner);
    qnvParallelogramSegments quad(&bench.grid);
    qnvSegmentCollection collection;
    Outline(quad, collection, -3.0f, 3.0f, -2.0f, 2.0f, bench.grid);
    FaceScannerOf<1, 0> lowFaces(&lowScanner);
    FaceScannerOf<0, 1> highFaces(&highScanner);
    // A copy for each family, so nothing the first scan may do to its descriptor reaches the
    // second.
    D a = face, b = face;
    lowFaces.ScanFace(a, collection);
    highFaces.ScanFace(b, collection);
    const auto lows = Nodes(low), highs = Nodes(high);
    ASSERT_GT(lows.size(), 20u);
    ASSERT_EQ(lows.size(), highs.size());
    int sentinels = 0;
    for (const auto& entry : lows)
    {
        const Field::BufferedNail& l = entry.second;
        const Field::BufferedNail& h = highs.at(entry.first);
        EXPECT_EQ(h.high, -l.low);
        // Counted on the lower side; the equality above then puts the upper end at the negated
        // sentinel, -FLT_MAX for K8.
        sentinels += l.low == sentinel;
        EXPECT_EQ(h.highNormal[0], l.lowNormal[0]);
        EXPECT_EQ(h.highNormal[1], l.lowNormal[1]);
        EXPECT_EQ(h.highNormal[2], -l.lowNormal[2]);
    }
    if (sentinel != 0.0f)
    {
        EXPECT_GT(sentinels, 0);
    }
}

TEST(FaceScannerOracle, UpperFamilyMirrorsTheLowerOne)
{
    {
        SCOPED_TRACE("K5 with nails where m_z t meets R: real heights, mirrored");
        const float c[3] = {-1.25f, 0.0f, 0.0f}, dir[2] = {1.0f, 0.0f}, riseRun[2] = {0.8f, 0.6f};
        ExpectFamiliesMirror(qnvCylinderSurface(c, 1.0f, dir, riseRun), 0.0f);
    }
    {
        SCOPED_TRACE("K8 with nails along the move: FLT_MAX");
        const float c[3] = {0.0f, 0.0f, 1.0f}, a[3] = {0.0f, 0.0f, 1.0f}, aDir[2] = {0.0f, 1.0f};
        const float m[3] = {0.0f, 0.0f, 1.0f}, mDir[2] = {0.0f, 1.0f};
        const qnvObliqueCylinderSurface face(c, 2.0f, a, aDir, m, mDir);
        // Axis and move are both straight up and so parallel, which makes the descriptor
        // degenerate. The helper's demand for at least one sentinel depends on it.
        ASSERT_TRUE(face.degenerate);
        ExpectFamiliesMirror(face, std::numeric_limits<float>::max());
    }
    {
        SCOPED_TRACE("K9");
        // The outline reaches x = -3, which is 3.5 from the centre with a radius of 2.5, so nails
        // that miss the sphere are mirrored too.
        const float c[3] = {0.5f, 0.0f, 2.0f};
        ExpectFamiliesMirror(qnvSphereSurface(c, 2.5f), 0.0f);
    }
    {
        SCOPED_TRACE("cone");
        SI::Solid::qnvCone cone(0.5f, 2.0f, 3.0f);
        cone.SetPosition(Point(0, 0, 0), qnvUnitVectorDirections(Unit(0.1f, 0.2f, 1.0f)));
        ExpectFamiliesMirror(qnvConeSurface(cone), 0.0f);
    }
}
} // namespace
} // namespace face_scanner_oracle_test
