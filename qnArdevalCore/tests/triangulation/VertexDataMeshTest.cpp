// The vertex-data container mesh: vertex identity, welding from a collector,
// the refused merges, the checked point setters and scaling.
#include <qnArdevalCore/stock/qnvSurfaceElementList.h>
#include <qnArdevalCore/triangulation/qnvVertexDataMesh.h>

#include <misc/qnException.h>

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>

namespace vertex_data_mesh_test
{
using namespace Ardeval;
using Mesh = qnvTriangulator::Mesh;
using P3 = cadcam::qnTPoint3d<float>;
using Units = measures::qnUnitsFactory;

// The defaults describe a call that returned normally, so a missing exception shows up as a wrong
// code and a readable text.
struct Thrown
{
    int code = -1;
    std::string text = "(nothing thrown)";
};

// Keeps the error code beside the text, since some tests below tell two refusals apart by number.
// Only qnException is caught.
Thrown Catch(const std::function<void()>& call)
{
    Thrown t;
    try
    {
        call();
    }
    catch (const misc::qnException& e)
    {
        t.code = e.GetCode();
        t.text = misc::WideToAnsi(e.GetMessage());
    }
    return t;
}

// Vertex data whose deviation is a real number, so that two results with the same move index
// compare as identical. Default data does not, as the NaN cases below show.
qnvVertexData Known(std::int32_t move)
{
    qnvVertexData d;
    const float deviation = 0.25f;
    // The deviation field is an integer that holds the bits of a float. A plain assignment would
    // convert 0.25 to 0, so the bytes are copied instead.
    std::memcpy(&d.deviation, &deviation, sizeof deviation);
    d.SetMoveIndex(move);
    return d;
}

// Two triangles of one quad whose corner 1 is the point under test, given twice.
void AddPair(qnvROAMMeshCollector& c, const qnvVertexPoint& a, const qnvVertexPoint& b)
{
    // The four outer corners carry another move index than the tested ones and lie apart at x = -1
    // and x = 5, so only the two tested corners can weld.
    const qnvVertexData other = Known(7);
    auto& pts = *c.points;
    auto& tris = *c.triangles;
    // Index of the first point added by this call, so the triangles are also right for a collector
    // that already holds points. With n = 0 the tested corner is point 1 in the first triangle and
    // point 4 in the second.
    const auto n = static_cast<std::uint32_t>(pts.size());
    pts.push_back(qnvVertexPoint(other, P3(-1, 0, 0)));
    pts.push_back(a);
    pts.push_back(qnvVertexPoint(other, P3(-1, 1, 0)));
    pts.push_back(qnvVertexPoint(other, P3(5, 0, 0)));
    pts.push_back(b);
    pts.push_back(qnvVertexPoint(other, P3(5, 1, 0)));
    tris.emplace_back(n, n + 1, n + 2, P3(0, 0, 1));
    tris.emplace_back(n + 3, n + 4, n + 5, P3(0, 0, 1));
}

TEST(VertexDataMesh, IdentityComparesDeviationAsFloatAndIgnoresTheTrailingFields)
{
    const qnvVertexData a = Known(3);
    qnvVertexData b = a;
    EXPECT_TRUE(a.IsIdenticalTo(b));
    // These three fields take no part in the comparison, so welding may join points that differ in
    // them.
    b.flag1 = 9;
    b.flag2 = 9;
    b.auxId = 42;
    EXPECT_TRUE(a.IsIdenticalTo(b));

    struct Case
    {
        const char* name;
        std::function<void(qnvVertexData&)> change;
    };
    // Each case changes one compared field of a fresh copy. The deviation case adds 1 to the
    // integer word, which is the next larger float: 0.25 becomes about 0.25000003, and even that
    // step must count as a difference.
    const Case cases[] = {
        {"move stamp", [](qnvVertexData& d) { d.SetMoveIndex(4); }},
        {"chunk id", [](qnvVertexData& d) { d.chunkId = 2; }},
        {"flag0", [](qnvVertexData& d) { d.flag0 = 1; }},
        {"normal", [](qnvVertexData& d) { d.normal[1] = 0.5f; }},
        {"deviation", [](qnvVertexData& d) { d.deviation += 1; }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        qnvVertexData d = a;
        c.change(d);
        EXPECT_FALSE(a.IsIdenticalTo(d));
    }

    // The unset word and INT_MAX read as NaN: never identical, not even to themselves.
    for (const std::int32_t word : {-1, INT_MAX})
    {
        // -1 has all its bits set and INT_MAX all but the sign. As a float, both have a full
        // exponent and a nonzero fraction, which makes them NaN.
        SCOPED_TRACE(word);
        qnvVertexData u;
        u.deviation = word;
        // The copy has the same bits, so only a comparison as floats can tell the two apart.
        const qnvVertexData copy = u;
        EXPECT_FALSE(u.IsIdenticalTo(copy));
    }
}

TEST(VertexDataMesh, PointsFromElementsAndTheirHelpers)
{
    qnvSurfaceElement element(3.5f, Known(11));
    element.vertexData.chunkId = 4;
    element.SetUserValue(0x1234u);
    // The height of the element becomes z, the two arguments become x and y, and the data of the
    // element goes along.
    const qnvVertexPoint p = MakeVertexPoint(element, 1.0f, 2.0f);
    EXPECT_EQ(P3(1.0f, 2.0f, 3.5f), p.point);
    EXPECT_EQ(11, p.data.GetMoveIndex());
    EXPECT_EQ(4, p.data.chunkId);

    const qnvVertexPoint q(qnvVertexData(), P3(0.0f, 1.0f, 1.0f));
    // The positions are subtracted as p - q, giving (1 - 0, 2 - 1, 3.5 - 1) = (1, 1, 2.5), while
    // the data is that of the first operand.
    const qnvVertexPoint d = cadcam::Difference(p, q);
    EXPECT_EQ(P3(1.0f, 1.0f, 2.5f), d.point);
    EXPECT_EQ(11, d.data.GetMoveIndex());
    // With q first the result is (1.5, 1, -1), and the data is again taken from the first operand:
    // q has default data, hence the move index -1.
    const qnvVertexPoint x = cadcam::Cross(q, p);
    EXPECT_EQ(P3(1.0f * 3.5f - 1.0f * 2.0f, 1.0f * 1.0f - 0.0f * 3.5f, 0.0f * 2.0f - 1.0f * 1.0f), x.point);
    EXPECT_EQ(-1, x.data.GetMoveIndex());
}

TEST(VertexDataMesh, WeldingJoinsOnlyIdenticalDataWithinTheFixedLimit)
{
    struct Case
    {
        const char* name;
        qnvVertexData a;
        qnvVertexData b;
        // Offset of the second copy on x. Near 2 the floats lie about 2.4e-7 apart, so 5e-7 is
        // stored as about 4.8e-7 and 2e-6 as about 1.9e-6, one on each side of the 1e-6 limit.
        float dx;
        // Goes to the collector, becomes the precision of the mesh and governs the sorted order.
        // It does not widen the welding: at 1e-4 the corners 2e-6 apart still stay separate.
        float tolerance;
        // Six points go in; five come out when the two tested corners are joined.
        std::size_t points;
    };
    // Default data has the unset deviation, so two copies at the same place are still not
    // identical and must not weld.
    qnvVertexData unknown;
    const Case cases[] = {
        {"identical data, same place", Known(2), Known(2), 0.0f, 1e-6f, 5},
        {"other move stamp", Known(2), Known(3), 0.0f, 1e-6f, 6},
        {"unknown deviation", unknown, unknown, 0.0f, 1e-6f, 6},
        // Neighbours in the sorted order under the larger tolerance, yet beyond 1e-6.
        {"2e-6 apart on x", Known(2), Known(2), 2e-6f, 1e-4f, 6},
        {"within the limit", Known(2), Known(2), 5e-7f, 1e-4f, 5},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        qnvROAMMeshCollector collector(c.tolerance);
        AddPair(collector, qnvVertexPoint(c.a, P3(2.0f, 0.5f, 0.0f)),
                qnvVertexPoint(c.b, P3(2.0f + c.dx, 0.5f, 0.0f)));
        const misc::qnAutoPointer<Mesh> mesh = CreateWeldedMesh(Units::Millimeters, collector);
        ASSERT_EQ(c.points, mesh->GetNumberOfPoints());
        ASSERT_EQ(2u, mesh->GetNumberOfTriangles());
        EXPECT_FLOAT_EQ(c.tolerance, mesh->GetPrecision());
        // Every triangle still names its own corners, in order.
        const auto& tris = mesh->GetTriangles();
        EXPECT_EQ(P3(-1, 0, 0), mesh->GetPoint(tris[0].indices[0]).point);
        EXPECT_EQ(P3(2.0f, 0.5f, 0.0f), mesh->GetPoint(tris[0].indices[1]).point);
        EXPECT_EQ(P3(5, 1, 0), mesh->GetPoint(tris[1].indices[2]).point);
        // Both triangles have the tested corner in second place, so their indices agree exactly
        // when it was welded.
        EXPECT_EQ(c.points == 5, tris[0].indices[1] == tris[1].indices[1]);
        // The points come out in the sorted order.
        for (std::size_t i = 1; i < mesh->GetNumberOfPoints(); ++i)
            EXPECT_FALSE(Mesh::IsLessTolerant(mesh->GetPoint(i).point, mesh->GetPoint(i - 1).point, c.tolerance));
    }
}

TEST(VertexDataMesh, WeldingFromAnEmptyCollectorKeepsTheMesh)
{
    qnvROAMMeshCollector full(1e-6f);
    AddPair(full, qnvVertexPoint(Known(1), P3(2, 0, 0)), qnvVertexPoint(Known(1), P3(2, 0, 0)));
    misc::qnAutoPointer<Mesh> mesh = CreateWeldedMesh(Units::Inches, full);
    EXPECT_EQ(Units::Inches, mesh->GetUnits());
    const std::size_t points = mesh->GetNumberOfPoints();
    // The collector is empty but has a tolerance of 0.5. Neither its missing points nor its
    // tolerance may replace what the mesh holds.
    RebuildWithWelding(*mesh, qnvROAMMeshCollector(0.5f));
    EXPECT_EQ(points, mesh->GetNumberOfPoints());
    EXPECT_FLOAT_EQ(1e-6f, mesh->GetPrecision());
}

TEST(VertexDataMesh, WeldingIntoTheCollectorsOwnArrays)
{
    qnvROAMMeshCollector collector(1e-6f);
    AddPair(collector, qnvVertexPoint(Known(1), P3(2, 0, 0)), qnvVertexPoint(Known(1), P3(2, 0, 0)));
    // The mesh is built on the arrays of the collector itself, so the rebuild reads from and
    // writes to the same storage. Emptying the target first would lose the source.
    Mesh mesh(collector.points, collector.triangles, Units::Millimeters, 1e-6f);
    RebuildWithWelding(mesh, collector);
    EXPECT_EQ(5u, mesh.GetNumberOfPoints());
    // The mesh took a fresh point array and kept the shared triangles.
    EXPECT_NE(collector.points.Get(), mesh.GetPointArray().Get());
    EXPECT_EQ(6u, collector.points->size());
    // As the triangle array is shared, the renumbered indices are also what the collector now
    // sees. They refer to the five points of the mesh and no longer to the six of the collector.
    EXPECT_EQ(collector.triangles.Get(), mesh.GetTriangleArray().Get());
    mesh.CheckVertexIndices();
}

// A right triangle at height z in the given units and precision. Its stored normal is zero, so a
// normal computed later can be told from one that was merely copied.
Mesh OneTriangle(Units::Units units, float precision, float z)
{
    Mesh mesh(units, precision);
    auto& pts = mesh.GetPoints();
    pts.push_back(qnvVertexPoint(Known(1), P3(0, 0, z)));
    pts.push_back(qnvVertexPoint(Known(1), P3(1, 0, z)));
    pts.push_back(qnvVertexPoint(Known(1), P3(0, 1, z)));
    mesh.GetTriangles().emplace_back(0, 1, 2, P3(0, 0, 0));
    return mesh;
}

TEST(VertexDataMesh, MergesRefuseOtherUnitsFirstThenOtherPrecisions)
{
    struct Case
    {
        const char* name;
        Units::Units units;
        float precision;
        int code;
        const char* text;
    };
    // The last case differs in both respects and expects the code for units, which fixes the order
    // of the two checks.
    const Case cases[] = {
        {"units", Units::Inches, 1e-6f, 3512, "Could not merge two meshes with different units type"},
        {"precision", Units::Millimeters, 1e-3f, 3515,
         "Could not merge two meshes with different point coordinates precision"},
        {"both, units first", Units::Inches, 1e-3f, 3512, "Could not merge two meshes with different units type"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        for (const bool append : {true, false})
        {
            SCOPED_TRACE(append ? "append" : "merge with point union");
            Mesh mesh = OneTriangle(Units::Millimeters, 1e-6f, 0.0f);
            // The other triangle lies at z = 1, away from the first, so a union of the points
            // would show as a larger count.
            const Mesh other = OneTriangle(c.units, c.precision, 1.0f);
            const Thrown t = Catch([&] { append ? mesh.Append(other) : mesh.Merge(other); });
            EXPECT_EQ(c.code, t.code);
            EXPECT_EQ(c.text, t.text);
            // The refusal has to come before anything is changed, so both meshes keep their
            // contents.
            EXPECT_EQ(3u, mesh.GetNumberOfPoints());
            EXPECT_EQ(1u, mesh.GetNumberOfTriangles());
            EXPECT_EQ(3u, other.GetNumberOfPoints());
            EXPECT_EQ(Units::Millimeters, mesh.GetUnits());
        }
    }
}

TEST(VertexDataMesh, AppendRenumbersAndRecomputesNormals)
{
    Mesh mesh = OneTriangle(Units::Millimeters, 1e-6f, 0.0f);
    mesh.Append(OneTriangle(Units::Millimeters, 1e-6f, 2.0f));
    ASSERT_EQ(6u, mesh.GetNumberOfPoints());
    ASSERT_EQ(2u, mesh.GetNumberOfTriangles());
    // The indices of the appended triangle are shifted by the three points already there: 0
    // becomes 3.
    EXPECT_EQ(3u, mesh.GetTriangles()[1].indices[0]);
    // The input normal was zero, so (0, 0, 1) must have been computed from the corners.
    EXPECT_EQ(P3(0, 0, 1), mesh.GetTriangles()[1].normal);
    // Into an empty mesh whose arrays are shared: the other holder keeps its empty arrays.
    Mesh empty(Units::Inches, 1e-6f);
    // Holds the same two arrays as the empty mesh. Append must give the empty mesh arrays of its
    // own instead of filling these.
    Mesh sharer(empty.GetPointArray(), empty.GetTriangleArray(), Units::Inches, 1e-6f);
    Mesh inches = OneTriangle(Units::Inches, 1e-6f, 0.0f);
    empty.Append(inches);
    EXPECT_EQ(3u, empty.GetNumberOfPoints());
    EXPECT_EQ(0u, sharer.GetNumberOfPoints());
    EXPECT_EQ(P3(0, 0, 1), empty.GetTriangles()[0].normal);
}

TEST(VertexDataMesh, SetPointChecksTheIndexAndRecomputesTheFirstThreeTriangles)
{
    Mesh mesh(Units::Millimeters, 1e-6f);
    auto& pts = mesh.GetPoints();
    for (int i = 0; i < 5; ++i)
        pts.push_back(qnvVertexPoint(Known(1), P3(static_cast<float>(i), static_cast<float>(i * i % 3), 0)));
    pts.push_back(qnvVertexPoint(Known(1), P3(2.0f, 5.0f, 0)));
    // The sixth point is a corner of the first four triangles, one more than the number whose
    // normals are recomputed.
    const std::uint32_t shared = 5;
    auto& tris = mesh.GetTriangles();
    for (std::uint32_t i = 0; i < 4; ++i)
        tris.emplace_back(i, i + 1, shared, P3(9, 9, 9));
    // This triangle does not touch the shared point. The normal (9, 9, 9) marks each triangle, so
    // that a recomputed one stands out.
    tris.emplace_back(0, 1, 2, P3(9, 9, 9));

    // With six points the largest valid index is 5, so 6 is refused with a text that names both
    // numbers.
    const std::size_t n = mesh.GetNumberOfPoints();
    for (const bool position : {false, true})
    {
        SCOPED_TRACE(position ? "set point position" : "set point");
        const Thrown t = Catch([&] {
            if (position)
                mesh.SetPointPosition(n, P3(0, 0, 0), true);
            else
                mesh.SetPoint(n, qnvVertexPoint(), true);
        });
        EXPECT_EQ("Index out of bounds. Max index accepted: " + std::to_string(n - 1) +
                      ", index given: " + std::to_string(n) + ".",
                  t.text);
    }
    // The refused calls carried another position, and the points must not have taken it.
    EXPECT_EQ(P3(2.0f, 5.0f, 0), mesh.GetPoint(shared).point);

    qnvVertexPoint moved(Known(3), P3(2.0f, 5.0f, 1.0f));
    mesh.SetPoint(shared, moved, true);
    EXPECT_EQ(3, mesh.GetPoint(shared).data.GetMoveIndex());
    for (std::size_t i = 0; i < tris.size(); ++i)
    {
        SCOPED_TRACE(i);
        // Triangle 3 also uses the moved point but keeps its old normal, since the update stops
        // after three triangles. Code that moves a point with more neighbours cannot rely on the
        // normals of the rest.
        const bool recomputed = i < 3;
        EXPECT_EQ(recomputed, tris[i].normal != P3(9, 9, 9));
    }
    // Against (P2 - P1) x (P0 - P1) of the corners.
    const P3 p0 = mesh.GetPoint(0).point;
    const P3 p1 = mesh.GetPoint(1).point;
    const P3 p2 = mesh.GetPoint(shared).point;
    // With the corners (0, 0, 0), (1, 1, 0) and (2, 5, 1) this is (1, 4, 1) x (-1, -1, 0) = (1,
    // -1, 3). The stored normal keeps the length of the product and is not scaled to one.
    const P3 expected = (p2 - p1).Cross(p0 - p1);
    EXPECT_NEAR(expected.x, tris[0].normal.x, 1e-5f);
    EXPECT_NEAR(expected.y, tris[0].normal.y, 1e-5f);
    EXPECT_NEAR(expected.z, tris[0].normal.z, 1e-5f);

    // Only the position is replaced, so the move index 3 set by SetPoint survives.
    mesh.SetPointPosition(shared, P3(2.0f, 5.0f, 2.0f), false);
    EXPECT_EQ(3, mesh.GetPoint(shared).data.GetMoveIndex());
    EXPECT_EQ(2.0f, mesh.GetPoint(shared).point.z);
}

TEST(VertexDataMesh, ScalingMovesPositionsOnlyAndClearEmptiesBoth)
{
    Mesh mesh = OneTriangle(Units::Millimeters, 1e-6f, 1.0f);
    // Together with the next line this is a unit vector, (0.6, 0, 0.8), so a scaled normal would
    // be noticed at once.
    mesh.GetPoints()[1].data.normal[0] = 0.6f;
    mesh.GetPoints()[1].data.normal[2] = 0.8f;
    const P3 before = mesh.GetTriangles()[0].normal;
    mesh.Scale(Units::Inches, 25.4);
    EXPECT_EQ(P3(25.4f, 0.0f, 25.4f), mesh.GetPoint(1).point);
    // One factor for all axes changes no direction, so the normals in the vertex data and in the
    // triangles stay as they were.
    EXPECT_EQ(0.6f, mesh.GetPoint(1).data.normal[0]);
    EXPECT_EQ(0.8f, mesh.GetPoint(1).data.normal[2]);
    EXPECT_EQ(before, mesh.GetTriangles()[0].normal);
    mesh.Clear();
    EXPECT_EQ(0u, mesh.GetNumberOfPoints());
    EXPECT_EQ(0u, mesh.GetNumberOfTriangles());

    // The point array is a null pointer while the triangle array exists. Asking for the points has
    // to throw instead of following the null pointer.
    Mesh noPoints(Mesh::PointVectorPtr(), Mesh::TriangleVectorPtr(new Mesh::TriangleVector()), Units::Millimeters,
                  1e-6f);
    EXPECT_EQ("Accessing QN_NULL pointer", Catch([&] { noPoints.GetPoints(); }).text);
}
} // namespace vertex_data_mesh_test
