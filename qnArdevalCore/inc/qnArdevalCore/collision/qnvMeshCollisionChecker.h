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
#include <qnArdevalCore/collision/qnvCollisionQuery.h>

#include <qnArdevalMath/Quaternion.h>

#include <misc/qnAutoPointer.h>

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

namespace cadcam
{
template <typename T> class qnTMesh;
} // namespace cadcam

namespace Ardeval
{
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

private:
    MovingMesh& Require(std::int32_t id, const char* what);

    MeshMap m_meshes;
    std::int32_t m_nextId = 1;
    std::vector<std::uint32_t>* m_displayListsToFree;
};
} // namespace Ardeval
