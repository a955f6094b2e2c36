// The conversions between container meshes and OpenMesh meshes, the corner
// accessor of the container mesh, face copying and the small mesh helpers.

// OpenMesh's property arrays grow by a copy of a default vector, whose
// constructor leaves its components unset: a copy inside the library, which
// g++ reports once it is inlined here (clang does not). The warning is off up
// to the unit's end, so the file stays out of the test batches.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <qnArdevalCore/meshproc/qnvOpenMeshTools.h>

#include <meshtools/qnTriangleCollector.h>

#include <OpenMesh/Core/IO/importer/ImporterT.hh>

#include <mesh/qnContainerMesh.h>
#include <mesh/qnSTLReader.h>
#include <mesh/qnTMesh.h>
#include <misc/qnException.h>
#include <misc/qnFileName.h>
#include <misc/qnRangeException.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <map>
#include <random>
#include <cstring>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace open_mesh_conversion_test
{
using Ardeval::qnTriangleCollector;
using Ardeval::qnvOpenMesh;
using cadcam::qnContainerMeshD;
using cadcam::qnContainerMeshF;
using PF = cadcam::qnTPoint3d<float>;
using PD = cadcam::qnTPoint3d<double>;
constexpr auto kMm = measures::qnUnitsFactory::Millimeters;

// Builds a container mesh from points and index triples. Every triangle gets the normal (0, 0, 1)
// whatever its winding, so tests that depend on stored normals build their triangles themselves.
// Indices are not checked here, which lets tests pass an index past the last point and watch where
// it is reported.
template <typename MeshT>
MeshT MakeMesh(const std::vector<typename MeshT::point_type>& points,
               const std::vector<std::array<std::uint32_t, 3>>& tris)
{
    using P = typename MeshT::point_type;
    typename MeshT::PointVector pts(points.begin(), points.end());
    typename MeshT::TriangleVector t;
    for (const auto& c : tris)
        t.emplace_back(c[0], c[1], c[2], P(0, 0, 1));
    // The tolerance is converted to the mesh's own value type, so one template serves both float
    // and double meshes.
    return MeshT(pts, t, kMm, typename MeshT::value_type(1e-6));
}

// Runs f and turns a misc::qnException into its text, so that a test can compare messages with
// EXPECT_EQ. An empty result stands for "nothing thrown". Exceptions of other types pass through
// to the caller.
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
    return "";
}

// ---------------------------------------------------------------- double import

TEST(OpenMeshConversion, DoubleImportWeldsCornersEqualAsFloats)
{
    // 1 + 1e-12 rounds to 1.0f: the second triangle shares two vertices with the first.
    const double tiny = 1e-12;
    // Twelve points become eight vertices: index 3 welds to 1, index 4 to 2, index 9 to 5 and
    // index 10 to 2. The offset of 1e-12 is far below the spacing of floats near 1 (about 1.2e-7),
    // so it vanishes in the conversion.
    const std::vector<PD> pts = {PD(0, 0, 0), PD(1, 0, 0), PD(0, 1, 0),   PD(1 + tiny, 0, 0),
                                 PD(0, 1 + tiny, 0), PD(1, 1, 0), PD(5, 5, 5), PD(6, 5, 5),
                                 PD(5, 6, 5), PD(1, 1, 0), PD(0, 1, 0), PD(1, 2, 0)};
    // The last triangle lies far down the list and welds to (1, 1, 0) and (0, 1, 0).
    const auto mesh = MakeMesh<qnContainerMeshD>(pts, {{0, 1, 2}, {3, 5, 4}, {6, 7, 8}, {10, 9, 11}});
    qnvOpenMesh om;
    qnTriangleCollector::ImportToOpenMesh(om, mesh);
    EXPECT_EQ(8u, om.n_vertices());
    EXPECT_EQ(4u, om.n_faces());
}

TEST(OpenMeshConversion, DoubleImportDropsTrianglesOnFewerThanThreeVertices)
{
    // After rounding, the first triangle has the corners A, B, B and the second has one point
    // three times. Neither spans three different vertices, and three distinct points are left: (0,
    // 0, 0), (1, 0, 0) and (2, 2, 2).
    const std::vector<PD> pts = {PD(0, 0, 0), PD(1, 0, 0), PD(1 + 1e-12, 0, 0), PD(2, 2, 2), PD(2, 2, 2 + 1e-13)};
    const auto mesh = MakeMesh<qnContainerMeshD>(pts, {{0, 1, 2}, {3, 4, 4}});
    qnvOpenMesh om;
    qnTriangleCollector::ImportToOpenMesh(om, mesh);
    EXPECT_EQ(0u, om.n_faces());
    EXPECT_EQ(3u, om.n_vertices()); // their vertices remain
}

