#pragma once
// The nail-point linker of one sub-volume: it collects the end points of
// the material intervals on the nails of the sub-volume's nail ranges,
// indexes them by cell and nail direction, marks on a grid of sections
// which edges carry points, and links every point to its partner in each of
// the four sections around it (the vocabulary is in
// qnvNailPointReference.h). Sections reaching past the last nail of a range
// stay unlinked; the walk flags complete those links of one section normal
// by walking along the nails outside the sub-volume.
//
// Linking heals: with "HealNew" on, a section with an odd point count has
// the three nails through its far corner made to agree (the three-direction
// and the rotational stock); on the three-direction stock a failed local
// heal ends the first pass, the cell healer's nail pass runs over the
// sub-volume (holding the stock's heal lock) and everything is linked again.
// The linker therefore changes the stock's nails while it links, and its
// references point into them: they are valid until the stock changes.
//
// Storage (the bucket array of the nail-point set, the section grid, the
// matched-point scratch) lives in the linker and is reused by the next link,
// so linking a sub-volume again allocates nothing per point. A linker is used
// by one thread at a time; copying one gives a fresh empty linker.
//
// Warnings go to the engine log only while "ShowDebugMessages" is on and
// never stop the linking; the helpers' exceptions pass to the caller with
// partial results left in the linker.
#include <qnArdevalCore/triangulation/qnvNailPointReference.h>

