#pragma once
// The nail-neighbour triangulation of a three-direction stock: every nail
// point becomes a vertex, every link between neighbouring nail points an
// edge of the half-edge graph, the polygons these edges enclose are walked
// and a builder cuts them into triangles. The linker works on sub-volumes
// of at most 33 nails per axis that share one layer with their neighbours;
// a point seen from two sub-volumes becomes one vertex through the point
// keeper's global ids, handed out in the fixed sub-volume and linker order,
// so two runs on one stock give the same mesh.
//
// A run executes on the calling thread and keeps nothing between calls.
// Every failure is a misc::qnException (code 0) that leaves the caller's
// mesh pointer as it was; inconsistent links are logged and skipped.
#include <qnArdevalCore/triangulation/nailneighbour/qnvHalfEdgeToTrianglesBuilder.h>
#include <qnArdevalCore/triangulation/nailneighbour/qnvNailNeighbourTriangulationParameters.h>
#include <qnArdevalCore/triangulation/qnvNailPointLinker.h>

#include <mesh/qnTMesh.h>
#include <misc/qnAutoPointer.h>
#include <misc/qnstring.h>

#include <cstdint>
#include <vector>

namespace Ardeval
{
class qnvWorkpiece;
class qnvExtFieldWorkpiece;
class qnvMoveListView;

namespace NailNeighbourTriangulator
{
using MeshPointer = misc::qnAutoPointer<cadcam::qnTMesh<float>>;

// The engine's entry: the mesh of the stock, or with a file name the mesh
// written there as binary STL and an empty pointer.
MeshPointer GetNailNeighbourMesh(qnvWorkpiece& stock, const NailNeighbourTriangulationParameters& parameters,
                                 const misc::qnstring& fileName);
// Refuses a stock that is not three-direction ("Workpiece-Type not enabled
// for triangulator yet") before any work; assigns the mesh.
void GetMesh(qnvWorkpiece& stock, const NailNeighbourTriangulationParameters& parameters, MeshPointer& mesh);
// With the stock's own box and no simulation list.
void GetMesh(qnvWorkpiece& stock, MeshPointer& mesh);
// The basic builder, or with the settings flag UseSweepDistDCELTriangulator
// the sweep-distance triangulator.
MeshPointer TriangulateWorkpiece(qnvWorkpiece& stock, const NailNeighbourTriangulationParameters& parameters);

namespace Triangulator
{
// Identifies a nail point independently of the sub-volume it is seen in.
struct NailPointKey
{
    std::int32_t i = 0;
    std::int32_t j = 0;
    std::int32_t k = 0;
    std::int32_t direction = 0;
    std::int32_t indexOnNail = 0;

