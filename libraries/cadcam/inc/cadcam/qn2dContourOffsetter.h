#pragma once
// Offsets closed contours of lines and arcs by a signed distance (positive
// outwards) as the boundary of the band a disc of that radius sweeps along
// them. Tolerances follow the input's scale, so the result is scale-invariant.
#include "cadcam/qn2dContour.h"
#include "cadcam/qn2dContourOffsetGraph.h"
#include "cadcam/qn2dGeometryVisitorParam.h"

#include <boost/shared_ptr.hpp>

#include <vector>

namespace cadcam
{
class qnOverlappingPairs;

class qn2dContourOffsetter
{
public:
    using SharedGeometry = boost::shared_ptr<qn2dGeometry<double>>;
    using Graph = qn2dContourOffsetGraph<double, boost::shared_ptr>;

    // One cut of an offset geometry at curve parameter t.
    struct CutPoint
    {
        double t;
        double x;
        double y;
    };
    using CutList = std::vector<CutPoint>;

    // Copies the part of a line or arc between two curve parameters.
    template <typename T, template <typename> class P>
    class qnGeometryCopyParamConstVisitor : public qn2dGeometryConstVisitorParam<T>
    {
    public:
        qnGeometryCopyParamConstVisitor(T t0, T t1);
        ~qnGeometryCopyParamConstVisitor() override;

        using qn2dGeometryConstVisitorParam<T>::Visit;
        void Visit(const qn2dArc<T>& arc) override;
        void Visit(const qn2dLine<T>& line) override;

        const P<qn2dGeometry<T>>& GetResult() const { return m_result; }

    private:
        T m_t0;
        T m_t1;
        P<qn2dGeometry<T>> m_result;
    };

    static std::vector<qn2dContour<double>> Offset(const std::vector<qn2dContour<double>>& contours,
                                                   double distance);

    static void ValidateInput(const std::vector<qn2dContour<double>>& contours);
    static void ValidateOutput(const std::vector<qn2dContour<double>>& contours);

    static void MakeContourGraph(Graph& graph, const std::vector<qn2dContour<double>>& contours,
                                 double tolerance, bool keepOrientation);

    // One cut list per geometry of offsets followed by extra.
    static std::vector<CutList>
    CalculateIntersectionsOnOffsetGeometries(const std::vector<OffsetGeometry>& offsets,
                                             const std::vector<OffsetGeometry>& extra);
    // The same over the pairs of the box search with the inflation these cut lists use; all pairs when null.
    static std::vector<CutList> CalculateIntersections(const std::vector<OffsetGeometry>& offsets,
                                                       const std::vector<OffsetGeometry>& extra,
                                                       const qnOverlappingPairs* pairs);
    static void SortCutPoints(CutList& cuts);
    // The cut pieces whose middles keep the distance from every input piece, unordered.
    static qn2dContour<double> SelectOffsetPieces(const std::vector<OffsetGeometry>& records,
                                                  std::vector<CutList>& cutLists, const Graph& graph,
                                                  double distance, double tolerance);
    // Lines between points of a continuous contour, each longer than the length.
    static qn2dContour<double> PolygonizeByLength(const qn2dContour<double>& contour, double length);

    // Keeps the pieces whose middles lie inside (or outside) the input contours.
    static void FilterGeometries(qn2dContour<double>& contour,
                                 const std::vector<qn2dContour<double>>& inputContours, bool keepInside);
    // Cuts every record down to its kept parameter intervals.
    static void RemoveOverlaps(std::vector<OffsetGeometry>& records,
                               const std::vector<std::vector<double>>& kept);
    static OffsetGeometry SubGeometry(const OffsetGeometry& record, double t0, double t1);
};

extern template class qn2dContourOffsetter::qnGeometryCopyParamConstVisitor<double, boost::shared_ptr>;
} // namespace cadcam