// A face that the halfedge structure cannot take in its place must not be lost: it is added with
// three vertices of its own. The face count therefore equals the triangle count, and the vertex
// count rises by three.
TEST(OpenMeshConversion, RefusedFacesStandApartOnThreeNewVertices)
{
    struct Case
    {
        const char* what;
        std::vector<PD> points;
        std::vector<std::array<std::uint32_t, 3>> tris;
        // Number of distinct points, which is the vertex count before the refused face gets its
        // own three. Vertices with an index from here on are the new ones.
        std::size_t welded;
    };
    // In the first case the edge between points 0 and 1 already has a face on both sides when the
    // third triangle asks for it. In the second, four triangles close a full ring around point 0,
    // so a fifth that touches the ring just at that point finds no open gap there.
    const std::vector<Case> cases = {
        {"third triangle on an edge",
         {PD(0, 0, 0), PD(1, 0, 0), PD(0, 1, 0), PD(0, -1, 0), PD(0, 0, 1)},
         {{0, 1, 2}, {1, 0, 3}, {0, 1, 4}},
         5},
        {"vertex made non-manifold",
         {PD(0, 0, 0), PD(1, 0, 0), PD(0, 1, 0), PD(-1, 0, 0), PD(0, -1, 0), PD(0, 0, 1), PD(1, 1, 1)},
         {{0, 1, 2}, {0, 2, 3}, {0, 3, 4}, {0, 4, 1}, {0, 5, 6}},
         7},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const auto mesh = MakeMesh<qnContainerMeshD>(c.points, c.tris);
        qnvOpenMesh om;
        qnTriangleCollector::ImportToOpenMesh(om, mesh);
        // An assertion that stops the test, because the loop below is meaningful only if all the
        // faces arrived.
        ASSERT_EQ(c.tris.size(), om.n_faces());
        EXPECT_EQ(c.welded + 3, om.n_vertices());
        // Exactly one face has no neighbour at all and sits on the three new vertices.
        int isolated = 0;
        for (auto f : om.faces())
        {
            bool alone = true;
            // A halfedge whose opposite is a boundary has no face across it. The index test adds
            // that the corner is one of the appended vertices, so a face must pass both tests on
            // all three edges to count as isolated.
            for (auto h : om.fh_range(f))
                alone = alone && om.is_boundary(om.opposite_halfedge_handle(h)) &&
                        om.to_vertex_handle(h).idx() >= int(c.welded);
            isolated += alone;
        }
        EXPECT_EQ(1, isolated);
    }
}

TEST(OpenMeshConversion, TriangleCornerChecksArraysRangesAndTheStoredIndex)
{
    const auto mesh = MakeMesh<qnContainerMeshD>({PD(0, 0, 0), PD(1, 0, 0), PD(0, 1, 0)}, {{0, 1, 2}, {0, 2, 1}});
    // The triangle number comes first and the corner second: (0, 1) reads the stored index 1 and
    // so the point (1, 0, 0).
    EXPECT_EQ(1.0, mesh.GetTriangleCorner(0, 1).x);
    EXPECT_EQ("Index out of bounds. Max index accepted: 2, index given: 3.",
              MessageOf([&] { mesh.GetTriangleCorner(0, 3); }));
    EXPECT_EQ("Index out of bounds. Max index accepted: 1, index given: 2.",
              MessageOf([&] { mesh.GetTriangleCorner(2, 0); }));
    // MessageOf compares text alone, so the exception type is checked separately.
    EXPECT_THROW(mesh.GetTriangleCorner(0, 3), misc::qnIdxRangeException<std::size_t>);

    // Both arguments are in range here, but the index stored in the triangle is 3 while the points
    // end at 2. The accessor has to check the stored index too, and reports it with the same
    // wording.
    const auto beyond = MakeMesh<qnContainerMeshD>({PD(0, 0, 0), PD(1, 0, 0), PD(0, 1, 0)}, {{0, 1, 3}});
    EXPECT_EQ("Index out of bounds. Max index accepted: 2, index given: 3.",
              MessageOf([&] { beyond.GetTriangleCorner(0, 2); }));

    // A missing triangle array is reported before the range, a missing point array after it.
    const qnContainerMeshD noTriangles(qnContainerMeshD::PointVectorPtr(new qnContainerMeshD::PointVector(3)),
                                       qnContainerMeshD::TriangleVectorPtr(), kMm, 1e-12);
    // Triangle 5 and corner 7 would both be out of range, yet the null array is what gets
    // reported. This fixes the order of the checks.
    EXPECT_EQ("Accessing QN_NULL pointer", MessageOf([&] { noTriangles.GetTriangleCorner(5, 7); }));
    qnContainerMeshD::TriangleVectorPtr one(new qnContainerMeshD::TriangleVector(1));
    const qnContainerMeshD noPoints(qnContainerMeshD::PointVectorPtr(), one, kMm, 1e-12);
    EXPECT_EQ("Index out of bounds. Max index accepted: 2, index given: 4.",
              MessageOf([&] { noPoints.GetTriangleCorner(0, 4); }));
    // With a valid triangle and corner the range check passes, and the missing point array comes
    // up as the next obstacle.
    EXPECT_EQ("Accessing QN_NULL pointer", MessageOf([&] { noPoints.GetTriangleCorner(0, 1); }));
}

