// The split of an OpenMesh mesh into areas and regions by face direction,
// the boundary retriever, and a union-find oracle on random folded grids.

// OpenMesh's property arrays grow by a copy of a default vector, whose
// constructor leaves its components unset: a copy inside the library, which
// g++ reports once it is inlined here (clang does not). The warning is off up
// to the unit's end, so the file stays out of the test batches.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <qnArdevalCore/meshproc/qnvMeshRegionTools.h>

#include <misc/qnException.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <numeric>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace mesh_region_tools_test
{
using Ardeval::qnvOpenMesh;
using Tool = Ardeval::OpenMeshTools::RegionTool<float>;
using Region = Tool::Region;
using V3 = std::array<float, 3>;
using Tri = std::array<int, 3>;

// Vertices and faces are added in list order, so a position in points is also the vertex index
// and, as long as add_face accepts the triangles before it, a position in faces is the face index.
// The tests rely on this when they build handles from plain numbers.
qnvOpenMesh Build(const std::vector<V3>& points, const std::vector<Tri>& faces)
{
    qnvOpenMesh mesh;
    for (const V3& p : points)
        mesh.add_vertex(qnvOpenMesh::Point(p[0], p[1], p[2]));
    for (const Tri& f : faces)
        mesh.add_face(OpenMesh::VertexHandle(f[0]), OpenMesh::VertexHandle(f[1]), OpenMesh::VertexHandle(f[2]));
    // add_face does not compute normals, and the split goes by the stored ones. A test that moves
    // points after Build has to repeat this call.
    mesh.update_face_normals();
    return mesh;
}

// Turns a qnException into its text so that a test can compare messages on one line. An exception
// of another type passes through and fails the test.
std::string MessageOf(const std::function<void()>& f)
{
    try
    {
        f();
    }
    catch (const misc::qnException& e)
    {
        return e.GetMessage().ToStdString();
    }
    // Differs from the messages the tests expect, so a call that fails to throw shows up as a
    // mismatch.
    return "no exception";
}

// Region id of every face.
std::vector<std::uint32_t> RegionsOfFaces(const Tool::RegionDiscriminator& d, const qnvOpenMesh& mesh)
{
    // Filled in face index order, so out[i] belongs to face i and can be compared with a literal
    // list.
    std::vector<std::uint32_t> out;
    for (const auto f : mesh.faces())
        out.push_back(d.GetRegionOfFace(f));
    return out;
}

// A tetrahedron: faces 0 and 3 vertical (sharing an edge), 1 down, 2 up;
// the highest vertex belongs to faces 1, 2 and 3.
qnvOpenMesh Tetrahedron()
{
    // Face 1 has the cross product (0, 1.5, -1), so its unit normal has z = -1 / 1.80 = -0.55.
    // Face 2 has (1, -0.5, 1) of length 1.5, so z = 0.67. Faces 0 and 3 lie in the planes y = 0
    // and x = 0, which makes their z exactly 0.
    const std::vector<V3> p = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {0, 1, 1.5f}};
    return Build(p, {{0, 1, 2}, {0, 3, 1}, {1, 3, 2}, {0, 2, 3}});
}

