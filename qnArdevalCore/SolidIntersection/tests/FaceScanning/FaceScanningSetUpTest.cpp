// The set-up records of the face scanning: the field scanner of one
// interleaving, the four-sided face and its gathered edges, and the cone's
// bottom cap with its two half circles, the last against the cap-frame
// steps computed in double here. Random four-sided faces scanned into a
// field against a brute-force raster of the same faces.
#include "FaceScanning/OutlineCases.h"

#include "SolidIntersection/FaceScanning/qnvConeSweepProjection.h"
#include "SolidIntersection/FaceScanning/qnvFaceScanner.h"
#include "SolidIntersection/FaceScanning/qnvFieldCoordinateScanner.h"
#include "SolidIntersection/FaceScanning/qnvParallelogramSegments.h"
#include "SolidIntersection/FaceScanning/qnvSIFieldScanner.h"
#include "SolidIntersection/Intersectors/qnvSIIntermediateDexelField.h"

#include <qnArdevalCore/stock/qnvFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvHeightField2d.h>
#include <qnArdevalCore/stock/qnvListSurface.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace face_scanning_setup_test
{
using namespace Ardeval;
using namespace Ardeval::SI::FaceScanning;
using V = cadcam::qnTPoint2d<float>;
using P = cadcam::qnTPoint3d<float>;

// Builds a FieldScanner for each interleaving, plain and with the axes swapped, and holds it
// against the one of the default interleaving. The comparisons are exact, because the columns of a
// division have to lie on the field's own coordinates and not just near them.
TEST(FaceScanningSetUp, FieldScannerOfAnInterleaving)
{
    qnvFieldWorkpiece stock;
    stock.Initialize(cadcam::qn3dBoundingBox<float>(P(0, 0, 0), P(3.0f, 4.5f, 1.0f)), 0.5f, false);
    const qnvHeightField2d& field = stock.GetHeightField();
    // 4.5 at a spacing of 0.5 makes 10 rows, both ends included; the column counts below depend on
    // it.
    ASSERT_EQ(10, field.GetScalingY().count);
    const FieldScanner single(stock, FieldInterleaving(), nullptr, false);
    struct Case
    {
        std::int32_t count, number, columns;
    };
    // columns is how many k from 0 on give k x count + number < 10. For 3 and 1 these are rows 1,
    // 4, 7; for 3 and 0 rows 0, 3, 6, 9, one more; for 3 and 2 rows 2, 5, 8.
    const Case cases[] = {{3, 1, 3}, {3, 0, 4}, {1, 0, 10}, {3, 2, 3}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.count) + " " + std::to_string(c.number));
        FieldInterleaving interleaving;
        interleaving.divisionCount = c.count;
        interleaving.divisionNumber = c.number;
        const FieldScanner plain(stock, interleaving, nullptr, false);
        const FieldScanner swapped(stock, interleaving, nullptr, true);
        EXPECT_EQ(field.GetScalingX().count, plain.rowCount);
        EXPECT_EQ(c.columns, plain.columnCount);
        EXPECT_EQ(c.count, plain.columnStep);
        EXPECT_EQ(c.number, plain.columnOffset);
        // The field's own spacing and origin: column k is field row
        // k x count + number, at the coordinate the single structure gives it.
        EXPECT_EQ(single.columnSpacing, plain.columnSpacing);
        EXPECT_EQ(single.columnOrigin, plain.columnOrigin);
        for (std::int32_t k = 0; k < plain.columnCount; ++k)
        {
            // The last column must still be a row of the field. With 3 and 2 the index ends at 2 x
            // 3 + 2 = 8; one column more would give 11.
            const std::int32_t index = k * plain.columnStep + plain.columnOffset;
            ASSERT_LT(index, 10);
            EXPECT_EQ(float(index) * single.columnSpacing + single.columnOrigin,
                      float(k * plain.columnStep + plain.columnOffset) * plain.columnSpacing + plain.columnOrigin);
        }
        // The swapped scanner holds the same numbers, the axes exchanged.
        EXPECT_EQ(plain.rowCount, swapped.columnCount);
        EXPECT_EQ(plain.columnCount, swapped.rowCount);
        EXPECT_EQ(plain.rowSpacing, swapped.columnSpacing);
        EXPECT_EQ(plain.columnSpacing, swapped.rowSpacing);
        EXPECT_EQ(plain.rowOrigin, swapped.columnOrigin);
        EXPECT_EQ(plain.columnOrigin, swapped.rowOrigin);
        EXPECT_EQ(plain.columnStep, swapped.rowStep);
        EXPECT_EQ(plain.columnOffset, swapped.rowOffset);
        // The stride is the one number compared here that stays in place when the axes are
        // exchanged.
        EXPECT_EQ(plain.elementStride, swapped.elementStride);
        EXPECT_EQ(1.0f / plain.columnSpacing, plain.columnInverseSpacing);
        // Before the first move.
        EXPECT_EQ(-1, plain.stamp.move);
        EXPECT_EQ(1, plain.stamp.code);
        EXPECT_FALSE(plain.stamp.flagA);
        EXPECT_FALSE(plain.stamp.flagB);
        // With nullptr as the third argument the caller ends at the do-nothing target, which must
        // not hold a move back: it needs no immediate results and allows parallel moves.
        EXPECT_TRUE(plain.caller.TargetsDoNothing());
        EXPECT_FALSE(plain.caller.GetDoNothing().needsImmediateResults);
        EXPECT_TRUE(plain.caller.GetDoNothing().allowsParallelMoves);
    }
}

