/*
 * Simplifies a triangle mesh by moving a vertex onto a neighbour, one halfedge collapse at a time.
 * SetUp attaches working properties to the mesh and BindArrays keeps raw pointers to them;
 * UpdateCollapseTarget picks a vertex's target, HeapPass takes vertices from a heap, and
 * CollapseAndUpdate collapses them and refreshes the surroundings. A run to an error bound first
 * works on separate regions in parallel, then optionally over the whole mesh; a run to a face
 * count is one pass. TearDown removes the properties and compacts the mesh, so vertex and face
 * handles taken earlier must not be used after a run.
 */
#pragma once
// The decimator's member templates, for the library's own instantiations and
// for a variant a caller instantiates itself (the free-border one of the
// benchmarks); the library's source holds everything else. An includer turns
// g++'s -Wmaybe-uninitialized off before its first include, as the library's
// source does: OpenMesh's property arrays grow by a copy of a default vector
// whose components are unset.
#include <qnArdevalCore/meshproc/qnvMeshDecimator.h>

#include <qnArdevalCore/meshproc/qnvDecimationPartitioner.h>

#include <misc/qnException.h>
#include <misc/qnFloatException.h>
#include <misc/qnOmpExceptionCollector.h>
#include <misc/qnThreadParams.h>

#include <omp.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cmath>
#include <exception>
#include <limits>
#include <memory>
#include <new>
#include <thread>