TEST(MeshRegionTools, SingleUpTriangleAndTetrahedron)
{
    {
        const qnvOpenMesh mesh = Build({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
        Tool::RegionDiscriminator d;
        d.Discriminate(mesh, false, 0.015f);
        ASSERT_EQ(1u, d.GetNumAreas());
        ASSERT_EQ(1u, d.GetNumRegions());
        EXPECT_EQ(int(Region::Up), d.GetRegions()[0].GetNormalDirection());
        EXPECT_EQ(0u, d.GetRegions()[0].GetRegionId());
        EXPECT_EQ(0u, d.GetRegionOfFace(OpenMesh::FaceHandle(0)));
    }
    const qnvOpenMesh mesh = Tetrahedron();
    ASSERT_EQ(4u, mesh.n_faces());
    // Checks the fixture before the tool: with wrong normals here, the region expectations below
    // would mean nothing.
    ASSERT_LT(mesh.normal(OpenMesh::FaceHandle(1))[2], -0.5f);
    ASSERT_GT(mesh.normal(OpenMesh::FaceHandle(2))[2], 0.5f);
    Tool::RegionDiscriminator d;
    d.Discriminate(mesh, false, 0.015f);
    ASSERT_EQ(1u, d.GetNumAreas());
    // The regions are {0, 3}, {1} and {2}. The two vertical faces form one region because they
    // share the edge from vertex 0 to vertex 2; equal direction without a shared edge would not be
    // enough.
    ASSERT_EQ(3u, d.GetNumRegions());
    // Region 0 starts at a face holding the highest vertex (the first the fill takes).
    const auto& r = d.GetRegions();
    // A region id doubles as the index into GetRegions(), which the lookups below depend on.
    const std::uint32_t vertical = d.GetRegionOfFace(OpenMesh::FaceHandle(0));
    EXPECT_EQ(vertical, d.GetRegionOfFace(OpenMesh::FaceHandle(3)));
    EXPECT_EQ(int(Region::Vertical), r[vertical].GetNormalDirection());
    EXPECT_EQ(int(Region::Down), r[d.GetRegionOfFace(OpenMesh::FaceHandle(1))].GetNormalDirection());
    EXPECT_EQ(int(Region::Up), r[d.GetRegionOfFace(OpenMesh::FaceHandle(2))].GetNormalDirection());
    EXPECT_EQ(3u, d.GetAreas()[0].GetNumberOfRegions());
    // Comparing floats with == is fine here, since 1.5 is exactly representable and the height is
    // a vertex coordinate taken over unchanged.
    bool top = false;
    for (const auto f : r[0].GetFaces())
        top = top || Tool::MeshAreaRegionDiscriminator::FindHighestZInFace(mesh, f) == 1.5f;
    EXPECT_TRUE(top);

    // With the envelope flag the vertical faces join the region that reaches
    // them first; up and down stay apart.
    d.Discriminate(mesh, true, 0.015f);
    // The same discriminator is used a second time. A count of 2 also shows that the second run
    // replaces the earlier three regions instead of adding to them.
    ASSERT_EQ(2u, d.GetNumRegions());
    const std::vector<std::uint32_t> regions = RegionsOfFaces(d, mesh);
    EXPECT_EQ(regions[0], regions[3]);
    EXPECT_NE(regions[1], regions[2]);
    // Which of the two regions takes the vertical faces depends on the fill order, so either is
    // accepted. The regions must still report Down and Up, not Vertical.
    EXPECT_TRUE(regions[0] == regions[1] || regions[0] == regions[2]);
    EXPECT_EQ(int(Region::Down), d.GetRegions()[regions[1]].GetNormalDirection());
    EXPECT_EQ(int(Region::Up), d.GetRegions()[regions[2]].GetNormalDirection());
    EXPECT_EQ(1u, d.GetNumAreas());
}

// An up square at z = 1 over [0, 1]^2 and a vertical strip hanging from its
// edge y = 0; the strip's faces come first when stripFirst.
qnvOpenMesh SquareWithStrip(bool stripFirst)
{
    // Vertices 0 and 1 belong to both parts, so the parts are joined along that edge. The strip's
    // triangles run along it the opposite way to the square's, as add_face needs for neighbouring
    // faces.
    const std::vector<V3> p = {{0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}, {0, 0, 0}, {1, 0, 0}};
    const std::vector<Tri> up = {{0, 1, 2}, {0, 2, 3}};
    const std::vector<Tri> strip = {{0, 4, 5}, {0, 5, 1}};
    // Both parts reach z = 1, so height cannot decide where the fill starts and the earlier face
    // wins. Swapping the order therefore changes the starting direction.
    std::vector<Tri> faces = stripFirst ? strip : up;
    for (const Tri& t : stripFirst ? up : strip)
        faces.push_back(t);
    return Build(p, faces);
}

TEST(MeshRegionTools, VerticalStripBesideUpFace)
{
    struct Case
    {
        bool stripFirst;
        bool envelope;
        std::size_t regions;
        std::vector<int> directions;
    };
    // With the envelope flag, a region started on the vertical strip still ends as Up, because it
    // takes the direction of the first up face it accepts. Without the flag the two parts stay
    // separate, and the region of the earlier faces comes first.
    const Case cases[] = {{false, true, 1, {Region::Up}},
                          {true, true, 1, {Region::Up}},
                          {false, false, 2, {Region::Up, Region::Vertical}},
                          {true, false, 2, {Region::Vertical, Region::Up}}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.stripFirst) + " " + std::to_string(c.envelope));
        const qnvOpenMesh mesh = SquareWithStrip(c.stripFirst);
        Tool::RegionDiscriminator d;
        d.Discriminate(mesh, c.envelope, 0.015f);
        ASSERT_EQ(c.regions, d.GetNumRegions());
        std::vector<int> directions;
        for (const Region& r : d.GetRegions())
        {
            directions.push_back(r.GetNormalDirection());
            EXPECT_EQ(c.envelope ? 4u : 2u, r.GetNumFaces());
        }
        EXPECT_EQ(c.directions, directions);
    }
}

