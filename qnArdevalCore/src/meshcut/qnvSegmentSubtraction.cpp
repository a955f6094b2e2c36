/*
 * Takes the nail intervals of a surface segment out of a stock, or, with cut false, just tests
 * whether they meet it. The three direction functions share one routine for the stock with a
 * surface for each nail direction, and a height field has a routine of its own. Both walk the
 * segment through the same loop, which writes the current nail's indices into the shared context
 * before it hands over an interval. The interleaving limits a call to every divisionCount-th row,
 * so calls with different division numbers work on different rows.
 */
#include <qnArdevalCore/meshcut/qnvSegmentSubtraction.h>

#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvIntervalContext.h>
#include <qnArdevalCore/stock/qnvListSurface.h>
#include <qnArdevalCore/stock/qnvListSurfaceSegment.h>

#include <SolidIntersection/Intersectors/qnvIntersectionStructure.h>

#include <algorithm>

namespace Ardeval
{
namespace
{
constexpr float kMergeTolerance = 1e-4f;

// The nail indices in the context are not set yet; ForEachInterval fills them in for each nail.
qnvIntervalContext MakeContext(float snapTolerance, const qnvListSurfaceSegment& segment,
                               const qnvExtFieldRenderUpdateProxy& renderUpdate,
                               qnvAbstractNailCallback& callback)
{
    qnvIntervalContext context(snapTolerance, kMergeTolerance);
    context.nailCallback = qnvNailCallbackCaller(&callback, segment.GetBaseOffset());
    context.renderProxy = renderUpdate;
    return context;
}

// The attributes of one interval end: the element's, its normal turned to
// face into the stock, marked as made by a mesh tool.
qnvVertexData EndData(const qnvSurfaceElement& element)
{
    qnvVertexData data = element.vertexData;
    for (float& n : data.normal)
        n = -n;
    data.flag1 = 1;
    return data;
}

// Calls visit(i, j, from, to, lowerEnd, upperEnd) for every interval of the
// interleave's rows.
template <typename Visit>
void ForEachInterval(const qnvListSurfaceSegment& segment, const FieldInterleaving& interleave,
                     qnvIntervalContext& context, Visit&& visit)
{
    // Indices are those of the whole field, not of the segment: an offset of 10 and a count of 5
    // give 10 to 14.
    const std::int32_t i0 = segment.GetIOffset();
    const std::int32_t i1 = i0 + segment.GetCountU();
    const std::int32_t j0 = segment.GetJOffset();
    const std::int32_t j1 = j0 + segment.GetCountV();
    const std::int32_t jFirst = FirstInterleavedRow(j0, interleave);
    for (std::int32_t i = i0; i < i1; ++i)
        for (std::int32_t j = jFirst; j < j1; j += interleave.divisionCount)
        {
            const qnvSurfaceElementList* nail = segment.GetNail(i, j);
            if (nail == nullptr || nail->empty())
                continue;
            // The callback and the render proxy each hold their own indices. Both must be set
            // before visit runs, as the visitors pass this same context on to the nail operations.
            context.nailCallback.nailA = i;
            context.nailCallback.nailB = j;
            context.renderProxy.nailA = i;
            context.renderProxy.nailB = j;
            // Elements 0 and 1 bound the first interval, 2 and 3 the second; an unpaired last
            // element is passed over.
            for (std::size_t k = 0; k + 1 < nail->size(); k += 2)
                visit(i, j, (*nail)[k], (*nail)[k + 1]);
        }
}

// Returns true when at least one interval changed the stock, or, when probing, met it. The
// callback is told the direction before the first nail is handled.
bool SubtractFromSurface(qnvExtFieldWorkpiece& stock, int direction, const qnvListSurfaceSegment& segment,
                         float snapTolerance, const FieldInterleaving& interleave,
                         const qnvExtFieldRenderUpdateProxy& renderUpdate, bool cut,
                         qnvAbstractNailCallback& callback)
{
    qnvListSurface& surface = stock.GetSurface(direction);
    qnvIntervalContext context = MakeContext(snapTolerance, segment, renderUpdate, callback);
    callback.SetNailDirection(qnvCoordinateSelector(static_cast<unsigned>(direction)));
    // Stays null when probing; the cut branch is the one place that uses it.
    qnvNailGroupField2d<AirGroup>* groups =
        cut ? &surface.GetIntersectionStructures().Get(interleave).GetNailGroups() : nullptr;
    bool result = false;
    ForEachInterval(
        segment, interleave, context,
        [&](std::int32_t i, std::int32_t j, const qnvSurfaceElement& a, const qnvSurfaceElement& b)
        {
            if (cut)
            {
                qnvSurfaceElementList* target = surface.GetNailForWrite(i, j);
                if (target == nullptr)
                    return;
                // The call stands left of the || on purpose: the other way round, the first
                // success would keep all later intervals from being subtracted.
                result =
                    target->SubtractInterval(a.height, b.height, EndData(a), EndData(b), context) || result;
                // Marked even when the subtraction reported no change. The division turns a field
                // row into a row of this interleave: with divisionCount 4, rows 2, 6 and 10 become
                // 0, 1 and 2.
                groups->MarkGroupChanged(i, j / interleave.divisionCount);
            }
            else
            {
                const qnvSurfaceElementList* target = surface.GetNail(i, j);
                if (target == nullptr)
                    return;
                const qnvVertexData lower = EndData(a), upper = EndData(b);
                // As in the cut, the probe comes first so that it runs for each interval, whatever
                // result already holds.
                result =
                    target->ProbeInterval(a.height, b.height, lower.normal, upper.normal, context) || result;
            }
        });
    return result;
}
} // namespace

// Finds the smallest row not below j0 whose remainder modulo divisionCount is divisionNumber. With
// j0 10, count 4 and number 1, mod is 2 and first is 9, which lies before j0, so the answer is 13.
// Needs a positive count and a number from 0 to count - 1; one added step is then enough.
std::int32_t FirstInterleavedRow(std::int32_t j0, const FieldInterleaving& interleave)
{
    const std::int32_t step = interleave.divisionCount;
    std::int32_t mod = j0 % step;
    // In C++ the remainder of a negative row is negative or zero: -3 % 4 is -3 and becomes 1 here.
    if (mod < 0)
        mod += step;
    std::int32_t first = j0 + interleave.divisionNumber - mod;
    if (first < j0)
        first += step;
    return first;
}

bool SubtractSegmentNailDir0(qnvExtFieldWorkpiece& stock, const qnvListSurfaceSegment& segment,
                             float snapTolerance, const FieldInterleaving& interleave,
                             const qnvExtFieldRenderUpdateProxy& renderUpdate, bool cut,
                             qnvAbstractNailCallback& callback)
{
    return SubtractFromSurface(stock, 0, segment, snapTolerance, interleave, renderUpdate, cut, callback);
}

bool SubtractSegmentNailDir1(qnvExtFieldWorkpiece& stock, const qnvListSurfaceSegment& segment,
                             float snapTolerance, const FieldInterleaving& interleave,
                             const qnvExtFieldRenderUpdateProxy& renderUpdate, bool cut,
                             qnvAbstractNailCallback& callback)
{
    return SubtractFromSurface(stock, 1, segment, snapTolerance, interleave, renderUpdate, cut, callback);
}

bool SubtractSegmentNailDir2(qnvExtFieldWorkpiece& stock, const qnvListSurfaceSegment& segment,
                             float snapTolerance, const FieldInterleaving& interleave,
                             const qnvExtFieldRenderUpdateProxy& renderUpdate, bool cut,
                             qnvAbstractNailCallback& callback)
{
    return SubtractFromSurface(stock, 2, segment, snapTolerance, interleave, renderUpdate, cut, callback);
}

// A height field holds one top per cell and no cavities, so a cut lowers the top to the interval's
// lower end and everything above goes with it. A probe asks instead whether the top lies within
// the interval, ends included.
bool SubtractSegment(qnvFieldWorkpiece& stock, const qnvListSurfaceSegment& segment, float snapTolerance,
                     const FieldInterleaving& interleave, const qnvExtFieldRenderUpdateProxy& renderUpdate,
                     bool cut, qnvAbstractNailCallback& callback)
{
    qnvIntervalContext context = MakeContext(snapTolerance, segment, renderUpdate, callback);
    callback.SetNailDirection(qnvCoordinateSelector(2u));
    qnvHeightField2d& field = stock.GetHeightField();
    qnvNailGroupField2d<HeightGroup>* groups = cut ? &stock.GetNailGroups(interleave) : nullptr;
    bool result = false;
    ForEachInterval(
        segment, interleave, context,
        [&](std::int32_t i, std::int32_t j, const qnvSurfaceElement& a, const qnvSurfaceElement& b)
        {
            // The segment may reach beyond the field; cells outside are passed over.
            if (i < 0 || j < 0 || i >= field.GetCountX() || j >= field.GetCountY())
                return;
            qnvSurfaceElement& top = field.At(i, j);
            if (cut)
            {
                // A cut can't go deeper than kBottom. With a top of 10 and an interval from 4 to
                // 12 the new top is 4.
                const float h = std::max(a.height, qnvHeightField2d::kBottom);
                // Just a lower height replaces the top, so after several intervals on one nail the
                // lowest end remains, with its own attributes.
                if (h < top.height)
                {
                    top.height = h;
                    top.vertexData = EndData(a);
                    result = true;
                }
                // Marked for each visited cell inside the field, whether or not its top moved.
                groups->MarkGroupChanged(i, j / interleave.divisionCount);
            }
            else if (a.height <= top.height && top.height <= b.height)
                result = true;
        });
    return result;
}
} // namespace Ardeval