// The edge of a face as a segment from `from` to `to` on the same grid.
void ExpectEdge(const qnvLineSegment& edge, const V& from, const V& to)
{
    // The expected segment is built by Set on the same grid, so the comparison needs no tolerance.
    // The normal is compared along with the ends, as two edges can share their end points and
    // still keep opposite sides.
    qnvLineSegment expected(&sitest::OutlineGrid());
    expected.Set(from, to, false);
    EXPECT_EQ(expected.lower, edge.lower);
    EXPECT_EQ(expected.upper, edge.upper);
    EXPECT_EQ(expected.normal, edge.normal);
}

TEST(FaceScanningSetUp, FourSidedFace)
{
    qnvParallelogramSegments quad(&sitest::OutlineGrid());
    // Counter-clockwise at B: the edges run the other way round.
    quad.SetCorners(V(0, 0), V(1, 0), V(1, 1), V(0, 1));
    ASSERT_FALSE(quad.isEmpty);
    qnvSegmentCollection collection;
    quad.GetCollection(collection);
    ASSERT_EQ(4u, collection.segments.size());
    ExpectEdge(*static_cast<qnvLineSegment*>(collection.segments[0]), V(1, 0), V(0, 0));
    ExpectEdge(*static_cast<qnvLineSegment*>(collection.segments[1]), V(1, 1), V(1, 0));
    ExpectEdge(*static_cast<qnvLineSegment*>(collection.segments[2]), V(0, 0), V(0, 1));
    ExpectEdge(*static_cast<qnvLineSegment*>(collection.segments[3]), V(0, 1), V(1, 1));
    quad.SetCorners(V(0, 0), V(0, 1), V(1, 1), V(1, 0));
    quad.GetCollection(collection);
    ExpectEdge(*static_cast<qnvLineSegment*>(collection.segments[0]), V(0, 0), V(0, 1));
    ExpectEdge(*static_cast<qnvLineSegment*>(collection.segments[1]), V(0, 1), V(1, 1));
    ExpectEdge(*static_cast<qnvLineSegment*>(collection.segments[2]), V(1, 0), V(0, 0));
    ExpectEdge(*static_cast<qnvLineSegment*>(collection.segments[3]), V(1, 1), V(1, 0));
    // The range grows only with segments whose first row lies below the last.
    std::int32_t lo = INT_MAX, hi = INT_MIN;
    // An edge whose firstRow is not below its lastRow has no rows to add and would spoil the range
    // if it were counted. The bounds start at the values an empty collection reports.
    for (qnvSegment* s : collection.segments)
        if (s->firstRow < s->lastRow)
        {
            lo = std::min(lo, s->firstRow);
            hi = std::max(hi, s->lastRow);
        }
    EXPECT_EQ(lo, collection.firstRow);
    EXPECT_EQ(hi, collection.lastRow);

    struct Degenerate
    {
        const char* name;
        V a, b, c, d;
        bool empty;
    };
    // Emptiness is decided at corner B: when A or C falls on it, there is no turn to take a side
    // from. D on B leaves the turn intact: (1, -3) x (1, 2) = 1 x 2 + 3 x 1 = 5, and the face is
    // not reported empty.
    const Degenerate corners[] = {
        {"A = B", V(1, 1), V(1, 1), V(2, 3), V(0, 4), true},
        {"C = B", V(0, 4), V(1, 1), V(1, 1), V(2, 3), true},
        {"D = B", V(0, 4), V(1, 1), V(2, 3), V(1, 1), false},
    };
    for (const Degenerate& c : corners)
    {
        SCOPED_TRACE(c.name);
        qnvParallelogramSegments face(&sitest::OutlineGrid());
        face.SetCorners(c.a, c.b, c.c, c.d);
        EXPECT_EQ(c.empty, face.isEmpty);
    }

    // Facing down (z <= 0) sets the face; up or not a number leaves it
    // empty with the previous plane.
    quad.SetIfFacingDown(V(0, 0), V(1, 0), V(1, 1), V(0, 1), P(1, 2, 3), P(1, 0, 0));
    // The normal (1, 0, 0) has z = 0, the border, which still counts as facing down.
    EXPECT_FALSE(quad.isEmpty);
    // 1e-7 shows that there is no tolerance above zero. Not a number fails z <= 0 just as it fails
    // z > 0, so the face has to be set on the first one holding and not on the second one failing.
    for (float z : {1e-7f, std::numeric_limits<float>::quiet_NaN()})
    {
        SCOPED_TRACE(z);
        quad.SetIfFacingDown(V(0, 0), V(1, 0), V(1, 1), V(0, 1), P(7, 7, 7), P(0, 0, z));
        EXPECT_TRUE(quad.isEmpty);
        EXPECT_EQ(P(1, 2, 3), quad.planePoint);
        EXPECT_EQ(P(1, 0, 0), quad.planeNormal);
        // Gathering an empty face also clears what the collection held: the four edges from before
        // are gone and the row range is back at its inverted start values, which cover no row.
        quad.GetCollection(collection);
        EXPECT_TRUE(collection.segments.empty());
        EXPECT_EQ(INT_MAX, collection.firstRow);
        EXPECT_EQ(INT_MIN, collection.lastRow);
    }
}