TEST(MeshRegionTools, AreasAndRegionIdsInOrder)
{
    // Piece A: an up face (0) and a higher down face (1); piece B: a down
    // face (2) and a higher up face (3); piece C: two faces of one height,
    // up (4) and down (5).
    const std::vector<V3> p = {{0, 0, 0},   {1, 0, 0},   {0, 1, 0},   {1, 1, 2},   // A
                               {10, 0, 0},  {11, 0, 0},  {10, 1, 0},  {11, 1, 3},  // B
                               {20, 0, 1},  {21, 0, 1},  {20, 1, 1},  {21, 1, 1}}; // C
    // A: 0 = (0, 1, 2) up; 1 = (1, 3, 2) folded over, down.
    qnvOpenMesh mesh = Build(p, {{0, 1, 2}, {2, 1, 3}, {4, 6, 5}, {5, 6, 7}, {8, 9, 10}, {10, 9, 11}});
    // Fold over: A's second face, B's second face (so B's first faces down) and C's second face.
    mesh.set_point(OpenMesh::VertexHandle(3), qnvOpenMesh::Point(-0.5f, -0.5f, 2));
    // Vertex 7 moves from (11, 1) to (10, -1) in plan, across the edge between vertices 5 and 6.
    // The corner order stays the same while the winding seen from above flips, so face 3 turns
    // from down to up.
    mesh.set_point(OpenMesh::VertexHandle(7), qnvOpenMesh::Point(10, -1, 3));
    mesh.set_point(OpenMesh::VertexHandle(11), qnvOpenMesh::Point(19.5f, -0.5f, 1));
    // set_point leaves the stored normals as they were; without this call the folded faces would
    // keep their old directions.
    mesh.update_face_normals();
    const int expected[] = {Region::Up, Region::Down, Region::Down, Region::Up, Region::Up, Region::Down};
    // Confirms that the folds gave the intended directions, so a later failure points to the ids
    // and not to the fixture.
    for (int f = 0; f < 6; ++f)
        ASSERT_EQ(expected[f] == Region::Up, mesh.normal(OpenMesh::FaceHandle(f))[2] > 0.1f) << f;
    Tool::RegionDiscriminator d;
    d.Discriminate(mesh, false, 0.015f);
    ASSERT_EQ(3u, d.GetNumAreas());
    ASSERT_EQ(6u, d.GetNumRegions());
    // One region per area first (at its highest face, ties at the earlier
    // face), then the refused faces in the order they were met.
    EXPECT_EQ((std::vector<std::uint32_t>{3, 0, 4, 1, 2, 5}), RegionsOfFaces(d, mesh));
    // Area a owns region a, started at its highest face, and region a + 3, started at the face the
    // first one refused. For area 0 these are region 0 (face 1, reaching z = 2) and region 3 (face
    // 0, at z = 0).
    for (std::size_t a = 0; a < 3; ++a)
    {
        ASSERT_EQ(2u, d.GetAreas()[a].GetNumberOfRegions());
        EXPECT_EQ(a, d.GetAreas()[a].GetRegions()[0]->GetRegionId());
        EXPECT_EQ(a + 3, d.GetAreas()[a].GetRegions()[1]->GetRegionId());
    }
}

