// OpenMesh's property arrays grow by a copy of a default vector, whose
// constructor leaves its components unset: a copy inside the library, which
// g++ reports once it is inlined here (clang does not).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <qnArdevalCore/meshproc/qnvHiddenTriangles.h>

#include <qnArdevalCore/meshproc/qnvOpenMeshTools.h>
#include <qnArdevalUtil/qnvCloseParallelEdgeFinder.h>

#include <meshtools/qnTriangleCollector.h>

#include <cadcam/qnBoundingBox.h>
#include <cadcam/qnRayTriangleIntersection.h>
#include <misc/qnException.h>
#include <misc/qnOmpExceptionCollector.h>
#include <misc/qnThreadParams.h>

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <new>
#include <type_traits>

namespace Ardeval
{
namespace OpenMeshTools
{
namespace
{
using Corners = std::array<OpenMesh::Vec3f, 3>;
using Grid = CloseParallelEdgeFinder::LookUpGrid<float, std::uint32_t>;

cadcam::qnTPoint3d<float> HiddenP(const OpenMesh::Vec3f& v)
{
    return cadcam::qnTPoint3d<float>(v[0], v[1], v[2]);
}

// Per-face records of a trivially destructible type, left unwritten until
// the parallel pass constructs them: a vector's serial value-initialisation
// would touch all their pages on one thread first.
template <typename T> class FaceArray
{
    static_assert(std::is_trivially_destructible<T>::value, "records are never destroyed");

public:
    explicit FaceArray(std::size_t count)
        : m_data(static_cast<T*>(::operator new(count * sizeof(T)))), m_size(count)
    {
    }
    ~FaceArray() { ::operator delete(m_data); }
    FaceArray(const FaceArray&) = delete;
    FaceArray& operator=(const FaceArray&) = delete;

    // Every element is constructed once through Set before it is read.
    void Set(std::size_t i, const T& value) { new (m_data + i) T(value); }
    const T& operator[](std::size_t i) const { return m_data[i]; }
    const T* data() const { return m_data; }
    std::size_t size() const { return m_size; }

private:
    T* m_data;
    std::size_t m_size;
};

// The first face of a test point's cell that lies above the point, and the
// place in the cell's list after it; none when no face there does.
struct FirstCover
{
    static constexpr std::uint32_t kNone = 0xFFFFFFFFu;
    std::uint32_t face = kNone;
    std::uint32_t next = 0;
};

// points is the mesh's point array: OpenMesh's per-vertex point look-up
// builds a string on every call, which dominated the search. The corners
// follow the face's halfedge ring from its first halfedge, as the face
// circulator does, without its per-step handle checks.
Corners FaceCorners(const qnvOpenMesh& mesh, const OpenMesh::Vec3f* points, OpenMesh::FaceHandle face)
{
    Corners corners;
    OpenMesh::HalfedgeHandle h = mesh.halfedge_handle(face);
    for (std::size_t k = 0; k < 3; ++k)
    {
        corners[k] = points[mesh.to_vertex_handle(h).idx()];
        h = mesh.next_halfedge_handle(h);
    }
    return corners;
}

Corners FaceCorners(const qnvOpenMesh& mesh, OpenMesh::FaceHandle face)
{
    return FaceCorners(mesh, mesh.points(), face);
}

// b covers a unless a already covers b, directly or through the faces that
// cover b in turn: of coincident faces (two copies or more, overlapping faces
// in one plane) one always stays visible. The first coverer of a is kept.
bool TakeCoverer(std::uint32_t a, std::uint32_t b, CoveredByMap& coveredBy)
{
    for (std::int64_t c = coveredBy[b]; c >= 0; c = coveredBy[static_cast<std::size_t>(c)])
        if (c == static_cast<std::int64_t>(a))
            return false;
    if (coveredBy[a] < 0)
        coveredBy[a] = b;
    return true;
}

class HiddenTriangleSearch
{
public:
    HiddenTriangleSearch(const qnvOpenMesh& mesh, std::int32_t threadCount)
        : m_threads(std::max<std::int32_t>(1, threadCount)), m_corners(mesh.n_faces()), m_tests(mesh.n_faces()),
          m_coveredBy(mesh.n_faces(), -1), m_grid(GridSize(mesh.n_faces()), XYBox(mesh))
    {
        const std::int64_t faceCount = static_cast<std::int64_t>(mesh.n_faces());
        // The cells each face's XY box covers: its first and last column and
        // row; -1 for a box outside the grid.
        FaceArray<std::array<std::int32_t, 4>> cells(mesh.n_faces());
        const std::int64_t n = static_cast<std::int64_t>(m_grid.GetElementsPerSide());
        const OpenMesh::Vec3f* const points = mesh.points();
        misc::qnOpenMPExceptionCollector collector;
#pragma omp parallel for schedule(static) num_threads(m_threads)
        for (std::int64_t i = 0; i < faceCount; ++i)
        {
            try
            {
                const Corners c = FaceCorners(mesh, points, OpenMesh::FaceHandle(static_cast<int>(i)));
                m_corners.Set(static_cast<std::size_t>(i), c);
                m_tests.Set(static_cast<std::size_t>(i), PointBelowTriangle(c[0], c[1], c[2]));
                cadcam::qn2dBoundingBox<float> box;
                for (const auto& p : c)
                    box.AddPoint(cadcam::qnTPoint2d<float>(p[0], p[1]));
                const std::int64_t lo = m_grid.GetGridElementIdOfPoint(cadcam::qnTPoint3d<float>(box.min.x, box.min.y, 0.0f));
                const std::int64_t hi = m_grid.GetGridElementIdOfPoint(cadcam::qnTPoint3d<float>(box.max.x, box.max.y, 0.0f));
                if (lo < 0 || hi < 0)
                    cells.Set(static_cast<std::size_t>(i), {-1, -1, -1, -1});
                else
                    cells.Set(static_cast<std::size_t>(i),
                              {static_cast<std::int32_t>(lo % n), static_cast<std::int32_t>(hi % n),
                               static_cast<std::int32_t>(lo / n), static_cast<std::int32_t>(hi / n)});
            }
            catch (...)
            {
                collector.CollectCurrent();
            }
        }
        collector.RethrowCollected();
        for (std::size_t i = 0; i < cells.size(); ++i)
            if (cells[i][0] < 0)
                throw misc::qnException(0, misc::qnstring(L"elementBox not in totalBox"));
        // Each thread fills a band of rows, every cell's list in face index
        // order; different cells are different lists. The cells are counted
        // first, so each list is allocated once and a band's lists lie
        // together in memory.
#pragma omp parallel num_threads(m_threads)
        {
            try
            {
                const std::int64_t threads = omp_get_num_threads(), t = omp_get_thread_num();
                const std::int64_t first = n * t / threads, last = n * (t + 1) / threads;
                std::vector<std::uint32_t> counts(static_cast<std::size_t>((last - first) * n), 0);
                const auto eachCell = [&](const auto& visit) {
                    for (std::size_t i = 0; i < cells.size(); ++i)
                    {
                        const auto& range = cells[i];
                        for (std::int64_t row = std::max<std::int64_t>(first, range[2]);
                             row < std::min<std::int64_t>(last, range[3] + 1); ++row)
                            for (std::int64_t column = range[0]; column <= range[1]; ++column)
                                visit(column + row * n, static_cast<std::uint32_t>(i));
                    }
                };
                eachCell([&](std::int64_t id, std::uint32_t) { ++counts[static_cast<std::size_t>(id - first * n)]; });
                for (std::size_t k = 0; k < counts.size(); ++k)
                    if (counts[k] > 0)
                        m_grid.ReserveElement(first * n + static_cast<std::int64_t>(k), counts[k]);
                eachCell([&](std::int64_t id, std::uint32_t face) { m_grid.AddToElement(id, face); });
            }
            catch (...)
            {
                collector.CollectCurrent();
            }
        }
        collector.RethrowCollected();
    }