// An import that fails midway is not rolled back. Both the float and the double path must leave
// the same partial result and give the same message.
TEST(OpenMeshConversion, ImportErrorsKeepTheVerticesAddedBefore)
{
    for (int floatMesh = 0; floatMesh < 2; ++floatMesh)
    {
        SCOPED_TRACE(floatMesh ? "float" : "double");
        qnvOpenMesh om;
        std::string message;
        if (floatMesh)
        {
            const auto mesh = MakeMesh<qnContainerMeshF>({PF(0, 0, 0), PF(1, 0, 0), PF(0, 1, 0)}, {{0, 1, 2}, {1, 2, 3}});
            message = MessageOf([&] { qnTriangleCollector::ImportToOpenMesh(om, mesh); });
        }
        else
        {
            const auto mesh = MakeMesh<qnContainerMeshD>({PD(0, 0, 0), PD(1, 0, 0), PD(0, 1, 0)}, {{0, 1, 2}, {1, 2, 3}});
            message = MessageOf([&] { qnTriangleCollector::ImportToOpenMesh(om, mesh); });
        }
        EXPECT_EQ("Index out of bounds. Max index accepted: 2, index given: 3.", message);
        // The first triangle adds three vertices and one face. The second finds corners 1 and 2
        // already welded and then fails on index 3 before its face is added, so the counts stay at
        // three and one.
        EXPECT_EQ(3u, om.n_vertices());
        EXPECT_EQ(1u, om.n_faces());
    }
    qnvOpenMesh om;
    const qnContainerMeshD none(qnContainerMeshD::PointVectorPtr(), qnContainerMeshD::TriangleVectorPtr(), kMm, 1e-12);
    // A mesh without arrays is an error and not an empty import.
    EXPECT_EQ("Accessing QN_NULL pointer", MessageOf([&] { qnTriangleCollector::ImportToOpenMesh(om, none); }));
}

// ---------------------------------------------------------------- float import

TEST(OpenMeshConversion, FloatImportWeldsOnlyBitEqualCorners)
{
    // The nearest float above 1. A weld with any tolerance would join it to 1, so it shows that
    // the float import compares exactly.
    const float next = std::nextafter(1.0f, 2.0f);
    struct Case
    {
        const char* what;
        float x;
        std::size_t vertices;
    };
    // Six points go in. Index 5 repeats index 2 in both cases, which leaves five vertices; when x
    // is exactly 1, index 3 also welds to index 1 and four remain.
    const Case cases[] = {{"bit-equal corner", 1.0f, 4}, {"last bit differs", next, 5}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const auto mesh = MakeMesh<qnContainerMeshF>(
            {PF(0, 0, 0), PF(1, 0, 0), PF(0, 1, 0), PF(c.x, 0, 0), PF(1, 1, 0), PF(0, 1, 0)}, {{0, 1, 2}, {3, 4, 5}});
        qnvOpenMesh om;
        qnTriangleCollector::ImportToOpenMesh(om, mesh);
        EXPECT_EQ(c.vertices, om.n_vertices());
        EXPECT_EQ(2u, om.n_faces());
    }
}

TEST(OpenMeshConversion, FloatImportSkipsRepeatedCornersAndSeparatesThirdFacesOnAnEdge)
{
    // The indices differ but points 1 and 2 coincide, so the repetition shows up after welding and
    // not in the index triple.
    const auto twoEqual = MakeMesh<qnContainerMeshF>({PF(0, 0, 0), PF(1, 0, 0), PF(1, 0, 0)}, {{0, 1, 2}});
    qnvOpenMesh om;
    qnTriangleCollector::ImportToOpenMesh(om, twoEqual);
    EXPECT_EQ(0u, om.n_faces());

    // The first two triangles use the edge between points 0 and 1 from both sides, and the third
    // is refused there. Five welded vertices plus three new ones give eight.
    const auto fin = MakeMesh<qnContainerMeshF>({PF(0, 0, 0), PF(1, 0, 0), PF(0, 1, 0), PF(0, -1, 0), PF(0, 0, 1)},
                                                {{0, 1, 2}, {1, 0, 3}, {0, 1, 4}});
    qnvOpenMesh three;
    qnTriangleCollector::ImportToOpenMesh(three, fin);
    EXPECT_EQ(3u, three.n_faces());
    EXPECT_EQ(8u, three.n_vertices());
    // Faces keep the order of the triangles, so the refused one is face 2. Its corner index of 5
    // or more shows that it does not use the welded vertices 0 to 4.
    const auto h = three.halfedge_handle(OpenMesh::FaceHandle(2));
    EXPECT_GE(three.to_vertex_handle(h).idx(), 5);
}

