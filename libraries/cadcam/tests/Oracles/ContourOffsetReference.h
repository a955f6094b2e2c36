#pragma once
// The contour offsetter as it was before its passes were made fast, kept as
// the reference the differential tests compare with: the graph, the overlap
// pass, the crossing pass and the offset itself, each over its own box-grid
// pair search and per-pair geometry queries.
#include <cadcam/qn2dContour.h>
#include <cadcam/qn2dContourOffsetter.h>
#include <cadcam/qnBoundingBox.h>
#include <cadcam/qnSplitGeometries.h>

#include <cstddef>
#include <functional>
#include <vector>

namespace offset_reference
{
using SharedGeometry = cadcam::qn2dContourOffsetter::SharedGeometry;

// Every i < j whose boxes overlap once box i is inflated, i then j ascending.
void ForEachOverlappingPairGrid(const std::vector<cadcam::qn2dBoundingBox<double>>& boxes, double inflation,
                                const std::function<void(std::size_t, std::size_t)>& visit);

void IntersectAllPairs(const std::vector<SharedGeometry>& geometries,
                       std::vector<cadcam::qnSplitGeometries::ParameterPoints>& lists, double inflation,
                       bool skipShortQueries = false);

std::vector<SharedGeometry> Split(const std::vector<SharedGeometry>& geometries, double tolerance,
                                  std::vector<cadcam::qnTPoint2d<double>>& cutPoints);

void MakeContourGraph(cadcam::qn2dContourOffsetter::Graph& graph,
                      const std::vector<cadcam::qn2dContour<double>>& contours, double tolerance,
                      bool keepOrientation);

std::vector<std::vector<double>> FindOverlaps(const std::vector<SharedGeometry>& geometries,
                                              double tolerance);

std::vector<cadcam::qn2dContourOffsetter::CutList>
CalculateIntersectionsOnOffsetGeometries(const std::vector<cadcam::OffsetGeometry>& offsets,
                                         const std::vector<cadcam::OffsetGeometry>& extra);

// The distance test through the graph's tree functor, and the piece selection over it.
bool IsPointTooClose(const cadcam::qn2dContourOffsetter::Graph& graph, const cadcam::OffsetGeometry& record,
                     const cadcam::qnTPoint2d<double>& point, double distance);
cadcam::qn2dContour<double> SelectOffsetPieces(const std::vector<cadcam::OffsetGeometry>& records,
                                               std::vector<cadcam::qn2dContourOffsetter::CutList>& cutLists,
                                               const cadcam::qn2dContourOffsetter::Graph& graph, double distance,
                                               double tolerance);

std::vector<cadcam::qn2dContour<double>> Offset(const std::vector<cadcam::qn2dContour<double>>& contours,
                                                double distance);
} // namespace offset_reference
