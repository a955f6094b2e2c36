// The mesh of the initial stock: the box's twelve outward triangles, closed
// revolved cylinders in any placement, the mesh stock's own mesh, the STL
// file output and the kinds without a mesh.
#include "AttachedStock.h"
#include "RecordingTestSupport.h"
#include "Oracles/MeshSolidOracle.h"
#include "engine/EngineTestSupport.h"

#include <qnArdevalCore/recording/qnvBinRecorder.h>
#include <qnArdevalCore/stock/qnvInitStockGeometry.h>

#include <mesh/qnTMesh.h>
#include <misc/qnException.h>
#include <testsupport/MeshTestSupport.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <set>
#include <string>

namespace engine_stock_mesh_test
{
using Ardeval::qnvEngine;
using Ardeval::qnvInitStockCube;
using Ardeval::qnvInitStockCylinder;
using enginetest::AttachFieldStock;
using enginetest::EngineTest;
using P = cadcam::qnTPoint3d<float>;

namespace
{
const double kPi = std::acos(-1.0);

// Counts points by exact float coordinates, so corners that several triangles share count once,
// while two that differ in the last bit count as two. An empty mesh gives 0.
std::size_t DistinctPoints(const cadcam::qnTMesh<float>& mesh)
{
    std::set<std::array<float, 3>> points;
    for (std::size_t t = 0; t < mesh.GetNumberOfTriangles(); ++t)
        for (int k = 0; k < 3; ++k)
        {
            const auto& p = mesh.GetTriangleVertex(t, k);
            points.insert({p.x, p.y, p.z});
        }
    return points.size();
}

// Tests by opening for reading, so a file that exists but cannot be read also counts as absent.
bool FileExists(const std::string& path)
{
    return std::ifstream(path).good();
}
} // namespace

TEST_F(EngineTest, OriginalStockMeshWithoutStockIsEmptyAndWritesNoFile)
{
    qnvEngine engine;
    // A null file name asks for the mesh as the return value; a name asks for an STL file instead.
    EXPECT_FALSE(engine.GetOriginalStockMesh(nullptr));
    const std::string path = m_folder.File("none.stl");
    // Widens the path char by char, which keeps it intact only while it is plain ASCII.
    EXPECT_FALSE(engine.GetOriginalStockMesh(std::wstring(path.begin(), path.end()).c_str()));
    EXPECT_FALSE(FileExists(path));
}

TEST_F(EngineTest, BoxStockGivesTwelveOutwardTriangles)
{
    qnvEngine engine;
    // Corners in the wrong order: the mesh spans their componentwise box.
    AttachFieldStock(engine, qnvInitStockCube(P(4, -1, 3), P(-2, 5, 0.5f)), 0.5f);
    const auto mesh = engine.GetOriginalStockMesh(nullptr);
    ASSERT_TRUE(mesh);
    // Twelve triangles have 36 corners, so eight stored points mean the triangles share them, and
    // eight distinct ones mean no box corner is stored twice or missing.
    EXPECT_EQ(12u, mesh->GetNumberOfTriangles());
    EXPECT_EQ(8u, mesh->GetNumberOfPoints());
    EXPECT_EQ(8u, DistinctPoints(*mesh));
    // The corners span 4 - (-2) = 6, 5 - (-1) = 6 and 3 - 0.5 = 2.5, hence 90. The volume is
    // signed: a mesh wound inwards throughout would give -90 and fail.
    EXPECT_NEAR(6.0 * 6.0 * 2.5, oracle::SignedVolume(*mesh), 1e-4);
    EXPECT_TRUE(oracle::IsClosedAndConsistentlyWound(*mesh));
    // The middle of the sorted box, for example (3 + 0.5) / 2 = 1.75 in z. As a box is convex, an
    // outward normal has a positive dot product with the vector from here to any point of its
    // face.
    const P centre(1, 2, 1.75f);
    for (std::size_t t = 0; t < mesh->GetNumberOfTriangles(); ++t)
    {
        SCOPED_TRACE(t);
        const auto& n = mesh->GetTriangles()[t].GetNormal();
        const auto& a = mesh->GetTriangleVertex(t, 0);
        const auto& b = mesh->GetTriangleVertex(t, 1);
        const auto& c = mesh->GetTriangleVertex(t, 2);
        const P centroid((a.x + b.x + c.x) / 3, (a.y + b.y + c.y) / 3, (a.z + b.z + c.z) / 3);
        const P out = centroid - centre;
        EXPECT_GT(n.x * out.x + n.y * out.y + n.z * out.z, 0.0f);
        EXPECT_FLOAT_EQ(1.0f, n.GetLength());
        // The stored normal agrees with the winding.
        const P wound = (b - a).Cross(c - a);
        EXPECT_GT(wound.x * n.x + wound.y * n.y + wound.z * n.z, 0.0f);
    }
}

TEST_F(EngineTest, CylinderMeshesAreClosedAndFillTheStocksBox)
{
    struct Case
    {
        const char* name;
        float radius, height;
        P axis, base;
    };
    // Scales the diagonal axis to unit length, like the other axes in the table.
    const float s = 1.0f / std::sqrt(2.0f);
    const Case cases[] = {
        {"Z at the origin", 3.0f, 5.0f, P(0, 0, 1), P(0, 0, 0)},
        {"exactly X, moved", 2.0f, 6.0f, P(1, 0, 0), P(1, 2, 3)},
        {"exactly Y, moved", 1.5f, 4.0f, P(0, 1, 0), P(-3, 7, 2)},
        {"Z, moved in z", 2.0f, 3.0f, P(0, 0, 1), P(4, -1, 5)},
        {"diagonal in XY", 2.0f, 8.0f, P(s, s, 0), P(5, 5, 5)},
        {"downwards", 1.0f, 2.0f, P(0, 0, -1), P(0, 0, 10)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        qnvEngine engine;
        const qnvInitStockCylinder cylinder(c.radius, c.height, c.axis, c.base);
        AttachFieldStock(engine, cylinder, 0.25f);
        const auto mesh = engine.GetOriginalStockMesh(nullptr);
        ASSERT_TRUE(mesh);
        EXPECT_TRUE(oracle::IsClosedAndConsistentlyWound(*mesh));
        // Inscribed polygons: a little less than the cylinder, facing out.
        const double exact = kPi * c.radius * c.radius * c.height;
        const double volume = oracle::SignedVolume(*mesh);
        // The upper bound leaves room for float rounding only. The lower one limits how coarse the
        // polygon may be: a regular one needs at least 26 sides to fill 99 percent of its circle.
        // For radius 3 and height 5 the exact volume is about 141.4, so the mesh must exceed about
        // 140.
        EXPECT_LT(volume, exact * 1.0001);
        EXPECT_GT(volume, exact * 0.99);
        // The cylinder's own box, up to the inscribed polygon's sagitta.
        const oracle::PointBox box = oracle::BoxOfPoints(*mesh);
        const auto& expected = cylinder.GetBoundingBox();
        const double mins[3] = {expected.min.x, expected.min.y, expected.min.z};
        const double maxs[3] = {expected.max.x, expected.max.y, expected.max.z};
        for (int k = 0; k < 3; ++k)
        {
            // The tolerance grows with the radius because the sagitta does: 0.06 for radius 3,
            // 0.02 for radius 1.
            EXPECT_NEAR(mins[k], box.min[k], 0.02 * c.radius) << k;
            EXPECT_NEAR(maxs[k], box.max[k], 0.02 * c.radius) << k;
        }
    }
}

TEST_F(EngineTest, MeshStockSharesItsMesh)
{
    qnvEngine engine;
    const mesh_test::MeshPointer mesh = mesh_test::BoxMesh(P(0, 0, 0), P(4, 3, 2));
    AttachFieldStock(engine, Ardeval::qnvInitStockMesh(mesh), 0.5f);
    const auto result = engine.GetOriginalStockMesh(nullptr);
    // Compares addresses, so a copy with equal triangles would fail.
    EXPECT_EQ(mesh.Get(), result.Get());
}

TEST_F(EngineTest, FileNameGivesOneFacetPerTriangleInMeshOrder)
{
    qnvEngine engine;
    const mesh_test::MeshPointer mesh = mesh_test::BoxMesh(P(0, 0, 0), P(4, 3, 2));
    AttachFieldStock(engine, Ardeval::qnvInitStockMesh(mesh), 0.5f);
    const std::string path = m_folder.File("stock.stl");
    // With a file name the result is empty even when the file is written, so only the file itself
    // shows success.
    EXPECT_FALSE(engine.GetOriginalStockMesh(std::wstring(path.begin(), path.end()).c_str()));
    const std::string bytes = settingstest::ReadFile(path);
    // Binary STL: an 80-byte header, a 4-byte count and 50 bytes per facet. A wrong size ends the
    // test here, before the reads below could run past the buffer.
    ASSERT_EQ(84u + 50u * mesh->GetNumberOfTriangles(), bytes.size());
    std::uint32_t count = 0;
    std::memcpy(&count, bytes.data() + 80, 4);
    EXPECT_EQ(mesh->GetNumberOfTriangles(), count);
    for (std::size_t t = 0; t < mesh->GetNumberOfTriangles(); ++t)
        for (int k = 0; k < 3; ++k)
        {
            float corner[3];
            // Skips the facet's 12-byte normal, then 12 bytes per earlier corner: facet 1, corner
            // 2 starts at 84 + 50 + 12 + 24 = 170.
            std::memcpy(corner, bytes.data() + 84 + 50 * t + 12 + 12 * k, 12);
            const auto& expected = mesh->GetTriangleVertex(t, k);
            // Exact comparison holds because binary STL stores the floats themselves, without a
            // detour through decimal text.
            EXPECT_EQ(expected.x, corner[0]);
            EXPECT_EQ(expected.y, corner[1]);
            EXPECT_EQ(expected.z, corner[2]);
        }
}

TEST_F(EngineTest, KindsWithoutAMesh)
{
    qnvEngine engine;
    // A geometry of the base class, known only by its box, gives an empty result and no exception.
    AttachFieldStock(
        engine, Ardeval::qnvInitStockGeometry(Ardeval::qnvInitStockGeometry::Box(P(0, 0, 0), P(1, 1, 1))),
        0.5f);
    EXPECT_FALSE(engine.GetOriginalStockMesh(nullptr));
}

TEST_F(EngineTest, OriginalStockMeshOpensNoFrameAndLogsOnlyWithDebugMessages)
{
    WriteIni("[DebugEngine]\nShowDebugMessages=1\n");
    qnvEngine engine;
    AttachFieldStock(engine, qnvInitStockCube(P(0, 0, 0), P(2, 2, 2)), 0.5f);
    // Recording and capture start after the stock is attached, so what they hold comes from the
    // mesh request and not from the setup.
    recordingtest::FlushedRecording log(engine, "original_mesh");
    settingstest::DebugCapture capture;
    EXPECT_TRUE(engine.GetOriginalStockMesh(nullptr));
    EXPECT_TRUE(log.Records().empty());
    const std::string text = capture.Text();
    // Both searches are literal: the strings must match the logged text letter for letter.
    EXPECT_NE(std::string::npos, text.find("Visit GetOriginalStockMesh qnInitStockCube")) << text;
    EXPECT_NE(std::string::npos, text.find("GetOriginalStockMesh() finished afer: ")) << text;
}

TEST_F(EngineTest, OriginalStockMeshFileThatCannotBeOpenedThrows)
{
    qnvEngine engine;
    AttachFieldStock(engine, qnvInitStockCube(P(0, 0, 0), P(2, 2, 2)), 0.5f);
    // The failure has to be an exception, since an empty result is also what a successful write
    // returns.
    EXPECT_THROW(engine.GetOriginalStockMesh(L"/no/such/folder/stock.stl"), misc::qnException);
}
} // namespace engine_stock_mesh_test
