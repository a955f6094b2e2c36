#pragma once
// Trims a contour of lines and arcs by a set of cutters: what
// qn2dCutterUtils::TrimContourWithCutters leaves over a bounding-box tree of
// the same cutters, the same pieces in the same order, found faster. A grid
// over the cutters' boxes gives each geometry only the cutters whose boxes
// touch its box, and the rectangle and disc cutters are first asked whether
// they clearly miss the geometry or clearly hold all of it, so that only the
// undecided ones are visited. Those visits run the rectangle and disc
// cutters' own arithmetic on numbers read once, without the double dispatch
// or lists of their own visits.
#include "cadcam/qn2dContour.h"
#include "cadcam/qn2dPolyLine.h"

#include <misc/qnAutoPointer.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace intersect
{
template <typename T> class qn2dCutter;
} // namespace intersect

namespace cadcam
{
class qn2dOffsetTrimmer
{
public:
    using CutterPointer = misc::qnAutoPointer<intersect::qn2dCutter<double>>;

    // The cutters stay owned by the caller and must outlive the trimmer.
    explicit qn2dOffsetTrimmer(const std::vector<CutterPointer>& cutters);
    // The cutters qn2dCutterUtils makes for the sources' contours and their
    // vertices at this distance (CreateCutters, then CreateVertexCutters),
    // without making them where the trimmer's own records do. Every source
    // needs two points at least; fewer throw misc::qnException 0.
    qn2dOffsetTrimmer(const std::vector<qn2dPolyLine<double>>& sources, double distance);
    ~qn2dOffsetTrimmer();
    qn2dOffsetTrimmer(const qn2dOffsetTrimmer&) = delete;
    qn2dOffsetTrimmer& operator=(const qn2dOffsetTrimmer&) = delete;

    // Appends the parts of the contour's members outside every cutter to the
    // result; throws misc::qnException 0 "contour is not continuous" as the
    // tree trimming does, and then leaves the result as it was.
    void Trim(const qn2dContour<double>& contour, qn2dContour<double>& result);
    // The same for the members of a contour given in order.
    void Trim(const std::vector<const qn2dGeometry<double>*>& members, qn2dContour<double>& result);

private:
    struct Data;
    std::unique_ptr<Data> m_data;
};
} // namespace cadcam
