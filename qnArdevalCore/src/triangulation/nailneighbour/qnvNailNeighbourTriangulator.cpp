/*
 * Turns a workpiece of type qnvExtFieldWorkpiece into a triangle mesh by joining neighbouring nail
 * points into a half-edge graph and letting a builder cut that graph into triangles. The field is
 * walked in overlapping sub-volumes; each is linked on its own, and a PointKeeper gives a point
 * met in several of them one global id. Those ids double as indices into the shared
 * TriangulatorData, so keeper and data must grow in step. The order is fixed: size and index,
 * link, check slots and set polygon information, build triangles, copy into a mesh. Errors are
 * thrown as exceptions, while inconsistent links are skipped and logged.
 */
#include <qnArdevalCore/triangulation/nailneighbour/qnvNailNeighbourTriangulator.h>

#include "qnvNailNeighbourErrors.h"
#include "qnvSectionSlots.h"

#include <qnArdevalCore/chunks/qnvChunkSubVolumeIndex.h>
#include <qnArdevalCore/diagnostics/qnvBenchmarkTimers.h>
#include <qnArdevalCore/diagnostics/qnvEngineLog.h>
#include <qnArdevalCore/simulation/qnvMoveListView.h>
#include <qnArdevalCore/stock/qnvDexelFieldView.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvListSurface.h>
#include <qnArdevalCore/triangulation/nailneighbour/qnvSweepDistDCELTriangulator.h>

#include <mesh/qnSTLWriter.h>
#include <misc/qnFileName.h>

#include <algorithm>
#include <memory>