TEST(MeshRegionTools, ThresholdAndNaNNormalAreVertical)
{
    // The four triangles share no vertices, so they cannot merge and the direction of each can be
    // read from its own region.
    qnvOpenMesh mesh = Build({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {10, 0, 0}, {11, 0, 0}, {10, 1, 0}, {20, 0, 0},
                              {21, 0, 0}, {20, 1, 0}, {30, 0, 0}, {31, 0, 0}, {30, 1, 0}},
                             {{0, 1, 2}, {3, 4, 5}, {6, 7, 8}, {9, 10, 11}});
    const float t = 0.25f;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The limits are exclusive: a z of exactly 0.25 or -0.25 is still vertical, and the next float
    // above 0.25 is up. NaN fails both comparisons and so ends up vertical as well.
    const float z[] = {t, -t, nan, std::nextafter(t, 1.0f)};
    const int expected[] = {Region::Vertical, Region::Vertical, Region::Vertical, Region::Up};
    // Overwrites the normals from Build, which would all point up. The expected results hold only
    // because Discriminate reads the stored normals and does not recompute them from the points.
    for (int f = 0; f < 4; ++f)
        mesh.set_normal(OpenMesh::FaceHandle(f), qnvOpenMesh::Normal(0, 0, z[f]));
    Tool::RegionDiscriminator d;
    d.Discriminate(mesh, false, t);
    for (int f = 0; f < 4; ++f)
        EXPECT_EQ(expected[f], d.GetRegions()[d.GetRegionOfFace(OpenMesh::FaceHandle(f))].GetNormalDirection()) << f;
}

TEST(MeshRegionTools, Errors)
{
    const qnvOpenMesh mesh = Tetrahedron();
    Tool::RegionDiscriminator d;
    // The lookup is refused until Discriminate has run on this object.
    EXPECT_EQ("FaceHandleToRegionMap not initialized", MessageOf([&] { d.GetRegionOfFace(OpenMesh::FaceHandle(0)); }));
    d.Discriminate(mesh, false, 0.015f);
    // The tetrahedron has faces 0 to 3, so 4 is the first index past the end. The default handle
    // below covers the other side, with index -1.
    EXPECT_EQ("Invalid FaceHandle (regarding given FaceHandleToRegionMap)",
              MessageOf([&] { d.GetRegionOfFace(OpenMesh::FaceHandle(4)); }));
    EXPECT_EQ("Invalid FaceHandle (regarding given FaceHandleToRegionMap)",
              MessageOf([&] { d.GetRegionOfFace(OpenMesh::FaceHandle()); }));

    const Region unset;
    EXPECT_EQ("Region has no valid orientation", MessageOf([&] { unset.IsReoriented(); }));
    // The region's direction is passed by reference and may be changed by the call, so it has to
    // be a variable. Both 0 and 4 are refused as directions.
    int direction = 0;
    EXPECT_EQ("NormalDirection for region should be set",
              MessageOf([&] { Region::IsDirectionCompatible(Region::Up, direction); }));
    direction = 4;
    EXPECT_EQ("NormalDirection for region should be set",
              MessageOf([&] { Region::IsDirectionCompatible(Region::Up, direction); }));
    for (const Region& r : d.GetRegions())
        EXPECT_EQ(r.GetNormalDirection() == Region::Down, r.IsReoriented());

    Tool::MeshAreaRegionDiscriminator worker(mesh, 0.015f, false);
    worker.ClassifyFaces();
    EXPECT_EQ("Invalid FaceHandle (regarding MeshAreaRegionDiscriminator's internal map)",
              MessageOf([&] { worker.GetRecord(OpenMesh::FaceHandle(4)); }));
    EXPECT_EQ(1.5f, Tool::MeshAreaRegionDiscriminator::FindHighestZInFace(mesh, OpenMesh::FaceHandle(1)));
    // Six edges give the tetrahedron 12 halfedges, numbered 0 to 11, so the handle asked for here
    // is 13.
    EXPECT_EQ("Weird Handle", MessageOf([&] {
                  Tool::RegionReorientedBoundariesRetriever::CheckedOpposite(
                      mesh, OpenMesh::HalfedgeHandle(int(mesh.n_halfedges()) + 1));
              }));
}

