// The floor of the 3-axis pocket: the least code that leaves the engine's
// nail records after the pocket of EngineCutPocket.h, timed beside the bare
// height field and the engine's buffered run in one process, in turn.
//
// The floor keeps the engine's nail (44 bytes: height, deviation, normal,
// stamp, chunk id, flags, auxiliary id, user value) in the engine's field
// layout, each thread owning the field rows the engine's division of the
// same number owns (rows interleaved over the threads), all moves in one
// region. Per move it does only what the record needs: the move in the scan
// axes the engine picks, then per scan row the tool's body (the swept ball's
// or the flat end's underside along the move) with the move's stamp, and the
// joint (the ball or the bottom disc at the move's start) with the previous
// move's stamp, the closed forms and the nail rounding the engine's
// intersectors use; a changed nail takes the height, the normal of the tool
// surface at the contact, the deviation mark, the stamp and its flag. Left
// out: nail callbacks (none listen here), nail group marks, change counters,
// the move simulation and the facade. Two forms: the records alone, and the
// records with the highest height of every 16 nails of a row beside them, so
// that blocks no candidate can lower are skipped unread (the engine's nail
// groups do that for it); the floor is the faster of the two.
//
// BM_NailRecordFloor runs the engine, the field, both forms and the records'
// form on a float per nail (what the record's size costs) on one job in
// turn, ENGINE_CUT_RUNS times (6 unless set); it checks both forms' heights
// against the field (removed volume within 1e-5 relative) and their records
// against the engine's, every field of every nail, and the floats against
// the engine's heights. At exit one table gives floor / field, engine / floor,
// engine / field, records / floats, and the floor with the engine's own
// BufferedCut calls against the field per variant and thread count (ball
// level also at 0.05 mm, where the nails no longer fit the caches).
#include "EngineCutPocket.h"

#include "../qnArdevalCore/SolidIntersection/src/qnvSIGridIndex.h"

#include <qnArdevalCore/stock/qnvHeightField2d.h>

#include <misc/qnHugePages.h>

