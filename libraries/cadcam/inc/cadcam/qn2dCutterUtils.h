#pragma once
// Cutter sets around whole contours, and trimming of geometry by everything
// a bounding-box tree of cutters covers.
#include "cadcam/qn2dContour.h"
#include "cadcam/qn2dCutter.h"
#include "cadcam/qn2dCutterFactory.h"
#include "cadcam/qnBoundingBoxesTree.h"

#include <misc/qnAutoPointer.h>

#include <vector>

namespace intersect
{
template <typename T> class qn2dCutterUtils
{
public:
    using CutterPointer = misc::qnAutoPointer<qn2dCutter<T>>;
    using Cutters = std::vector<CutterPointer>;
    using GeometryPointer = misc::qnAutoPointer<cadcam::qn2dGeometry<T>>;
    using ContourPointer = misc::qnAutoPointer<cadcam::qn2dContour<T>>;
    using CutterTree = cadcam::qnBoundingBoxesTree<qn2dCutter<T>, misc::qnAutoPointer>;

    static CutterPointer CreateCutter(qn2dCutterFactory<T>& factory, const GeometryPointer& geometry,
                                      T distance);
    // One cutter per member, in member order.
    static Cutters CreateContourCutters(const cadcam::qn2dContour<T>& contour, T distance);
    static Cutters CreateCutters(const std::vector<cadcam::qn2dContour<T>>& contours, T distance);
    // A disc at the start of every member and at the end of every contour; a
    // closed contour gives two equal discs at its start.
    static Cutters CreateVertexCutters(const std::vector<cadcam::qn2dContour<T>>& contours, T distance);
    static Cutters CreatePointCutters(const std::vector<cadcam::qnTPoint2d<T>>& points, T distance);

    // Replaces the members by their parts outside every cutter; the kept
    // pieces are not joined. On failure the contour stays as it was.
    static void TrimContourWithCutters(cadcam::qn2dContour<T>& contour, const CutterTree& tree);
    static ContourPointer TrimGeometryWithCutters(const cadcam::qn2dGeometry<T>& geometry,
                                                  const CutterTree& tree);
    // Pairs [a, b] of parameters; pairs not longer than 1e-12 are skipped.
    static ContourPointer BuildContourFromIntervals(const cadcam::qn2dGeometry<T>& geometry,
                                                    const std::vector<T>& intervals);
    static GeometryPointer GetSubGeometry(const cadcam::qn2dGeometry<T>& geometry, T a, T b);
};

// Only the double instance exists; its members are instantiated in the library.
} // namespace intersect