TEST(MeshRegionTools, DirectionCompatibilityWithEnvelope)
{
    struct Case
    {
        int face;
        int region;
        bool compatible;
        int regionAfter;
    };
    // A vertical face fits a region of any direction and leaves it unchanged. An up or down face
    // gives its own direction to a vertical region, which from then on refuses the opposite one. A
    // refusal leaves the region's direction as it was.
    const Case cases[] = {{Region::Up, Region::Up, true, Region::Up},
                          {Region::Vertical, Region::Up, true, Region::Up},
                          {Region::Down, Region::Up, false, Region::Up},
                          {Region::Vertical, Region::Down, true, Region::Down},
                          {Region::Up, Region::Down, false, Region::Down},
                          {Region::Up, Region::Vertical, true, Region::Up},
                          {Region::Down, Region::Vertical, true, Region::Down},
                          {Region::Vertical, Region::Vertical, true, Region::Vertical}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.face) + " " + std::to_string(c.region));
        // The call can write to its second argument, so it gets a copy and the table entry stays
        // intact.
        int region = c.region;
        EXPECT_EQ(c.compatible, Region::IsDirectionCompatible(c.face, region));
        EXPECT_EQ(c.regionAfter, region);
    }
}

// Refuses the listed face indices and accepts the rest; an empty set accepts every face.
class AcceptFace : public Tool::FaceFilter
{
public:
    explicit AcceptFace(std::set<int> refused) : m_refused(std::move(refused)) {}
    bool Accept(OpenMesh::FaceHandle face) const override { return m_refused.count(face.idx()) == 0; }

private:
    std::set<int> m_refused;
};

TEST(MeshRegionTools, BoundaryRetriever)
{
    // An up square (faces 0, 1) beside a down square (faces 2, 3) sharing the edge x = 1.
    const std::vector<V3> p = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0, 1}, {2, 1, 1}};
    qnvOpenMesh mesh = Build(p, {{0, 1, 2}, {0, 2, 3}, {1, 4, 5}, {1, 5, 2}});
    // Fold the second square under: x of its far vertices below 1, so it faces down.
    mesh.set_point(OpenMesh::VertexHandle(4), qnvOpenMesh::Point(0.5f, 0, 1));
    mesh.set_point(OpenMesh::VertexHandle(5), qnvOpenMesh::Point(0.5f, 1, 1));
    mesh.update_face_normals();
    Tool::RegionDiscriminator d;
    d.Discriminate(mesh, false, 0.015f);
    ASSERT_EQ(2u, d.GetNumRegions());
    struct Case
    {
        int face; // of the region
        std::set<int> refused;
        std::size_t count;
    };
    // A square has four outer edges, and its diagonal lies inside the region. With face 1 refused,
    // face 0 contributes only its edges 0-1 and 1-2: the diagonal does not become a boundary,
    // because the refused face still belongs to the region.
    for (const Case& c : {Case{0, {}, 4}, Case{2, {}, 4}, Case{0, {1}, 2}, Case{0, {0, 1}, 0}})
    {
        SCOPED_TRACE(c.face);
        const Region& region = d.GetRegions()[d.GetRegionOfFace(OpenMesh::FaceHandle(c.face))];
        const AcceptFace filter(c.refused);
        Tool::RegionReorientedBoundariesRetriever retriever(mesh, d, filter);
        retriever.Apply(region);
        ASSERT_EQ(c.count, retriever.GetNumHalfedges());
        for (const auto h : retriever.GetHalfedges())
        {
            // Kept regions: the region's face on the left; turned-over ones: the other side.
            const auto left = mesh.face_handle(region.IsReoriented() ? mesh.opposite_halfedge_handle(h) : h);
            // On the mesh border one of the two halfedges has no face, so a result of the wrong
            // orientation gives an invalid handle here. On the edge shared by the squares it would
            // give the other region's id instead.
            ASSERT_TRUE(left.is_valid());
            EXPECT_EQ(region.GetRegionId(), d.GetRegionOfFace(left));
            EXPECT_EQ(0u, c.refused.count(left.idx()));
        }
    }
}

