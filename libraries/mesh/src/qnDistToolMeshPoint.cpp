/*
 * Welds the triangles of one or more meshes into a single store of points and triangles, builds a
 * BSP tree over that store and answers nearest-point queries from it. Construct tries
 * WeldByClasses, which works on whole arrays and can test triangles on several threads, and falls
 * back to WeldCornerByCorner when that one declines; BuildTree then runs on the finished store.
 * Each kept triangle gets a 32-bit tag with its store position in the low bits and six bits of its
 * mesh key from bit 25 up. The Find methods run one tree search and differ in what they decode
 * from that tag. The meshes are read during construction only, since queries use the tree and the
 * store.
 */
#include "mesh/qnDistToolMeshPoint.h"

#include "mesh/qnTMesh.h"

#include "qnBuildThreads.h"
#include "qnFourTriangleLanes.h"
#include "qnPositionNumbering.h"

#include <misc/qnException.h>
#include <misc/qnRangeException.h>
#include <misc/qnThreadParams.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <new>
#include <stdexcept>

#include <emmintrin.h>
#include <omp.h>

namespace distcalc
{
template <typename T> qn3dDistCalcMeshBase<T>::qn3dDistCalcMeshBase() = default;
template <typename T> qn3dDistCalcMeshBase<T>::~qn3dDistCalcMeshBase() = default;

// Derived from GetSquaredDistance, so a class that supplies only the squared form gets this one by
// way of a square root.
template <typename T> T qn3dDistCalcMeshBase<T>::GetDistance(const point_type& query)
{
    return std::sqrt(this->GetSquaredDistance(query));
}

// The member bodies live in this source file, so other files can link only against the
// instantiation named here; another scalar type needs its own line.
template class qn3dDistCalcMeshBase<float>;
} // namespace distcalc

namespace distTool
{
namespace
{
// Both limits are strict: a triangle with a value exactly at the limit is dropped. The area limit
// can decide alone: legs of 0.001 at a right angle pass the edge test by a factor of 1000, but
// their area of 5e-7 is too small.
constexpr float kMinimumEdge = 1e-6f;
constexpr float kMinimumArea = 1e-6f;
constexpr std::uint64_t kNoTriangleNumber = ~std::uint64_t(0);

bool IsFinite(const qnPoint3f& p)
{
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

// Edges and area above 1e-6, measured in float; where the float area
// overflows (an edge beyond about 1e19), in double. A corner that is not
// finite leaves the triangle out.
bool IsKept(const qnPoint3f& c0, const qnPoint3f& c1, const qnPoint3f& c2)
{
    if (!IsFinite(c0) || !IsFinite(c1) || !IsFinite(c2))
        return false;
    const qnPoint3f e01 = c1 - c0;
    const qnPoint3f e12 = c2 - c1;
    const qnPoint3f e02 = c2 - c0;
    if (!(e01.GetLength() > kMinimumEdge && e12.GetLength() > kMinimumEdge && e02.GetLength() > kMinimumEdge))
        return false;
    const float area = 0.5f * e01.Cross(e02).GetLength();
    // Catches NaN as well as infinity: with huge edges the cross product can subtract one infinity
    // from another. Either way the float value says nothing about the real area, so the decision
    // moves to double.
    if (std::isfinite(area))
        return area > kMinimumArea;
    using P = cadcam::qnTPoint3d<double>;
    // The corners are widened before they are subtracted. Differences of floats stay below about
    // 7e38, so their products and the squares of those, near 1e156, are far inside the range of
    // double.
    const P a(c0.x, c0.y, c0.z);
    const P b(c1.x, c1.y, c1.z);
    const P c(c2.x, c2.y, c2.z);
    return 0.5 * (b - a).Cross(c - a).GetLength() > static_cast<double>(kMinimumArea);
}

// IsKept of four triangles at once, its float operations in the lanes of one
// register; a lane whose float area overflows is decided by IsKept itself.
void KeepFour(const qnPoint3f* const corner[4][3], std::uint8_t kept[4])
{
    detail::FourTriangleLanes t;
    t.Load(corner);
    // v - v is 0 exactly for a finite value, NaN for an infinity or a NaN.
    __m128 finite = _mm_castsi128_ps(_mm_set1_epi32(-1));
    for (std::size_t a = 0; a < 9; ++a)
        finite = _mm_and_ps(finite, _mm_cmpeq_ps(_mm_sub_ps(t.v[a], t.v[a]), _mm_setzero_ps()));
    const auto length = [](const __m128 e[3])
    { return _mm_sqrt_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(e[0], e[0]), _mm_mul_ps(e[1], e[1])), _mm_mul_ps(e[2], e[2]))); };
    const __m128 edge = _mm_set1_ps(kMinimumEdge);
    // An edge whose squared length overflows, such as 1e20 with a square of 1e40, has length
    // infinity here and still passes as longer than the limit.
    const __m128 edges = _mm_and_ps(_mm_and_ps(_mm_cmpgt_ps(length(t.e01), edge), _mm_cmpgt_ps(length(t.e12), edge)),
                                    _mm_cmpgt_ps(length(t.e02), edge));
    const __m128 area = _mm_mul_ps(_mm_set1_ps(0.5f), length(t.n));
    const __m128 areaFinite = _mm_cmpeq_ps(_mm_sub_ps(area, area), _mm_setzero_ps());
    // A lane with a corner that is not finite, or with a short edge, is zero here and so ends up
    // in neither yes nor undecided: it is dropped without a call to IsKept.
    const __m128 candidate = _mm_and_ps(finite, edges);
    const int yes = _mm_movemask_ps(_mm_and_ps(candidate, _mm_and_ps(areaFinite, _mm_cmpgt_ps(area, _mm_set1_ps(kMinimumArea)))));
    // andnot inverts its first operand, so this picks the candidates whose area is infinite or
    // NaN. A lane is never in both yes and undecided, because yes requires a finite area.
    const int undecided = _mm_movemask_ps(_mm_andnot_ps(areaFinite, candidate));
    for (std::size_t l = 0; l < 4; ++l)
    {
        if ((undecided >> l) & 1)
            kept[l] = IsKept(*corner[l][0], *corner[l][1], *corner[l][2]) ? 1 : 0;
        else
            kept[l] = static_cast<std::uint8_t>((yes >> l) & 1);
    }
}

