/*
 * Keeps the moving meshes of a collision check under integer ids, together with pose, safety
 * distances and data derived from their triangles. AddMesh takes a private copy of the mesh and
 * lets BuildDerivedData compute a bounding sphere, optional decomposition cells and six sorted
 * triangle lists. Later calls find a record by id and set its dirty and resultValid flags when a
 * stored result no longer fits. Calls that go through Require throw for an unknown id, while
 * removing or enabling one does nothing.
 */
#include <qnArdevalCore/collision/qnvMeshCollisionChecker.h>

#include <qnArdevalCore/collision/TMeshDecomposition.h>
#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/turning/qnvTurningPrismSubtraction.h>

#include <mesh/qnTMesh.h>
#include <misc/qnException.h>

#include <algorithm>
#include <numeric>
#include <string>

namespace Ardeval
{
namespace
{
// The position in this table is also the index into a record's sortedTriangles, so the order must
// stay as it is.
const float kDirections[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};

[[noreturn]] void ThrowUnknownId(const char* what, std::int32_t id)
{
    const std::string text =
        std::string(what) + std::to_string(id) + ", because there was no mesh added with this id!";
    throw misc::qnException(0, misc::qnstring(text));
}

// The whole list is checked first, so a refusal changes nothing.
qnvMeshCollisionChecker::SafetyLevels MakeLevels(const std::vector<float>& distances)
{
    for (const float d : distances)
        if (d < 0.0f)
            throw misc::qnException(0, misc::qnstring(L"Negative safety distances are not allowed!"));
    // Each distance is stored with its place in the caller's list: {5, 2} gives 5 with 0 and 2
    // with 1.
    qnvMeshCollisionChecker::SafetyLevels levels;
    for (std::size_t i = 0; i < distances.size(); ++i)
        levels.emplace(distances[i], static_cast<std::uint64_t>(i));
    return levels;
}
} // namespace

// The display list is only queued here, not freed. The queue is held by plain pointer and must
// outlive the records; if it is null, nothing is queued.
qnvMeshCollisionChecker::MovingMesh::~MovingMesh()
{
    if (displayList != kNoDisplayList && displayListsToFree != nullptr)
        displayListsToFree->push_back(displayList);
}

qnvMeshCollisionChecker::qnvMeshCollisionChecker(std::vector<std::uint32_t>* displayListsToFree)
    : m_turningScratch(new qnvPolygonScanLists()), m_displayListsToFree(displayListsToFree)
{
}

qnvMeshCollisionChecker::~qnvMeshCollisionChecker() = default;

// Returns where the triangle begins along the direction, which is the smallest projection of its
// corners. For direction (-1, 0, 0) and x values 1, 4 and 2 the projections are -1, -4 and -2, so
// the key is -4.
float qnvMeshCollisionChecker::SortKey(const cadcam::qnTMesh<float>& mesh, std::int32_t triangle,
                                       const float (&direction)[3])
{
    const auto& t = mesh.GetTriangles()[static_cast<std::size_t>(triangle)];
    const auto& points = mesh.GetPoints();
    float key = 0.0f;
    for (int k = 0; k < 3; ++k)
    {
        const auto& p = points[t.indices[k]];
        const float d = direction[0] * p.x + direction[1] * p.y + direction[2] * p.z;
        key = k == 0 ? d : std::min(key, d);
    }
    return key;
}

// Needs record.mesh to be set. Everything is replaced, not added to, so it can run again on the
// same record.
void qnvMeshCollisionChecker::BuildDerivedData(MovingMesh& record)
{
    const cadcam::qnTMesh<float>& mesh = *record.mesh;
    const cadcam::qn3dBoundingBox<float>& box = mesh.GetBoundingBox();
    record.cells.clear();
    record.cellTriangles.clear();
    if (box.IsInitialized())
    {
        record.centre[0] = 0.5f * (box.min.x + box.max.x);
        record.centre[1] = 0.5f * (box.min.y + box.max.y);
        record.centre[2] = 0.5f * (box.min.z + box.max.z);
        // Half the diagonal makes the sphere around the centre enclose the whole box: sides 2, 2
        // and 1 have diagonal 3 and give radius 1.5.
        record.radius = 0.5f * box.GetDiagonalLength();
    }
    else
    {
        record.centre[0] = record.centre[1] = record.centre[2] = 0.0f;
        record.radius = 0.0f;
    }

    const std::int32_t mode = qnvEngineDebug::GetInstance()->m_MeshDecompositionMode.value;
    if (mode > 0 && !mesh.GetTriangles().empty())
    {
        // Mode 1 gives flags 3, mode 2 gives 2, and higher modes give 0. At mode 0 or below, or
        // without triangles, the cells stay empty.
        const int flags = ((mode < 3) ? 2 : 0) | ((mode < 2) ? 1 : 0);
        const TMeshDecomposition<float>::ResultPtr result = TMeshDecomposition<float>::Decompose(flags, mesh, 0.96f);
        if (result)
        {
            for (const TMeshDecomposition<float>::DecompositionBox& b : result->boxes)
            {
                DecompositionCell cell;
                cell.centre[0] = b.box.centre.x;
                cell.centre[1] = b.box.centre.y;
                cell.centre[2] = b.box.centre.z;
                // The box axes are the columns of the rotation matrix, stored here one axis per
                // row.
                for (int axis = 0; axis < 3; ++axis)
                    for (int r = 0; r < 3; ++r)
                        cell.axes[axis][r] = b.box.rotation(r, axis);
                cell.halfExtents[0] = b.box.extent.x;
                cell.halfExtents[1] = b.box.extent.y;
                cell.halfExtents[2] = b.box.extent.z;
                cell.first = b.first;
                cell.count = b.count;
                record.cells.push_back(cell);
            }
            // The cells and this list come from the same decomposition and must be replaced
            // together.
            record.cellTriangles.assign(result->triangles.begin(), result->triangles.end());
        }
    }

    const std::int32_t n = static_cast<std::int32_t>(mesh.GetTriangles().size());
    // Each list holds all triangle indices in ascending order of their key, so a walk along its
    // direction can stop once the keys pass a limit.
    record.sortedTriangles.assign(6, SortedTriangleList());
    std::vector<float> keys(static_cast<std::size_t>(n));
    for (int d = 0; d < 6; ++d)
    {
        SortedTriangleList& list = record.sortedTriangles[static_cast<std::size_t>(d)];
        std::copy(kDirections[d], kDirections[d] + 3, list.direction);
        // Keys are computed once per triangle and direction; the comparison only reads them and
        // does not project corners again.
        for (std::int32_t t = 0; t < n; ++t)
            keys[static_cast<std::size_t>(t)] = SortKey(mesh, t, list.direction);
        list.triangles.resize(static_cast<std::size_t>(n));
        std::iota(list.triangles.begin(), list.triangles.end(), 0);
        std::sort(list.triangles.begin(), list.triangles.end(),
                  [&keys](std::int32_t a, std::int32_t b)
                  { return keys[static_cast<std::size_t>(a)] < keys[static_cast<std::size_t>(b)]; });
    }
}

std::int32_t qnvMeshCollisionChecker::AddMesh(const Mesh& mesh, const std::vector<float>& safetyDistances)
{
    misc::qnAutoPointer<MovingMesh> record(new MovingMesh());
    record->displayListsToFree = m_displayListsToFree;
    record->safetyDistances = MakeLevels(safetyDistances);
    // The deep copy keeps the derived data valid if the caller changes its mesh afterwards.
    record->mesh = Mesh(new cadcam::qnTMesh<float>(*mesh));
    BuildDerivedData(*record);
    const std::int32_t id = m_nextId;
    m_meshes.emplace(id, record);
    // The id advances only after the record is stored, so a refused safety distance uses up no
    // number.
    ++m_nextId;
    return id;
}

void qnvMeshCollisionChecker::RemoveMesh(std::int32_t id)
{
    m_meshes.erase(id);
}

void qnvMeshCollisionChecker::ClearMeshes()
{
    // The id counter runs on, so an id handed out before cannot come to mean a newer mesh.
    m_meshes.clear();
}

void qnvMeshCollisionChecker::Reset()
{
    m_meshes.clear();
    // Numbering starts again here, so ids from before a reset may later name different meshes and
    // must be dropped.
    m_nextId = 1;
    m_offsetDumpCounter = 0;
    m_surfaceCellsReserved = false;
    m_candidateTriangles.clear();
}

void qnvMeshCollisionChecker::EnableMesh(std::int32_t id, bool on)
{
    const auto found = m_meshes.find(id);
    if (found != m_meshes.end())
        found->second->enabled = on;
}

void qnvMeshCollisionChecker::EnableAllMeshes(bool on)
{
    for (auto& entry : m_meshes)
        entry.second->enabled = on;
}

// The text passed in opens the error message, which continues with the id and the reason, as in
// "Cannot move mesh with id 7, because there was no mesh added with this id!".
qnvMeshCollisionChecker::MovingMesh& qnvMeshCollisionChecker::Require(std::int32_t id, const char* what)
{
    const auto found = m_meshes.find(id);
    if (found == m_meshes.end())
        ThrowUnknownId(what, id);
    return *found->second;
}

// Gives null for an unknown id where Require throws. The record stays owned by the checker, so the
// pointer should not be kept across a removal.
const qnvMeshCollisionChecker::MovingMesh* qnvMeshCollisionChecker::FindMesh(std::int32_t id) const
{
    const auto found = m_meshes.find(id);
    return found == m_meshes.end() ? nullptr : found->second.Get();
}

bool qnvMeshCollisionChecker::IsSameFrame(const Frame& a, const Frame& b)
{
    return MATH::IsSameFrame(a, b);
}

void qnvMeshCollisionChecker::MoveMesh(std::int32_t id, const Frame& frame)
{
    MovingMesh& record = Require(id, "Cannot move mesh with id ");
    // An unchanged pose keeps the stored result valid and avoids a needless new check.
    if (IsSameFrame(frame, record.frame))
        return;
    record.frame = frame;
    record.dirty = true;
    record.resultValid = false;
}

void qnvMeshCollisionChecker::SetMeshColor(std::int32_t id, const Colour& colour)
{
    Require(id, "Cannot set color of mesh with id ").colour = colour;
}

void qnvMeshCollisionChecker::SetSafetyDistances(std::int32_t id, const std::vector<float>& safetyDistances)
{
    MovingMesh& record = Require(id, "Cannot set safety distances of mesh with id ");
    // If a distance is negative, this throws before the assignment, and the old levels and flags
    // remain.
    record.safetyDistances = MakeLevels(safetyDistances);
    record.resultValid = false;
    record.dirty = true;
}

// With all set to false, only meshes whose last state was colliding are marked. Unlike MoveMesh,
// this leaves resultValid alone.
void qnvMeshCollisionChecker::MarkMeshesDirty(bool all)
{
    for (auto& entry : m_meshes)
        if (all || entry.second->colliding)
            entry.second->dirty = true;
}
} // namespace Ardeval