// Union-find over face indices.
struct Components
{
    // An entry that holds its own index is the root of its set; at the start every face is a set
    // of its own.
    std::vector<int> parent;
    explicit Components(std::size_t n) : parent(n) { std::iota(parent.begin(), parent.end(), 0); }
    // Points the visited entries straight at the root on the way back, so later lookups are short.
    int Find(int a) { return parent[a] == a ? a : parent[a] = Find(parent[a]); }
    // Find shortens paths but does not change roots, so the order in which the two calls run does
    // not matter. Joining two faces of one set just sets the root to itself.
    void Join(int a, int b) { parent[Find(a)] = Find(b); }
};

// Whether two labellings of the faces give the same partition.
bool SamePartition(const std::vector<int>& a, const std::vector<std::uint32_t>& b)
{
    // The labels must map one to one, which takes a map in each direction. For a = {5, 5, 7} and b
    // = {0, 0, 0}, ab alone finds no conflict, while ba has 0 stored with 5 and fails at 7.
    // emplace keeps the first entry, so later pairs are compared with it. b must be at least as
    // long as a.
    std::map<int, std::uint32_t> ab;
    std::map<std::uint32_t, int> ba;
    for (std::size_t i = 0; i < a.size(); ++i)
    {
        if (ab.emplace(a[i], b[i]).first->second != b[i])
            return false;
        if (ba.emplace(b[i], a[i]).first->second != a[i])
            return false;
    }
    return true;
}

