// The disc face kinds K1-K8 through the face scanner into a real
// intermediate field, both families, against the analytic faces solved in
// double; and the dispatch's choice of kind.
#include "FaceScanning/OutlineScan.h"
#include "Oracles/SweptFaceOracle.h"

#include "SolidIntersection/FaceScanning/internal/qnvFourLanes.h"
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

namespace
{
using namespace Ardeval;
using namespace Ardeval::SI::FaceScanning;
using Field = Ardeval::SI::qnvIntermediateDexelField;
using Point = cadcam::qnTPoint3d<float>;
using Vector2d = qnvSegment::Vector2d;

template <int isLow, int mirrored>
using ScannerOf = qnvTFieldCoordinateScanner_RangeAndBounding<Field::NailSetter<isLow, mirrored>>;
template <int isLow, int mirrored, class Lanes = qnvLanesSSE2>
using FaceScannerOf = qnvFaceScanner<ScannerOf<isLow, mirrored>, Lanes>;

Point Unit(float x, float y, float z)
{
    const float l = std::sqrt(x * x + y * y + z * z);
    return Point(x / l, y / l, z / l);
}

// A 64 x 64 grid of spacing 0.5 from -16, rows interleaved by (count, number).
struct Bench
{
    Bench(int divisionCount, int divisionNumber)
        : grid(sitest::MakeGrid(64, 64, 0.5f, -16.0f, divisionCount, divisionNumber, 1e-5f, 1e-5f)),
          surface(qnvCoordinateSelector(2u))
    {
        surface.Initialize(grid.firstAxis, grid.rowAxis.scaling, 0.0f, 100.0f);
        geometry.xScaling = grid.firstAxis;
        geometry.yScaling = grid.rowAxis;
    }
    template <class Scanner> void Bound(Scanner& s) const
    {
        s.xRange = RangeI(0, grid.firstAxis.count);
        s.yRange = RangeI(0, grid.rowAxis.divisionScaling.count);
    }

    qnvSweepGrid grid;
    qnvListSurface surface;
    Field::Geometry geometry;
};

struct DiscCase
{
    const char* name;
    qnvFaceKind kind;
    Point center;
    float radius;
    Point axis;
    Point move; // unit
    float length;
    // The outline: x0 <= x <= x1, y0 <= y <= y1.
    float x0, x1, y0, y1;
    int divisionCount, divisionNumber;
};

Point Scaled(const Point& p, float s)
{
    return Point(p.x * s, p.y * s, p.z * s);
}

// Fills the collection with the rectangle's edges, in the order that keeps the inside.
void Outline(qnvParallelogramSegments& quad, qnvSegmentCollection& collection, const DiscCase& c,
             const qnvSweepGrid& grid)
{
    for (bool reversed : {false, true})
    {
        const Vector2d a(c.x0, c.y0), b(c.x1, c.y0), cc(c.x1, c.y1), d(c.x0, c.y1);
        if (reversed)
            quad.SetCorners(a, d, cc, b);
        else
            quad.SetCorners(a, b, cc, d);
        quad.GetCollection(collection);
        const sitest::NailSet set = sitest::ScanOutline(collection, grid, false);
        if (set.Count() > 0 && set.unboundedLines.empty())
            return;
    }
    FAIL() << "no inside for the outline";
}

std::map<std::pair<int, int>, Field::BufferedNail> Nodes(const Field& field)
{
    std::map<std::pair<int, int>, Field::BufferedNail> nodes;
    for (const Field::BufferedNail* n = field.GetPendingHead(); n != nullptr; n = n->next)
        nodes[{n->i, n->j}] = *n;
    return nodes;
}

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

// One family's scan of the case into a field of its own.
template <int isLow, int mirrored, class Lanes> struct FamilyScan
{
    explicit FamilyScan(const DiscCase& c)
        : bench(c.divisionCount, c.divisionNumber), field(bench.surface, nullptr, bench.geometry),
          setter(&field), scanner(&setter, &bench.grid), quad(&bench.grid)
    {
        bench.Bound(scanner);
        Outline(quad, collection, c, bench.grid);
        const qnvVectorDirections move(Scaled(c.move, c.length));
        qnvSweepDirections directions(move, qnvUnitVectorDirections(c.axis));
        Point center = c.center;
        if (mirrored)
        {
            directions = directions.MirroredZ();
            center.z = -center.z;
        }
        FaceScannerOf<isLow, mirrored, Lanes> faces(&scanner);
        faces.ScanDisc(collection, center, directions, c.radius);
        kind = faces.lastKind;
        nodes = Nodes(field);
    }

    Bench bench;
    Field field;
    Field::NailSetter<isLow, mirrored> setter;
    ScannerOf<isLow, mirrored> scanner;
    qnvParallelogramSegments quad;
    qnvSegmentCollection collection;
    qnvFaceKind kind;
    std::map<std::pair<int, int>, Field::BufferedNail> nodes;
};

// Runs one family over the case and compares every node end with the oracle,
// and with the scalar twin's bits.
template <int isLow, int mirrored> void CheckFamily(const DiscCase& c)
{
    const FamilyScan<isLow, mirrored, qnvLanesSSE2> run(c);
    ASSERT_EQ(run.kind, c.kind);
    const bool transposed = c.kind == qnvFaceKind::rightCylinderY || c.kind == qnvFaceKind::obliqueCylinderY;
    const sitest::NailSet inside = sitest::ScanOutline(run.collection, run.bench.grid, transposed);
    ASSERT_EQ(static_cast<int>(run.nodes.size()), inside.Count());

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
        const double run = std::hypot(c.move.x, c.move.y);
        double slope = right || plane ? 1.0 : 1.0 + std::fabs(c.move.z / run);
        if (c.kind == qnvFaceKind::cylinder)
            slope = 2.0 / run; // heights divide by the run
        if (c.kind == qnvFaceKind::obliqueCylinder)
            slope = 8.0; // a root of the nail's quadratic
        EXPECT_NEAR(got, expected, 4.0 * slope * scale * std::numeric_limits<float>::epsilon())
            << "nail " << n.i << ", " << n.j;
        ++compared;
    }
    EXPECT_GT(compared, 20);

    const FamilyScan<isLow, mirrored, qnvLanesScalar> twin(c);
    ASSERT_EQ(twin.nodes.size(), run.nodes.size());
    for (const auto& entry : run.nodes)
    {
        const Field::BufferedNail& a = entry.second;
        const Field::BufferedNail& b = twin.nodes.at(entry.first);
        EXPECT_EQ(isLow ? a.low : a.high, isLow ? b.low : b.high);
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(isLow ? a.lowNormal[k] : a.highNormal[k], isLow ? b.lowNormal[k] : b.highNormal[k]);
    }
}

TEST(FaceScannerOracle, EverySetEndLiesOnTheAnalyticFace)
{
    for (const DiscCase& c : kDiscCases)
    {
        SCOPED_TRACE(c.name);
        {
            SCOPED_TRACE("lower family");
            CheckFamily<1, 0>(c);
        }
        {
            SCOPED_TRACE("upper family");
            CheckFamily<0, 1>(c);
        }
    }
}
} // namespace