TEST(OpenMeshConversion, ImportOrdersNaNCoordinatesTotally)
{
    // Plain < is false for every comparison with NaN, so an ordered or sorted weld based on it
    // would take NaN as equivalent to unrelated values. Negating flips the sign bit and gives a
    // NaN with other bits.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float otherNaN = -nan;
    // Equal NaNs weld; a NaN of other bits does not; +0 and -0 weld.
    const auto mesh = MakeMesh<qnContainerMeshF>({PF(nan, 0, 0), PF(1, 0, 0), PF(0, 1, 0), PF(nan, 0, 0),
                                                  PF(0, 1, 0), PF(1, 1, 0), PF(otherNaN, 0, 0), PF(-0.0f, 1, 0),
                                                  PF(2, 2, 0)},
                                                 {{0, 1, 2}, {3, 4, 5}, {6, 7, 8}});
    qnvOpenMesh om;
    qnTriangleCollector::ImportToOpenMesh(om, mesh);
    // Nine corners give six vertices: the two equal NaN points are one, the other NaN stands
    // alone, and (0, 1, 0) is met three times, once with x as -0.
    EXPECT_EQ(6u, om.n_vertices());
    EXPECT_EQ(3u, om.n_faces());
}

// ---------------------------------------------------------------- back from OpenMesh

qnvOpenMesh Square()
{
    // A unit square in the plane z = 0, used as source or as a prefilled target. Vertex 2 is (1,
    // 1, 0), which other tests rely on.
    qnvOpenMesh om;
    const auto a = om.add_vertex({0, 0, 0}), b = om.add_vertex({1, 0, 0}), c = om.add_vertex({1, 1, 0}),
               d = om.add_vertex({0, 1, 0});
    // Both triangles run counter-clockwise and share the edge from a to c, so their normals point
    // to +z and the mesh has four vertices, not six.
    om.add_face(a, b, c);
    om.add_face(a, c, d);
    return om;
}

// The import as the plain corner-by-corner weld through an ordered map.
template <typename MeshT> void PlainImport(qnvOpenMesh& target, const MeshT& source)
{
    // The map starts empty on each call and knows nothing of vertices already in the target, so
    // new corners do not weld to those.
    std::map<OpenMesh::Vec3f, OpenMesh::VertexHandle, Ardeval::qnvPointTotalLess> weld;
    OpenMesh::IO::ImporterT<qnvOpenMesh> importer(target);
    importer.prepare();
    std::vector<OpenMesh::VertexHandle> corners(3);
    for (std::size_t i = 0; i < source.GetNumberOfTriangles(); ++i)
    {
        for (int j = 0; j < 3; ++j)
        {
            const auto& p = source.GetTriangleCorner(i, j);
            const OpenMesh::Vec3f point(static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z));
            auto found = weld.find(point);
            // A vertex is created at the first use of its point. Vertices therefore come in the
            // order in which corners are read, and points that no triangle uses get none.
            if (found == weld.end())
                found = weld.emplace(point, target.add_vertex(point)).first;
            corners[std::size_t(j)] = found->second;
        }
        // Handles are compared after welding, so corners with different indices but the same point
        // count as repeated. The vertices of a skipped triangle stay in the mesh.
        if (corners[0] != corners[1] && corners[1] != corners[2] && corners[2] != corners[0])
            importer.add_face(corners);
    }
    // A stray index throws in the loop above, so this call is not reached then and the target
    // keeps what was added before.
    importer.finish();
}

// Flattens a mesh into words so that two meshes can be compared with one ==. Each vertex gives
// three coordinate words and a flag, and each triangle three vertex indices and a flag; the square
// gives 4 * 4 + 2 * 4 = 24 words.
std::vector<std::uint32_t> MeshBits(const qnvOpenMesh& om)
{
    std::vector<std::uint32_t> bits;
    for (const auto v : om.vertices())
    {
        for (int k = 0; k < 3; ++k)
        {
            std::uint32_t u = 0;
            const float f = om.point(v)[k];
            // The bits are copied because a float comparison would call equal NaNs different and
            // +0 and -0 the same.
            std::memcpy(&u, &f, sizeof u);
            bits.push_back(u);
        }
        bits.push_back(om.status(v).fixed_nonmanifold() ? 1u : 0u);
    }
    for (const auto f : om.faces())
    {
        // The indices are taken in circulation order, so two faces with the same corners but
        // another starting corner compare as different.
        for (const auto v : om.fv_range(f))
            bits.push_back(std::uint32_t(v.idx()));
        bits.push_back(om.status(f).fixed_nonmanifold() ? 1u : 0u);
    }
    return bits;
}