    bool operator==(const NailPointKey& o) const
    {
        return i == o.i && j == o.j && k == o.k && direction == o.direction && indexOnNail == o.indexOnNail;
    }
};

// The five fields combined as boost's hash_combine does.
std::uint64_t HashNailPointKey(const NailPointKey& key);

// Global vertex ids of nail points, dense in the order first seen: an open
// addressing table (sized by Reserve, or grown as keys come) whose load
// stays at most one half.
//
// With the stock's nails indexed, a key whose (direction, nail, index on
// the nail) lies within the nails as indexed keeps its id at that place, in
// nail order, so that the run's lookups read a small array mostly in order;
// a key off those places (a nail that grew since, another cell at the same
// place) goes to the table. Either way a key always finds the same id.
class PointKeeper
{
public:
    // Room for n keys without growing.
    void Reserve(std::uint64_t n);
    // One place per nail point of the stock's three list surfaces as they
    // are now; their number. Places beyond 2^32 are left to the table.
    std::uint64_t IndexNails(const qnvExtFieldWorkpiece& stock);
    // The key's id; a new key gets the next id.
    std::int32_t FindOrInsert(const NailPointKey& key);
    std::int32_t GetNumberOfIds() const { return m_nextId; }
    void Clear();
    // The run's scratch for one sub-volume's local-to-global ids.
    std::vector<std::int32_t> localToGlobal;

private:
    // The cell along the nail of the first key seen at a place, and its id
    // (-1 while none).
    struct NailPlace
    {
        std::int32_t along = 0;
        std::int32_t id = -1;
    };
    NailPlace* FindPlace(const NailPointKey& key);
    std::int32_t FindOrInsertInTable(const NailPointKey& key);
    void Grow();
    std::vector<NailPointKey> m_keys;
    std::vector<std::int32_t> m_ids;
    std::uint64_t m_mask = 0;
    std::int32_t m_nextId = 0;
    std::int32_t m_tableKeys = 0;
    // Per direction: the nail grid's counts and each nail's first place
    // (nail (a, b) at a * second + b, one more entry for the end).
    std::int32_t m_nailCounts[3][2] = {{0, 0}, {0, 0}, {0, 0}};
    std::vector<std::uint32_t> m_nailStart[3];
    std::vector<NailPlace> m_places;
};

// The half-open nail ranges of an axis of n nails: [32 s, min(n, 32 s + 33))
// for the ceil(n / 32) sub-volumes s.
std::vector<RangeI> SubVolumeNailRanges(std::int32_t n);
// The nails of the stock's three list surfaces together.
std::uint64_t CountNails(const qnvExtFieldWorkpiece& stock);
// The nail points of the stock's three list surfaces together.
std::uint64_t CountNailPoints(const qnvExtFieldWorkpiece& stock);

// The run's sizing from the stock: at least 8 half-edge ids and 2 vertices
// per nail, so that linking the sub-volumes does not reallocate.
void PreAllocate(const qnvExtFieldWorkpiece& stock, PointKeeper& keeper, TriangulatorData& data);
MeshPointer RunTriangulation(qnvWorkpiece& stock, const NailNeighbourTriangulationParameters& parameters,
                             Components::AbstractHalfEdgeToTrianglesBuilder* builder);
void LinkAllSubVolumes(qnvExtFieldWorkpiece& stock, PointKeeper& keeper, TriangulatorData& data,
                       const NailNeighbourTriangulationParameters& parameters);
void InitializeNailPointLinker(qnvNailNeighbours::NailPointLinker& linker, qnvWorkpiece& stock,
                               const qnvNailNeighbours::CellRange& subVolume, qnvMoveListView* view);
void ExtractNecessaryDataFromNailLinkerAndMakeGlobal(const qnvNailNeighbours::NailPointLinker& linker,
                                                     PointKeeper& keeper, TriangulatorData& data);
// The slot in which q links back to p for p's link in slot d: the slot of
// the same section (points of a sliver link each other in several); -1
// when q does not link back.
std::int32_t BackLinkSlot(const qnvNailNeighbours::NailPointReference& p, std::int32_t d,
                          const qnvNailNeighbours::NailPointReference& q);
// The edges of one linked point; a taken target slot counts a failure.
void AddNailPointLinks(TriangulatorData& data, const std::vector<std::int32_t>& localToGlobal,
                       const qnvNailNeighbours::NailPointReference& point, std::int32_t globalId,
                       std::int64_t& failures);
// Every half-edge sits in the slot of its section direction; otherwise
// "HalfEdges in Graph are not alligned to sectionDirection in regard to
// their slot".
void CheckSectionDirections(const TriangulatorData& data);
// CheckSectionDirections, then the data's
// SetHalfEdgePolygonInformationFromSectionDirection, on a graph whose
// successors are all -1; the same error or the same successors.
void CheckSectionDirectionsAndSetPolygonInformation(TriangulatorData& data);
// The builder's BuildTriangles, or a basic builder's without one.
bool BuildTrianglesWith(Components::AbstractHalfEdgeToTrianglesBuilder* builder, TriangulatorData& data);
// Millimetres; each triangle's three ids, its other fields zero.
MeshPointer CreateMeshFromTriangulatorData(const std::vector<Vector3f>& points,
                                           const std::vector<std::array<std::int32_t, 3>>& triangles);
} // namespace Triangulator
} // namespace NailNeighbourTriangulator
} // namespace Ardeval
