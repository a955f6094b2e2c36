// The conversion of float and double meshes into the engine's OpenMesh mesh
// (welding, collapsed and refused faces, the two warnings) and the box of a
// rotated OpenMesh mesh.

// OpenMesh's property arrays grow by a copy of a default vector, whose
// constructor leaves its components unset: a copy inside the library, which
// g++ reports once it is inlined here (clang does not). The warning is off up
// to the unit's end, so the file stays out of the test batches.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <qnArdevalCore/meshproc/qnvOpenMeshHelpers.h>

#include "StockLogTestSupport.h"

#include <mesh/qnTMesh.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace open_mesh_helpers_test
{
using Ardeval::qnvOpenMesh;
using PF = cadcam::qnTPoint3d<float>;
using PD = cadcam::qnTPoint3d<double>;
using Tris = std::vector<std::array<std::uint32_t, 3>>;
constexpr auto kMm = measures::qnUnitsFactory::Millimeters;

template <typename T>
cadcam::qnTMesh<T> MakeMesh(const std::vector<cadcam::qnTPoint3d<T>>& points, const Tris& tris)
{
    using P = cadcam::qnTPoint3d<T>;
    typename cadcam::qnTMesh<T>::PointVector pts(points.begin(), points.end());
    typename cadcam::qnTMesh<T>::TriangleVector t;
    for (const auto& c : tris)
        t.emplace_back(c[0], c[1], c[2], P(0, 0, 1));
    return cadcam::qnTMesh<T>(pts, t, kMm);
}

// A consistently oriented tetrahedron (outward normals).
const std::vector<PF> kTetraPoints = {PF(0, 0, 0), PF(1, 0, 0), PF(0, 1, 0), PF(0, 0, 1)};
const Tris kTetra = {{0, 2, 1}, {0, 1, 3}, {1, 2, 3}, {0, 3, 2}};

class OpenMeshHelpers : public stocktest::StockLogTest
{
};

TEST_F(OpenMeshHelpers, FloatConversionWeldsCollapsesAndCountsRefusedFaces)
{
    ShowDebugMessages();
    struct Case
    {
        const char* what;
        std::vector<PF> points;
        Tris tris;
        std::size_t vertices;
        std::size_t faces;
        std::vector<std::string> log;
    };
    const std::string open = "WARNING: unclosed mesh used for mesh tool simulation!";
    const std::vector<Case> cases = {
        {"edge shared by coordinates, separate indices",
         {PF(0, 0, 0), PF(1, 0, 0), PF(0, 1, 0), PF(1, 0, 0), PF(0, 1, 0), PF(1, 1, 0)},
         {{0, 1, 2}, {3, 5, 4}},
         4,
         2,
         {open}},
        {"corners equal by coordinates: no face, not counted",
         {PF(0, 0, 0), PF(1, 0, 0), PF(1, 0, 0)},
         {{0, 1, 2}},
         2,
         0,
         {}},
        {"third triangle on an edge stands apart",
         {PF(0, 0, 0), PF(1, 0, 0), PF(0, 1, 0), PF(0, -1, 0), PF(0, 0, 1)},
         {{0, 1, 2}, {1, 0, 3}, {0, 1, 4}},
         5 + 3,
         3,
         {"WARNING: 1 faces handles invalid.", open}},
        {"closed tetrahedron", kTetraPoints, kTetra, 4, 4, {}},
        {"tetrahedron without a face", kTetraPoints, {kTetra[0], kTetra[1], kTetra[2]}, 4, 3, {open}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ClearLog();
        qnvOpenMesh om;
        Ardeval::ConvertToOpenMesh(MakeMesh<float>(c.points, c.tris), om);
        EXPECT_EQ(c.vertices, om.n_vertices());
        EXPECT_EQ(c.faces, om.n_faces());
        EXPECT_EQ(c.log, LogLines());
    }
}

TEST_F(OpenMeshHelpers, WarningsOnlyWithDebugMessagesAndTargetIsAppended)
{
    // Without the settings file the debug messages are off.
    qnvOpenMesh om;
    const auto open = MakeMesh<float>(kTetraPoints, {kTetra[0]});
    Ardeval::ConvertToOpenMesh(open, om);
    Ardeval::ConvertToOpenMesh(MakeMesh<float>(kTetraPoints, kTetra), om);
    EXPECT_TRUE(LogLines().empty());
    // The second conversion welds within its own call only: four new vertices.
    EXPECT_EQ(3u + 4u, om.n_vertices());
    EXPECT_EQ(5u, om.n_faces());
    // The target's vertex normals of new vertices start at zero.
    for (const auto v : om.vertices())
        EXPECT_EQ(OpenMesh::Vec3f(0, 0, 0), om.normal(v));
}

TEST_F(OpenMeshHelpers, DoubleConversionWeldsPointsEqualAsFloats)
{
    const double tiny = 1e-12;
    const std::vector<PD> pts = {PD(0, 0, 0), PD(1, 0, 0), PD(0, 1, 0), PD(1 + tiny, 0, 0), PD(0, 1 + tiny, 0),
                                 PD(1, 1, 0)};
    qnvOpenMesh om;
    Ardeval::ConvertToOpenMesh(MakeMesh<double>(pts, {{0, 1, 2}, {3, 5, 4}}), om);
    EXPECT_EQ(4u, om.n_vertices());
    EXPECT_EQ(2u, om.n_faces());
    // Faces keep the source's corner order.
    const auto fh = om.face_handle(0);
    std::vector<OpenMesh::Vec3f> corners;
    for (const auto v : om.fv_range(fh))
        corners.push_back(om.point(v));
    ASSERT_EQ(3u, corners.size());
    EXPECT_EQ(OpenMesh::Vec3f(0, 0, 0), corners[0]);
    EXPECT_EQ(OpenMesh::Vec3f(1, 0, 0), corners[1]);
    EXPECT_EQ(OpenMesh::Vec3f(0, 1, 0), corners[2]);
}

TEST_F(OpenMeshHelpers, OpenMeshsDefaultMeshIsFilledTheSameWay)
{
    ShowDebugMessages();
    Ardeval::qnvDefaultOpenMesh closed;
    Ardeval::ConvertToOpenMesh(MakeMesh<float>(kTetraPoints, kTetra), closed);
    EXPECT_EQ(4u, closed.n_vertices());
    EXPECT_EQ(4u, closed.n_faces());
    EXPECT_TRUE(LogLines().empty());

    // A third face on an edge, from double points.
    const std::vector<PD> pts = {PD(0, 0, 0), PD(1, 0, 0), PD(0, 1, 0), PD(0, -1, 0), PD(0, 0, 1)};
    Ardeval::qnvDefaultOpenMesh fan;
    Ardeval::ConvertToOpenMesh(MakeMesh<double>(pts, {{0, 1, 2}, {1, 0, 3}, {0, 1, 4}}), fan);
    EXPECT_EQ(5u + 3u, fan.n_vertices());
    EXPECT_EQ(3u, fan.n_faces());
    EXPECT_EQ((std::vector<std::string>{"WARNING: 1 faces handles invalid.",
                                        "WARNING: unclosed mesh used for mesh tool simulation!"}),
              LogLines());
    const auto box = Ardeval::ComputeMeshBoundingBox(fan, MATH::Quaternion<float>(1, 0, 0, 0));
    EXPECT_EQ(PF(0, -1, 0), box.min);
    EXPECT_EQ(PF(1, 1, 1), box.max);
    const auto none = Ardeval::ComputeMeshBoundingBox(Ardeval::qnvDefaultOpenMesh(), MATH::Quaternion<float>(1, 0, 0, 0));
    EXPECT_FALSE(none.IsInitialized());
}

TEST_F(OpenMeshHelpers, BoundingBoxOfTheRotatedVertices)
{
    qnvOpenMesh empty;
    const auto none = Ardeval::ComputeMeshBoundingBox(empty, MATH::Quaternion<float>(1, 0, 0, 0));
    EXPECT_EQ(3e38f, none.min.x);
    EXPECT_EQ(3e38f, none.min.z);
    EXPECT_EQ(-3e38f, none.max.y);
    EXPECT_FALSE(none.IsInitialized());

    qnvOpenMesh om;
    const std::vector<PF> pts = {PF(1, 2, 3), PF(4, -1, 0), PF(2, 5, -2)};
    Ardeval::ConvertToOpenMesh(MakeMesh<float>(pts, {{0, 1, 2}}), om);
    const auto plain = Ardeval::ComputeMeshBoundingBox(om, MATH::Quaternion<float>(1, 0, 0, 0));
    EXPECT_EQ(PF(1, -1, -2), plain.min);
    EXPECT_EQ(PF(4, 5, 3), plain.max);
    // A quarter turn about z: (x, y) -> (-y, x).
    const float h = std::sqrt(0.5f);
    const auto turned = Ardeval::ComputeMeshBoundingBox(om, MATH::Quaternion<float>(h, 0, 0, h));
    EXPECT_NEAR(-5.0f, turned.min.x, 1e-5f);
    EXPECT_NEAR(1.0f, turned.max.x, 1e-5f);
    EXPECT_NEAR(1.0f, turned.min.y, 1e-5f);
    EXPECT_NEAR(4.0f, turned.max.y, 1e-5f);
    EXPECT_NEAR(-2.0f, turned.min.z, 1e-5f);
    EXPECT_NEAR(3.0f, turned.max.z, 1e-5f);
}
} // namespace open_mesh_helpers_test