std::uint64_t TriangleNumberOf(std::int32_t tag)
{
    // Compared as a whole tag, before the mask below removes the key bits that help to tell it
    // from a real one.
    if (tag == kNoTriangleTag)
        return kNoTriangleNumber;
    // The position bits with bit 31 kept, sign-extended.
    return static_cast<std::uint64_t>(static_cast<std::int64_t>(tag & kTagPositionMask));
}

// Numbers every mesh point's position class: the same value for points of
// equal position (+0 and -0 alike), kNotANumber for one with a coordinate
// that is not a number, since it equals none. The slots of the upcoming
// points are fetched ahead: the table is larger than the caches.
constexpr std::uint32_t kNotANumber = 0xFFFFFFFFu;

// Points that compare equal must hash alike, or the probe would start at different slots and miss
// the match; this is why the coordinates go in as folded bits. The caller keeps only the low bits
// of the result, so the last step brings the high half down into them.
std::uint64_t ToolPointHash(const qnPoint3f& p)
{
    using Numbering = cadcam::detail::qnPositionNumbering;
    std::uint64_t h = (static_cast<std::uint64_t>(Numbering::FoldedBits(p.x)) << 32 | Numbering::FoldedBits(p.y)) *
                      0x9E3779B97F4A7C15ull;
    h ^= (h >> 29) + Numbering::FoldedBits(p.z) * 0xC2B2AE3D27D4EB4Full;
    h *= 0x165667B19E3779F9ull;
    return h ^ (h >> 32);
}

