// The collect triangle: binding to a sub-volume, the cached edge vertices,
// the box walk and the collection of a box's edge vertices.
#include <qnArdevalCore/triangulation/qnvCollectTriangle.h>

#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/engine/qnvEngine.h>
#include <qnArdevalCore/rendering/qnTriangulationFilter.h>
#include <qnArdevalCore/simulation/qnvMoveListView.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/triangulation/qnCubeFilterBase.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <stdexcept>

namespace Ardeval
{
namespace
{
// The cancellation tolerance of an entry/exit pair on one box edge.
constexpr float kCancelTolerance = 0.1f;

// Compares a point with a bare cell index for std::lower_bound, which requires the points of a
// nail to be sorted by cell.
struct CellLess
{
    bool operator()(const qnvNailPoint& p, std::int64_t cell) const { return p.cell < cell; }
};
} // namespace

// Qualities 2 to 5 give 2, 4, 8 and 16, other values 1. The result is capped by the sub-volume but
// stays at least 1: quality 5 with size 8 gives 8, and with size 0 it gives 1.
std::uint16_t MinCubeSizeForMeshQuality(std::int32_t quality, std::uint64_t subVolumeSize)
{
    std::uint64_t limit = 1;
    switch (quality)
    {
    case 2:
        limit = 2;
        break;
    case 3:
        limit = 4;
        break;
    case 4:
        limit = 8;
        break;
    case 5:
        limit = 16;
        break;
    default:
        break;
    }
    return static_cast<std::uint16_t>(std::min(limit, std::max<std::uint64_t>(subVolumeSize, 1u)));
}

// Strategy and lower quality are read here; Prepare reads the refinement settings again but not
// these two.
qnvCollectTriangle::qnvCollectTriangle() : builder(1, 0, 1)
{
    ReadSubdivisionSettings();
}

// The edge lists may point straight into the cached points, so they are emptied before the cache
// is released.
qnvCollectTriangle::~qnvCollectTriangle()
{
    ClearEdgeLists();
    builder.Reset();
    cachedElements.reset();
}

void qnvCollectTriangle::ReadSubdivisionSettings()
{
    const qnvEngineDebug& settings = *qnvEngineDebug::GetInstance();
    strategy = settings.m_SubdivisionStrategy5x.value;
    lowerQuality = settings.m_SubdivideWithLowerQuality.value;
}

// Besides the builder's merge setting, this makes TriangulateBox switch decimation off, whatever
// Triangulate was given.
void qnvCollectTriangle::SetFullResolution(bool on)
{
    fullResolution = on;
    builder.mergeSuppression = on ? 1u : 0u;
}

void qnvCollectTriangle::SetSubVolumeIndex(std::int32_t i, std::int32_t j, std::int32_t k)
{
    subVolumeIndex[0] = i;
    subVolumeIndex[1] = j;
    subVolumeIndex[2] = k;
}

// Binds the object to one sub-volume and has to run before LoadCachedElements, which uses the move
// list and replaces the id counter reset here. A start outside the field leaves the object
// inactive, and Triangulate then does nothing.
void qnvCollectTriangle::Prepare(std::uint64_t i, std::uint64_t j, std::uint64_t k, std::uint64_t n,
                                 qnvExtFieldWorkpiece& stock, std::shared_ptr<qnvMoveListView> moves,
                                 bool initial, std::uint8_t builderByte, float weight)
{
    initialStock = initial;
    workpiece = &stock;
    localSimulationList = std::move(moves);
    builder.nextLocalId = 0;
    builder.sameSurfaceCheck = builderByte != 0;
    builder.cosineLimit = weight;
    builder.GetEdgeList().Reserve(4u * n * n);
    featureWeight = weight;
    ArdevalUtil::qnFieldCoordinateScaling s[3];
    stock.GetFieldScaling(s[0], s[1], s[2]);
    // A negative count becomes 0 before the cast, which would otherwise turn it into a huge
    // unsigned value.
    for (int a = 0; a < 3; ++a)
        fieldCount[a] = static_cast<std::uint64_t>(std::max<std::int32_t>(s[a].count, 0));
    // A pooled object must not draw its last sub-volume again.
    active = false;
    atFarBorder = false;
    atNearBorder = false;
    // A start equal to the count passes this test but still ends up inactive below.
    if (i > fieldCount[0] || j > fieldCount[1] || k > fieldCount[2])
        return;
    start[0] = i;
    start[1] = j;
    start[2] = k;
    size = n;
    subVolumeSize = n;
    builder.TriangulateCycleCollection();
    builder.GetTriangleList().cubeSize = n;
    active = i < fieldCount[0] && j < fieldCount[1] && k < fieldCount[2];
    // The extra cell counts a box as touching the far border one cell early: with 64 cells and n =
    // 16, start 47 qualifies and start 46 does not.
    atFarBorder = i + n + 1 >= fieldCount[0] || j + n + 1 >= fieldCount[1] || k + n + 1 >= fieldCount[2];
    atNearBorder = i == 0 || j == 0 || k == 0;
    ReadRefinementSettings();
    std::int32_t mode = 0;
    stock.GetRenderTriangulationSettings(mode, renderTolerance);
    InitWireSkipping();
    // The classifier gets a raw pointer to the moves; localSimulationList keeps them alive and
    // must not be replaced while the classifier is in use.
    EdgeVertexClassifier& classifier = builder.GetTopology().classifier;
    classifier.options = classifierWords.options;
    classifier.testFlags = classifierWords.testFlags;
    classifier.moves = localSimulationList.get();
}

// Needs the workpiece to be set, since the tolerances are scaled by it. An owner that is not a
// qnvEngine is treated as not zoomed in. In both cases the large tolerance is derived from a
// factor 20 times that of the small one.
void qnvCollectTriangle::ReadRefinementSettings()
{
    const qnvEngineDebug& settings = *qnvEngineDebug::GetInstance();
    useNewSubdivideCubeTest = settings.m_UseNew5xSubdivideCubeTest.value;
    const qnvEngine* engine = dynamic_cast<const qnvEngine*>(workpiece->GetOwner());
    if (engine != nullptr && engine->IsZoomedIn())
    {
        smallTolerance = workpiece->ScaleByFieldMagnitude(1.25e-5f);
        largeTolerance = workpiece->ScaleByFieldMagnitude(2.5e-4f);
    }
    else
    {
        smallTolerance = workpiece->GetScaledMaxAbsCoordinate(2.5e-5f);
        largeTolerance = workpiece->GetScaledMaxAbsCoordinate(5e-4f);
    }
    relativeTolerance = 0.05f;
    maxError = settings.m_Subdivision5xMaxError.value;
    overwriteDecimationSettings = settings.m_OverwriteDecimationSettings5x.value;
    decimationTolerance = settings.m_DecimationTolerance5x.value;
    // The engine's render options would overwrite the classifier words here;
    // until the engine keeps them they stay at their construction values.
}

// Loads nothing for initial stock, whose points CollectEdgeVertices fetches directly, nor for a
// start beyond the field. For other stock it must have run before Triangulate, because the box
// walk reads the cache without testing for null.
void qnvCollectTriangle::LoadCachedElements(std::uint64_t i, std::uint64_t j, std::uint64_t k, std::uint64_t n,
                                            qnvExtFieldWorkpiece& stock, bool initial)
{
    ArdevalUtil::qnFieldCoordinateScaling s[3];
    stock.GetFieldScaling(s[0], s[1], s[2]);
    if (std::uint64_t(std::max(s[0].count, 0)) < i || std::uint64_t(std::max(s[1].count, 0)) < j ||
        std::uint64_t(std::max(s[2].count, 0)) < k || initial)
        return;
    cachedElements = stock.CreateCachedSubvolume(static_cast<std::int32_t>(i), static_cast<std::int32_t>(j),
                                                 static_cast<std::int32_t>(k), static_cast<std::int32_t>(n),
                                                 localSimulationList.get());
    // Counts the points of all three blocks, so that ids handed out later begin after that number.
    std::uint64_t count = 0;
    for (int b = 0; b < 3; ++b)
        for (const qnCachedSubvolume::Points& nail : cachedElements->GetBlock(b).nails)
            count += nail.size();
    builder.nextLocalId = static_cast<std::int32_t>(count);
}

// An inactive sub-volume counts as done. The vertex set is filled even when the walk reports
// failure, from whatever triangles exist by then.
bool qnvCollectTriangle::Triangulate(bool decimate)
{
    decimation = decimate;
    if (!active)
        return true;
    const bool done = TriangulateBox(start[0], start[1], start[2], size, size, size, 1, true);
    FillVertexSet();
    return done;
}

// The ranges are cast to unsigned, so their begins must not be negative and their ends must not
// lie before the begins.
bool qnvCollectTriangle::TriangulateRange(const RangeI& x, const RangeI& y, const RangeI& z, std::uint64_t depth,
                                          bool allowSubdivision)
{
    return TriangulateBox(std::uint64_t(x.begin), std::uint64_t(y.begin), std::uint64_t(z.begin),
                          std::uint64_t(x.GetSize()), std::uint64_t(y.GetSize()), std::uint64_t(z.GetSize()), depth,
                          allowSubdivision);
}

// Without a filter set or cube filter nothing is rejected. This test comes before any splitting or
// collecting, so one rejection removes the box with everything in it.
bool qnvCollectTriangle::RejectedByPreTest(std::uint64_t i, std::uint64_t j, std::uint64_t k, std::uint64_t ni,
                                           std::uint64_t nj, std::uint64_t nk) const
{
    const qnTriangulationFilter* filters = builder.GetFilterSet();
    return filters != nullptr && filters->cubeFilter && !filters->cubeFilter->PreTest(i, j, k, ni, nj, nk);
}

// The second filter stage, asked just before a cell is built.
bool qnvCollectTriangle::RejectedByTest(std::uint64_t i, std::uint64_t j, std::uint64_t k, std::uint64_t ni,
                                        std::uint64_t nj, std::uint64_t nk) const
{
    const qnTriangulationFilter* filters = builder.GetFilterSet();
    return filters != nullptr && filters->cubeFilter && !filters->cubeFilter->Test(i, j, k, ni, nj, nk);
}

bool qnvCollectTriangle::TooLarge(std::uint64_t ni, std::uint64_t nj, std::uint64_t nk) const
{
    return NeedsSubdivision(ni, nj, nk);
}

// Returns true when the box is finished, which includes being filtered out or empty, and false
// when it could not be triangulated as it stands. The order matters: the filter's first test,
// splitting, collecting the edge vertices, then the second test and the cell itself.
bool qnvCollectTriangle::TriangulateBox(std::uint64_t i, std::uint64_t j, std::uint64_t k, std::uint64_t ni,
                                        std::uint64_t nj, std::uint64_t nk, std::uint64_t depth,
                                        bool allowSubdivision)
{
    if (fullResolution)
        decimation = false;
    if (RejectedByPreTest(i, j, k, ni, nj, nk))
        return true;
    if (allowSubdivision)
    {
        if (initialStock)
        {
            const RangeI r[3] = {RangeI(std::int32_t(i), std::int32_t(i + ni)),
                                 RangeI(std::int32_t(j), std::int32_t(j + nj)),
                                 RangeI(std::int32_t(k), std::int32_t(k + nk))};
            RangeI m[3];
            GetInitialStockRanges(m);
            // The initial stock is split along the first axis where its own range lies within the
            // box: a box from 0 to 16 with stock from 4 to 12 qualifies. A box one cell wide is
            // not split along that axis.
            for (int axis = 0; axis < 3; ++axis)
                if (r[axis].GetSize() > 1 && r[axis].begin < r[axis].end && m[axis].begin >= r[axis].begin &&
                    m[axis].end <= r[axis].end)
                    return SubdivideMaxInitialized(axis, r[0], r[1], r[2]);
        }
        // With decimation off the box is split whatever the test says: skip it.
        else if (NeedsSubdivision(ni, nj, nk) && (!decimation || NeedsRefinement(i, j, k, ni, nj, nk)))
            return Subdivide(i, j, k, ni, nj, nk, depth);
    }
    ClearEdgeLists();
    const std::uint64_t n = CollectEdgeVertices(i, j, k, ni, nj, nk, edgeLists);
    // Two vertices on a large box are not built directly. The box is split, or reported as failed
    // if the caller has ruled out subdivision.
    if (n == 2 && TooLarge(ni, nj, nk))
        return allowSubdivision ? Subdivide(i, j, k, ni, nj, nk, depth) : false;
    // Comes before the vertex count is judged, so with wire skipping even a box without edge
    // vertices goes on to the columns.
    if (!initialStock && wireSkipping)
        return SubdivideColumns(i, j, k, ni, nj, nk);
    // No vertices means nothing to build, which is success; a single one cannot bound a surface
    // and is reported as failure.
    if (n < 2)
        return n == 0;
    if (RejectedByTest(i, j, k, ni, nj, nk))
        return true;
    return BuildCell(i, j, k, ni, nj, nk, std::max(ni, std::max(nj, nk)));
}

// The level is the sub-volume size over the divisor: 16 with divisor 4 gives 4. A zero divisor
// gives level 0 instead of a division by zero.
bool qnvCollectTriangle::BuildCell(std::uint64_t i, std::uint64_t j, std::uint64_t k, std::uint64_t ni,
                                   std::uint64_t nj, std::uint64_t nk, std::uint64_t divisor)
{
    Brenvik::CellBox box;
    GetBoxCorners(i, j, k, ni, nj, nk, box.min, box.max);
    builder.level = divisor == 0 ? 0u : subVolumeSize / divisor;
    return builder.BuildCubeTriangles(box, edgeLists, localSimulationList.get());
}

// Builds the box as one cell without subdivision or a check on the vertex count. The level follows
// from the first side length alone, whereas TriangulateBox uses the longest side.
bool qnvCollectTriangle::TriangulateBoxDirect(std::uint64_t i, std::uint64_t j, std::uint64_t k, std::uint64_t ni,
                                              std::uint64_t nj, std::uint64_t nk)
{
    if (RejectedByTest(i, j, k, ni, nj, nk))
        return true;
    ClearEdgeLists();
    CollectEdgeVertices(i, j, k, ni, nj, nk, edgeLists);
    return BuildCell(i, j, k, ni, nj, nk, ni);
}

// Clearing releases the references but keeps the vectors' capacity for the next box.
void qnvCollectTriangle::ClearEdgeLists()
{
    for (std::vector<Brenvik::VertexRef>& list : edgeLists)
        list.clear();
}

// Fills the twelve lists, four parallel edges for each direction, and returns the number of
// vertices left after cancellation. The lists must be empty on entry: an old last vertex could
// cancel against a new one and upset the count.
std::uint64_t qnvCollectTriangle::CollectEdgeVertices(std::uint64_t i, std::uint64_t j, std::uint64_t k,
                                                      std::uint64_t ni, std::uint64_t nj, std::uint64_t nk,
                                                      Brenvik::EdgeVertexLists& lists)
{
    const std::uint64_t lo[3] = {i, j, k};
    const std::uint64_t hi[3] = {i + ni, j + nj, k + nk};
    ArdevalUtil::qnFieldCoordinateScaling scalings[3];
    workpiece->GetFieldScaling(scalings[0], scalings[1], scalings[2]);
    std::uint64_t count = 0;
    for (int d = 0; d < 3; ++d)
    {
        // Block d holds nails running along axis s and placed by g and h. For d = 0 they run along
        // z and are placed by x and y.
        const int s = (d + 2) % 3, g = d, h = (d + 1) % 3;
        // Slivers thinner than a cell on a fine field stay; 0.1 elsewhere.
        const float tolerance = std::min(kCancelTolerance, scalings[s].spacing);
        // The corners go round the face, and this order fixes the edge number 4 * d + e that is
        // stored with the vertex.
        const std::uint64_t corners[4][2] = {{lo[g], lo[h]}, {hi[g], lo[h]}, {hi[g], hi[h]}, {lo[g], hi[h]}};
        for (int e = 0; e < 4; ++e)
        {
            std::vector<Brenvik::VertexRef>& list = lists[std::size_t(4 * d + e)];
            const qnvNailPoint* first = nullptr;
            const qnvNailPoint* last = nullptr;
            std::shared_ptr<const qnEdgeVertexConstRef::Storage> owner;
            if (!initialStock)
            {
                const qnCachedSubvolume::DirectionBlock& block = cachedElements->GetBlock(d);
                // Nails are stored row by row relative to the sub-volume's start: with 17 nails
                // per side, an offset of 3 along g and 2 along h gives 2 * 17 + 3 = 37.
                const std::uint64_t position =
                    (corners[e][1] - start[h]) * std::uint64_t(block.nailsPerSide) + (corners[e][0] - start[g]);
                if (position >= block.nails.size())
                    throw std::out_of_range("vector::at out of range");
                const qnCachedSubvolume::Points& nail = block.nails[position];
                // These pointers lead straight into the cache and the owner stays empty, so
                // cachedElements has to outlive the edge lists.
                first = nail.data();
                last = first + nail.size();
            }
            else
            {
                m_direct.clear();
                // Carries the running id into the call and back, so that the next edge continues
                // the numbering.
                std::atomic<std::uint64_t> counter{static_cast<std::uint32_t>(builder.nextLocalId)};
                workpiece->CollectNailPoints(s, std::int32_t(corners[e][0]), std::int32_t(corners[e][1]),
                                             std::int32_t(lo[s]), std::int32_t(hi[s]), m_direct, counter,
                                             localSimulationList.get());
                builder.nextLocalId = static_cast<std::int32_t>(counter.load());
                if (m_direct.empty())
                    continue;
                // m_direct is reused for the next edge, so the points are copied into storage that
                // the vertex references share and keep alive.
                auto storage = std::make_shared<qnEdgeVertexConstRef::Storage>(m_direct);
                first = storage->data();
                last = first + storage->size();
                owner = std::move(storage);
            }
            // Takes the cells from lo up to but not including hi. With 4 and 8 these are cells 4
            // to 7, and a point in cell 8 falls to the neighbouring box.
            const qnvNailPoint* from = std::lower_bound(first, last, std::int64_t(lo[s]), CellLess());
            const qnvNailPoint* to = std::lower_bound(from, last, std::int64_t(hi[s]), CellLess());
            for (const qnvNailPoint* p = from; p != to; ++p)
            {
                // A point within the tolerance of its predecessor on all three axes removes both,
                // which keeps entries and exits paired. With tolerance 0.1, points at 1.0, 1.05
                // and 2.0 leave just 2.0. The next point is then compared with the one before the
                // removed pair.
                if (!list.empty())
                {
                    const float* q = list.back().vertex->position;
                    if (std::fabs(p->position[0] - q[0]) <= tolerance &&
                        std::fabs(p->position[1] - q[1]) <= tolerance &&
                        std::fabs(p->position[2] - q[2]) <= tolerance)
                    {
                        list.pop_back();
                        --count;
                        continue;
                    }
                }
                list.emplace_back(p, 4 * d + e, owner);
                ++count;
            }
        }
    }
    return count;
}

void qnvCollectTriangle::GetBoxCorners(std::uint64_t i, std::uint64_t j, std::uint64_t k, std::uint64_t ni,
                                       std::uint64_t nj, std::uint64_t nk, float (&min)[3], float (&max)[3]) const
{
    ArdevalUtil::qnFieldCoordinateScaling s[3];
    workpiece->GetFieldScaling(s[0], s[1], s[2]);
    const std::uint64_t first[3] = {i, j, k}, length[3] = {ni, nj, nk};
    for (int a = 0; a < 3; ++a)
    {
        min[a] = s[a].origin + static_cast<float>(first[a]) * s[a].spacing;
        // Computed from the summed index, not from min, so that a neighbouring box starting there
        // gets exactly the same float. With origin -10, spacing 0.5, first 4 and length 8, the box
        // runs from -8 to -4.
        max[a] = s[a].origin + static_cast<float>(first[a] + length[a]) * s[a].spacing;
    }
}

// Gathers the triangle vertices lying on grid lines of the sub-volume's border. The table is
// cleared before the early return, so entries from an earlier sub-volume do not remain.
void qnvCollectTriangle::FillVertexSet()
{
    using Table = Brenvik::BuildCubeTrianglesTriangleList::VertexTable;
    Brenvik::BuildCubeTrianglesTriangleList& list = builder.GetTriangleList();
    Table& table = list.GetVertexTable();
    table.clear();
    if (workpiece == nullptr || subVolumeSize == 0)
        return;
    ArdevalUtil::qnFieldCoordinateScaling s[3];
    workpiece->GetFieldScaling(s[0], s[1], s[2]);
    const std::int64_t n = static_cast<std::int64_t>(subVolumeSize);
    const std::int64_t unit = static_cast<std::int64_t>(std::max<std::uint64_t>(size, 1u));
    // Rounds to the nearest grid index, as a coordinate computed in float may fall slightly short
    // of its grid line.
    const auto node = [&](int axis, float c)
    { return static_cast<std::int64_t>(std::lround((c - s[axis].origin) / s[axis].spacing)); };
    for (const Brenvik::CubeTriangle& t : list.GetTriangles())
        for (const Brenvik::CubeTriangleVertex& v : t.vertices)
        {
            // Skips vertices without a key and those not assigned to one of the twelve box edges.
            if (v.key == 0 || v.SideEdge() < 0 || v.SideEdge() >= 12)
                continue;
            // The low two bits of the key give the axis the vertex's edge runs along; the value 3
            // names no axis and is skipped.
            const int axis = static_cast<int>(v.key & 3u);
            if (axis > 2)
                continue;
            const int a1 = (axis + 1) % 3, a2 = (axis + 2) % 3;
            const std::int64_t c1 = node(a1, v.position[a1]) - std::int64_t(start[a1]);
            const std::int64_t c2 = node(a2, v.position[a2]) - std::int64_t(start[a2]);
            // The edge lies on the border if either cross coordinate is at the first or last grid
            // line. With n = 16 that means 0 or 16, while (5, 7) is interior.
            const bool onBorder = c1 == 0 || c1 == n || c2 == 0 || c2 == n;
            if (!onBorder)
                continue;
            Brenvik::EdgeVertexEntry entry;
            entry.key = v.key;
            // The entry is found by axis, the two cross coordinates and the cell along the axis.
            // Prepare gives size and subVolumeSize the same value, in which case the scaling
            // leaves the coordinates unchanged.
            entry.entryKey = {axis, std::int32_t(c1 * unit / n), std::int32_t(c2 * unit / n),
                              ArdevalUtil::qnFieldCoordinateScaling::GetFloorIndex(v.position[axis],
                                                                                   s[axis].spacing,
                                                                                   s[axis].origin)};
            std::copy(v.position, v.position + 3, entry.position);
            table.insert(entry);
        }
}
} // namespace Ardeval