// Random meshes over few coordinate values (+0 and -0, two NaNs, values
// equal only after rounding to float), the same point under several
// indices, repeated corners, fins of three faces on an edge, a target
// that already holds a face, and a stray index at the end: the import
// gives the plain weld's vertices, points, faces and flags, in order, and
// the same vertices before the error.
template <typename MeshT> void ExpectImportAsPlainWeld(std::uint32_t seed)
{
    using P = typename MeshT::point_type;
    using V = typename MeshT::value_type;
    const V nan = std::numeric_limits<V>::quiet_NaN();
    // V(1) + V(1e-9) is already 1 in float but a separate value in double, where it meets 1 only
    // when the import rounds it.
    const V values[] = {V(0), -V(0), V(1), V(1) + V(1e-9), V(2.5), nan, -nan, V(-3)};
    // A fixed seed repeats the same sequence, so a failing round can be run again.
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> pick(0, 7);
    for (int round = 0; round < 40; ++round)
    {
        SCOPED_TRACE(round);
        std::vector<P> points;
        // Grows from 20 points and 60 triangles in round 0 to 215 points and 645 triangles in
        // round 39. With so few coordinate values, many points coincide.
        const int count = 20 + round * 5;
        for (int k = 0; k < count; ++k)
            points.push_back(P(values[pick(rng)], values[pick(rng)], values[pick(rng) % 3]));
        // Both bounds are inclusive, hence size - 1: the random triangles stay in range and only
        // the stray one below does not.
        std::uniform_int_distribution<std::uint32_t> index(0, std::uint32_t(points.size() - 1));
        std::vector<std::array<std::uint32_t, 3>> tris;
        for (int k = 0; k < 3 * count; ++k)
            tris.push_back({index(rng), index(rng), index(rng)});
        // Every fourth round, starting with round 3, ends in a triangle whose second index is one
        // past the last point. Its first corner is valid, so it is read before the error.
        const bool stray = round % 4 == 3;
        if (stray)
            tris.push_back({0, std::uint32_t(points.size()), 1});
        const MeshT mesh = MakeMesh<MeshT>(points, tris);
        // Both targets start from the same square, so vertex and face numbers can be compared
        // directly and the import is also tested on a mesh that is not empty.
        qnvOpenMesh ours = Square();
        qnvOpenMesh plain = Square();
        const std::string oursMessage = MessageOf([&] { qnTriangleCollector::ImportToOpenMesh(ours, mesh); });
        const std::string plainMessage = MessageOf([&] { PlainImport(plain, mesh); });
        EXPECT_EQ(plainMessage, oursMessage);
        // Equal messages could both be empty or both be unexpected. This ties an error to exactly
        // the rounds with a stray index.
        EXPECT_EQ(stray, !oursMessage.empty());
        EXPECT_EQ(plain.n_vertices(), ours.n_vertices());
        EXPECT_EQ(plain.n_faces(), ours.n_faces());
        EXPECT_EQ(MeshBits(plain), MeshBits(ours));
    }
}

TEST(OpenMeshConversion, ImportGivesThePlainWeldOfEveryCorner)
{
    ExpectImportAsPlainWeld<qnContainerMeshF>(140);
    ExpectImportAsPlainWeld<qnContainerMeshD>(141);
}

TEST(OpenMeshConversion, ToOpenMeshTakesFacesInHalfedgeOrderAndSkipsDeletedOnes)
{
    qnvOpenMesh om = Square();
    // delete_face only marks the face until garbage collection runs, so the face is still stored
    // and the conversion has to skip it. The false keeps vertices that lose their last face.
    om.delete_face(OpenMesh::FaceHandle(1), false);
    qnContainerMeshF target(kMm, 1e-6f);
    qnTriangleCollector::ToOpenMesh(om, target);
    ASSERT_EQ(1u, target.GetNumberOfTriangles());
    // The first corner expected in the target is the vertex that the face's first halfedge points
    // to, and the next halfedge gives the second. Comparing through the halfedges avoids assuming
    // which corner OpenMesh starts from.
    const auto h = om.halfedge_handle(OpenMesh::FaceHandle(0));
    const auto p0 = om.point(om.to_vertex_handle(h));
    const auto p1 = om.point(om.to_vertex_handle(om.next_halfedge_handle(h)));
    const auto& t = target.GetTriangles()[0];
    EXPECT_EQ(p0[0], target.GetTriangleVertex(0, 0).x);
    EXPECT_EQ(p0[1], target.GetTriangleVertex(0, 0).y);
    EXPECT_EQ(p1[0], target.GetTriangleVertex(0, 1).x);
    EXPECT_EQ(p1[1], target.GetTriangleVertex(0, 1).y);
    // (P2 - P1) x (P0 - P1) of a counter-clockwise unit triangle: +z, length 1.
    EXPECT_FLOAT_EQ(0.0f, t.normal.x);
    EXPECT_FLOAT_EQ(1.0f, t.normal.z);
}