#include <qnArdevalGeom/RangeI.h>
#include <misc/qnAutoPointer.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace Ardeval
{
class qnvMoveListView;
class qnvRotationalField;

namespace qnvNailNeighbours
{
class NailLinks;

// Nail-index ranges, half-open, in the order X, Y, Z.
using CellRange = std::array<RangeI, 3>;

struct SectionEntry
{
    static constexpr std::uint8_t kSecondPoint = 16;
    static constexpr std::uint32_t kNoPoint = ~std::uint32_t(0);
    // Bit e: a point on edge e; bit 4: some edge received a second point.
    std::uint8_t flags = 0;
    // Points registered on the section's border.
    std::uint16_t count = 0;
    // The first two points the linker's marking pass met here: reference
    // index times 4 plus the edge, or kNoPoint. They name the entry's points
    // while it holds two points on two edges and nothing else marked or
    // unmarked it since; its section then links them without a lookup.
    std::uint32_t points[2] = {kNoPoint, kNoPoint};

    void ForgetPoints() { points[0] = points[1] = kNoPoint; }
};

// The sections of a cell box one wider than the ranges on each side, three
// per cell (one per normal), normal fastest, then z, y, x.
class SectionGrid
{
public:
    // Counts = range sizes + 2, origins = range begins - 1, all entries
    // clear (only the entries touched since the last Reset are cleared, and
    // those a change of counts adds are written).
    void Reset(const CellRange& ranges);
    // No entries, counts and origins 0. The cleared entries are kept aside
    // for the next Reset.
    void Clear();

    bool Holds(const std::int32_t cell[3]) const
    {
        return cell[0] >= x0 && cell[1] >= y0 && cell[2] >= z0 &&
               std::uint64_t(std::int64_t(cell[0]) - x0) < countX &&
               std::uint64_t(std::int64_t(cell[1]) - y0) < countY &&
               std::uint64_t(std::int64_t(cell[2]) - z0) < countZ;
    }
    std::size_t Index(int normal, const std::int32_t cell[3]) const
    {
        return static_cast<std::size_t>(
            ((std::uint64_t(std::int64_t(cell[0]) - x0) * countY + std::uint64_t(std::int64_t(cell[1]) - y0)) *
                 countZ +
             std::uint64_t(std::int64_t(cell[2]) - z0)) *
                3u +
            std::uint64_t(normal));
    }
    void Decode(std::size_t index, int& normal, std::int32_t cell[3]) const;
    // Registers a point on the edge of the section: its bit, or bit 4 when
    // the bit is already set; the count grows. Outside the grid nothing.
    // The entry's recorded points are forgotten.
    void Mark(int normal, const std::int32_t cell[3], int edge);

    std::uint64_t countX = 0;
    std::uint64_t countY = 0;
    std::uint64_t countZ = 0;
    std::int32_t x0 = 0;
    std::int32_t y0 = 0;
    std::int32_t z0 = 0;
    // floor((2^64 - 1) / count) of the counts Z and Y that Reset set, and
    // those counts: Decode divides by multiplying while they still hold.
    std::uint64_t reciprocalZ = 0;
    std::uint64_t reciprocalY = 0;
    std::uint64_t reciprocalOfZ = 0;
    std::uint64_t reciprocalOfY = 0;
    std::vector<SectionEntry> entries;
    // One bit per entry: set by Mark, so that the linking and the next Reset
    // visit only the entries marked since the last Reset, in index order.
    std::vector<std::uint64_t> touched;
    // The entries a local heal's moved points left or entered, in the grid:
    // the linking links again those its scan has passed.
    std::vector<std::size_t> moved;
    // A second array of entries, all clear: Reset and Clear swap it with
    // the entries so that the sizes a run alternates between (full
    // sub-volumes, the short last one of an axis, empty ones) are written
    // once, not at every change.
    std::vector<SectionEntry> spareEntries;
};

// The references of one key (cell, direction), adjacent in their bucket:
// first up to, not including, end.
struct NailPointRun
{
    NailPointReference* first = nullptr;
    NailPointReference* end = nullptr;

    bool IsEmpty() const { return first == end; }
};

// An intrusive hash multiset over references by (cell, direction), on a
// bucket array the caller keeps; the chain link is the reference's first
// member. A key already present takes the new reference right after its
// first equal one.
class NailPointSet
{
public:
    explicit NailPointSet(std::vector<NailPointReference*>& buckets) : m_buckets(&buckets) {}

    // Inline: every section's linking looks up its edges. One product per
    // coordinate, summed, and the high half folded onto the low bits the
    // buckets take; which bucket a key takes changes no result.
    static std::uint64_t Hash(const std::int32_t cell[3], std::int32_t direction)
    {
        const std::uint64_t h = std::uint64_t(std::uint32_t(cell[0])) * 0x9E3779B97F4A7C15ull +
                                std::uint64_t(std::uint32_t(cell[1])) * 0xC2B2AE3D27D4EB4Full +
                                std::uint64_t(std::uint32_t(cell[2])) * 0x165667B19E3779F9ull +
                                std::uint64_t(std::uint32_t(direction)) * 0x27D4EB2F165667C5ull;
        return h ^ (h >> 32);
    }

    void Insert(NailPointReference& reference);
    // False when the reference is not in the set.
    bool Erase(NailPointReference& reference);
    NailPointRun EqualRange(const std::int32_t cell[3], std::int32_t direction) const
    {
        NailPointRun run;
        run.first = run.end = Find(cell, direction);
        while (run.end != nullptr && run.end->HasKey(cell, direction))
            run.end = run.end->chainLink;
        return run;
    }
    // The first reference of the key, or null.
    NailPointReference* Find(const std::int32_t cell[3], std::int32_t direction) const
    {
        if (m_buckets->empty())
            return nullptr;
        NailPointReference* p = (*m_buckets)[BucketOf(cell, direction)];
        while (p != nullptr && !p->HasKey(cell, direction))
            p = p->chainLink;
        return p;
    }
    // Every bucket empty again and every chain link of the references null.
    void Clear(std::vector<NailPointReference>& references);

private:
    // The hash's low bits: any bucket count works, a power of two (as the
    // linker sizes them) uses every bucket.
    std::size_t BucketOf(const std::int32_t cell[3], std::int32_t direction) const
    {
        return static_cast<std::size_t>(Hash(cell, direction) & (m_buckets->size() - 1u));
    }
    std::vector<NailPointReference*>* m_buckets;
};

// One border point of a section while it is linked, in the section frame
// (u along q, v along p).
struct MatchedPoint
{
    float u = 0.0f;
    float v = 0.0f;
    float nu = 0.0f;
    float nv = 0.0f;
    float position[3] = {0.0f, 0.0f, 0.0f};
    float normal[3] = {0.0f, 0.0f, 0.0f};
    // The rectangle side of its edge: 0 bottom, 1 right, 2 top, 3 left.
    std::int32_t side = 0;
    // Walking the border counter-clockwise, material begins here.
    bool beginsMaterial = false;
    NailPointReference* reference = nullptr;
};

// The section rectangle [umin, umax] x [vmin, vmax].
struct SectionRectangle
{
    float umin = 0.0f;
    float vmin = 0.0f;
    float umax = 0.0f;
    float vmax = 0.0f;
};

// The length of the two tangent rays that meet between the points (the
// material-beginning one turned clockwise, the other counter-clockwise),
// plus their gap when the rectangle cut one short.
float ConnectionCost(const MatchedPoint& a, const MatchedPoint& b, const SectionRectangle& rectangle);
// Reorders the (even) points so that (0, 1), (2, 3), ... are the pairs of a
// minimum-cost non-crossing matching (exhaustive up to eight points, greedy
// beyond); the total cost.
float MatchPointsByMinimalCost(MatchedPoint* first, MatchedPoint* last, const SectionRectangle& rectangle);

class NailPointLinker
{
public:
    class CachedStorageBase
    {
    public:
        virtual ~CachedStorageBase() = default;
    };

    NailPointLinker();
    // Nothing is copied: sub-volume containers copy linkers only while they grow.
    NailPointLinker(const NailPointLinker&);
    // Makes this linker fresh and empty, as the copy constructor does.
    NailPointLinker& operator=(const NailPointLinker&);
    ~NailPointLinker();

    // The world position of a reference with the scalings and offsets of
    // the last link; before the first link "Accessing QN_NULL pointer".
    void GetNailPointPosition(const NailPointReference& reference, float out[3]) const;

    CellRange ranges;
    std::vector<NailPointReference> references;
    misc::qnAutoPointer<CachedStorageBase> storage;
    // Per section normal X, Y, Z: complete that normal's links across the
    // sub-volume border.
    bool walkFlags[3] = {false, false, false};
    std::unique_ptr<NailLinks> workspace;
};

class NailLinkerCachedStorage : public NailPointLinker::CachedStorageBase
{
public:
    std::vector<NailPointReference*> buckets;
    SectionGrid sectionGrid;
    qnvAxisScalings scalings;
    qnvAxisOffsets offsets;
    // The matched points of one section, reused across sections and links.
    std::vector<MatchedPoint> matchedPoints;
    // The height field's columns of a link: the index of each top, -1 none.
    std::vector<std::int32_t> columnTops;
};

// Links the nail points of the ranges; the move context (may be null) gives
// the point matcher the moves that cut the points. The rotational field
// links only the sections of normal Y, with its y range forced to [0, 1).
void LinkNailsInSubVolume(NailPointLinker& linker, qnvExtFieldWorkpiece& stock, const CellRange& ranges,
                          qnvMoveListView* moveContext);
void LinkNailsInSubVolume(NailPointLinker& linker, qnvFieldWorkpiece& stock, const CellRange& ranges,
                          qnvMoveListView* moveContext);
// The three-direction stock linked without changing its nails, for readers
// that hold the heal lock shared: true with the links LinkNailsInSubVolume
// makes when they need no heal; false, the links incomplete, at the first
// section or cell heal that linking would make.
bool LinkNailsInSubVolumeWithoutHealing(NailPointLinker& linker, qnvExtFieldWorkpiece& stock,
                                        const CellRange& ranges, qnvMoveListView* moveContext);
// The rotational field: the y range becomes [0, 1); one pass that never
// aborts, without the cell healer, with the exchanged X-nail normals, and
// only the walk of normal Y.
void LinkNailsInSubVolume(NailPointLinker& linker, qnvRotationalField& field, const CellRange& ranges,
                          qnvMoveListView* moveContext);

// The storage of the linker (created on first use).
NailLinkerCachedStorage& GetCachedStorage(NailPointLinker& linker);

// The pieces of linking, for the stock models' linkers and their tests.
// The linker's first pass over its references: sections marked.
void MarkSections(NailPointLinker& linker);
// The cell healer's nail pass over the linker's ranges (three-direction
// stock only), its statistics reset before and logged after; "Heal" is not
// consulted.
void HealSubVolumeCells(qnvExtFieldWorkpiece& stock, const CellRange& ranges);

// The nails through the section's far corner vertex made to agree, when
// they do not: true when the vertex was made consistent (the section may be
// linked), false when nothing could be done.
bool HealSectionLocally(const SectionEntry& entry, const std::int32_t cell[3], int normal, SectionGrid& grid,
                        NailPointSet& set, const qnvAxisScalings& scalings, const qnvAxisOffsets& offsets,
                        const qnvUniformNailModelAdapter<qnvExtFieldWorkpiece>& adapter,
                        const SurfaceSet& surfaces);
// Below: the highest index in the run of key (vertex - 1 along the
// direction, direction); above: the lowest in the run of key (vertex,
// direction); null when absent.
// The rotational field's instance: points move on their own nails.
bool HealSectionLocally(const SectionEntry& entry, const std::int32_t cell[3], int normal, SectionGrid& grid,
                        NailPointSet& set, const qnvAxisScalings& scalings, const qnvAxisOffsets& offsets,
                        const qnvUniformNailModelAdapter<qnvRotationalField>& adapter);
void FindPointsAroundVertex(const std::int32_t vertex[3], int direction, const NailPointSet& set,
                            NailPointReference*& below, NailPointReference*& above);

// Completes null links of the sections of the normal by walking along the
// nails outside the sub-volume (at most six steps).
void WalkAroundNailBorder(const qnvUniformNailModelAdapter<qnvExtFieldWorkpiece>& adapter, NailPointLinker& linker,
                          int normal, NailPointSet& set);
void WalkAroundNailBorder(const qnvUniformNailModelAdapter<qnvRotationalField>& adapter, NailPointLinker& linker,
                          int normal, NailPointSet& set);
} // namespace qnvNailNeighbours
} // namespace Ardeval
