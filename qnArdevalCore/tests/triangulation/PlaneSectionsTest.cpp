// The stock plane sections: the entries per offset (missing planes, their
// order, zero, tiny and long normals), a ring with an island nested, and
// on cut stocks meshed by the render road the contour areas against the
// material the Z nails hold and a point test against the nails.
// OpenMesh's property arrays grow by a copy of a default vector whose
// components are unset, which g++ reports once inlined here.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include "triangulation/CollectTriangleHarness.h"
#include "triangulation/NailNeighbourStocks.h"

#include <qnArdevalCore/engine/qnvRenderTrianglesToOpenMeshConverter.h>
#include <qnArdevalCore/triangulation/qnvPlaneSections.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace plane_sections_test
{
using namespace Ardeval;
using F3 = cadcam::qnTPoint3d<float>;

// A square frame about Z (a torus of four by four quads at 45 degrees):
// outer half-size 4.54, hole half-size 2.54, z within 1.41.
void AddFrame(qnvOpenMesh& mesh)
{
    // Vertex (i, j) is stored at i * n + j, with i counting around Z and j around the tube. The 45
    // degree shift of both angles turns the frame's sides parallel to the axes and makes the
    // tube's inner and outer walls upright, so sections between z = -1.41 and 1.41 have the same
    // outline.
    std::vector<qnvOpenMesh::VertexHandle> v;
    const int n = 4;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
        {
            const double a = 2.0 * M_PI * i / n + M_PI / 4.0, b = 2.0 * M_PI * j / n + M_PI / 4.0;
            v.push_back(mesh.add_vertex(qnvOpenMesh::Point(float((5.0 + 2.0 * std::cos(b)) * std::cos(a)),
                                                           float((5.0 + 2.0 * std::cos(b)) * std::sin(a)),
                                                           float(2.0 * std::sin(b)))));
        }
    // Wraps both indices, so that i + 1 = 4 leads back to 0 and the frame closes on itself without
    // doubled vertices.
    const auto at = [&](int i, int j) { return v[std::size_t(((i + n) % n) * n + (j + n) % n)]; };
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
        {
            // Both triangles share the diagonal from (i, j) to (i + 1, j + 1) and run the same way
            // round, as a consistently oriented mesh needs.
            mesh.add_face(at(i, j), at(i + 1, j), at(i + 1, j + 1));
            mesh.add_face(at(i, j), at(i + 1, j + 1), at(i, j + 1));
        }
}

// A closed box, outward.
void AddBox(qnvOpenMesh& mesh, const F3& lo, const F3& hi)
{
    qnvOpenMesh::VertexHandle v[8];
    // The bits of k choose the corner: bit 0 for x, bit 1 for y and bit 2 for z. Corner 5 is
    // therefore high x, low y, high z.
    for (int k = 0; k < 8; ++k)
        v[k] = mesh.add_vertex(qnvOpenMesh::Point(k & 1 ? hi.x : lo.x, k & 2 ? hi.y : lo.y, k & 4 ? hi.z : lo.z));
    // Seen from outside, the corners of a face run counter-clockwise, which turns the normals
    // outward. Changing the order of one row would flip that face against its neighbours.
    const int faces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    for (const auto& f : faces)
    {
        mesh.add_face(v[f[0]], v[f[1]], v[f[2]]);
        mesh.add_face(v[f[0]], v[f[2]], v[f[3]]);
    }
}

// Shoelace formula on x and y; the absolute value makes the result independent of the contour's
// direction. No closing segment is added, so the last point has to repeat the first. An empty line
// gives 0.
double Area(const cadcam::qn3dPolyLine<float>& line)
{
    double twice = 0.0;
    const auto& p = line.GetPoints();
    for (std::size_t k = 0; k + 1 < p.size(); ++k)
        twice += double(p[k].x) * p[k + 1].y - double(p[k + 1].x) * p[k].y;
    return std::fabs(twice) / 2.0;
}

TEST(PlaneSections, ARingWithAnIslandNests)
{
    qnvOpenMesh mesh;
    AddFrame(mesh);
    AddBox(mesh, F3(-1, -1, -1), F3(1, 1, 1));
    // The height 0.5 cuts both bodies: the frame reaches to 1.41 and the box to 1. The box, of
    // half-size 1, stands free in the hole of half-size 2.54.
    const auto result = SliceMeshByPlanes(mesh, F3(0, 0, 1), {0.5f}, 0.005f);
    ASSERT_EQ(1u, result->size());
    const std::vector<SectionContour>& plane = (*result)[0];
    // One outer contour, with the hole as its child and the island as the child of the hole. Each
    // size is asserted before the next level is indexed.
    ASSERT_EQ(1u, plane.size());
    ASSERT_EQ(1u, plane[0].children.size());
    ASSERT_EQ(1u, plane[0].children[0].children.size());
    EXPECT_TRUE(plane[0].children[0].children[0].children.empty());
    // Largest outside, the island smallest: 2 x 2.
    EXPECT_GT(Area(plane[0].contour), Area(plane[0].children[0].contour));
    EXPECT_NEAR(4.0, Area(plane[0].children[0].children[0].contour), 1e-4);
    for (const F3& p : plane[0].contour.GetPoints())
        EXPECT_NEAR(0.5f, p.z, 1e-4f);
}

TEST(PlaneSections, EntriesFollowTheOffsetsAndTheNormal)
{
    qnvOpenMesh mesh;
    AddFrame(mesh);
    struct Row
    {
        const char* name;
        F3 normal;
        std::vector<float> offsets;
        // The z of each entry's contours; NaN for an empty entry.
        std::vector<float> z;
    };
    // NaN is unequal to everything, itself included, so the loop below has to ask with std::isnan.
    const float none = std::nanf("");
    // A plane holds the points whose dot product with the normal equals the offset. With normal
    // (0, 0, 2), offset -1 gives z = -0.5; with (0, 0, -1), offset 0.5 gives z = -0.5. Offsets -3
    // and 7 miss the frame, yet keep an empty entry so that results and offsets share their index.
    const std::vector<Row> rows = {
        {"unsorted offsets", F3(0, 0, 1), {0.5f, -3.0f, 0.0f, 7.0f, -0.25f}, {0.5f, none, 0.0f, none, -0.25f}},
        {"a normal of length 2", F3(0, 0, 2), {-1.0f, 0.0f, 1.0f}, {-0.5f, 0.0f, 0.5f}},
        {"a downward normal", F3(0, 0, -1), {0.5f}, {-0.5f}},
        {"a zero normal", F3(0, 0, 0), {-1.0f, 0.0f, 1.0f}, {none, none, none}},
        // Too short to scale the offsets by: every plane through the origin.
        {"a normal of squared length 1e-13", F3(0, 0, 3.1622777e-7f), {0.0f, 1e-7f, 5.0f}, {0.0f, 0.0f, 0.0f}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        const auto result = SliceMeshByPlanes(mesh, row.normal, row.offsets, 0.005f);
        ASSERT_EQ(row.offsets.size(), result->size());
        for (std::size_t k = 0; k < row.z.size(); ++k)
        {
            SCOPED_TRACE(k);
            const std::vector<SectionContour>& plane = (*result)[k];
            if (std::isnan(row.z[k]))
            {
                EXPECT_TRUE(plane.empty());
                continue;
            }
            ASSERT_EQ(1u, plane.size());
            // The frame's cut is one outer contour with one hole.
            EXPECT_EQ(1u, plane[0].children.size());
            for (const F3& p : plane[0].contour.GetPoints())
                EXPECT_NEAR(row.z[k], p.z, 1e-3f);
        }
    }
}

// ---------------------------------------------------------------- cut stocks

// The material the Z nails hold at height z, and the test at one nail.
struct NailSection
{
    // Keeps a reference to the stock's own Z surface, so the stock must outlive this object. The
    // third scaling is fetched because the call fills all three, but only x and y are needed to
    // place a nail.
    NailSection(qnvExtFieldWorkpiece& stock, float z) : surface(stock.GetSurface(2)), height(z)
    {
        ArdevalUtil::qnFieldCoordinateScaling s[3];
        stock.GetFieldScaling(s[0], s[1], s[2]);
        x = s[0];
        y = s[1];
    }
    // Counts the surface elements below the height: going up a nail, the elements enter and leave
    // material in turn, so an odd count means inside. With elements at 1 and 4, height 2 has one
    // below and is material, while height 5 has two and is not. A missing nail holds nothing.
    bool InMaterial(std::int32_t i, std::int32_t j) const
    {
        const qnvSurfaceElementList* nail = surface.GetNail(i, j);
        if (nail == nullptr)
            return false;
        std::size_t below = 0;
        for (const qnvSurfaceElement& e : *nail)
            below += e.height + surface.GetBaseOffset() < height ? 1u : 0u;
        return below % 2u == 1u;
    }
    // Each nail in material stands for one lattice cell of x spacing times y spacing, so the
    // result is exact to about one cell along the outline.
    double Area() const
    {
        std::size_t cells = 0;
        for (std::int32_t i = 0; i < surface.GetCountU(); ++i)
            for (std::int32_t j = 0; j < surface.GetCountV(); ++j)
                cells += InMaterial(i, j) ? 1u : 0u;
        return double(cells) * x.spacing * y.spacing;
    }
    const qnvListSurface& surface;
    float height;
    ArdevalUtil::qnFieldCoordinateScaling x, y;
};

// Lists parents before their children, with depth 0 for the outermost. The pointers lead into the
// given tree, which must stay alive and unchanged while the list is in use.
void Flatten(const std::vector<SectionContour>& level, int depth, std::vector<std::pair<const SectionContour*, int>>& out)
{
    for (const SectionContour& c : level)
    {
        out.emplace_back(&c, depth);
        Flatten(c.children, depth + 1, out);
    }
}

// Counts the edges crossed by a ray towards +x. Comparing one end with > on both sides counts a
// corner at exactly height y once and leaves out level edges, so the division by by - ay cannot be
// by zero.
bool Inside(const cadcam::qn3dPolyLine<float>& line, double x, double y)
{
    bool in = false;
    const auto& p = line.GetPoints();
    for (std::size_t k = 0; k + 1 < p.size(); ++k)
    {
        const double ax = p[k].x, ay = p[k].y, bx = p[k + 1].x, by = p[k + 1].y;
        if ((ay > y) != (by > y) && x < ax + (y - ay) / (by - ay) * (bx - ax))
            in = !in;
    }
    return in;
}

double SegmentDistance(const cadcam::qn3dPolyLine<float>& line, double x, double y)
{
    double best = 1e300;
    const auto& p = line.GetPoints();
    for (std::size_t k = 0; k + 1 < p.size(); ++k)
    {
        const double ax = p[k].x, ay = p[k].y, dx = p[k + 1].x - ax, dy = p[k + 1].y - ay;
        const double l2 = dx * dx + dy * dy;
        // The foot of the perpendicular, held between the segment's ends. A segment of length zero
        // takes t = 0 and is measured as a point.
        const double t = l2 > 0.0 ? std::max(0.0, std::min(1.0, ((x - ax) * dx + (y - ay) * dy) / l2)) : 0.0;
        best = std::min(best, std::hypot(x - ax - t * dx, y - ay - t * dy));
    }
    return best;
}

double Length(const cadcam::qn3dPolyLine<float>& line)
{
    double length = 0.0;
    const auto& p = line.GetPoints();
    for (std::size_t k = 0; k + 1 < p.size(); ++k)
        length += std::hypot(double(p[k + 1].x) - p[k].x, double(p[k + 1].y) - p[k].y);
    return length;
}

TEST(PlaneSections, CutStocksAgreeWithTheirZNails)
{
    std::vector<nailneighbourtest::StockCase> stocks;
    stocks.push_back(nailneighbourtest::ZigZagBall(3, 0.1f));
    for (unsigned seed = 1; seed <= 5; ++seed)
        stocks.push_back(nailneighbourtest::RandomCuts(3, 0.1f, seed));
    // A fixed seed, drawn from by all stocks in turn, so a failing sample point comes back on the
    // next run. Adding a stock in front of others shifts their points.
    std::mt19937 random(7);
    for (nailneighbourtest::StockCase& c : stocks)
    {
        SCOPED_TRACE(c.name);
        qnvExtFieldWorkpiece& stock = c.scene->Ext();
        qnvOpenMesh mesh;
        {
            collecttriangletest::PrepareOptions options;
            options.fullResolution = true;
            qnvRenderTrianglesToOpenMeshConverter<qnvOpenMesh> converter(mesh);
            collecttriangletest::Prepare(stock, converter, options);
        }
        // A nearly empty mesh would mean the conversion went wrong, and the comparisons below
        // would say little about the slicing.
        ASSERT_GT(mesh.n_faces(), 1000u);
        std::vector<float> offsets;
        // Heights from 0.537 to about 9.279, none a multiple of 0.1, so the planes keep off the
        // lattice's own layers.
        for (int k = 0; k < 10; ++k)
            offsets.push_back(0.537f + 0.9713f * float(k));
        const auto result = SliceMeshByPlanes(mesh, F3(0, 0, 1), offsets, 0.005f);
        ASSERT_EQ(offsets.size(), result->size());
        for (std::size_t k = 0; k < offsets.size(); ++k)
        {
            SCOPED_TRACE("z = " + std::to_string(offsets[k]));
            const NailSection nails(stock, offsets[k]);
            std::vector<std::pair<const SectionContour*, int>> all;
            Flatten((*result)[k], 0, all);
            double area = 0.0, length = 0.0;
            for (const auto& [contour, depth] : all)
            {
                // Even depths are material and odd depths are holes: a ring with an island counts
                // as outer minus hole plus island.
                area += (depth % 2 == 0 ? 1.0 : -1.0) * Area(contour->contour);
                length += Length(contour->contour);
            }
            // The allowance is a band one cell wide along all contours, because the nails know the
            // outline only to a cell. The small constant leaves room for rounding where a plane
            // has no contours.
            EXPECT_NEAR(nails.Area(), area, length * 0.1 + 1e-9);
            // Points two cells off every contour: inside an odd number of them
            // exactly where the nearest Z nail holds material.
            std::uniform_real_distribution<double> at(-1.0, 21.0);
            for (int s = 0; s < 200; ++s)
            {
                const double x = at(random), y = at(random);
                bool near = false;
                int inside = 0;
                for (const auto& entry : all)
                {
                    near = near || SegmentDistance(entry.first->contour, x, y) <= 0.2;
                    inside += Inside(entry.first->contour, x, y) ? 1 : 0;
                }
                // Close to a contour the nearest nail may stand on its other side: rounding moves
                // the point by up to 0.05 in x and in y. The 0.2 kept clear is well beyond that.
                if (near)
                    continue;
                const std::int32_t i = std::int32_t(std::lround((x - nails.x.origin) / nails.x.spacing));
                const std::int32_t j = std::int32_t(std::lround((y - nails.y.origin) / nails.y.spacing));
                // The nesting shows here as a count: 1 in the ring is material, 2 in its hole is
                // empty and 3 on the island is material again.
                EXPECT_EQ(nails.InMaterial(i, j), inside % 2 == 1) << x << ", " << y;
            }
        }
    }
}
} // namespace plane_sections_test