// Open addressing with linear probing. A slot holds the index of the first point seen at a
// position, and that index is the class, so a class is never larger than the index of its point.
// Positions A, B, A get the classes 0, 1, 0. The count must stay below 0xFFFFFFFF, which the
// caller checks, so that no index looks like an empty slot or like kNotANumber.
void ClassifyPositions(const qnPoint3f* points, std::size_t count, std::vector<std::uint32_t>& classes)
{
    constexpr std::uint32_t kEmpty = 0xFFFFFFFFu;
    constexpr std::size_t kAhead = 16;
    std::size_t size = 1024;
    // The size stays a power of two so that the mask can replace a division, and at least twice
    // the count, so at least half the slots stay empty and the probe loop always ends. For 600
    // points it is 2048.
    while (size < 2 * count)
        size *= 2;
    const std::size_t mask = size - 1;
    std::vector<std::uint32_t> slots(size, kEmpty);
    classes.resize(count);
    for (std::size_t i = 0; i < count; ++i)
    {
        // Only a hint to the processor: it changes no result, and the bound keeps the read inside
        // the points.
        if (i + kAhead < count)
            __builtin_prefetch(&slots[ToolPointHash(points[i + kAhead]) & mask]);
        const qnPoint3f& p = points[i];
        if (std::isnan(p.x) || std::isnan(p.y) || std::isnan(p.z))
        {
            classes[i] = kNotANumber;
            continue;
        }
        std::size_t slot = ToolPointHash(p) & mask;
        for (;;)
        {
            const std::uint32_t held = slots[slot];
            if (held == kEmpty)
            {
                slots[slot] = static_cast<std::uint32_t>(i);
                classes[i] = static_cast<std::uint32_t>(i);
                break;
            }
            const qnPoint3f& q = points[held];
            if (q.x == p.x && q.y == p.y && q.z == p.z)
            {
                classes[i] = held;
                break;
            }
            slot = (slot + 1) & mask;
        }
    }
}

// The position shares the tag with the mesh key, which starts at bit 25. A position above 33554431
// would spill into the key bits, so both welds stop here before they store such a triangle.
[[noreturn]] void ThrowTooManyTriangles()
{
    throw misc::qnException(0, misc::MakeErrorMessage("distTool::qnDistToolMeshPoint::qnDistToolMeshPoint",
                                                      misc::qnstring(L"More triangles than a triangle tag can number")));
}

