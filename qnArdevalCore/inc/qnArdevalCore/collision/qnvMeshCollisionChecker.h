#pragma once
// The collision meshes of one engine (or of one stock's move simulation):
// rigid float triangle meshes under ids from 1, each placed by a frame, with
// its safety levels, colour and switches, and the data derived once for the
// checks: centre and radius, the decomposition cells, six triangle orders
// along the axis directions. Records keep a cached check result that moving
// the mesh or replacing its levels makes stale.
//
// A record's display list, once compiled by Render, is handed on its
// destruction to the owner's list of names to delete in the right context.
#include <qnArdevalCore/collision/MeshCollisionRecord.h>
#include <qnArdevalCore/collision/OrientedBoxAxesFirst.h>
#include <qnArdevalCore/collision/qnvCollisionQuery.h>
#include <qnArdevalCore/collision/qnvTriangleCollisionChecker.h>

#include <qnArdevalMath/Quaternion.h>

#include <misc/qnAutoPointer.h>

#include <boost/serialization/split_member.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace cadcam
{
template <typename T> class qnTMesh;
} // namespace cadcam

namespace ArdevalUtil
{
class qnMotion;
} // namespace ArdevalUtil

namespace Ardeval
{
class qnvWorkpiece;
class qnvExtFieldWorkpiece;
struct qnvPolygonScanLists;

class qnvMeshCollisionChecker
{
public:
    using Mesh = misc::qnAutoPointer<cadcam::qnTMesh<float>>;
    using Frame = MATH::Frame<float>;
    // Distance to its index in the caller's list, largest distance first.
    using SafetyLevels = std::map<float, std::uint64_t, std::greater<float>>;
    static constexpr std::uint32_t kNoDisplayList = 0xFFFFFFFFu;

    struct Colour
    {
        std::uint8_t r = 255;
        std::uint8_t g = 255;
        std::uint8_t b = 255;
        std::uint8_t a = 255;
    };

    // All triangles ascending by SortKey along the direction.
    struct SortedTriangleList
    {
        std::vector<std::int32_t> triangles;
        float direction[3] = {0.0f, 0.0f, 0.0f};
    };

    // An oriented box in mesh coordinates around the triangles of one cell,
    // which are the run [first, first + count) of the record's cellTriangles.
    struct DecompositionCell
    {
        float centre[3];
        float axes[3][3];
        float halfExtents[3];
        std::int32_t first;
        std::int32_t count;
    };

    struct MovingMesh
    {
        MovingMesh() = default;
        // Queues a compiled display list for deletion.
        ~MovingMesh();
        MovingMesh(const MovingMesh&) = delete;
        MovingMesh& operator=(const MovingMesh&) = delete;

        Mesh mesh;
        bool enabled = true;
        SafetyLevels safetyDistances;
        Frame frame;
        float centre[3] = {0.0f, 0.0f, 0.0f};
        float radius = 0.0f;
        bool checkingEnabled = true;
        bool dirty = true;
        bool resultValid = false;
        bool colliding = false;
        bool spindleOnAtCheck = false;
        float collisionDistance = 0.0f;
        // The caller's index of the last level found violated.
        std::int32_t collisionLevelIndex = -1;
        qnvCollisionQuery lastQuery;
        Mesh offsetMesh;
        std::vector<DecompositionCell> cells;
        std::vector<std::int32_t> cellTriangles;
        std::vector<SortedTriangleList> sortedTriangles;
        Colour colour;
        std::uint32_t displayList = kNoDisplayList;
        std::vector<std::uint32_t>* displayListsToFree = nullptr;
    };
    using MeshMap = std::map<std::int32_t, misc::qnAutoPointer<MovingMesh>>;

    // The list, not owned, receives the display lists of destroyed records;
    // null for a checker that never draws.
    explicit qnvMeshCollisionChecker(std::vector<std::uint32_t>* displayListsToFree = nullptr);
    virtual ~qnvMeshCollisionChecker();
    qnvMeshCollisionChecker(const qnvMeshCollisionChecker&) = delete;
    qnvMeshCollisionChecker& operator=(const qnvMeshCollisionChecker&) = delete;