struct D2
{
    double x, y;
};

// The silhouette half circle by the cap-frame steps, in double: empty, or
// from `start` to `end`.
bool CapSilhouette(const P& axis, const P& move, bool against, D2& start, D2& end)
{
    // axis and move have to be unit vectors, as the limits of 1e-6 and 1e-5 are absolute. When the
    // result is false, start and end are left as they were.
    const double ax = axis.x, ay = axis.y, az = axis.z;
    // (a, b) is the heading of the axis in x and y, h its horizontal length and v its z. A
    // vertical axis has no heading, so (0, 1) is taken, with h = 0 and v = 1 or -1 by its sense.
    double a = 0, b = 1, h = 0, v = az > 0 ? 1 : -1;
    if (!(std::fabs(ax) <= 1e-6 && std::fabs(ay) <= 1e-6))
    {
        const double l = std::sqrt(ax * ax + ay * ay);
        a = ax / l;
        b = ay / l;
        h = a * ax + b * ay;
        v = az;
    }
    const double mx = move.x, my = move.y, mz = move.z;
    if (std::fabs(mx) <= 1e-6 && std::fabs(my) <= 1e-6)
        return false;
    const double d = mx * a + my * b;
    // The move in the cap's frame: rx0 and ry0 lie in the cap's plane, rz0 is the part along the
    // axis. r is the direction of the in-plane part and falls back to (0, 1) for a move along the
    // axis, which has none.
    const double rx0 = mx * b - my * a, ry0 = d * v - mz * h, rz0 = d * h + mz * v;
    D2 r{0, 1};
    if (!(std::fabs(rx0) <= 1e-6 && std::fabs(ry0) <= 1e-6))
    {
        const double l = std::sqrt(rx0 * rx0 + ry0 * ry0);
        r = {rx0 / l, ry0 / l};
    }
    // Turns the frame so that the in-plane part of the move lies on y: Mx comes out as 0 and My as
    // its length. V below is the straight-down direction in the same turned frame.
    const double Mx = rx0 * r.y - ry0 * r.x, My = ry0 * r.y + rx0 * r.x, Mz = rz0;
    (void)Mx;
    const bool flat = std::fabs(Mz) <= 1e-5;
    const double Vx = -h * r.x, Vy = h * r.y, Vz = -v;
    double o = -1, m = 0;
    if (!flat)
    {
        // (Z, X) is the in-plane part of the cross product of M and V, divided by Mz, so (o, m) is
        // the point of the circle where the swept side stands upright. R near 0 means that the
        // move is close to vertical, and then there is no such point.
        const double q = My / Mz;
        const double X = Vx, Z = Vz * q - Vy, R = X * X + Z * Z;
        if (std::fabs(R) <= 1e-6)
            return false;
        o = Z / std::sqrt(R);
        m = X / std::sqrt(R);
    }
    // N is at right angles to the move, in the plane of move and axis. It helps to choose which of
    // the two opposite points is the start: the larger in size of L and C decides, and a negative
    // one swaps the ends. against turns the sign of L alone.
    double Nx = 0, Ny = -Mz, Nz = My;
    if (std::fabs(Ny) > 1e-6 || std::fabs(Nz) > 1e-6)
    {
        const double l = std::sqrt(Ny * Ny + Nz * Nz);
        Ny /= l;
        Nz /= l;
    }
    double dot = Nx * Vx + Ny * Vy + Nz * Vz;
    if (against)
        dot = -dot;
    const double L = dot * o, C = Vx * m;
    const double pick = std::fabs(L) > std::fabs(C) ? L : C;
    if (pick < 0)
    {
        o = -o;
        m = -m;
    }
    // Undoes the turn by r. For axis (0, 0, 1) and move (1, 0, 0), r is (1, 0), o stays -1 and m
    // 0, so start is turn(-1, 0) = (0, 1) and end is (0, -1), the two ends of a diameter.
    // ConeBottomCap expects the same points of the built cap.
    const auto turn = [&r](double x, double y) { return D2{x * r.y + y * r.x, y * r.y - x * r.x}; };
    start = turn(o, m);
    end = turn(-o, -m);
    return true;
}

