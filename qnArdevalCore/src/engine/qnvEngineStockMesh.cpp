// The mesh of the current stock's initial geometry (the uncut stock): a box
// of twelve triangles, a revolved cylinder, or the mesh stock's own mesh,
// returned or written to a binary STL file.
//
// Every triangle faces outwards. A cylinder along exactly X, Y or Z is revolved about that axis at the
// origin and then moved by its whole base point; any other axis is revolved
// about Z, turned from Z onto the axis and moved by the base point, so every
// cylinder gives the closed surface of its stock.
#include <qnArdevalCore/engine/qnvEngine.h>

#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/diagnostics/qnvEngineLog.h>
#include <qnArdevalCore/engine/qnvSTLExport.h>
#include <qnArdevalCore/stock/qnvInitStockGeometry.h>
#include <qnArdevalCore/stock/qnvWorkpiece.h>

#include <cadcam/qn3dPolyLine.h>
#include <mesh/qnTMesh.h>
#include <mesh/qnTriangleCollector.h>
#include <misc/qnException.h>
#include <tools/qnRevolveProfileSrv.h>

#include <chrono>
#include <cmath>
#include <vector>

namespace Ardeval
{
namespace
{
using Mesh = cadcam::qnTMesh<float>;
using MeshPointer = misc::qnAutoPointer<Mesh>;
using Point = cadcam::qnTPoint3d<float>;
using Collector = cadcam::qnTriangleCollector<float>;
using Revolver = cadcam::qnRevolveProfileSrv<float>;

constexpr float kCollectorTolerance = 1e-6f;
constexpr float kRevolveTolerance = 0.01f;
constexpr float kCornerDrop2 = 1e-12f;
constexpr Mesh::Units kUnits = Mesh::Units(1);

[[noreturn]] void ThrowText(const wchar_t* text)
{
    throw misc::qnException(0, misc::qnstring(text));
}

MeshPointer MeshFromCollector(const Collector& collector)
{
    Mesh collected(kUnits);
    collected.SetFromCollector(collector);
    return MeshPointer(new Mesh(collected));
}

MeshPointer BuildBoxMesh(const qnvInitStockCube& cube)
{
    const Point& u = cube.GetFirstCorner();
    const Point& v = cube.GetSecondCorner();
    const float lo[3] = {std::fmin(u.x, v.x), std::fmin(u.y, v.y), std::fmin(u.z, v.z)};
    const float hi[3] = {std::fmax(u.x, v.x), std::fmax(u.y, v.y), std::fmax(u.z, v.z)};
    // Corner Pxyz has bit x (value 4), y (2), z (1) set for the maximum.
    auto P = [&](int xyz)
    { return Point((xyz & 4) ? hi[0] : lo[0], (xyz & 2) ? hi[1] : lo[1], (xyz & 1) ? hi[2] : lo[2]); };
    struct Face
    {
        int corners[3];
        Point normal;
    };
    // Counter-clockwise seen from outside.
    const Face faces[12] = {
        {{0b000, 0b010, 0b100}, Point(0, 0, -1)}, {{0b100, 0b010, 0b110}, Point(0, 0, -1)},
        {{0b001, 0b101, 0b011}, Point(0, 0, 1)},  {{0b101, 0b111, 0b011}, Point(0, 0, 1)},
        {{0b000, 0b001, 0b010}, Point(-1, 0, 0)}, {{0b001, 0b011, 0b010}, Point(-1, 0, 0)},
        {{0b100, 0b110, 0b101}, Point(1, 0, 0)},  {{0b101, 0b110, 0b111}, Point(1, 0, 0)},
        {{0b000, 0b100, 0b001}, Point(0, -1, 0)}, {{0b100, 0b101, 0b001}, Point(0, -1, 0)},
        {{0b010, 0b011, 0b110}, Point(0, 1, 0)},  {{0b110, 0b011, 0b111}, Point(0, 1, 0)},
    };
    Collector collector(kCollectorTolerance);
    for (const Face& face : faces)
        collector.AddTriangle(P(face.corners[0]), P(face.corners[1]), P(face.corners[2]), face.normal);
    return MeshFromCollector(collector);
}

void AddCorner(Revolver::PolyLinePointer& profile, float x, float y)
{
    const Point p(x, y, 0.0f);
    if (profile->size() != 0 && (p - profile->GetPoints().back()).GetLength2() <= kCornerDrop2)
        return;
    profile->AddPoint(p);
}

void CheckRings(const Revolver::PolyLineList& rings)
{
    if (rings.size() < 2)
        ThrowText(L"qnMeshFactory::ValidateSilhouttes -> Profile list must contain at least two profiles!");
    const std::size_t count = rings.front()->size();
    if (count == 0)
        ThrowText(L"qnMeshFactory::ValidateSilhouttes -> Profiles must not be empty!");
    for (const Revolver::PolyLinePointer& ring : rings)
        if (ring->size() != count)
            ThrowText(
                L"qnMeshFactory::ValidateSilhouttes -> All profiles must contain the same number of points!");
}

// The closed profile of a cylinder of radius r and height h at the origin,
// revolved about the axis of the code and stitched ring to ring.
MeshPointer BuildRevolvedCylinder(float r, float h, int axisCode)
{
    Revolver::PolyLinePointer profile(new cadcam::qn3dPolyLine<float>());
    const float corners[3][4][2] = {
        {{0, 0}, {0, r}, {h, r}, {h, 0}},
        {{0, 0}, {0, h}, {r, h}, {r, 0}},
        {{0, 0}, {r, 0}, {r, h}, {0, h}},
    };
    for (const auto& corner : corners[axisCode])
        AddCorner(profile, corner[0], corner[1]);
    // Closed: the polyline returns to its first point.
    if (profile->size() > 1)
        AddCorner(profile, profile->GetPoints().front().x, profile->GetPoints().front().y);
    if (profile->size() <= 1)
        return MeshPointer(new Mesh(kUnits));

    Revolver::PolyLineList rings;
    Revolver(kRevolveTolerance).RevolveProfile(profile, rings, true, axisCode, false);
    CheckRings(rings);

    const std::vector<Revolver::PolyLinePointer> ringList(rings.begin(), rings.end());
    const std::size_t n = ringList.size();
    const std::size_t m = ringList.front()->size();
    auto axial = [axisCode](const Point& p) { return axisCode == 0 ? p.x : axisCode == 1 ? p.y : p.z; };
    const auto& first = ringList.front()->GetPoints();
    // The revolve service turns the profile counter-clockwise about its axis,
    // so the stitching order winds inwards; corners are swapped to make the
    // surface face outwards, and swapped back when the profile runs the other
    // way along the axis.
    const bool swap = !(axial(first.front()) > axial(first.back()));
    Collector collector(kCollectorTolerance);
    auto add = [&](const Point& a, const Point& b, const Point& c)
    {
        if (swap)
            collector.AddTriangle(a, c, b, (b - a).Cross(c - a) * -1.0f);
        else
            collector.AddTriangle(a, b, c, (b - a).Cross(c - a));
    };
    for (std::size_t i = 0; i < n; ++i)
    {
        const auto& pi = ringList[i]->GetPoints();
        const auto& pj = ringList[(i + 1) % n]->GetPoints();
        for (std::size_t k = 0; k + 2 < m; ++k)
        {
            add(pi[k], pi[k + 1], pj[k]);
            add(pj[k], pi[k + 1], pj[k + 1]);
        }
        if (m >= 2)
        {
            const std::size_t k = m - 2;
            add(pi[k], pi[k + 1], pj[k]);
            if ((pi[m - 1] - pj[m - 1]).GetLength2() > kCornerDrop2)
                add(pj[k], pi[k + 1], pj[k + 1]);
        }
    }
    return MeshFromCollector(collector);
}

// Rodrigues' rotation taking +Z onto the unit axis; exactly opposite axes
// turn half way round X.
void RotateZOnto(Mesh& mesh, const Point& axis)
{
    const double ax = axis.x, ay = axis.y, az = axis.z;
    double R[3][3];
    if (az < -1.0 + 1e-12)
    {
        const double flip[3][3] = {{1, 0, 0}, {0, -1, 0}, {0, 0, -1}};
        std::copy(&flip[0][0], &flip[0][0] + 9, &R[0][0]);
    }
    else
    {
        // v = z x a = (-ay, ax, 0), c = az; R = I + [v] + [v]^2 / (1 + c).
        const double vx = -ay, vy = ax, k = 1.0 / (1.0 + az);
        R[0][0] = 1 - vy * vy * k;
        R[0][1] = vx * vy * k;
        R[0][2] = vy;
        R[1][0] = vx * vy * k;
        R[1][1] = 1 - vx * vx * k;
        R[1][2] = -vx;
        R[2][0] = -vy;
        R[2][1] = vx;
        R[2][2] = 1 - (vx * vx + vy * vy) * k;
    }
    auto turn = [&R](const Point& p)
    {
        return Point(static_cast<float>(R[0][0] * p.x + R[0][1] * p.y + R[0][2] * p.z),
                     static_cast<float>(R[1][0] * p.x + R[1][1] * p.y + R[1][2] * p.z),
                     static_cast<float>(R[2][0] * p.x + R[2][1] * p.y + R[2][2] * p.z));
    };
    for (Point& p : mesh.GetPoints())
        p = turn(p);
    for (auto& triangle : mesh.GetTriangles())
        triangle.SetNormal(turn(triangle.GetNormal()));
}

void Move(Mesh& mesh, const Point& offset)
{
    for (Point& p : mesh.GetPoints())
        p = p + offset;
}

MeshPointer BuildCylinderMesh(const qnvInitStockCylinder& cylinder)
{
    const Point& axis = cylinder.GetAxis();
    int axisCode = -1;
    if (axis.x == 1.0f && axis.y == 0.0f && axis.z == 0.0f)
        axisCode = 0;
    else if (axis.x == 0.0f && axis.y == 1.0f && axis.z == 0.0f)
        axisCode = 1;
    else if (axis.x == 0.0f && axis.y == 0.0f && axis.z == 1.0f)
        axisCode = 2;
    MeshPointer mesh =
        BuildRevolvedCylinder(cylinder.GetRadius(), cylinder.GetHeight(), axisCode < 0 ? 2 : axisCode);
    if (axisCode < 0)
        RotateZOnto(*mesh, axis);
    Move(*mesh, cylinder.GetBasePoint());
    return mesh;
}

class OriginalStockMeshVisitor final : public qnvInitStockGeometryVisitor
{
public:
    void Visit(const qnvInitStockRevolved&) override
    {
        ThrowText(L"Error: GetOriginalStockMesh() not implemented for qnvInitStockRevolved!");
    }
    void Visit(const qnvInitStockOffsettedMesh&) override
    {
        ThrowText(L"Error: GetOriginalStockMesh() not implemented for qnvInitStockOffsettedMesh!");
    }
    void Visit(const qnvInitStockMesh& geometry) override
    {
        QNV_DEBUG_LINE(L"Visit GetOriginalStockMesh qnvInitStockMesh");
        result = geometry.GetMesh();
    }
    void Visit(const qnvInitStockCylinder& geometry) override
    {
        QNV_DEBUG_LINE(L"Visit GetOriginalStockMesh qnInitStockCylinder");
        result = BuildCylinderMesh(geometry);
    }
    void Visit(const qnvInitStockCube& geometry) override
    {
        QNV_DEBUG_LINE(L"Visit GetOriginalStockMesh qnInitStockCube");
        result = BuildBoxMesh(geometry);
    }
    void Visit(const qnvInitStockGeometry&) override {}

