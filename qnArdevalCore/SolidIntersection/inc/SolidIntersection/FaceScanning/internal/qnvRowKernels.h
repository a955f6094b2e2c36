#pragma once
// The row-scanning frame every face kind runs in: the row driver walks the
// scan lines of a collection's row range inside the scanner's ranges, builds
// each line's column intervals from the segments (a line left open on either
// side is skipped), clips them to the nails of the grid and hands each
// interval to the interval kernel, which evaluates the face four nails at a
// time into the aligned scratch, hands every finite height to the nail
// setter and, after all setter calls of the interval, writes the face normal
// into every slot a setter returned.
//
// A kind is described by qnvFaceKindTraits<Descriptor>: kColumns (a column
// scan: lines are columns, nails the division's rows, setter arguments
// (line, nail), the normal held with x and y exchanged), PrepareLine, the
// heights of a block (template over the lane type) and of a tail nail, and
// the normal of a line, or (the large kinds) the per-nail normals computed
// only for accepted nails, four at a time. In a row scan block coordinates
// are a running sum of 4 x step and tail coordinates the exact product, so
// the two agree within a few ULP. A column scan's nails are the division's
// rows: every one, in a block or the tail, takes the exact coordinate of its
// field row, so that a nail's height does not depend on how many threads
// share the rows. A column scan whose scanner has a column share set reads
// its lines from the move's share (qnvSharedColumnScan.h). Included only
// where kernels are instantiated.
#include "SolidIntersection/FaceScanning/internal/qnvFourLanes.h"
#include "SolidIntersection/FaceScanning/qnvColumnIntervals.h"
#include "SolidIntersection/FaceScanning/qnvFaceKinds.h"
#include "SolidIntersection/FaceScanning/qnvRowScratch.h"
#include "SolidIntersection/FaceScanning/qnvSILineShare.h"
#include "SolidIntersection/FaceScanning/qnvSegment.h"

#include <qnArdevalGeom/RangeI.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <type_traits>
#include <utility>

