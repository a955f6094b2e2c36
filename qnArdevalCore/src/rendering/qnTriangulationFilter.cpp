/*
 * Decides which cubes and which nail points a triangulation takes in.
 * CreateStandardTriangulationFilter puts a cube filter, made from the display clip and a caller's
 * box, and a point filter, made from chunk marks or the initial-surface switch, into one
 * qnTriangulationFilter; either slot may stay empty. CubeFilterScope then lends such a filter to a
 * builder for the length of a scope. qnCubeFilterMaxHeight is a cube filter with shared state: its
 * atomic threshold rises while blocks are being tested.
 */
#include <qnArdevalCore/rendering/qnTriangulationFilter.h>

#include <qnArdevalCore/chunks/qnvChunkSplitOffIds.h>
#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/diagnostics/qnvStockDebugDrawing.h>
#include <qnArdevalCore/rendering/qnvVertexDataVisualizer.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvListSurface.h>
#include <qnArdevalCore/stock/qnvVertexData.h>

#include <Brenvik/CubeTrianglesBuilder.h>

#include <misc/qnNullPointer.h>

#include <cfloat>
#include <algorithm>
#include <cmath>
#include <iterator>

namespace Ardeval
{
namespace
{
bool InRange(const RangeI& range, std::uint64_t value)
{
    // The limit is tested before the cast, which would otherwise wrap a large index into the
    // range: 4294967301 would turn into 5.
    return value <= static_cast<std::uint64_t>(INT32_MAX) && range.Contains(static_cast<std::int32_t>(value));
}

// Both ends of [first, first + length] in the range; a far end beyond 64 bits is out.
bool SpanInRange(const RangeI& range, std::uint64_t first, std::uint64_t length)
{
    const std::uint64_t last = first + length;
    return last >= first && InRange(range, first) && InRange(range, last);
}
} // namespace

bool qnCubeFilterNailBox::Test(std::uint64_t i, std::uint64_t j, std::uint64_t k, std::uint64_t ni,
                               std::uint64_t nj, std::uint64_t nk) const
{
    // A block passes only if its first and its far nail index lie in the range on all three axes,
    // so a block that straddles the edge is rejected whole.
    return SpanInRange(m_box[0], i, ni) && SpanInRange(m_box[1], j, nj) && SpanInRange(m_box[2], k, nk);
}

CubeFilterScope::CubeFilterScope(Brenvik::CubeTrianglesBuilder& builder, const qnTriangulationFilter& filter)
    : m_builder(builder)
{
    // The builder gets the filter's address, so the filter must outlive this scope.
    m_builder.SetFilterSet(&filter);
}

CubeFilterScope::~CubeFilterScope()
{
    // Sets null and not the filter that was there before: after an inner scope on the same builder
    // ends, the outer scope's filter is gone too.
    m_builder.SetFilterSet(nullptr);
}

// Folds spacing and origin into the constants, so that PreTest can work on bare grid indices. With
// direction (0, 0, 1), z spacing 0.5, z origin 10 and height 12, the factor is 0.5 and the offset
// 2; index k = 6 gives 3 - 2 = 1, the same as 10 + 3 - 12.
qnCubeFilterMaxHeight::qnCubeFilterMaxHeight(float maximum, const float (&direction)[3], float height,
                                             const Scaling& x, const Scaling& y, const Scaling& z)
    : threshold(maximum),
      scaledDirection{direction[0] * x.spacing, direction[1] * y.spacing, direction[2] * z.spacing},
      scaledOffset(height - (direction[0] * x.origin + direction[1] * y.origin + direction[2] * z.origin))
{
}

bool qnCubeFilterMaxHeight::PreTest(std::uint64_t i, std::uint64_t j, std::uint64_t k, std::uint64_t ni,
                                    std::uint64_t nj, std::uint64_t nk) const
{
    const float* a = scaledDirection;
    // Starts at the block's first corner and adds only the positive reaches, which gives the
    // greatest height at any of its eight corners. Reaches of 1, -1 and 0 add 1.
    float h = float(i) * a[0] + float(j) * a[1] + float(k) * a[2] - scaledOffset;
    const float reach[3] = {float(ni) * a[0], float(nj) * a[1], float(nk) * a[2]};
    for (const float r : reach)
        if (r > 0.0f)
            h += r;
    // A block whose top only equals the maximum is rejected. The relaxed read may return an older
    // threshold; since RaiseMaximum only raises it, that value is lower and merely lets more
    // blocks through.
    return h > threshold.load(std::memory_order_relaxed);
}

void qnCubeFilterMaxHeight::RaiseMaximum(float h)
{
    float current = threshold.load(std::memory_order_relaxed);
    // A failed exchange reloads current, so the loop ends as soon as another thread has stored a
    // height of at least h. A NaN height fails the comparison and changes nothing.
    while (h > current && !threshold.compare_exchange_weak(current, h, std::memory_order_relaxed))
    {
    }
}

namespace
{
// The chunk code's point filter over the marks it owns (the filter itself
// only points at a lookup). The visualiser's marks are indexed by local id;
// a lookup holds ids 1, 2, ... and gives local id 0 its default.
class OwnedChunkVisibilityFilter final : public qnBasicEdgeVertexDataFilter
{
public:
    // Splits the marks at the front: {7, 1, 0} gives default 7 for id 0 and the list {1, 0} for
    // ids 1 and 2. Empty marks have no second element to step to, hence the separate case.
    explicit OwnedChunkVisibilityFilter(const std::vector<std::int32_t>& marks)
        : m_marks(marks.empty() ? marks.begin() : std::next(marks.begin()), marks.end()), m_filter(&m_lookup)
    {
        m_lookup.marks = &m_marks;
        m_lookup.defaultMark = marks.empty() ? 0 : marks.front();
    }
    // m_lookup points at m_marks and m_filter at m_lookup, so a copy would still refer to the
    // members of its source.
    OwnedChunkVisibilityFilter(const OwnedChunkVisibilityFilter&) = delete;
    OwnedChunkVisibilityFilter& operator=(const OwnedChunkVisibilityFilter&) = delete;
    bool Accept(const qnvNailPoint* vertex) const override { return m_filter.Accept(vertex); }

private:
    std::vector<std::int32_t> m_marks;
    GlobalChunkIdLookup m_lookup;
    ChunkVisibilityPointFilter m_filter;
};

// Stamps 0 to 3 belong to the initial stock surface.
class InitialSurfaceFilter final : public qnBasicEdgeVertexDataFilter
{
public:
    bool Accept(const qnvNailPoint* vertex) const override
    {
        // The unsigned comparison puts a negative stamp above 3 as well (-1 becomes 4294967295),
        // so it is accepted. A point without vertex data is rejected.
        return vertex != nullptr && vertex->vertexData != nullptr &&
               static_cast<std::uint32_t>(vertex->vertexData->stamp) > 3u;
    }
};

std::int32_t ClampToInt(double v)
{
    // Written as a negated comparison so that NaN ends here too; converting NaN or an out-of-range
    // double to an integer is undefined.
    if (!(v > double(INT32_MIN)))
        return INT32_MIN;
    if (!(v < double(INT32_MAX)))
        return INT32_MAX;
    return static_cast<std::int32_t>(v);
}
} // namespace

misc::qnAutoPointer<qnCubeFilterBase> CreateNailBoxFilter(const qnvExtFieldWorkpiece& stock,
                                                          const qnvDiscreteBoundingBox3d& box)
{
    // A full range leaves the other operand of an intersection unchanged, so an axis that nothing
    // limits stays full.
    RangeI r[3] = {RangeI::Full(), RangeI::Full(), RangeI::Full()};
    // One copy of the effective box: a selection may move it meanwhile.
    const qnvDisplayBox display = GetDisplayBox();
    if (IsDisplayClipActive(display))
    {
        const float* lo = display.min;
        const float* hi = display.max;
        // X from the Z nails' first grid axis, Y from the X nails', Z from the Y nails'.
        const int surfaceOf[3] = {2, 0, 1};
        for (int a = 0; a < 3; ++a)
        {
            const ArdevalUtil::qnFieldCoordinateScaling& axis = stock.GetSurface(surfaceOf[a]).GetScalingU();
            // Rounds inwards to the nails that lie within the clip, with the end one past the
            // last. With origin 0, spacing 0.5 and a clip from 1.2 to 2.6, 2.4 rounds up to 3 and
            // 5.2 down to 5, so the range is 3 to 6 and holds nails 3, 4 and 5.
            const double begin = std::ceil((double(lo[a]) - axis.origin) / axis.spacing);
            const double end = std::floor((double(hi[a]) - axis.origin) / axis.spacing) + 1.0;
            r[a].Intersect(RangeI(ClampToInt(begin), ClampToInt(end)));
        }
    }
    for (int a = 0; a < 3; ++a)
        r[a].Intersect(box[a]);
    // One limited axis is enough to need a filter; with none, the empty pointer returned below
    // spares a test for each block.
    for (int a = 0; a < 3; ++a)
        if (r[a] != RangeI::Full())
            return misc::qnAutoPointer<qnCubeFilterBase>(new qnCubeFilterNailBox(r[0], r[1], r[2]));
    return misc::qnAutoPointer<qnCubeFilterBase>();
}

misc::qnAutoPointer<qnBasicEdgeVertexDataFilter> CreateChunkVisibilityFilter(const std::vector<std::int32_t>& ids)
{
    // Without a single mark of 1 no point filter is made at all.
    if (std::find(ids.begin(), ids.end(), 1) == ids.end())
        return misc::qnAutoPointer<qnBasicEdgeVertexDataFilter>();
    return misc::qnAutoPointer<qnBasicEdgeVertexDataFilter>(new OwnedChunkVisibilityFilter(ids));
}

qnTriangulationFilter CreateStandardTriangulationFilter(const qnvExtFieldWorkpiece& stock,
                                                        const qnvDiscreteBoundingBox3d& box)
{
    qnTriangulationFilter filter;
    filter.cubeFilter = CreateNailBoxFilter(stock, box);
    const qnvVertexDataVisualizer* visualizer = stock.GetEngineSharedData().Get();
    if (visualizer == nullptr)
        misc::ThrowNullPointerAccess();
    const std::vector<std::int32_t>* marks = visualizer->GetChunkLookup().marks;
    if (marks != nullptr)
        filter.edgeVertexDataFilter = CreateChunkVisibilityFilter(*marks);
    // There is one slot for a point filter, so this assignment replaces the chunk filter: with the
    // switch on, chunk marks play no part.
    if (qnvEngineDebug::GetInstance()->m_HideInitialSurface.value)
        filter.edgeVertexDataFilter = misc::qnAutoPointer<qnBasicEdgeVertexDataFilter>(new InitialSurfaceFilter);
    return filter;
}
} // namespace Ardeval