#include <benchmark/benchmark.h>

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace
{
using namespace enginecutpocket;
namespace SI = Ardeval::SI;

// Where a move counts as running along y (the engine's scan decision).
constexpr float kAlongYLength = 1e-6f;
constexpr float kAlongYRatio = 0.01f;
constexpr float kMinNormalZ = 1e-5f;
constexpr float kMaxFloat = std::numeric_limits<float>::max();

// One orientation of the field for one division: rows and columns as the
// engine's scanner has them (swapped: rows are the field's y rows, columns x).
struct Axes
{
    bool swapped = false;
    std::int32_t rowCount = 0, columnCount = 0;
    std::int32_t rowStep = 1, rowOffset = 0, columnStep = 1, columnOffset = 0;
    float rowOrigin = 0.0f, rowSpacing = 0.0f, rowInverse = 0.0f;
    float columnOrigin = 0.0f, columnSpacing = 0.0f, columnInverse = 0.0f;
    // Nail (row a, column k) = nails + a * rowStride + k * columnStride + base.
    std::ptrdiff_t rowStride = 0, columnStride = 0, base = 0;

    Axes(const Scaling& x, const Scaling& y, std::int32_t n, std::int32_t t, bool swap) : swapped(swap)
    {
        const std::int32_t interleaved = y.count / n + (t < y.count % n ? 1 : 0);
        const std::ptrdiff_t width = x.count;
        if (swap)
        {
            rowCount = interleaved, columnCount = x.count;
            rowSpacing = y.spacing, columnSpacing = x.spacing;
            rowOrigin = y.origin, columnOrigin = x.origin;
            rowStep = n, rowOffset = t;
            rowStride = std::ptrdiff_t(n) * width, columnStride = 1, base = std::ptrdiff_t(t) * width;
        }
        else
        {
            rowCount = x.count, columnCount = interleaved;
            rowSpacing = x.spacing, columnSpacing = y.spacing;
            rowOrigin = x.origin, columnOrigin = y.origin;
            columnStep = n, columnOffset = t;
            rowStride = 1, columnStride = std::ptrdiff_t(n) * width, base = std::ptrdiff_t(t) * width;
        }
        rowInverse = 1.0f / rowSpacing;
        columnInverse = 1.0f / columnSpacing;
    }
    float Row(std::int32_t a) const { return float(rowStep * a + rowOffset) * rowSpacing + rowOrigin; }
    float Column(std::int32_t k) const
    {
        return float(columnStep * k + columnOffset) * columnSpacing + columnOrigin;
    }
    std::int32_t FirstRow(float c) const
    {
        return SI::FirstLocalAt(SI::CeilToIndex((c - rowOrigin) * rowInverse), rowStep, rowOffset);
    }
    std::int32_t LastRow(float c) const
    {
        return SI::LastLocalAt(SI::FloorToIndex((c - rowOrigin) * rowInverse), rowStep, rowOffset);
    }
    std::int32_t FirstRowClosed(float c) const
    {
        return SI::FirstLocalAt(SI::FirstIndexAt((c - rowOrigin) * rowInverse), rowStep, rowOffset);
    }
    std::int32_t LastRowClosed(float c) const
    {
        return SI::LastLocalAt(SI::LastIndexAt((c - rowOrigin) * rowInverse), rowStep, rowOffset);
    }
    std::int32_t FirstColumn(float c) const
    {
        return SI::FirstLocalAt(SI::CeilToIndex((c - columnOrigin) * columnInverse), columnStep, columnOffset);
    }
    std::int32_t LastColumn(float c) const
    {
        return SI::LastLocalAt(SI::FloorToIndex((c - columnOrigin) * columnInverse), columnStep, columnOffset);
    }
    std::int32_t FirstColumnClosed(float c) const
    {
        return SI::FirstLocalAt(SI::FirstIndexAt((c - columnOrigin) * columnInverse), columnStep, columnOffset);
    }
    std::int32_t LastColumnClosed(float c) const
    {
        return SI::LastLocalAt(SI::LastIndexAt((c - columnOrigin) * columnInverse), columnStep, columnOffset);
    }
};

// The move in the scan axes, with what the engine derives from it.
struct Line
{
    Point start, end, delta;
    float radius = 0.0f, radiusSquared = 0.0f, length = 0.0f, lengthXY = 0.0f;
    float slope = 0.0f, sinE = 0.0f, cosE = 0.0f;
    bool swapped = false;

    Line() = default;
    Line(const Move& m, float lift, float r)
    {
        start = Point(m.start.x, m.start.y, m.start.z + lift);
        end = Point(m.end.x, m.end.y, m.end.z + lift);
        const float dy = end.y - start.y;
        swapped = !(std::fabs(dy) > kAlongYLength && std::fabs((end.x - start.x) / dy) <= kAlongYRatio);
        if (swapped)
        {
            std::swap(start.x, start.y);
            std::swap(end.x, end.y);
        }
        radius = r;
        radiusSquared = r * r;
        delta = end - start;
        length = float(std::sqrt(double(delta.x) * double(delta.x) + double(delta.y) * double(delta.y) +
                                 double(delta.z) * double(delta.z)));
        lengthXY = std::sqrt(delta.x * delta.x + delta.y * delta.y);
        slope = delta.z / lengthXY;
        cosE = lengthXY / length;
        sinE = delta.z / length;
    }
};

// What a move writes on a nail besides its height and normal.
struct Stamp
{
    std::int32_t word;
    bool flagA, flagB;

    static Stamp Of(std::int32_t move, bool flagA, bool flagB)
    {
        return {std::int32_t((std::uint32_t(move) + 1u) << 2), flagA, flagB};
    }
};

// A nail of the height alone, for the same floor on a float per nail: what
// the record's size costs.
struct HeightNail
{
    float height;
};

// The nails and, when kept, the highest height of each block of 16 nails
// along a field row: an upper bound, exact where a scan last covered the
// whole block, so that a block no candidate can lower is skipped unread.
template <class Nail> struct Field
{
    Nail* nails = nullptr;
    float* maxima = nullptr;
    std::int32_t blocksPerRow = 0;
    std::ptrdiff_t width = 0;
};
constexpr std::int32_t kBlockShift = 4;
constexpr std::int32_t kBlock = 1 << kBlockShift;

// Lowers the nails k0..k1 of a scan row to height(k, y) where that is
// strictly lower; a changed nail takes normal(n) (in scan axes), the
// deviation mark and the stamp. A fixed normal is taken once for the row;
// such a row is planar along the row, its heights monotone in k (as
// computed: every step rounds monotonically). With Maxima, a block is
// skipped when its maximum does not exceed the lowest height it can get: for
// a planar row the lower of its ends' heights, else zLow (at most every
// height of the row); across field rows a nail is skipped when its block's
// maximum does not exceed its own candidate.
template <bool Maxima, bool FixedNormal, class Nail, class Height, class Normal>
inline void LowerNails(const Field<Nail>& field, const Axes& ax, std::int32_t a, std::int32_t k0, std::int32_t k1,
                       float zLow, const Stamp& stamp, Height height, Normal normal)
{
    if (k0 > k1)
        return;
    const bool swapped = ax.swapped;
    float fixed[3] = {0.0f, 0.0f, 0.0f};
    if constexpr (FixedNormal)
    {
        float n[3];
        normal(n);
        fixed[0] = swapped ? n[1] : n[0];
        fixed[1] = swapped ? n[0] : n[1];
        fixed[2] = std::max(n[2], kMinNormalZ);
    }
    const std::int32_t columnStep = ax.columnStep, columnOffset = ax.columnOffset;
    const float columnSpacing = ax.columnSpacing, columnOrigin = ax.columnOrigin;
    const std::int32_t word = stamp.word;
    const bool flagA = stamp.flagA, flagB = stamp.flagB;
    // The candidate of nail k, then the nail at e lowered to z: its height after.
    const auto candidate = [&](std::int32_t k)
    {
        const float y = float(columnStep * k + columnOffset) * columnSpacing + columnOrigin;
        return std::max(height(k, y), qnvHeightField2d::kBottom);
    };
    const auto lowerTo = [&](Nail* e, float z)
    {
        const float old = e->height;
        if (!(old > z))
            return old;
        if constexpr (std::is_same<Nail, HeightNail>::value)
        {
            e->height = z;
            return z;
        }
        else
        {
        qnvVertexData& d = e->vertexData;
        e->height = z;
        d.deviation = -1;
        d.stamp = word;
        d.flag0 = (flagA || (d.flag0 != 0 && flagB)) ? 1 : 0;
        if constexpr (FixedNormal)
        {
            d.normal[0] = fixed[0];
            d.normal[1] = fixed[1];
            d.normal[2] = fixed[2];
        }
        else
        {
            float n[3];
            normal(n);
            d.normal[0] = swapped ? n[1] : n[0];
            d.normal[1] = swapped ? n[0] : n[1];
            d.normal[2] = std::max(n[2], kMinNormalZ);
        }
        return z;
        }
    };
    const auto lower = [&](Nail* e, std::int32_t k) { return lowerTo(e, candidate(k)); };
    Nail* e = field.nails + ax.base + std::ptrdiff_t(a) * ax.rowStride + std::ptrdiff_t(k0) * ax.columnStride;
    if (swapped)
    {
        // Along a field row, the nails are x and contiguous.
        if constexpr (Maxima)
        {
            float* rowMax = field.maxima + std::ptrdiff_t(ax.rowStep * a + ax.rowOffset) * field.blocksPerRow;
            for (std::int32_t b = k0 >> kBlockShift; b <= k1 >> kBlockShift; ++b)
            {
                const std::int32_t begin = b << kBlockShift, first = std::max(k0, begin);
                const std::int32_t last = std::min(k1, begin + kBlock - 1);
                const float bound =
                    FixedNormal ? std::min(candidate(first), candidate(last)) : std::max(zLow, qnvHeightField2d::kBottom);
                if (rowMax[b] <= bound)
                    continue;
                float highest = -kMaxFloat;
                Nail* n = e + (first - k0);
                for (std::int32_t k = first; k <= last; ++k, ++n)
                    highest = std::max(highest, lower(n, k));
                if (first == begin && (last == begin + kBlock - 1 || last == field.width - 1))
                    rowMax[b] = highest;
            }
        }
        else
        {
            for (std::int32_t k = k0; k <= k1; ++k, ++e)
                lower(e, k);
        }
        return;
    }
    // Across field rows: x is the scan row, the nails one per owned field row.
    const std::ptrdiff_t stride = ax.columnStride;
    const std::uintptr_t ahead = std::uintptr_t(24 * stride * std::ptrdiff_t(sizeof(Nail)));
    const float* blockMax = field.maxima + (a >> kBlockShift);
    for (std::int32_t k = k0; k <= k1; ++k, e += stride)
    {
        __builtin_prefetch(reinterpret_cast<const void*>(reinterpret_cast<std::uintptr_t>(e) + ahead));
        const float z = candidate(k);
        if constexpr (Maxima)
        {
            if (blockMax[std::ptrdiff_t(columnStep * k + columnOffset) * field.blocksPerRow] <= z)
                continue;
        }
        lowerTo(e, z);
    }
}

// The columns a scan row covers: [lo, hi] closed; kMaxFloat stands for no bound.
struct Span
{
    float lo = -kMaxFloat, hi = kMaxFloat;
    bool Unbounded() const { return lo == -kMaxFloat || hi == kMaxFloat; }
    void Cut(const Span& o)
    {
        lo = std::max(lo, o.lo);
        hi = std::min(hi, o.hi);
    }
};

// What a ball move leaves for the next move's joint: the region its body
// covered near its end, row by row in its scan axes.
struct BallEnd
{
    bool valid = false, swapped = false, forward = true;
    std::int32_t first = 0, last = -1;
    float cA = 0.0f, lowY = 0.0f, highY = 0.0f, sigmaF0 = 0.0f, radiusSquared = 0.0f;

    // The half-chord offset of the caps on row a, as the body took it.
    float Offset(const Axes& ax, std::int32_t a) const
    {
        const float d = ax.Row(a) - cA;
        const float q = std::sqrt(1.0f - d * d / radiusSquared);
        return q * sigmaF0;
    }
    // Forward the end region is (-max, highCap], backward [lowCap, max).
    Span EndRegionComplement(const Axes& ax, std::int32_t a) const
    {
        const float f = Offset(ax, a);
        Span s;
        if (forward)
            s.lo = highY + f;
        else
            s.hi = lowY + f;
        return s;
    }
};

// The floor: one record per nail as the engine's field holds it; with
// Maxima also the blocks' highest heights, to skip what cannot change.
template <Shape S, bool Maxima, class Nail = qnvSurfaceElement> class NailRecordFloor
{
public:
    NailRecordFloor(const Scaling& x, const Scaling& y) : m_x(x), m_y(y) {}
    void Reset(const std::vector<qnvSurfaceElement>& fresh)
    {
        // On huge pages, as the engine's nail array.
        misc::ReserveOnHugePages(m_nails, fresh.size());
        if constexpr (std::is_same<Nail, qnvSurfaceElement>::value)
            m_nails = fresh;
        else
        {
            m_nails.resize(fresh.size());
            for (std::size_t k = 0; k < fresh.size(); ++k)
                m_nails[k].height = fresh[k].height;
        }
        // Each row's maxima on cache lines of their own: rows are owned by
        // different threads.
        const std::size_t perRow = BlocksPerRow();
        m_maximaStore.assign(perRow * std::size_t(m_y.count) + kLineFloats, -kMaxFloat);
        m_maxima = m_maximaStore.data();
        while (reinterpret_cast<std::uintptr_t>(m_maxima) % 64 != 0)
            ++m_maxima;
        for (std::int32_t j = 0; j < m_y.count; ++j)
            for (std::int32_t i = 0; i < m_x.count; ++i)
            {
                float& m = m_maxima[std::size_t(j) * perRow + std::size_t(i >> kBlockShift)];
                m = std::max(m, m_nails[std::size_t(j) * std::size_t(m_x.count) + std::size_t(i)].height);
            }
    }
    const std::vector<Nail>& Nails() const { return m_nails; }

    // The moves cut in order, the first with the given move index, the
    // stamps' flags as given; the engine scans a ball by its centre.
    void Cut(const std::vector<Move>& moves, std::int32_t firstMove, bool flagA, bool flagB, int threads)
    {
        Field<Nail> field;
        field.nails = m_nails.data();
        field.maxima = m_maxima;
        field.blocksPerRow = std::int32_t(BlocksPerRow());
        field.width = m_x.count;
#pragma omp parallel num_threads(threads)
        {
            const std::int32_t n = omp_get_num_threads(), t = omp_get_thread_num();
            const Axes axes[2] = {Axes(m_x, m_y, n, t, false), Axes(m_x, m_y, n, t, true)};
            Division division(field, axes);
            for (std::size_t mi = 0; mi < moves.size(); ++mi)
            {
                const Stamp stamp = Stamp::Of(firstMove + std::int32_t(mi), flagA, flagB);
                division.Cut(Line(moves[mi], S == Shape::Ball ? kRadius : 0.0f, kRadius), stamp);
            }
            division.Finish();
        }
    }

private:
    struct Division
    {
        Division(const Field<Nail>& field_, const Axes* axes_) : field(field_), axes(axes_) {}

        Field<Nail> field;
        const Axes* axes;
        BallEnd previous;
        bool pending = false, endDiscOwed = false;
        Line last;
        Stamp lastStamp{};

        void Cut(const Line& line, const Stamp& stamp)
        {
            const Axes& ax = axes[line.swapped ? 1 : 0];
            const Stamp& before = pending ? lastStamp : stamp;
            if constexpr (S == Shape::Ball)
            {
                BallEnd end = BallAxisMove(ax, line, stamp);
                if (previous.valid && previous.swapped != line.swapped)
                    previous.valid = false;
                JointBall(ax, line.start, line.radius, line.radiusSquared, previous, &end, before);
                previous = end;
            }
            else
            {
                FlatAxisMove(ax, line, stamp);
                if (line.delta.z >= 0.0f && (endDiscOwed || !pending))
                    Disc(ax, line.start, line.radius, line.radiusSquared, before);
                endDiscOwed = line.delta.z <= 0.0f;
            }
            pending = true;
            last = line;
            lastStamp = stamp;
        }

        void Finish()
        {
            if (!pending)
                return;
            const Axes& ax = axes[last.swapped ? 1 : 0];
            if constexpr (S == Shape::Ball)
                JointBall(ax, last.end, last.radius, last.radiusSquared, previous, nullptr, lastStamp);
            else if (endDiscOwed)
                Disc(ax, last.end, last.radius, last.radiusSquared, lastStamp);
            pending = false;
        }

        // A move along the scan columns: per row the underside of the swept
        // ball between the caps, the centre's height less the half chord.
        BallEnd BallAxisMove(const Axes& ax, const Line& line, const Stamp& stamp)
        {
            const float r = line.radius;
            const float cA = line.start.x;
            const std::int32_t first = std::max(ax.FirstRow(cA - r), 0);
            const std::int32_t last = std::min(ax.LastRow(cA + r), ax.rowCount - 1);
            const bool forward = line.delta.y >= 0.0f;
            const Point& low = forward ? line.start : line.end;
            const Point& high = forward ? line.end : line.start;
            const float h = forward ? line.slope : -line.slope;
            const float sigma = h >= 0.0f ? 1.0f : -1.0f;
            const float f0 = std::fabs(r * line.sinE);
            const float vB = forward ? 1.0f : -1.0f;
            const float stepZ = ax.columnSpacing * h;
            for (std::int32_t a = first; a <= last; ++a)
            {
                const float d = ax.Row(a) - cA;
                const float q = std::sqrt(1.0f - d * d / line.radiusSquared);
                const float f = q * f0;
                const float lowCap = low.y + sigma * f;
                const float highCap = high.y + sigma * f;
                const std::int32_t c0 = SI::CeilToIndex((lowCap - ax.columnOrigin) * ax.columnInverse);
                const std::int32_t k0 = SI::FirstLocalAt(c0, ax.columnStep, ax.columnOffset);
                const std::int32_t k1 = std::min(ax.LastColumn(highCap), ax.columnCount - 1);
                const float y0 = float(c0) * ax.columnSpacing + ax.columnOrigin;
                const float normal[3] = {-d, -r * q * line.sinE * vB, r * q * line.cosE};
                const float z0 = low.z + (y0 - low.y) * h - r * q / line.cosE;
                const auto given = [&](float* n)
                {
                    n[0] = normal[0];
                    n[1] = normal[1];
                    n[2] = normal[2];
                };
                const std::int32_t first = std::max(k0, 0);
                if (stepZ == 0.0f && z0 != 0.0f)
                    LowerNails<Maxima, true>(
                        field, ax, a, first, k1, z0, stamp, [z0](std::int32_t, float) { return z0; }, given);
                else
                {
                    const std::int32_t step = ax.columnStep, offset = ax.columnOffset;
                    const auto along = [=](std::int32_t k, float)
                    { return z0 + float(std::int64_t(step) * k + offset - c0) * stepZ; };
                    // Linear in k: the lowest height is at one end.
                    const float zLow = first <= k1 ? std::min(along(first, 0.0f), along(k1, 0.0f)) : 0.0f;
                    LowerNails<Maxima, true>(field, ax, a, first, k1, zLow, stamp, along, given);
                }
            }
            BallEnd end;
            end.valid = true;
            end.swapped = line.swapped;
            end.forward = forward;
            end.first = first;
            end.last = last;
            end.cA = cA;
            end.lowY = low.y;
            end.highY = high.y;
            end.sigmaF0 = sigma * f0;
            end.radiusSquared = line.radiusSquared;
            return end;
        }

        // The ball at c outside the previous move's end region and, when
        // given, this move's start region (forward [lowCap, max), backward
        // (-max, highCap]).
        void JointBall(const Axes& ax, const Point& c, float r, float rSquared, const BallEnd& before,
                       const BallEnd* now, const Stamp& stamp)
        {
            const std::int32_t first = std::max(ax.FirstRow(c.x - r), 0);
            const std::int32_t last = std::min(ax.LastRow(c.x + r), ax.rowCount - 1);
            const std::int32_t nail0 = ax.FirstColumn(c.y - r), nail1 = ax.LastColumn(c.y + r);
            // No root below the radius's: no height below the ball's bottom.
            const float lowest = c.z - std::sqrt(rSquared);
            for (std::int32_t a = first; a <= last; ++a)
            {
                const float x = ax.Row(a);
                Span part;
                if (before.valid && before.first <= a && a <= before.last)
                    part = before.EndRegionComplement(ax, a);
                if (now != nullptr && now->first <= a && a <= now->last)
                {
                    const float f = now->Offset(ax, a);
                    Span outside;
                    if (now->forward)
                        outside.hi = now->lowY + f;
                    else
                        outside.lo = now->highY + f;
                    part.Cut(outside);
                }
                if (part.Unbounded())
                {
                    const float d = x - c.x;
                    Span chord{kMaxFloat, -kMaxFloat};
                    if (d * d <= rSquared)
                    {
                        const float s = std::sqrt(rSquared - d * d);
                        chord = Span{c.y - s, c.y + s};
                    }
                    part.Cut(chord);
                }
                if (!(part.lo <= part.hi))
                    continue;
                const std::int32_t k0 = std::max(std::max(ax.FirstColumn(part.lo), nail0), 0);
                const std::int32_t k1 = std::min(std::min(ax.LastColumn(part.hi), nail1), ax.columnCount - 1);
                const float dx = x - c.x;
                float nd = 0.0f, nl = 0.0f, nh = 0.0f;
                LowerNails<Maxima, false>(
                    field, ax, a, k0, k1, lowest, stamp,
                    [&](std::int32_t, float y)
                    {
                        const float l = y - c.y;
                        const float hh = std::sqrt(rSquared - (l * l + dx * dx));
                        nd = -dx;
                        nl = -l;
                        nh = hh;
                        return c.z - hh;
                    },
                    [&](float* n)
                    {
                        n[0] = nd;
                        n[1] = nl;
                        n[2] = nh;
                    });
            }
        }

        // A move along the scan columns: per row the bottom face's height
        // where the leading (rising) or trailing (falling) half circle passes.
        void FlatAxisMove(const Axes& ax, const Line& line, const Stamp& stamp)
        {
            const float r = line.radius;
            const float x0 = line.start.x;
            const bool forward = line.delta.y >= 0.0f;
            const float h = forward ? line.start.y : line.end.y;
            const float g = forward ? line.start.z : line.end.z;
            const float l = forward ? line.end.y : line.start.y;
            const float slope = forward ? line.slope : -line.slope;
            const float sign = forward ? (slope >= 0.0f ? 1.0f : -1.0f) : (slope > 0.0f ? 1.0f : -1.0f);
            const std::int32_t first = std::max(ax.FirstRow(x0 - r), 0);
            const std::int32_t last = std::min(ax.LastRow(x0 + r), ax.rowCount - 1);
            const float along = std::fabs(line.sinE) * slope;
            const bool level = slope == 0.0f && g != 0.0f;
            for (std::int32_t a = first; a <= last; ++a)
            {
                const float across = ax.Row(a) - x0;
                const float w = std::sqrt(line.radiusSquared - across * across);
                const std::int32_t k0 = std::max(ax.FirstColumn(h + sign * w), 0);
                const std::int32_t k1 = std::min(ax.LastColumn(l + sign * w), ax.columnCount - 1);
                if (k1 < k0)
                    continue;
                float f = 1.0f, side = 0.0f;
                if (line.sinE != 0.0f && across != 0.0f)
                {
                    f = w / (2.0f * std::fabs(across * line.sinE));
                    side = across >= 0.0f ? -1.0f : 1.0f;
                }
                const float normal[3] = {side, -f * along, f * line.cosE};
                const auto given = [&](float* n)
                {
                    n[0] = normal[0];
                    n[1] = normal[1];
                    n[2] = normal[2];
                };
                if (level && std::fabs(w) < 1e30f)
                    LowerNails<Maxima, true>(
                        field, ax, a, k0, k1, g, stamp, [g](std::int32_t, float) { return g; }, given);
                else
                {
                    const float offset = sign * w;
                    const auto along = [=](std::int32_t, float y) { return g + slope * (y - h - offset); };
                    // Monotone in y: the lowest height is at one end.
                    const float zLow = std::min(along(k0, ax.Column(k0)), along(k1, ax.Column(k1)));
                    LowerNails<Maxima, true>(field, ax, a, k0, k1, zLow, stamp, along, given);
                }
            }
        }

        // The bottom disc standing at c, closed at the rim.
        void Disc(const Axes& ax, const Point& c, float r, float rSquared, const Stamp& stamp)
        {
            const std::int32_t first = std::max(ax.FirstRowClosed(c.x - r), 0);
            const std::int32_t last = std::min(ax.LastRowClosed(c.x + r), ax.rowCount - 1);
            const std::int32_t nail0 = ax.FirstColumnClosed(c.y - r), nail1 = ax.LastColumnClosed(c.y + r);
            const float z = c.z;
            const auto up = [](float* n)
            {
                n[0] = 0.0f;
                n[1] = 0.0f;
                n[2] = 1.0f;
            };
            for (std::int32_t a = first; a <= last; ++a)
            {
                const float d = ax.Row(a) - c.x;
                const float s = std::sqrt(std::max(rSquared - d * d, 0.0f));
                const std::int32_t k0 = std::max(std::max(ax.FirstColumnClosed(c.y - s), nail0), 0);
                const std::int32_t k1 =
                    std::min(std::min(ax.LastColumnClosed(c.y + s), nail1), ax.columnCount - 1);
                LowerNails<Maxima, true>(
                    field, ax, a, k0, k1, z, stamp, [z](std::int32_t, float) { return z; }, up);
            }
        }
    };

    static constexpr std::size_t kLineFloats = 64 / sizeof(float);
    std::size_t BlocksPerRow() const
    {
        const std::size_t blocks = std::size_t(m_x.count + kBlock - 1) / kBlock;
        return (blocks + kLineFloats - 1) / kLineFloats * kLineFloats;
    }

    Scaling m_x, m_y;
    std::vector<Nail> m_nails;
    std::vector<float> m_maximaStore;
    float* m_maxima = nullptr;
};

// The floor's records against the engine's, field by field.
struct RecordAgreement
{
    std::int64_t nails = 0, changed = 0;
    std::int64_t heightBits = 0, stamps = 0, deviations = 0, flags = 0, normalBits = 0, others = 0;
    double maxHeight = 0.0, maxNormal = 0.0;
};

RecordAgreement CompareRecords(const std::vector<qnvSurfaceElement>& floor,
                               const std::vector<qnvSurfaceElement>& engine, float top)
{
    RecordAgreement r;
    r.nails = std::int64_t(std::min(floor.size(), engine.size()));
    for (std::int64_t k = 0; k < r.nails; ++k)
    {
        const qnvSurfaceElement& a = floor[std::size_t(k)];
        const qnvSurfaceElement& b = engine[std::size_t(k)];
        const qnvVertexData &p = a.vertexData, &q = b.vertexData;
        r.changed += b.height != top ? 1 : 0;
        r.heightBits += std::memcmp(&a.height, &b.height, sizeof a.height) != 0 ? 1 : 0;
        r.maxHeight = std::max(r.maxHeight, std::fabs(double(a.height) - double(b.height)));
        r.stamps += p.stamp != q.stamp ? 1 : 0;
        r.deviations += p.deviation != q.deviation ? 1 : 0;
        r.flags += (p.flag0 != q.flag0 || p.flag1 != q.flag1 || p.flag2 != q.flag2) ? 1 : 0;
        r.normalBits += std::memcmp(p.normal, q.normal, sizeof p.normal) != 0 ? 1 : 0;
        for (int c = 0; c < 3; ++c)
            r.maxNormal = std::max(r.maxNormal, std::fabs(double(p.normal[c]) - double(q.normal[c])));
        r.others += (p.chunkId != q.chunkId || p.auxId != q.auxId || a.GetUserValue() != b.GetUserValue()) ? 1 : 0;
    }
    return r;
}

template <class Nail> std::vector<float> WorldTops(const std::vector<Nail>& nails, float base)
{
    std::vector<float> tops(nails.size());
    for (std::size_t k = 0; k < nails.size(); ++k)
        tops[k] = base + nails[k].height;
    return tops;
}

// The figures of the cases that ran, printed in one table at exit.
class FloorSummary
{
public:
    struct Row
    {
        double engine = 0.0, field = 0.0, records = 0.0, maxima = 0.0, floor = 0.0, heights = 0.0;
        double floorOverField = 0.0, engineOverFloor = 0.0, engineOverField = 0.0, recordsOverHeights = 0.0;
        double calls = 0.0, floorCallsOverField = 0.0;
    };
    static FloorSummary& Get()
    {
        static FloorSummary summary;
        return summary;
    }
    std::map<std::tuple<int, int, int>, Row> rows; // (variant, spacing um, threads)

    ~FloorSummary()
    {
        if (rows.empty())
            return;
        double load[3] = {0.0, 0.0, 0.0};
        if (std::FILE* f = std::fopen("/proc/loadavg", "r"))
        {
            if (std::fscanf(f, "%lf %lf %lf", &load[0], &load[1], &load[2]) != 3)
                load[0] = load[1] = load[2] = 0.0;
            std::fclose(f);
        }
        std::printf(
            "\nThe nail-record floor beside the bare height field and the engine (ms, medians of %d "
            "alternating runs; ratios: medians of the per-run ratios; load %.1f %.1f %.1f)\n"
            "records: the floor without block maxima; maxima: with them; floor: the faster of the two;\n"
            "heights: the records' form on a float per nail (rec/hgt: what the record's size costs)\n"
            "calls: the engine's BufferedCut calls alone, which every engine run pays before it cuts;\n"
            "(f+c)/fld: the floor with those calls against the field\n",
            Runs(), load[0], load[1], load[2]);
        std::printf("%-11s %4s %3s %8s %8s %8s %8s %8s %8s %8s %8s %8s %8s %7s %7s %7s %7s %9s\n", "variant",
                    "um", "thr", "engine", "field", "records", "maxima", "floor", "heights", "flr/fld",
                    "eng/flr", "eng/fld", "rec/hgt", "eng x", "fld x", "flr x", "calls", "(f+c)/fld");
        for (const auto& [key, row] : rows)
        {
            const auto one = rows.find({std::get<0>(key), std::get<1>(key), 1});
            const bool has = one != rows.end();
            std::printf("%-11s %4d %3d %8.2f %8.2f %8.2f %8.2f %8.2f %8.2f %8.3f %8.3f %8.3f %8.3f %7.2f "
                        "%7.2f %7.2f %7.3f %9.3f\n",
                        kVariants[std::get<0>(key)].name, std::get<1>(key), std::get<2>(key), row.engine,
                        row.field, row.records, row.maxima, row.floor, row.heights, row.floorOverField,
                        row.engineOverFloor, row.engineOverField, row.recordsOverHeights,
                        has ? one->second.engine / row.engine : 0.0,
                        has ? one->second.field / row.field : 0.0, has ? one->second.floor / row.floor : 0.0,
                        row.calls, row.floorCallsOverField);
        }
        std::fflush(stdout);
    }
};

// A floor's records against the engine's and its heights against the
// field's; false (with the reason on the state) when they differ.
bool CheckFloor(benchmark::State& state, const char* name, const Variant& variant, int threads,
                const std::vector<qnvSurfaceElement>& floor, const std::vector<qnvSurfaceElement>& engine,
                const std::vector<float>& field, EngineJob& job, float top, float base)
{
    const RecordAgreement r = CompareRecords(floor, engine, top);
    std::fprintf(stderr,
                 "%s, %d threads, %s: %lld nails changed; apart from the engine's: heights %lld (bits, at most %.3g mm), "
                 "stamps %lld, normals %lld (bits, at most %.3g), deviations %lld, flags %lld, others %lld\n",
                 variant.name, threads, name, static_cast<long long>(r.changed), static_cast<long long>(r.heightBits),
                 r.maxHeight, static_cast<long long>(r.stamps), static_cast<long long>(r.normalBits), r.maxNormal,
                 static_cast<long long>(r.deviations), static_cast<long long>(r.flags),
                 static_cast<long long>(r.others));
    const Agreement volume = Compare(WorldTops(floor, base), field, job.GridX(), job.GridY());
    state.counters[std::string(name) + " removed rel diff"] = volume.Relative();
    state.counters[std::string(name) + " nails apart"] =
        double(std::max({r.heightBits, r.stamps, r.normalBits, r.deviations, r.flags, r.others}));
    if (!(volume.Relative() <= 1e-5))
    {
        state.SkipWithError("a floor removed another volume than the height field");
        return false;
    }
    if (!(r.maxNormal <= 1e-5) || r.stamps != 0 || r.deviations != 0 || r.flags != 0 || r.others != 0)
    {
        state.SkipWithError("a floor's records differ from the engine's");
        return false;
    }
    return true;
}

template <Shape S>
void RunFloorCase(benchmark::State& state, const Variant& variant, int threads, int micrometres)
{
    EngineJob job(1, float(micrometres) * 1e-3f, variant.shape);
    qnvEngineDebug::GetInstance()->m_ParallelSolidThreadCount.value = threads;
    const std::vector<Move> moves = Pocket(variant.ramp);
    // The floor scans moves along one scan axis only, as the pocket's are.
    for (const Move& m : moves)
    {
        const Line line(m, 0.0f, kRadius);
        if (!(line.delta.x == 0.0f && line.lengthXY > 0.0f))
        {
            state.SkipWithError("a move the floor does not scan");
            return;
        }
    }
    job.NewStock();
    const std::vector<qnvSurfaceElement> fresh = job.ThreeAxis()->GetHeightField().GetElements();
    const float base = job.ThreeAxis()->GetHeightField().GetBaseHeight();
    // The engine numbers the moves of a buffered run from 0, and its stamps
    // here set the first flag (a cutting move).
    const std::int32_t firstMove = 0;
    const bool flagA = true, flagB = false;
    BareHeightField field(job.GridX(), job.GridY());
    NailRecordFloor<S, false> records(job.GridX(), job.GridY());
    NailRecordFloor<S, true> floor(job.GridX(), job.GridY());
    NailRecordFloor<S, false, HeightNail> heights(job.GridX(), job.GridY());
    std::vector<double> engineMs, fieldMs, recordsMs, maximaMs, floorMs, heightsMs;
    std::vector<double> floorOverField, engineOverFloor, engineOverField, recordsOverHeights;
    std::vector<double> callsMs, floorCallsOverField;
    for (auto _ : state)
    {
        for (int run = 0; run < Runs(); ++run)
        {
            job.NewStock();
            engineMs.push_back(Milliseconds([&] { callsMs.push_back(CutBuffered(*job.engine, moves)); }));
            field.Reset();
            fieldMs.push_back(Milliseconds([&] { field.Cut(moves, variant.shape, threads); }));
            records.Reset(fresh);
            recordsMs.push_back(Milliseconds([&] { records.Cut(moves, firstMove, flagA, flagB, threads); }));
            floor.Reset(fresh);
            maximaMs.push_back(Milliseconds([&] { floor.Cut(moves, firstMove, flagA, flagB, threads); }));
            // The floor is the faster of its two forms.
            floorMs.push_back(std::min(recordsMs.back(), maximaMs.back()));
            heights.Reset(fresh);
            heightsMs.push_back(Milliseconds([&] { heights.Cut(moves, firstMove, flagA, flagB, threads); }));
            recordsOverHeights.push_back(recordsMs.back() / heightsMs.back());
            floorOverField.push_back(floorMs.back() / fieldMs.back());
            engineOverFloor.push_back(engineMs.back() / floorMs.back());
            engineOverField.push_back(engineMs.back() / fieldMs.back());
            floorCallsOverField.push_back((floorMs.back() + callsMs.back()) / fieldMs.back());
        }
        state.SetIterationTime(1e-3 * Median(floorMs));
    }
    qnvEngineDebug::GetInstance()->m_ParallelSolidThreadCount.value = 0;
    FloorSummary::Row row{Median(engineMs),           Median(fieldMs),         Median(recordsMs),
                          Median(maximaMs),           Median(floorMs),         Median(heightsMs),
                          Median(floorOverField),     Median(engineOverFloor), Median(engineOverField),
                          Median(recordsOverHeights), Median(callsMs),         Median(floorCallsOverField)};
    FloorSummary::Get().rows[{int(&variant - kVariants), micrometres, threads}] = row;
    state.counters["engine ms"] = row.engine;
    state.counters["field ms"] = row.field;
    state.counters["records ms"] = row.records;
    state.counters["maxima ms"] = row.maxima;
    state.counters["heights ms"] = row.heights;
    state.counters["records/heights"] = row.recordsOverHeights;
    state.counters["floor ms"] = row.floor;
    state.counters["floor/field"] = row.floorOverField;
    state.counters["engine/floor"] = row.engineOverFloor;
    state.counters["engine/field"] = row.engineOverField;
    state.counters["calls ms"] = row.calls;
    state.counters["(floor+calls)/field"] = row.floorCallsOverField;
    state.SetLabel(variant.name);

    const std::vector<qnvSurfaceElement>& engine = job.ThreeAxis()->GetHeightField().GetElements();
    const float top = fresh.front().height;
    if (!CheckFloor(state, "records", variant, threads, records.Nails(), engine, field.Heights(), job, top, base) ||
        !CheckFloor(state, "maxima", variant, threads, floor.Nails(), engine, field.Heights(), job, top, base))
        return;
    std::int64_t heightsApart = 0;
    for (std::size_t k = 0; k < engine.size(); ++k)
        heightsApart += std::memcmp(&heights.Nails()[k].height, &engine[k].height, sizeof(float)) != 0 ? 1 : 0;
    state.counters["heights apart"] = double(heightsApart);
    if (heightsApart != 0)
        state.SkipWithError("the floor on floats left other heights than the engine");
}

void BM_NailRecordFloor(benchmark::State& state)
{
    const Variant& variant = kVariants[state.range(0)];
    const int threads = int(state.range(1));
    const int micrometres = int(state.range(2));
    if (variant.shape == Shape::Ball)
        RunFloorCase<Shape::Ball>(state, variant, threads, micrometres);
    else
        RunFloorCase<Shape::Flat>(state, variant, threads, micrometres);
}
BENCHMARK(BM_NailRecordFloor)
    ->ArgNames({"variant", "threads", "spacing_um"})
    ->ArgsProduct({{0, 1, 2, 3}, {1, 2, 4, 8, 16}, {100}})
    ->Args({0, 1, 50})
    ->Args({0, 8, 50})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
} // namespace
