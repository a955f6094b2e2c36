/*
 * Takes the triangles that a builder produces and passes them on in one of two ways. One handler
 * collects them in memory with a tag each, so that FillMesh can later build a whole mesh and, on
 * request, one mesh per tag; the other sends them straight to an STL writer. Both have the builder
 * triangulate before they read its list, and both keep a running count of dropped triangles that
 * is logged at the end.
 */
#include <qnArdevalCore/engine/qnPrimitivesHandler.h>

#include <qnArdevalCore/diagnostics/qnvEngineLog.h>
#include <qnArdevalCore/triangulation/qnvCollectTriangle.h>
#include <qnArdevalCore/stock/qnvVertexData.h>

#include <mesh/qnTMesh.h>
#include <mesh/qnTriangleCollector.h>
#include <misc/qnNullPointer.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace Ardeval
{
namespace
{
using Point = cadcam::qnTPoint3d<float>;
using Collector = cadcam::qnTriangleCollector<float>;
constexpr float kCollectorTolerance = 1e-6f;

Point ToPoint(const float p[3])
{
    return Point(p[0], p[1], p[2]);
}

// (p2 - p1) x (p0 - p1) is exactly zero.
bool HasZeroCross(const float p0[3], const float p1[3], const float p2[3])
{
    // The points (0,0,0), (1,0,0), (2,0,0) give a = (1,0,0) and b = (-1,0,0), so the cross product
    // is zero. Two equal corners give zero as well.
    const float a[3] = {p2[0] - p1[0], p2[1] - p1[1], p2[2] - p1[2]};
    const float b[3] = {p0[0] - p1[0], p0[1] - p1[1], p0[2] - p1[2]};
    const float c[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    return c[0] * c[0] + c[1] * c[1] + c[2] * c[2] == 0.0f;
}

void AddToCollector(Collector& collector, const qnMeshPrimitivesHandler::CollectedTriangle& t)
{
    const Point p0 = ToPoint(t.corners[0]);
    const Point p1 = ToPoint(t.corners[1]);
    const Point p2 = ToPoint(t.corners[2]);
    // The normal follows the corner order, so swapping two corners would flip it.
    collector.AddTriangle(p0, p1, p2, (p1 - p0).Cross(p2 - p0));
}

void LogRemoved(std::int32_t removed)
{
    QNV_DEBUG_LINE(L"Number of removed degenerated triangles: " << removed);
}
} // namespace

std::int32_t qnMeshPrimitivesHandler::GetCornerTag(const Brenvik::CubeTriangleVertex& corner)
{
    if (corner.vertexData == nullptr)
        return 0;
    std::uint32_t bits = 0;
    static_assert(sizeof(corner.vertexData->deviation) == sizeof(bits),
                  "the tag is the record's first 32-bit word");
    // Copying the bytes reads the float's bit pattern without breaking the aliasing rules.
    std::memcpy(&bits, &corner.vertexData->deviation, sizeof(bits));
    // Both patterns are NaNs and mean no tag here.
    if (bits == 0xFFFFFFFFu || bits == 0x7FFFFFFFu)
        return 0;
    float value = 0.0f;
    std::memcpy(&value, &bits, sizeof(value));
    // Outside the int32 range (and NaN) the conversion would be undefined.
    if (!(value > -2147483648.0f && value < 2147483648.0f))
        return 0;
    // The fraction is cut toward zero: 3.9 gives 3 and -2.7 gives -2.
    return static_cast<std::int32_t>(value);
}

std::int32_t qnMeshPrimitivesHandler::GetTriangleTag(std::int32_t v0, std::int32_t v1, std::int32_t v2)
{
    // Picks the value that at least two corners share: (5,7,7) gives 7, while (7,5,7) and (7,7,5)
    // reach the return below and give 7 through v0. With three different values, as in (1,2,3),
    // the first corner decides.
    if (v0 != v1 && v0 != v2 && v1 == v2)
        return v1;
    return v0;
}

void qnMeshPrimitivesHandler::HandlePrimitives(qnvCollectTriangle& collectTriangle)
{
    collectTriangle.builder.TriangulateCycleCollection();
    for (const Brenvik::CubeTriangle& triangle : collectTriangle.builder.GetTriangleList().GetTriangles())
    {
        const Brenvik::CubeTriangleVertex* c = triangle.vertices;
        if (HasZeroCross(c[0].position, c[1].position, c[2].position))
        {
            ++m_removed;
            continue;
        }
        // Corners are copied by value, so the record does not depend on the builder's list after
        // this call. Records from repeated calls add up in m_triangles.
        CollectedTriangle record;
        for (int k = 0; k < 3; ++k)
            std::copy(c[k].position, c[k].position + 3, record.corners[k]);
        record.tag = GetTriangleTag(GetCornerTag(c[0]), GetCornerTag(c[1]), GetCornerTag(c[2]));
        m_triangles.push_back(record);
    }
}

void qnMeshPrimitivesHandler::FillMesh(const qnMeshPrimitivesHandler& handler, cadcam::qnTMesh<float>& target,
                                       const misc::qnAutoPointer<MeshList>& perTagMeshes,
                                       const misc::qnAutoPointer<TagList>& tags)
{
    {
        // The inner scope frees this collector before the per-tag ones are filled.
        Collector collector(kCollectorTolerance);
        for (const CollectedTriangle& t : handler.m_triangles)
            AddToCollector(collector, t);
        target.SetFromCollector(collector);
    }
    if (perTagMeshes)
    {
        // Asking for per-tag meshes requires a tag list too. The check comes before either list is
        // cleared, but the target has already been filled by then.
        if (!tags)
            misc::ThrowNullPointerAccess();
        MeshList& meshes = *perTagMeshes;
        TagList& tagList = *tags;
        meshes.clear();
        tagList.clear();
        std::vector<std::unique_ptr<Collector>> collectors;
        for (const CollectedTriangle& t : handler.m_triangles)
        {
            // Few tags per export: a linear search from the front.
            const auto found = std::find(tagList.begin(), tagList.end(), t.tag);
            // Taken before push_back, which may invalidate the iterator. For a new tag it equals
            // the old size, which is just where the new element lands. tagList, meshes and
            // collectors thus stay parallel: tags 4, 0, 4 give the list 4, 0 and put the third
            // triangle into collector 0.
            const std::size_t index = static_cast<std::size_t>(found - tagList.begin());
            if (found == tagList.end())
            {
                tagList.push_back(t.tag);
                meshes.emplace_back(new cadcam::qnTMesh<float>(target.GetUnits()));
                collectors.emplace_back(new Collector(kCollectorTolerance));
            }
            AddToCollector(*collectors[index], t);
        }
        for (std::size_t i = 0; i < meshes.size(); ++i)
            meshes[i]->SetFromCollector(*collectors[i]);
    }
    LogRemoved(handler.m_removed);
}

void qnMeshPrimitivesHandler::FillMesh(const qnMeshPrimitivesHandler& handler, cadcam::qnTMesh<float>& target)
{
    FillMesh(handler, target, misc::qnAutoPointer<MeshList>(), misc::qnAutoPointer<TagList>());
}

qnSTLWriterPrimitivesHandler::qnSTLWriterPrimitivesHandler(const misc::qnstring& fileName)
    : m_writer(fileName)
{
}

qnSTLWriterPrimitivesHandler::~qnSTLWriterPrimitivesHandler()
{
    LogRemoved(m_removed);
}

void qnSTLWriterPrimitivesHandler::HandlePrimitives(qnvCollectTriangle& collectTriangle)
{
    collectTriangle.builder.TriangulateCycleCollection();
    for (const Brenvik::CubeTriangle& triangle : collectTriangle.builder.GetTriangleList().GetTriangles())
    {
        const Brenvik::CubeTriangleVertex* c = triangle.vertices;
        // No zero-area test here: a triangle counts as removed when the writer returns false.
        if (!m_writer.AddTriangle(ToPoint(c[0].position), ToPoint(c[1].position), ToPoint(c[2].position)))
            ++m_removed;
    }
}
} // namespace Ardeval