namespace Ardeval
{
namespace NailNeighbourTriangulator
{
namespace
{

// Step between sub-volumes in nails; SubVolumeNailRanges makes each range up to one nail longer
// than this, so neighbours overlap.
constexpr std::int32_t kSubVolumeNails = 32;

// Gives null for another workpiece type; the callers test for that and throw.
qnvExtFieldWorkpiece* AsExtField(qnvWorkpiece& stock)
{
    return dynamic_cast<qnvExtFieldWorkpiece*>(&stock);
}

// Adds to total instead of setting it, so callers start from zero. Without countPoints the sum
// needs just the nail counts; with it, each nail's list is visited.
void ForEachNail(const qnvExtFieldWorkpiece& stock, bool countPoints, std::uint64_t& total)
{
    // The view factories take a mutable workpiece; here the views serve only to read nail counts.
    auto& writable = const_cast<qnvExtFieldWorkpiece&>(stock);
    const qnvDexelFieldView views[3] = {qnvDexelFieldView::CreateForNailDir0(writable),
                                        qnvDexelFieldView::CreateForNailDir1(writable),
                                        qnvDexelFieldView::CreateForNailDir2(writable)};
    for (int d = 0; d < 3; ++d)
    {
        // A negative count becomes zero before the cast, which would otherwise turn it into a huge
        // unsigned number.
        const std::uint64_t first = std::uint64_t(views[d].first.count > 0 ? views[d].first.count : 0);
        const std::uint64_t second = std::uint64_t(views[d].second.count > 0 ? views[d].second.count : 0);
        if (!countPoints)
        {
            total += first * second;
            continue;
        }
        const qnvListSurface& surface = stock.GetSurface(d);
        for (int i = 0; i < int(first); ++i)
            for (int j = 0; j < int(second); ++j)
            {
                // A missing nail list counts as no points.
                const qnvSurfaceElementList* nail = surface.GetNail(i, j);
                total += nail != nullptr ? std::uint64_t(nail->size()) : 0u;
            }
    }
}
} // namespace

// The caller gets the mesh or the file, not both: with a file name the result is a null pointer,
// even after a successful write.
MeshPointer GetNailNeighbourMesh(qnvWorkpiece& stock, const NailNeighbourTriangulationParameters& parameters,
                                 const misc::qnstring& fileName)
{
    MeshPointer mesh;
    GetMesh(stock, parameters, mesh);
    if (fileName.empty())
        return mesh;
    // A null mesh writes no file, and the caller sees the same null result.
    if (!mesh.IsNull())
        cadcam::WriteMeshToSTLFile<float>(qnFileName(fileName), *mesh, true, true, false);
    return MeshPointer();
}

// The type is tested before any work starts, and mesh is assigned last, so an exception leaves the
// caller's pointer as it was.
void GetMesh(qnvWorkpiece& stock, const NailNeighbourTriangulationParameters& parameters, MeshPointer& mesh)
{
    QNV_DEBUG_LINE(L"NailNeighbourTriangulator::GetMesh()");
    if (AsExtField(stock) == nullptr)
        ThrowQualifiedError("Ardeval::NailNeighbourTriangulator", "GetMesh",
                            L"Workpiece-Type not enabled for triangulator yet");
    // Lives until the function returns, so its scope spans the whole triangulation but not the
    // type check.
    const qnvDurationLogger duration("Ardeval::NailNeighbourTriangulator::GetMesh",
                                     qnvEngineDebug::GetInstance()->m_LogDurations.value);
    mesh = TriangulateWorkpiece(stock, parameters);
}

// Uses default parameters apart from the box, which comes from the stock itself.
void GetMesh(qnvWorkpiece& stock, MeshPointer& mesh)
{
    NailNeighbourTriangulationParameters parameters;
    cadcam::qnTPoint3d<float> lo, hi;
    stock.GetStockBoundingBox(lo, hi);
    // Three minima, then three maxima: the layout ComputeFeaturePoint relies on when it compares
    // box[k] with box[k + 3].
    parameters.box = {lo.x, lo.y, lo.z, hi.x, hi.y, hi.z};
    GetMesh(stock, parameters, mesh);
}

// The builder is owned here and outlives the run; RunTriangulation merely borrows the raw pointer.
// The engine debug switch picks the kind, and the sweep builder alone is given the parameters.
MeshPointer TriangulateWorkpiece(qnvWorkpiece& stock, const NailNeighbourTriangulationParameters& parameters)
{
    std::unique_ptr<Components::AbstractHalfEdgeToTrianglesBuilder> builder;
    if (qnvEngineDebug::GetInstance()->m_UseSweepDistDCELTriangulator)
        builder.reset(new Components::qnvSweepDistDCELTriangulator(parameters));
    else
        builder.reset(new Components::BasicHalfEdgeToTrianglesBuilder());
    return Triangulator::RunTriangulation(stock, parameters, builder.get());
}

namespace Triangulator
{
// Folds the five fields in one after the other, so the same numbers in another order generally
// give another hash. Equal keys must hash equally across calls, as Reserve hashes stored keys
// again when it moves them.
extern std::uint64_t HashNailPointKey(const NailPointKey& key)
{
    std::uint64_t seed = 0;
    for (std::int32_t v : {key.i, key.j, key.k, key.direction, key.indexOnNail})
        seed ^= std::uint64_t(std::int64_t(v)) + 0x9e3779b9u + (seed << 6) + (seed >> 2);
    // The combination keeps low bits of small keys close: mixed before masking.
    seed ^= seed >> 33;
    // The shifts on both sides of the multiplication carry high bits down into the low ones, the
    // part m_mask keeps.
    seed *= 0xff51afd7ed558ccdull;
    seed ^= seed >> 33;
    return seed;
}

// Makes room for n keys with the table at most half full. The capacity stays a power of two so
// that a mask can replace the modulo: n = 20 goes 16, 32, 64 and ends with mask 63.
void PointKeeper::Reserve(std::uint64_t n)
{
    std::uint64_t capacity = 16;
    while (capacity < 2 * n)
        capacity *= 2;
    // The table never shrinks here, and a request it already meets leaves the slots untouched.
    if (capacity <= m_keys.size())
        return;
    // The old arrays are moved aside because a key's slot depends on the mask: after a change of
    // capacity each key has to be placed anew.
    std::vector<NailPointKey> oldKeys(std::move(m_keys));
    std::vector<std::int32_t> oldIds(std::move(m_ids));
    m_keys.assign(std::size_t(capacity), NailPointKey());
    // An id of -1 marks a free slot; the key stored beside it means nothing.
    m_ids.assign(std::size_t(capacity), -1);
    m_mask = capacity - 1;
    for (std::size_t s = 0; s < oldIds.size(); ++s)
    {
        if (oldIds[s] < 0)
            continue;
        // Stored keys are distinct, so the search looks just for a free slot and compares no keys.
        // Ids move along unchanged, since points and links already refer to them.
        std::uint64_t slot = HashNailPointKey(oldKeys[s]) & m_mask;
        while (m_ids[std::size_t(slot)] >= 0)
            slot = (slot + 1) & m_mask;
        m_keys[std::size_t(slot)] = oldKeys[s];
        m_ids[std::size_t(slot)] = oldIds[s];
    }
}

// Asks for twice the present keys plus 16, which also works from an empty table: 0 keys give 32
// slots, and 16 keys ask for 48 and get 128.
void PointKeeper::Grow()
{
    Reserve(std::uint64_t(m_tableKeys) * 2u + 16u);
}

// Numbers the points of the three nail directions in one running sequence, so that a key can be
// found by arithmetic instead of hashing. Each direction keeps the start of each nail: nails with
// 2, 0 and 4 points starting at 0 give 0, 2, 2, 6. Returns the number of points. It resets the
// places, so it must run before ids are handed out.
std::uint64_t PointKeeper::IndexNails(const qnvExtFieldWorkpiece& stock)
{
    auto& writable = const_cast<qnvExtFieldWorkpiece&>(stock);
    const qnvDexelFieldView views[3] = {qnvDexelFieldView::CreateForNailDir0(writable),
                                        qnvDexelFieldView::CreateForNailDir1(writable),
                                        qnvDexelFieldView::CreateForNailDir2(writable)};
    std::uint64_t total = 0;
    for (int d = 0; d < 3; ++d)
    {
        const std::int32_t first = views[d].first.count > 0 ? views[d].first.count : 0;
        const std::int32_t second = views[d].second.count > 0 ? views[d].second.count : 0;
        const qnvListSurface& surface = stock.GetSurface(d);
        std::vector<std::uint32_t>& start = m_nailStart[d];
        // One entry more than there are nails: a nail ends where the next begins, and the last one
        // needs an end too.
        start.resize(std::size_t(first) * std::size_t(second) + 1u);
        std::size_t at = 0;
        for (int i = 0; i < first; ++i)
            for (int j = 0; j < second; ++j)
            {
                // Starts are held in 32 bits and stop at the largest value. Nails beyond it get
                // equal start and end, look empty to FindPlace, and their keys go to the hash
                // table.
                start[at++] = std::uint32_t(std::min<std::uint64_t>(total, 0xffffffffu));
                const qnvSurfaceElementList* nail = surface.GetNail(i, j);
                total += nail != nullptr ? std::uint64_t(nail->size()) : 0u;
            }
        start[at] = std::uint32_t(std::min<std::uint64_t>(total, 0xffffffffu));
        m_nailCounts[d][0] = first;
        m_nailCounts[d][1] = second;
    }
    // One place per indexed point, shared by the three directions, as the running total was not
    // reset between them.
    m_places.assign(std::size_t(std::min<std::uint64_t>(total, 0xffffffffu)), NailPlace());
    return total;
}

// Returns the place for the key's nail and index, or null where the index has none; null is no
// error, it sends the key to the table. The pointer refers into m_places and is valid until
// IndexNails or Clear replaces that array.
PointKeeper::NailPlace* PointKeeper::FindPlace(const NailPointKey& key)
{
    // The key's cell in nail order: the nail (a, b) and the cell along it.
    std::int32_t a = 0, b = 0;
    // The pair must follow the argument order of GetNail for that direction, because IndexNails
    // laid out the starts in that order. The cell coordinate left out is the one along the nail.
    switch (key.direction)
    {
    case 0:
        a = key.j;
        b = key.k;
        break;
    case 1:
        a = key.k;
        b = key.i;
        break;
    case 2:
        a = key.i;
        b = key.j;
        break;
    default:
        return nullptr;
    }
    // Bounds are tested before the offset is computed, since a negative value cast to size_t would
    // point far outside the array.
    const std::int32_t* counts = m_nailCounts[key.direction];
    if (a < 0 || b < 0 || a >= counts[0] || b >= counts[1] || key.indexOnNail < 0)
        return nullptr;
    const std::vector<std::uint32_t>& start = m_nailStart[key.direction];
    // Same row order as the filling loop: with 4 nails in the second count, nail (2, 3) is 2 * 4 +
    // 3 = 11.
    const std::size_t nail = std::size_t(a) * std::size_t(counts[1]) + std::size_t(b);
    const std::uint64_t place = std::uint64_t(start[nail]) + std::uint64_t(key.indexOnNail);
    // Comparing with the next nail's start keeps an index beyond this nail's points from landing
    // on a place of its neighbour.
    return place < start[nail + 1u] ? &m_places[std::size_t(place)] : nullptr;
}

// Returns the key's id, creating it on first sight. Indexed places are tried first, the hash table
// takes the rest. Both draw from m_nextId, so ids run from 0 without gaps in order of first sight,
// which the point storage depends on.
std::int32_t PointKeeper::FindOrInsert(const NailPointKey& key)
{
    if (!m_places.empty())
        if (NailPlace* place = FindPlace(key))
        {
            // The place is found without the coordinate along the nail, so that part of the key
            // has to be compared separately.
            const std::int32_t along = key.direction == 0 ? key.i : key.direction == 1 ? key.j : key.k;
            if (place->id < 0)
            {
                place->along = along;
                place->id = m_nextId;
                return m_nextId++;
            }
            // The first key to take a place keeps it. A key with the same nail and index but
            // another cell along it goes to the table each time, so repeated lookups agree.
            if (place->along == along)
                return place->id;
        }
    return FindOrInsertInTable(key);
}

// Open addressing with linear probing: an equal key returns its id, and the first free slot ends
// the search and takes the new key.
std::int32_t PointKeeper::FindOrInsertInTable(const NailPointKey& key)
{
    // Tested before probing, so at least half the slots are free after the insert and the loop
    // must end. It also allocates the table on first use, when its size is 0.
    if (2 * (std::uint64_t(m_tableKeys) + 1) > m_keys.size())
        Grow();
    std::uint64_t slot = HashNailPointKey(key) & m_mask;
    for (;;)
    {
        const std::int32_t id = m_ids[std::size_t(slot)];
        if (id < 0)
        {
            m_keys[std::size_t(slot)] = key;
            m_ids[std::size_t(slot)] = m_nextId;
            ++m_tableKeys;
            return m_nextId++;
        }
        if (m_keys[std::size_t(slot)] == key)
            return id;
        slot = (slot + 1) & m_mask;
    }
}

// Assigns new vectors instead of calling clear(), which would keep the capacity. Ids start again
// from 0, so the keeper no longer matches data filled earlier.
void PointKeeper::Clear()
{
    m_keys = std::vector<NailPointKey>();
    m_ids = std::vector<std::int32_t>();
    localToGlobal = std::vector<std::int32_t>();
    m_mask = 0;
    m_nextId = 0;
    m_tableKeys = 0;
    for (int d = 0; d < 3; ++d)
    {
        m_nailStart[d] = std::vector<std::uint32_t>();
        m_nailCounts[d][0] = m_nailCounts[d][1] = 0;
    }
    m_places = std::vector<NailPlace>();
}

// Splits n nails into ranges that share one nail, so links across a border fall within a
// sub-volume. For n = 70 there are (70 + 31) / 32 = 3 ranges: 0 to 33, 32 to 65 and 64 to 70. Zero
// or negative n gives no range, and nothing is linked.
std::vector<RangeI> SubVolumeNailRanges(std::int32_t n)
{
    std::vector<RangeI> ranges;
    const std::int32_t count = n > 0 ? (n + kSubVolumeNails - 1) / kSubVolumeNails : 0;
    for (std::int32_t s = 0; s < count; ++s)
    {
        const std::int32_t begin = kSubVolumeNails * s;
        const std::int32_t end = begin + kSubVolumeNails + 1 < n ? begin + kSubVolumeNails + 1 : n;
        ranges.push_back(RangeI(begin, end));
    }
    return ranges;
}

std::uint64_t CountNails(const qnvExtFieldWorkpiece& stock)
{
    std::uint64_t total = 0;
    ForEachNail(stock, false, total);
    return total;
}

// Visits each nail, unlike CountNails, which just multiplies the grid counts.
std::uint64_t CountNailPoints(const qnvExtFieldWorkpiece& stock)
{
    std::uint64_t total = 0;
    ForEachNail(stock, true, total);
    return total;
}

// Does more than reserve: it also indexes the keeper's places, so it belongs before the first
// FindOrInsert. With 1000 nails and 3000 points it reserves max(8000, 21000) = 21000 half-edges
// and 3375 points.
void PreAllocate(const qnvExtFieldWorkpiece& stock, PointKeeper& keeper, TriangulatorData& data)
{
    QNV_DEBUG_LINE(L"Pre-Allocating Space");
    const std::uint64_t nails = CountNails(stock);
    QNV_DEBUG_LINE(L"Workpiece contained " << nails << L" points");
    // Cut stocks carry more than two points on many nails: the sizing takes
    // the larger of two per nail and the points there are, with four
    // half-edge ids per point for the links, two for the builder's
    // diagonals and one for its fans (the cut stocks need a little over
    // six: the polygon arrays would otherwise be copied whole while the
    // builder runs), and an eighth more vertices for the builders.
    // The keeper's table takes only the keys off the indexed nail places.
    const std::uint64_t points = std::max<std::uint64_t>(2 * nails, keeper.IndexNails(stock));
    data.ReserveHalfEdges(std::max<std::uint64_t>(8 * nails, 7 * points));
    data.ReservePoints(points + points / 8);
}

namespace
{
// LinkAllSubVolumes without its closing check.
void LinkSubVolumes(qnvExtFieldWorkpiece& stock, PointKeeper& keeper, TriangulatorData& data,
                    const NailNeighbourTriangulationParameters& parameters);
} // namespace

// The builder is borrowed and may be null, in which case BuildTrianglesWith uses the basic one.
// The slots must be checked and the polygon information set after the last link and before the
// builder runs.
MeshPointer RunTriangulation(qnvWorkpiece& stock, const NailNeighbourTriangulationParameters& parameters,
                             Components::AbstractHalfEdgeToTrianglesBuilder* builder)
{
    std::unique_ptr<TriangulatorData> data(new TriangulatorData());
    PointKeeper keeper;
    qnvExtFieldWorkpiece* ext = AsExtField(stock);
    if (ext == nullptr)
        ThrowQualifiedError(
            "Ardeval::NailNeighbourTriangulator::Triangulator", "RunTriangulation",
            L"Other Workpiece-Type than qnvExtFieldWorkpiece currently not supported (but should not be "
            L"difficult)");
    PreAllocate(*ext, keeper, *data);
    // Linking without the closing check, because the next call does that check itself.
    LinkSubVolumes(*ext, keeper, *data, parameters);
    CheckSectionDirectionsAndSetPolygonInformation(*data);
    QNV_DEBUG_LINE(L"Number of points: " << data->GetNumberOfPoints());
    QNV_DEBUG_LINE(L"Number of edges: " << data->heGraph.GetNumberOfEdges());
    BuildTrianglesWith(builder, *data);
    QNV_DEBUG_LINE(L"Number of triangles: " << data->byTriangle.triangles.size());
    // The ids are now fixed in the triangles, so the lookup memory is released before the mesh
    // arrays are allocated.
    keeper.Clear();
    return CreateMeshFromTriangulatorData(data->points, data->byTriangle.triangles);
}

// Links and verifies, but sets no successors or predecessors; a caller that builds triangles still
// has to do that.
void LinkAllSubVolumes(qnvExtFieldWorkpiece& stock, PointKeeper& keeper, TriangulatorData& data,
                       const NailNeighbourTriangulationParameters& parameters)
{
    LinkSubVolumes(stock, keeper, data, parameters);
    CheckSectionDirections(data);
}

namespace
{
// The nesting of the loops decides the order in which points are first seen, and with it the
// global ids and the order of the mesh points.
void LinkSubVolumes(qnvExtFieldWorkpiece& stock, PointKeeper& keeper, TriangulatorData& data,
                    const NailNeighbourTriangulationParameters& parameters)
{
    ArdevalUtil::qnFieldCoordinateScaling s[3];
    stock.GetFieldScaling(s[0], s[1], s[2]);
    const std::vector<RangeI> ranges[3] = {SubVolumeNailRanges(s[0].count), SubVolumeNailRanges(s[1].count),
                                           SubVolumeNailRanges(s[2].count)};
    qnFieldCoordinateScaling3d scalings;
    scalings.x = s[0];
    scalings.y = s[1];
    scalings.z = s[2];
    // One linker serves every sub-volume: a link replaces its contents and
    // keeps its storage, so the sub-volumes allocate nothing per point.
    qnvNailNeighbours::NailPointLinker linker;
    for (const RangeI& x : ranges[0])
        for (const RangeI& y : ranges[1])
            for (const RangeI& z : ranges[2])
            {
                const qnvNailNeighbours::CellRange box = {x, y, z};
                // Stays null without a simulation list; otherwise it covers the box of this
                // sub-volume and is destroyed at the end of the pass.
                std::unique_ptr<qnvMoveListView> view;
                if (parameters.simulationList != nullptr)
                    view.reset(new qnvMoveListView(*parameters.simulationList,
                                                   CreateNailBoxFromIndexRange(box, scalings)));
                InitializeNailPointLinker(linker, stock, box, view.get());
                // Has to follow each link directly, as the next one overwrites the linker's
                // references.
                ExtractNecessaryDataFromNailLinkerAndMakeGlobal(linker, keeper, data);
            }
}
} // namespace

// One pass over the vertices where the graph is as the linking leaves it;
// otherwise the two apart, from clear successors.
void CheckSectionDirectionsAndSetPolygonInformation(TriangulatorData& data)
{
    // True means that the single pass has both checked the slots and set the information.
    if (SetPolygonInformationWhereSlotsMatchSectionDirections(data))
        return;
    CheckSectionDirections(data);
    const std::size_t ids = std::size_t(data.heGraph.GetNumberOfHalfEdgeIds());
    TriangulatorData::PolygonInfo& info = data.polygonInfo;
    // The one-pass attempt may have left entries behind, so they are reset to -1. The smaller of
    // id count and array size keeps the fill inside arrays shorter than the id range.
    std::fill(info.successor.begin(), info.successor.begin() + std::min(ids, info.successor.size()), -1);
    std::fill(info.predecessor.begin(), info.predecessor.begin() + std::min(ids, info.predecessor.size()), -1);
    data.SetHalfEdgePolygonInformationFromSectionDirection();
}

// The rule: a half-edge's section direction equals its slot number at its vertex. A failed quick
// test is not yet an error; the loop decides edge by edge and throws at the first mismatch.
void CheckSectionDirections(const TriangulatorData& data)
{
    if (SlotsMatchSectionDirections(data))
        return;
    const std::int64_t ids = data.heGraph.GetNumberOfHalfEdgeIds();
    for (HalfEdgeId j = 0; j < ids; ++j)
    {
        // Ids without a valid half-edge have no slot to compare.
        if (!data.heGraph.IsValidHalfEdge(j))
            continue;
        if (std::int64_t(data.heGraph.GetSlotNumberDEBUG(j)) != data.GetSectionDirection(j))
            throw misc::qnException(
                0, L"HalfEdges in Graph are not alligned to sectionDirection in regard to their slot");
    }
}

// Accepts the general workpiece type, so it repeats the type test. The view may be null, as
// LinkSubVolumes passes it when there is no simulation list.
void InitializeNailPointLinker(qnvNailNeighbours::NailPointLinker& linker, qnvWorkpiece& stock,
                               const qnvNailNeighbours::CellRange& subVolume, qnvMoveListView* view)
{
    qnvExtFieldWorkpiece* ext = AsExtField(stock);
    if (ext == nullptr)
        ThrowQualifiedError("Ardeval::NailNeighbourTriangulator::Triangulator", "InitializeNailPointLinker",
                            L"Workpiece-Type not enabled for triangulator yet");
    qnvNailNeighbours::LinkNailsInSubVolume(linker, *ext, subVolume, view);
}

// Works in separate passes: ids for the references, then the new points, then the links. A link
// may lead to a reference later in the list, so the points must exist before the first link is
// added.
void ExtractNecessaryDataFromNailLinkerAndMakeGlobal(const qnvNailNeighbours::NailPointLinker& linker,
                                                     PointKeeper& keeper, TriangulatorData& data)
{
    const std::vector<qnvNailNeighbours::NailPointReference>& refs = linker.references;
    const std::size_t n = refs.size();
    if (n == 0)
        return;
    // The buffer belongs to the keeper so that its storage is reused from one sub-volume to the
    // next.
    std::vector<std::int32_t>& localToGlobal = keeper.localToGlobal;
    localToGlobal.assign(n, -1);
    for (std::size_t i = 0; i < n; ++i)
    {
        const qnvNailNeighbours::NailPointReference& p = refs[i];
        localToGlobal[i] = keeper.FindOrInsert(
            {p.cell[0], p.cell[1], p.cell[2], p.direction, static_cast<std::int32_t>(p.indexOnNail)});
    }
    // The ids after this sub-volume are known exactly: only a real shortage
    // of the up-front sizing is reported.
    const std::int64_t firstNew = data.GetNumberOfPoints();
    const std::uint64_t total = std::uint64_t(keeper.GetNumberOfIds());
    // Four half-edges per point, one for each link slot, is the most that linking can add.
    const bool grewEdges = data.ReserveHalfEdges(4 * total);
    const bool grewPoints = data.ReservePoints(total);
    if (grewEdges || grewPoints)
        QNV_DEBUG_LINE(L"Extra space was required to be allocated. Please allocate beforehand.");
    for (std::size_t i = 0; i < n; ++i)
    {
        const std::int32_t id = localToGlobal[i];
        // New ids are consecutive and first appear in rising order, so an id equal to the point
        // count is new and a smaller one is already stored. With 10 points, the ids 4, 10, 11, 10
        // add the second and third and skip the others.
        if (id != data.GetNumberOfPoints())
            continue;
        const qnvNailNeighbours::NailPointReference& p = refs[i];
        float position[3];
        float normal[3] = {0.0f, 0.0f, 0.0f};
        linker.GetNailPointPosition(p, position);
        // A reference without an element keeps the zero normal and gets move index -1 below.
        if (p.element != nullptr)
            p.GetWorldNormal(normal);
        // The flag is true for even positions on the nail and so alternates along it. The returned
        // id is compared because a mismatch would attach later links to wrong points.
        if (data.AddPoint({position[0], position[1], position[2]}, {normal[0], normal[1], normal[2]},
                          p.indexOnNail % 2u == 0u) != id)
            ThrowQualifiedError(
                "Ardeval::NailNeighbourTriangulator::Triangulator",
                "ExtractNecessaryDataFromNailLinkerAndMakeGlobal",
                L"New point id from pointkeeper and new point id from point-vector no longer match");
        // Integer division groups four stamps to one move: 8 to 11 give 1, and 0 to 3 give -1, the
        // same as no element.
        data.SetMoveIndex(id, p.element != nullptr ? p.element->vertexData.stamp / 4 - 1 : -1);
    }
    // The records of the points new here were last touched when reserved:
    // read in order ahead of the links, which reach them out of order.
    for (std::int64_t v = firstNew; v < data.GetNumberOfPoints(); v += 2)
        data.heGraph.PrefetchVertexUNCHECKED(VertexId(v));
    std::int64_t failures = 0;
    for (std::size_t i = 0; i < n; ++i)
        AddNailPointLinks(data, localToGlobal, refs[i], localToGlobal[i], failures);
    if (failures > 0)
        QNV_DEBUG_LINE(L"Neighborlinks inconsistent (adding to graph skipped): " << failures);
}

// Finds the slot of q that answers p's link in slot d: -1 if there is none, the single match if
// there is one. If slots 0 and 2 both lead to p, the one in the same section wins.
std::int32_t BackLinkSlot(const qnvNailNeighbours::NailPointReference& p, std::int32_t d,
                          const qnvNailNeighbours::NailPointReference& q)
{
    std::int32_t first = -1, count = 0;
    for (std::int32_t k = 0; k < 4; ++k)
        if (q.links[k] == &p)
        {
            first = first < 0 ? k : first;
            ++count;
        }
    if (count < 2)
        return first;
    // Two points of a sliver thinner than a cell link each other in several
    // sections: the way back is the slot of the same section.
    int normal = 0;
    std::int32_t section[3];
    // A section is identified by its normal and three cell coordinates, so both ends must agree on
    // all four numbers.
    qnvNailNeighbours::SectionOfSlot(p.direction, d, p.cell, normal, section);
    for (std::int32_t k = 0; k < 4; ++k)
    {
        if (q.links[k] != &p)
            continue;
        int n2 = 0;
        std::int32_t s2[3];
        qnvNailNeighbours::SectionOfSlot(q.direction, k, q.cell, n2, s2);
        if (n2 == normal && s2[0] == section[0] && s2[1] == section[1] && s2[2] == section[2])
            return k;
    }
    // No slot lies in the same section: the lowest one leading back is used.
    return first;
}

// Adds a half-edge pair for each of p's links that q returns. Each pair is reached from both ends,
// but the first visit fills both slots, so the second finds its slot taken and moves on. The same
// holds for links met again in an overlapping sub-volume.
void AddNailPointLinks(TriangulatorData& data, const std::vector<std::int32_t>& localToGlobal,
                       const qnvNailNeighbours::NailPointReference& p, std::int32_t g, std::int64_t& failures)
{
    for (std::int32_t d = 0; d < 4; ++d)
    {
        const qnvNailNeighbours::NailPointReference* q = p.links[d];
        if (q == nullptr)
            continue;
        if (q == &p)
        {
            QNV_DEBUG_LINE(L"Point " << g << L" had link to self");
            continue;
        }
        if (data.heGraph.GetLinkSlotsUNCHECKED(g)[d] != INVALID_HALF_EDGE)
            continue;
        // Requires that vectorIndex be the reference's position in linker.references, as
        // localToGlobal is filled in that order.
        const std::int32_t g2 = localToGlobal[std::size_t(q->vectorIndex)];
        if (g2 == g)
        {
            QNV_DEBUG_LINE(
                L"Two different points with exact same pointId (i.e., they have the same coordinate)");
            continue;
        }
        // The way back: q's one link to p, or the section's among several.
        const unsigned back = unsigned(q->links[0] == &p) | unsigned(q->links[1] == &p) << 1 |
                              unsigned(q->links[2] == &p) << 2 | unsigned(q->links[3] == &p) << 3;
        // A one-sided link is dropped without being counted as a failure.
        if (back == 0)
            continue;
        // back has one bit per slot of q that leads to p. Slot 2 alone gives 4, 4 & 3 is 0, and
        // the trailing zeros give e = 2. Slots 0 and 2 give 5, 5 & 4 is not 0, so the section has
        // to decide.
        const std::int32_t e = (back & (back - 1)) == 0 ? std::int32_t(__builtin_ctz(back)) : BackLinkSlot(p, d, *q);
        // The far slot already holds another link: the earlier one stays and this one is counted
        // for the log.
        if (data.heGraph.GetLinkSlotsUNCHECKED(g2)[e] != INVALID_HALF_EDGE)
        {
            ++failures;
            continue;
        }
        // Both ends are points of the graph and the polygon arrays were
        // reserved for every link of the sub-volume: the pair goes straight
        // into its slots. Anything else takes the checked way.
        std::vector<std::int32_t>& directions = data.polygonInfo.sectionDirection;
        // A pair takes two new ids, hence the + 2: both must fit in the array, which is written
        // below without a bounds check.
        if (directions.size() < std::size_t(data.heGraph.GetNumberOfHalfEdgeIds()) + 2u ||
            std::max(g, g2) >= data.heGraph.GetNumberOfVertices())
        {
            data.AddHalfEdgePairWithSectionDirection(g, g2, d, e);
            continue;
        }
        // Slots 0 to 3 lie in every vertex's list (eight from the start) and
        // both were read empty above.
        const HalfEdgePair pair = data.heGraph.AddHalfEdgeInEmptyInlineSlotsUNCHECKED(g, g2, d, e);
        // Each half-edge records the slot it sits in, the equality CheckSectionDirections later
        // verifies.
        directions[std::size_t(pair.first)] = d;
        directions[std::size_t(pair.second)] = e;
    }
}

// Passes on the builder's own result; a null builder selects a basic one that lives for this call.
bool BuildTrianglesWith(Components::AbstractHalfEdgeToTrianglesBuilder* builder, TriangulatorData& data)
{
    if (builder != nullptr)
        return builder->BuildTriangles(data);
    Components::BasicHalfEdgeToTrianglesBuilder basic;
    return basic.BuildTriangles(data);
}

// Points keep their order, so triangle indices carry over unchanged. Empty input still gives a
// mesh object, with empty arrays.
MeshPointer CreateMeshFromTriangulatorData(const std::vector<Vector3f>& points,
                                           const std::vector<std::array<std::int32_t, 3>>& triangles)
{
    using Mesh = cadcam::qnTMesh<float>;
    // The mesh takes the arrays as they are filled: no copy of them.
    Mesh::PointVectorPtr meshPoints(new Mesh::PointVector());
    meshPoints->reserve(points.size());
    for (const Vector3f& p : points)
        meshPoints->push_back(cadcam::qnTPoint3d<float>(p[0], p[1], p[2]));
    // Each triangle written once, its normal zero.
    Mesh::TriangleVectorPtr meshTriangles(new Mesh::TriangleVector());
    Mesh::TriangleVector& out = *meshTriangles;
    out.reserve(triangles.size());
    using Normal = Mesh::TriangleVector::value_type::normal_type;
    // The indices become unsigned here, so a negative one would turn into a huge index.
    for (const std::array<std::int32_t, 3>& t : triangles)
        out.emplace_back(static_cast<std::uint32_t>(t[0]), static_cast<std::uint32_t>(t[1]),
                         static_cast<std::uint32_t>(t[2]), Normal());
    return MeshPointer(new Mesh(meshPoints, meshTriangles, measures::UnitsFromMetricFlag(true)));
}
} // namespace Triangulator
} // namespace NailNeighbourTriangulator
} // namespace Ardeval