// The weld of the meshes, the keep test and the tags when every corner names
// a point of its mesh (false, with nothing changed, otherwise): each position
// class numbered at its first corner, as one corner-by-corner weld numbers them.
bool WeldByClasses(const qnDistToolMeshPoint::MeshMap& meshes, qnBspTriangleStore& store,
                   std::vector<std::int32_t>& tags)
{
    std::size_t pointTotal = 0;
    std::size_t triangleTotal = 0;
    for (const auto& entry : meshes)
    {
        const cadcam::qnContainerMeshF& mesh = *entry.second;
        const std::size_t points = mesh.GetPoints().size();
        // Every index of every mesh is checked before anything is stored. The loops below can then
        // index without checks, and a return of false leaves the store empty for the other weld.
        for (const auto& t : mesh.GetTriangles())
            if (t.indices[0] >= points || t.indices[1] >= points || t.indices[2] >= points)
                return false;
        pointTotal += points;
        triangleTotal += mesh.GetNumberOfTriangles();
    }
    // Keeps every joined point index within 32 bits and below the marker values used in the
    // tables.
    if (pointTotal >= kNotANumber)
        return false;
    std::vector<qnPoint3f> joined;
    const qnPoint3f* all = nullptr;
    // A single mesh is read in place. Several are copied end to end, because a class is an index
    // into one common array and has to mean the same point for every mesh.
    if (meshes.size() == 1)
        all = meshes.begin()->second->GetPoints().data();
    else
    {
        joined.reserve(pointTotal);
        for (const auto& entry : meshes)
            joined.insert(joined.end(), entry.second->GetPoints().begin(), entry.second->GetPoints().end());
        all = joined.data();
    }
    std::vector<std::uint32_t> classes;
    ClassifyPositions(all, pointTotal, classes);

    constexpr std::uint32_t kUnnumbered = 0xFFFFFFFFu;
    // Indexed by class, not by point: points at one position, even from different meshes, share
    // the entry of the first of them.
    std::vector<std::uint32_t> numbers(pointTotal, kUnnumbered);
    std::vector<std::uint32_t> corners(3 * triangleTotal);
    std::vector<qnPoint3f>& welded = store.points;
    std::size_t base = 0;
    std::size_t c = 0;
    for (const auto& entry : meshes)
    {
        for (const auto& t : entry.second->GetTriangles())
            for (const std::uint32_t point : t.indices)
            {
                // The index of a point in the joined array. With 100 points in the meshes before
                // it, point 5 of this mesh is 105.
                const std::size_t g = base + point;
                const std::uint32_t cls = classes[g];
                std::uint32_t number;
                // The marker is tested first because it is no valid index into numbers. Numbers
                // follow the order in which corners are met: triangles A B C and C B D give 0 1 2
                // and 2 1 3. Points that no triangle uses are never stored, while those of a
                // triangle dropped later remain.
                if (cls == kNotANumber || numbers[cls] == kUnnumbered)
                {
                    number = static_cast<std::uint32_t>(welded.size());
                    welded.push_back(all[g]);
                    if (cls != kNotANumber)
                        numbers[cls] = number;
                }
                else
                    number = numbers[cls];
                corners[c++] = number;
            }
        base += entry.second->GetPoints().size();
    }

    // The keep test reads the meshes' own corners.
    std::vector<std::uint8_t> kept(triangleTotal);
    std::vector<std::size_t> offsets;
    base = 0;
    for (const auto& entry : meshes)
    {
        offsets.push_back(base);
        base += entry.second->GetPoints().size();
    }
    // The configured thread count; one inside an OpenMP region.
    const int team = omp_in_parallel() ? 1 : detail::BuildTeamSize(misc::qnOpenMPParams::GetThreadCount());
    std::size_t first = 0;
    std::size_t mesh = 0;
    for (const auto& entry : meshes)
    {
        const auto& triangles = entry.second->GetTriangles();
        const std::int64_t n = static_cast<std::int64_t>(triangles.size());
        const std::size_t offset = offsets[mesh++];
        // Corners and keep flags run through all meshes in map order, so this mesh starts after
        // the triangles of the earlier ones: three corner entries and one flag for each.
        const std::uint32_t* numbered = corners.data() + 3 * first;
        std::uint8_t* keep = kept.data() + first;
        // Below 16384 triangles the mesh is handled with a team of one. The pieces share only data
        // they read; each writes the flags of its own range.
        detail::RunInPieces(static_cast<std::size_t>(n), n >= 16384 ? team : 1, 4096,
                            [&](std::size_t begin, std::size_t end)
                            {
                                std::size_t i = begin;
                                // Takes whole groups of four and leaves up to three triangles to
                                // the loop below. A piece of 10 triangles makes two groups and two
                                // single tests. The start need not be a multiple of four, since
                                // corners are gathered through pointers.
                                for (; i + 4 <= end; i += 4)
                                {
                                    const qnPoint3f* corner[4][3];
                                    for (std::size_t l = 0; l < 4; ++l)
                                        for (std::size_t j = 0; j < 3; ++j)
                                            corner[l][j] = &all[offset + triangles[i + l].indices[j]];
                                    std::uint8_t fourKept[4];
                                    KeepFour(corner, fourKept);
                                    for (std::size_t l = 0; l < 4; ++l)
                                    {
                                        const std::uint32_t* index = numbered + 3 * (i + l);
                                        // Equal numbers mean that two corners lie at one position,
                                        // so the triangle has collapsed.
                                        keep[i + l] = index[0] != index[1] && index[1] != index[2] &&
                                                      index[0] != index[2] && fourKept[l] != 0;
                                    }
                                }
                                for (; i < end; ++i)
                                {
                                    const std::uint32_t* index = numbered + 3 * i;
                                    const auto& t = triangles[i];
                                    keep[i] = index[0] != index[1] && index[1] != index[2] &&
                                              index[0] != index[2] &&
                                              IsKept(all[offset + t.indices[0]], all[offset + t.indices[1]],
                                                     all[offset + t.indices[2]]);
                                }
                            });
        first += triangles.size();
    }

    // Runs on one thread and in mesh order, since a triangle's store position is simply the number
    // kept before it. That makes the result independent of the thread count.
    first = 0;
    for (const auto& entry : meshes)
    {
        // Only the low six bits of the key fit, so keys that differ by a multiple of 64 give the
        // same bits: 70 is stored as 6.
        const std::int32_t keyBits = (entry.first & 63) << 25;
        const std::size_t n = entry.second->GetNumberOfTriangles();
        for (std::size_t i = first; i < first + n; ++i)
        {
            if (!kept[i])
                continue;
            if (store.triangles.size() >= kMaxStoreTriangles)
                ThrowTooManyTriangles();
            qnBspTriangle t;
            t.v0 = corners[3 * i];
            t.v1 = corners[3 * i + 1];
            t.v2 = corners[3 * i + 2];
            // The tag takes the size before the triangle is pushed, which is the position it is
            // about to get. Tags and triangles grow together, so entry k of one belongs to entry k
            // of the other. Key 5 at position 7 gives 5 * 33554432 + 7 = 167772167.
            tags.push_back(static_cast<std::int32_t>(store.triangles.size()) | keyBits);
            store.triangles.push_back(t);
        }
        first += n;
    }
    return true;
}
} // namespace


