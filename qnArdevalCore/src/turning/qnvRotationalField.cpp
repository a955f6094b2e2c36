/*
 * Keeps the half section of a turned part as two crossing sets of nails, one standing along the
 * axis and running over radii, the other stacked by radius and running along the axis. A nail is a
 * height-sorted list of surface points, read in pairs as entry and exit of material. Box queries
 * either subtract the material of the nails concerned directly or use free intervals cached per
 * group of nails. The caches are refreshed on demand, so code that edits a nail must mark it
 * changed in the group table, or later queries answer from old data.
 */
#include <qnArdevalCore/turning/qnvRotationalField.h>

#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/rendering/SubtractIntervalFromNail.h>
#include <qnArdevalCore/stock/qnvGridIndex.h>
#include <qnArdevalCore/stock/qnvNailGroupField2d.h>
#include <qnArdevalCore/turning/qnvProfileBoxMaterialTests.h>
#include <qnArdevalCore/chunks/qnvChunkGroupFields.h>
#include <qnArdevalCore/diagnostics/qnvBenchmarkTimers.h>
#include <qnArdevalCore/triangulation/qnvNailTriangulation2d.h>

#include <misc/qnException.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace Ardeval
{
namespace
{
constexpr float kFloatMax = std::numeric_limits<float>::max();

[[noreturn]] void ThrowIndexOutOfRange()
{
    throw misc::qnException(0, L"Index for 1d-dexelfield is out of range!");
}

void ResetToFull(qnvIntervalList& list)
{
    // One interval over the whole float range means that nothing is occupied yet; material is then
    // cut out of it.
    list.assign(1, std::make_pair(-kFloatMax, kFloatMax));
}

// The nails [first, end) whose positions lie in [lo, hi]; a NaN bound takes
// the whole field.
void NailRangeOf(const ArdevalUtil::qnFieldCoordinateScaling& s, float lo, float hi, std::int64_t& first,
                 std::int64_t& end)
{
    // Rounding inward keeps just the nails inside the bounds: with origin 0 and spacing 0.5, 1.2
    // to 2.6 gives nails 3, 4 and 5, so end is 6. A box between two neighbouring nails gives an
    // empty range.
    first = std::max<std::int64_t>(0, gridindex::CeilIndex(gridindex::Quotient(lo, s.origin, s.spacing), 0));
    end = std::min<std::int64_t>(
        s.count, gridindex::FloorIndex(gridindex::Quotient(hi, s.origin, s.spacing), s.count) + 1);
}

void SubtractMaterial(qnvIntervalList& list, const qnvSurfaceElementList& nail, float baseOffset)
{
    const std::size_t n = nail.size();
    // Testing k + 1 < n copes with an empty nail and skips a last point that has no partner.
    // Adding baseOffset turns heights into coordinates; an offset of 0 leaves the result in
    // heights.
    for (std::size_t k = 0; k + 1 < n; k += 2)
        SubtractIntervalFromNail(list, baseOffset + nail[k].height, baseOffset + nail[k + 1].height);
}
} // namespace

// ---------------------------------------------------------------- full nails

bool qnvDexelfield_BoundedInitPolicy::IsInitialNail(const qnvSurfaceElementList& nail) const
{
    // Exact comparison works because MakeInitialNail stores these same min and max values. Other
    // vertex data is not compared, so a nail that matches keeps what it has.
    if (nail.size() != 2)
        return false;
    const float* entry = nail[0].vertexData.normal;
    const float* exit = nail[1].vertexData.normal;
    return nail[0].height == min && nail[1].height == max && entry[0] == 0.0f && entry[1] == 0.0f &&
           entry[2] == -1.0f && exit[0] == 0.0f && exit[1] == 0.0f && exit[2] == 1.0f;
}

void qnvDexelfield_BoundedInitPolicy::MakeInitialNail(qnvSurfaceElementList& nail) const
{
    nail.clear();
    nail.push_back(MakePlainSurfaceElement(min, -1.0f));
    nail.push_back(MakePlainSurfaceElement(max, 1.0f));
}

void qnvDexelfield_BoundedInitPolicy::ApplyToNails(qnvTDexelField1d& field) const
{
    // Lists that survive the resize are reused and new slots start out null. After the loop each
    // slot owns a list holding one full span, which is why GetNail can dereference without a null
    // check.
    field.nails.resize(static_cast<std::size_t>(std::max(field.scaling.count, 0)));
    for (std::unique_ptr<qnvSurfaceElementList>& nail : field.nails)
    {
        if (nail == nullptr)
            nail = std::make_unique<qnvSurfaceElementList>();
        if (!IsInitialNail(*nail))
            MakeInitialNail(*nail);
    }
    // A table made for another grid cannot follow the new array.
    if (field.groupTable != nullptr && field.groupTable->scaling != field.scaling)
        field.groupTable =
            std::make_unique<GroupTable>(field.scaling, field.baseOffset, &field.nails, field.groupTable->groupSize);
    if (field.groupTable != nullptr)
        field.groupTable->MarkAllChanged();
}

// ---------------------------------------------------------------- group table

GroupTable::GroupTable(const ArdevalUtil::qnFieldCoordinateScaling& s, float offset, const Nails* fieldNails)
    : GroupTable(s, offset, fieldNails, qnvNailGroupLayout::GetGroupSize())
{
}

GroupTable::GroupTable(const ArdevalUtil::qnFieldCoordinateScaling& s, float offset, const Nails* fieldNails,
                       std::int32_t size)
    : scaling(s), groupSize(std::max(size, 1)), baseOffset(offset), nails(fieldNails)
{
    const std::int64_t count = std::max(s.count, 0);
    // Rounds up so that a partly filled last group counts: 100 nails in groups of 16 make 7
    // groups. coveredLength then spans 112 nail steps, more than the field itself.
    groupCount = static_cast<std::int32_t>((count + groupSize - 1) / groupSize);
    groupLength = static_cast<float>(groupSize) * s.spacing;
    coveredLength = static_cast<float>(groupCount) * groupLength;
    groups.resize(static_cast<std::size_t>(groupCount));
}

void GroupTable::MarkAllChanged()
{
    for (Group& g : groups)
        g.changed = 1;
}

// Returns the group's free intervals, rebuilding them first if a nail was marked changed. The
// material of all nails in the group is cut from one list, so what remains is free on every one of
// them. The intervals are in heights, without the base offset. A query may therefore write to the
// cache and is no pure read.
const GroupTable::Group& GroupTable::GetCurrentGroup(std::int32_t g)
{
    Group& group = groups[static_cast<std::size_t>(g)];
    if (group.changed != 0)
    {
        ResetToFull(group.freeIntervals);
        const std::int64_t first = std::int64_t(g) * groupSize;
        const std::int64_t end = std::min<std::int64_t>(first + groupSize, std::int64_t(nails->size()));
        for (std::int64_t k = first; k < end; ++k)
            SubtractMaterial(group.freeIntervals, *(*nails)[static_cast<std::size_t>(k)], 0.0f);
        refreshedNails += static_cast<std::uint64_t>(std::max<std::int64_t>(end - first, 0));
        group.changed = 0;
    }
    return group;
}

bool GroupTable::IsBoxFree(const cadcam::qn2dBoundingBox<float>& box)
{
    std::int64_t first, end;
    NailRangeOf(scaling, box.min.x, box.max.x, first, end);
    if (first >= end)
        return true;
    // The caches hold heights; the box holds coordinates along the nail.
    const float lo = box.min.y - baseOffset, hi = box.max.y - baseOffset;
    // Whole groups are tested, so false can stem from a nail beside the box. With groups of 16,
    // nails 20 to 40 touch groups 1 and 2, which hold nails 16 to 47. A true result holds for each
    // nail in the box.
    const std::int64_t lastGroup = std::min<std::int64_t>((end - 1) / groupSize, groupCount - 1);
    for (std::int64_t g = first / groupSize; g <= lastGroup; ++g)
    {
        if (!ContainsRange(GetCurrentGroup(static_cast<std::int32_t>(g)).freeIntervals, lo, hi))
            return false;
    }
    return true;
}

bool GroupTable::IsRangeFree(float a0, float b0, float a1, float b1)
{
    // Rounds outward, unlike IsBoxFree, so the nails on either side of the range count too. With
    // groups of 16, positions 20.3 to 40.2 become 20 and 41, giving groups 1 to 3. The limits are
    // then clamped to the existing groups.
    const std::int64_t first = std::max<std::int64_t>(
        0, gridindex::FloorDiv(gridindex::FloorIndex(gridindex::Quotient(a0, scaling.origin, scaling.spacing), INT32_MIN),
                               groupSize));
    const std::int64_t end = std::min<std::int64_t>(
        groupCount,
        gridindex::CeilDiv(gridindex::CeilIndex(gridindex::Quotient(a1, scaling.origin, scaling.spacing), INT32_MAX),
                           groupSize) +
            1);
    for (std::int64_t g = first; g < end; ++g)
        if (!ContainsRange(GetCurrentGroup(static_cast<std::int32_t>(g)).freeIntervals, b0 - baseOffset,
                           b1 - baseOffset))
            return false;
    return true;
}

// ---------------------------------------------------------------- 1-D field

qnvTDexelField1d::qnvTDexelField1d(const ArdevalUtil::qnFieldCoordinateScaling& s, float offset,
                                   const qnvDexelfield_BoundedInitPolicy& range)
    : policy(range)
{
    if (s.count < 0)
        throw misc::qnException(0, L"Negative nail count in qnvTDexelField1d!");
    scaling = s;
    baseOffset = offset;
    // The scaling has to be set before this call, which takes the nail count from it. The table is
    // made last and keeps the address of the nails array, which ties it to this object.
    policy.ApplyToNails(*this);
    groupTable = std::make_unique<GroupTable>(scaling, baseOffset, &nails);
}

qnvTDexelField1d::~qnvTDexelField1d()
{
    // Nails first, then the table, then the array.
    for (std::unique_ptr<qnvSurfaceElementList>& nail : nails)
        nail.reset();
    groupTable.reset();
}

// Hands out the list itself. Whoever changes it must also call MarkNailChanged on the group table
// for this index.
qnvSurfaceElementList& qnvTDexelField1d::GetNail(std::int64_t k)
{
    if (k < 0 || k >= std::int64_t(nails.size()))
        ThrowIndexOutOfRange();
    return *nails[static_cast<std::size_t>(k)];
}

const qnvSurfaceElementList& qnvTDexelField1d::GetNail(std::int64_t k) const
{
    if (k < 0 || k >= std::int64_t(nails.size()))
        ThrowIndexOutOfRange();
    return *nails[static_cast<std::size_t>(k)];
}

void qnvTDexelField1d::ClearNails()
{
    // The lists stay allocated but empty, which means no material at all, unlike the full span set
    // by the init policy.
    for (std::unique_ptr<qnvSurfaceElementList>& nail : nails)
        nail->clear();
    groupTable->MarkAllChanged();
}

// Yields two lists for the nails inside the box: coordinates along the nails that are free on all
// of them, and positions across the nails that they do not cover. With no nail in the box, both
// lists stay completely free. It reads the nails directly, so the result does not depend on change
// marks.
void qnvTDexelField1d::GetFreeIntervals(const cadcam::qn2dBoundingBox<float>& box, qnvIntervalList& freeList,
                                        qnvIntervalList& uncoveredList) const
{
    ResetToFull(freeList);
    ResetToFull(uncoveredList);
    std::int64_t first, end;
    NailRangeOf(scaling, box.min.x, box.max.x, first, end);
    if (first >= end)
        return;
    // The covered stretch reaches one spacing past the last nail: nails 3 to 5 with origin 0 and
    // spacing 0.5 cover 1.5 to 3.0.
    SubtractIntervalFromNail(uncoveredList, float(first) * scaling.spacing + scaling.origin,
                             float(end) * scaling.spacing + scaling.origin);
    for (std::int64_t k = first; k < end; ++k)
        SubtractMaterial(freeList, GetNail(k), baseOffset);
}

// ---------------------------------------------------------------- rotational field

qnvRotationalField::qnvRotationalField(const ArdevalUtil::qnFieldCoordinateScaling& axialScaling,
                                       float radialNailsBaseOffset,
                                       const ArdevalUtil::qnFieldCoordinateScaling& radialScaling,
                                       float axialNailsBaseOffset)
{
    // The scalings cross over: nails placed on the axial grid are filled over the radial extent,
    // and those on the radial grid over the axial extent.
    const float r0 = radialScaling.origin, r1 = radialScaling.origin + radialScaling.length;
    const float a0 = axialScaling.origin, a1 = axialScaling.origin + axialScaling.length;
    radialNails = std::make_unique<qnvTDexelField1d>(axialScaling, radialNailsBaseOffset,
                                                     qnvDexelfield_BoundedInitPolicy{r0, r1});
    axialNails = std::make_unique<qnvTDexelField1d>(radialScaling, axialNailsBaseOffset,
                                                    qnvDexelfield_BoundedInitPolicy{a0, a1});
    profileBox.min.Set(std::min(a0, a1), std::min(r0, r1));
    profileBox.max.Set(std::max(a0, a1), std::max(r0, r1));
    ClipToPositiveRadius();
}

std::pair<ArdevalUtil::qnFieldCoordinateScaling, ArdevalUtil::qnFieldCoordinateScaling>
qnvRotationalField::GetScalings() const
{
    return {radialNails->scaling, axialNails->scaling};
}

cadcam::qn2dBoundingBox<float> qnvRotationalField::ComputeMaterialBox() const
{
    cadcam::qn2dBoundingBox<float> box;
    const qnvTDexelField1d& radial = *radialNails;
    for (std::int32_t k = 0; k < radial.GetCount(); ++k)
    {
        const qnvSurfaceElementList& nail = *radial.nails[static_cast<std::size_t>(k)];
        if (nail.empty())
            continue;
        // With points sorted by height, the first and last give the nail's extremes. Both fields
        // contribute, since each knows its surface exactly only along its own nails.
        const float p = radial.scaling.GetCoordinate(k);
        box.AddPoint(cadcam::qnTPoint2d<float>(p, radial.baseOffset + nail.front().height));
        box.AddPoint(cadcam::qnTPoint2d<float>(p, radial.baseOffset + nail.back().height));
    }
    const qnvTDexelField1d& axial = *axialNails;
    for (std::int32_t k = 0; k < axial.GetCount(); ++k)
    {
        const qnvSurfaceElementList& nail = *axial.nails[static_cast<std::size_t>(k)];
        if (nail.empty())
            continue;
        const float r = axial.scaling.GetCoordinate(k);
        box.AddPoint(cadcam::qnTPoint2d<float>(axial.baseOffset + nail.front().height, r));
        box.AddPoint(cadcam::qnTPoint2d<float>(axial.baseOffset + nail.back().height, r));
    }
    return box;
}

// Removes material at or below the axis from both fields. It must run after both exist, and it
// marks what it changes so that the group caches follow.
void qnvRotationalField::ClipToPositiveRadius()
{
    const float b = radialNails->baseOffset;
    const ArdevalUtil::qnFieldCoordinateScaling& radial = axialNails->scaling;
    // The offset b cancels out, leaving the grid index of radius 0. With origin -1 and spacing 0.5
    // it is 2, so the nails at radii -1, -0.5 and 0 are emptied. A grid starting above 0 gives a
    // negative index, and the loop does nothing.
    const std::int64_t r0 =
        ArdevalUtil::qnFieldCoordinateScaling::GetFloorIndex(0.0f - b, radial.spacing, radial.origin - b);
    for (std::int64_t k = 0; k <= r0; ++k)
    {
        axialNails->GetNail(k).clear();
        axialNails->groupTable->MarkNailChanged(k);
    }
    // On the radial nails, radius 0 sits at height -b.
    for (std::unique_ptr<qnvSurfaceElementList>& nail : radialNails->nails)
        nail->ClipBelow(0.0f - b);
    radialNails->groupTable->MarkAllChanged();
}

void qnvRotationalField::ClearNails()
{
    radialNails->ClearNails();
    axialNails->ClearNails();
}

// ---------------------------------------------------------------- profile-box tests

bool ContainsRange(const qnvIntervalList& list, float lo, float hi)
{
    const auto firstEndingAtOrAbove = [&list](float v)
    {
        return std::find_if(list.begin(), list.end(), [v](const std::pair<float, float>& p) { return p.second >= v; });
    };
    // A range of almost no width is tested as a point, so rounding that puts hi slightly below lo
    // does not make it fail.
    if (std::fabs(lo - hi) <= 1e-6f)
    {
        const auto p = firstEndingAtOrAbove(lo);
        return p != list.end() && p->first <= lo;
    }
    if (hi < lo)
        return false;
    const auto p = firstEndingAtOrAbove(hi);
    return p != list.end() && p->first <= lo;
}

namespace
{
// Swaps the axes for the axial nails, whose positions are radii and whose heights run along the
// axis. It also puts the corners in order.
cadcam::qn2dBoundingBox<float> Transposed(const cadcam::qn2dBoundingBox<float>& box)
{
    cadcam::qn2dBoundingBox<float> t;
    t.min.Set(std::min(box.min.y, box.max.y), std::min(box.min.x, box.max.x));
    t.max.Set(std::max(box.min.y, box.max.y), std::max(box.min.x, box.max.x));
    return t;
}
} // namespace

bool CheckProfileBoxAgainstRotationalField(const cadcam::qn2dBoundingBox<float>& box,
                                           const qnvRotationalField& field)
{
    qnvIntervalList freeRadii, uncoveredAxial, freeAxial, uncoveredRadii;
    field.radialNails->GetFreeIntervals(box, freeRadii, uncoveredAxial);
    field.axialNails->GetFreeIntervals(Transposed(box), freeAxial, uncoveredRadii);
    // Either answer clears the radial side: the box's radii are free on all nails it spans, or no
    // nail covers its axial range. The axial side must agree as well, since thin material can slip
    // between the nails of one field.
    const bool radialClear = ContainsRange(freeRadii, box.min.y, box.max.y) ||
                             ContainsRange(uncoveredAxial, box.min.x, box.max.x);
    if (!radialClear)
        return false;
    return ContainsRange(freeAxial, box.min.x, box.max.x) || ContainsRange(uncoveredRadii, box.min.y, box.max.y);
}

// Decides from the group caches where possible. It may report a collision for a box that the
// nail-by-nail test finds free. The field is not const because stale groups are rebuilt on the
// way.
bool QuickCheckProfileBoxAgainstRotationalField(const cadcam::qn2dBoundingBox<float>& box,
                                                qnvRotationalField& field)
{
    const cadcam::qn2dBoundingBox<float>& extent = field.profileBox;
    // A box that merely touches the extent is still tested against the nails.
    if (box.min.x > extent.max.x || extent.min.x > box.max.x || box.min.y > extent.max.y ||
        extent.min.y > box.max.y)
        return true;
    return field.radialNails->groupTable->IsBoxFree(box) && field.axialNails->groupTable->IsBoxFree(Transposed(box));
}

cadcam::qnTPoint2d<float> ToAxialRadial(const cadcam::qnTPoint3d<float>& point)
{
    // The x axis is the turning axis, so (7, 3, 4) becomes axial 7 and radius 5.
    return cadcam::qnTPoint2d<float>(point.x, std::sqrt(point.y * point.y + point.z * point.z));
}

void qnvRotationalField::Triangulate(const std::array<std::int32_t, 4>& window, std::uint32_t colour,
                                     float smoothness, Brenvik::BuildCubeTrianglesEdgeList& edges,
                                     Brenvik::BuildCubeTrianglesTriangleList& triangles)
{
    const qnvProfileTimer timer("Triangulate");
    const std::array<ArdevalUtil::qnFieldCoordinateScaling, 3> axes = GetRotationalAxisScalings(*this);
    qnvNailTriangulation2d::SectionContext2d context;
    for (int a = 0; a < 3; ++a)
        context.scalings.Get(a) = axes[std::size_t(a)];
    qnvNailNeighbours::CellRange box;
    // The window holds begin and end along the axis, then begin and end along the radius. Both are
    // cut to the grid, and the axis between them is limited to a single layer.
    box[0] = RangeI(std::max(window[0], 0), std::min(window[1], axes[0].count));
    box[1] = RangeI(0, std::min(1, axes[1].count));
    box[2] = RangeI(std::max(window[2], 0), std::min(window[3], axes[2].count));
    context.box = box;
    context.d = 1;
    context.p = 2;
    context.q = 0;
    context.planeCoordinate = 0.0f;
    const float sp = axes[2].spacing, sq = axes[0].spacing;
    // This is the diagonal of one grid cell: spacings 0.3 and 0.4 give 0.5.
    context.cornerLimit = std::sqrt(sp * sp + sq * sq);
    context.smoothness = smoothness;
    context.colour = colour;
    const qnvUniformNailModelAdapter<qnvRotationalField> adapter(*this);
    context.offsets = adapter.GetOffsets();
    context.cornerNail = adapter.GetConstNailFastButUnsafe(2, box[0].begin, box[1].begin);
    qnvNailNeighbours::NailPointLinker linker;
    linker.walkFlags[1] = true;
    {
        const qnvProfileTimer linking("nailPointLinking");
        // Linking fills the linker that TriangulateSection reads, so it has to come first.
        qnvNailNeighbours::LinkNailsInSubVolume(linker, *this, box, nullptr);
    }
    qnvNailTriangulation2d::TriangulateSection(linker, context, edges, triangles);
}
} // namespace Ardeval