    std::set<std::uint32_t> Run()
    {
        const std::uint32_t faceCount = static_cast<std::uint32_t>(m_corners.size());
        // Centre pass.
        std::vector<FirstCover> hits(faceCount);
        const auto centre = [this](std::uint32_t i, std::uint32_t, OpenMesh::Vec3f& p) {
            p = Centroid(m_corners[i]);
            return i;
        };
        Gather(faceCount, hits, centre, 1);
        std::vector<std::uint32_t> intermediate;
        for (std::uint32_t a = 0; a < faceCount; ++a)
            if (Decide(hits[a], a, centre, a, 0))
                intermediate.push_back(a);
        // Corner pass over the faces covered at their centre, in ascending order.
        const std::uint32_t n = static_cast<std::uint32_t>(intermediate.size());
        hits.assign(static_cast<std::size_t>(n) * 3, FirstCover());
        const auto shrunkCorner = [this, &intermediate](std::uint32_t k, std::uint32_t corner, OpenMesh::Vec3f& p) {
            const std::uint32_t a = intermediate[k];
            p = Shrunk(m_corners[a], corner, 0.98f);
            return a;
        };
        Gather(n, hits, shrunkCorner, 3);
        std::set<std::uint32_t> result;
        for (std::uint32_t k = 0; k < n; ++k)
        {
            bool covered = true;
            for (std::uint32_t corner = 0; corner < 3 && covered; ++corner)
                covered = Decide(hits[static_cast<std::size_t>(k) * 3 + corner], intermediate[k], shrunkCorner, k, corner);
            if (covered)
                result.insert(result.end(), intermediate[k]);
        }
        ReleaseGrid();
        return result;
    }