qnDistToolMeshPoint::qnDistToolMeshPoint(const MeshMap& meshes, std::int32_t maxHandles,
                                         std::int32_t maxDepth, bool perThreadLeafHistories)
{
    Construct(meshes, maxHandles, maxDepth, perThreadLeafHistories);
}

qnDistToolMeshPoint::qnDistToolMeshPoint(const MutableMeshMap& meshes, std::int32_t maxHandles,
                                         std::int32_t maxDepth, bool perThreadLeafHistories)
{
    // Copies the map entries to get the read-only map type that Construct takes; it is needed only
    // until Construct returns.
    const MeshMap readOnly(meshes.begin(), meshes.end());
    Construct(readOnly, maxHandles, maxDepth, perThreadLeafHistories);
}

qnDistToolMeshPoint::~qnDistToolMeshPoint() = default;

// The tree comes first because the weld writes its tags into a list the tree owns. The tree is
// given the address of m_store while the store is still empty, so the store has to be filled
// before Build and has to stay at that address.
void qnDistToolMeshPoint::Construct(const MeshMap& meshes, std::int32_t maxHandles, std::int32_t maxDepth,
                                    bool perThread)
{
    m_tree = misc::qnAutoPointer<qnTriangleBspTree>(new qnTriangleBspTree(&m_store));
    std::vector<std::int32_t>& tags = m_tree->GetPendingTags();
    std::size_t total = 0;
    for (const auto& entry : meshes)
        total += entry.second->GetNumberOfTriangles();
    // An upper bound, as the weld can only drop triangles. WeldCornerByCorner also reads this
    // capacity to set up its welder.
    m_store.triangles.reserve(total);
    tags.reserve(total);
    if (!WeldByClasses(meshes, m_store, tags))
        WeldCornerByCorner(meshes);
    BuildTree(maxHandles, maxDepth, perThread);
}

// Takes the meshes that WeldByClasses declines, such as one with a triangle index outside its
// points. It numbers positions in the order their corners are met, one at a time, and applies the
// same two tests: distinct corner numbers, then IsKept.
void qnDistToolMeshPoint::WeldCornerByCorner(const MeshMap& meshes)
{
    std::vector<std::int32_t>& tags = m_tree->GetPendingTags();
    cadcam::detail::qnPositionNumbering welder(m_store.points, m_store.triangles.capacity());
    // Per mesh point, the number its position got at its first corner: the
    // welder sees each point once. A point with a coordinate that is not a
    // number is welded at every corner, since it equals none.
    constexpr std::uint32_t kUnnumbered = 0xFFFFFFFFu;
    std::vector<std::uint32_t> numbers;
    for (const auto& entry : meshes)
    {
        const cadcam::qnContainerMeshF& mesh = *entry.second;
        const std::int32_t keyBits = (entry.first & 63) << 25;
        const std::size_t first = m_store.triangles.size();
        const std::size_t count = mesh.GetNumberOfTriangles();
        const cadcam::qnContainerMeshF::PointVector& meshPoints = mesh.GetPoints();
        const cadcam::qnContainerMeshF::TriangleVector& meshTriangles = mesh.GetTriangles();
        // Point indices are local to a mesh, so the table starts afresh for each one. Equal
        // positions in different meshes still meet, because the welder lives across the whole
        // loop.
        numbers.assign(meshPoints.size(), kUnnumbered);
        for (std::size_t i = 0; i < count; ++i)
        {
            std::uint32_t index[3];
            qnPoint3f corner[3];
            for (std::size_t j = 0; j < 3; ++j)
            {
                // A triangle beyond the end of the array gets the marker as its point, which leads
                // it into the branch for indices out of range.
                const std::uint32_t point =
                    i < meshTriangles.size() ? meshTriangles[i].indices[j] : kUnnumbered;
                if (point >= meshPoints.size())
                {
                    // The mesh itself decides what a corner with no valid point is. The result is
                    // not remembered in numbers, as there is no entry for it.
                    corner[j] = mesh.GetTriangleVertex(i, j);
                    index[j] = welder.Number(corner[j]);
                    continue;
                }
                corner[j] = meshPoints[point];
                if (numbers[point] != kUnnumbered)
                {
                    index[j] = numbers[point];
                    continue;
                }
                index[j] = welder.Number(corner[j]);
                const qnPoint3f& p = corner[j];
                if (!std::isnan(p.x) && !std::isnan(p.y) && !std::isnan(p.z))
                    numbers[point] = index[j];
            }
            if (index[0] == index[1] || index[1] == index[2] || index[0] == index[2])
                continue;
            if (!IsKept(corner[0], corner[1], corner[2]))
                continue;
            if (m_store.triangles.size() >= kMaxStoreTriangles)
                ThrowTooManyTriangles();
            qnBspTriangle t;
            t.v0 = index[0];
            t.v1 = index[1];
            t.v2 = index[2];
            m_store.triangles.push_back(t);
        }
        // Tags are added once the mesh is done, one for each position from first on, which keeps
        // them in step with the triangles.
        for (std::size_t n = first; n < m_store.triangles.size(); ++n)
            tags.push_back(static_cast<std::int32_t>(n) | keyBits);
    }
}

