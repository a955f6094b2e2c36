// OpenMesh's property arrays grow by a copy of a default vector, which g++
// reports once it is inlined here (clang does not); this unit compiles alone.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include "Oracles/LatticeTriangleOracle.h"

#include <qnArdevalCore/meshcut/qnvBoundsTriangleScanner.h>
#include <qnArdevalCore/meshcut/qnvMeshToolSweep.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvListSurface.h>

#include <misc/qnException.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace bounds_triangle_scanner_test
{
using namespace Ardeval;
using P = cadcam::qnTPoint3d<float>;
using Scaling = ArdevalUtil::qnFieldCoordinateScaling;

namespace
{
// One hit in field terms. The height is measured from the surface's base offset, and the normal
// holds its components along the column, row and nail axes of the surface, in that order.
struct Nail
{
    int column;
    // Row in the whole field, not the index among the rows of one division.
    int row;
    float height;
    float normal[3];
};

// The sweep's nail bounds of one scan, read back as the nails it was handed:
// one triangle hits a nail once, so each nail's lowest and highest hit agree.
struct Collector
{
    Collector(qnvExtFieldWorkpiece& stock, int direction, const FieldInterleaving& division)
        : context(stock, direction, division, proxy, qnvMoveIntersection::MoveStamp(), 0.0f)
    {
    }
    Collector(qnvFieldWorkpiece& stock, const FieldInterleaving& division)
        : context(stock, division, qnvMoveIntersection::MoveStamp())
    {
    }
    // Column and field row of every nail hit, with its height and normal.
    std::vector<Nail> Nails() const
    {
        const FieldInterleaving& d = context.GetRowDivision();
        std::vector<Nail> nails;
        for (const auto& item : context.GetBounds())
        {
            const NailBounds& b = item.second;
            // EXPECT and not ASSERT, because a fatal assertion returns without a value and would
            // not compile in a method that returns a vector.
            EXPECT_EQ(b.min, b.max) << "one hit per nail";
            // The key packs column * interleaved count + row within the division. With an
            // interleaved count of 4 and division (3, 1), key 9 gives column 2 and interleaved row
            // 1, which is field row 1 * 3 + 1 = 4.
            const int column = int(item.first / context.GetInterleavedCount());
            const int row = int(item.first % context.GetInterleavedCount()) * d.divisionCount + d.divisionNumber;
            nails.push_back({column, row, b.min, {b.normalMin[0], b.normalMin[1], b.normalMin[2]}});
        }
        return nails;
    }
    std::vector<std::pair<int, int>> Points() const
    {
        std::vector<std::pair<int, int>> points;
        for (const Nail& n : Nails())
            points.emplace_back(n.column, n.row);
        // Sorted by column, then row, as Expected() sorts its list, so that the two vectors can be
        // compared directly whatever order the bounds are iterated in.
        std::sort(points.begin(), points.end());
        return points;
    }
    // Must stay declared before context: members are constructed in declaration order, and the
    // first constructor hands this proxy to the context.
    qnvExtFieldRenderUpdateProxy proxy;
    NailBoundsContext context;
};

// The two overloads share one call shape, so that CheckAgainstOracle can build a collector for
// either workpiece type without knowing which constructor it needs.
Collector CollectorOf(qnvExtFieldWorkpiece& stock, int nail, const FieldInterleaving& division)
{
    return Collector(stock, nail, division);
}
// The nail axis is ignored here: this workpiece's context is built without a direction.
Collector CollectorOf(qnvFieldWorkpiece& stock, int, const FieldInterleaving& division)
{
    return Collector(stock, division);
}

float Along(const P& p, int axis)
{
    return axis == 0 ? p.x : axis == 1 ? p.y : p.z;
}

// Surface d: columns along (d + 1) % 3, rows along (d + 2) % 3.
struct Grid
{
    Scaling u, v;
    // Subtracted from world heights before they are compared with the nail bounds.
    float offset;
    // Nail axis as an index: 0 is x, 1 is y, 2 is z.
    int nail;
};

// The covered nails of the rows in the division, by brute force.
std::vector<std::pair<int, int>> Expected(const P (&t)[3], const Grid& g, const FieldInterleaving& division)
{
    // The axes follow cyclically: nail axis 0 has columns along y and rows along z, nail axis 2
    // has columns along x and rows along y.
    const int cu = (g.nail + 1) % 3, cv = (g.nail + 2) % 3;
    oracle::Point2 q[3];
    // The oracle works on integer lattice points, so the vertices are turned into units of columns
    // and rows. With origin -1 and spacing 0.5, the coordinate 3 becomes (3 + 1) / 0.5 = 8,
    // exactly on column 8.
    for (int k = 0; k < 3; ++k)
        q[k] = {(double(Along(t[k], cu)) - g.u.origin) / g.u.spacing,
                (double(Along(t[k], cv)) - g.v.origin) / g.v.spacing};
    std::vector<std::pair<int, int>> all =
        oracle::CoveredLatticePoints(q[0], q[1], q[2], g.u.count, g.v.count);
    // The oracle covers the full grid, while a scan sees just the rows of its division: with count
    // 3 and number 1, rows 1, 4, 7 and so on are kept.
    std::vector<std::pair<int, int>> kept;
    for (const auto& p : all)
        if (p.second % division.divisionCount == division.divisionNumber)
            kept.push_back(p);
    std::sort(kept.begin(), kept.end());
    return kept;
}

// The triangle's plane height above the offset at the nail.
double PlaneHeight(const P (&t)[3], const Grid& g, int column, int row)
{
    const int cu = (g.nail + 1) % 3, cv = (g.nail + 2) % 3;
    double x[3], y[3], z[3];
    for (int k = 0; k < 3; ++k)
    {
        x[k] = Along(t[k], cu);
        y[k] = Along(t[k], cv);
        z[k] = Along(t[k], g.nail);
    }
    const double px = g.u.origin + column * double(g.u.spacing), py = g.v.origin + row * double(g.v.spacing);
    // Cramer's rule: d is twice the signed area of the projected triangle, a and b are the weights
    // of the second and third vertex. The sign of d cancels, so either winding works, but a
    // triangle seen edge-on would divide by zero. For (0,0), (4,0), (0,4) and a nail at (1,2), d =
    // 16, a = 0.25 and b = 0.5; heights 0, 4, 8 then give 5.
    const double d = (x[1] - x[0]) * (y[2] - y[0]) - (x[2] - x[0]) * (y[1] - y[0]);
    const double a = ((px - x[0]) * (y[2] - y[0]) - (x[2] - x[0]) * (py - y[0])) / d;
    const double b = ((x[1] - x[0]) * (py - y[0]) - (px - x[0]) * (y[1] - y[0])) / d;
    return z[0] + a * (z[1] - z[0]) + b * (z[2] - z[0]) - g.offset;
}

struct ExtFixture
{
    ExtFixture()
    {
        cadcam::qn3dBoundingBox<float> world;
        stock.SetDirectionMode(true);
        // The axes differ in count, spacing and origin, so a mix-up of two axes changes which
        // nails are covered. The nails span x -1 to 6, y 2 to 13 and z 0.5 to 6.5.
        stock.InitializeWorldFromScaling(Scaling(15, 0.5f, 7.0f, -1.0f), Scaling(12, 1.0f, 11.0f, 2.0f),
                                         Scaling(9, 0.75f, 6.0f, 0.5f), world, 1.0f);
    }
    // Reads the scalings back from the surface, so the oracle works on the grid that the stock
    // really has.
    Grid GridOf(int d) const
    {
        const qnvListSurface& s = stock.GetSurface(d);
        return {s.GetScalingU(), s.GetScalingV(), s.GetBaseOffset(), d};
    }
    qnvExtFieldWorkpiece stock;
};

// Random triangles in the world box [lo, hi].
template <class TWorkpiece, class TAxis>
void CheckAgainstOracle(TWorkpiece& stock, const Grid& g, const FieldInterleaving& division, const P& lo,
                        const P& hi, std::mt19937& random)
{
    std::uniform_real_distribution<float> x(lo.x, hi.x), y(lo.y, hi.y), z(lo.z, hi.z);
    // Only the normals depend on the direction.
    const float up[3] = {0.0f, 0.0f, 1.0f};
    const P normals[3] = {P(0, 0, 1), P(0, 0, 1), P(0, 0, 1)};
    // A triangle that misses the nails passes with two empty lists, so the hits are summed over
    // the trials to prove that something was compared.
    std::size_t covered = 0;
    for (int trial = 0; trial < 40; ++trial)
    {
        const P t[3] = {P(x(random), y(random), z(random)), P(x(random), y(random), z(random)),
                        P(x(random), y(random), z(random))};
        // A new collector for each triangle: Nails() expects a single hit per nail, which would no
        // longer hold if bounds of several triangles were gathered in one context.
        Collector collector = CollectorOf(stock, g.nail, division);
        BoundsTriangleScanner<TWorkpiece, TAxis> scanner(collector.context);
        scanner.SetDirection(up);
        scanner.ScanTriangle(t, normals);
        const std::string where = "nail axis " + std::to_string(g.nail) + ", trial " + std::to_string(trial);
        // A failure leaves just this helper; the calling test goes on with its next axis or
        // division.
        ASSERT_EQ(collector.Points(), Expected(t, g, division)) << where;
        const std::vector<Nail> nails = collector.Nails();
        for (const Nail& n : nails)
            ASSERT_NEAR(n.height, PlaneHeight(t, g, n.column, n.row), 1e-3) << where;
        covered += nails.size();
    }
    // The random triangles reach well into the grid.
    EXPECT_GT(covered, 100u) << "nail axis " << g.nail;
}
} // namespace

TEST(BoundsTriangleScanner, ThreeDirectionSurfacesCoverWhatTheOracleCovers)
{
    ExtFixture f;
    std::mt19937 random(17);
    // Reaches past the nails on all sides, so triangles that cross the border of the grid or lie
    // outside it are tried too.
    const P lo(-3, 0, -1), hi(9, 16, 8);
    for (const FieldInterleaving division :
         {FieldInterleaving(1, 0), FieldInterleaving(3, 1), FieldInterleaving(4, 3)})
    {
        // The axis type and the index given to GridOf must name the same nail direction. The
        // generator is shared, so the calls draw different triangles.
        CheckAgainstOracle<qnvExtFieldWorkpiece, X>(f.stock, f.GridOf(0), division, lo, hi, random);
        CheckAgainstOracle<qnvExtFieldWorkpiece, Y>(f.stock, f.GridOf(1), division, lo, hi, random);
        CheckAgainstOracle<qnvExtFieldWorkpiece, Z>(f.stock, f.GridOf(2), division, lo, hi, random);
    }
}

TEST(BoundsTriangleScanner, ThreeAxisFieldCoversWhatTheOracleCovers)
{
    qnvFieldWorkpiece stock;
    stock.Initialize(cadcam::qn3dBoundingBox<float>(P(1, -2, 3), P(7, 5, 9)), 0.5f, false);
    qnvFieldWorkpiece::Scaling x, y, z;
    stock.GetFieldScaling(x, y, z);
    // The nails stand along z, and the height field's base height takes the place of the surface
    // offset.
    const Grid g{x, y, stock.GetHeightField().GetBaseHeight(), 2};
    std::mt19937 random(5);
    for (const FieldInterleaving division : {FieldInterleaving(1, 0), FieldInterleaving(2, 1)})
        CheckAgainstOracle<qnvFieldWorkpiece, Z>(stock, g, division, P(0, -3, 2), P(8, 6, 10), random);
}

// The nail component of a normal is set to zero when its sign is opposite to that of the
// direction's nail component; the other two components stay. A direction without a nail component
// changes nothing.
TEST(BoundsTriangleScanner, NormalAgainstTheDirectionLosesItsNailComponent)
{
    ExtFixture f;
    struct Case
    {
        const char* name;
        P worldNormal;     // the same at every vertex
        float direction;   // nail-axis component of the scan direction
        float expected[3]; // in the X surface's frame (y, z, x)
    };
    // Interpolated normals are not made unit.
    const Case cases[] = {
        {"opposing, normal down", P(-1, 0, 0), 1.0f, {0, 0, 0}},
        {"opposing, normal up", P(1, 0, 1), -1.0f, {0, 1, 0}},
        {"along", P(1, 0, 1), 1.0f, {0, 1, 1}},
        {"along, both down", P(-2, 2, 0), -1.0f, {2, 0, -2}},
        {"direction without nail component", P(-1, 0, 0), 0.0f, {0, 0, -1}},
    };
    // A triangle in the plane x = 3 facing +x, over many nails of the X surface.
    const P t[3] = {P(3, 2, 0.5f), P(3, 13, 0.5f), P(3, 2, 6.5f)};
    for (const Case& c : cases)
    {
        Collector collector(f.stock, 0, FieldInterleaving());
        BoundsTriangleScanner<qnvExtFieldWorkpiece, X> scanner(collector.context);
        // The direction is given in the surface's frame too, so index 2 is the nail axis, which is
        // world x here.
        const float direction[3] = {0.0f, 0.0f, c.direction};
        scanner.SetDirection(direction);
        const P n[3] = {c.worldNormal, c.worldNormal, c.worldNormal};
        scanner.ScanTriangle(t, n);
        const std::vector<Nail> nails = collector.Nails();
        // Without a hit the loop below would check nothing and the case would pass.
        ASSERT_FALSE(nails.empty()) << c.name;
        for (const Nail& nail : nails)
            for (int k = 0; k < 3; ++k)
                ASSERT_NEAR(nail.normal[k], c.expected[k], 1e-6) << c.name << " component " << k;
    }
}

TEST(BoundsTriangleScanner, VertexNormalsAreInterpolatedAsTheyCome)
{
    ExtFixture f;
    Collector collector(f.stock, 2, FieldInterleaving());
    BoundsTriangleScanner<qnvExtFieldWorkpiece, Z> scanner(collector.context);
    const float up[3] = {0.0f, 0.0f, 1.0f};
    scanner.SetDirection(up);
    // Normals tilting from -x to +x along x, not made unit.
    const P t[3] = {P(-1, 2, 1), P(6, 2, 1), P(-1, 13, 1)};
    // The first and third vertex share a normal, so the result depends on the weight of the second
    // vertex alone.
    const P n[3] = {P(-1, 0, 1), P(1, 0, 1), P(-1, 0, 1)};
    scanner.ScanTriangle(t, n);
    const std::vector<Nail> nails = collector.Nails();
    ASSERT_FALSE(nails.empty());
    for (const Nail& nail : nails)
    {
        // Nail positions from the fixture's scalings: x starts at -1 in steps of 0.5, y at 2 in
        // steps of 1. Column 4 lies at x = 1, has weight 2 / 7 and expects nx = -1 + 4 / 7, about
        // -0.43.
        const double x = -1.0 + 0.5 * nail.column, y = 2.0 + nail.row;
        // Barycentric weight of the second vertex: (x + 1) / 7.
        const double nx = -1.0 + 2.0 * (x + 1.0) / 7.0;
        EXPECT_NEAR(nail.normal[0], nx, 1e-5) << x << " " << y;
        EXPECT_NEAR(nail.normal[1], 0.0, 1e-6);
        EXPECT_NEAR(nail.normal[2], 1.0, 1e-6);
    }
    Collector flat(f.stock, 2, FieldInterleaving());
    BoundsTriangleScanner<qnvExtFieldWorkpiece, Z> cancelling(flat.context);
    cancelling.SetDirection(up);
    const P zero[3] = {P(0, 0, 0), P(0, 0, 0), P(0, 0, 0)};
    cancelling.ScanTriangle(t, zero);
    const std::vector<Nail> flatNails = flat.Nails();
    ASSERT_FALSE(flatNails.empty());
    // Scaling to unit length would divide zero by zero here, and the resulting NaN would fail this
    // comparison.
    EXPECT_EQ(flatNails[0].normal[2], 0.0f) << "a zero normal is kept";
}

TEST(BoundsTriangleScanner, RefusesAWorkpieceOfAnotherTypeAndAMissingDirection)
{
    ExtFixture f;
    qnvFieldWorkpiece field;
    field.Initialize(cadcam::qn3dBoundingBox<float>(P(0, 0, 0), P(4, 4, 4)), 1.0f, false);
    Collector onField(field, FieldInterleaving());
    // The constructor itself refuses the context. The extra parentheses keep the comma between the
    // template arguments from splitting the macro's arguments.
    EXPECT_THROW((BoundsTriangleScanner<qnvExtFieldWorkpiece, Y>(onField.context)), misc::qnException);
    Collector onExt(f.stock, 2, FieldInterleaving());
    EXPECT_THROW((BoundsTriangleScanner<qnvFieldWorkpiece, Z>(onExt.context)), misc::qnException);

    BoundsTriangleScanner<qnvExtFieldWorkpiece, Z> scanner(onExt.context);
    EXPECT_EQ(scanner.GetDirection(), nullptr);
    const P t[3] = {P(0, 2, 1), P(5, 2, 1), P(0, 9, 1)};
    // The triangle also stands in for the normals, whose values don't matter because the call
    // throws.
    EXPECT_THROW(scanner.ScanTriangle(t, t), misc::qnException);
    // The refused scan must leave no partial bounds behind.
    EXPECT_TRUE(onExt.context.GetBounds().empty());
}
} // namespace bounds_triangle_scanner_test