    static OpenMesh::Vec3f Centroid(const Corners& c) { return (c[0] + c[1] + c[2]) / 3.0f; }
    static OpenMesh::Vec3f Shrunk(const Corners& c, std::uint32_t corner, float factor)
    {
        return c[corner] * factor + Centroid(c) * (1.0f - factor);
    }

private:
    static std::uint64_t GridSize(std::size_t faceCount) { return GetHiddenTriangleGridSize(faceCount); }

    static cadcam::qn2dBoundingBox<float> XYBox(const qnvOpenMesh& mesh)
    {
        cadcam::qn2dBoundingBox<float> box;
        const OpenMesh::Vec3f* const points = mesh.points();
        const auto add = [&box, points](std::size_t v) { box.AddPoint(cadcam::qnTPoint2d<float>(points[v][0], points[v][1])); };
        // Deleted vertices are left out, as the vertex range does, but by the
        // status array: the range looks up the status property per vertex.
        const std::size_t count = mesh.n_vertices();
        if (mesh.has_vertex_status())
        {
            const auto& status = mesh.property(mesh.vertex_status_pph()).data_vector();
            for (std::size_t v = 0; v < count; ++v)
                if (!status[v].deleted())
                    add(v);
        }
        else
        {
            for (std::size_t v = 0; v < count; ++v)
                add(v);
        }
        box.CheckInitialized();
        return box;
    }

    // The cells' lists are freed by the threads that filled them (bands of
    // rows, as the fill), not one by one in the grid's destructor.
    void ReleaseGrid()
    {
        const std::int64_t cells = static_cast<std::int64_t>(m_grid.GetElementsPerSide() * m_grid.GetElementsPerSide());
        misc::qnOpenMPExceptionCollector collector;
#pragma omp parallel for schedule(static) num_threads(m_threads)
        for (std::int64_t id = 0; id < cells; ++id)
        {
            try
            {
                m_grid.ReleaseElement(id);
            }
            catch (...)
            {
                collector.CollectCurrent();
            }
        }
        collector.RethrowCollected();
    }

    // Parallel and lock-free: each test point's first face above it in its
    // cell's order; nothing shared is written but the point's own entry.
    // Which face covers the point is decided later, serially, and mostly by
    // that first face alone, so the faces after it are tested only then.
    template <typename PointOf>
    void Gather(std::uint32_t count, std::vector<FirstCover>& hits, const PointOf& pointOf, std::uint32_t perItem)
    {
        misc::qnOpenMPExceptionCollector collector;
        const std::int64_t n = count;
#pragma omp parallel num_threads(m_threads)
        {
            try
            {
                qnThreadPriorityGuard priority(true);
                // Small static chunks: the faces above a point vary with its
                // place, and contiguous quarters left one thread far behind.
#pragma omp for schedule(static, 2048)
                for (std::int64_t k = 0; k < n; ++k)
                {
                    try
                    {
                        for (std::uint32_t item = 0; item < perItem; ++item)
                        {
                            OpenMesh::Vec3f p;
                            const std::uint32_t a = pointOf(static_cast<std::uint32_t>(k), item, p);
                            const std::vector<std::uint32_t>& list =
                                m_grid.GetElement(m_grid.GetGridElementIdOfPoint(HiddenP(p)));
                            FirstCover& hit = hits[static_cast<std::size_t>(k) * perItem + item];
                            for (std::size_t e = 0; e < list.size(); ++e)
                            {
                                const std::uint32_t b = list[e];
                                if (b != a && m_tests[b](p))
                                {
                                    hit.face = b;
                                    hit.next = static_cast<std::uint32_t>(e + 1);
                                    break;
                                }
                            }
                        }
                    }
                    catch (...)
                    {
                        collector.CollectCurrent();
                    }
                }
            }
            catch (...)
            {
                collector.CollectCurrent();
            }
        }
        collector.RethrowCollected();
    }

