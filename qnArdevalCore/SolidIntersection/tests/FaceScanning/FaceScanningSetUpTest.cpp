// The set-up records of the face scanning: the field scanner of one
// interleaving, the four-sided face and its gathered edges, and the cone's
// bottom cap with its two half circles, the last against the cap-frame
// steps computed in double here.
#include "FaceScanning/OutlineCases.h"

#include "SolidIntersection/FaceScanning/qnvConeSweepProjection.h"
#include "SolidIntersection/FaceScanning/qnvParallelogramSegments.h"
#include "SolidIntersection/FaceScanning/qnvSIFieldScanner.h"

#include <qnArdevalCore/stock/qnvFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvHeightField2d.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace face_scanning_setup_test
{
using namespace Ardeval;
using namespace Ardeval::SI::FaceScanning;
using V = cadcam::qnTPoint2d<float>;
using P = cadcam::qnTPoint3d<float>;

TEST(FaceScanningSetUp, FieldScannerOfAnInterleaving)
{
    qnvFieldWorkpiece stock;
    stock.Initialize(cadcam::qn3dBoundingBox<float>(P(0, 0, 0), P(3.0f, 4.5f, 1.0f)), 0.5f, false);
    const qnvHeightField2d& field = stock.GetHeightField();
    ASSERT_EQ(10, field.GetScalingY().count);
    const FieldScanner single(stock, FieldInterleaving(), nullptr, false);
    struct Case
    {
        std::int32_t count, number, columns;
    };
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
        EXPECT_EQ(plain.elementStride, swapped.elementStride);
        EXPECT_EQ(1.0f / plain.columnSpacing, plain.columnInverseSpacing);
        // Before the first move.
        EXPECT_EQ(-1, plain.stamp.move);
        EXPECT_EQ(1, plain.stamp.code);
        EXPECT_FALSE(plain.stamp.flagA);
        EXPECT_FALSE(plain.stamp.flagB);
        EXPECT_TRUE(plain.caller.TargetsDoNothing());
        EXPECT_FALSE(plain.caller.GetDoNothing().needsImmediateResults);
        EXPECT_TRUE(plain.caller.GetDoNothing().allowsParallelMoves);
    }
}

// The edge of a face as a segment from `from` to `to` on the same grid.
void ExpectEdge(const qnvLineSegment& edge, const V& from, const V& to)
{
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
    EXPECT_FALSE(quad.isEmpty);
    for (float z : {1e-7f, std::numeric_limits<float>::quiet_NaN()})
    {
        SCOPED_TRACE(z);
        quad.SetIfFacingDown(V(0, 0), V(1, 0), V(1, 1), V(0, 1), P(7, 7, 7), P(0, 0, z));
        EXPECT_TRUE(quad.isEmpty);
        EXPECT_EQ(P(1, 2, 3), quad.planePoint);
        EXPECT_EQ(P(1, 0, 0), quad.planeNormal);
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
    const double ax = axis.x, ay = axis.y, az = axis.z;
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
    const double rx0 = mx * b - my * a, ry0 = d * v - mz * h, rz0 = d * h + mz * v;
    D2 r{0, 1};
    if (!(std::fabs(rx0) <= 1e-6 && std::fabs(ry0) <= 1e-6))
    {
        const double l = std::sqrt(rx0 * rx0 + ry0 * ry0);
        r = {rx0 / l, ry0 / l};
    }
    const double Mx = rx0 * r.y - ry0 * r.x, My = ry0 * r.y + rx0 * r.x, Mz = rz0;
    (void)Mx;
    const bool flat = std::fabs(Mz) <= 1e-5;
    const double Vx = -h * r.x, Vy = h * r.y, Vz = -v;
    double o = -1, m = 0;
    if (!flat)
    {
        const double q = My / Mz;
        const double X = Vx, Z = Vz * q - Vy, R = X * X + Z * Z;
        if (std::fabs(R) <= 1e-6)
            return false;
        o = Z / std::sqrt(R);
        m = X / std::sqrt(R);
    }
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
    const auto turn = [&r](double x, double y) { return D2{x * r.y + y * r.x, y * r.y - x * r.x}; };
    start = turn(o, m);
    end = turn(-o, -m);
    return true;
}

P Unit(double x, double y, double z)
{
    const double l = std::sqrt(x * x + y * y + z * z);
    return P(float(x / l), float(y / l), float(z / l));
}

TEST(FaceScanningSetUp, ConeBottomCap)
{
    const P centre(1, 2, 3);
    {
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
            const bool against = !d.pointsAlong && !d.isPerpendicular;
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
    EXPECT_GE(compared, 20);
}
} // namespace face_scanning_setup_test