    // A deep copy of the mesh under the next id. A negative distance throws
    // "Negative safety distances are not allowed!" and adds nothing.
    virtual std::int32_t AddMesh(const Mesh& mesh, const std::vector<float>& safetyDistances);
    // Unknown ids are ignored.
    void RemoveMesh(std::int32_t id);
    // Ids go on from where they were.
    void ClearMeshes();
    // Ids start again at 1.
    virtual void Reset();
    // Unknown ids are ignored.
    void EnableMesh(std::int32_t id, bool on);
    void EnableAllMeshes(bool on);
    // A frame that IsSameFrame with the stored one keeps the cached result.
    void MoveMesh(std::int32_t id, const Frame& frame);
    // The compiled list holds geometry only: no rebuild.
    void SetMeshColor(std::int32_t id, const Colour& colour);
    // The whole list is checked before anything changes: a negative value
    // throws and the record keeps its levels and its cached result.
    void SetSafetyDistances(std::int32_t id, const std::vector<float>& safetyDistances);
    // Colliding records, or all of them, are checked again next time.
    void MarkMeshesDirty(bool all);
    // Draws the records that take part in checks into the current context.
    void Render();

    // Positions within 1e-6 of each other and bitwise equal rotations.
    static bool IsSameFrame(const Frame& a, const Frame& b);
    // The smallest of direction . corner over the triangle's corners.
    static float SortKey(const cadcam::qnTMesh<float>& mesh, std::int32_t triangle, const float (&direction)[3]);

    std::size_t GetMeshCount() const { return m_meshes.size(); }
    const MeshMap& GetMeshes() const { return m_meshes; }
    // Null for an unknown id.
    const MovingMesh* FindMesh(std::int32_t id) const;
    std::int32_t GetNextId() const { return m_nextId; }
    std::vector<std::uint32_t>* GetDisplayListsToFree() const { return m_displayListsToFree; }

    // Centre, radius, decomposition cells and sorted orders from the mesh.
    static void BuildDerivedData(MovingMesh& record);

    // The saved form (persistence/qnCollisionMeshRecords.h): the next id and
    // the records; loading replaces the records.
    template <class Archive> void save(Archive& archive, const unsigned int version) const;
    template <class Archive> void load(Archive& archive, const unsigned int version);
    template <class Archive> void serialize(Archive& archive, const unsigned int version)
    {
        boost::serialization::split_member(archive, *this, version);
    }

    // The search window of one level check.
    struct SortedTriangleQuery
    {
        RangeI ranges[3];
        cadcam::qn3dBoundingBox<float> overlapBox;
        cadcam::qn3dBoundingBox<float> searchBox;
        float direction[3] = {0.0f, 0.0f, 0.0f};
        float minProjection = -3e38f;
        float maxProjection = 3e38f;
        float distance = 0.0f;
    };