TEST(OpenMeshConversion, ToOpenMeshKeepsTheTargetWhenNothingIsCollected)
{
    // The old content has a corner at x = 3, a value that the square does not contain, so the
    // check at the end can tell old content from new.
    const auto old = MakeMesh<qnContainerMeshF>({PF(0, 0, 0), PF(3, 0, 0), PF(0, 3, 0)}, {{0, 1, 2}});
    struct Case
    {
        const char* what;
        bool infinite;
        std::string message;
    };
    // Deleting every face leaves nothing to collect and is no error, while an infinite point
    // raises one. The target must be unchanged either way.
    const Case cases[] = {{"every face deleted", false, ""},
                          {"infinite point", true, "Operation failed because meshes have infinity points"}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        qnvOpenMesh om = Square();
        if (c.infinite)
            om.point(OpenMesh::VertexHandle(2))[0] = std::numeric_limits<float>::infinity();
        else
            for (auto f : om.faces())
                om.delete_face(f, false);
        qnContainerMeshF target(old);
        std::string message;
        // Written out instead of using MessageOf because the error code is compared as well.
        try
        {
            qnTriangleCollector::ToOpenMesh(om, target);
        }
        catch (const misc::qnException& e)
        {
            message = e.GetMessage().ToStdString();
            EXPECT_EQ(3514, e.GetCode());
        }
        EXPECT_EQ(c.message, message);
        ASSERT_EQ(1u, target.GetNumberOfTriangles());
        EXPECT_EQ(3.0f, target.GetTriangleVertex(0, 1).x);
    }
}

TEST(OpenMeshConversion, ToOpenMeshJoinsWithinTheCollectorTolerance)
{
    qnvOpenMesh om;
    const auto a = om.add_vertex({0, 0, 0}), b = om.add_vertex({1, 0, 0}), c = om.add_vertex({0, 1, 0});
    // b2 lies about 5e-7 from b, below the 1e-6 given to the target. OpenMesh holds them as two
    // vertices, so five go in and four points come out.
    const auto b2 = om.add_vertex({1.0f + 5e-7f, 0, 0}), d = om.add_vertex({1, 1, 0});
    om.add_face(a, b, c);
    om.add_face(b2, d, c);
    qnContainerMeshF target(kMm, 1e-6f);
    qnTriangleCollector::ToOpenMesh(om, target);
    EXPECT_EQ(2u, target.GetNumberOfTriangles());
    EXPECT_EQ(4u, target.GetNumberOfPoints());
}

// ---------------------------------------------------------------- face copying and helpers

TEST(OpenMeshConversion, CopiedFacesShareVerticesAndReverseOnRequest)
{
    const qnvOpenMesh source = Square();
    qnvOpenMesh target;
    Ardeval::OpenMeshTools::qnvOpenMeshCopyAndCreationHelper<float> helper(source, target);
    std::vector<OpenMesh::VertexHandle> straight, reversed;
    // Both calls ask for the same source face. The handles agree because the helper remembers the
    // target vertex made for each source vertex and returns it again.
    helper.GetTargetVertices(OpenMesh::FaceHandle(0), straight, false);
    helper.GetTargetVertices(OpenMesh::FaceHandle(0), reversed, true);
    ASSERT_EQ(3u, reversed.size());
    // Reversing keeps the first corner and swaps the other two: (v0, v1, v2) becomes (v0, v2, v1).
    EXPECT_EQ(straight[0], reversed[0]);
    EXPECT_EQ(straight[2], reversed[1]);
    EXPECT_EQ(straight[1], reversed[2]);
    // Both faces are reversed alike. If one kept its direction, the shared diagonal would run the
    // same way in both, which a halfedge mesh does not accept.
    EXPECT_TRUE(helper.CopyFace(OpenMesh::FaceHandle(0), true).is_valid());
    EXPECT_TRUE(helper.CopyFace(OpenMesh::FaceHandle(1), true).is_valid());
    helper.Finish();
    // Four and not six: the two vertices of the shared diagonal were copied once.
    EXPECT_EQ(4u, target.n_vertices());
    EXPECT_EQ(2u, target.n_faces());
    // Reversed faces point down.
    target.update_face_normals();
    EXPECT_LT(target.normal(OpenMesh::FaceHandle(0))[2], 0.0f);
}