// Computed in double and rounded to float once at the end; the input must not be the zero vector.
P Unit(double x, double y, double z)
{
    const double l = std::sqrt(x * x + y * y + z * z);
    return P(float(x / l), float(y / l), float(z / l));
}

TEST(FaceScanningSetUp, ConeBottomCap)
{
    const P centre(1, 2, 3);
    {
        // The move is level and has length 2, so the check of moveDirection below also shows that
        // the cap normalises it.
        const qnvSweepDirections d{qnvVectorDirections(P(2, 0, 0)), qnvUnitVectorDirections(P(0, 0, 1))};
        const qnvConeBottomCap cap(centre, d, 1.0f);
        EXPECT_EQ(0.0f, cap.transformation.sinAzimuth);
        EXPECT_EQ(1.0f, cap.transformation.cosAzimuth);
        EXPECT_EQ(0.0f, cap.transformation.sinTilt);
        EXPECT_EQ(1.0f, cap.transformation.cosTilt);
        EXPECT_EQ(V(1, 0), cap.moveDirection);
        EXPECT_TRUE(cap.horizontal);
        qnvUnitCircleSegment silhouette, half;
        cap.GetPlanePart(silhouette);
        EXPECT_FALSE(silhouette.empty);
        EXPECT_EQ(V(0, 1), silhouette.start);
        EXPECT_EQ(V(0, -1), silhouette.end);
        cap.GetHalfCircle(true, false, half);
        EXPECT_EQ(silhouette.start, half.start);
        EXPECT_EQ(silhouette.end, half.end);
        // The flags: s = -1 when first equals G.
        cap.GetHalfCircle(false, false, half);
        EXPECT_EQ(V(0, -1), half.start);
        cap.GetHalfCircle(true, true, half);
        EXPECT_EQ(V(0, -1), half.start) << "G = along, false for a perpendicular move";
    }
    // A move straight along Z: no silhouette, whatever the axis.
    for (const P& axis : {P(0, 0, 1), Unit(0.3, 0.2, 1), Unit(1, 0, 0.1)})
    {
        const qnvSweepDirections d{qnvVectorDirections(P(0, 0, -1.5f)), qnvUnitVectorDirections(axis)};
        qnvUnitCircleSegment silhouette;
        qnvConeBottomCap(centre, d, 1.0f).GetPlanePart(silhouette);
        EXPECT_TRUE(silhouette.empty);
    }
    // Tilted axes and moves against the steps in double.
    const std::vector<P> axes = {Unit(0.3, 0.2, 1), Unit(-0.5, 0.4, 0.8), Unit(0.9, -0.1, 0.3), Unit(0.2, 0.1, -1),
                                 P(0, 0, -1)};
    const std::vector<P> moves = {P(1, 0.5f, -0.2f), P(0.2f, -1, 0.4f), P(-0.7f, 0.1f, -0.6f), P(0.3f, 0.3f, 1.0f),
                                  P(-1, -0.2f, 0)};
    int compared = 0;
    for (const P& axis : axes)
        for (const P& move : moves)
        {
            SCOPED_TRACE(std::to_string(axis.x) + " " + std::to_string(axis.y) + " / " + std::to_string(move.x) +
                         " " + std::to_string(move.y) + " " + std::to_string(move.z));
            const qnvSweepDirections d{qnvVectorDirections(move), qnvUnitVectorDirections(axis)};
            qnvUnitCircleSegment built;
            qnvConeBottomCap(centre, d, 1.0f).GetPlanePart(built);
            D2 start{0, 0}, end{0, 0};
            // A perpendicular move goes neither along the axis nor against it, so it has to be
            // excluded here by its own flag.
            const bool against = !d.pointsAlong && !d.isPerpendicular;
            // The reference steps need a unit move, while the cap is given the move at its own
            // length.
            const bool some = CapSilhouette(axis, move * (1.0f / move.GetLength()), against, start, end);
            ASSERT_EQ(some, !built.empty);
            if (!some)
                continue;
            ++compared;
            EXPECT_NEAR(start.x, built.start.x, 1e-5);
            EXPECT_NEAR(start.y, built.start.y, 1e-5);
            EXPECT_NEAR(end.x, built.end.x, 1e-5);
            EXPECT_NEAR(end.y, built.end.y, 1e-5);
        }
    // Five axes by five moves are 25 pairs; the bound lets no more than 5 of them be skipped as
    // empty.
    EXPECT_GE(compared, 20);
}
namespace
{
using Field = Ardeval::SI::qnvIntermediateDexelField;
using RasterScanner = qnvTFieldCoordinateScanner_RangeAndBounding<Field::NailSetter<1, 0>>;

constexpr int kNails = 48;

// One field of kNails x kNails nails 0.25 apart from -6, in one division.
struct RasterField
{
    // The field is made in the body because the surface and the geometry have to be filled first.
    // setter and scanner are given the addresses of members, so the order is field, setter,
    // scanner, and a RasterField must stay where it was built.
    explicit RasterField(const qnvSweepGrid& grid) : surface(qnvCoordinateSelector(2u))
    {
        surface.Initialize(grid.firstAxis, grid.rowAxis.scaling, -100.0f, 100.0f);
        Field::Geometry geometry;
        geometry.xScaling = grid.firstAxis;
        geometry.yScaling = grid.rowAxis;
        field = std::make_unique<Field>(surface, nullptr, geometry);
        setter.field = field.get();
        scanner = RasterScanner(&setter, &grid);
        scanner.xRange = RangeI(0, kNails);
        scanner.yRange = RangeI(0, kNails);
    }
    // (set, height bits) of every nail, row by row.
    std::vector<std::pair<bool, std::uint32_t>> Nails()
    {
        std::vector<std::pair<bool, std::uint32_t>> nails;
        for (int j = 0; j < kNails; ++j)
            for (int i = 0; i < kNails; ++i)
            {
                const Field::BufferedNail& n = field->GetNode(i, j);
                // An unset nail reports 0 bits whatever its low holds, so two rasters differ only
                // where a nail is set in one of them or has another height.
                std::uint32_t bits = 0;
                if (n.lowSet)
                    std::memcpy(&bits, &n.low, sizeof bits);
                nails.emplace_back(n.lowSet, bits);
            }
        return nails;
    }