    MeshPointer result;
};
} // namespace

misc::qnAutoPointer<cadcam::qnTMesh<float>> qnvEngine::GetOriginalStockMesh(const wchar_t* fileName)
{
    if (!m_apWorkpiece)
        return MeshPointer();
    const auto start = std::chrono::steady_clock::now();
    OriginalStockMeshVisitor visitor;
    const misc::qnAutoPointer<qnvInitStockGeometry>& geometry = m_apWorkpiece->GetInitialGeometry();
    if (geometry)
        geometry->Accept(visitor);
    auto logTime = [&start]
    {
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        QNV_DEBUG_LINE(L"GetOriginalStockMesh() finished afer: " << elapsed.count());
    };
    if (fileName == nullptr)
    {
        logTime();
        return visitor.result;
    }
    qnvSTLExport writer{misc::qnstring(fileName)};
    if (visitor.result)
    {
        const Mesh& mesh = *visitor.result;
        for (std::size_t t = 0; t < mesh.GetNumberOfTriangles(); ++t)
            writer.WriteFacet(mesh.GetTriangleVertex(t, 0), mesh.GetTriangleVertex(t, 1),
                              mesh.GetTriangleVertex(t, 2));
    }
    writer.Close();
    logTime();
    return MeshPointer();
}
} // namespace Ardeval