    // The covering rule on the faces above test point (k, item) of face a, in
    // its cell's order: the first one found in parallel, and only when a
    // covers that one (coincident faces), the rest of the list.
    template <typename PointOf>
    bool Decide(const FirstCover& hit, std::uint32_t a, const PointOf& pointOf, std::uint32_t k, std::uint32_t item)
    {
        if (hit.face == FirstCover::kNone)
            return false;
        if (TakeCoverer(a, hit.face, m_coveredBy))
            return true;
        OpenMesh::Vec3f p;
        pointOf(k, item, p);
        const std::vector<std::uint32_t>& list = m_grid.GetElement(m_grid.GetGridElementIdOfPoint(HiddenP(p)));
        for (std::size_t e = hit.next; e < list.size(); ++e)
        {
            const std::uint32_t b = list[e];
            if (b != a && m_tests[b](p) && TakeCoverer(a, b, m_coveredBy))
                return true;
        }
        return false;
    }

    std::int32_t m_threads;
    FaceArray<Corners> m_corners;
    FaceArray<PointBelowTriangle> m_tests;
    CoveredByMap m_coveredBy;
    Grid m_grid;
};
} // namespace

std::uint64_t GetHiddenTriangleGridSize(std::uint64_t faceCount)
{
    const std::uint64_t n = static_cast<std::uint64_t>(std::sqrt(static_cast<double>(faceCount / 4)));
    return std::max<std::uint64_t>(1, n);
}

bool IsPointBelowTriangle(const OpenMesh::Vec3f& p, const OpenMesh::Vec3f& t0, const OpenMesh::Vec3f& t1,
                          const OpenMesh::Vec3f& t2)
{
    if (p[2] > std::max(t0[2], std::max(t1[2], t2[2])))
        return false;
    return cadcam::RayIntersectsTriangle(HiddenP(p), cadcam::qnTPoint3d<float>(0.0f, 0.0f, 1.0f), HiddenP(t0), HiddenP(t1), HiddenP(t2));
}

// The general test's triangle part for the direction (0, 0, 1), operation by operation.
PointBelowTriangle::PointBelowTriangle(const OpenMesh::Vec3f& t0, const OpenMesh::Vec3f& t1, const OpenMesh::Vec3f& t2)
    : m_maxZ(std::max(t0[2], std::max(t1[2], t2[2]))), m_t0x(t0[0]), m_t0y(t0[1]), m_t0z(t0[2]),
      m_e1x(t1[0] - t0[0]), m_e1y(t1[1] - t0[1]), m_e1z(t1[2] - t0[2]), m_e2x(t2[0] - t0[0]),
      m_e2y(t2[1] - t0[1]), m_e2z(t2[2] - t0[2])
{
    const float eps = 1e-6f;
    m_px = 0.0f * m_e2z - 1.0f * m_e2y;
    m_py = 1.0f * m_e2x - 0.0f * m_e2z;
    m_pz = 0.0f * m_e2y - 0.0f * m_e2x;
    const float det = m_e1x * m_px + m_e1y * m_py + m_e1z * m_pz;
    m_covers = std::fabs(det) > eps;
    m_s = det < 0.0f ? -1.0f : 1.0f;
    m_limit = std::fabs(det) + eps;
}

bool IsPointCovered(const OpenMesh::Vec3f& p, std::uint32_t a, const std::vector<std::uint32_t>& candidates,
                    const qnvOpenMesh& mesh, CoveredByMap& coveredBy)
{
    if (coveredBy.size() < mesh.n_faces())
        throw misc::qnException(0, misc::qnstring(L"IsPointCovered: coveredBy does not fit the mesh"));
    for (const std::uint32_t b : candidates)
    {
        if (b == a)
            continue;
        const Corners t = FaceCorners(mesh, OpenMesh::FaceHandle(static_cast<int>(b)));
        if (!IsPointBelowTriangle(p, t[0], t[1], t[2]))
            continue;
        if (TakeCoverer(a, static_cast<std::uint32_t>(b), coveredBy))
            return true;
    }
    return false;
}

std::array<OpenMesh::Vec3f, 3> ShrinkTriangle(const qnvOpenMesh& mesh, OpenMesh::FaceHandle face, float factor)
{
    const Corners c = FaceCorners(mesh, face);
    return {HiddenTriangleSearch::Shrunk(c, 0, factor), HiddenTriangleSearch::Shrunk(c, 1, factor),
            HiddenTriangleSearch::Shrunk(c, 2, factor)};
}

std::set<std::uint32_t> FindHiddenTriangles(const qnvOpenMesh& mesh, std::int32_t threadCount)
{
    HiddenTriangleSearch search(mesh, threadCount);
    return search.Run();
}

std::set<std::uint32_t> FindHiddenTriangles(const qnvOpenMesh& mesh)
{
    return FindHiddenTriangles(mesh, misc::qnOpenMPParams::GetThreadCount());
}

namespace
{
// The face's corners, in its half-edge order, are the triangle's corners
// rounded to float, in some rotation of the triangle's order.
bool FaceIsTriangle(const qnvOpenMesh& mesh, const OpenMesh::Vec3f* points, OpenMesh::FaceHandle face,
                    const Corners& triangle)
{
    Corners corners;
    std::size_t n = 0;
    for (const OpenMesh::VertexHandle v : mesh.fv_range(face))
    {
        if (n == 3)
            return false;
        corners[n++] = points[v.idx()];
    }
    if (n != 3)
        return false;
    for (std::size_t shift = 0; shift < 3; ++shift)
    {
        if (corners[0] == triangle[shift] && corners[1] == triangle[(shift + 1) % 3] &&
            corners[2] == triangle[(shift + 2) % 3])
            return true;
    }
    return false;
}
} // namespace

misc::qnAutoPointer<cadcam::qnTMesh<float>> RemoveHiddenTriangles(
    const misc::qnAutoPointer<cadcam::qnTMesh<float>>& mesh)
{
    qnvOpenMesh openMesh;
    qnTriangleCollector::ImportToOpenMesh(openMesh, *mesh);
    std::set<std::uint32_t> hidden;
    if (openMesh.n_faces() > 0)
        hidden = FindHiddenTriangles(openMesh);
    // The importer adds the faces in triangle order and skips triangles with
    // coinciding corners, so the faces are walked alongside the triangles.
    const std::size_t triangleCount = mesh->GetNumberOfTriangles();
    const std::size_t faceCount = openMesh.n_faces();
    std::vector<std::uint64_t> keep;
    keep.reserve(triangleCount);
    // The point array once: OpenMesh's per-vertex look-up compares type names as strings.
    const OpenMesh::Vec3f* const points = openMesh.points();
    std::size_t face = 0;
    for (std::size_t t = 0; t < triangleCount; ++t)
    {
        Corners corners;
        for (int j = 0; j < 3; ++j)
        {
            const auto& p = mesh->GetTriangleCorner(t, j);
            corners[static_cast<std::size_t>(j)] = OpenMesh::Vec3f(p.x, p.y, p.z);
        }
        if (face < faceCount && FaceIsTriangle(openMesh, points, OpenMesh::FaceHandle(static_cast<int>(face)), corners))
        {
            if (hidden.count(static_cast<std::uint32_t>(face)) == 0)
                keep.push_back(t);
            ++face;
        }
        else
        {
            keep.push_back(t);
        }
    }
    return RestrictMeshToTriangles(mesh, keep);
}
} // namespace OpenMeshTools
} // namespace Ardeval