    qnvListSurface surface;
    std::unique_ptr<Field> field;
    Field::NailSetter<1, 0> setter;
    RasterScanner scanner;
};

// Signed distance of p from the line a-b, positive on the left.
double SideOf(const D2& a, const D2& b, const D2& p)
{
    // a and b must differ, as the cross product is divided by their distance. From (0, 0) to (2,
    // 0) the point (1, 3) gives 2 x 3 / 2 = 3.
    const double ux = b.x - a.x, uy = b.y - a.y;
    return (ux * (p.y - a.y) - uy * (p.x - a.x)) / std::hypot(ux, uy);
}
} // namespace

// Parallelograms of random size, slant and corner order under planes facing
// down: a nail is set exactly when its centre lies inside (those within 1e-3
// of an edge are not judged), at the plane's height there; and the four
// gathered edges scanned in any of their 24 orders set the same nails to the
// same bits, so the order the face gathers them in cannot change a cut.
TEST(FaceScanningSetUp, RandomFourSidedFacesMatchABruteForceRaster)
{
    const qnvSweepGrid grid = sitest::MakeGrid(kNails, kNails, 0.25f, -6.0f, 1, 0, 1e-5f, 1e-5f);
    // The seed fixes the engine's sequence, but how the distribution maps it to floats is left to
    // the standard library, so the faces may differ between platforms. The lower bounds at the end
    // allow for that.
    std::mt19937 random(116);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    int faces = 0, judged = 0, inside = 0;
    for (int face = 0; face < 60; ++face)
    {
        SCOPED_TRACE("face " + std::to_string(face));
        // Corners can lie up to 3 + 3.5 + 3.5 = 10 from the origin on an axis, past the nails that
        // end at -6 and 5.75, so a face may also be cut off by the field's border.
        const V a(3.0f * unit(random), 3.0f * unit(random));
        const V u(3.5f * unit(random), 3.5f * unit(random)), w(3.5f * unit(random), 3.5f * unit(random));
        // The cross product is the area. Faces under 0.5 are passed over, which may happen to 20
        // of the 60 before the bound on faces fails.
        if (std::fabs(u.x * w.y - u.y * w.x) < 0.5f)
            continue;
        ++faces;
        V corners[4] = {a, V(a.x + u.x, a.y + u.y), V(a.x + u.x + w.x, a.y + u.y + w.y), V(a.x + w.x, a.y + w.y)};
        // Exchanging B and D keeps the outline but runs the corners the other way round.
        if (face % 2 == 1)
            std::swap(corners[1], corners[3]);
        const float tilt = 0.6f;
        // z lies between -1 and -0.4 before normalising, so the plane faces down, the normal has a
        // length to divide by, and the plane can be solved for z further down.
        P normal(tilt * unit(random), tilt * unit(random), -(0.4f + 0.6f * (unit(random) + 1.0f) / 2.0f));
        const float length = std::sqrt(normal.x * normal.x + normal.y * normal.y + normal.z * normal.z);
        normal = P(normal.x / length, normal.y / length, normal.z / length);
        const P point(a.x, a.y, 2.0f * unit(random));

        qnvParallelogramSegments quad(&grid);
        quad.SetIfFacingDown(corners[0], corners[1], corners[2], corners[3], point, normal);
        ASSERT_FALSE(quad.isEmpty);
        qnvSegmentCollection collection;
        quad.GetCollection(collection);
        ASSERT_EQ(4u, collection.segments.size());

        std::vector<qnvSegment*> order = collection.segments;
        // next_permutation reaches every order only when it starts from the sorted one. The sort
        // is by address, and four different pointers give 4! = 24 orders. Just the segments of the
        // collection are replaced; its row range does not depend on their order.
        std::sort(order.begin(), order.end());
        std::vector<std::pair<bool, std::uint32_t>> first;
        int permutation = 0;
        do
        {
            collection.segments = order;
            // A new field for each order, since nails left by the order before would hide a
            // missing one.
            RasterField raster(grid);
            qnvFaceScanner<RasterScanner> scanner(&raster.scanner);
            scanner.ScanPlaneThroughPoint(collection, quad.planePoint, quad.planeNormal);
            const std::vector<std::pair<bool, std::uint32_t>> nails = raster.Nails();
            if (permutation++ == 0)
                first = nails;
            else
                ASSERT_TRUE(nails == first) << "edge order " << permutation;
        } while (std::next_permutation(order.begin(), order.end()));
        EXPECT_EQ(24, permutation);

        const D2 c[4] = {{corners[0].x, corners[0].y}, {corners[1].x, corners[1].y},
                         {corners[2].x, corners[2].y}, {corners[3].x, corners[3].y}};
        // C on the left of AB means counter-clockwise. Multiplying by turn makes the distance
        // positive on the inner side of an edge for both corner orders, and as a parallelogram is
        // convex, the smallest of the four is positive just when the nail is inside.
        const double turn = SideOf(c[0], c[1], c[2]) > 0.0 ? 1.0 : -1.0;
        for (int j = 0; j < kNails; ++j)
            for (int i = 0; i < kNails; ++i)
            {
                const D2 p{sitest::NailX(grid, i), sitest::NailY(grid, j)};
                double nearest = std::numeric_limits<double>::max();
                for (int k = 0; k < 4; ++k)
                    nearest = std::min(nearest, turn * SideOf(c[k], c[(k + 1) % 4], p));
                if (std::fabs(nearest) < 1e-3)
                    continue;
                ++judged;
                const std::pair<bool, std::uint32_t>& nail = first[std::size_t(j * kNails + i)];
                ASSERT_EQ(nearest > 0.0, nail.first) << "nail " << i << ", " << j;
                if (!nail.first)
                    continue;
                ++inside;
                float height;
                std::memcpy(&height, &nail.second, sizeof height);
                // The plane through point, solved for z. With the normal (0.6, 0, -0.8) a nail 1
                // further in x lies 0.6 / 0.8 = 0.75 higher than point.
                const double z = double(point.z) - (double(normal.x) * (p.x - double(point.x)) +
                                                    double(normal.y) * (p.y - double(point.y))) /
                                                       double(normal.z);
                EXPECT_NEAR(z, height, 1e-4) << "nail " << i << ", " << j;
            }
    }
    EXPECT_GE(faces, 40);
    // A face has 48 x 48 = 2304 nails to judge, so this bound takes at least 44 faces and is
    // stricter than the one on faces.
    EXPECT_GT(judged, 100000);
    EXPECT_GT(inside, 3000);
}
} // namespace face_scanning_setup_test
