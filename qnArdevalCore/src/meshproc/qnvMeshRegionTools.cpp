// OpenMesh's property arrays grow by a copy of a default vector, whose
// constructor leaves its components unset: a copy inside the library, which
// g++ reports once it is inlined here (clang does not).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <qnArdevalCore/meshproc/qnvMeshRegionTools.h>

#include <misc/qnException.h>

#include <algorithm>
#include <deque>

namespace Ardeval
{
namespace OpenMeshTools
{
namespace
{
// Being noreturn, it lets the checks below end in a call to it without a return value after it.
[[noreturn]] void Fail(const wchar_t* text)
{
    throw misc::qnException(0, misc::qnstring(text));
}

bool IsValidDirection(int direction)
{
    return direction >= 1 && direction <= 3;
}
} // namespace

// Down alone counts as reoriented; a region that stayed Vertical keeps its halfedges as they are.
// A direction outside 1 to 3 throws instead of passing for "not reoriented".
template <typename T> bool RegionTool<T>::Region::IsReoriented() const
{
    if (!IsValidDirection(m_direction))
        Fail(L"Region has no valid orientation");
    return m_direction == Down;
}

// May change regionDirection: a Vertical region takes over the direction of the first Up or Down
// face it meets. From then on vertical faces still fit, but the opposite direction does not.
// Starting Vertical, the faces Up, Vertical, Down give true (the region is now Up), true and
// false.
template <typename T> bool RegionTool<T>::Region::IsDirectionCompatible(int faceDirection, int& regionDirection)
{
    if (!IsValidDirection(regionDirection))
        Fail(L"NormalDirection for region should be set");
    if (faceDirection == regionDirection)
        return true;
    if (regionDirection == Vertical)
    {
        if (faceDirection == Up || faceDirection == Down)
            regionDirection = faceDirection;
        return true;
    }
    return faceDirection == Vertical;
}

// Runs the worker and turns its flat records into regions with face lists, areas that point to
// their regions, and the face-to-region map that GetRegionOfFace reads. Results of an earlier call
// are dropped first.
template <typename T>
void RegionTool<T>::RegionDiscriminator::Discriminate(const qnvOpenMesh& mesh, bool envelopeVerticals,
                                                      float threshold)
{
    m_regions.clear();
    m_areas.clear();
    MeshAreaRegionDiscriminator worker(mesh, threshold, envelopeVerticals);
    worker.DetermineAreasAndRegions();

    const auto& regionRecords = worker.GetRegionRecords();
    // The regions get their final number here, before the areas store pointers to them; resizing
    // m_regions after that would leave those pointers dangling. Ids run from 0 without gaps, so an
    // id is also the index.
    m_regions.resize(regionRecords.size());
    for (const auto& r : regionRecords)
    {
        Region& region = m_regions[r.id];
        region.m_direction = r.direction;
        region.m_id = r.id;
        region.m_faces.reserve(static_cast<std::size_t>(r.faceCount));
    }
    // Entries start at 0xffffffff, a value no region id reaches here, until the loop below writes
    // the face's region.
    auto map = misc::qnAutoPointer<FaceHandleToRegionMap>(new FaceHandleToRegionMap(mesh.n_faces(), 0xffffffffu));
    for (const auto& record : worker.GetRecords())
    {
        const auto id = static_cast<std::uint32_t>(record.region);
        m_regions[id].m_faces.push_back(record.face);
        (*map)[static_cast<std::size_t>(record.face.idx())] = id;
    }
    m_areas.resize(static_cast<std::size_t>(worker.GetNumberOfAreas()));
    for (const auto& r : regionRecords)
        m_areas[static_cast<std::size_t>(r.area)].m_regions.push_back(&m_regions[r.id]);
    m_faceToRegion = map;
}

// Answers for the mesh as it was at the last Discriminate. It throws if there has been none, and
// for a face index beyond the face count of that time.
template <typename T>
std::uint32_t RegionTool<T>::RegionDiscriminator::GetRegionOfFace(OpenMesh::FaceHandle face) const
{
    if (m_faceToRegion.IsNull())
        Fail(L"FaceHandleToRegionMap not initialized");
    const FaceHandleToRegionMap& map = *m_faceToRegion;
    if (face.idx() < 0 || static_cast<std::size_t>(face.idx()) >= map.size())
        Fail(L"Invalid FaceHandle (regarding given FaceHandleToRegionMap)");
    return map[static_cast<std::size_t>(face.idx())];
}

// Keeps the mesh's address, not a copy, so the mesh must outlive the worker.
template <typename T>
RegionTool<T>::MeshAreaRegionDiscriminator::MeshAreaRegionDiscriminator(const qnvOpenMesh& mesh, float threshold,
                                                                        bool envelopeVerticals)
    : m_mesh(&mesh), m_envelopeVerticals(envelopeVerticals), m_threshold(threshold)
{
}

// The order matters: FindAreas compares the heights that ClassifyFaces stores, and GrowRegions
// starts from the seeds and copies the area numbers that FindAreas leaves.
template <typename T> void RegionTool<T>::MeshAreaRegionDiscriminator::DetermineAreasAndRegions()
{
    ClassifyFaces();
    FindAreas();
    GrowRegions();
}

// Both comparisons are strict, so a normal exactly at the threshold is Vertical. With a threshold
// of 0.5, a z of 0.6 is Up, 0.5 and -0.5 are Vertical and -0.6 is Down.
template <typename T> int RegionTool<T>::MeshAreaRegionDiscriminator::Direction(float normalZ) const
{
    if (normalZ > m_threshold)
        return Region::Up;
    if (normalZ < -m_threshold)
        return Region::Down;
    return Region::Vertical;
}

template <typename T>
float RegionTool<T>::MeshAreaRegionDiscriminator::FindHighestZInFace(const qnvOpenMesh& mesh,
                                                                     OpenMesh::FaceHandle face)
{
    float highest = -3e38f;
    bool first = true;
    for (const auto vertex : mesh.fv_range(face))
    {
        const float z = mesh.point(vertex)[2];
        if (first || z > highest)
            highest = z;
        first = false;
    }
    return highest;
}

// Records are stored at the index of their face, which lets the later passes go from a handle to
// its record directly. The mesh must already hold face normals, since they are read here and not
// computed. Clearing before resizing drops the marks of an earlier run.
template <typename T> void RegionTool<T>::MeshAreaRegionDiscriminator::ClassifyFaces()
{
    m_records.clear();
    m_records.resize(m_mesh->n_faces());
    for (const auto face : m_mesh->faces())
    {
        FaceRecord& record = m_records[static_cast<std::size_t>(face.idx())];
        record.face = face;
        record.direction = Direction(m_mesh->normal(face)[2]);
        record.highestZ = FindHighestZInFace(*m_mesh, face);
    }
}

template <typename T>
typename RegionTool<T>::MeshAreaRegionDiscriminator::FaceRecord&
RegionTool<T>::MeshAreaRegionDiscriminator::GetRecord(OpenMesh::FaceHandle face)
{
    if (face.idx() < 0 || static_cast<std::size_t>(face.idx()) >= m_records.size())
        Fail(L"Invalid FaceHandle (regarding MeshAreaRegionDiscriminator's internal map)");
    return m_records[static_cast<std::size_t>(face.idx())];
}

// Splits the mesh into areas, the sets of faces connected across shared edges, by a breadth-first
// walk from each face that has no area yet. The highest face of an area becomes its seed; at equal
// height the one reached first stays.
template <typename T> void RegionTool<T>::MeshAreaRegionDiscriminator::FindAreas()
{
    for (FaceRecord& record : m_records)
        record.visited = false;
    m_areaCount = 0;
    m_seeds.clear();
    std::deque<std::size_t> queue;
    for (std::size_t start = 0; start < m_records.size(); ++start)
    {
        if (m_records[start].area != -1)
            continue;
        std::size_t highest = start;
        m_records[start].visited = true;
        queue.push_back(start);
        while (!queue.empty())
        {
            const std::size_t i = queue.front();
            queue.pop_front();
            FaceRecord& record = m_records[i];
            record.visited = true;
            record.area = m_areaCount;
            if (record.highestZ > m_records[highest].highestZ)
                highest = i;
            for (const auto halfedge : m_mesh->fh_range(record.face))
            {
                const OpenMesh::FaceHandle neighbour = m_mesh->opposite_face_handle(halfedge);
                // A border edge has no face on its other side.
                if (!neighbour.is_valid())
                    continue;
                FaceRecord& other = GetRecord(neighbour);
                if (other.visited)
                    continue;
                // Marked when queued, not when taken out, so that a face reached from two
                // neighbours enters the queue once.
                other.visited = true;
                queue.push_back(static_cast<std::size_t>(neighbour.idx()));
            }
        }
        m_seeds.push_back(static_cast<std::int64_t>(highest));
        ++m_areaCount;
    }
}

// Without enveloping, the directions must be equal and regionDirection stays as it is; with it,
// the call may turn a Vertical region into Up or Down.
template <typename T>
bool RegionTool<T>::MeshAreaRegionDiscriminator::Compatible(int faceDirection, int& regionDirection) const
{
    if (m_envelopeVerticals)
        return Region::IsDirectionCompatible(faceDirection, regionDirection);
    return faceDirection == regionDirection;
}

// Grows regions with two queues: grow holds faces of the current region, pending holds faces where
// another may start. The seeds come first, so the first region of an area starts at its highest
// face. For a strip Up, Vertical, Down seeded at Up, enveloping gives two regions, {Up, Vertical}
// and {Down}; without it there are three.
template <typename T> void RegionTool<T>::MeshAreaRegionDiscriminator::GrowRegions()
{
    m_regionCount = 0;
    m_regionRecords.clear();
    std::deque<std::size_t> pending;
    for (const std::int64_t seed : m_seeds)
    {
        pending.push_back(static_cast<std::size_t>(seed));
        m_records[static_cast<std::size_t>(seed)].queued = true;
    }
    std::deque<std::size_t> grow;
    while (!pending.empty())
    {
        const std::size_t a = pending.front();
        pending.pop_front();
        // A face put in pending by one region may have been taken by another since.
        if (m_records[a].region != -1)
            continue;
        const std::uint32_t id = static_cast<std::uint32_t>(m_regionCount);
        m_records[a].claimed = true;
        // A copy, since Compatible may change it while the region grows; the face's own record
        // keeps its direction.
        int direction = m_records[a].direction;
        std::uint64_t count = 0;
        grow.push_back(a);
        while (!grow.empty())
        {
            const std::size_t b = grow.front();
            grow.pop_front();
            m_records[b].region = id;
            ++count;
            for (const auto halfedge : m_mesh->fh_range(m_records[b].face))
            {
                const OpenMesh::FaceHandle neighbour = m_mesh->opposite_face_handle(halfedge);
                if (!neighbour.is_valid())
                    continue;
                FaceRecord& c = GetRecord(neighbour);
                // claimed means taken by a region, queued means waiting in pending. A queued face
                // can still be claimed by a region that fits it, which is why the two marks are
                // separate.
                if (c.claimed)
                    continue;
                if (Compatible(c.direction, direction))
                {
                    c.claimed = true;
                    grow.push_back(static_cast<std::size_t>(neighbour.idx()));
                }
                else if (!c.queued)
                {
                    c.queued = true;
                    pending.push_back(static_cast<std::size_t>(neighbour.idx()));
                }
            }
        }
        // The direction is stored after growing, when it can no longer change. The start face's
        // area holds for the whole region, because growth crosses the same shared edges that
        // FindAreas followed.
        m_regionRecords.push_back(RegionRecord{direction, id, m_records[a].area, count});
        ++m_regionCount;
    }
}

// Holds the addresses of all three arguments, so a temporary filter would be gone by the time
// Apply uses it.
template <typename T>
RegionTool<T>::RegionReorientedBoundariesRetriever::RegionReorientedBoundariesRetriever(
    const qnvOpenMesh& mesh, const RegionDiscriminator& discriminator, const FaceFilter& filter)
    : m_mesh(&mesh), m_discriminator(&discriminator), m_filter(&filter)
{
}

template <typename T>
OpenMesh::HalfedgeHandle RegionTool<T>::RegionReorientedBoundariesRetriever::CheckedOpposite(
    const qnvOpenMesh& mesh, OpenMesh::HalfedgeHandle halfedge)
{
    // OpenMesh stores the two halfedges of an edge side by side, so flipping the lowest bit gives
    // the other one: 6 and 7 are a pair.
    const OpenMesh::HalfedgeHandle opposite(halfedge.idx() ^ 1);
    if (halfedge.idx() < 0 || static_cast<std::size_t>(opposite.idx()) >= mesh.n_halfedges())
        Fail(L"Weird Handle");
    return opposite;
}

// Appends the region's boundary halfedges to m_halfedges, which is not cleared here, so calls for
// several regions add up. The discriminator must have run on this same mesh before.
template <typename T> void RegionTool<T>::RegionReorientedBoundariesRetriever::Apply(const Region& region)
{
    const bool reoriented = region.IsReoriented();
    for (const OpenMesh::FaceHandle face : region.GetFaces())
    {
        if (!m_filter->Accept(face))
            continue;
        for (const auto halfedge : m_mesh->fh_range(face))
        {
            const OpenMesh::HalfedgeHandle opposite = CheckedOpposite(*m_mesh, halfedge);
            const OpenMesh::FaceHandle other = m_mesh->face_handle(opposite);
            // An edge is inside when the face across it has the same region id. The filter is not
            // asked about that face, so an edge towards a rejected face of the same region is no
            // boundary.
            if (other.is_valid() && m_discriminator->GetRegionOfFace(other) == region.GetRegionId())
                continue;
            // For a Down region the opposite halfedge is taken, which makes its boundary run the
            // other way round.
            m_halfedges.push_back(reoriented ? opposite : OpenMesh::HalfedgeHandle(halfedge));
        }
    }
}

template class RegionTool<float>;
} // namespace OpenMeshTools
} // namespace Ardeval