// Turns failures of Build into the library's exception type. The handlers are tried in order, so
// the two memory cases must stand before std::exception, their common base, or they would be
// reported with code 0. A misc::qnException passes through with its own code and text. Failures
// during the weld do not come through here.
void qnDistToolMeshPoint::BuildTree(std::int32_t maxHandles, std::int32_t maxDepth, bool perThread)
{
    try
    {
        m_tree->Build(maxHandles, maxDepth, perThread);
    }
    catch (const misc::qnException&)
    {
        throw;
    }
    catch (const std::bad_alloc&)
    {
        throw misc::qnException(2913, misc::qnstring(L"Error alloc memory."));
    }
    catch (const std::length_error&)
    {
        throw misc::qnException(2913, misc::qnstring(L"Error alloc memory."));
    }
    catch (const std::exception&)
    {
        throw misc::qnException(0, misc::qnstring(L"Failed build the bsp"));
    }
}

// The number returned is a position in the welded store, not an index into a mesh: if the first
// triangle of a single mesh was dropped, its second one has number 0. It is the number that
// GetDistanceToIndexedTriangle takes. With no triangle found it is all ones.
float qnDistToolMeshPoint::FindNearestWithTriangle(const point_type& query, point_type& nearest,
                                                   point_type& normal, std::uint64_t& triangle)
{
    const qnBspNearestResult r = m_tree->FindNearestTriangle(query);
    nearest = r.nearest;
    normal = r.normal;
    triangle = TriangleNumberOf(r.tag);
    return r.distance;
}

float qnDistToolMeshPoint::FindNearestWithMeshKey(const point_type& query, point_type& nearest,
                                                  point_type& normal, std::int32_t& meshKey)
{
    const qnBspNearestResult r = m_tree->FindNearestTriangle(query);
    nearest = r.nearest;
    normal = r.normal;
    // The mask keeps the six key bits, so a found triangle gives 0 to 63 and -1 is left to mean
    // none. A mesh entered under key 70 is reported as 6.
    meshKey = r.tag == kNoTriangleTag ? -1 : (r.tag >> 25) & 63;
    return r.distance;
}

float qnDistToolMeshPoint::FindNearestWithNormal(const point_type& query, point_type& nearest,
                                                 point_type& normal)
{
    const qnBspNearestResult r = m_tree->FindNearestTriangle(query);
    nearest = r.nearest;
    normal = r.normal;
    return r.distance;
}

float qnDistToolMeshPoint::FindNearest(const point_type& query, point_type& nearest)
{
    const qnBspNearestResult r = m_tree->FindNearestTriangle(query);
    nearest = r.nearest;
    return r.distance;
}

float qnDistToolMeshPoint::GetDistance(const point_type& query)
{
    point_type scratch;
    return FindNearest(query, scratch);
}

// Works the opposite way to qn3dDistCalcMeshBase, which takes the root of GetSquaredDistance.
// GetDistance must therefore keep its own search here; with the base version the two would call
// each other without end. Distances above about 1.8e19 square to infinity.
float qnDistToolMeshPoint::GetSquaredDistance(const point_type& query)
{
    const float d = GetDistance(query);
    return d * d;
}

