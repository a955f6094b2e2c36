// What the three-direction stock contributes to its triangulation: the
// triangulator slot, the grid-to-field transform of the result, the healing
// passes and the nail points of the surface extraction.
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>

#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/diagnostics/qnvEngineLog.h>
#include <qnArdevalCore/triangulation/qnvTriangulator.h>

#include <misc/qnException.h>

#include <chrono>
#include <cmath>

namespace Ardeval
{
namespace
{
// Answers no surface until the marching-segments triangulator exists.
class qnvTriangulatorNotImplemented final : public qnvTriangulator
{
public:
    misc::qnAutoPointer<Mesh> GetMesh(qnvWorkpiece&) override { return misc::qnAutoPointer<Mesh>(); }
    misc::qnAutoPointer<Mesh> GetSubMesh(qnvWorkpiece&, int, int, int, int) override
    {
        return misc::qnAutoPointer<Mesh>();
    }
};

// The id of an element: its cell and its place in the nail.
std::uint64_t VertexId(std::int32_t a, std::int32_t b, std::int32_t countU, std::size_t element)
{
    return ((std::uint64_t(std::uint32_t(b)) * std::uint64_t(std::uint32_t(countU)) + std::uint32_t(a))
            << 20) +
           element;
}
} // namespace

void qnvExtFieldWorkpiece::ResetTriangulator()
{
    SetTriangulator(misc::qnAutoPointer<qnvTriangulator>(new qnvTriangulatorNotImplemented()));
}

void qnvExtFieldWorkpiece::MarkAllSubVolumes(bool set)
{
    for (int d = 0; d < 3; ++d)
        GetSurface(d).SetAllChanged(set);
}

qnvWorkpiece::Triangulation qnvExtFieldWorkpiece::GetTriangulation(int subVolume)
{
    FlushPendingCuts();
    const misc::qnAutoPointer<qnvTriangulator> triangulator = GetTriangulator();
    if (triangulator.IsNull())
        return Triangulation();
    Triangulation mesh;
    if (subVolume == -1)
        mesh = triangulator->GetMesh(*this);
    else
    {
        const SubVolumes& list = SubVolumeList();
        if (list.IsNull() || subVolume < 0 || static_cast<std::size_t>(subVolume) >= list->size())
            return Triangulation();
        const qnvStockSubVolume& s = (*list)[static_cast<std::size_t>(subVolume)];
        mesh = triangulator->GetSubMesh(*this, s.minI, s.maxI, s.minJ, s.maxJ);
    }
    if (mesh.IsNull())
        return mesh;
    const Scaling& sx = GetXYScalings()[0];
    const Scaling& sy = GetXYScalings()[1];
    const float scaleX = sx.length / float(sx.count - 1), scaleY = sy.length / float(sy.count - 1);
    // Positions by diag(sx, sy, 1), normals by its inverse transpose.
    for (cadcam::qnTPointData<float, qnvVertexData>& p : mesh->GetPoints())
    {
        p.point.x *= scaleX;
        p.point.y *= scaleY;
        float* n = p.data.normal;
        if (n[0] != 0.0f || n[1] != 0.0f || n[2] != 0.0f)
        {
            n[0] /= scaleX;
            n[1] /= scaleY;
        }
    }
    return mesh;
}

qnvLightMesh* qnvExtFieldWorkpiece::TriangulateSubVolume(qnSTLWriterPrimitivesHandler* target,
                                                         const Point& origin, int subVolume)
{
    const misc::qnAutoPointer<qnvTriangulator> triangulator = GetTriangulator();
    if (triangulator.IsNull())
        throw misc::qnException(0, L"No triangulator");
    const Scaling& sx = GetXYScalings()[0];
    const Scaling& sy = GetXYScalings()[1];
    const float step[3] = {sx.length / float(sx.count - 1), sy.length / float(sy.count - 1), 1.0f};
    const float offset[3] = {origin.x, origin.y, origin.z};
    if (subVolume == -1)
        return triangulator->Triangulate(target, *this, offset, step);
    const SubVolumes& list = SubVolumeList();
    const std::size_t count = list.IsNull() ? 0u : list->size();
    if (subVolume >= 0 && static_cast<std::size_t>(subVolume) >= count)
        throw misc::qnException(0, L"Invalid subvolume");
    if (subVolume < 0)
        throw std::out_of_range("invalid vector<T> subscript");
    const qnvStockSubVolume& s = (*list)[static_cast<std::size_t>(subVolume)];
    return triangulator->TriangulateSub(target, *this, offset, step, s.minI, s.maxI, s.minJ, s.maxJ);
}

void qnvExtFieldWorkpiece::HealAll()
{
    if (!m_allDirections || !m_initialized)
        return;
    const auto start = std::chrono::steady_clock::now();
    Scaling s[3];
    GetFieldScaling(s[0], s[1], s[2]);
    const std::array<std::int32_t, 6> cells = {0, s[0].count, 0, s[1].count, 0, s[2].count};
    HealCells(cells);
    HealCellsSecondPass(cells);
    QNV_DEBUG_LINE(
        L"heal all took " << std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
}

bool qnvExtFieldWorkpiece::HealCells(const std::array<std::int32_t, 6>&)
{
    // The cell healer's first pass has nothing to mend until it exists.
    return true;
}

bool qnvExtFieldWorkpiece::HealCellsSecondPass(const std::array<std::int32_t, 6>&)
{
    return true;
}

void qnvExtFieldWorkpiece::CollectNailPoints(int direction, std::int32_t a, std::int32_t b, std::int32_t c,
                                             std::int32_t d, std::vector<qnvNailPoint>& points,
                                             std::atomic<std::uint64_t>& counter)
{
    const qnvListSurface& surface = GetSurface(direction);
    const qnvSurfaceElementList* nail = surface.GetNail(a, b);
    if (nail == nullptr)
        return;
    const Scaling& su = surface.GetScalingU();
    const Scaling& sv = surface.GetScalingV();
    const float base = surface.GetBaseOffset();
    Scaling s[3];
    GetFieldScaling(s[0], s[1], s[2]);
    if (direction != 2 && !m_allDirections)
        return;
    const Scaling& along = s[direction];
    const int u = (direction + 1) % 3, v = (direction + 2) % 3;
    for (std::size_t k = 0; k < nail->size(); ++k)
    {
        const qnvSurfaceElement& e = (*nail)[k];
        const std::int32_t g = Scaling::GetFloorIndex(e.height + base, along.spacing, along.origin);
        if (g >= d)
            break;
        if (g < c)
            continue;
        qnvNailPoint p;
        p.key = VertexId(a, b, su.count, k) * 4u + std::uint64_t(direction);
        p.index = counter.fetch_add(1);
        p.entry = k % 2 == 0 ? 1u : 0u;
        p.position[u] = float(a) * su.spacing + su.origin;
        p.position[v] = float(b) * sv.spacing + sv.origin;
        p.position[direction] = e.height + base;
        p.cell = g;
        const float* n = e.vertexData.normal;
        const float l = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        for (int q = 0; q < 3; ++q)
            p.normal[q] = l > 0.0f ? n[q] / l : 0.0f;
        p.vertexData = &e.vertexData;
        p.element = &e;
        points.push_back(p);
    }
}
} // namespace Ardeval
