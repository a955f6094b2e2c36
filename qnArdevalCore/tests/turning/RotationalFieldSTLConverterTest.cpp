// The revolved export of the rotational field: the ring, the sweep of one
// piece, the refusal of a bad axis (file untouched), the empty file, the
// three axes, the file read back against the mesh, and the closed mesh of a
// full sweep with the volume of the revolved extracted outline.
#include <qnArdevalCore/turning/qnvRotationalFieldSTLConverter.h>

#include "ScopedSettingSupport.h"
#include "engine/StockSurfaceTestSupport.h"

#include <qnArdevalCore/turning/qnvRotationalField.h>
#include <qnArdevalCore/turning/qnvRotationalProfileExtraction.h>

#include <misc/qnException.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace RotationalFieldSTLConverterTest
{
using Ardeval::qnvRotationalField;
using Converter = Ardeval::qnvRotationalFieldSTLConverter;
using P2 = cadcam::qnTPoint2d<float>;
using P3 = cadcam::qnTPoint3d<float>;
using Scaling = ArdevalUtil::qnFieldCoordinateScaling;
using settingstest::ScopedSetting;

const double kPi = std::acos(-1.0);

// Each test passes its own name here, so files of different tests in the shared temp directory do
// not overwrite one another.
std::string TempPath(const std::string& name)
{
    return ::testing::TempDir() + "rotational_stl_" + name + ".stl";
}

misc::qnstring Q(const std::string& s)
{
    // Widens the string one char at a time without decoding an encoding, so paths given to it must
    // be plain ASCII.
    return misc::qnstring(std::wstring(s.begin(), s.end()));
}

// A tube about the axis: radii [inner, outer] over x in [x0, x1], on grids
// of the spacing over [0, length] and [0, outerGrid].
std::unique_ptr<qnvRotationalField> Tube(float spacing, float length, float outerGrid, float x0, float x1, float inner,
                                         float outer)
{
    // Node counts are rounded, not truncated, because a float quotient can land just under a whole
    // number; the +1 counts both ends. A length of 10 at spacing 0.5 gives 21 nodes, the last at
    // 10.
    const int na = int(std::lround(length / spacing)) + 1, nr = int(std::lround(outerGrid / spacing)) + 1;
    auto field = std::make_unique<qnvRotationalField>(Scaling(na, spacing, float(na - 1) * spacing, 0.0f), 0.0f,
                                                      Scaling(nr, spacing, float(nr - 1) * spacing, 0.0f), 0.0f);
    // The field holds the same region twice: radial nails are indexed by axial position and carry
    // a radius interval, axial nails are indexed by radius and carry an x interval. Both loops
    // must describe the same rectangle. With x in [1.2, 8.8] at spacing 0.5, nails 3 to 17 (1.5 to
    // 8.5) keep material and the others are emptied; the true ends 1.2 and 8.8 lie between nodes
    // and are only recorded by the axial nails.
    for (int i = 0; i < na; ++i)
    {
        const float x = spacing * float(i);
        if (x < x0 || x > x1)
            field->radialNails->GetNail(i).clear();
        else if (inner > 0.0f)
            field->radialNails->GetNail(i).ClipToRange(inner, outer);
        else
            field->radialNails->GetNail(i).ClipToRange(0.0f, outer);
    }
    for (int j = 0; j < nr; ++j)
    {
        const float r = spacing * float(j);
        if (r < inner || r > outer)
            field->axialNails->GetNail(j).clear();
        else
            field->axialNails->GetNail(j).ClipToRange(x0, x1);
    }
    return field;
}

TEST(RotationalFieldSTLConverter, RingSpansTheSweepAndEndsOnItExactly)
{
    struct Case
    {
        const char* name;
        bool debugView;
        int section;
        double sweep;
        std::pair<float, float> last;
    };
    // Each ring entry is (cos, -sin) of the angle, which gives the expected last entries: half a
    // turn ends at (-1, 0), and three quarters end at (0, 1) because -sin(270 degrees) is 1.
    const Case cases[] = {
        {"full turn", false, 0, 2.0 * kPi, {1.0f, 0.0f}},
        {"debug view: half turn", true, 0, kPi, {-1.0f, 0.0f}},
        {"section: three quarters", false, 1, 1.5 * kPi, {0.0f, 1.0f}},
        {"section wins over the debug view", true, 2, 1.5 * kPi, {0.0f, 1.0f}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // BuildAngleRing receives only the number of steps and takes the sweep from these two
        // settings, so both must be in place before the call.
        ScopedSetting<bool> view(&Ardeval::qnvEngineDebug::m_RotationalDebugView, c.debugView);
        ScopedSetting<std::int32_t> section(&Ardeval::qnvEngineDebug::m_TurningSection, c.section);
        const Converter::Ring ring = Converter::BuildAngleRing(48);
        // 48 steps need 49 entries, since start and end are both stored, even for a full turn
        // where they coincide.
        ASSERT_EQ(49u, ring.size());
        EXPECT_EQ(1.0f, ring[0].first);
        EXPECT_EQ(0.0f, ring[0].second);
        // Compared without tolerance: after a full turn the last entry has to equal the first, or
        // the seam of the mesh would not meet, and after a section the end has to lie exactly in
        // its cut plane.
        EXPECT_EQ(c.last, ring.back());
        // The angles are a running float sum: about 1e-5 off at the end.
        for (std::size_t k = 1; k < 48; ++k)
        {
            const double theta = c.sweep * double(k) / 48.0;
            EXPECT_NEAR(std::cos(theta), ring[k].first, 1e-5);
            EXPECT_NEAR(-std::sin(theta), ring[k].second, 1e-5);
        }
    }
}

TEST(RotationalFieldSTLConverter, ClippingAtTheAxis)
{
    struct Case
    {
        const char* name;
        P2 p, q;
        bool kept;
        P2 after;
    };
    // The y of a point is its radius. Only the first point is ever moved: the first two rows keep
    // p although q lies at -4, so a segment whose far end is below the axis needs a second call
    // with the ends swapped. In the crossing row the radius runs from -1 to 1 over x from 0 to 2,
    // so zero is reached halfway, at x = 1.
    const Case cases[] = {
        {"above the axis", {1, 2}, {3, -4}, true, {1, 2}},
        {"on the axis", {1, 0}, {3, -4}, true, {1, 0}},
        {"crossing: cut at r = 0", {0, -1}, {2, 1}, true, {1, 0}},
        {"parallel to the axis below it", {0, -1}, {2, -1}, false, {}},
        {"not reaching the axis", {0, -2}, {2, -1}, false, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The clip changes its first argument in place, so it works on a copy of the constant
        // table row.
        P2 p = c.p;
        ASSERT_EQ(c.kept, Converter::ClipSegmentToAxis(p, c.q));
        if (c.kept)
        {
            EXPECT_FLOAT_EQ(c.after.x, p.x);
            EXPECT_FLOAT_EQ(c.after.y, p.y);
        }
    }
}

TEST(RotationalFieldSTLConverter, SweepOfOnePiece)
{
    const Converter::Ring ring = Converter::BuildAngleRing(48);
    struct Case
    {
        const char* name;
        P2 p0, p1;
        std::size_t triangles;
        float minRadius;
    };
    // A swept piece gives two triangles for each of the 48 ring steps, hence 96. The count stays
    // 96 when one end sits on the axis, although one triangle of each pair then has two corners at
    // the same place. The short piece measures about 4.8e-7 in float, below the limit, and yields
    // nothing.
    const Case cases[] = {
        {"a slanted piece", {0, 1}, {2, 3}, 96, 1.0f},
        {"a piece on the axis", {0, 0}, {2, 0}, 0, 0.0f},
        {"a piece shorter than 1e-6", {1, 1}, {1, 1.0000005f}, 0, 0.0f},
        {"a piece crossing the axis, cut at r = 0", {0, -1}, {2, 1}, 96, 0.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<Converter::Triangle> triangles;
        Converter::SweepSegment(0, c.p0, c.p1, ring, triangles);
        ASSERT_EQ(c.triangles, triangles.size());
        for (const Converter::Triangle& t : triangles)
            for (const P3& v : t)
            {
                // With axis 0 the axial coordinate is x. Only the crossing row adds 1 to the lower
                // bound: its part from x = 0 to 1 lies below the axis and must not appear in the
                // sweep.
                EXPECT_GE(v.x, std::min(c.p0.x, c.p1.x) + (c.minRadius == 0.0f && c.p0.y < 0 ? 1.0f : 0.0f) - 1e-5f);
                EXPECT_GE(std::hypot(v.y, v.z), c.minRadius - 1e-5f);
            }
    }
}

TEST(RotationalFieldSTLConverter, BadAxisLeavesTheFileAlone)
{
    auto field = Tube(0.5f, 10.0f, 5.0f, 1.2f, 8.8f, 1.3f, 3.7f);
    const std::string existing = TempPath("existing"), missing = TempPath("missing");
    {
        std::ofstream out(existing, std::ios::binary);
        out << "some bytes of an older file";
    }
    // A file left by an earlier run would make the check that nothing was created fail.
    std::remove(missing.c_str());
    const std::vector<char> before = stocksurfacetest::ReadBytes(existing);
    // One value just past each end of the valid range 0 to 2.
    for (const int axis : {3, -1})
    {
        SCOPED_TRACE(axis);
        for (const std::string& path : {existing, missing})
        {
            try
            {
                Converter::SaveSTL(*field, axis, Q(path), 0.9f, 48);
                ADD_FAILURE() << "no exception";
            }
            catch (const misc::qnException& e)
            {
                EXPECT_EQ(misc::qnstring(L"Invalid rotary axis in qnvRotationalFieldSTLConverter::SaveSTL"),
                          e.GetMessage());
            }
        }
        // Equal bytes show that the axis is checked before the file is opened for writing, since
        // opening would already have truncated it.
        EXPECT_EQ(before, stocksurfacetest::ReadBytes(existing));
        EXPECT_FALSE(std::ifstream(missing).good());
        misc::qnAutoPointer<cadcam::qnTMesh<float>> mesh;
        EXPECT_THROW(Converter::SaveSTL(*field, axis, mesh, 0.9f, 48), misc::qnException);
    }
}

TEST(RotationalFieldSTLConverter, FieldWithoutMaterialWritesAnEmptyFile)
{
    auto field = Tube(0.5f, 10.0f, 5.0f, 1.2f, 8.8f, 1.3f, 3.7f);
    field->ClearNails();
    const std::string path = TempPath("empty");
    Converter::SaveSTL(*field, 0, Q(path), 0.9f, 48);
    const std::vector<char> bytes = stocksurfacetest::ReadBytes(path);
    // A binary STL without triangles is just its 80-byte header and a 4-byte triangle count, here
    // zero. The header text is padded with blanks, not with null bytes.
    ASSERT_EQ(84u, bytes.size());
    std::string header = "QNVelmor_actual_stock";
    header.resize(80, ' ');
    EXPECT_EQ(header, std::string(bytes.data(), 80));
    EXPECT_EQ(std::vector<char>(4, 0), std::vector<char>(bytes.begin() + 80, bytes.end()));
}

using Triple = std::tuple<float, float, float>;
using TriangleKey = std::tuple<Triple, Triple, Triple>;

// The mesh's triangles with corners in world order mapped back to
// (axial, a, b) by the axis' table, as a sorted list (each triangle rotated
// to start at its smallest corner).
std::vector<TriangleKey> Triangles(const cadcam::qnContainerMeshF& mesh, int axis)
{
    std::vector<TriangleKey> out;
    for (const auto& t : mesh.GetTriangles())
    {
        Triple c[3];
        for (int k = 0; k < 3; ++k)
        {
            const P3& p = mesh.GetPoint(t.indices[k]);
            // All three mappings are cyclic shifts of (x, y, z), so they preserve orientation:
            // axis 1 reads (y, z, x) and axis 2 reads (z, x, y). A plain swap of two coordinates
            // would mirror the mesh and reverse every triangle.
            c[k] = axis == 0 ? Triple(p.x, p.y, p.z) : axis == 1 ? Triple(p.y, p.z, p.x) : Triple(p.z, p.x, p.y);
        }
        int first = 0;
        for (int k = 1; k < 3; ++k)
            if (c[k] < c[first])
                first = k;
        // The corners are rotated, never sorted, so the winding survives in the key: (b, c, a)
        // becomes (a, b, c), while the flipped (b, a, c) becomes (a, c, b) and compares as
        // different.
        out.emplace_back(c[first], c[(first + 1) % 3], c[(first + 2) % 3]);
    }
    std::sort(out.begin(), out.end());
    return out;
}

TEST(RotationalFieldSTLConverter, AxesExchangeCoordinatesAndTheFileMatchesTheMesh)
{
    auto field = Tube(0.5f, 10.0f, 5.0f, 1.2f, 8.8f, 1.3f, 3.7f);
    std::vector<TriangleKey> first;
    // Axis 0 has to come first, because its triangles are the reference for the other two.
    for (const int axis : {0, 1, 2})
    {
        SCOPED_TRACE(axis);
        misc::qnAutoPointer<cadcam::qnTMesh<float>> mesh;
        Converter::SaveSTL(*field, axis, mesh, 0.9f, 48);
        ASSERT_FALSE(mesh.IsNull());
        const std::vector<TriangleKey> triangles = Triangles(*mesh, axis);
        ASSERT_FALSE(triangles.empty());
        if (axis == 0)
            first = triangles;
        else
            EXPECT_EQ(first, triangles);

        const std::string path = TempPath("axis" + std::to_string(axis));
        Converter::SaveSTL(*field, axis, Q(path), 0.9f, 48);
        stocksurfacetest::ExpectWellFormedSTL(path);
        const stocksurfacetest::FloatMesh read = stocksurfacetest::ReadSTL(path);
        // Exact equality is possible because binary STL stores coordinates as 32-bit floats, the
        // type used in the mesh, so nothing is rounded on the way through the file.
        EXPECT_EQ(triangles, Triangles(read, axis));
    }
}

// A full sweep of a profile away from the axis with radii up to 50 mm.
TEST(RotationalFieldSTLConverter, FullSweepIsClosedWithTheRevolvedVolume)
{
    struct Case
    {
        const char* name;
        float x0, x1, inner, outer;
    };
    const Case cases[] = {
        {"thin ring far out", 12.3f, 87.7f, 41.3f, 49.6f},
        {"wide tube", 5.2f, 94.9f, 7.7f, 48.2f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto field = Tube(0.5f, 100.0f, 52.0f, c.x0, c.x1, c.inner, c.outer);
        misc::qnAutoPointer<cadcam::qnTMesh<float>> mesh;
        Converter::SaveSTL(*field, 0, mesh, 0.9f, 48);
        const stocksurfacetest::EdgeCheck edges = stocksurfacetest::CheckEdges(*mesh, 1e-6, 0.0);
        EXPECT_EQ(0, edges.unmatched);
        for (const std::string& e : edges.listed)
            ADD_FAILURE() << e;

        // Covers all nails of both directions, and the extraction below gets the same 0.9 as the
        // export, so that the outline and the mesh can be compared.
        const std::int32_t range[4] = {0, field->radialNails->GetCount(), 0, field->axialNails->GetCount()};
        const auto lines =
            Ardeval::qnvRotationalProfileExtraction::ExtractLinearizedProfile(*field, range, 0.0f, 0.9f, false);
        double integral = 0.0;
        for (const auto& line : *lines)
        {
            const auto& p = line.GetPoints();
            for (std::size_t k = 1; k < p.size(); ++k)
            {
                const double a = p[k - 1].y, b = p[k].y;
                // Exact integral of r squared along a straight piece, not a midpoint estimate. For
                // a = 1, b = 2 and a length of 3 in x it gives 3 * (1 + 2 + 4) / 3 = 7. Pieces
                // running towards smaller x count negatively, which is how the bore is subtracted
                // from the outer contour.
                integral += (double(p[k].x) - p[k - 1].x) * (a * a + a * b + b * b) / 3.0;
            }
        }
        // Counter-clockwise outlines give a negative integral of r^2 dx.
        const double expected = -kPi * integral * (48.0 / (2.0 * kPi)) * std::sin(2.0 * kPi / 48.0);
        EXPECT_GT(expected, 0.0);
        EXPECT_NEAR(1.0, stocksurfacetest::Volume(*mesh) / expected, 1e-3);
    }
}
// With "TurningSection" the sweep stops at 270 degrees and the field's
// triangulated section closes both cut faces: three quarters of the full
// volume, with faces in the planes z = 0 and y = 0.
TEST(RotationalFieldSTLConverter, SectionSweepIsClosedByTheCutFaces)
{
    auto field = Tube(0.5f, 20.0f, 10.0f, 2.2f, 17.7f, 2.3f, 8.2f);
    misc::qnAutoPointer<cadcam::qnTMesh<float>> full, section;
    // The full mesh is exported before the section setting is switched on, since the setting
    // changes what SaveSTL produces.
    Converter::SaveSTL(*field, 0, full, 0.9f, 48);
    {
        ScopedSetting<std::int32_t> on(&Ardeval::qnvEngineDebug::m_TurningSection, 1);
        Converter::SaveSTL(*field, 0, section, 0.9f, 48);
    }
    int inXY = 0, inXZ = 0;
    for (const auto& t : section->GetTriangles())
    {
        bool z0 = true, y0 = true;
        for (int k = 0; k < 3; ++k)
        {
            // Comparing with exactly zero relies on the ring starting at (1, 0) and ending at (0,
            // 1) without rounding error. A triangle counts for a plane only if all three corners
            // lie in it, which the swept triangles do not, as their corners span two different
            // angles.
            z0 = z0 && section->GetPoint(t.indices[k]).z == 0.0f;
            y0 = y0 && section->GetPoint(t.indices[k]).y == 0.0f;
        }
        inXY += z0 ? 1 : 0;
        inXZ += y0 ? 1 : 0;
    }
    EXPECT_GT(inXY, 0);
    // Both cut faces come from the same section, so they must have the same number of triangles.
    EXPECT_EQ(inXY, inXZ);
    const stocksurfacetest::EdgeCheck edges = stocksurfacetest::CheckEdges(*section, 1e-5, 1e-5);
    EXPECT_EQ(0, edges.unmatched);
    for (const std::string& e : edges.listed)
        ADD_FAILURE() << e;
    // The ratio is not exactly 0.75: both meshes use 48 steps, but those of the section are 5.625
    // degrees wide instead of 7.5 and follow the circle more closely. This gives about 0.75094,
    // just within the tolerance; with fewer steps the deviation grows and the check would fail.
    EXPECT_NEAR(0.75, stocksurfacetest::Volume(*section) / stocksurfacetest::Volume(*full), 1e-3);
}
} // namespace RotationalFieldSTLConverterTest
