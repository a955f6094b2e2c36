/*
 * Answers, for three kinds of stock, whether a sub-volume is uniform, using summaries of nail
 * groups instead of single nails. Each constructor sets up axes, group fields and a tolerance;
 * IsSubVolumeUniform then compares the sub-volume's extent along the nails with the group that
 * covers it. The answers rest on these summaries, so MarkGroupsChanged has to be told which
 * sub-volumes a change of the stock touched.
 */
#include <qnArdevalCore/chunks/qnvChunkGroupFields.h>

#include <qnArdevalCore/stock/qnvDexelFieldView.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvListSurface.h>
#include <qnArdevalCore/turning/qnvRotationalField.h>

#include <algorithm>
#include <cmath>

namespace Ardeval
{
namespace
{
using Scaling = ArdevalUtil::qnFieldCoordinateScaling;

// Sizes pass through here before use, because SubVolumeCount divides by them.
std::int32_t AtLeastOne(std::int32_t n)
{
    return n < 1 ? 1 : n;
}

// Sub-volumes along an axis of `count` nails: the last one may be shorter.
std::int64_t SubVolumeCount(const Scaling& axis, std::int32_t size)
{
    // A count of n nails bounds n - 1 cells, taken as at least one. With 21 nails and size 8, 20
    // cells give 3 sub-volumes, the last of 4 cells. The sum is formed in 64 bits.
    const std::int64_t cells = std::max<std::int64_t>(axis.count - 1, 1);
    return (cells + size - 1) / size;
}

// 1e-6 x the largest total length of the sub-volume grid.
float ChunkTolerance(const Scaling (&axes)[3], const qnvSubVolumeSizes& sizes)
{
    // Lengths count whole sub-volumes, even where the last is shorter: 3 of 8 cells at spacing 0.5
    // make 12, hence a tolerance of 1.2e-5.
    float largest = 0.0f;
    for (int a = 0; a < 3; ++a)
        largest = std::max(largest, static_cast<float>(SubVolumeCount(axes[a], sizes[a]) * sizes[a]) *
                                        std::fabs(axes[a].spacing));
    return 1e-6f * largest;
}

struct Extent
{
    float low;
    float high;
};

// Sub-volume k's extent along an axis, relative to the base offset, widened by t.
Extent ExtentAlong(const Scaling& axis, std::int32_t size, std::int32_t k, float base, float t)
{
    // With k 2, size 8, spacing 0.5, origin 1 and base 0, the extent runs from 9 to 13 before
    // widening. The product k * size is formed in 64 bits so that it cannot overflow.
    const float s = static_cast<float>(static_cast<std::int64_t>(k) * size) * axis.spacing + axis.origin - base;
    const float length = static_cast<float>(size) * axis.spacing;
    return {s - t, s + length + t};
}

// The extent must fit into one air interval or one material interval. Half air and half material
// fails, and the widening by the tolerance makes the test stricter at both ends.
bool PassesIntervalTest(const AirMaterialGroup& group, const Extent& e)
{
    return HasNailPointInRange(group.air, e.low, e.high) || HasNailPointInRange(group.material, e.low, e.high);
}

RangeI Clamped(const RangeI& r, std::int32_t count)
{
    return RangeI(std::max(r.begin, 0), std::min(r.end, count));
}
} // namespace

// True when a single interval covers the range from a to b. The intervals must be sorted and
// disjoint: the first one ending at or after b is then the sole candidate. With (0, 4) and (6, 9),
// the range 6.5 to 8 passes and 3 to 7 fails, because 6 lies above 3. An empty list gives false.
bool HasNailPointInRange(const qnvHeightIntervals& list, float a, float b)
{
    if (a > b)
        return false;
    // A range this short is treated as the single point a.
    if (std::fabs(static_cast<double>(a) - static_cast<double>(b)) <= 1e-6)
        b = a;
    const auto first = std::lower_bound(list.begin(), list.end(), b,
                                        [](const std::pair<float, float>& i, float x) { return i.second < x; });
    return first != list.end() && first->first <= a;
}

// ---------------------------------------------------------------- three-direction stock

ChunkGroupFields<qnvExtFieldWorkpiece>::ChunkGroupFields(qnvExtFieldWorkpiece& stock, const qnvSubVolumeSizes& sizes)
    : m_sizes{AtLeastOne(sizes[0]), AtLeastOne(sizes[1]), AtLeastOne(sizes[2])}
{
    const qnFieldCoordinateScaling3d axes = ModelAxesOf(stock);
    m_axes[0] = axes.x;
    m_axes[1] = axes.y;
    m_axes[2] = axes.z;
    for (int d = 0; d < 3; ++d)
    {
        const qnvListSurface& surface = stock.GetSurface(d);
        const int u = (d + 1) % 3, v = (d + 2) % 3;
        m_scalings[d][0] = surface.GetScalingU();
        m_scalings[d][1] = surface.GetScalingV();
        // Direction 2 is in use in both modes. An unused direction gets a scaling with no nails,
        // and IsSubVolumeUniform passes over a field whose group count is 0.
        const bool inUse = d == 2 || stock.IsAllDirections();
        const Scaling none(0, 1.0f, 0.0f, 0.0f);
        m_fields[d] = std::make_unique<Field>(
            qnvNailGroupLayout::Make(inUse ? m_scalings[d][0] : none, inUse ? m_scalings[d][1] : none, 1, 0,
                                     m_sizes[u], m_sizes[v]),
            &surface.GetCells(), surface.GetBaseOffset());
    }
    m_tolerance = ChunkTolerance(m_axes, m_sizes);
}

bool ChunkGroupFields<qnvExtFieldWorkpiece>::IsSubVolumeUniform(std::int32_t x, std::int32_t y, std::int32_t z)
{
    const std::int32_t index[3] = {x, y, z};
    for (int d = 0; d < 3; ++d)
    {
        Field& field = *m_fields[d];
        if (field.GetGroupCount() == 0)
            continue; // a direction not in use
        const int u = (d + 1) % 3, v = (d + 2) % 3;
        const qnvNailGroupLayout& layout = field.GetLayout();
        // A sub-volume outside the groups counts as not uniform, and GetCurrentGroup is not called
        // with such an index.
        if (index[u] < 0 || index[v] < 0 || index[u] >= layout.groupsPerRow || index[v] >= layout.groupsPerColumn)
            return false;
        // Each direction in use must pass by itself, and the first that fails settles the answer.
        const AirMaterialGroup& group = field.GetCurrentGroup(index[u], index[v]);
        if (!PassesIntervalTest(group, ExtentAlong(m_axes[d], m_sizes[d], index[d], field.GetBaseOffset(),
                                                   m_tolerance)))
            return false;
    }
    return true;
}

void ChunkGroupFields<qnvExtFieldWorkpiece>::MarkGroupsChanged(const qnvSubVolumeRanges& ranges)
{
    for (int d = 0; d < 3; ++d)
    {
        Field& field = *m_fields[d];
        const int u = (d + 1) % 3, v = (d + 2) % 3;
        // Ranges are in sub-volumes, and a group covers one sub-volume across the nails, so the
        // indices carry over directly. Clamping cuts what reaches past the field: [-1, 5) with 4
        // groups becomes [0, 4).
        const RangeI a = Clamped(ranges[u], field.GetLayout().groupsPerRow);
        const RangeI b = Clamped(ranges[v], field.GetLayout().groupsPerColumn);
        field.MarkGroupsChanged({a.begin, a.end, b.begin, b.end});
    }
}

// ---------------------------------------------------------------- 3-axis stock

ChunkGroupFields<qnvFieldWorkpiece>::ChunkGroupFields(qnvFieldWorkpiece& stock, const qnvSubVolumeSizes& sizes)
    : m_sizes{AtLeastOne(sizes[0]), AtLeastOne(sizes[1]), AtLeastOne(sizes[2])}
{
    m_axes[0] = stock.GetXYScalings()[0];
    m_axes[1] = stock.GetXYScalings()[1];
    m_axes[2] = ZAxisOf3AxisModel(stock);
    m_field = std::make_unique<Field>(qnvNailGroupLayout::Make(m_axes[0], m_axes[1], 1, 0, m_sizes[0], m_sizes[1]),
                                      &stock.GetHeightField(), stock.GetHeightField().GetBaseHeight());
    m_tolerance = ChunkTolerance(m_axes, m_sizes);
}

bool ChunkGroupFields<qnvFieldWorkpiece>::IsSubVolumeUniform(std::int32_t x, std::int32_t y, std::int32_t z)
{
    const qnvNailGroupLayout& layout = m_field->GetLayout();
    if (x < 0 || y < 0 || x >= layout.groupsPerRow || y >= layout.groupsPerColumn)
        return false;
    const HeightGroup& group = m_field->GetCurrentGroup(x, y);
    // No nail of the group rises above the base, so the column is uniform at any z.
    if (group.highest <= 0.0f)
        return true;
    const Extent e = ExtentAlong(m_axes[2], m_sizes[2], z, m_field->GetBaseOffset(), m_tolerance);
    // Uniform means wholly above the highest top or wholly below the lowest. With tops between 3
    // and 5, an extent of 6 to 8 or 0 to 2 passes, and 4 to 6 does not.
    return e.low > group.highest || e.high < group.lowest;
}

void ChunkGroupFields<qnvFieldWorkpiece>::MarkGroupsChanged(const qnvSubVolumeRanges& ranges)
{
    const RangeI a = Clamped(ranges[0], m_field->GetLayout().groupsPerRow);
    const RangeI b = Clamped(ranges[1], m_field->GetLayout().groupsPerColumn);
    m_field->MarkGroupsChanged({a.begin, a.end, b.begin, b.end});
}

// ---------------------------------------------------------------- rotational field

ChunkGroupFields<qnvRotationalField>::ChunkGroupFields(qnvRotationalField& field, const qnvSubVolumeSizes& sizes)
    : m_sizes{AtLeastOne(sizes[0]), AtLeastOne(sizes[1]), AtLeastOne(sizes[2])}
{
    const std::array<Scaling, 3> axes = GetRotationalAxisScalings(field);
    std::copy(axes.begin(), axes.end(), m_axes);
    const qnvTDexelField1d* lines[2] = {field.radialNails.get(), field.axialNails.get()};
    const std::int32_t widths[2] = {m_sizes[0], m_sizes[2]};
    for (int k = 0; k < 2; ++k)
    {
        // These raw pointers own nothing, and the group field is given the address of this list.
        // They hold as long as the rotational field keeps the same nail objects.
        for (const std::unique_ptr<qnvSurfaceElementList>& nail : lines[k]->nails)
            m_nails[k].push_back(nail.get());
        m_baseOffsets[k] = lines[k]->baseOffset;
        m_fields[k] = std::make_unique<Field>(lines[k]->scaling, widths[k], &m_nails[k]);
        m_fields[k]->MarkAllGroupsChanged();
    }
    m_tolerance = ChunkTolerance(m_axes, m_sizes);
}

bool ChunkGroupFields<qnvRotationalField>::IsSubVolumeUniform(std::int32_t x, std::int32_t, std::int32_t z)
{
    // The radial nails stand along X and run along Z; the axial nails the other way.
    const std::int32_t group[2] = {x, z};
    // Field 0 is grouped by x and tested along Z at z; field 1 is grouped by z and tested along X
    // at x. The y index plays no part.
    const int along[2] = {2, 0};
    const std::int32_t at[2] = {z, x};
    for (int k = 0; k < 2; ++k)
    {
        if (group[k] < 0 || group[k] >= m_fields[k]->GetGroupCount())
            return false;
        const Extent e = ExtentAlong(m_axes[along[k]], m_sizes[along[k]], at[k], m_baseOffsets[k], m_tolerance);
        if (!PassesIntervalTest(m_fields[k]->GetCurrentGroup(group[k]), e))
            return false;
    }
    return true;
}

void ChunkGroupFields<qnvRotationalField>::MarkGroupsChanged(const qnvSubVolumeRanges& ranges)
{
    const RangeI r[2] = {ranges[0], ranges[2]};
    for (int k = 0; k < 2; ++k)
    {
        const RangeI c = Clamped(r[k], m_fields[k]->GetGroupCount());
        const std::int32_t width = m_fields[k]->GetGroupWidth();
        // MarkGroupChanged is given a nail index, so the group's first nail stands for it: group 3
        // of width 8 is marked through nail 24.
        for (std::int32_t g = c.begin; g < c.end; ++g)
            m_fields[k]->MarkGroupChanged(g * width);
    }
}

// ---------------------------------------------------------------- small helpers

void SubVolumeChunkRecord::Clear()
{
    for (auto& s : connections)
        s.clear();
    for (auto& axis : faceIds)
        for (std::vector<std::int32_t>& face : axis)
            face.clear();
}

qnvNailGroupField2d<HeightGroup>& GetNailGroupField(qnvFieldWorkpiece& stock)
{
    return stock.GetNailGroups(FieldInterleaving(1, 0));
}

float GetNailGroupBaseOffset(qnvFieldWorkpiece& stock)
{
    return GetNailGroupField(stock).GetBaseOffset();
}

std::array<ArdevalUtil::qnFieldCoordinateScaling, 3> GetRotationalAxisScalings(const qnvRotationalField& field)
{
    const Scaling& first = field.radialNails->scaling;
    // The middle axis has one nail, which SubVolumeCount turns into one sub-volume whatever its
    // size.
    return {first, Scaling(1, first.spacing, 0.0f, 0.0f), field.axialNails->scaling};
}

cadcam::qnTPoint3d<float> RotateToWorldOrder(const cadcam::qnTPoint3d<float>& src, int direction)
{
    using P = cadcam::qnTPoint3d<float>;
    // The source holds the cross axes (d + 1) % 3 and (d + 2) % 3 in x and y, and the nail's own
    // axis in z. So (1, 2, 3) becomes (3, 1, 2) for direction 0 and (2, 3, 1) for direction 1.
    switch (direction)
    {
    case 0:
        return P(src.z, src.x, src.y);
    case 1:
        return P(src.y, src.z, src.x);
    default:
        return src;
    }
}

cadcam::qnTPoint3d<float> SwapXZUnlessSet(const cadcam::qnTPoint3d<float>& src, bool flag)
{
    // With the flag off, (1, 2, 3) becomes (3, 2, 1); a second call with the flag off undoes the
    // swap.
    return flag ? src : cadcam::qnTPoint3d<float>(src.z, src.y, src.x);
}
} // namespace Ardeval
