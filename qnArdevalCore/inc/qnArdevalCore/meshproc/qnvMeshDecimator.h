#pragma once
// The quadric decimator: reduces an OpenMesh triangle mesh in place by
// halfedge collapses, cheapest first from a heap, either within an error
// bound (error entry) or to a face count (count entry). Fast mode bounds the
// accumulated distance of removed vertices from the planes of the new faces;
// size mode keeps the removed input points on the faces that stand for them
// and bounds their distance from the new faces. The error entry first splits
// the mesh into nearly flat regions, decimated in parallel, then runs one
// global pass. Both entries leave the mesh compacted (indices change), without
// any of the run's properties, and with face normals only when it had them.
// Written once for both engine mesh types; nothing here throws but allocation.
#include <meshtools/qnvOpenMeshTypes.h>

#include <OpenMesh/Core/Geometry/QuadricT.hh>
#include <OpenMesh/Tools/Utils/HeapT.hh>

#include <cstdint>
#include <vector>

namespace Ardeval
{
// The error entry; every caller passes finalGlobalPass true, ignoreColour
// false, (1.04, 10.0) for the region angle and distance, 16, 100, 25000, 100,
// 500, 150 and 5. An error bound below 1e-6 counts as 1e-6 (NaN stays NaN and
// allows no collapse).
template <typename Mesh>
void DecimateOpenMesh(Mesh& mesh, float errorBound, bool fastMode, bool finalGlobalPass, bool ignoreColour,
                      float regionAngle, float regionDistance, int partitionDivisor, int minRegionSize,
                      int minPartitionSize, std::uint64_t facePointListLimit, std::uint64_t parallelSampleThreshold,
                      std::uint64_t maxValence, int maxCandidates);
// The count entry: at most max(0, (F - target) / 2 + 1) collapses, F the
// size of the face array; a target below 1 makes only collapses below 1e-6.
template <typename Mesh> void DecimateOpenMeshToFaceCount(Mesh& mesh, int targetFaceCount, bool fastMode, bool ignoreColour);

namespace meshproc
{
// OpenMesh's heap over vertices ordered by a float per vertex, with each
// vertex's heap slot: the arrays of two vertex properties, which the heap's
// user does not resize while it lives.
struct qnvVertexHeapInterface
{
    const float* key;
    int* position;
    bool less(OpenMesh::VertexHandle a, OpenMesh::VertexHandle b) const { return key[a.idx()] < key[b.idx()]; }
    bool greater(OpenMesh::VertexHandle a, OpenMesh::VertexHandle b) const { return key[a.idx()] > key[b.idx()]; }
    int get_heap_position(OpenMesh::VertexHandle v) const { return position[v.idx()]; }
    void set_heap_position(OpenMesh::VertexHandle v, int i) { position[v.idx()] = i; }
};

// A triangle with what the point distance needs of it, computed once.
struct qnvPrecomputedTriangle
{
    OpenMesh::Vec3f a, b, c;
    OpenMesh::Vec3f n; // (b - a) x (c - a), not normalised
    float n2, invN2, invAB2, invAC2, invBC2;
};
qnvPrecomputedTriangle PrecomputeTriangle(const OpenMesh::Vec3f& a, const OpenMesh::Vec3f& b, const OpenMesh::Vec3f& c);
// Squared distance from p to the nearest point of the triangle, in float. A
// degenerate triangle gives NaN (its reciprocals are infinite).
float PointTriangleSquaredDistance(const OpenMesh::Vec3f& p, const qnvPrecomputedTriangle& t);
} // namespace meshproc

// What the decimator may do with a vertex of an open border. Its entries
// keep every one; the free rule slides them along the border, as OpenMesh's
// decimater does, so that benchmarks can weigh what the kept rule costs. The
// library instantiates only the kept rule; a user of the free one
// instantiates it from internal/qnvMeshDecimatorImpl.h.
enum class qnvDecimationBorder
{
    Kept,
    Free // along a border edge to a border vertex, from a vertex of two faces or more
};

template <typename Mesh, qnvDecimationBorder Border = qnvDecimationBorder::Kept> class qnvMeshDecimator
{
public:
    using VertexHandle = OpenMesh::VertexHandle;
    using FaceHandle = OpenMesh::FaceHandle;
    using HalfedgeHandle = OpenMesh::HalfedgeHandle;
    using Point = OpenMesh::Vec3f;
    using Quadric = OpenMesh::Geometry::QuadricT<float>;
    using PointList = std::vector<Point>;

    struct Candidate
    {
        float cost;
        HalfedgeHandle halfedge;
    };
    struct Sample
    {
        Point point;
        FaceHandle face;
        float squaredDistance;
    };
    // Orders by the priority property; slots in the heap-position property.
    using HeapInterface = meshproc::qnvVertexHeapInterface;
    using Heap = OpenMesh::Utils::HeapT<VertexHandle, HeapInterface>;
    // New faces with their precomputed triangles, in circulation order.
    struct FaceList
    {
        std::vector<FaceHandle> faces;
        std::vector<meshproc::qnvPrecomputedTriangle> triangles;
        void clear()
        {
            faces.clear();
            triangles.clear();
        }
        void push(FaceHandle f, const meshproc::qnvPrecomputedTriangle& t)
        {
            faces.push_back(f);
            triangles.push_back(t);
        }
    };
    // A candidate that passed every test but OpenMesh's collapse test.
    struct Passed
    {
        HalfedgeHandle halfedge;
        float error;
        float priority;
    };
    // One worker's scratch: filled and emptied per vertex, never shrunk.
    struct Workspace
    {
        // Where set, the first candidate that passes the geometric tests is
        // put here instead of being taken.
        std::vector<Passed>* passed = nullptr;
        FaceList faces;
        std::vector<Candidate> candidates;
        std::vector<Sample> samples;
        // The points a long list's first check passes over: measured only
        // once the others accept a candidate, and never dropped.
        std::vector<Sample> skipped;
        std::uint64_t collapses = 0;
        float largestCollapseError = 0.0f;
    };
    // What a run did, for callers that check it.
    struct Statistics
    {
        std::uint64_t collapses = 0;
        float largestCollapseError = 0.0f;
        std::uint64_t regions = 0;
        std::uint64_t regionColours = 0;
    };

    static qnvMeshDecimator ForError(Mesh& mesh, float errorBound, bool fastMode, bool ignoreColour, float regionAngle,
                                     float regionDistance, int partitionDivisor, int minRegionSize,
                                     int minPartitionSize, std::uint64_t facePointListLimit,
                                     std::uint64_t parallelSampleThreshold, std::uint64_t maxValence,
                                     int maxCandidates);
    static qnvMeshDecimator ForFaceCount(Mesh& mesh, int targetFaceCount, bool fastMode, bool ignoreColour);

    void DecimateToError(bool finalGlobalPass);
    void DecimateToFaceCount();

    // The pieces of a run, public for their tests; each expects the set-up
    // of its run to have been made (SetUp) and TearDown to follow.
    void SetUp();
    void TearDown() noexcept;
    bool UpdateCollapseTarget(VertexHandle v, bool restrict, int region, Workspace& work);
    void CollapseAndUpdate(VertexHandle v, Heap& heap, bool restrict, int region, Workspace& work);
    float GetNeighbourhoodError(VertexHandle v) const;
    bool CheckCandidateBySamples(VertexHandle v, HalfedgeHandle c, std::vector<Sample>& samples,
                                 std::vector<Sample>& skipped, float& error) const;
    // Every second point of a list longer than the limit goes to skipped.
    void BuildSampleList(VertexHandle v, std::vector<Sample>& samples, std::vector<Sample>& skipped) const;
    // All points of v's faces, taken from their lists for the collapse.
    void TakeSampleList(VertexHandle v, std::vector<Sample>& samples);
    void HeapPass(const std::vector<VertexHandle>& vertices, bool restrict, int region, Workspace& work);
    // The regions of the error entry; the partition property stays for the run.
    std::vector<std::vector<VertexHandle>> PartitionMesh();
    void DecimateRegions(const std::vector<std::vector<VertexHandle>>& regions);
    std::vector<VertexHandle> CollectGlobalPassVertices(int regionCount);
    // Region colours such that regions of one colour share no vertex of
    // their one-rings: their workers touch disjoint parts of the mesh.
    std::vector<int> ColourRegions(const std::vector<std::vector<VertexHandle>>& regions) const;
    // Per region, the other regions it must not run beside (sorted).
    std::vector<std::vector<int>> RegionConflicts(const std::vector<std::vector<VertexHandle>>& regions) const;
    // Greedy colours in region order: conflicting regions differ.
    static std::vector<int> ColourConflicts(const std::vector<std::vector<int>>& conflicts);

    const Statistics& GetStatistics() const { return m_stats; }
    OpenMesh::VPropHandleT<int> GetPartitionHandle() const { return m_partition; }
    Heap MakeHeap() const;
    PointList& GetFacePoints(FaceHandle f) { return mesh->property(m_facePoints, f); }
    HalfedgeHandle GetCollapseTarget(VertexHandle v) const { return mesh->property(m_target, v); }
    float GetCollapseError(VertexHandle v) const { return mesh->property(m_collapseError, v); }

    // The fields of the run, in the order of the entries' arguments.
    float errorBound = 1e-6f;
    Mesh* mesh = nullptr;
    bool fastMode = true;
    int maxCollapses = 0;
    bool unlimited = true;
    bool ignoreColour = false;
    float regionAngle = 1.04f;
    float regionDistance = 10.0f;
    int partitionDivisor = 16;
    int minRegionSize = 100;
    int minPartitionSize = 25000;
    std::uint64_t parallelSampleThreshold = 500;
    std::uint64_t facePointListLimit = 100;
    std::uint64_t maxValence = 150;
    int maxCandidates = 5;

private:
    // The heap fill of a pass split over the threads, with the same heap.
    void FillHeapOnThreads(const std::vector<VertexHandle>& vertices, bool restrict, int region, Heap& heap,
                           Workspace& work);
    void Reevaluate(VertexHandle n, Heap& heap, bool restrict, int region, Workspace& work);
    void ResetSamples(std::vector<Sample>& samples) const;
    void DistancesToFaces(std::vector<Sample>& samples, const FaceList& faces, bool skipNear) const;
    // The corners of f in circulation order from the end of its halfedge,
    // with v taken at t's place.
    void NewCorners(FaceHandle f, VertexHandle v, VertexHandle t, Point q[3]) const;
    Point FaceNormal(FaceHandle f) const;
    // The area-weighted plane quadric of f, from its points in circulation order.
    Quadric FaceQuadric(FaceHandle f) const;

    OpenMesh::VPropHandleT<Quadric> m_quadric;
    OpenMesh::VPropHandleT<float> m_accumulated;
    OpenMesh::VPropHandleT<float> m_collapseError;
    OpenMesh::VPropHandleT<HalfedgeHandle> m_target;
    OpenMesh::VPropHandleT<float> m_priority;
    OpenMesh::VPropHandleT<int> m_heapPosition;
    OpenMesh::VPropHandleT<int> m_partition;
    OpenMesh::FPropHandleT<PointList> m_facePoints;

    // The property arrays themselves: OpenMesh's checked accessor compares
    // type names on every call where assertions are on, as they are here.
    void BindArrays();
    float* m_accA = nullptr;
    PointList* m_facePointsA = nullptr;
    float* m_errorA = nullptr;
    HalfedgeHandle* m_targetA = nullptr;
    float* m_priorityA = nullptr;
    int* m_heapA = nullptr;
    int* m_partitionA = nullptr;
    Quadric* m_quadricA = nullptr;
    const Point* m_pointsA = nullptr;
    Point* m_faceNormalA = nullptr;
    OpenMesh::Attributes::StatusInfo* m_vertexStatusA = nullptr;
    OpenMesh::Attributes::StatusInfo* m_faceStatusA = nullptr;
    const typename Mesh::Color* m_colourA = nullptr;

    bool m_requestedFaceNormals = false;
    bool m_setUp = false;
    int m_threadCount = 1;
    Statistics m_stats;
};

extern template class qnvMeshDecimator<qnvOpenMesh>;
extern template class qnvMeshDecimator<qnvDecimationOpenMesh>;
} // namespace Ardeval
