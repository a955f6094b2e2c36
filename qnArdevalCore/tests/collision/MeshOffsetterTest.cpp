// The mesh offsetter: its argument checks, the duplicate removal, and the
// grown surface of closed solids checked vertex by vertex against the exact
// point-triangle distance to the input.
#include "../TargetMeshTestSupport.h"
#include "ClosedMeshShapes.h"

#include <qnArdevalCore/collision/qnMeshOffseter.h>
#include <qnArdevalCore/collision/qnTFractedMesh.h>
#include <qnArdevalCore/engine/qnvEngine.h>
#include <qnArdevalCore/stock/qnvInitStockGeometry.h>

#include <measures/qnMeasurable.h>
#include <misc/qnException.h>

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <random>
#include <tuple>
#include <string>

namespace mesh_offsetter_test
{
using targetmeshtest::MeshF;
using targetmeshtest::P3d;
using targetmeshtest::P3f;

namespace
{
// Turns a refusal into text that can be compared in one EXPECT_EQ. Only qnException is caught;
// another exception type leaves this function and fails the test.
std::string Message(const std::function<void()>& call)
{
    try
    {
        call();
    }
    catch (const misc::qnException& e)
    {
        const std::wstring w = e.GetMessage();
        // Each wide character is cut down to a char, which keeps plain ASCII texts such as the
        // expected ones intact.
        return std::string(w.begin(), w.end());
    }
    // A call that does not throw returns this text, so a missing refusal shows up as an ordinary
    // mismatch.
    return "no exception";
}

// Points and triangles keep their order, and the triangles get a default-made normal instead of a
// computed one.
MeshF FromShape(const closed_mesh_shapes::Mesh& shape)
{
    MeshF mesh(measures::qnUnitsFactory::Millimeters);
    for (const auto& p : shape.points)
        mesh.GetPoints().push_back(P3f(p[0], p[1], p[2]));
    for (std::size_t t = 0; t < shape.TriangleCount(); ++t)
        mesh.GetTriangles().emplace_back(shape.indices[3 * t], shape.indices[3 * t + 1], shape.indices[3 * t + 2],
                                         P3f());
    return mesh;
}

P3d D(const P3f& p)
{
    return P3d(p.x, p.y, p.z);
}

// The exact distance of a point to the mesh, over every triangle.
double DistanceToMesh(const P3d& p, const MeshF& mesh)
{
    // Returned unchanged for a mesh without triangles, so an empty input shows up as a huge
    // distance. The search visits each triangle and has no sign: it tells how far a point is from
    // the surface, not on which side.
    double best = 1e300;
    const auto& pts = mesh.GetPoints();
    for (const auto& t : mesh.GetTriangles())
    {
        const P3d q = testsupport::ClosestPointOnTriangle(p, D(pts[t.indices[0]]), D(pts[t.indices[1]]),
                                                          D(pts[t.indices[2]]));
        best = std::min(best, (q - p).GetLength());
    }
    return best;
}

// Watertight and consistently oriented: every edge, split at the vertices
// lying on it (the stock's triangulation leaves T-junctions along flat
// faces), is used once in each direction.
bool IsClosed(const MeshF& mesh, double cell)
{
    using Key = std::array<float, 6>;
    // For each piece of an edge: how often it is used, and the sum of its directions, +1 or -1 per
    // use. The key holds coordinates and not indices, so two vertices stored at the same place
    // count as one.
    std::map<Key, std::pair<int, int>> uses;
    const auto& pts = mesh.GetPoints();
    // The points bucketed by a grid, so an edge looks only at its own cells.
    const auto bucket = [cell](double v) { return static_cast<long long>(std::floor(v / cell)); };
    std::map<std::array<long long, 3>, std::vector<P3f>> grid;
    for (const P3f& p : pts)
        grid[{bucket(p.x), bucket(p.y), bucket(p.z)}].push_back(p);
    const auto less = [](const P3f& a, const P3f& b) { return std::make_tuple(a.x, a.y, a.z) < std::make_tuple(b.x, b.y, b.z); };
    for (const auto& t : mesh.GetTriangles())
        for (int k = 0; k < 3; ++k)
        {
            const P3f a = pts[t.indices[k]];
            const P3f b = pts[t.indices[(k + 1) % 3]];
            const P3d da = D(a);
            const P3d ab = D(b) - da;
            const double len2 = ab.x * ab.x + ab.y * ab.y + ab.z * ab.z;
            // Positions along the edge, 0 at a and 1 at b. Vertices found in between are added, so
            // a long edge facing two shorter ones is cut into the same pieces as they are.
            std::vector<std::pair<double, P3f>> stops{{0.0, a}, {1.0, b}};
            std::vector<P3f> near;
            // The cells of the edge's bounding box plus one more on each side, so a vertex just
            // across a cell border is still found.
            for (long long x = bucket(std::min(a.x, b.x)) - 1; x <= bucket(std::max(a.x, b.x)) + 1; ++x)
                for (long long y = bucket(std::min(a.y, b.y)) - 1; y <= bucket(std::max(a.y, b.y)) + 1; ++y)
                    for (long long z = bucket(std::min(a.z, b.z)) - 1; z <= bucket(std::max(a.z, b.z)) + 1; ++z)
                    {
                        const auto found = grid.find({x, y, z});
                        if (found != grid.end())
                            near.insert(near.end(), found->second.begin(), found->second.end());
                    }
            for (const P3f& p : near)
            {
                const P3d ap = D(p) - da;
                const double s = (ap.x * ab.x + ap.y * ab.y + ap.z * ab.z) / len2;
                // The edge's own ends are in the grid too and give 0 and 1; they are in `stops`
                // already, and a second entry would create a piece without length.
                if (s <= 1e-9 || s >= 1.0 - 1e-9)
                    continue;
                const P3d off = ap - ab * s;
                // Both sides are squared, so a vertex lies on the edge if it is closer than a
                // millionth of the edge's length: 2e-6 for an edge of length 2.
                if (off.x * off.x + off.y * off.y + off.z * off.z < 1e-12 * len2)
                    stops.emplace_back(s, p);
            }
            std::sort(stops.begin(), stops.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
            for (std::size_t i = 0; i + 1 < stops.size(); ++i)
            {
                P3f u = stops[i].second;
                P3f v = stops[i + 1].second;
                int direction = 1;
                // The smaller end goes first, so the two triangles sharing a piece reach the same
                // key although they run along it in opposite directions. The direction that the
                // swap would hide is kept in the sign.
                if (less(v, u))
                {
                    std::swap(u, v);
                    direction = -1;
                }
                auto& entry = uses[Key{u.x, u.y, u.z, v.x, v.y, v.z}];
                ++entry.first;
                entry.second += direction;
            }
        }
    for (const auto& entry : uses)
        if (entry.second.first != 2 || entry.second.second != 0)
            return false;
    // A mesh without edges does not count as closed, so an empty result cannot pass.
    return !uses.empty();
}

// Each triangle gets three points of its own, even where corners coincide. Equal triangles
// therefore share no index, and the removal has to recognise them by coordinates.
MeshF Soup(const std::vector<std::array<P3f, 3>>& triangles)
{
    MeshF mesh(measures::qnUnitsFactory::Millimeters);
    for (const auto& t : triangles)
    {
        const std::uint32_t n = static_cast<std::uint32_t>(mesh.GetPoints().size());
        for (const P3f& p : t)
            mesh.GetPoints().push_back(p);
        mesh.GetTriangles().emplace_back(n, n + 1, n + 2, P3f());
    }
    return mesh;
}
} // namespace

TEST(MeshOffsetter, ArgumentChecksInTheirOrder)
{
    const MeshF empty(measures::qnUnitsFactory::Millimeters);
    const MeshF cube = targetmeshtest::MakeBox(P3d(0, 0, 0), P3d(10, 10, 10), 1);
    const float minimal = Ardeval::GetMinimalOffsetPrecision(cube.GetBoundingBox(), 1.0f);
    // 3 * 11 * 11 = 363, divided by 8,600,000 is about 4.22e-5, and the root of that is about
    // 0.0065.
    EXPECT_NEAR(minimal, std::sqrt(3.0 * 11.0 * 11.0 / 8600000.0), 1e-7);
    EXPECT_NEAR(minimal, 0.0065, 1e-4);
    struct Case
    {
        const MeshF* mesh;
        float offset;
        float precision;
        const char* text;
    };
    // The first row has all three arguments wrong and must name the mesh, so that check comes
    // first. A precision of 1e-6 is also below the minimum of about 0.0065, yet must be reported
    // as zero or negative, so that check comes before the one for the minimum. The last row is the
    // largest float below the minimum.
    const Case cases[] = {
        {&empty, 0.0f, -1.0f, "Can`t offset empty mesh"},
        {&cube, 1.0f, 1e-6f, "Precision may not be zero or negative"},
        {&cube, 1.0f, 0.0f, "Precision may not be zero or negative"},
        {&cube, 1e-6f, 0.5f, "Offset may not be zero or negative"},
        {&cube, -2.0f, 0.5f, "Offset may not be zero or negative"},
        {&cube, 1.0f, std::nextafter(minimal, 0.0f), "Precision is too small for current mesh"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Message([&] { Ardeval::OffsetMesh(*c.mesh, c.offset, c.precision, false, nullptr); }), c.text);
    }
}

TEST(MeshOffsetter, OffsetterStateErrors)
{
    Ardeval::qnMeshOffseterInternal offsetter;
    EXPECT_TRUE(offsetter.GetExtractionOption());
    // Asked before a mesh was added, when there is no box to work in.
    EXPECT_EQ(Message([&] { offsetter.GetOffsetMesh(nullptr); }),
              "There are empty input mesh and so bbox is uninitialized");
    Ardeval::qnOffsetMeshPointer mm(new MeshF(targetmeshtest::MakeBox(P3d(0, 0, 0), P3d(1, 1, 1), 1)));
    // A copy, so that changing its units leaves the first mesh in millimetres.
    Ardeval::qnOffsetMeshPointer inch(new MeshF(*mm));
    inch->ChangeUnits(measures::qnUnitsFactory::Inches, true);
    // The first mesh settles the units; the second is refused although its offset is the same.
    offsetter.AddMesh(mm, 0.5f, 0);
    EXPECT_EQ(Message([&] { offsetter.AddMesh(inch, 0.5f, 0); }), "Can`t use meshes with different units type");
}

TEST(MeshOffsetter, DuplicateTriangles)
{
    const P3f a(0, 0, 0), b(1, 0, 0), c(0, 1, 0), d(1, 1, 0), e(0, 0, 1);
    // Reversed and rotated copies go, the earlier stays; sharing two corners is not equal.
    MeshF mesh = Soup({{a, b, c}, {c, b, a}, {b, d, c}, {b, c, a}, {a, b, e}, {e, a, b}});
    Ardeval::RemoveDuplicateTriangles(mesh);
    // Triangles 0, 2 and 4 of the soup stay: 1 is 0 reversed, 3 is 0 rotated and 5 is 4 rotated.
    // The corners read below confirm that the survivors keep their own corner order.
    ASSERT_EQ(mesh.GetTriangles().size(), 3u);
    const auto& pts = mesh.GetPoints();
    const auto corner = [&](std::size_t t, int k) { return pts[mesh.GetTriangles()[t].indices[k]]; };
    EXPECT_EQ(corner(0, 0), a);
    EXPECT_EQ(corner(0, 1), b);
    EXPECT_EQ(corner(0, 2), c);
    EXPECT_EQ(corner(1, 1), d);
    EXPECT_EQ(corner(2, 2), e);
    // The 18 points of the soup are merged into the five distinct ones, a to e.
    EXPECT_EQ(pts.size(), 5u);

    // A flat mesh gets its octree: the flat axis is widened.
    MeshF flat = Soup({{a, b, c}, {a, c, b}, {b, d, c}});
    EXPECT_NO_THROW(Ardeval::RemoveDuplicateTriangles(flat));
    // The second triangle is the first with two corners swapped, so 2 of 3 remain.
    EXPECT_EQ(flat.GetTriangles().size(), 2u);

    // The pairs stand on both sides of each step: 64 and 65, 512 and 513, 4099 and 4100. The first
    // two steps follow powers of eight, but the third comes after 4099 and not after 4096, so a
    // rewrite of the depth formula in whole numbers would have to keep that.
    const std::pair<std::size_t, std::uint64_t> depths[] = {{1, 1},   {64, 1},   {65, 2},    {512, 2},
                                                            {513, 3}, {4099, 3}, {4100, 4}, {100000000, 8}};
    for (const auto& entry : depths)
    {
        SCOPED_TRACE(entry.first);
        EXPECT_EQ(Ardeval::GetDuplicateSearchDepth(entry.first), entry.second);
    }
}

// Against all pairs: a seeded soup over a 4 x 4 x 4 lattice (so triangles
// repeat), each copy in a shuffled corner order, some with -0 for 0 and some
// degenerate with a corner twice ((a, a, b) equals (a, b, b)). Of every group
// of equal triangles the first stays, in order; the collector then drops the
// degenerate ones.
TEST(MeshOffsetter, DuplicateRemovalKeepsWhatAllPairsKeep)
{
    // The seed makes the soup repeatable with one toolchain. Another standard library may draw
    // other numbers from it, so the expected result is worked out from the soup itself.
    std::mt19937 rng(41);
    std::uniform_int_distribution<int> coordinate(0, 3), coin(0, 9);
    const auto point = [&]
    {
        P3f p(float(coordinate(rng)), float(coordinate(rng)), float(coordinate(rng)));
        // -0 and 0 compare equal but differ in their bits, so a removal that hashed or compared
        // raw bytes would miss these repeats.
        if (coin(rng) == 0)
            p = P3f(p.x == 0.0f ? -0.0f : p.x, p.y == 0.0f ? -0.0f : p.y, p.z);
        return p;
    };
    std::vector<std::array<P3f, 3>> soup;
    for (int k = 0; k < 3000; ++k)
    {
        std::array<P3f, 3> t = {point(), point(), point()};
        if (coin(rng) == 0)
            t[2] = t[coin(rng) % 2];
        // About three in ten triangles repeat an earlier one. The test for an empty soup has to
        // come first, since size() - 1 would wrap around to a huge index.
        if (!soup.empty() && coin(rng) < 3)
            t = soup[std::uniform_int_distribution<std::size_t>(0, soup.size() - 1)(rng)];
        std::shuffle(t.begin(), t.end(), rng);
        soup.push_back(t);
    }
    std::vector<std::array<P3f, 3>> kept;
    std::vector<Ardeval::TriangleCandidate> seen;
    for (const auto& t : soup)
    {
        Ardeval::TriangleCandidate c;
        std::copy(t.begin(), t.end(), c.corners);
        bool repeat = false;
        for (const Ardeval::TriangleCandidate& s : seen)
            repeat = repeat || s.IsSameTriangle(c);
        // Each triangle is recorded, also repeats and degenerate ones, so a later copy is
        // recognised whichever member of its group it is compared with.
        seen.push_back(c);
        const P3f n = (t[1] - t[0]).Cross(t[2] - t[0]);
        // The corners are whole numbers from 0 to 3, so the cross product is exact in float and is
        // zero precisely for triangles without area. That covers a corner used twice and three
        // different corners on one line.
        if (!repeat && n.GetLength2() > 0.0f)
            kept.push_back(t);
    }
    MeshF mesh = Soup(soup);
    Ardeval::RemoveDuplicateTriangles(mesh);
    ASSERT_EQ(kept.size(), mesh.GetTriangles().size());
    // Corner by corner, so neither the order of the triangles nor the corner order within a
    // survivor may change.
    for (std::size_t t = 0; t < kept.size(); ++t)
        for (int k = 0; k < 3; ++k)
            ASSERT_EQ(kept[t][std::size_t(k)], mesh.GetPoints()[mesh.GetTriangles()[t].indices[k]])
                << "triangle " << t << ", corner " << k;
    EXPECT_LT(kept.size(), 2500u) << "repeats were made";
}

TEST(MeshOffsetter, GrownSolidsLieAtTheOffset)
{
    struct Case
    {
        const char* name;
        MeshF mesh;
        float offset;
        float precision;
    };
    Case cases[] = {
        {"cube", targetmeshtest::MakeBox(P3d(0, 0, 0), P3d(2, 2, 2), 2), 0.5f, 0.1f},
        {"sphere", FromShape(closed_mesh_shapes::BumpySphere(10, 16, 1.5f, 0.0f)), 0.4f, 0.1f},
        {"L", FromShape(closed_mesh_shapes::LShape()), 0.6f, 0.2f},
    };
    for (Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Ardeval::qnOffsetMeshPointer grown = Ardeval::OffsetMesh(c.mesh, c.offset, c.precision, false, nullptr);
        ASSERT_TRUE(grown);
        // A plain box has 12 triangles, so a result that is only a box around the input would not
        // pass.
        ASSERT_GT(grown->GetTriangles().size(), 12u);
        EXPECT_EQ(grown->GetUnits(), measures::qnUnitsFactory::Millimeters);
        EXPECT_TRUE(IsClosed(*grown, c.precision));
        double worst = 0.0;
        for (const P3f& p : grown->GetPoints())
            worst = std::max(worst, std::fabs(DistanceToMesh(D(p), c.mesh) - c.offset));
        // Around a convex edge or corner the surface at a fixed distance is round, which is why
        // distances are measured and not box sides. For the cube, a vertex at (2.5, 2.5, 2.5)
        // would be 0.866 from the corner (2, 2, 2), which is 0.366 too far and well over the
        // precision of 0.1.
        EXPECT_LE(worst, c.precision) << "worst deviation " << worst;
    }
}

TEST(MeshOffsetter, KeepsTheInputUnitsUnscaled)
{
    MeshF inch = targetmeshtest::MakeBox(P3d(0, 0, 0), P3d(1, 1, 1), 1);
    inch.ChangeUnits(measures::qnUnitsFactory::Inches, true);
    const Ardeval::qnOffsetMeshPointer grown = Ardeval::OffsetMesh(inch, 0.25f, 0.05f, true, nullptr);
    EXPECT_EQ(grown->GetUnits(), measures::qnUnitsFactory::Inches);
    const auto& box = grown->GetBoundingBox();
    // The box still runs from 0 to 1 after the change to inches, so an offset of 0.25 gives -0.25
    // and 1.25. If the numbers were converted to millimetres on the way, the upper bound would be
    // near 31.75.
    EXPECT_NEAR(box.min.x, -0.25f, 0.05f);
    EXPECT_NEAR(box.max.z, 1.25f, 0.05f);
}
TEST(MeshOffsetter, TemporaryEngineOperations)
{
    misc::qnAutoPointer<cadcam::qnTFractedMesh<float>> fractured(new cadcam::qnTFractedMesh<float>());
    fractured->AddMesh(Ardeval::qnOffsetMeshPointer(new MeshF(targetmeshtest::MakeBox(P3d(0, 0, 0), P3d(1, 1, 1), 1))),
                       0.25f, 0);
    const Ardeval::qnvInitStockOffsettedMesh geometry(fractured);
    Ardeval::qnvEngine engine;
    // The engine starts with this option off, while the offsetter in OffsetterStateErrors starts
    // with it on.
    EXPECT_FALSE(engine.GetExtractionOption());
    engine.SetExtractionOption(true);
    EXPECT_TRUE(engine.GetExtractionOption());
    // Adding geometry is refused until the engine has a stock, so SetStock has to come before the
    // second call below.
    EXPECT_EQ(Message([&] { engine.AddNewGeo(geometry); }), "Accessing QN_NULL pointer");
    engine.ForceDataModel(3);
    engine.SetPrecision(0.1f);
    const P3f origin(0, 0, 0);
    // The stock's box from -1 to 2 leaves room around the unit cube, which reaches from -0.25 to
    // 1.25 once grown by 0.25.
    engine.SetStock(Ardeval::qnvInitStockGeometry(cadcam::qn3dBoundingBox<float>(P3f(-1, -1, -1), P3f(2, 2, 2))),
                    3e38f, origin, origin);
    // The counter is reached through a pointer, so its value is copied here; keeping the pointer
    // would compare the counter with itself later.
    const std::uint64_t before = *engine.GetStockChangeCounter();
    // Setting the stock yields no triangles yet, so those found at the end come from the added
    // geometry.
    EXPECT_EQ(engine.GetMesh(misc::qnstring(), 0.0f)->GetTriangles().size(), 0u);
    engine.AddNewGeo(geometry);
    EXPECT_GT(*engine.GetStockChangeCounter(), before);
    EXPECT_GT(engine.GetMesh(misc::qnstring(), 0.0f)->GetTriangles().size(), 0u);
}
} // namespace mesh_offsetter_test
