/*
 * Removes from a contour whatever lies inside a set of cutters held in a bounding box tree. Each
 * geometry starts with the kept range 0 to 1, and the tree walk intersects it with the outside
 * ranges of the cutters whose boxes overlap. The ranges left over are turned back into lines and
 * arcs, and those replace the contents of the contour. Visiting writes into the cutters, so one
 * tree must not serve two trims at the same time.
 */
#include "cadcam/qn2dCutterUtils.h"
#include "cadcam/qn2dSubGeometryCalculator.h"

#include "misc/qnFastTrig.h"
#include "cadcam/qnGeometryEvaluator.h"
#include "cadcam/qnThreePointArc.h"

#include <misc/qnException.h>

#include <cmath>
#include <utility>

namespace intersect
{
template <typename T>
qn2dSubGeometryCalculator<T>::qn2dSubGeometryCalculator(const cadcam::qnTPoint2d<T>& start,
                                                        const cadcam::qnTPoint2d<T>& end)
    : cadcam::qn2dGeometryConstVisitorParam<T>([](const cadcam::qn2dGeometry<T>&)
                                               { cadcam::detail::ThrowNotImplemented(); }),
      startPoint(start), endPoint(end)
{
}

template <typename T> qn2dSubGeometryCalculator<T>::~qn2dSubGeometryCalculator() = default;

// The line itself is not needed, since its two cut points define the piece completely.
template <typename T> void qn2dSubGeometryCalculator<T>::Visit(const cadcam::qn2dLine<T>&)
{
    result = misc::qnAutoPointer<cadcam::qn2dGeometry<T>>(new cadcam::qn2dLine<T>(startPoint, endPoint));
}

template <typename T> void qn2dSubGeometryCalculator<T>::Visit(const cadcam::qn2dArc<T>& arc)
{
    // The calculator receives points only, so the parameters are recovered by projecting them back
    // onto the arc.
    const T s = cadcam::qnGeometryEvaluator::GetProjectionPointParameter(arc, startPoint);
    const T e = cadcam::qnGeometryEvaluator::GetProjectionPointParameter(arc, endPoint);
    result = ArcPiece(arc, startPoint, endPoint, s, e);
}

// Rebuilds the piece from its two ends and a point halfway between them on the arc. That middle
// point selects the right side of the circle, so s and e have to be put in order first.
template <typename T>
misc::qnAutoPointer<cadcam::qn2dGeometry<T>>
qn2dSubGeometryCalculator<T>::ArcPiece(const cadcam::qn2dArc<T>& arc, const cadcam::qnTPoint2d<T>& startPoint,
                                       const cadcam::qnTPoint2d<T>& endPoint, T s, T e)
{
    const T tolerance2 = cadcam::qn2dTolerance<T>::kTolerance2;
    // A start a hair before the arc's start projects to nearly a full turn.
    if (s > T(1) && (startPoint - arc.GetStartPoint()).GetLength2() <= tolerance2)
        s = T(0);
    // On a closed circle the end point coincides with the start and projects to 0.
    if (e <= s && (endPoint - arc.GetEndPoint()).GetLength2() <= tolerance2)
        e = T(1);
    const T angle = arc.GetStartAngle() + arc.GetSweepAngle() * (s + e) / T(2);
    const cadcam::qnTPoint2d<T> middle =
        arc.GetCenter() + cadcam::qnTPoint2d<T>(misc::CosDeg(angle), misc::SinDeg(angle)) * arc.GetRadius();
    // The cross product is twice the area of the triangle formed by the three points. Near zero
    // they are practically in line and define no usable circle, so the chord stands in for the
    // arc.
    if (std::fabs((middle - startPoint).Cross(middle - endPoint)) <= cadcam::qn2dTolerance<T>::kTolerance)
        return misc::qnAutoPointer<cadcam::qn2dGeometry<T>>(new cadcam::qn2dLine<T>(startPoint, endPoint));
    return cadcam::MakeArcThroughThreePoints(startPoint, middle, endPoint);
}

namespace
{
// Collects the result for one geometry during the walk. It keeps a reference, so the geometry must
// outlive it.
template <typename T>
class TrimFunctor : public qn2dCutterUtils<T>::CutterTree::qnBoundingBoxTreeTraverserFunctor
{
public:
    using Box = typename qn2dCutterUtils<T>::CutterTree::Box;

