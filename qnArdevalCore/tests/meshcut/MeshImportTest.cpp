// The parallel mesh import into the list surfaces and the three-direction
// stock: boundary nails of the mesh box, the thread copies and their merge,
// cancellation, worker failures, the memory check, the open-bottom closing,
// and every nail against a ray cast through the mesh.
#include "Oracles/MeshRayOracle.h"
#include "StockLogTestSupport.h"
#include "StockTestSupport.h"

#include <qnArdevalCore/engine/qnDravikArdeval.h>
#include <qnArdevalCore/meshcut/qnvMeshImport.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvListSurface.h>

#include <mesh/qnTMesh.h>
#include <misc/qnException.h>

#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace mesh_import_test
{
using Ardeval::qnvExtFieldWorkpiece;
using Ardeval::qnvListSurface;
using Ardeval::qnvSurfaceElementList;
using P = cadcam::qnTPoint3d<float>;
using Mesh = cadcam::qnTMesh<float>;

// A triangle soup with normals from the corner order.
class MeshBuilder
{
public:
    // Three fresh points go in for each triangle, so corners are not shared between neighbours and
    // a later edit to one triangle cannot bend another. Indices come from the point count and not
    // the triangle count, so Add still works after the triangle list was shuffled or shortened.
    void Add(const P& a, const P& b, const P& c)
    {
        const P n = (b - a).Cross(c - a);
        const float l = std::sqrt(n.Dot(n));
        const auto i = static_cast<std::uint32_t>(m_points.size());
        m_points.push_back(a);
        m_points.push_back(b);
        m_points.push_back(c);
        // A triangle without area has l = 0 and gets a zero normal; dividing by l would give NaN
        // components.
        m_triangles.emplace_back(i, i + 1, i + 2, l > 0.0f ? n * (1.0f / l) : P(0, 0, 0));
    }
    // The corners run around the outline in order and the split follows the diagonal a-c. Both
    // halves keep the winding, so a flat quad has one normal, while a bent one from Grid gets two
    // slightly different ones.
    void Quad(const P& a, const P& b, const P& c, const P& d)
    {
        Add(a, b, c);
        Add(a, c, d);
    }
    // Outward when `outward`, else the faces of a cavity.
    void Box(const P& lo, const P& hi, bool outward = true, bool bottom = true)
    {
        // Corners 0 to 3 go around the bottom counter-clockwise seen from above, and corner k + 4
        // lies straight above corner k.
        const P v[8] = {P(lo.x, lo.y, lo.z), P(hi.x, lo.y, lo.z), P(hi.x, hi.y, lo.z), P(lo.x, hi.y, lo.z),
                        P(lo.x, lo.y, hi.z), P(hi.x, lo.y, hi.z), P(hi.x, hi.y, hi.z), P(lo.x, hi.y, hi.z)};
        // Bottom, top, low y, high y, high x, low x, each wound so that Add yields the outward
        // normal. The bottom must stay first for the skip below, and the top second: the tent test
        // relies on it when it erases the leading triangles.
        const int faces[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {2, 3, 7, 6}, {1, 2, 6, 5}, {0, 4, 7, 3}};
        for (int f = 0; f < 6; ++f)
        {
            if (f == 0 && !bottom)
                continue;
            const int* q = faces[f];
            // Swapping the second and fourth corner reverses the winding, which turns the normals
            // towards the inside of the box, as the wall of a cavity needs.
            if (outward)
                Quad(v[q[0]], v[q[1]], v[q[2]], v[q[3]]);
            else
                Quad(v[q[0]], v[q[3]], v[q[2]], v[q[1]]);
        }
    }
    // A grid of (u, v) in [0, 1]^2 mapped by f, wrapping in both (closed surface).
    void Grid(int nu, int nv, const std::function<P(double, double)>& f)
    {
        // The last cell evaluates f at exactly 1, so f has to return the same points at 0 and 1
        // for the seam to close. The result is 2 * nu * nv triangles, 2304 for the 48 by 24 torus.
        for (int i = 0; i < nu; ++i)
            for (int j = 0; j < nv; ++j)
            {
                const double u0 = double(i) / nu, u1 = double(i + 1) / nu;
                const double v0 = double(j) / nv, v1 = double(j + 1) / nv;
                Quad(f(u0, v0), f(u1, v0), f(u1, v1), f(u0, v1));
            }
    }
    // The builder stays unchanged, so one builder can supply the mesh and, through Soup, the
    // matching reference triangles.
    Mesh Build() const { return Mesh(m_points, m_triangles, measures::qnUnitsFactory::Millimeters); }
    // The corners are the rounded float points that also go into the mesh, so the ray cast and the
    // import see the same facets and not the ideal curved shape. Indices are not range-checked
    // here, so a builder with a broken index must not be passed through.
    std::vector<oracle::Triangle3> Soup() const
    {
        std::vector<oracle::Triangle3> out;
        for (const auto& t : m_triangles)
        {
            oracle::Triangle3 tri;
            for (int k = 0; k < 3; ++k)
            {
                const P& p = m_points[t.indices[k]];
                tri[k] = {p.x, p.y, p.z};
            }
            out.push_back(tri);
        }
        return out;
    }
    // Writable on purpose: tests overwrite a normal, shuffle or erase triangles and plant a bad
    // index before calling Build. Erased triangles leave their points behind in m_points.
    Mesh::TriangleVector& Triangles() { return m_triangles; }

private:
    Mesh::PointVector m_points;
    Mesh::TriangleVector m_triangles;
};

constexpr double kPi = 3.14159265358979323846;

// u turns around the Z axis and v around the tube, with w the distance from the axis. R = 2.6 and
// r = 1.1 give w between 1.5 and 3.7, so the hole stays open; r must stay below R. Quad's corner
// order makes the normals point out of the tube.
MeshBuilder Torus(const P& c, float R, float r)
{
    MeshBuilder b;
    b.Grid(48, 24,
           [&](double u, double v)
           {
               const double a = 2 * kPi * u, t = 2 * kPi * v;
               const double w = R + r * std::cos(t);
               return P(float(c.x + w * std::cos(a)), float(c.y + w * std::sin(a)), float(c.z + r * std::sin(t)));
           });
    return b;
}

// v runs from the south pole (z = c.z - r) to the north pole. Grid would not do here, because at
// both poles a whole row of corners falls onto one point and half of that row's triangles would
// have no area.
MeshBuilder Sphere(const P& c, float r)
{
    MeshBuilder b;
    const int nu = 40, nv = 20;
    const auto at = [&](double u, double v)
    {
        const double a = 2 * kPi * u, t = kPi * v;
        return P(float(c.x + r * std::sin(t) * std::cos(a)), float(c.y + r * std::sin(t) * std::sin(a)),
                 float(c.z - r * std::cos(t)));
    };
    for (int i = 0; i < nu; ++i)
        for (int j = 0; j < nv; ++j)
        {
            const double u0 = double(i) / nu, u1 = double(i + 1) / nu;
            const double v0 = double(j) / nv, v1 = double(j + 1) / nv;
            // This half has its edge along v0, which shrinks to a point in the first row, so it is
            // left out there.
            if (j > 0)
                b.Add(at(u0, v0), at(u1, v0), at(u1, v1));
            // The other half has its edge along v1 and is left out in the last row. Together that
            // makes 2 * 40 * 20 - 2 * 40 = 1520 triangles.
            if (j + 1 < nv)
                b.Add(at(u0, v0), at(u1, v1), at(u0, v1));
        }
    return b;
}

// Three fresh surfaces of one grid: origin o, spacing h, n nodes per axis.
struct Surfaces
{
    explicit Surfaces(const P& o, float h, int n)
    {
        const float c[3] = {o.x, o.y, o.z};
        for (int d = 0; d < 3; ++d)
        {
            // The axes rotate with the direction: the X surface has U = Y and V = Z, the Y surface
            // U = Z and V = X, the Z surface U = X and V = Y. Code that turns node indices into
            // coordinates has to follow this order. The nail length spans the same n - 1 steps as
            // the grid, 8.125 for 66 nodes at 0.125.
            s[d] = std::make_unique<qnvListSurface>(Ardeval::qnvCoordinateSelector(static_cast<std::uint32_t>(d)));
            s[d]->Initialize(stocktest::Axis(n, h, c[(d + 1) % 3]), stocktest::Axis(n, h, c[(d + 2) % 3]), c[d],
                             h * float(n - 1));
        }
    }
    qnvListSurface& operator[](int d) { return *s[d]; }
    void Rasterize(const Mesh& mesh, int threads, qnIProgressHandlerBase* handler = nullptr)
    {
        Ardeval::RasterizeMeshToListSurfaces(mesh, *s[0], *s[1], *s[2], handler, threads);
    }
    // Kept apart from Rasterize so that tests can look at the cells both before and after the
    // repair. The ray cast comparison on these surfaces needs it first, since it expects sorted
    // entry and exit pairs.
    void Repair()
    {
        for (auto& surface : s)
            surface->RepairNails(2);
    }
    std::unique_ptr<qnvListSurface> s[3];
};

// Reads through GetNail, so a node on the shared default nail contributes that nail's heights like
// any other. Normals are not included, and two results are comparable only for surfaces of the
// same grid.
std::vector<std::vector<float>> AllHeights(const qnvListSurface& s)
{
    std::vector<std::vector<float>> out;
    for (int j = 0; j < s.GetCountV(); ++j)
        for (int i = 0; i < s.GetCountU(); ++i)
        {
            std::vector<float> h;
            for (const auto& e : *s.GetNail(i, j))
                h.push_back(e.height);
            out.push_back(h);
        }
    return out;
}

// Counts elements in cells that a node has for itself. Shared sentinel cells count as zero even
// when they hold elements, so 0 can also mean a surface covered by its default nail.
std::size_t PrivateElements(const qnvListSurface& s)
{
    std::size_t n = 0;
    for (const qnvSurfaceElementList* cell : s.GetCells())
        n += s.IsSentinel(cell) ? 0 : cell->size();
    return n;
}

// Every nail of the three directions against the ray cast (crossings sorted,
// inside by parity); nails within 1e-3 of a grazing crossing are left out.
int ExpectNailsMatchTheRayCast(const std::function<const qnvSurfaceElementList&(int, int, int)>& nail,
                               const std::function<const qnvListSurface&(int)>& surface,
                               const std::vector<oracle::Triangle3>& soup)
{
    // Counts compared nails that hold material. Callers demand a minimum, otherwise a grid that
    // misses the mesh or a run of skipped nails would pass without testing anything.
    int checked = 0;
    for (int d = 0; d < 3; ++d)
    {
        const qnvListSurface& s = surface(d);
        for (int i = 0; i < s.GetCountU(); ++i)
            for (int j = 0; j < s.GetCountV(); ++j)
            {
                const double u = s.GetScalingU().GetCoordinate(i), v = s.GetScalingV().GetCoordinate(j);
                const oracle::Intervals expected = oracle::RayIntervals(soup, d, u, v, 0.0);
                // A solid piece or a gap thinner than 1e-3, such as 1.0000 to 1.0005, may be hit
                // in double and missed in float, so the number of crossings is not dependable
                // there. A ray that the oracle finds empty is not skipped: its nail must be empty
                // too.
                bool grazing = false;
                for (std::size_t k = 0; k < expected.size(); ++k)
                    grazing = grazing || expected[k].second - expected[k].first < 1e-3 ||
                              (k > 0 && expected[k].first - expected[k - 1].second < 1e-3);
                if (grazing)
                    continue;
                const qnvSurfaceElementList& n = nail(d, i, j);
                EXPECT_EQ(2 * expected.size(), n.size()) << d << " " << i << " " << j;
                // EXPECT_EQ does not stop the test, so a nail of the wrong size has to be skipped
                // before the loop below indexes into it.
                if (n.size() != 2 * expected.size())
                    continue;
                // Element 2k enters the material and 2k + 1 leaves it, in rising order. Heights
                // are relative to the base offset, which is added back. Component 2 of the normal
                // lies along the nail in all three directions, hence negative at entries and
                // positive at exits. The tolerance is 1e-5 on a face square to the nail, 2e-5 at a
                // component of 0.5, and at most 1e-4 because of the floor of 0.1.
                for (std::size_t k = 0; k < expected.size(); ++k)
                {
                    // A float answer's error grows as the nail grazes the face.
                    const auto tolerance = [&](std::size_t e)
                    { return 1e-5 / std::max(0.1, double(std::fabs(n[e].vertexData.normal[2]))); };
                    EXPECT_NEAR(expected[k].first, s.GetBaseOffset() + n[2 * k].height, tolerance(2 * k))
                        << d << " " << i;
                    EXPECT_NEAR(expected[k].second, s.GetBaseOffset() + n[2 * k + 1].height, tolerance(2 * k + 1))
                        << d << " " << i;
                    EXPECT_LT(n[2 * k].vertexData.normal[2], 0.0f);
                    EXPECT_GT(n[2 * k + 1].vertexData.normal[2], 0.0f);
                }
                checked += expected.empty() ? 0 : 1;
            }
    }
    return checked;
}

TEST(MeshImport, EveryNailMatchesTheRayCastForOneAndEightThreads)
{
    struct Case
    {
        const char* what;
        MeshBuilder mesh;
    };
    MeshBuilder cavity;
    cavity.Box(P(0.5f, 0.5f, 0.5f), P(7.5f, 6.5f, 5.5f));
    // A Z nail through both boxes, say at x = 3, y = 3, must come out as two pieces, 0.5 to 2.0
    // and 4.0 to 5.5, which is four elements.
    cavity.Box(P(2.5f, 2.5f, 2.0f), P(5.0f, 4.5f, 4.0f), false);
    MeshBuilder part = Sphere(P(4.1f, 3.9f, 3.2f), 3.0f);
    const std::vector<Case> cases = {
        {"torus", Torus(P(4.03f, 3.97f, 3.01f), 2.6f, 1.1f)}, {"sphere", part}, {"box with a cavity", cavity}};
    for (const Case& c : cases)
    {
        const Mesh mesh = c.mesh.Build();
        for (int threads : {1, 8})
        {
            SCOPED_TRACE(std::string(c.what) + ", threads " + std::to_string(threads));
            // The odd origin keeps grid lines off the box planes at 0.5, 2.5 and so on, where
            // inside or outside would hang on rounding. The 66 nodes reach past 8.1 and so cover
            // all three shapes.
            Surfaces s(P(0.0123f, 0.0271f, 0.0197f), 0.125f, 66);
            s.Rasterize(mesh, threads);
            s.Repair();
            const int checked = ExpectNailsMatchTheRayCast(
                [&](int d, int i, int j) -> const qnvSurfaceElementList& { return *s[d].GetNail(i, j); },
                [&](int d) -> const qnvListSurface& { return s[d]; }, c.mesh.Soup());
            EXPECT_GT(checked, 3000);
        }
    }
}

TEST(MeshImport, BoxFacesBecomeBoundaryNailsAndThreadCountsAgree)
{
    MeshBuilder box;
    // The corners fall between the 0.1 nodes, so no nail runs inside a box face. The triangle
    // added next stays within these bounds, so the faces still coincide with the bounding box of
    // the mesh.
    box.Box(P(1.03f, 1.07f, 1.01f), P(5.02f, 4.04f, 3.06f));
    // A triangle in x = 3 inside the box reaches the X nails only.
    box.Add(P(3, 1.5f, 1.5f), P(3, 3.5f, 1.5f), P(3, 1.5f, 2.5f));
    const Mesh mesh = box.Build();
    Surfaces one(P(0, 0, 0), 0.1f, 62), four(P(0, 0, 0), 0.1f, 62);
    one.Rasterize(mesh, 1);
    four.Rasterize(mesh, 4);
    // No cap element is stored: the covered X nails share the default nail,
    // apart from those the inner triangle crosses.
    const qnvListSurface& x = one[0];
    int shared = 0, crossed = 0;
    for (int i = 0; i < x.GetCountU(); ++i)
        for (int j = 0; j < x.GetCountV(); ++j)
        {
            const float y = x.GetScalingU().GetCoordinate(i), z = x.GetScalingV().GetCoordinate(j);
            const bool inside = y > 1.07f && y < 4.04f && z > 1.01f && z < 3.06f;
            const qnvSurfaceElementList* nail = x.GetNail(i, j);
            if (!inside)
            {
                EXPECT_TRUE(nail->empty());
                continue;
            }
            if (nail == x.GetDefaultNail())
                ++shared;
            else
            {
                ++crossed;
                // The two box faces plus the inner triangle. The odd count is expected, since the
                // repair has not run yet.
                EXPECT_EQ(3u, nail->size());
            }
        }
    // 30 nodes in y (1.1 to 4.0) by 20 in z (1.1 to 3.0) lie inside, so the two counters add up to
    // 600.
    EXPECT_GT(shared, 500);
    EXPECT_GT(crossed, 50);
    // The inner triangle is edge-on to the Y and Z nails and adds no crossing, so these surfaces
    // need nothing beyond their shared nails.
    for (int d : {1, 2})
        EXPECT_EQ(0u, PrivateElements(one[d])) << d;
    EXPECT_EQ(2u, x.GetDefaultNail()->size());
    EXPECT_FLOAT_EQ(1.03f, (*x.GetDefaultNail())[0].height);
    EXPECT_FLOAT_EQ(5.02f, (*x.GetDefaultNail())[1].height);

    // The threads' crossings arrive in any order; after the repair the cells agree.
    one.Repair();
    four.Repair();
    for (int d = 0; d < 3; ++d)
    {
        SCOPED_TRACE(d);
        EXPECT_EQ(AllHeights(one[d]), AllHeights(four[d]));
    }
}

TEST(MeshImport, ZeroNormalIsKeptAndNestedCallsRunOnOneCopy)
{
    MeshBuilder flat;
    flat.Add(P(1, 1, 2), P(4, 1, 2.5f), P(1, 4, 2.2f));
    // Overwrites the computed normal although the corners span a real area. The crossing therefore
    // has to come from the corners, and the stored normal must pass through without being
    // recomputed.
    flat.Triangles()[0].normal = P(0, 0, 0);
    const Mesh mesh = flat.Build();
    Surfaces s(P(0, 0, 0), 0.25f, 21);
    s.Rasterize(mesh, 2);
    // Node (6, 6) lies at x = y = 1.5, inside the triangle's outline. The sheet is open, so the
    // nail holds a single crossing, and it is read without a repair.
    const qnvSurfaceElementList& nail = *s[2].GetNail(6, 6);
    ASSERT_EQ(1u, nail.size());
    for (float n : nail[0].vertexData.normal)
        EXPECT_EQ(0.0f, n);

    MeshBuilder torus = Torus(P(3, 3, 3), 2, 0.8f);
    const Mesh closed = torus.Build();
    Surfaces plain(P(0, 0, 0), 0.2f, 31);
    plain.Rasterize(closed, 4);
    // The surfaces are created before the parallel loop, so its threads only read the vector and
    // each iteration fills its own set; the mesh is shared for reading. The comparison waits until
    // the loop is over and needs no repair, as the torus has no cap triangles.
    std::vector<std::unique_ptr<Surfaces>> nested;
    for (int t = 0; t < 2; ++t)
        nested.push_back(std::make_unique<Surfaces>(P(0, 0, 0), 0.2f, 31));
#pragma omp parallel for num_threads(2)
    for (int t = 0; t < 2; ++t)
        nested[static_cast<std::size_t>(t)]->Rasterize(closed, 4);
    for (const auto& n : nested)
        for (int d = 0; d < 3; ++d)
            EXPECT_EQ(AllHeights(plain[d]), AllHeights((*n)[d])) << d;
}

// Without cap triangles the merge keeps each cell's crossings in triangle
// order, so any thread count gives the one-thread cells element for element.
// The shuffled torus has every thread reach every row, a few columns of
// each; the sphere behind it in order has the rows shared by few threads.
TEST(MeshImport, ThreadCopiesMergeIntoTheOneThreadCellsBeforeTheRepair)
{
    MeshBuilder soup = Torus(P(3.03f, 2.97f, 3.01f), 2.1f, 0.9f);
    // A fixed seed keeps the triangle order the same from run to run, so a failure can be
    // repeated.
    std::mt19937 random(7);
    std::shuffle(soup.Triangles().begin(), soup.Triangles().end(), random);
    const MeshBuilder sphere = Sphere(P(3.1f, 2.9f, 3.2f), 1.7f);
    const Mesh sphereMesh = sphere.Build();
    // Appended after the shuffle so that the sphere keeps its row-by-row order at the end of the
    // list. Add recomputes the normals from the corners.
    for (std::uint64_t t = 0; t < sphereMesh.GetNumberOfTriangles(); ++t)
        soup.Add(sphereMesh.GetTriangleCorner(t, 0), sphereMesh.GetTriangleCorner(t, 1),
                 sphereMesh.GetTriangleCorner(t, 2));
    const Mesh mesh = soup.Build();
    Surfaces one(P(0.011f, 0.013f, 0.017f), 0.1f, 61);
    one.Rasterize(mesh, 1);
    for (int threads : {2, 3, 8})
    {
        Surfaces many(P(0.011f, 0.013f, 0.017f), 0.1f, 61);
        many.Rasterize(mesh, threads);
        for (int d = 0; d < 3; ++d)
        {
            SCOPED_TRACE("threads " + std::to_string(threads) + ", direction " + std::to_string(d));
            int differing = 0, filled = 0;
            for (int j = 0; j < one[d].GetCountV(); ++j)
                for (int i = 0; i < one[d].GetCountU(); ++i)
                {
                    const qnvSurfaceElementList& a = *one[d].GetNail(i, j);
                    const qnvSurfaceElementList& b = *many[d].GetNail(i, j);
                    filled += a.empty() ? 0 : 1;
                    // Being a sentinel must match as well: a private empty cell in place of the
                    // shared one counts as a difference. Sizes are compared first, so the loop
                    // never reads past the shorter cell. Heights and normals must be bit-for-bit
                    // equal in value, without tolerance, because both runs cut the same triangles.
                    bool same = a.size() == b.size() && one[d].IsSentinel(&a) == many[d].IsSentinel(&b);
                    for (std::size_t k = 0; same && k < a.size(); ++k)
                        same = a[k].height == b[k].height &&
                               std::equal(std::begin(a[k].vertexData.normal), std::end(a[k].vertexData.normal),
                                          std::begin(b[k].vertexData.normal));
                    differing += same ? 0 : 1;
                }
            EXPECT_EQ(0, differing);
            EXPECT_GT(filled, 500);
        }
    }
}

class AbortingProgress final : public qnDravikArdevalProgressHandler
{
public:
    void SetJobType(std::int32_t type) override { jobType = type; }
    // Reports no abort until the import first advances the position, so the cancellation falls
    // into work already begun. Reset and SetAborted leave the position alone, which keeps the
    // abort in force afterwards.
    bool IsAborted() override { return position > 0; }
    void SetAborted(bool) override {}
    void SetStepCount(std::uint32_t) override {}
    std::uint32_t SetPos(std::uint32_t p) override { return position = p; }
    std::uint32_t Step(std::uint32_t c) override { return position += c; }
    void Reset() override {}
    std::uint32_t position = 0;
    std::int32_t jobType = 0;
};

// Returns an empty string when nothing is thrown, so comparing with the expected text also proves
// that the call threw. Exceptions of other types pass through and fail the test.
std::string MessageOf(const std::function<void()>& call)
{
    try
    {
        call();
    }
    catch (const misc::qnException& e)
    {
        return e.GetMessage().ToStdString();
    }
    return "";
}

// Tests that read the log need the fixture. GoogleTest does not allow TEST and TEST_F in one
// suite, hence a name different from MeshImport.
class MeshImportLog : public stocktest::StockLogTest
{
};

TEST_F(MeshImportLog, CancelAndWorkerFailuresLeaveTheSurfacesWithoutRasterisedElements)
{
    const Mesh mesh = Sphere(P(3, 3, 3), 2.5f).Build();
    {
        Surfaces s(P(0, 0, 0), 0.1f, 61);
        AbortingProgress progress;
        EXPECT_EQ("User canceled.", MessageOf([&] { s.Rasterize(mesh, 4, &progress); }));
        for (int d = 0; d < 3; ++d)
            EXPECT_EQ(0u, PrivateElements(s[d])) << d;
    }
    {
        // A corner index beyond the points fails on its worker.
        MeshBuilder broken = Sphere(P(3, 3, 3), 2.5f);
        // The sphere has 1520 triangles with three points each, 4560 in all, so index 100000 is
        // well out of range.
        broken.Triangles()[5].indices[1] = 100000;
        Surfaces s(P(0, 0, 0), 0.1f, 61);
        const std::string message = MessageOf([&] { s.Rasterize(broken.Build(), 4); });
        // Position 0 means that the message starts with this prefix, which the cancellation above
        // does not carry.
        EXPECT_EQ(0u, message.find("Exceptions in OpenMP section:")) << message;
        for (int d = 0; d < 3; ++d)
        {
            EXPECT_EQ(0u, PrivateElements(s[d])) << d;
            // Stricter than the count above, which would also accept the default nail: each cell
            // must be back on the surface's empty nail.
            for (const qnvSurfaceElementList* cell : s[d].GetCells())
                EXPECT_EQ(s[d].GetEmptyNail(), cell);
        }
    }
    {
        // Over the memory limit the copies stop at their first check.
        ShowDebugMessages(false, "MaxMemoryLoad=0\n");
        // A fine grid of 301 by 301 nodes per direction gives the copies enough elements to reach
        // a memory check.
        Surfaces s(P(0, 0, 0), 0.02f, 301);
        const std::string message = MessageOf([&] { s.Rasterize(mesh, 2); });
        EXPECT_EQ(0u, message.find("Exceptions in OpenMP section:")) << message;
        EXPECT_NE(std::string::npos, message.find("Memory critically low.")) << message;
        bool named = false;
        // The match includes the full function name, so renaming addElement or moving it out of
        // its class or namespace breaks this check.
        for (const std::string& line : LogLines())
            named = named || line.find("Called from: `anonymous-namespace'::ListSurfaceCopy::addElement") !=
                                 std::string::npos;
        EXPECT_TRUE(named);
    }
}

// The switches are set before InitializeFromGeometry, since that call imports the mesh. The stock
// receives its own copy of the mesh, so the caller's may go away.
std::unique_ptr<qnvExtFieldWorkpiece> Stock(const Mesh& mesh, float precision, bool closeBottom, bool smoothing)
{
    auto stock = std::make_unique<qnvExtFieldWorkpiece>();
    stock->SetDirectionMode(true);
    stock->SetCloseOpenZBottom(closeBottom);
    stock->SetSmoothing(smoothing);
    auto shared = misc::qnAutoPointer<Mesh>(new Mesh(mesh));
    stock->InitializeFromGeometry(Ardeval::qnvInitStockMesh(shared), 0.0f, qnvExtFieldWorkpiece::Box(), precision,
                                  qnvExtFieldWorkpiece::Box());
    return stock;
}

TEST_F(MeshImportLog, OpenBottomIsClosedOnRequestAndLogged)
{
    ShowDebugMessages();
    // Walls and a ridge roof, no floor.
    MeshBuilder tent;
    tent.Box(P(1, 1, 1), P(5, 4, 3), true, false);
    auto& triangles = tent.Triangles();
    // Box skipped the bottom, so the first two triangles are the top face.
    triangles.erase(triangles.begin(), triangles.begin() + 2); // the flat roof goes
    const P a(1, 1, 3), b(5, 1, 3), c(5, 4, 3), d(1, 4, 3), ridge0(1, 2.5f, 4), ridge1(5, 2.5f, 4);
    // The roof rises from z = 3 at the walls to z = 4 along y = 2.5. The two slopes and the two
    // gables at x = 1 and x = 5 leave the floor as the only opening.
    tent.Quad(a, b, ridge1, ridge0);
    tent.Quad(c, d, ridge0, ridge1);
    tent.Add(a, ridge0, d);
    tent.Add(b, c, ridge1);
    const Mesh mesh = tent.Build();
    const auto closed = Stock(mesh, 0.1f, true, false);
    std::vector<std::string> lines = LogLines();
    EXPECT_NE(lines.end(), std::find(lines.begin(), lines.end(), "Detected open Z-bottom => closing."));
    const qnvListSurface& z = closed->GetSurface(2);
    int full = 0;
    for (int i = 0; i < z.GetCountU(); ++i)
        for (int j = 0; j < z.GetCountV(); ++j)
        {
            const float x = z.GetScalingU().GetCoordinate(i), y = z.GetScalingV().GetCoordinate(j);
            // Nodes within 0.01 of a wall are left out, because their nails may run along the wall
            // itself.
            if (x < 1.01f || x > 4.99f || y < 1.01f || y > 3.99f)
                continue;
            const qnvSurfaceElementList& nail = *z.GetNail(i, j);
            ASSERT_EQ(2u, nail.size());
            // The floor has to appear at z = 1, where the walls end, although no triangle lies
            // there. The roof follows from y: 4 at y = 2.5, and 3 + 0.5 / 1.5 = 3.333 at y = 1.5.
            EXPECT_NEAR(1.0f, z.GetBaseOffset() + nail[0].height, 1e-5f);
            EXPECT_NEAR(3.0f + (1.5f - std::fabs(y - 2.5f)) / 1.5f, z.GetBaseOffset() + nail[1].height, 1e-4f);
            ++full;
        }
    EXPECT_GT(full, 1000);

    // Without clearing, the line logged by the first stock would still be found.
    ClearLog();
    const auto open = Stock(mesh, 0.1f, false, false);
    lines = LogLines();
    EXPECT_EQ(lines.end(), std::find(lines.begin(), lines.end(), "Detected open Z-bottom => closing."));

    ClearLog();
    // Closing is requested but the mesh is already closed, so the message must depend on the mesh
    // and not on the switch alone.
    MeshBuilder sphere = Sphere(P(3, 3, 3), 2);
    Stock(sphere.Build(), 0.1f, true, false);
    lines = LogLines();
    EXPECT_EQ(lines.end(), std::find(lines.begin(), lines.end(), "Detected open Z-bottom => closing."));
}

TEST(MeshImport, StockImportMatchesTheRayCastAndSmoothingInterpolatesNormals)
{
    MeshBuilder sphere = Sphere(P(3.01f, 2.98f, 3.03f), 2.2f);
    const Mesh mesh = sphere.Build();
    const auto flat = Stock(mesh, 0.1f, true, false);
    const auto smooth = Stock(mesh, 0.1f, true, true);
    for (const qnvExtFieldWorkpiece* stock : {flat.get(), smooth.get()})
    {
        // Both stocks have to pass the same check, so smoothing may change normals but not heights
        // or the number of crossings.
        const int checked = ExpectNailsMatchTheRayCast(
            [&](int d, int i, int j) -> const qnvSurfaceElementList& { return *stock->GetSurface(d).GetNail(i, j); },
            [&](int d) -> const qnvListSurface& { return stock->GetSurface(d); }, sphere.Soup());
        EXPECT_GT(checked, 1500);
    }
    // The smoothed normals vary within a face: more distinct normals than faces reach.
    int differing = 0;
    const qnvListSurface& a = flat->GetSurface(2);
    const qnvListSurface& b = smooth->GetSurface(2);
    // Both stocks come from the same mesh and precision, so equal cell indices mean the same nail.
    // Element 1 of a two-element nail is its upper end.
    for (std::size_t k = 0; k < a.GetCells().size(); ++k)
    {
        const qnvSurfaceElementList& na = *a.GetCells()[k];
        const qnvSurfaceElementList& nb = *b.GetCells()[k];
        if (na.size() != 2 || nb.size() != 2)
            continue;
        differing += std::fabs(na[1].vertexData.normal[0] - nb[1].vertexData.normal[0]) > 1e-3f;
    }
    EXPECT_GT(differing, 100);
}
// The 3-axis stock: the mesh stock is the highest crossing of every nail;
// Max raises an emptied field, Min lowers a full one to the lowest crossing.
TEST(MeshImport, ThreeAxisNailsTakeTheHighestOrLowestCrossing)
{
    MeshBuilder torus = Torus(P(4.03f, 3.97f, 3.01f), 2.6f, 1.1f);
    const Mesh mesh = torus.Build();
    const auto soup = torus.Soup();
    Ardeval::qnvFieldWorkpiece stock;
    stock.InitializeFromGeometry(Ardeval::qnvInitStockMesh(misc::qnAutoPointer<Mesh>(new Mesh(mesh))), 0.0f,
                                 Ardeval::qnvFieldWorkpiece::Box(), 0.1f, Ardeval::qnvFieldWorkpiece::Box());
    const Ardeval::qnvHeightField2d& field = stock.GetHeightField();
    // Compares covered nodes only; nodes beside the torus or in its hole are passed over. The
    // highest crossing is the end of the last interval, the lowest the start of the first. The
    // returned count guards against a check that compared nothing.
    const auto check = [&](bool highest)
    {
        int covered = 0;
        for (int j = 0; j < field.GetCountY(); ++j)
            for (int i = 0; i < field.GetCountX(); ++i)
            {
                const double x = field.GetScalingX().GetCoordinate(i), y = field.GetScalingY().GetCoordinate(j);
                const oracle::Intervals hits = oracle::RayIntervals(soup, 2, x, y, 0.0);
                const Ardeval::qnvSurfaceElement& e = field.At(i, j);
                if (hits.empty())
                    continue;
                const double expected = highest ? hits.back().second : hits.front().first;
                const double slope = std::max(0.1, double(std::fabs(e.vertexData.normal[2])));
                EXPECT_NEAR(expected, field.GetBaseHeight() + e.height, 1e-5 / slope) << i << " " << j;
                ++covered;
            }
        return covered;
    };
    EXPECT_GT(check(true), 1000);

    // Emptied, raised again: the same top, and the result tells a change.
    stock.ClearForRasterisation();
    // Resets the region so that what is read after the next call stems from that call alone.
    stock.ResetChangedRegion();
    EXPECT_TRUE(Ardeval::qnvMeshImport::AddMeshToFieldWorkpiece(mesh, stock, true, nullptr));
    EXPECT_TRUE(stock.GetChangedRegion().IsInitialized());
    EXPECT_GT(check(true), 1000);
    // Raised once more: nothing changes.
    EXPECT_FALSE(Ardeval::RasterizeMeshToFieldMax(mesh, stock, nullptr));

    // Off the grid: nothing changes and nothing is invalidated.
    MeshBuilder far = Torus(P(400, 400, 3), 2.6f, 1.1f);
    // Clears the region left by the raise above; otherwise it would still be initialized and hide
    // whether the distant mesh touched it.
    stock.ResetChangedRegion();
    EXPECT_FALSE(Ardeval::RasterizeMeshToFieldMax(far.Build(), stock, nullptr));
    EXPECT_FALSE(stock.GetChangedRegion().IsInitialized());

    // Lowered from above the mesh: the lowest crossing.
    for (int j = 0; j < field.GetCountY(); ++j)
        for (int i = 0; i < field.GetCountX(); ++i)
            stock.GetNail(i, j).height = 10.0f;
    // The false flag lowers instead of raising. The torus tops out at 3.01 + 1.1 = 4.11, so the
    // nails set to 10 start above it and can come down to the lowest crossing.
    EXPECT_TRUE(Ardeval::qnvMeshImport::AddMeshToFieldWorkpiece(mesh, stock, false, nullptr));
    EXPECT_GT(check(false), 1000);
}
} // namespace mesh_import_test
