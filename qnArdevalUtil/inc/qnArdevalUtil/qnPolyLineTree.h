#pragma once
// Trees of polylines that bound a region: each node a polyline with the
// polylines nested inside it as its children. The 3D tree is what callers
// hand in with a direction; projected onto the plane perpendicular to it,
// the 2D tree answers whether all its polylines are closed, whether a point
// lies in the region and whether a segment crosses one of its polylines.
//
// The region alternates by depth: a closed root bounds material, its
// children are holes, their children islands, and so on (even-odd over the
// nesting). A tree of roots without children is the union of the roots.
//
// A polyline without points makes AreAllClosed and IsPointInRegion throw
// qncadcamException 2190; a zero direction makes GetPerpendicularAxes throw
// 2189.
#include <cadcam/qn2dLine.h>
#include <cadcam/qn2dPolyLine.h>
#include <cadcam/qn3dPolyLine.h>
#include <cadcam/qnTPoint.h>

#include <vector>

namespace ArdevalUtil
{
struct qnPolyLine3dTreeNode
{
    cadcam::qn3dPolyLine<float> polyline;
    // Nested inside this one, in the caller's order.
    std::vector<qnPolyLine3dTreeNode> children;
};

struct qnPolyLine2dTreeNode
{
    qnPolyLine2dTreeNode() = default;
    explicit qnPolyLine2dTreeNode(const cadcam::qn2dPolyLine<float>& line) : polyline(line) {}

    cadcam::qn2dPolyLine<float> polyline;
    std::vector<qnPolyLine2dTreeNode> children;
};

// Appends every polyline of the tree in pre-order; out is not cleared.
void CollectPolyLines(const std::vector<qnPolyLine3dTreeNode>& roots, std::vector<cadcam::qn3dPolyLine<float>>& out);

// Two axes spanning the plane perpendicular to d: (1, 0, 0) and (0, 1, 0)
// turned by the rotation that carries (0, 0, 1) onto d (a half turn about X
// for a d opposite to it).
void GetPerpendicularAxes(const cadcam::qnTPoint3d<float>& d, cadcam::qnTPoint3d<float>& u,
                          cadcam::qnTPoint3d<float>& v);
void GetPerpendicularAxes(const cadcam::qnTPoint3d<double>& d, cadcam::qnTPoint3d<double>& u,
                          cadcam::qnTPoint3d<double>& v);

// (p . u, p . v) for each point, consecutive points within 1e-6 of each
// other kept once.
cadcam::qn2dPolyLine<float> ProjectPolyLine(const cadcam::qn3dPolyLine<float>& polyline,
                                            const cadcam::qnTPoint3d<float>& u, const cadcam::qnTPoint3d<float>& v);
std::vector<qnPolyLine2dTreeNode> ProjectTree(const std::vector<qnPolyLine3dTreeNode>& roots,
                                              const cadcam::qnTPoint3d<float>& u,
                                              const cadcam::qnTPoint3d<float>& v);

// Pre-order; a node's children are looked at only when it is closed.
bool AreAllClosed(const std::vector<qnPolyLine2dTreeNode>& roots);
// Inside a closed root or on its boundary (within 1e-6), and not strictly
// inside one of its holes, islands in a hole counting again.
bool IsPointInRegion(const cadcam::qnTPoint2d<float>& point, const std::vector<qnPolyLine2dTreeNode>& roots);
bool AnyPolyLineCrosses(const cadcam::qn2dLine<float>& segment, const std::vector<qnPolyLine2dTreeNode>& roots);
} // namespace ArdevalUtil