    explicit TrimFunctor(const cadcam::qn2dGeometry<T>& geometry)
        : keptIntervals{T(0), T(1)}, m_geometry(geometry)
    {
    }
    ~TrimFunctor() override = default;

    void ProcessElement(qn2dCutter<T>& cutter) override
    {
        // Its visit would leave the geometry whole: nothing to intersect.
        if (cutter.IsApart(m_geometry))
            return;
        // The visit leaves its answer in the cutter, to be read straight afterwards. If one cutter
        // leaves 0 to 0.3 and 0.6 to 1 and another leaves 0.2 to 1, what remains is 0.2 to 0.3 and
        // 0.6 to 1.
        m_geometry.AcceptVisitor(cutter);
        // Every cutter answers for the whole geometry, so the order of the cutters does not matter.
        IntersectIntervals(keptIntervals, cutter.GetOutsideIntervals(), T(0));
    }
    const Box& GetQueryBox() override { return m_geometry.GetBoundingBox(); }
    bool IsFinished() override { return keptIntervals.empty(); }

    // The parts of the geometry outside every cutter processed so far.
    std::vector<T> keptIntervals;

private:
    const cadcam::qn2dGeometry<T>& m_geometry;
};

// The tree's own walk (same nodes, same order, ended once nothing is kept)
// without its virtual calls at every node.
template <typename T>
void WalkTrim(const typename qn2dCutterUtils<T>::CutterTree& tree, TrimFunctor<T>& functor)
{
    using Tree = typename qn2dCutterUtils<T>::CutterTree;
    const auto& boxes = tree.GetBoxes();
    const auto& elements = tree.GetElements();
    const std::size_t size = boxes.size();
    // The tree is an array with the root at 1 and the children of n at 2n and 2n + 1; leaves fill
    // the second half. With 8 slots the leaves are 4 to 7, and node 5 holds element 1.
    const std::size_t firstLeaf = size / 2;
    const auto& query = functor.GetQueryBox();
    // Right children still to enter; the heap is at most 64 levels deep.
    std::size_t pending[64];
    std::size_t count = 0;
    std::size_t node = 1;
    for (;;)
    {
        if (functor.keptIntervals.empty())
            return;
        // With an empty tree size is 0, so the root is skipped and the geometry stays whole.
        if (node < size)
        {
            const auto& box = boxes[node];
            if (!Tree::IsEmptyBox(box) && Tree::Overlap(box, query))
            {
                if (node < firstLeaf)
                {
                    // The left child is entered at once and the right one waits. Taking the latest
                    // entry first visits the leaves from left to right and leaves at most one
                    // waiting node per level.
                    pending[count++] = 2 * node + 1;
                    node = 2 * node;
                    continue;
                }
                const std::size_t i = node - firstLeaf;
                // Leaf slots can outnumber the elements, so the surplus ones are passed over.
                if (i < elements.size())
                    functor.ProcessElement(*elements[i]);
            }
        }
        if (count == 0)
            return;
        node = pending[--count];
    }
}
} // namespace

template <typename T>
typename qn2dCutterUtils<T>::ContourPointer
qn2dCutterUtils<T>::TrimGeometryWithCutters(const cadcam::qn2dGeometry<T>& geometry, const CutterTree& tree)
{
    // Makes the cached box ready for every query of the walk.
    geometry.GetBoundingBox();
    TrimFunctor<T> functor(geometry);
    WalkTrim<T>(tree, functor);
    return BuildContourFromIntervals(geometry, functor.keptIntervals);
}

template <typename T>
typename qn2dCutterUtils<T>::ContourPointer
qn2dCutterUtils<T>::BuildContourFromIntervals(const cadcam::qn2dGeometry<T>& geometry,
                                              const std::vector<T>& intervals)
{
    ContourPointer contour(new cadcam::qn2dContour<T>());
    // Pairs are read as start and end. Writing i + 1 on the left keeps an empty list from wrapping
    // around, and the contour then comes back empty.
    for (std::size_t i = 0; i + 1 < intervals.size(); i += 2)
    {
        const T a = intervals[i];
        const T b = intervals[i + 1];
        // Measured in parameter units, not length, so the same limit means a longer stretch on a
        // longer geometry.
        if (std::fabs(a - b) <= cadcam::qn2dTolerance<T>::kTolerance)
            continue;
        contour->AddGeometry(GetSubGeometry(geometry, a, b));
    }
    return contour;
}

template <typename T>
typename qn2dCutterUtils<T>::GeometryPointer
qn2dCutterUtils<T>::GetSubGeometry(const cadcam::qn2dGeometry<T>& geometry, T a, T b)
{
    const cadcam::qnTPoint2d<T> start = cadcam::qnGeometryEvaluator::GetPointFromParameter(geometry, a);
    const cadcam::qnTPoint2d<T> end = cadcam::qnGeometryEvaluator::GetPointFromParameter(geometry, b);
    qn2dSubGeometryCalculator<T> calculator(start, end);
    geometry.AcceptVisitor(calculator);
    // The result is a member, not a local variable, so it would be copied without the explicit
    // move.
    return std::move(calculator.result);
}

template <typename T>
void qn2dCutterUtils<T>::TrimContourWithCutters(cadcam::qn2dContour<T>& contour, const CutterTree& tree)
{
    cadcam::qn2dContour<T> result;
    if (!contour.empty())
    {
        const cadcam::qn2dBoundingBox<T>& box = contour.GetBoundingBox();
        // Scales with the size and position of the contour: a box from (0, 0) to (300, 400) gives
        // 501 times 1e-12. Shorter pieces are dropped as rounding remnants.
        const T tolerance = (box.min.GetLength() + box.max.GetLength() + T(1)) * T(1e-12);
        for (const GeometryPointer& geometry : contour)
        {
            const ContourPointer pieces = TrimGeometryWithCutters(*geometry, tree);
            for (const GeometryPointer& piece : *pieces)
            {
                if (std::fabs(piece->GetLength()) <= tolerance)
                    continue;
                // A throw here leaves the caller's contour untouched, because the pieces are
                // gathered in result and the contour is cleared only after the loop.
                if (!piece->IsContinuous(T(0)))
                    throw misc::qnException(0, L"contour is not continuous");
                result.AddGeometry(piece);
            }
        }
    }
    contour.Clear();
    for (const GeometryPointer& piece : result)
        contour.AddGeometry(piece);
}

template class qn2dSubGeometryCalculator<double>;
// The cutter-making members are instantiated beside their definitions.
template void qn2dCutterUtils<double>::TrimContourWithCutters(cadcam::qn2dContour<double>&,
                                                              const CutterTree&);
template qn2dCutterUtils<double>::ContourPointer
qn2dCutterUtils<double>::TrimGeometryWithCutters(const cadcam::qn2dGeometry<double>&, const CutterTree&);
template qn2dCutterUtils<double>::ContourPointer
qn2dCutterUtils<double>::BuildContourFromIntervals(const cadcam::qn2dGeometry<double>&,
                                                   const std::vector<double>&);
template qn2dCutterUtils<double>::GeometryPointer
qn2dCutterUtils<double>::GetSubGeometry(const cadcam::qn2dGeometry<double>&, double, double);
} // namespace intersect
