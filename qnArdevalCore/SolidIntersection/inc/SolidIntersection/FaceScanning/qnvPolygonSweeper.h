#pragma once
// Rasterises the volume one flat polygon of a tool sweeps along a run of
// moves into one end of the intermediate field's nails. The polygon (x, y)
// stands for the tool-local point (x, 0, y); its plane normal at a frame is
// the frame's rotation of (0, 1, 0). The volume of a run is bounded by the
// start cap, the end cap and, per move and edge, up to two triangles that
// replace the surface the edge sweeps. A sweeper hands its face scanner only
// the faces bounding the volume from its side: the lower-end sweeper those
// below it, the mirrored (upper-end) one those above it, with every point and
// normal mirrored in z.
//
// Caps are rasterised only at the frames where a run starts and ends. An
// edge whose two ends leave the polygon plane to opposite sides is skipped
// (logged with ShowDebugMessages); collapsed edges and motions within the
// plane sweep nothing. The scanner is not owned and must outlive the sweeper.
#include "SolidIntersection/FaceScanning/qnvFaceScanner.h"
#include "SolidIntersection/FaceScanning/qnvFieldCoordinateScanner.h"
#include "SolidIntersection/FaceScanning/qnvLineSegment.h"
#include "SolidIntersection/FaceScanning/qnvTriangleSegments.h"
#include "SolidIntersection/Intersectors/qnvSIIntermediateDexelField.h"

#include <qnArdevalMath/Quaternion.h>

#include <cadcam/qn2dPolyLine.h>

#include <vector>

namespace Ardeval
{
namespace SI
{
namespace FaceScanning
{
using qnvPolygonLowScanner =
    qnvTFieldCoordinateScanner_RangeAndBounding<qnvIntermediateDexelField::NailSetter<1, 0>>;
using qnvPolygonHighScanner =
    qnvTFieldCoordinateScanner_RangeAndBounding<qnvIntermediateDexelField::NailSetter<0, 1>>;

template <class Scanner> class qnvPolygonSweeper
{
public:
    using Point = cadcam::qnTPoint3d<float>;
    using Frame = MATH::Frame<float>;

    // The polygon must be closed; a clockwise one is reversed.
    qnvPolygonSweeper(const Scanner* scanner, const cadcam::qn2dPolyLine<double>& polygon, bool mirrored,
                      float edgeTolerance);
    qnvPolygonSweeper(const qnvPolygonSweeper&) = delete;
    qnvPolygonSweeper& operator=(const qnvPolygonSweeper&) = delete;

    // Starts a run at the frame; its start cap follows with the next SweepTo.
    void SetStartFrame(const Frame& frame);
    // One move; without a frame it only takes f as the run's start.
    void SweepTo(const Frame& f);
    // The end cap at the current frame; the next SweepTo starts a new run there.
    void Finish();

    // The vertices of the polygon at the frame, rows snapped by the row margin.
    void TransformVertices(std::vector<Point>& vertices, const Frame& frame) const;
    // The side triangles of edge P P' moving to Q Q'; d0 and d1 are the
    // motions of its two ends along the plane normal n.
    void RasterizeLineSegmentMove(const Point& n, Point P, Point P1, Point Q, Point Q1, float& d0, float& d1);
    // The cap at the frame; d points from the cap into the swept volume.
    void RasterizePolygon(const Frame& frame, const Point& d, const std::vector<Point>& vertices);

    const cadcam::qn2dPolyLine<double>& GetPolygon() const { return polygon; }
    bool HasFrame() const { return hasFrame; }
    bool IsStartCapDone() const { return startCapDone; }
    bool MovesAgainstNormal() const { return movesAgainstNormal; }
    const Frame& GetFrame() const { return frame; }
    const std::vector<Point>& GetLastVertices() const { return lastVertices; }
    std::size_t GetEdgeCount() const { return edgeSegments.size(); }
    bool IsMirrored() const { return mirrored; }

private:
    void SnapQuadRows(Point& P, Point& P1, Point& Q1, Point& Q) const;
    float RowMargin() const { return scanner->grid->stepB; }

    const Scanner* scanner;
    float edgeTolerance;
    bool hasFrame = false;
    Frame frame;
    bool startCapDone = false;
    bool movesAgainstNormal = false;
    cadcam::qn2dPolyLine<double> polygon;
    std::vector<qnvLineSegment> edgeSegments;
    qnvSegmentCollection collection;
    std::vector<Point> lastVertices;
    std::vector<Point> nextVertices;
    qnvFaceScanner<Scanner> faceScanner;
    qnvTriangleSegments firstTriangle;
    qnvTriangleSegments secondTriangle;
    bool mirrored;
};

extern template class qnvPolygonSweeper<qnvPolygonLowScanner>;
extern template class qnvPolygonSweeper<qnvPolygonHighScanner>;
} // namespace FaceScanning
} // namespace SI
} // namespace Ardeval