namespace Ardeval
{
namespace decimator_detail
{
// An error below this counts as exact; also the smallest error bound, the
// degeneracy limit of the error spreading and the squared distance below
// which a sample lies on the surface.
constexpr float kExact = 1e-6f;
// A sample's squared distance before any face reached it.
constexpr float kFar = 3e38f;
// The flip test: the cosine between a face's normal before and after a collapse.
constexpr float kFlipCosine = 0.6f;
// The partition value of a vertex that belongs to no region. Other values serve as indices into
// the region list, so this one has to be filtered out before any such use.
constexpr int kDecimatorUnassigned = INT_MIN;

// The normal of a new face; tiny components are cut so that rounding noise
// of nearly axis-aligned faces does not tilt it.
inline OpenMesh::Vec3f FlipNormal(const OpenMesh::Vec3f q[3])
{
    // The length is twice the triangle's area. A degenerate triangle leaves the zero vector, whose
    // dot product with the old normal is 0, below the flip limit, so a collapse that would create
    // it is refused.
    OpenMesh::Vec3f m = OpenMesh::cross(q[2] - q[1], q[0] - q[1]);
    for (int i = 0; i < 3; ++i)
        if (std::fabs(m[i]) <= 1e-12f)
            m[i] = 0.0f;
    // Components that survive the cut exceed 1e-12, so their squares exceed 1e-24 and do not
    // underflow to zero in float.
    const float len2 = m.sqrnorm();
    if (len2 != 0.0f)
        m /= std::sqrt(len2);
    return m;
}

// Runs the teardown however the run ends.
template <typename Decimator> struct TearDownOnExit
{
    // A reference to the running decimator. The object has to be declared before SetUp is called,
    // so that a SetUp that throws half way is torn down too.
    Decimator& d;
    ~TearDownOnExit() { d.TearDown(); }
};
} // namespace decimator_detail

// ---------------------------------------------------------------- entries

template <typename Mesh, qnvDecimationBorder Border>
qnvMeshDecimator<Mesh, Border>
qnvMeshDecimator<Mesh, Border>::ForError(Mesh& m, float bound, bool fast, bool ignoreColours, float angle,
                                         float distance, int divisor, int minRegion, int minPartition,
                                         std::uint64_t pointListLimit, std::uint64_t sampleThreshold,
                                         std::uint64_t valence, int candidates)
{
    qnvMeshDecimator d;
    // std::max would turn a NaN bound into 1e-6; a NaN must stay and refuse every collapse.
    d.errorBound = bound < decimator_detail::kExact ? decimator_detail::kExact : bound;
    d.mesh = &m;
    d.fastMode = fast;
    // Not read as a limit while unlimited is true; only the error bound ends such a run.
    d.maxCollapses = 0;
    d.unlimited = true;
    d.ignoreColour = ignoreColours;
    d.regionAngle = angle;
    d.regionDistance = distance;
    d.partitionDivisor = divisor;
    d.minRegionSize = minRegion;
    d.minPartitionSize = minPartition;
    d.facePointListLimit = pointListLimit;
    d.parallelSampleThreshold = sampleThreshold;
    d.maxValence = valence;
    d.maxCandidates = candidates;
    return d;
}

// Turns the face target into a number of collapses, as an inner collapse removes two faces. With
// 1000 faces and a target of 400 that is 600 / 2 + 1 = 301 collapses, leaving 398 faces; a border
// collapse removes only one. A target below 1 sets no count and leaves the bound of 1e-6 to
// decide.
template <typename Mesh, qnvDecimationBorder Border>
qnvMeshDecimator<Mesh, Border> qnvMeshDecimator<Mesh, Border>::ForFaceCount(Mesh& m, int targetFaceCount, bool fast,
                                                                            bool ignoreColours)
{
    qnvMeshDecimator d;
    // With a collapse count this bound refuses nothing, since the bound tests also ask for
    // unlimited. It still decides which edges get a midpoint sample: those longer than 1e-6.
    d.errorBound = decimator_detail::kExact;
    d.mesh = &m;
    d.fastMode = fast;
    d.ignoreColour = ignoreColours;
    if (targetFaceCount >= 1)
    {
        d.unlimited = false;
        const std::int64_t faces = static_cast<std::int64_t>(m.n_faces());
        d.maxCollapses = static_cast<int>(std::max<std::int64_t>(0, (faces - targetFaceCount) / 2 + 1));
    }
    else
    {
        d.unlimited = true;
        d.maxCollapses = 0;
    }
    return d;
}

// ---------------------------------------------------------------- set-up and teardown

template <typename Mesh, qnvDecimationBorder Border> void qnvMeshDecimator<Mesh, Border>::SetUp()
{
    Mesh& m = *mesh;
    m_threadCount = std::max(1, static_cast<int>(misc::qnOpenMPParams::GetThreadCount()));
    // Set before the first property is added: if a later step throws, TearDown still runs and
    // removes the properties whose handles are valid.
    m_setUp = true;
    // The two modes keep different records: the fast one an accumulated error per vertex, the
    // other a list per face of the points of removed vertices. Only the array of the chosen mode
    // may be touched later.
    if (fastMode)
        m.add_property(m_accumulated);
    else
        m.add_property(m_facePoints);
    m.add_property(m_collapseError);
    m.add_property(m_target);
    m.add_property(m_priority);
    m.add_property(m_heapPosition);
    // Remembered so that TearDown releases only what was requested here. The normals have to exist
    // before BindArrays takes their address.
    m_requestedFaceNormals = !m.has_face_normals();
    if (m_requestedFaceNormals)
        m.request_face_normals();
    m.add_property(m_quadric);
    BindArrays();
    const int n = static_cast<int>(m.n_vertices());
    const bool fast = fastMode;
    // Each index writes only its own entries, so no locking is needed. An invalid target means not
    // yet evaluated, and heap position -1 means not in a heap.
    meshproc::ForEachIndexOnThreads(n, m_threadCount, [this, fast](int i) {
        if (fast)
            m_accA[i] = 0.0f;
        m_errorA[i] = 0.0f;
        m_targetA[i] = HalfedgeHandle();
        m_priorityA[i] = -0.5f;
        m_heapA[i] = -1;
    });
    // These normals are what the first flip tests compare against; CollapseAndUpdate later renews
    // them for the faces it changes.
    meshproc::UpdateFaceNormalsOnThreads(m, m_threadCount);
    if (m.has_vertex_normals())
        meshproc::UpdateVertexNormalsOnThreads(m, m_threadCount);
    // Each vertex sums the quadrics of its faces in face order, as one loop
    // over the faces would, so the sums do not depend on the thread count.
    meshproc::ForEachIndexOnThreads(n, m_threadCount, [this, &m](int i) {
        if (m_vertexStatusA[i].deleted())
        {
            m_quadricA[i].clear();
            return;
        }
        // Kept per thread so that its capacity carries over from vertex to vertex; it must be
        // cleared for each one.
        static thread_local std::vector<int> faces;
        faces.clear();
        for (auto vf = m.cvf_iter(VertexHandle(i)); vf.is_valid(); ++vf)
            if (!m_faceStatusA[(*vf).idx()].deleted())
                faces.push_back((*vf).idx());
        std::sort(faces.begin(), faces.end());
        Quadric sum;
        // A face's quadric is computed again for each of its corners. In return a thread writes
        // only the vertex it handles, and no face has to add into vertices shared with other
        // threads.
        sum.clear();
        for (int f : faces)
            sum += FaceQuadric(FaceHandle(f));
        m_quadricA[i] = sum;
    });
}

// The quadric of the face's plane, weighted by the face's area. The cross product's length is
// twice the area: legs of 2 and 3 at a right angle give 6, hence weight 3. A face whose length is
// at most the smallest normal float skips the division and adds practically nothing.
template <typename Mesh, qnvDecimationBorder Border>
typename qnvMeshDecimator<Mesh, Border>::Quadric qnvMeshDecimator<Mesh, Border>::FaceQuadric(FaceHandle f) const
{
    const Mesh& m = *mesh;
    const HalfedgeHandle h0 = m.halfedge_handle(f);
    const HalfedgeHandle h1 = m.next_halfedge_handle(h0);
    const HalfedgeHandle h2 = m.next_halfedge_handle(h1);
    const VertexHandle v0 = m.to_vertex_handle(h0), v1 = m.to_vertex_handle(h1), v2 = m.to_vertex_handle(h2);
    const Point p0 = m_pointsA[v0.idx()];
    Point normal = OpenMesh::cross(m_pointsA[v1.idx()] - p0, m_pointsA[v2.idx()] - p0);
    float weight = normal.norm();
    if (weight > std::numeric_limits<float>::min())
    {
        normal /= weight;
        weight *= 0.5f;
    }
    // Puts p0 on the plane: dot(normal, p0) + d = 0. With normal (0, 0, 1) and p0 at z = 5, d is
    // -5.
    const float d = -OpenMesh::dot(normal, p0);
    Quadric q(normal[0], normal[1], normal[2], d);
    q *= weight;
    return q;
}

// Takes raw pointers into the mesh's property storage, which avoids a property lookup per access.
// They hold only while that storage stays in place, so this must run again after anything that
// adds or resizes what is read here. The optional properties are bound only when their handles are
// valid.
template <typename Mesh, qnvDecimationBorder Border> void qnvMeshDecimator<Mesh, Border>::BindArrays()
{
    Mesh& m = *mesh;
    if (m_accumulated.is_valid())
        m_accA = m.property(m_accumulated).data_vector().data();
    if (m_facePoints.is_valid())
        m_facePointsA = m.property(m_facePoints).data_vector().data();
    m_errorA = m.property(m_collapseError).data_vector().data();
    m_targetA = m.property(m_target).data_vector().data();
    m_priorityA = m.property(m_priority).data_vector().data();
    m_heapA = m.property(m_heapPosition).data_vector().data();
    m_quadricA = m.property(m_quadric).data_vector().data();
    if (m_partition.is_valid())
        m_partitionA = m.property(m_partition).data_vector().data();
    m_pointsA = m.points();
    m_faceNormalA = m.property(m.face_normals_pph()).data_vector().data();
    m_vertexStatusA = m.property(m.vertex_status_pph()).data_vector().data();
    m_faceStatusA = m.property(m.face_status_pph()).data_vector().data();
    // A null pointer switches the colour test in UpdateCollapseTarget off, both for a mesh without
    // colours and for a caller that ignores them.
    m_colourA = m.has_vertex_colors() && !ignoreColour ? m.vertex_colors() : nullptr;
}

// Undoes SetUp, even a partial one: each property is removed only if its handle is valid, and a
// second call returns at once.
template <typename Mesh, qnvDecimationBorder Border> void qnvMeshDecimator<Mesh, Border>::TearDown() noexcept
{
    if (!m_setUp)
        return;
    m_setUp = false;
    Mesh& m = *mesh;
    if (m_accumulated.is_valid())
        m.remove_property(m_accumulated);
    if (m_facePoints.is_valid())
        m.remove_property(m_facePoints);
    if (m_collapseError.is_valid())
        m.remove_property(m_collapseError);
    if (m_target.is_valid())
        m.remove_property(m_target);
    if (m_priority.is_valid())
        m.remove_property(m_priority);
    if (m_heapPosition.is_valid())
        m.remove_property(m_heapPosition);
    if (m_partition.is_valid())
        m.remove_property(m_partition);
    // A mesh that had face normals keeps them: its callers read them after the run.
    if (m_requestedFaceNormals)
        m.release_face_normals();
    m_requestedFaceNormals = false;
    if (m_quadric.is_valid())
        m.remove_property(m_quadric);
    // Comes last because it drops the elements marked deleted and renumbers the rest. The working
    // properties are gone by then, so their entries need not be moved along.
    m.garbage_collection();
}

// Regions first, the whole mesh second. The region pass leaves vertices at region seams in place,
// because moving them would touch another region; only the final pass can collapse those. With
// fewer than two regions and no final pass nothing is collapsed.
template <typename Mesh, qnvDecimationBorder Border>
void qnvMeshDecimator<Mesh, Border>::DecimateToError(bool finalGlobalPass)
{
    // Declared before the teardown object and therefore destroyed after it, so the guard also
    // spans the teardown.
    qnFloatExceptionGuard guard(false);
    decimator_detail::TearDownOnExit<qnvMeshDecimator> teardown{*this};
    SetUp();
    const std::vector<std::vector<VertexHandle>> regions = PartitionMesh();
    m_stats.regions = regions.size();
    // Counts only the final pass; DecimateRegions adds its own workers' results to the statistics.
    Workspace work;
    if (regions.size() >= 2)
    {
        DecimateRegions(regions);
        if (finalGlobalPass)
            HeapPass(CollectGlobalPassVertices(static_cast<int>(regions.size())), false, 0, work);
    }
    else if (finalGlobalPass)
    {
        std::vector<VertexHandle> all;
        all.reserve(mesh->n_vertices());
        for (int i = 0, n = static_cast<int>(mesh->n_vertices()); i < n; ++i)
            if (!mesh->status(VertexHandle(i)).deleted() && !mesh->status(VertexHandle(i)).hidden())
                all.push_back(VertexHandle(i));
        HeapPass(all, false, 0, work);
    }
    m_stats.collapses += work.collapses;
    m_stats.largestCollapseError = std::max(m_stats.largestCollapseError, work.largestCollapseError);
}

// Runs the partitioner and takes over the property it stores region numbers in. The handle is
// fetched on the failing path as well, otherwise TearDown would not know of the property and it
// would stay on the mesh.
template <typename Mesh, qnvDecimationBorder Border>
std::vector<std::vector<OpenMesh::VertexHandle>> qnvMeshDecimator<Mesh, Border>::PartitionMesh()
{
    std::vector<std::vector<VertexHandle>> regions;
    qnvDecimationPartitioner<Mesh> partitioner(regionAngle, regionDistance, minRegionSize, partitionDivisor,
                                               minPartitionSize);
    partitioner.threads = m_threadCount;
    try
    {
        partitioner.Partition(*mesh, regions);
    }
    catch (...)
    {
        m_partition = partitioner.GetPartitionHandle();
        throw;
    }
    m_partition = partitioner.GetPartitionHandle();
    // This call also gives m_partitionA its first value, since the partition handle was not yet
    // valid in SetUp. Restricted passes and CollectGlobalPassVertices read that array.
    BindArrays(); // the partitioner's vertex normals may have moved nothing, but rebinding is cheap
    return regions;
}

// One unrestricted pass over the whole mesh. HeapPass counts its collapses per call, so a split
// into regions would apply the limit once per region. No partition exists here, and m_partitionA
// must not be read.
template <typename Mesh, qnvDecimationBorder Border> void qnvMeshDecimator<Mesh, Border>::DecimateToFaceCount()
{
    qnFloatExceptionGuard guard(false);
    decimator_detail::TearDownOnExit<qnvMeshDecimator> teardown{*this};
    SetUp();
    std::vector<VertexHandle> all;
    all.reserve(mesh->n_vertices());
    for (int i = 0, n = static_cast<int>(mesh->n_vertices()); i < n; ++i)
        if (!mesh->status(VertexHandle(i)).deleted() && !mesh->status(VertexHandle(i)).hidden())
            all.push_back(VertexHandle(i));
    Workspace work;
    HeapPass(all, false, 0, work);
    m_stats.collapses += work.collapses;
    m_stats.largestCollapseError = std::max(m_stats.largestCollapseError, work.largestCollapseError);
}

// ---------------------------------------------------------------- candidates

template <typename Mesh, qnvDecimationBorder Border>
float qnvMeshDecimator<Mesh, Border>::GetNeighbourhoodError(VertexHandle v) const
{
    // The largest error accumulated at v or a direct neighbour. Fast mode subtracts it from the
    // bound, so that errors of successive collapses add up instead of each using the whole bound.
    // The array exists in fast mode only.
    const Mesh& m = *mesh;
    float e = m_accA[v.idx()];
    for (auto vv = m.cvv_iter(v); vv.is_valid(); ++vv)
        e = std::max(e, m_accA[(*vv).idx()]);
    return e;
}

// The face's present unit normal. No corner equals an invalid handle, so NewCorners replaces
// nothing. A degenerate face keeps its unnormalised, near-zero vector.
template <typename Mesh, qnvDecimationBorder Border>
OpenMesh::Vec3f qnvMeshDecimator<Mesh, Border>::FaceNormal(FaceHandle f) const
{
    Point q[3];
    NewCorners(f, VertexHandle(), VertexHandle(), q);
    Point n = OpenMesh::cross(q[1] - q[0], q[2] - q[0]);
    const float len = n.norm();
    if (len > std::numeric_limits<float>::min())
        n /= len;
    return n;
}

// The corners the face would have once v has moved onto t, in halfedge order so that the
// orientation is kept. Passing the same vertex twice, or invalid handles, gives the present
// corners.
template <typename Mesh, qnvDecimationBorder Border>
void qnvMeshDecimator<Mesh, Border>::NewCorners(FaceHandle f, VertexHandle v, VertexHandle t, Point q[3]) const
{
    const Mesh& m = *mesh;
    HalfedgeHandle h = m.halfedge_handle(f);
    for (int k = 0; k < 3; ++k)
    {
        const VertexHandle c = m.to_vertex_handle(h);
        q[k] = m_pointsA[(c == v ? t : c).idx()];
        h = m.next_halfedge_handle(h);
    }
}

// Gathers the points a collapse of v must stay close to, leaving the face lists as they are
// because the collapse may be refused. A list longer than the limit is split: with limit 4, a list
// of 5 sends indices 0, 2 and 4 to samples and 1 and 3 to skipped.
template <typename Mesh, qnvDecimationBorder Border>
void qnvMeshDecimator<Mesh, Border>::BuildSampleList(VertexHandle v, std::vector<Sample>& samples,
                                                     std::vector<Sample>& skipped) const
{
    const Mesh& m = *mesh;
    samples.clear();
    skipped.clear();
    // The position of v itself is the first sample, since the surface loses that point when v
    // goes.
    samples.push_back(Sample{m_pointsA[(v).idx()], FaceHandle(), decimator_detail::kFar});
    for (auto vf = m.cvf_iter(v); vf.is_valid(); ++vf)
    {
        const PointList& list = m_facePointsA[(*vf).idx()];
        if (list.size() > facePointListLimit)
        {
            for (std::size_t i = 0; i < list.size(); ++i)
                (i % 2 == 0 ? samples : skipped).push_back(Sample{list[i], *vf, decimator_detail::kFar});
        }
        else
        {
            for (const Point& p : list)
                samples.push_back(Sample{p, *vf, decimator_detail::kFar});
        }
    }
}

// Like BuildSampleList, but it empties the face lists and holds nothing back, for a collapse that
// is certain. It has to run before the collapse, while v still has its ring of faces, and the
// caller must hand the points to the new faces or they are lost.
template <typename Mesh, qnvDecimationBorder Border>
void qnvMeshDecimator<Mesh, Border>::TakeSampleList(VertexHandle v, std::vector<Sample>& samples)
{
    Mesh& m = *mesh;
    samples.clear();
    samples.push_back(Sample{m_pointsA[(v).idx()], FaceHandle(), decimator_detail::kFar});
    for (auto vf = m.vf_iter(v); vf.is_valid(); ++vf)
    {
        PointList& list = m_facePointsA[(*vf).idx()];
        for (const Point& p : list)
            samples.push_back(Sample{p, *vf, decimator_detail::kFar});
        list.clear();
    }
}

// DistancesToFaces only ever lowers a distance, so without this the smaller values of one
// candidate would count for the next.
template <typename Mesh, qnvDecimationBorder Border>
void qnvMeshDecimator<Mesh, Border>::ResetSamples(std::vector<Sample>& samples) const
{
    for (Sample& s : samples)
    {
        s.face = FaceHandle();
        s.squaredDistance = decimator_detail::kFar;
    }
}

// Lowers each sample's squared distance to that of the nearest face and notes which face it was;
// on a tie the earlier face stays.
template <typename Mesh, qnvDecimationBorder Border>
void qnvMeshDecimator<Mesh, Border>::DistancesToFaces(std::vector<Sample>& samples, const FaceList& faces,
                                                      bool skipNear) const
{
    const std::int64_t n = static_cast<std::int64_t>(samples.size());
    const std::size_t count = faces.faces.size();
    // The samples keep their far distance. In a candidate check that becomes an error of about
    // 1.7e19, so a collapse that leaves no face is refused under any ordinary bound.
    if (count == 0)
        return;
    Sample* s = samples.data();
    const meshproc::qnvPrecomputedTriangle* tri = faces.triangles.data();
    const FaceHandle* face = faces.faces.data();
    // Each sample meets the faces in their order, so a sample's result is the
    // same whether the samples are split over threads or not.
    auto measure = [s, tri, face, count, skipNear](std::int64_t i) {
        Sample& x = s[i];
        for (std::size_t k = 0; k < count; ++k)
        {
            // Near enough means a squared distance of at most 1e-6, that is a distance of 0.001.
            // The search then stops, so the noted face need not be the nearest; callers that need
            // the nearest pass false.
            if (skipNear && !(x.squaredDistance > decimator_detail::kExact))
                return;
            const float d = meshproc::PointTriangleSquaredDistance(x.point, tri[k]);
            if (d < x.squaredDistance)
            {
                x.squaredDistance = d;
                x.face = face[k];
            }
        }
    };
    // Inside the region pass this would be a nested region: it runs on its worker.
    if (static_cast<std::uint64_t>(n) > parallelSampleThreshold && m_threadCount > 1 && !omp_in_parallel())
    {
#pragma omp parallel for schedule(static) num_threads(m_threadCount)
        for (std::int64_t i = 0; i < n; ++i)
            measure(i);
    }
    else
    {
        for (std::int64_t i = 0; i < n; ++i)
            measure(i);
    }
}

// Tests the collapse along c against the surface it would leave: first that no remaining face
// turns too far, then how far the samples lie from the new faces. The error returned is the
// largest such distance, not squared, and means something only when true is returned. Both sample
// lists come back at their old length and reset, ready for the next candidate.
template <typename Mesh, qnvDecimationBorder Border>
bool qnvMeshDecimator<Mesh, Border>::CheckCandidateBySamples(VertexHandle v, HalfedgeHandle c,
                                                             std::vector<Sample>& samples, std::vector<Sample>& skipped,
                                                             float& error) const
{
    const Mesh& m = *mesh;
    // Marks where the stored samples end. The midpoints added next are cut off again on leaving.
    const std::size_t stored = samples.size();
    const Point pv = m_pointsA[(v).idx()];
    for (auto vv = m.cvv_iter(v); vv.is_valid(); ++vv)
    {
        const Point d = m_pointsA[(*vv).idx()] - pv;
        // The midpoint of a long edge is sampled as well, because the surface between two vertices
        // can move away even where the points near v fit. On an edge no longer than the bound the
        // midpoint lies within half the bound of v, which is a sample already.
        if (d.norm() > errorBound)
            samples.push_back(Sample{pv + 0.5f * d, FaceHandle(), decimator_detail::kFar});
    }
    const VertexHandle t = m.to_vertex_handle(c);
    // The faces on both sides of the collapsed edge vanish and take no part in the tests. On a
    // border one handle is invalid and matches no face.
    const FaceHandle left = m.face_handle(c);
    const FaceHandle right = m.face_handle(m.opposite_halfedge_handle(c));
    bool accepted = true;
    Point q[3];
    for (auto vf = m.cvf_iter(v); vf.is_valid(); ++vf)
    {
        if (*vf == left || *vf == right)
            continue;
        NewCorners(*vf, v, t, q);
        // A cosine of 0.6 allows a turn of about 53 degrees. Written as a negated comparison so
        // that a NaN normal is refused too.
        if (!(OpenMesh::dot(decimator_detail::FlipNormal(q), m_faceNormalA[(*vf).idx()]) >=
              decimator_detail::kFlipCosine))
        {
            accepted = false;
            break;
        }
    }
    if (accepted)
    {
        static thread_local FaceList faces;
        faces.clear();
        for (auto vf = m.cvf_iter(v); vf.is_valid(); ++vf)
        {
            if (*vf == left || *vf == right)
                continue;
            NewCorners(*vf, v, t, q);
            faces.push(*vf, meshproc::PrecomputeTriangle(q[0], q[1], q[2]));
        }
        DistancesToFaces(samples, faces, true);
        float largest = 0.0f;
        for (const Sample& s : samples)
            largest = std::max(largest, s.squaredDistance);
        // A collapse keeps every point of its faces, so the points the first
        // check passed over must hold the bound too: measured only here, as
        // most candidates fail on the others.
        auto measured = [&largest]() { return largest > 0.0f ? std::sqrt(largest) : 0.0f; };
        // The held-back points are measured unless the bound is already broken. With a bound of
        // 0.1 and a first result of 0.12 they are left out; with 0.05 they are measured and may
        // still raise the error beyond 0.1. A run limited by count measures them every time.
        if (!skipped.empty() && !(unlimited && !(measured() < errorBound)))
        {
            DistancesToFaces(skipped, faces, true);
            for (const Sample& s : skipped)
                largest = std::max(largest, s.squaredDistance);
            ResetSamples(skipped);
        }
        error = measured();
        if (unlimited && !(error < errorBound))
            accepted = false;
    }
    samples.resize(stored);
    ResetSamples(samples);
    return accepted;
}

// Looks for the cheapest allowed collapse of v. On success it stores target, error and priority
// and returns true; otherwise it clears the target and returns false. When the workspace has a
// list for passed candidates, a geometric success goes there instead, and the result is false
// although a candidate was found.
template <typename Mesh, qnvDecimationBorder Border>
bool qnvMeshDecimator<Mesh, Border>::UpdateCollapseTarget(VertexHandle v, bool restrict, int region, Workspace& work)
{
    Mesh& m = *mesh;
    auto noTarget = [&]() {
        m_priorityA[v.idx()] = -1.0f;
        m_targetA[v.idx()] = HalfedgeHandle();
        return false;
    };
    // A vertex without any edge has no outgoing halfedge and nowhere to go.
    const HalfedgeHandle out = m.halfedge_handle(v);
    if (!out.is_valid())
        return noTarget();
    // OpenMesh keeps a boundary halfedge as the outgoing one of a border vertex, so testing this
    // single halfedge is enough.
    const bool border = m.is_boundary(out);
    if (border && (Border == qnvDecimationBorder::Kept || m.valence(v) < 3))
        return noTarget();

    // A vertex whose neighbours differ in colour lies on a colour edge and stays. The first three
    // channels are compared, and only among the neighbours: red, red, blue keeps v in place.
    bool colourBorder = false;
    if (m_colourA)
    {
        auto vv = m.cvv_iter(v);
        if (vv.is_valid())
        {
            const auto first = m_colourA[(*vv).idx()];
            for (++vv; vv.is_valid() && !colourBorder; ++vv)
            {
                const auto& c = m_colourA[(*vv).idx()];
                for (int b = 0; b < 3; ++b)
                    if (c[b] != first[b])
                        colourBorder = true;
            }
        }
    }
    std::vector<Candidate>& candidates = work.candidates;
    candidates.clear();
    const Quadric& qv = m_quadricA[v.idx()];
    for (auto oh = m.cvoh_iter(v); oh.is_valid(); ++oh)
    {
        const VertexHandle t = m.to_vertex_handle(*oh);
        // A single neighbour outside the region rules v out altogether, not just that neighbour as
        // a target: the collapse would change faces that reach into the other region.
        if (restrict && m_partitionA[t.idx()] != region)
            return noTarget();
        if (colourBorder)
            continue;
        // A border vertex moved inward would open the border there.
        if (Border == qnvDecimationBorder::Free && border && !m.is_boundary(m.edge_handle(*oh)))
            continue;
        // The summed quadrics evaluated at the target's position; rounding can make the value
        // slightly negative, hence the absolute value. It only ranks the candidates, while the
        // error that is tested against the bound is computed below.
        const float cost = std::fabs((qv + m_quadricA[t.idx()])(m_pointsA[(t).idx()]));
        candidates.push_back(Candidate{cost, *oh});
    }
    if (candidates.size() > maxValence)
        return noTarget();

    float neighbourhood = 0.0f;
    if (fastMode)
        neighbourhood = GetNeighbourhoodError(v);
    else
        BuildSampleList(v, work.samples, work.skipped);

    std::sort(candidates.begin(), candidates.end(),
              [](const Candidate& a, const Candidate& b) { return a.cost < b.cost; });
    // A limit of zero or less examines nothing and leaves v without a target. A vertex on a colour
    // edge ends the same way, with an empty candidate list.
    const std::size_t examined = std::min(candidates.size(), static_cast<std::size_t>(std::max(0, maxCandidates)));
    const Point pv = m_pointsA[(v).idx()];
    Point q[3];
    // The first candidate to pass every test wins, even if a later one would have a smaller error.
    for (std::size_t k = 0; k < examined; ++k)
    {
        const HalfedgeHandle c = candidates[k].halfedge;
        const VertexHandle t = m.to_vertex_handle(c);
        float error = 0.0f;
        bool survived = true;
        if (fastMode)
        {
            const FaceHandle left = m.face_handle(c);
            const FaceHandle right = m.face_handle(m.opposite_halfedge_handle(c));
            for (auto vf = m.cvf_iter(v); vf.is_valid(); ++vf)
            {
                if (*vf == left || *vf == right)
                    continue;
                NewCorners(*vf, v, t, q);
                const Point n = decimator_detail::FlipNormal(q);
                if (!(OpenMesh::dot(n, m_faceNormalA[(*vf).idx()]) >= decimator_detail::kFlipCosine))
                {
                    survived = false;
                    break;
                }
                // The distance of the old vertex position from the plane of the moved face. The
                // largest over the remaining faces is the candidate's error.
                const float p = std::fabs(OpenMesh::dot(pv - q[0], n));
                error = std::max(error, p);
                // Only what the neighbourhood has not used up is available: with a bound of 0.1
                // and 0.03 accumulated nearby, a distance of 0.08 is refused because 0.07 is left.
                if (unlimited && !(p < errorBound - neighbourhood))
                {
                    survived = false;
                    break;
                }
            }
        }
        else
            survived = CheckCandidateBySamples(v, c, work.samples, work.skipped, error);
        if (survived && work.passed)
        {
            // OpenMesh's collapse test writes tags on the one-ring: it is
            // made later on one thread, which evaluates v again if it fails.
            work.passed->push_back(Passed{c, error, fastMode ? error + m_accA[v.idx()] : error});
            return false;
        }
        // The geometry can allow a collapse that would break the mesh's connectivity; then the
        // next candidate is tried.
        if (survived && m.is_collapse_ok(c))
        {
            m_targetA[v.idx()] = c;
            m_errorA[v.idx()] = error;
            // In fast mode the priority includes the error v already carries, while the stored
            // error stays that of the collapse alone, which is what CollapseAndUpdate spreads.
            m_priorityA[v.idx()] = fastMode ? error + m_accA[v.idx()] : error;
            return true;
        }
    }
    return noTarget();
}

// ---------------------------------------------------------------- collapses

template <typename Mesh, qnvDecimationBorder Border>
void qnvMeshDecimator<Mesh, Border>::Reevaluate(VertexHandle n, Heap& heap, bool restrict, int region, Workspace& work)
{
    // Evaluates n and brings the heap in line with the result: a vertex with a target is inserted,
    // or moved to suit its new priority, and one without is taken out. Without the move the heap's
    // order would no longer match m_priorityA.
    const bool found = UpdateCollapseTarget(n, restrict, region, work);
    if (found)
    {
        if (heap.is_stored(n))
            heap.update(n);
        else
            heap.insert(n);
    }
    else if (heap.is_stored(n))
        heap.remove(n);
}

// Carries out the stored collapse of v and renews all that depended on it. The caller must have
// found the target legal just before. Whatever needs v's old ring, the error spreading or the
// sample list, comes before the collapse; normals, point lists and neighbours' targets follow it.
template <typename Mesh, qnvDecimationBorder Border>
void qnvMeshDecimator<Mesh, Border>::CollapseAndUpdate(VertexHandle v, Heap& heap, bool restrict, int region,
                                                       Workspace& work)
{
    Mesh& m = *mesh;
    const HalfedgeHandle c = m_targetA[v.idx()];
    const VertexHandle t = m.to_vertex_handle(c);
    const float e = m_errorA[v.idx()];
    const Point pv = m_pointsA[(v).idx()];

    if (fastMode)
    {
        // Spreads the error over the neighbours by their position along the move from v to its
        // target. With d = (2, 0, 0), the target's product is 4. If the rearmost neighbour's is
        // -2, the span is 6: that neighbour gets nothing, one with product 2 gets 4/6 of the
        // error, and the target gets all of it.
        const Point d = m_pointsA[(t).idx()] - pv;
        const float big = d.sqrnorm();
        float nearest = 3e38f;
        for (auto vv = m.cvv_iter(v); vv.is_valid(); ++vv)
            nearest = std::min(nearest, OpenMesh::dot(m_pointsA[(*vv).idx()] - pv, d));
        const float span = std::fabs(big - nearest);
        for (auto vv = m.cvv_iter(v); vv.is_valid(); ++vv)
        {
            float w = 1.0f;
            // With practically no span the positions cannot be told apart, and each neighbour
            // takes the full error.
            if (span > decimator_detail::kExact)
            {
                w = (OpenMesh::dot(m_pointsA[(*vv).idx()] - pv, d) - nearest) / span;
                if (w > 1.000001f)
                    w = 1.0f;
                else if (w < -1e-6f)
                    w = 0.0f;
            }
            m_accA[(*vv).idx()] += w * e;
        }
    }
    else
        TakeSampleList(v, work.samples);

    // The target inherits the planes of the removed vertex, so later costs still remember the
    // surface that was there.
    m_quadricA[t.idx()] += m_quadricA[v.idx()];
    // OpenMesh only marks the removed vertex, edges and faces as deleted. Handles and bound arrays
    // therefore stay usable until TearDown compacts the mesh.
    m.collapse(c);
    m_targetA[v.idx()] = HalfedgeHandle();
    ++work.collapses;
    work.largestCollapseError = std::max(work.largestCollapseError, e);

    work.faces.clear();
    for (auto vf = m.vf_iter(t); vf.is_valid(); ++vf)
    {
        // Later flip tests compare with this new normal, not with that of the input mesh.
        m_faceNormalA[(*vf).idx()] = FaceNormal(*vf);
        if (!fastMode)
        {
            Point q[3];
            NewCorners(*vf, t, t, q);
            work.faces.push(*vf, meshproc::PrecomputeTriangle(q[0], q[1], q[2]));
        }
    }
    if (!fastMode)
    {
        // All faces are compared here without the early stop, because each point is now stored
        // with its nearest face and travels with it from then on.
        DistancesToFaces(work.samples, work.faces, false);
        // If no face is left around the target, a point may still name a deleted face or none;
        // such points are dropped.
        for (const Sample& s : work.samples)
            if (s.face.is_valid() && !m_faceStatusA[s.face.idx()].deleted())
                m_facePointsA[(s.face).idx()].push_back(s.point);
        work.samples.clear();
    }

    // After a practically exact collapse the neighbours waiting in the heap only lose their target
    // and keep their place. HeapPass evaluates them when their turn comes, which saves evaluating
    // a flat area's vertices again after each collapse.
    const bool lazy = e < decimator_detail::kExact;
    auto update = [&](VertexHandle n) {
        // Another worker may own that vertex; its entries and its heap must not be touched from
        // here.
        if (restrict && m_partitionA[n.idx()] != region)
            return;
        if (lazy && heap.is_stored(n))
            m_targetA[n.idx()] = HalfedgeHandle();
        else
            Reevaluate(n, heap, restrict, region, work);
    };
    for (auto vv = m.vv_iter(t); vv.is_valid(); ++vv)
        update(*vv);
    update(t);
}

template <typename Mesh, qnvDecimationBorder Border>
typename qnvMeshDecimator<Mesh, Border>::Heap qnvMeshDecimator<Mesh, Border>::MakeHeap() const
{
    // The heap's interface reads priorities and positions from the shared arrays. Regions can each
    // have a heap over the same arrays because a vertex belongs to one region only.
    return Heap(HeapInterface{m_priorityA, m_heapA});
}

template <typename Mesh, qnvDecimationBorder Border>
void qnvMeshDecimator<Mesh, Border>::FillHeapOnThreads(const std::vector<VertexHandle>& vertices, bool restrict,
                                                       int region, Heap& heap, Workspace& work)
{
    // The candidates of every vertex are found on all threads (nothing of
    // the mesh changes meanwhile); OpenMesh's collapse test then takes them
    // in list order on this thread, as the one-thread fill would.
    constexpr std::size_t kBlock = 512;
    // Rounded up to whole blocks: 1300 vertices make 3 blocks, the last with 276.
    const std::size_t count = vertices.size();
    const std::int64_t blocks = static_cast<std::int64_t>((count + kBlock - 1) / kBlock);
    enum : char
    {
        kSkip,
        kHad,
        kEvaluated
    };
    std::vector<char> state(count, kSkip);
    // Per vertex of a block, where its passed candidate (at most one) ends.
    std::vector<std::vector<Passed>> passed(static_cast<std::size_t>(blocks));
    std::vector<std::uint32_t> passedEnd(count, 0);
    misc::qnOpenMPExceptionCollector collector;
#pragma omp parallel num_threads(m_threadCount)
    {
        Workspace mine;
#pragma omp for schedule(dynamic, 1)
        for (std::int64_t b = 0; b < blocks; ++b)
        {
            try
            {
                std::vector<Passed>& out = passed[static_cast<std::size_t>(b)];
                // Switches UpdateCollapseTarget to recording. Without it the threads would run
                // OpenMesh's collapse test, whose tags on neighbouring vertices would collide.
                mine.passed = &out;
                const std::size_t end = std::min(count, static_cast<std::size_t>(b + 1) * kBlock);
                for (std::size_t i = static_cast<std::size_t>(b) * kBlock; i < end; ++i)
                {
                    const VertexHandle v = vertices[i];
                    if (!m_vertexStatusA[v.idx()].deleted())
                    {
                        // A target that is still set is kept without a new search; HeapPass tests
                        // whether it is legal before using it.
                        if (m_targetA[v.idx()].is_valid())
                            state[i] = kHad;
                        else
                        {
                            state[i] = kEvaluated;
                            UpdateCollapseTarget(v, restrict, region, mine);
                        }
                    }
                    // Noted for skipped vertices too, so the end of one entry is the start of the
                    // next. Ends of 1, 1, 2 mean that the first and third vertex have a candidate
                    // and the second has none.
                    passedEnd[i] = static_cast<std::uint32_t>(out.size());
                }
            }
            catch (...)
            {
                // An exception may not leave an OpenMP region, so it is kept and thrown again
                // after the threads have joined.
                collector.CollectCurrent();
            }
        }
    }
    collector.RethrowCollected();
    Mesh& m = *mesh;
    for (std::size_t b = 0, i = 0; b < passed.size(); ++b)
    {
        const std::vector<Passed>& list = passed[b];
        std::uint32_t begin = 0;
        for (const std::size_t end = std::min(count, (b + 1) * kBlock); i < end; ++i)
        {
            const std::uint32_t stop = passedEnd[i];
            if (state[i] == kSkip)
                continue;
            const VertexHandle v = vertices[i];
            bool has = state[i] == kHad;
            if (begin < stop)
            {
                const Passed& first = list[begin];
                // If the recorded candidate is illegal, the vertex is evaluated once more in the
                // normal way, which goes on to its other candidates.
                if (m.is_collapse_ok(first.halfedge))
                {
                    m_targetA[v.idx()] = first.halfedge;
                    m_errorA[v.idx()] = first.error;
                    m_priorityA[v.idx()] = first.priority;
                    has = true;
                }
                else
                    has = UpdateCollapseTarget(v, restrict, region, work);
            }
            begin = stop;
            // Clears a position left from an earlier heap; otherwise the vertex could pass for
            // stored in this one.
            m_heapA[v.idx()] = -1;
            if (has)
                heap.insert(v);
        }
    }
}

// Fills a heap with the vertices that have a target and collapses from its front until it is empty
// or the limit is reached. Collapses put changed neighbours back, so a vertex can come up
// repeatedly. Restricted to a region, it writes only to that region's surroundings.
template <typename Mesh, qnvDecimationBorder Border>
void qnvMeshDecimator<Mesh, Border>::HeapPass(const std::vector<VertexHandle>& vertices, bool restrict, int region,
                                              Workspace& work)
{
    Mesh& m = *mesh;
    Heap heap = MakeHeap();
    heap.reserve(vertices.size());
    // Small lists are filled directly, and so are those of region workers, which already run
    // inside a parallel section.
    if (m_threadCount > 1 && vertices.size() >= 4096 && !omp_in_parallel())
        FillHeapOnThreads(vertices, restrict, region, heap, work);
    else
    {
        for (VertexHandle v : vertices)
        {
            if (m_vertexStatusA[v.idx()].deleted())
                continue;
            bool has = m_targetA[v.idx()].is_valid();
            if (!has)
                has = UpdateCollapseTarget(v, restrict, region, work);
            m_heapA[v.idx()] = -1;
            if (has)
                heap.insert(v);
        }
    }
    std::uint64_t made = 0;
    const std::uint64_t limit = static_cast<std::uint64_t>(std::max(0, maxCollapses));
    while (!heap.empty() && (unlimited || made < limit))
    {
        const VertexHandle v = heap.front();
        heap.pop_front();
        const HalfedgeHandle c = m_targetA[v.idx()];
        // A collapse elsewhere in the target's one-ring can make a waiting
        // target illegal: it is tested again before OpenMesh collapses it.
        if (c.is_valid() && m.is_collapse_ok(c))
        {
            CollapseAndUpdate(v, heap, restrict, region, work);
            ++made;
            continue;
        }
        // The target was cleared or has become illegal, so a new one is sought. A practically
        // exact one is used at once; any other goes back into the heap, since its error may now be
        // larger than that of waiting vertices.
        if (UpdateCollapseTarget(v, restrict, region, work))
        {
            if (std::fabs(m_errorA[v.idx()]) < decimator_detail::kExact)
            {
                CollapseAndUpdate(v, heap, restrict, region, work);
                ++made;
            }
            else if (heap.is_stored(v))
                heap.update(v);
            else
                heap.insert(v);
        }
        else if (heap.is_stored(v))
            heap.remove(v);
    }
    // After a limited run vertices may still be waiting. Popping them resets their heap positions
    // in the shared array.
    while (!heap.empty())
        heap.pop_front();
}

// ---------------------------------------------------------------- regions

template <typename Mesh, qnvDecimationBorder Border>
std::vector<std::vector<int>>
qnvMeshDecimator<Mesh, Border>::RegionConflicts(const std::vector<std::vector<VertexHandle>>& regions) const
{
    const Mesh& m = *mesh;
    const std::size_t r = regions.size();
    // A worker writes the status bits of its targets' one-rings (OpenMesh's
    // collapse test tags them) and relinks the faces around them: regions
    // whose vertices lie within one edge of a common vertex must not run at once.
    std::vector<std::vector<int>> conflicts(r);
    std::vector<int> ids;
    for (auto v = m.vertices_begin(); v != m.vertices_end(); ++v)
    {
        if (m_vertexStatusA[(*v).idx()].deleted())
            continue;
        ids.clear();
        const int own = m_partitionA[(*v).idx()];
        // An unassigned vertex counts as well: it has no region of its own, but two regions that
        // both touch it still conflict.
        if (own != decimator_detail::kDecimatorUnassigned)
            ids.push_back(own);
        for (auto vv = m.cvv_iter(*v); vv.is_valid(); ++vv)
        {
            const int p = m_partitionA[(*vv).idx()];
            if (p != decimator_detail::kDecimatorUnassigned)
                ids.push_back(p);
        }
        if (ids.size() < 2)
            continue;
        std::sort(ids.begin(), ids.end());
        ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
        // Enters each pair in both directions. A vertex of region 0 with neighbours in 2 and 5
        // makes 0, 2 and 5 conflict with one another, even if 2 and 5 share no edge.
        for (std::size_t i = 0; i < ids.size(); ++i)
            for (std::size_t j = 0; j < ids.size(); ++j)
                if (i != j)
                    conflicts[static_cast<std::size_t>(ids[i])].push_back(ids[j]);
    }
    for (std::vector<int>& c : conflicts)
    {
        std::sort(c.begin(), c.end());
        c.erase(std::unique(c.begin(), c.end()), c.end());
    }
    return conflicts;
}

template <typename Mesh, qnvDecimationBorder Border>
std::vector<int>
qnvMeshDecimator<Mesh, Border>::ColourRegions(const std::vector<std::vector<VertexHandle>>& regions) const
{
    return ColourConflicts(RegionConflicts(regions));
}

// Gives each region, in index order, the smallest colour that no conflicting region has yet. If 0
// conflicts with 1 and 1 with 2, the colours are 0, 1, 0.
template <typename Mesh, qnvDecimationBorder Border>
std::vector<int> qnvMeshDecimator<Mesh, Border>::ColourConflicts(const std::vector<std::vector<int>>& conflicts)
{
    const std::size_t r = conflicts.size();
    std::vector<int> colour(r, -1);
    std::vector<char> used;
    for (std::size_t i = 0; i < r; ++i)
    {
        // One entry more than there are regions, so the search below finds a free colour before
        // the end.
        used.assign(r + 1, 0);
        for (int o : conflicts[i])
            if (colour[static_cast<std::size_t>(o)] >= 0)
                used[static_cast<std::size_t>(colour[static_cast<std::size_t>(o)])] = 1;
        int c = 0;
        while (used[static_cast<std::size_t>(c)])
            ++c;
        colour[i] = c;
    }
    return colour;
}

// Runs a restricted HeapPass per region on all threads, holding a region back until the
// conflicting regions of lower colour are done.
template <typename Mesh, qnvDecimationBorder Border>
void qnvMeshDecimator<Mesh, Border>::DecimateRegions(const std::vector<std::vector<VertexHandle>>& regions)
{
    if (regions.size() < 2)
        return;
    const std::vector<std::vector<int>> conflicts = RegionConflicts(regions);
    const std::vector<int> colour = ColourConflicts(conflicts);
    const int colours = colour.empty() ? 0 : *std::max_element(colour.begin(), colour.end()) + 1;
    m_stats.regionColours = static_cast<std::uint64_t>(colours);
    // The regions in (colour, region) order. Regions of one colour share
    // nothing; a region waits only for the regions before it in that order
    // that it conflicts with, so the mesh ends as if the colours ran one
    // after another, without a barrier between them.
    const std::size_t r = regions.size();
    std::vector<int> order(r);
    for (std::size_t i = 0; i < r; ++i)
        order[i] = static_cast<int>(i);
    std::stable_sort(order.begin(), order.end(), [&colour](int a, int b) {
        return colour[static_cast<std::size_t>(a)] < colour[static_cast<std::size_t>(b)];
    });
    std::vector<std::vector<int>> after(r);
    std::unique_ptr<std::atomic<int>[]> waiting(new std::atomic<int>[r]);
    for (std::size_t i = 0; i < r; ++i)
    {
        // Conflicting regions have different colours, so each pair waits in one direction only,
        // from higher to lower colour, and no circle of waiting can arise. With colours 0, 1, 0
        // for regions 0, 1, 2, region 1 waits for two others and they wait for none.
        int before = 0;
        for (int o : conflicts[i])
            if (colour[static_cast<std::size_t>(o)] < colour[i])
            {
                ++before;
                after[static_cast<std::size_t>(o)].push_back(static_cast<int>(i));
            }
        waiting[i].store(before, std::memory_order_relaxed);
    }
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    // One workspace per thread, so that scratch buffers and counters are not shared.
    std::vector<Workspace> work(static_cast<std::size_t>(m_threadCount));
    misc::qnOpenMPExceptionCollector collector;
#pragma omp parallel num_threads(m_threadCount)
    {
        try
        {
            qnThreadPriorityGuard priority(true);
            Workspace& mine = work[static_cast<std::size_t>(omp_get_thread_num())];
            // Regions are taken in order, so every region one waits for is
            // already taken by a running worker.
            for (std::size_t k = next.fetch_add(1); k < r; k = next.fetch_add(1))
            {
                const int region = order[k];
                const std::atomic<int>& before = waiting[static_cast<std::size_t>(region)];
                // The acquire pairs with the release of the decrement below: once the count reads
                // zero, this thread sees the mesh as its predecessors left it. Short waits only
                // yield, longer ones sleep.
                for (int spins = 0; before.load(std::memory_order_acquire) > 0; ++spins)
                {
                    if (spins < 64)
                        std::this_thread::yield();
                    else
                        std::this_thread::sleep_for(std::chrono::microseconds(200));
                }
                try
                {
                    // After a failure the remaining regions only release their followers.
                    if (!failed.load(std::memory_order_relaxed))
                        HeapPass(regions[static_cast<std::size_t>(region)], true, region, mine);
                }
                catch (...)
                {
                    failed.store(true, std::memory_order_relaxed);
                    collector.CollectCurrent();
                }
                // Has to run even when the region failed or was passed over, which is why the
                // inner try ends above it; otherwise the followers would wait forever.
                for (int d : after[static_cast<std::size_t>(region)])
                    waiting[static_cast<std::size_t>(d)].fetch_sub(1, std::memory_order_release);
            }
        }
        catch (...)
        {
            collector.CollectCurrent();
        }
    }
    collector.RethrowCollected();
    for (const Workspace& w : work)
    {
        m_stats.collapses += w.collapses;
        m_stats.largestCollapseError = std::max(m_stats.largestCollapseError, w.largestCollapseError);
    }
}

// Lists the vertices for the final pass, each once, with assigned neighbours directly after the
// vertex that reached them. The region count serves as the visited mark, as region numbers stay
// below it: with 3 regions the mark is 3. This overwrites the partition, so no restricted pass may
// follow.
template <typename Mesh, qnvDecimationBorder Border>
std::vector<OpenMesh::VertexHandle> qnvMeshDecimator<Mesh, Border>::CollectGlobalPassVertices(int regionCount)
{
    Mesh& m = *mesh;
    std::vector<VertexHandle> list;
    list.reserve(m.n_vertices());
    for (int i = 0, n = static_cast<int>(m.n_vertices()); i < n; ++i)
    {
        const VertexHandle v(i);
        if (m_vertexStatusA[i].deleted() || m_vertexStatusA[i].hidden())
            continue;
        int& p = m_partitionA[v.idx()];
        if (p != decimator_detail::kDecimatorUnassigned && p == regionCount)
            continue;
        list.push_back(v);
        p = regionCount;
        for (auto vv = m.vv_iter(v); vv.is_valid(); ++vv)
        {
            int& q = m_partitionA[(*vv).idx()];
            // An unassigned neighbour is left for the outer loop, which adds it when its own index
            // comes up.
            if (q != regionCount && q != decimator_detail::kDecimatorUnassigned)
            {
                list.push_back(*vv);
                q = regionCount;
            }
        }
    }
    return list;
}
} // namespace Ardeval