float qnDistToolMeshPoint::FindNearestWithCorners(const point_type& query, point_type& nearest,
                                                  point_type& normal, point_type& c0, point_type& c1,
                                                  point_type& c2)
{
    const qnBspNearestResult r = m_tree->FindNearestTriangle(query);
    nearest = r.nearest;
    normal = r.normal;
    // Without a triangle the tag holds no position to look up, so the corners collapse onto the
    // query and the outputs are still set.
    if (r.tag == kNoTriangleTag)
    {
        c0 = c1 = c2 = query;
        return r.distance;
    }
    // The key bits must be masked off first: the tag 167772167, key 5 at position 7, would
    // otherwise be taken as the index itself.
    const qnBspTriangle& t = m_store.triangles[static_cast<std::size_t>(r.tag & kTagPositionMask)];
    c0 = m_store.points[t.v0];
    c1 = m_store.points[t.v1];
    c2 = m_store.points[t.v2];
    return r.distance;
}

// Pure geometry on the corners passed in; neither the tree nor the store is consulted, so they
// need not belong to a welded triangle.
float qnDistToolMeshPoint::GetDistanceToTriangle(const point_type& query, const point_type& c0,
                                                 const point_type& c1, const point_type& c2,
                                                 point_type& nearest, point_type& normal) const
{
    return DistanceToTriangle(query, c0, c1, c2, nearest, normal);
}

float qnDistToolMeshPoint::GetDistanceToIndexedTriangle(const point_type& query, std::uint64_t triangle,
                                                        point_type& nearest, point_type& normal) const
{
    // The all-ones number that FindNearestWithTriangle gives for no triangle is also rejected
    // here.
    if (triangle >= m_store.triangles.size())
        throw misc::qnIdxRangeException<std::size_t>(m_store.triangles.size() - 1,
                                                     static_cast<std::size_t>(triangle));
    const qnBspTriangle& t = m_store.triangles[static_cast<std::size_t>(triangle)];
    return GetDistanceToTriangle(query, m_store.points[t.v0], m_store.points[t.v1], m_store.points[t.v2],
                                 nearest, normal);
}

CalculatorPointer CreateDistToolMeshPoint(const qnDistToolMeshPoint::MeshMap& meshes, std::int32_t maxHandles,
                                          std::int32_t maxDepth)
{
    return CalculatorPointer(new qnDistToolMeshPoint(meshes, maxHandles, maxDepth, true));
}

CalculatorPointer CreateMeshPointDistCalc(const cadcam::qnContainerMeshF* mesh, std::int32_t maxHandles,
                                          std::int32_t maxDepth)
{
    // The single mesh goes in under key 0, so a triangle found in it reports mesh key 0.
    const qnDistToolMeshPoint::MeshMap meshes{{0, mesh}};
    return CreateDistToolMeshPoint(meshes, maxHandles, maxDepth);
}

// Wraps the tool in a proxy that receives useCache; the tool itself is built in full first, so
// errors in the mesh or the tree surface here and not at the first query.
CalculatorPointer CreateMeshDistCalcProxy(const cadcam::qnContainerMeshF* mesh, std::int32_t useCache,
                                          std::int32_t maxHandles, std::int32_t maxDepth,
                                          bool perThreadLeafHistories)
{
    const qnDistToolMeshPoint::MeshMap meshes{{0, mesh}};
    const CalculatorPointer inner(new qnDistToolMeshPoint(meshes, maxHandles, maxDepth, perThreadLeafHistories));
    return CalculatorPointer(new distcalc::qn3dDistCalcMeshProxy<float>(inner, useCache));
}

misc::qnAutoPointer<distcalc::qn3dIDistCalcMeshMesh<float>>
CreateMaxDevCalc(const cadcam::qnTMesh<float>* first, const cadcam::qnTMesh<float>* second, std::int32_t useCache)
{
    // Built in this order: the proxy of the first mesh, of the second, then the pair.
    CalculatorPointer firstCalculator = CreateMeshDistCalcProxy(first, useCache, 100, 100, true);
    CalculatorPointer secondCalculator = CreateMeshDistCalcProxy(second, useCache, 100, 100, true);
    misc::qnAutoPointer<distcalc::qn3dIDistCalcMeshMesh<float>> result(
        new distcalc::qnMaxDevCalcMeshMesh<float>(first, second, firstCalculator, secondCalculator));
    // Given up by hand in the order of creation; left to the end of the scope, the locals would be
    // destroyed in the reverse order.
    firstCalculator.Reset();
    secondCalculator.Reset();
    return result;
}
} // namespace distTool
