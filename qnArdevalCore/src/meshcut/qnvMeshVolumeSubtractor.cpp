/*
 * Turns triangles into sorted entry and exit intervals on the nails of a three-direction height
 * field. One TriangleScanner per direction takes the triangles with their axes permuted, and
 * AddPointAt appends an element to a nail for a grid node that is hit. The nails hold loose
 * crossings until RebuildSegmentIntervals sorts them and reduces them to alternating entries and
 * exits. The mesh path runs that rebuild and the clipping itself, while
 * RasterizeTrianglesToExtFieldSegment does neither, so its caller has to. The interleaving deals
 * the rows out to divisions, which lets the parallel variant write different nails from different
 * threads.
 */
#include <qnArdevalCore/meshcut/qnvMeshVolumeSubtractor.h>

#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/diagnostics/qnvEngineLog.h>
#include <qnArdevalCore/meshcut/qnvSegmentSubtraction.h>
#include <qnArdevalCore/stock/qnvListSurfaceSegment.h>
#include <qnArdevalCore/stock/qnvSurfaceElementList.h>

#include <algorithm>
#include <cmath>

namespace Ardeval
{
namespace MeshVolumeSubtraction
{
namespace
{
using Point = cadcam::qnTPoint3d<float>;

// The third normal component runs along the nail, so a surface facing down it opens an interval.
// Zero counts as an exit, and AddPointAt relies on this when it clamps a normal to 0.
bool IsEntry(const qnvSurfaceElement& e)
{
    return e.vertexData.normal[2] < 0.0f;
}

// Direction d's order of a world point: X (y, z, x), Y (z, x, y), Z (x, y, z).
Point Permute(const Point& p, int d)
{
    // The orders are cyclic, so they keep the handedness of the triangle, and the component along
    // direction d always ends up third, as the height.
    return d == 0 ? Point(p.y, p.z, p.x) : d == 1 ? Point(p.z, p.x, p.y) : p;
}

// Indexed with the same d as Permute and GetSegment; the three must agree, or heights would land
// in the nails of another direction.
struct Scanners
{
    TriangleScanner x, y, z;
    TriangleScanner& operator[](int d) { return d == 0 ? x : d == 1 ? y : z; }
};

Scanners MakeScanners(qnvExtFieldSegment& segment, const FieldInterleaving& interleaving, const MoveInfo& move)
{
    const qnvVertexData data = MakeElementTemplate(move);
    return Scanners{TriangleScanner(segment.GetSegment(0), interleaving, data),
                    TriangleScanner(segment.GetSegment(1), interleaving, data),
                    TriangleScanner(segment.GetSegment(2), interleaving, data)};
}
// Whether a row of the scanner's division may lie within the triangle's rows:
// a small triangle between two rows of the division (most, with many
// divisions) reports no node, so it is left before its set-up. The scan
// covers only rows j with min y <= j < max y in grid units, up to its fixed
// point rounding (below 1e-6 units); the margin of 1e-3 units keeps every
// such row.
bool MayCoverARow(const TriangleScanner& scanner, const Point (&p)[3])
{
    using GridPoint = TriangleScanner::GridPoint;
    double lo = 0.0, hi = 0.0;
    for (int k = 0; k < 3; ++k)
    {
        // Only y matters, since the division thins out rows and not columns.
        const double y = scanner.ToGrid(GridPoint(p[k].x, p[k].y, p[k].z)).y;
        lo = k == 0 ? y : std::min(lo, y);
        hi = k == 0 ? y : std::max(hi, y);
    }
    // Not finite: the scan itself refuses it.
    return !(std::ceil(lo - 1e-3) > hi + 1e-3);
}
} // namespace

// The stamp and default fields shared by the elements of one move. AddPointAt overwrites the
// normal, so the upward one here is only a placeholder.
qnvVertexData MakeElementTemplate(const MoveInfo& move)
{
    qnvVertexData data;
    data.deviation = -1;
    data.normal[0] = data.normal[1] = 0.0f;
    data.normal[2] = 1.0f;
    data.SetMoveStamp(move.moveIndex, move.stampCode, move.flag);
    data.chunkId = -1;
    data.flag1 = 0;
    data.flag2 = 0;
    data.auxId = -1;
    return data;
}

// Keeps pointers to the segment and the interleaving, so both must outlive the scanner. The bounds
// are half-open: m_endI and m_endJ are the first indices outside the segment.
TriangleScanner::TriangleScanner(qnvListSurfaceSegment& segment, const FieldInterleaving& interleaving,
                                 const qnvVertexData& elementTemplate)
    : qnTriangleToHeightFieldSmoothedRasterizer(segment.GetFieldScalingU(), segment.GetFieldScalingV(), interleaving,
                                                segment.GetBaseOffset()),
      m_segment(&segment), m_interleaving(&interleaving), m_template(elementTemplate),
      m_startI(segment.GetIOffset()), m_endI(segment.GetIOffset() + segment.GetCountU()),
      m_startJ(segment.GetJOffset()), m_endJ(segment.GetJOffset() + segment.GetCountV())
{
}

void TriangleScanner::AddPointAt(std::int32_t i, std::int32_t j, float height, const float (&normal)[3])
{
    // The scan counts j in rows of its own division, and this gives the row of the whole field:
    // with 4 divisions, j = 3 in division 1 is row 13.
    const std::int32_t row = j * m_interleaving->divisionCount + m_interleaving->divisionNumber;
    if (i < m_startI || row < m_startJ || i >= m_endI || row >= m_endJ)
        return;
    qnvSurfaceElement element(height, m_template);
    float* n = element.vertexData.normal;
    n[0] = normal[0];
    n[1] = normal[1];
    n[2] = normal[2];
    // Without a face normal the given normal is stored unchanged. With one, its sign decides: an
    // exit face lifts a negative component to 0, and an entry face puts its own negative component
    // in place of one that is zero or positive.
    if (m_faceNormal != nullptr)
    {
        // A smoothed normal that turned over must not change entry into exit or back.
        const float face = m_faceNormal[2];
        if (face > 0.0f && n[2] < 0.0f)
            n[2] = 0.0f;
        else if (face < 0.0f && n[2] >= 0.0f)
            n[2] = face;
    }
    m_segment->GetNailForWrite(i, row)->push_back(element);
}

void RasterizeMeshToExtFieldSegment(const qnvOpenMesh& mesh, const MATH::Frame<float>& frame,
                                    qnvExtFieldSegment& segment, const FieldInterleaving& interleaving,
                                    const MoveInfo& move)
{
    Scanners scanners = MakeScanners(segment, interleaving, move);
    using Q = MATH::Quaternion<float>;
    for (const auto face : mesh.faces())
    {
        Point p[3], n[3];
        int k = 0;
        for (auto h = mesh.cfh_iter(face); h.is_valid() && k < 3; ++h, ++k)
        {
            const auto v = mesh.to_vertex_handle(*h);
            const auto& point = mesh.point(v);
            const auto& normal = mesh.normal(v);
            // Normals are only rotated, while points are also moved by the frame's position.
            p[k] = Q::Rotate(frame.orientation, Point(point[0], point[1], point[2])) + frame.position;
            n[k] = Q::Rotate(frame.orientation, Point(normal[0], normal[1], normal[2]));
        }
        // A face with fewer than three corners has no area to scan.
        if (k != 3)
            continue;
        const auto& fn = mesh.normal(face);
        const Point faceNormal = Q::Rotate(frame.orientation, Point(fn[0], fn[1], fn[2]));
        for (int d = 0; d < 3; ++d)
        {
            const Point f = Permute(faceNormal, d);
            const float face3[3] = {f.x, f.y, f.z};
            TriangleScanner& scanner = scanners[d];
            scanner.SetFaceNormal(face3);
            scanner.RasterizeTriangle(Permute(p[0], d), Permute(p[1], d), Permute(p[2], d), Permute(n[0], d),
                                      Permute(n[1], d), Permute(n[2], d));
            // face3 lives for this pass of the loop only, so the scanner must not keep pointing at
            // it.
            scanner.SetFaceNormal(nullptr);
        }
    }
    // The rebuild needs the crossings of all faces, so it starts after the last one. The call
    // stands left of && so that a broken direction does not keep the next ones from being rebuilt.
    bool whole = true;
    for (int d = 0; d < 3; ++d)
        whole = RebuildSegmentIntervals(segment.GetSegment(d), interleaving, 0.0f) && whole;
    segment.ClipAll(interleaving);
    if (!whole && qnvEngineDebug::GetInstance()->m_ShowDebugMessages.value)
        QNV_LOG_LINE(L"RasterizeMeshToExtFieldSegment: error when determining volume intervals");
}

void RasterizeMeshToExtFieldSegmentInParallel(const qnvOpenMesh& mesh, const MATH::Frame<float>& frame,
                                              qnvExtFieldSegment& segment, std::int32_t divisionCount,
                                              const MoveInfo& move)
{
    // Thrown here, not inside the region.
    MakeElementTemplate(move);
    // Built before the region as well, because an exception must not leave an OpenMP region.
    const FieldInterleaving check(divisionCount, 0);
#pragma omp parallel for num_threads(divisionCount) schedule(static, 1)
    // Division k writes the rows k, k + divisionCount and so on, so no two passes append to the
    // same nail. The static schedule with chunk 1 hands the divisions out one by one.
    for (std::int32_t k = 0; k < divisionCount; ++k)
        RasterizeMeshToExtFieldSegment(mesh, frame, segment, FieldInterleaving(check.divisionCount, k), move);
}

// Takes triangles already in world coordinates and only appends crossings. The one normal serves
// all three corners, so the surface is flat-shaded.
void RasterizeTrianglesToExtFieldSegment(qnvExtFieldSegment& segment, const FieldInterleaving& interleaving,
                                         const std::vector<qnvMeshToolTriangle>& triangles, const MoveInfo& move)
{
    Scanners scanners = MakeScanners(segment, interleaving, move);
    for (const qnvMeshToolTriangle& t : triangles)
        for (const int d : {2, 1, 0})
        {
            TriangleScanner& scanner = scanners[d];
            const Point p[3] = {Permute(t.m_p[0], d), Permute(t.m_p[1], d), Permute(t.m_p[2], d)};
            if (!MayCoverARow(scanner, p))
                continue;
            const Point n = Permute(t.normal, d);
            scanner.RasterizeTriangle(p[0], p[1], p[2], n, n, n);
        }
}

bool RebuildSegmentIntervals(qnvListSurfaceSegment& segment, const FieldInterleaving& interleaving,
                             float mergeDistance)
{
    const std::int32_t i0 = segment.GetIOffset(), i1 = i0 + segment.GetCountU();
    const std::int32_t j0 = segment.GetJOffset(), j1 = j0 + segment.GetCountV();
    bool whole = true;
    for (std::int32_t j = FirstInterleavedRow(j0, interleaving); j < j1; j += interleaving.divisionCount)
        for (std::int32_t i = i0; i < i1; ++i)
        {
            const qnvSurfaceElementList* nail = segment.GetNail(i, j);
            // The shared empty nail is tested first, and GetNailForWrite is called only for nails
            // that hold elements.
            if (segment.IsEmptyNail(nail) || nail->empty())
                continue;
            whole = RebuildNailIntervals(*segment.GetNailForWrite(i, j), mergeDistance) && whole;
        }
    return whole;
}

// Reduces the crossings to the union of their intervals, in place. Returns false when entries and
// exits do not balance; the nail is then repaired as far as possible.
bool RebuildNailIntervals(qnvSurfaceElementList& nail, float mergeDistance)
{
    std::sort(nail.begin(), nail.end(), [](const qnvSurfaceElement& a, const qnvSurfaceElement& b) {
        if (a.height != b.height)
            return a.height < b.height;
        // At equal heights the entry comes first, so that touching intervals such as 1 to 3 and 3
        // to 5 overlap in depth and merge into 1 to 5.
        return IsEntry(a) && !IsEntry(b);
    });
    // Depth counts the open intervals, and only crossings between depth 0 and 1 survive: entries
    // at 1 and 2 with exits at 3 and 5 leave 1 and 5. The write index w never passes r, so no
    // unread element is overwritten.
    std::int32_t depth = 0;
    std::size_t w = 0;
    bool broken = false;
    for (std::size_t r = 0; r < nail.size(); ++r)
    {
        const qnvSurfaceElement e = nail[r];
        bool keep;
        if (IsEntry(e))
        {
            keep = depth == 0;
            ++depth;
        }
        else
        {
            keep = depth <= 1;
            // An exit with nothing open: entry 1, exit 3, exit 5 becomes 1 to 5, and an exit
            // before any entry is dropped.
            if (--depth < 0)
            {
                broken = true;
                depth = 0;
                if (w == 0)
                    keep = false;
                else
                    --w; // extends the interval before it
            }
        }
        if (!keep)
            continue;
        nail[w] = e;
        // A gap of at most the merge distance closes, a later interval that short vanishes.
        if (w >= 2 && nail[w - 1].height >= e.height - mergeDistance)
            --w;
        else
            ++w;
    }
    nail.resize(w);
    if ((broken || depth != 0) && qnvEngineDebug::GetInstance()->m_DebugMeshTools.value > 0 &&
        qnvEngineDebug::GetInstance()->m_ShowDebugMessages.value)
        QNV_LOG_LINE(L"WARNING: intervals are broken");
    // An odd count means that the last element is an unmatched entry; its copy with the normal
    // reversed becomes the exit and keeps the elements paired.
    if (depth > 0 && w % 2 == 1)
    {
        // Closed at the height where it opened; one copy pairs it, whatever the depth.
        qnvSurfaceElement close = nail.back();
        if (IsEntry(close))
            for (float& c : close.vertexData.normal)
                c = -c;
        nail.push_back(close);
    }
    return !broken && depth == 0;
}
} // namespace MeshVolumeSubtraction
} // namespace Ardeval