    // The violated levels of every enabled mesh at its frame, in id order;
    // stale records are checked again, the others answer from their cache.
    // A stock other than the three-direction field throws "Cannot check
    // collisions of meshes against 3x-model yet!" after emptying the output.
    void CheckMeshes(qnvWorkpiece& stock, std::vector<MeshCollisionRecord>& records, const qnvCollisionQuery& query);
    // The mesh moving through frames first .. last of the motion: true when
    // it violates a level at one of them, with that frame's records appended
    // and its results in the query; lastFree is the frame before the
    // violating one, or last. A motion whose swept box misses the stock box
    // is not searched and leaves the mesh at the motion's final frame. Only
    // checkingEnabled counts, not the enabled switch.
    bool CheckMeshMotion(qnvWorkpiece& stock, std::int32_t id, const ArdevalUtil::qnMotion& motion,
                         std::int32_t& lastFree, std::vector<MeshCollisionRecord>& records, std::int32_t first,
                         std::int32_t last, qnvCollisionQuery& query);
    // May the record, grown by d, reach the stock box anywhere on frames
    // first .. last? Only a straight motion gets a swept box; the others,
    // and at most two frames, may always reach it.
    bool MotionMayReachStock(const MovingMesh& record, const ArdevalUtil::qnMotion& motion, std::int32_t first,
                             std::int32_t last) const;
    // The box of the record's mesh box grown by d over frames first .. last
    // of a straight motion, in the orientation of the mid frame; false when
    // the positions leave the line.
    static bool ComputeSweptBox(const MovingMesh& record, const ArdevalUtil::qnMotion& motion, std::int32_t first,
                                std::int32_t last, float d, OrientedBoxAxesFirst& box);
    // The smallest violated level of the record; the query ends with its results.
    bool CheckMeshLevels(qnvExtFieldWorkpiece& stock, MovingMesh& record, float& distance,
                         std::int32_t& levelIndex, qnvCollisionQuery& query);
    // With draw, each chunk record's point goes into the debug-draw group.
    static void CollectCollisionRecords(std::vector<MeshCollisionRecord>& records, std::int32_t id,
                                        const MovingMesh& record, const qnvCollisionQuery& query,
                                        bool draw = false);
    // False only when the stock proves the box free of material; while the
    // turning spindle is on, the rotational field (current and updated)
    // must prove the box's profile about the turning axis free.
    static bool NoMaterialInBox(qnvExtFieldWorkpiece& stock, const cadcam::qn3dBoundingBox<float>& box);
    // While the turning spindle is on, the box the updated rotational
    // field's profile box sweeps about the turning axis.
    cadcam::qn3dBoundingBox<float> GetStockBox(qnvExtFieldWorkpiece& stock) const;
    // Triangles handed to the stock's triangle tests since construction.
    std::uint64_t GetTriangleTestCount() const { return m_triangleTests; }
    bool AreSurfaceCellsReserved() const { return m_surfaceCellsReserved; }
    const qnvTriangleCollisionChecker::CandidateBlocks& GetSurfaceCells(int direction) const
    {
        return m_surfaceCells[direction];
    }

private:
    MovingMesh& Require(std::int32_t id, const char* what);
    bool CheckMeshAtLevel(qnvExtFieldWorkpiece& stock, MovingMesh& record,
                          const qnvTriangleCollisionChecker::Parameters& level, qnvCollisionQuery& query);
    const cadcam::qnTMesh<float>& PrepareSortedTriangles(qnvExtFieldWorkpiece& stock, MovingMesh& record,
                                                         const cadcam::qn3dBoundingBox<float>& overlapBox,
                                                         const cadcam::qn3dBoundingBox<float>& regionInMeshBox,
                                                         const cadcam::qnTPoint3d<float>& grownHalfExtents,
                                                         float distance, const SortedTriangleList*& sorted,
                                                         SortedTriangleQuery& window);
    void MakeOffsetMesh(qnvExtFieldWorkpiece& stock, MovingMesh& record, float distance);
    bool CheckTriangles(qnvExtFieldWorkpiece& stock, const cadcam::qnTMesh<float>& mesh,
                        const SortedTriangleList* sorted, const std::vector<std::uint32_t>* mask,
                        const MovingMesh& record, const qnvTriangleCollisionChecker::Parameters& level,
                        const SortedTriangleQuery& window, qnvCollisionQuery& query);
    bool QuickPass(qnvExtFieldWorkpiece& stock, const cadcam::qnTMesh<float>& mesh, const SortedTriangleList* sorted,
                   const std::vector<std::uint32_t>* mask, const MovingMesh& record,
                   const qnvTriangleCollisionChecker::Parameters& level, const SortedTriangleQuery& window,
                   qnvCollisionQuery& query);
    // The spindle-on walk: the triangles against the rotational field.
    bool CheckTrianglesTurning(qnvExtFieldWorkpiece& stock, const cadcam::qnTMesh<float>& mesh,
                               const SortedTriangleList* sorted, const std::vector<std::uint32_t>* mask,
                               const MovingMesh& record, const qnvTriangleCollisionChecker::Parameters& level,
                               const SortedTriangleQuery& window, qnvCollisionQuery& query);
    bool SurfacePass(qnvExtFieldWorkpiece& stock, const qnvTriangleCollisionChecker::Parameters& level,
                     const SortedTriangleQuery& window, qnvCollisionQuery& query);

    MeshMap m_meshes;
    std::int32_t m_nextId = 1;
    std::int32_t m_offsetDumpCounter = 0;
    cadcam::qn3dBoundingBox<float> m_stockBox;
    // "DebugCollisionMesh" as the current check began: its level checks draw
    // their boxes into the group "qnvMeshCollisionChecker".
    bool m_debugDraw = false;
    std::vector<std::uint32_t> m_triangleMask;
    std::vector<qnvTriangleCollisionChecker::Triangle> m_candidateTriangles;
    qnvTriangleCollisionChecker::CandidateBlocks m_surfaceCells[3];
    bool m_surfaceCellsReserved = false;
    std::uint64_t m_triangleTests = 0;
    // The turning test's scan lists, reused from check to check.
    std::unique_ptr<qnvPolygonScanLists> m_turningScratch;
    std::vector<std::uint32_t>* m_displayListsToFree;
};
} // namespace Ardeval