class EvenFaces : public Ardeval::OpenMeshTools::MiscTools<float>::FaceConditional
{
public:
    bool accept(OpenMesh::FaceHandle f) const override { return f.idx() % 2 == 0; }
};
// Accepts face 0 and throws on face 1, so the export is interrupted after one written face. The
// exception is a standard one, not a misc::qnException.
class ThrowingPredicate : public Ardeval::OpenMeshTools::MiscTools<float>::FaceConditional
{
public:
    bool accept(OpenMesh::FaceHandle f) const override
    {
        if (f.idx() == 1)
            throw std::runtime_error("predicate");
        return true;
    }
};

TEST(OpenMeshConversion, ExportWritesExactlyTheAcceptedFaces)
{
    qnvOpenMesh om;
    const auto a = om.add_vertex({0, 0, 0}), b = om.add_vertex({1, 0, 0}), c = om.add_vertex({1, 1, 0}),
               d = om.add_vertex({0, 1, 0}), e = om.add_vertex({0, 2, 1});
    // The three faces form a strip, and e, the one vertex with z = 1, belongs to face 2 alone.
    // Face 2 has an even index, so it is the last accepted face in both cases below.
    om.add_face(a, b, c);
    om.add_face(a, c, d);
    om.add_face(d, c, e);
    const std::string folder = std::filesystem::temp_directory_path().string();
    const std::string path = folder + "/open_mesh_conversion_export.stl";
    struct Case
    {
        const char* what;
        const Ardeval::OpenMeshTools::MiscTools<float>::FaceConditional* accept;
        std::size_t faces;
    };
    const Ardeval::OpenMeshTools::MiscTools<float>::FaceConditionalAlwaysTrue all;
    const EvenFaces even;
    const Case cases[] = {{"all", &all, 3}, {"even", &even, 2}};
    for (const Case& cs : cases)
    {
        SCOPED_TRACE(cs.what);
        Ardeval::OpenMeshTools::ExportFacesToSTL(om, *cs.accept, misc::qnstring(path));
        cadcam::qnTMesh<float> back(kMm);
        cadcam::STLHeaderColor colour;
        cadcam::ReadMeshFromSTLFile(qnFileName(misc::qnstring(path)), back, colour, true, false);
        ASSERT_EQ(cs.faces, back.GetNumberOfTriangles());
        // A binary STL file has an 80-byte header, a 4-byte count and 50 bytes for each triangle:
        // 234 bytes for three faces and 184 for two.
        EXPECT_EQ(84u + 50u * cs.faces, std::filesystem::file_size(path));
        // Faces keep their order: only the last accepted one reaches z = 1.
        const std::size_t last = cs.faces - 1;
        EXPECT_EQ(1.0f, std::max({back.GetTriangleVertex(last, 0).z, back.GetTriangleVertex(last, 1).z,
                                  back.GetTriangleVertex(last, 2).z}));
    }
    // A throwing predicate leaves a closed, readable file with what was written before.
    EXPECT_THROW(Ardeval::OpenMeshTools::ExportFacesToSTL(om, ThrowingPredicate(), misc::qnstring(path)),
                 std::runtime_error);
    // Room for exactly one triangle, 134 bytes: face 0 was written before the predicate threw on
    // face 1.
    EXPECT_EQ(84u + 50u, std::filesystem::file_size(path));
    std::filesystem::remove(path);
}

TEST(OpenMeshConversion, VertexNormalsByEveryMethod)
{
    // A cube corner: three unit squares meeting at the origin, facing outwards.
    qnvOpenMesh om;
    const auto o = om.add_vertex({0, 0, 0});
    const auto x = om.add_vertex({1, 0, 0}), y = om.add_vertex({0, 1, 0}), z = om.add_vertex({0, 0, 1});
    const auto xy = om.add_vertex({1, 1, 0}), yz = om.add_vertex({0, 1, 1}), zx = om.add_vertex({1, 0, 1});
    // A vertex without faces, for which there is nothing to average.
    const auto lone = om.add_vertex({5, 5, 5});
    om.add_face(o, y, xy); // z = 0, facing -z
    om.add_face(o, xy, x);
    om.add_face(o, z, yz); // x = 0, facing -x
    om.add_face(o, yz, y);
    om.add_face(o, x, zx); // y = 0, facing -y
    om.add_face(o, zx, z);
    // Adding faces does not compute their normals, so they are brought up to date before the
    // vertex normals are asked for.
    om.update_face_normals();
    const float s = 1.0f / std::sqrt(3.0f);
    struct Case
    {
        int method;
        OpenMesh::Vec3f expect;
    };
    // Method 1 sums the sector cross products, each of length twice its sector's area (1).
    const Case cases[] = {{0, {-s, -s, -s}}, {1, {-2.0f, -2.0f, -2.0f}}, {2, {-s, -s, -s}}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.method);
        // Set to a value that no method would give, so that the zero found afterwards must have
        // been written by the update and is not left over from the previous case.
        om.set_normal(lone, {9, 9, 9});
        Ardeval::OpenMeshTools::UpdateVertexNormals(om, c.method);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(c.expect[k], om.normal(o)[k], 1e-6f);
        EXPECT_EQ(OpenMesh::Vec3f(0, 0, 0), om.normal(lone));
    }
    om.set_normal(lone, {9, 9, 9});
    Ardeval::OpenMeshTools::UpdateVertexNormals(om, 3);
    // The Loop limit normal of a symmetric corner points along the diagonal.
    const OpenMesh::Vec3f n = om.normal(o);
    // Only a nonzero length and equal components are checked, because the length of this normal is
    // not fixed by the symmetry of the corner.
    EXPECT_GT(n.norm(), 0.0f);
    EXPECT_NEAR(n[0], n[1], 1e-5f);
    EXPECT_NEAR(n[1], n[2], 1e-5f);
    EXPECT_EQ(OpenMesh::Vec3f(0, 0, 0), om.normal(lone));
}

