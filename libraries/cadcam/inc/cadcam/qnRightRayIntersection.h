#pragma once
// The crossing count of the ray from a point towards +x over a closed outline
// of lines and arcs, and the splitting of contours at the axis extremes of
// their arcs, which makes every piece monotone so that the count is exact.
#include "cadcam/qn2dGeometryVisitorParam.h"
#include "cadcam/qnBoundingBoxesTree.h"

#include <boost/shared_ptr.hpp>
#include <misc/qnAutoPointer.h>

#include <cstdint>
#include <vector>

namespace cadcam
{
// A traverser of a bounding-box tree of geometries: counts the geometries
// crossing the right ray and, separately, those passing within the tolerance.
template <typename T, template <typename> class P>
class RightRayIntersectionChecker
    : public qnBoundingBoxesTree<qn2dGeometry<T>, P>::qnBoundingBoxTreeTraverserFunctor
{
public:
    // The counters belong to the caller and are only added to.
    RightRayIntersectionChecker(const qnTPoint2d<T>& point, T tolerance, std::uint64_t* crossings,
                                std::uint64_t* boundary);
    ~RightRayIntersectionChecker() override;

    void ProcessElement(qn2dGeometry<T>& geometry) override;
    const qn2dBoundingBox<double>& GetQueryBox() override { return m_queryBox; }
    // Never: a count has to see every candidate.
    bool IsFinished() override { return false; }

    // The same for a geometry outside a tree.
    void Process(const qn2dGeometry<T>& geometry);

    // What Process reads of a piece besides its shape: its lower and upper end
    // (which a reversal leaves as they are), their x range and its box.
    struct PieceFacts
    {
        qnTPoint2d<T> low;
        qnTPoint2d<T> high;
        T minX;
        T maxX;
        qn2dBoundingBox<double> box;
    };
    static PieceFacts FactsOf(const qn2dGeometry<T>& geometry);
    // Process with the piece's facts gathered beforehand.
    void Process(const qn2dGeometry<T>& geometry, const PieceFacts& facts);

private:
    qnTPoint2d<T> m_point;
    T m_tolerance;
    qn2dBoundingBox<double> m_queryBox;
    std::uint64_t* m_crossings;
    std::uint64_t* m_boundary;
};

// The abscissa at which a monotone line or arc meets the horizontal through the point.
class RightRayIntersectionCalculatorVisitor : public qn2dGeometryConstVisitorParam<double>
{
public:
    explicit RightRayIntersectionCalculatorVisitor(const qnTPoint2d<double>& point);
    ~RightRayIntersectionCalculatorVisitor() override;

    using qn2dGeometryConstVisitorParam<double>::Visit;
    void Visit(const qn2dArc<double>& arc) override;
    void Visit(const qn2dLine<double>& line) override;

    double GetX() const { return m_x; }

private:
    qnTPoint2d<double> m_point;
    double m_x = 0.0;
};

// Breaks arcs at their axis extremes; lines and points are copied whole.
template <typename T> class SplitterVisitor : public qn2dGeometryConstVisitorParam<T>
{
public:
    using Pieces = std::vector<misc::qnAutoPointer<qn2dGeometry<T>>>;

    explicit SplitterVisitor(T tolerance);
    ~SplitterVisitor() override;

    using qn2dGeometryConstVisitorParam<T>::Visit;
    void Visit(const qn2dArc<T>& arc) override;
    void Visit(const qn2dLine<T>& line) override;
    void Visit(const qn2dPoint<T>& point) override;

    // Of the last visit.
    const Pieces& GetPieces() const { return m_pieces; }

private:
    T m_tolerance;
    Pieces m_pieces;
};

// Every multiple of 90 degrees strictly inside the sweep becomes a split
// point, unless its chord to the nearer end is within the tolerance.
std::vector<qn2dArc<float>> SplitArcAtExtremumPoints(const qn2dArc<float>& arc, float tolerance);
std::vector<qn2dArc<double>> SplitArcAtExtremumPoints(const qn2dArc<double>& arc, double tolerance);

// A new contour of monotone pieces; the chord tolerance is the contour's scale times 1e-6 or 1e-12.
qn2dContour<float> SplitContourAtExtremumPoints(const qn2dContour<float>& contour);
qn2dContour<double> SplitContourAtExtremumPoints(const qn2dContour<double>& contour);

extern template class RightRayIntersectionChecker<double, boost::shared_ptr>;
extern template class RightRayIntersectionChecker<double, misc::qnAutoPointer>;
extern template class SplitterVisitor<float>;
extern template class SplitterVisitor<double>;
} // namespace cadcam
