/*
 * Builds the offset surface of meshes by running the engine on a box stock with the fractured mesh
 * as geometry, then strips repeated triangles from what it extracts. OffsetMesh is the one-call
 * route: it checks its arguments, works on a copy of the mesh and drives a short-lived
 * qnMeshOffseterInternal, which collects meshes and precision first and computes in GetOffsetMesh.
 * Repeats are found by hashing corner sets and searching an octree of corner cells, so that not
 * every pair has to be compared.
 */
#include <qnArdevalCore/collision/qnMeshOffseter.h>

#include <qnArdevalCore/collision/qnTFractedMesh.h>
#include <qnArdevalCore/engine/qnvEngine.h>
#include <qnArdevalCore/stock/qnvInitStockGeometry.h>

#include <measures/qnMeasurable.h>
#include <mesh/qnOctree.h>
#include <mesh/qnTMesh.h>
#include <mesh/qnTriangleCollector.h>
#include <misc/qnException.h>
#include <misc/qnNullPointer.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

namespace Ardeval
{
namespace
{
using Point = cadcam::qnTPoint3d<float>;
using Box = cadcam::qn3dBoundingBox<float>;

[[noreturn]] void Refuse(const wchar_t* text)
{
    throw misc::qnException(0, misc::qnstring(text));
}

bool HasCorner(const TriangleCandidate& t, const Point& p)
{
    for (const Point& c : t.corners)
        if (c.x == p.x && c.y == p.y && c.z == p.z)
            return true;
    return false;
}

// The cell index on one axis; an index of the cell count is the last cell,
// anything else outside the grid maps past it.
std::uint64_t CellIndex(float v, float origin, float size, std::uint64_t cells)
{
    const double q = static_cast<double>((v - origin) / size);
    // Written as a negation so that NaN is caught too; the upper limit keeps the value within 64
    // bits, as the cast needs. With origin 0, size 0.5 and 4 cells, 1.2 gives cell 2, 2.0 gives
    // cell 3 and -1 gives 4, which is past the grid.
    if (!(q >= 0.0) || q >= 1.8e19)
        return cells;
    const std::uint64_t i = static_cast<std::uint64_t>(q);
    return i == cells ? cells - 1 : i;
}

// A key that triangles IsSameTriangle takes for equal share: a hash of the
// set of their corners, sorted, with -0 read as +0 (exact float equality
// holds them equal). A NaN corner gets some key: such triangles are never equal.
std::uint64_t CornerSetKey(const Point (&corners)[3])
{
    std::array<std::array<std::uint32_t, 3>, 3> bits;
    for (int k = 0; k < 3; ++k)
    {
        // Adding +0 turns -0 into +0 and leaves other numbers alone, so equal corners have equal
        // bits.
        const float c[3] = {corners[k].x + 0.0f, corners[k].y + 0.0f, corners[k].z + 0.0f};
        std::memcpy(bits[static_cast<std::size_t>(k)].data(), c, sizeof(c));
    }
    std::sort(bits.begin(), bits.end());
    // Repeated corners must go, because (A,A,B) and (A,B,B) are the same triangle to
    // IsSameTriangle and need the same key.
    const auto end = std::unique(bits.begin(), bits.end());
    std::uint64_t h = 1469598103934665603ull;
    for (auto it = bits.begin(); it != end; ++it)
        for (const std::uint32_t b : *it)
            h = (h ^ b) * 1099511628211ull;
    return h;
}

cadcam::qnOctreeCell CellOf(const cadcam::qnPoint3dOctree<float, std::uint64_t>& tree, const Point& p)
{
    const std::uint64_t n = tree.GetSize();
    const Point& o = tree.GetMin();
    const Point& s = tree.GetCellSize();
    return cadcam::qnOctreeCell{CellIndex(p.x, o.x, s.x, n), CellIndex(p.y, o.y, s.y, n),
                                CellIndex(p.z, o.z, s.z, n)};
}
} // namespace

// Compares corner sets, so order and winding do not matter and a flipped twin counts as the same.
// Both directions are needed: all corners of (A,A,B) occur in (A,B,C), but C is missing from the
// first.
bool TriangleCandidate::IsSameTriangle(const TriangleCandidate& other) const
{
    for (const Point& c : corners)
        if (!HasCorner(other, c))
            return false;
    for (const Point& c : other.corners)
        if (!HasCorner(*this, c))
            return false;
    return true;
}

// Takes half the surface area of the box, with each side lengthened by the offset's magnitude, and
// returns the side of a square that fits into it 8.6 million times. Box sides of 9 and an offset
// of 1 give an area of 300 and a precision of about 0.0059.
float GetMinimalOffsetPrecision(const Box& box, float offset)
{
    if (!box.IsInitialized())
        throw misc::qnException(0, misc::qnstring(L"Uninitialized bounding box used"));
    const float grow = std::fabs(offset);
    const float x = (box.max.x - box.min.x) + grow;
    const float y = (box.max.y - box.min.y) + grow;
    const float z = (box.max.z - box.min.z) + grow;
    const double area = static_cast<double>(x * y + x * z + y * z);
    return static_cast<float>(std::sqrt(area / 8600000.0));
}

// Picks a depth at which the number of cells, 8^depth, is roughly the triangle count, held between
// 1 and 10. 1000 triangles give 3.32, hence 3.
std::uint64_t GetDuplicateSearchDepth(std::size_t triangleCount)
{
    if (triangleCount == 0)
        return 1;
    const double levels = std::floor(std::log(static_cast<double>(triangleCount)) * 0.3333 / std::log(2.0));
    return static_cast<std::uint64_t>(std::min(10.0, std::max(1.0, levels)));
}

// Keeps the first of each set of equal triangles and rebuilds the mesh from those left, in their
// old order.
void RemoveDuplicateTriangles(cadcam::qnTMesh<float>& mesh)
{
    const auto& triangles = mesh.GetTriangles();
    if (triangles.empty())
        return;
    const auto& points = mesh.GetPoints();
    // The corners are copied out because the mesh is cleared before the search; its triangle and
    // point references are not used after that.
    std::vector<TriangleCandidate> candidates(triangles.size());
    for (std::size_t t = 0; t < triangles.size(); ++t)
        for (int k = 0; k < 3; ++k)
            candidates[t].corners[k] = points[triangles[t].indices[k]];

    // Equal triangles share their key: a cheap first test before the
    // corner-by-corner one.
    std::vector<std::uint64_t> keys(candidates.size());
    for (std::size_t t = 0; t < candidates.size(); ++t)
        keys[t] = CornerSetKey(candidates[t].corners);
    const std::uint64_t depth = GetDuplicateSearchDepth(candidates.size());
    Box box = mesh.GetBoundingBox();
    // A flat box would leave cells without thickness on that axis, and CellIndex divides by the
    // cell size.
    if (box.max.x - box.min.x <= 1e-6f)
        box.max.x += 1.0f;
    if (box.max.y - box.min.y <= 1e-6f)
        box.max.y += 1.0f;
    if (box.max.z - box.min.z <= 1e-6f)
        box.max.z += 1.0f;
    cadcam::qnPoint3dOctree<float, std::uint64_t> tree(box, depth);
    for (std::size_t t = 0; t < candidates.size(); ++t)
        for (const Point& c : candidates[t].corners)
        {
            // A triangle is entered under the cells of all three corners. An equal triangle has
            // the very same corner values, so looking in the cell of corner 0 alone is enough to
            // find it, whatever its corner order.
            const cadcam::qnOctreeCell cell = CellOf(tree, c);
            tree.AddElementToLevel(cell.x, cell.y, cell.z, depth - 1, static_cast<std::uint64_t>(t));
        }

    const measures::qnUnitsFactory::Units units = mesh.GetUnits();
    mesh.Clear();
    std::vector<std::uint64_t> listed;
    for (std::size_t t = 0; t < candidates.size(); ++t)
    {
        if (candidates[t].removed)
            continue;
        const cadcam::qnOctreeCell cell = CellOf(tree, candidates[t].corners[0]);
        listed.clear();
        tree.GetElementsOfCell(cell.x, cell.y, cell.z, listed);
        // An earlier candidate equal to this one would have flagged it: only
        // later ones can still be repeats, and the list holds the candidates
        // in ascending order.
        const std::uint64_t key = keys[t];
        // Starts behind t itself: for t = 5 in the list 2, 5, 9 the search begins at 9.
        for (auto it = std::upper_bound(listed.begin(), listed.end(), static_cast<std::uint64_t>(t));
             it != listed.end(); ++it)
        {
            const std::size_t other = static_cast<std::size_t>(*it);
            if (keys[other] != key)
                continue;
            TriangleCandidate& o = candidates[other];
            if (!o.removed && candidates[t].IsSameTriangle(o))
                o.removed = true;
        }
    }
    // The normal handed over is the raw cross product: its side follows the corner order and its
    // length is twice the triangle's area.
    cadcam::qnTriangleCollector<float> collector(1e-6f);
    for (const TriangleCandidate& c : candidates)
        if (!c.removed)
            collector.AddTriangle(c.corners[0], c.corners[1], c.corners[2],
                                  (c.corners[1] - c.corners[0]).Cross(c.corners[2] - c.corners[0]));
    mesh.SetFromCollector(collector);
    // Clearing keeps the label; the collector's mesh carries it on.
    mesh.ChangeUnits(units, true);
}

qnMeshOffseterInternal::qnMeshOffseterInternal() : m_fracturedMesh(new cadcam::qnTFractedMesh<float>()) {}

qnMeshOffseterInternal::~qnMeshOffseterInternal() = default;

void qnMeshOffseterInternal::AddMesh(const qnOffsetMeshPointer& mesh, float offset, std::int32_t tag)
{
    m_fracturedMesh->AddMesh(mesh, offset, tag);
    m_modified = true;
}

void qnMeshOffseterInternal::SetPrecision(float precision)
{
    m_fracturedMesh->SetPrecision(precision);
    m_modified = true;
}

// Returns the pointer held in m_result, not a copy, so the caller shares the mesh with this
// object.
qnOffsetMeshPointer qnMeshOffseterInternal::GetOffsetMesh(qnDravikArdevalProgressHandler* progressHandler)
{
    if (m_modified)
    {
        const Box& meshBox = m_fracturedMesh->GetBoundingBox();
        qnvEngine engine;
        engine.ForceDataModel(3);
        engine.SetPrecision(m_fracturedMesh->GetPrecision());
        engine.SetGeometryOption(true);
        engine.SetExtractionOption(m_extractionOption);
        engine.SetProgressHandler(progressHandler);
        const Point grow(1e-6f, 1e-6f, 1e-6f);
        const Box stockBox(meshBox.min - grow, meshBox.max + grow);
        const Point origin(0.0f, 0.0f, 0.0f);
        engine.SetStock(qnvInitStockGeometry(stockBox), 3e38f, origin, origin);
        engine.AddNewGeo(qnvInitStockOffsettedMesh(m_fracturedMesh));
        qnOffsetMeshPointer surface = engine.GetMesh(misc::qnstring(), 0.0f);
        if (!surface)
            misc::ThrowNullPointerAccess();
        surface->ChangeUnits(static_cast<measures::qnUnitsFactory::Units>(m_fracturedMesh->GetUnits()), true);
        RemoveDuplicateTriangles(*surface);
        // Stored last, so an exception on the way leaves the earlier result in place.
        m_result = surface;
    }
    return m_result;
}

qnOffsetMeshPointer OffsetMesh(const cadcam::qnTMesh<float>& mesh, float offset, float precision,
                               bool clearExtractionOption, qnDravikArdevalProgressHandler* progressHandler)
{
    // Tested first, since the precision limit further down needs an initialized bounding box.
    if (mesh.GetTriangles().empty())
        Refuse(L"Can`t offset empty mesh");
    // The negated comparison also refuses NaN, which the later test against the minimal precision
    // would let through.
    if (!(precision > 1e-6f))
        Refuse(L"Precision may not be zero or negative");
    if (!(offset > 1e-6f))
        Refuse(L"Offset may not be zero or negative");
    // The limit rises with the mesh's size and the offset: for box sides of 9 and an offset of 1,
    // a precision of 0.005 is refused and 0.006 passes.
    if (precision < GetMinimalOffsetPrecision(mesh.GetBoundingBox(), offset))
        Refuse(L"Precision is too small for current mesh");
    const qnOffsetMeshPointer copy(new cadcam::qnTMesh<float>(mesh));
    qnOffsetMeshPointer result;
    {
        qnMeshOffseterInternal offsetter;
        if (clearExtractionOption)
            offsetter.SetExtractionOption(false);
        offsetter.SetPrecision(precision);
        offsetter.AddMesh(copy, offset, 0);
        const qnOffsetMeshPointer computed = offsetter.GetOffsetMesh(progressHandler);
        if (!computed)
            misc::ThrowNullPointerAccess();
        // The caller gets a mesh of its own, independent of the one the offsetter holds until the
        // end of this block.
        result = qnOffsetMeshPointer(new cadcam::qnTMesh<float>(*computed));
    }
    return result;
}
} // namespace Ardeval