TEST(OpenMeshConversion, VertexPointRefusesAnInvalidHandle)
{
    const qnvOpenMesh om = Square();
    EXPECT_EQ(OpenMesh::Vec3f(1, 1, 0), Ardeval::OpenMeshTools::GetVertexPoint(om, OpenMesh::VertexHandle(2)));
    // OpenMesh uses index -1 for an invalid handle. It must be refused before it is used to
    // address the point array.
    EXPECT_EQ("Invalid VertexHandle",
              MessageOf([&] { Ardeval::OpenMeshTools::GetVertexPoint(om, OpenMesh::VertexHandle(-1)); }));
}

TEST(OpenMeshConversion, TriangleDirectionsAndRestrictedMeshes)
{
    using Mesh = cadcam::qnTMesh<float>;
    Mesh::PointVector pts = {PF(0, 0, 0), PF(1, 0, 0), PF(0, 1, 0)};
    // The stored normals decide, not the winding: triangles 0, 2 and 3 have the same indices but
    // count as up, vertical and vertical. The z values 1, -2, 0, 0 and 3 give two up, one down and
    // two vertical, and their size does not matter.
    Mesh::TriangleVector tris = {Mesh::triangle_type(0, 1, 2, PF(0, 0, 1)), Mesh::triangle_type(0, 2, 1, PF(0, 0, -2)),
                                 Mesh::triangle_type(0, 1, 2, PF(1, 0, 0)), Mesh::triangle_type(0, 1, 2, PF(0, 0, 0)),
                                 Mesh::triangle_type(1, 2, 0, PF(0, 1, 3))};
    const misc::qnAutoPointer<Mesh> mesh(new Mesh(pts, tris, kMm));
    const auto counts = Ardeval::OpenMeshTools::CountTriangleDirections(mesh);
    EXPECT_EQ(2u, counts.up);
    EXPECT_EQ(1u, counts.down);
    EXPECT_EQ(2u, counts.vertical);

    // The result follows the order of the list, not that of the mesh: triangle 4 comes first, with
    // first index 1 and normal z = 3, and then triangle 1 with z = -2.
    const auto restricted = Ardeval::OpenMeshTools::RestrictMeshToTriangles(mesh, {4, 1});
    // The point array is the same object and not a copy, so the indices stay valid without
    // renumbering, and a change to the points of one mesh shows in the other.
    EXPECT_EQ(mesh->GetPointArray().Get(), restricted->GetPointArray().Get());
    ASSERT_EQ(2u, restricted->GetNumberOfTriangles());
    EXPECT_EQ(1u, restricted->GetTriangles()[0].indices[0]);
    EXPECT_EQ(3.0f, restricted->GetTriangles()[0].normal.z);
    EXPECT_EQ(-2.0f, restricted->GetTriangles()[1].normal.z);
    EXPECT_EQ(0u, Ardeval::OpenMeshTools::RestrictMeshToTriangles(mesh, {})->GetNumberOfTriangles());
    // Five triangles end at index 4, so 5 is the first one out of range. The valid 0 before it
    // does not prevent the error.
    EXPECT_EQ("invalid vector<T> subscript",
              MessageOf([&] { Ardeval::OpenMeshTools::RestrictMeshToTriangles(mesh, {0, 5}); }));

    // With zero normals throughout, every triangle counts as vertical and the other two counters
    // stay at zero.
    Mesh::TriangleVector flat = {Mesh::triangle_type(0, 1, 2, PF(0, 0, 0)), Mesh::triangle_type(0, 2, 1, PF(0, 0, 0))};
    const auto zero = Ardeval::OpenMeshTools::CountTriangleDirections(misc::qnAutoPointer<Mesh>(new Mesh(pts, flat, kMm)));
    EXPECT_EQ(2u, zero.vertical);
    EXPECT_EQ(0u, zero.up + zero.down);
}
} // namespace open_mesh_conversion_test