TEST(MeshRegionTools, UnionFindOracleOnFoldedGrids)
{
    const int n = 40;
    // The fixed seed repeats the same samples from run to run with a given standard library.
    std::mt19937 rng(128);
    std::uniform_real_distribution<float> height(0.0f, 0.3f);
    // Drops about one triangle in five, which leaves holes and cuts the grid into separate areas.
    std::bernoulli_distribution keep(0.8);
    // Columns run forward, stand still (vertical faces), run backward (down faces).
    std::vector<float> x(n + 1);
    for (int i = 0; i <= n; ++i)
    {
        const int k = i % 20;
        // One period of 20 columns runs x = 0 to 7, stays at 7 for k = 8, goes back from 6 to 1
        // for k = 9 to 14, then forward from 2 to 6. The integer division shifts the next period
        // by 7, so column 20 continues at x = 7.
        x[i] = float(i / 20 * 7) + (k <= 7 ? float(k) : k <= 8 ? 7.0f : k <= 14 ? 7.0f - float(k - 8) : float(k - 14) + 1.0f);
    }
    for (int sample = 0; sample < 100; ++sample)
    {
        SCOPED_TRACE(sample);
        std::vector<V3> points;
        for (int j = 0; j <= n; ++j)
            for (int i = 0; i <= n; ++i)
                points.push_back({x[i], float(j), height(rng) + (i % 20 == 8 ? 1.0f : 0.0f)});
        std::vector<Tri> tris;
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i)
            {
                // With 41 points in a row, a is the corner (i, j), b is (i + 1, j), c is (i + 1, j
                // + 1) and e is (i, j + 1). Both triangles run counterclockwise from above where x
                // increases, so a column running backward turns them down.
                const int a = j * (n + 1) + i, b = a + 1, c = a + n + 2, e = a + n + 1;
                if (keep(rng))
                    tris.push_back({a, b, c});
                if (keep(rng))
                    tris.push_back({a, c, e});
            }
        const qnvOpenMesh mesh = Build(points, tris);
        // Counts and corners come from the mesh and not from tris, so a triangle that add_face
        // refused could not shift the face indices.
        const std::size_t faces = mesh.n_faces();
        // Shared edges and directions from the mesh's corners, apart from the tool.
        std::map<std::pair<int, int>, std::vector<int>> edges;
        std::vector<int> direction(faces);
        std::set<int> seen;
        for (const auto f : mesh.faces())
        {
            std::vector<int> v;
            for (const auto vh : mesh.fv_range(f))
                v.push_back(vh.idx());
            // The smaller index goes first, so neighbours that run along an edge in opposite
            // directions, such as 3 to 7 and 7 to 3, meet under one key.
            for (int k = 0; k < 3; ++k)
                edges[std::minmax(v[k], v[(k + 1) % 3])].push_back(f.idx());
            const auto& p0 = points[v[0]];
            const auto& p1 = points[v[1]];
            const auto& p2 = points[v[2]];
            const double ux = p1[0] - p0[0], uy = p1[1] - p0[1], uz = p1[2] - p0[2];
            const double wx = p2[0] - p0[0], wy = p2[1] - p0[1], wz = p2[2] - p0[2];
            const double cx = uy * wz - uz * wy, cy = uz * wx - ux * wz, cz = ux * wy - uy * wx;
            const double nz = cz / std::sqrt(cx * cx + cy * cy + cz * cz);
            // Between columns 7 and 8 x does not change, so nz is 0; the extra height of 1 at
            // column 8 keeps those faces from collapsing. Elsewhere heights differ by at most 1.3
            // along x and 0.3 along y, so |nz| stays near 0.6 or above. Rounding differences
            // between double here and float in the tool cannot change a direction.
            direction[f.idx()] = nz > 0.015 ? 1 : nz < -0.015 ? 2 : 3;
            seen.insert(direction[f.idx()]);
        }
        // Without all three directions in the sample, the checks below could pass without testing
        // much.
        ASSERT_EQ(3u, seen.size());
        // Areas join across every shared edge, plain regions only where the directions agree as
        // well. Linking the other faces of an edge to its first one is enough.
        Components areas(faces), plain(faces);
        for (const auto& e : edges)
            for (std::size_t k = 1; k < e.second.size(); ++k)
            {
                areas.Join(e.second[0], e.second[k]);
                if (direction[e.second[0]] == direction[e.second[k]])
                    plain.Join(e.second[0], e.second[k]);
            }
        std::vector<int> areaRoot(faces), plainRoot(faces);
        for (std::size_t f = 0; f < faces; ++f)
        {
            areaRoot[f] = areas.Find(int(f));
            plainRoot[f] = plain.Find(int(f));
        }
        // Without the envelope flag there is one right partition to compare with. With it, the
        // owner of a vertical face depends on the fill order, so only the properties of a valid
        // result are checked.
        for (const bool envelope : {false, true})
        {
            Tool::RegionDiscriminator d;
            d.Discriminate(mesh, envelope, 0.015f);
            const std::vector<std::uint32_t> region = RegionsOfFaces(d, mesh);
            std::vector<std::uint32_t> area(faces);
            std::size_t total = 0;
            for (std::size_t a = 0; a < d.GetNumAreas(); ++a)
                for (const Region* r : d.GetAreas()[a].GetRegions())
                {
                    total += r->GetNumFaces();
                    for (const auto f : r->GetFaces())
                        area[f.idx()] = std::uint32_t(a);
                }
            // A face missing from the regions would keep the label 0 in area, which the partition
            // check could overlook if it belongs to area 0. The sum of the face counts catches
            // that.
            EXPECT_EQ(faces, total);
            EXPECT_TRUE(SamePartition(areaRoot, area));
            if (!envelope)
            {
                EXPECT_TRUE(SamePartition(plainRoot, region));
                continue;
            }
            // Each region edge-connected and holding at most one non-vertical direction.
            Components inside(faces);
            for (const auto& e : edges)
                for (std::size_t k = 1; k < e.second.size(); ++k)
                    if (region[e.second[0]] == region[e.second[k]])
                        inside.Join(e.second[0], e.second[k]);
            std::map<std::uint32_t, std::set<int>> roots, directions;
            for (std::size_t f = 0; f < faces; ++f)
            {
                roots[region[f]].insert(inside.Find(int(f)));
                // Vertical faces are left out because they may join either direction. A region
                // with only vertical faces gets no entry and is not checked for direction.
                if (direction[f] != 3)
                    directions[region[f]].insert(direction[f]);
            }
            for (const auto& r : roots)
                EXPECT_EQ(1u, r.second.size());
            for (const auto& r : directions)
                EXPECT_EQ(1u, r.second.size());
        }
    }
}
} // namespace mesh_region_tools_test