namespace Ardeval
{
namespace SI
{
namespace FaceScanning
{
template <class Descriptor> struct qnvFaceKindTraits;
template <class Scanner, class Lanes> struct qnvSharedColumnScan;

// A scanner that may carry the move's column share.
template <class Scanner, class = void> struct qnvHasColumnShare : std::false_type
{
};
template <class Scanner>
struct qnvHasColumnShare<Scanner, std::void_t<decltype(std::declval<const Scanner&>().columnShare)>>
    : std::true_type
{
};

// A kind whose normal varies per nail names its kindBuffers entry (kBuffer)
// and supplies Block (heights and three lanes of a block), Normals (a group
// of four from their lanes), Height (a tail nail, keeping its row state) and
// TailNormal; the others give one Normal for the whole line.
template <class Traits, class = void> struct qnvHasLaneNormals : std::false_type
{
};
template <class Traits>
struct qnvHasLaneNormals<Traits, std::void_t<decltype(Traits::kBuffer)>> : std::true_type
{
};

// A column line kept as its prepared point and normal, for kinds whose
// preparation writes nothing else that a scan reads.
template <class D> struct qnvPointAndNormalLine
{
    static constexpr int kLineWords = 6;
    static void SaveLine(const D& d, float* state)
    {
        for (int k = 0; k < 3; ++k)
        {
            state[k] = d.line[k];
            state[3 + k] = d.normal[k];
        }
    }
    static void LoadLine(D& d, const float* state)
    {
        for (int k = 0; k < 3; ++k)
        {
            d.line[k] = state[k];
            d.normal[k] = state[3 + k];
        }
    }
};

template <class Scaling> struct qnvFaceKindTraits<qnvTRightCylinderSurface<Scaling>>
    : qnvPointAndNormalLine<qnvTRightCylinderSurface<Scaling>>
{
    using D = qnvTRightCylinderSurface<Scaling>;
    static constexpr bool kColumns = !std::is_same<Scaling, qnvRowScaling>::value;
    static void PrepareLine(D& d, std::int32_t i) { d.PrepareLine(i); }
    template <class L> static typename L::V Heights(const D& d, typename L::V x, float)
    {
        const typename L::V distance = L::Abs(L::Sub(x, L::Set1(d.line[0])));
        return L::Add(L::Set1(d.line[2]), L::Mul(distance, L::Set1(d.slope)));
    }
    // The distance in double, then rounded.
    static float Height(const D& d, float x, float)
    {
        const float distance = static_cast<float>(std::fabs(double(x) - double(d.line[0])));
        return d.line[2] + distance * d.slope;
    }
    static const float* Normal(const D& d) { return d.normal; }
    // A level move's cylinder has the height of its contact line along the
    // whole row (the distance times a zero slope adds the same zero to all).
    static bool RowHeight(const D& d, float x, float v, float& h)
    {
        if (!(d.slope == 0.0f))
            return false;
        h = Height(d, x, v);
        return true;
    }
    // A column line is prepared from the descriptor and the column axis
    // alone, so the divisions of a column scan share the prepared line.
    static bool AddLineKey(const D& d, qnvSIShareKey& key)
    {
        if constexpr (!kColumns)
            return false;
        else
        {
            key.Add(0x52430001u);
            for (const float v : {d.radiusSquared, d.scaling.spacing, d.scaling.length, d.scaling.origin,
                                  d.moveZ, d.moveLengthXY, d.moveDirXY[0], d.moveDirXY[1], d.slope,
                                  d.center[0], d.center[1], d.center[2]})
                key.Add(v);
            key.Add(d.scaling.count);
            return true;
        }
    }
};

template <class Scaling> struct qnvFaceKindTraits<qnvTObliqueCylinderSurface<Scaling>>
    : qnvPointAndNormalLine<qnvTObliqueCylinderSurface<Scaling>>
{
    using D = qnvTObliqueCylinderSurface<Scaling>;
    static constexpr bool kColumns = !std::is_same<Scaling, qnvRowScaling>::value;
    static void PrepareLine(D& d, std::int32_t i) { d.PrepareLine(i); }
    template <class L> static typename L::V Heights(const D& d, typename L::V x, float)
    {
        return L::Add(L::Mul(L::Sub(x, L::Set1(d.line[0])), L::Set1(d.lineSlope)), L::Set1(d.line[2]));
    }
    static float Height(const D& d, float x, float) { return (x - d.line[0]) * d.lineSlope + d.line[2]; }
    static const float* Normal(const D& d) { return d.normal; }
    // A column line is prepared from the frame and the column axis alone, so
    // the divisions of a column scan share the prepared line and normal (the
    // local contact a preparation leaves behind is not read by this kind).
    static bool AddLineKey(const D& d, qnvSIShareKey& key)
    {
        if constexpr (!kColumns)
            return false;
        else
        {
            key.Add(0x4f430001u);
            for (const float v : {d.center[0],          d.center[1],
                                  d.center[2],          d.radiusSquared,
                                  d.azimuthRotation[0], d.azimuthRotation[1],
                                  d.tiltRotation[0],    d.tiltRotation[1],
                                  d.inPlaneRotation[0], d.inPlaneRotation[1],
                                  d.verticalLocal[0],   d.verticalLocal[1],
                                  d.verticalLocal[2],   d.shear,
                                  d.shearSquared,       d.quadraticA,
                                  d.lineSlope,          d.scaling.spacing,
                                  d.scaling.length,     d.scaling.origin})
                key.Add(v);
            key.Add(d.scaling.count);
            return true;
        }
    }
};

template <> struct qnvFaceKindTraits<qnvHorizontalPlaneSurface>
{
    using D = qnvHorizontalPlaneSurface;
    static constexpr bool kColumns = false;
    static void PrepareLine(D&, std::int32_t) {}
    template <class L> static typename L::V Heights(const D& d, typename L::V, float)
    {
        return L::Set1(d.height);
    }
    static float Height(const D& d, float, float) { return d.height; }
    static constexpr float kUp[3] = {0.0f, 0.0f, 1.0f};
    static const float* Normal(const D&) { return kUp; }
    static bool RowHeight(const D& d, float, float, float& h)
    {
        h = d.height;
        return true;
    }
};

template <> struct qnvFaceKindTraits<qnvPlaneSurface>
{
    using D = qnvPlaneSurface;
    static constexpr bool kColumns = false;
    static void PrepareLine(D&, std::int32_t) {}
    template <class L> static typename L::V Heights(const D& d, typename L::V x, float v)
    {
        const typename L::V a = L::Sub(L::Set1(d.offset), L::Mul(L::Set1(d.normal[0]), x));
        return L::Mul(L::Sub(a, L::Set1(d.normal[1] * v)), L::Set1(d.inverseNormalZ));
    }
    static float Height(const D& d, float x, float v)
    {
        return (d.offset - d.normal[0] * x - d.normal[1] * v) * d.inverseNormalZ;
    }
    static const float* Normal(const D& d) { return d.normal; }
};

// A setter that takes a row's blocks in one call (SetRowBlocks) keeps its
// state out of memory between the nails.
template <class Setter, class = void> struct qnvHasRowBlocks : std::false_type
{
};
template <class Setter>
struct qnvHasRowBlocks<Setter, std::void_t<decltype(std::declval<const Setter&>().SetRowBlocks(
                                   0, 0, nullptr, nullptr, std::int64_t(0), nullptr))>> : std::true_type
{
};

// A kind that can tell when a row has one height (RowHeight: the height of
// the row's first nail, true when every nail of the row has it).
template <class Traits, class = void> struct qnvHasRowHeight : std::false_type
{
};
template <class Traits>
struct qnvHasRowHeight<Traits, std::void_t<decltype(&Traits::RowHeight)>> : std::true_type
{
};

// A setter that takes a row of one height in one call (SetRowConstant).
template <class Setter, class = void> struct qnvHasRowConstant : std::false_type
{
};
template <class Setter>
struct qnvHasRowConstant<Setter, std::void_t<decltype(std::declval<const Setter&>().SetRowConstant(
                                     0, 0, 0.0f, std::int64_t(0), 0.0f, 0.0f, 0.0f))>> : std::true_type
{
};

template <class Scanner, class Lanes> struct qnvRowKernels
{
    using Setter = typename Scanner::NailSetter;
    using V = typename Lanes::V;

    // Sets the nails first + 1 .. last of line i; x is the coordinate of nail first + 1.
    template <class Descriptor>
    static void ScanNailInterval(const Scanner& scanner, Descriptor& d, std::int32_t i, float v,
                                 std::int32_t first, std::int32_t last, qnvRowScratch& scratch, float x,
                                 float step4, const float* laneOffsets)
    {
        using Traits = qnvFaceKindTraits<Descriptor>;
        constexpr bool laneNormals = qnvHasLaneNormals<Traits>::value;
        if (last <= first)
            return;
        const std::int64_t n = std::int64_t(last) - first;
        // A row of one height (the top of a level move, its side along the
        // move) goes to the setter as one run, the line's normal with it.
        if constexpr (qnvHasRowHeight<Traits>::value && !laneNormals && qnvHasRowConstant<Setter>::value)
        {
            float h;
            if (Traits::RowHeight(d, TailCoordinate<Traits::kColumns>(scanner, first + 1), v, h))
            {
                if (h == h && h >= -FLT_MAX && h <= FLT_MAX)
                {
                    const float* normal = Traits::Normal(d);
                    if constexpr (Traits::kColumns)
                        scanner.nailSetter->SetColumnConstant(i, first + 1, h, n, normal[1], normal[0],
                                                              normal[2]);
                    else
                        scanner.nailSetter->SetRowConstant(first + 1, i, h, n, normal[0], normal[1], normal[2]);
                }
                return;
            }
        }
        scratch.Reserve(static_cast<std::uint64_t>(n));
        const std::int64_t blocks = n / 4;
        constexpr bool rowBlocks = !Traits::kColumns && qnvHasRowBlocks<Setter>::value;
        [[maybe_unused]] std::int32_t* indices = scratch.nailIndices.As<std::int32_t>();
        float* heights = scratch.heights.As<float>();
        std::int32_t* masks = scratch.blockMasks.data();
        float** slots = scratch.endSlots.data();
        [[maybe_unused]] qnvNormal3* normals = scratch.normals.data();
        const Setter& setter = *scanner.nailSetter;
        float* records = nullptr;
        if constexpr (laneNormals)
        {
            scratch.ReserveKind(Traits::kBuffer, static_cast<std::size_t>(blocks + 1), kLaneRecordBytes);
            records = scratch.kindBuffers[Traits::kBuffer].template As<float>();
        }

        if (blocks > 0)
        {
            V c = Lanes::Add(Lanes::Set1(x), Lanes::Load(laneOffsets));
            const V dc = Lanes::Set1(step4);
            for (std::int64_t k = 0; k < blocks; ++k)
            {
                const std::int32_t j = first + 1 + static_cast<std::int32_t>(4 * k);
                // The row form of the setter needs no nail indices.
                if constexpr (!rowBlocks)
                {
                    for (int l = 0; l < 4; ++l)
                        indices[4 * k + l] = j + l;
                }
                if constexpr (Traits::kColumns)
                {
                    alignas(16) float exact[4];
                    for (int l = 0; l < 4; ++l)
                        exact[l] = TailCoordinate<true>(scanner, j + l);
                    c = Lanes::Load(exact);
                }
                V h;
                if constexpr (laneNormals)
                    h = Traits::template Block<Lanes>(d, c, v, records + 12 * k);
                else
                    h = Traits::template Heights<Lanes>(d, c, v);
                Lanes::Store(heights + 4 * k, h);
                masks[k] = Lanes::InvalidMask(h);
                if constexpr (!Traits::kColumns)
                    c = Lanes::Add(c, dc);
            }
            if constexpr (rowBlocks)
                setter.SetRowBlocks(first + 1, i, heights, masks, blocks, slots);
            else
            {
                for (std::int64_t k = 0; k < blocks; ++k)
                {
                    float** s = slots + 4 * k;
                    const int mask = masks[k];
                    if (mask == 15)
                    {
                        s[0] = s[1] = s[2] = s[3] = nullptr;
                        continue;
                    }
                    for (int l = 0; l < 4; ++l)
                        s[l] = (mask >> l) & 1
                                   ? nullptr
                                   : Set<Traits::kColumns>(setter, i, indices[4 * k + l], heights[4 * k + l]);
                }
            }
            if constexpr (laneNormals)
                BlockNormals<Traits>(d, records, slots, normals, 4 * blocks);
        }
        for (std::int64_t m = 4 * blocks; m < n; ++m)
        {
            const std::int32_t j = first + 1 + static_cast<std::int32_t>(m);
            const float h = Traits::Height(d, TailCoordinate<Traits::kColumns>(scanner, j), v);
            slots[m] = nullptr;
            if (h == h && h >= -FLT_MAX && h <= FLT_MAX)
            {
                slots[m] = Set<Traits::kColumns>(setter, i, j, h);
                if constexpr (laneNormals)
                {
                    if (slots[m] != nullptr)
                        Traits::TailNormal(d, normals[m]);
                }
            }
        }
        if constexpr (laneNormals)
        {
            for (std::int64_t m = 0; m < n; ++m)
            {
                if (slots[m] == nullptr)
                    continue;
                const qnvNormal3& q = normals[m];
                if (Traits::kColumns)
                    Setter::WriteNormal(slots[m], q.y, q.x, q.z);
                else
                    Setter::WriteNormal(slots[m], q.x, q.y, q.z);
            }
        }
        else
        {
            // One normal for the whole line: written straight from it.
            const float* normal = Traits::Normal(d);
            const float a = Traits::kColumns ? normal[1] : normal[0];
            const float b = Traits::kColumns ? normal[0] : normal[1];
            const float c = normal[2];
            for (std::int64_t m = 0; m < n; ++m)
            {
                if (slots[m] != nullptr)
                    Setter::WriteNormal(slots[m], a, b, c);
            }
        }
    }

    template <class Descriptor>
    static void ScanFaceRows(const Scanner& scanner, Descriptor& d, qnvSegment* const* begin,
                             qnvSegment* const* end, qnvColumnIntervals& intervals, std::int32_t firstRow,
                             std::int32_t lastRow, qnvRowScratch& scratch)
    {
        using Traits = qnvFaceKindTraits<Descriptor>;
        constexpr bool columns = Traits::kColumns;
        if (scanner.xRange.IsEmpty() || scanner.yRange.IsEmpty() || firstRow >= lastRow)
            return;
        const auto& xs = scanner.xAxis;
        const auto& ys = scanner.yAxis;
        float base, step;
        RangeI lines, nails;
        if (!columns)
        {
            base = 0.0f * xs.spacing + xs.origin;
            step = (xs.origin + xs.spacing) - base;
            lines = scanner.yRange;
            nails = scanner.xRange;
        }
        else
        {
            const std::int32_t dn = ys.interleaving.divisionNumber, dc = ys.interleaving.divisionCount;
            base = float(dn) * ys.scaling.spacing + ys.scaling.origin;
            step = float(dn + dc) * ys.scaling.spacing + ys.scaling.origin - base;
            lines = scanner.xRange;
            nails = RangeI(0, ys.divisionScaling.count);
        }
        alignas(16) const float laneOffsets[4] = {0.0f, step, step * 2.0f, step * 3.0f};
        const float step4 = step * 4.0f;
        const std::int64_t from = std::max<std::int64_t>(firstRow, std::int64_t(lines.begin) - 1) + 1;
        const std::int64_t to = std::min<std::int64_t>(lastRow, std::int64_t(lines.end) - 1);
        if constexpr (columns && qnvHasColumnShare<Scanner>::value)
        {
            if (scanner.columnShare != nullptr && from <= to &&
                qnvSharedColumnScan<Scanner, Lanes>::ScanColumns(
                    scanner, d, begin, end, intervals, static_cast<std::int32_t>(from),
                    static_cast<std::int32_t>(to), scratch, base, step, step4, laneOffsets))
                return;
        }
        for (std::int64_t line = from; line <= to; ++line)
        {
            const std::int32_t i = static_cast<std::int32_t>(line);
            Traits::PrepareLine(d, i);
            const float v = columns ? float(i) * xs.spacing + xs.origin : ys.GetRowCoordinate(i);
            intervals.Reset();
            for (qnvSegment* const* s = begin; s != end; ++s)
            {
                if ((*s)->CoversRow(i))
                    (*s)->ClipRow(intervals, v, i, columns);
            }
            if (intervals.IsUnbounded())
                continue;
            intervals.KeepUpTo(nails.end - 1);
            intervals.KeepAbove(nails.begin - 1);
            for (const qnvColumnInterval& iv : intervals.intervals)
            {
                const float x = float(iv.first + 1) * step + base;
                ScanNailInterval(scanner, d, i, v, iv.first, iv.last, scratch, x, step4, laneOffsets);
            }
        }
    }

private:
    // Three lanes of four floats per block.
    static constexpr std::size_t kLaneRecordBytes = 48;

    // The normals of the accepted block nails, gathered into fours in nail
    // order with their lane records; a last group of one to three has its
    // other lanes zero and ignored.
    template <class Traits, class Descriptor>
    static void BlockNormals(const Descriptor& d, const float* records, float* const* slots,
                             qnvNormal3* normals, std::int64_t count)
    {
        alignas(16) float gathered[12];
        alignas(16) float out[12];
        std::int64_t at[4];
        int filled = 0;
        for (std::int64_t m = 0; m < count; ++m)
        {
            if (slots[m] == nullptr)
                continue;
            const float* record = records + 12 * (m / 4) + (m % 4);
            gathered[filled] = record[0];
            gathered[4 + filled] = record[4];
            gathered[8 + filled] = record[8];
            at[filled] = m;
            if (++filled == 4)
            {
                Traits::template Normals<Lanes>(d, gathered, out);
                for (int l = 0; l < 4; ++l)
                    normals[at[l]] = {out[l], out[4 + l], out[8 + l]};
                filled = 0;
            }
        }
        if (filled == 0)
            return;
        for (int l = filled; l < 4; ++l)
            gathered[l] = gathered[4 + l] = gathered[8 + l] = 0.0f;
        Traits::template Normals<Lanes>(d, gathered, out);
        for (int l = 0; l < filled; ++l)
            normals[at[l]] = {out[l], out[4 + l], out[8 + l]};
    }

    // Grid order: (nail, row) for a row scan, (column, nail) for a column scan.
    template <bool columns>
    static float* Set(const Setter& setter, std::int32_t line, std::int32_t nail, float h)
    {
        return columns ? setter.SetHeight(line, nail, h) : setter.SetHeight(nail, line, h);
    }
    template <bool columns> static float TailCoordinate(const Scanner& scanner, std::int32_t j)
    {
        if (columns)
            return scanner.yAxis.GetRowCoordinate(j);
        return float(j) * scanner.xAxis.spacing + scanner.xAxis.origin;
    }
};
} // namespace FaceScanning
} // namespace SI
} // namespace Ardeval

#include "SolidIntersection/FaceScanning/internal/qnvSharedColumnScan.h"
