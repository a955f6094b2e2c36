/*
 * Works on trees of polylines in which nesting alternates between filled and empty: roots bound
 * filled areas, their children are holes, and the children of those are islands.
 * GetPerpendicularAxes, ProjectPolyLine and ProjectTree flatten the 3D trees onto a plane, and the
 * resulting 2D trees tell whether a point lies in the region and whether a segment meets an
 * outline. A point or segment tested against a projected tree must have been projected with the
 * same u and v.
 */
#include <qnArdevalUtil/qnPolyLineTree.h>

#include <tools/qnHomogeneousMatrix.h>

#include <cadcam/qnIsInside.h>
#include <cadcam/qnIsIntersect.h>
#include <cadcam/qncadcamException.h>

#include <cmath>

namespace ArdevalUtil
{
namespace
{
constexpr float kOnBoundary = 1e-6f;

void Collect(const qnPolyLine3dTreeNode& node, std::vector<cadcam::qn3dPolyLine<float>>& out)
{
    out.push_back(node.polyline);
    for (const qnPolyLine3dTreeNode& child : node.children)
        Collect(child, out);
}

// The rotation of (0, 0, 1) onto d about their common normal, built here
// so that a d opposite to (0, 0, 1) turns about X whatever a general
// rotation helper picks.
void Axes(double dx, double dy, double dz, double near2, double u[3], double v[3])
{
    u[0] = 1.0, u[1] = 0.0, u[2] = 0.0;
    v[0] = 0.0, v[1] = 1.0, v[2] = 0.0;
    // near2 is a squared distance. A negative value switches the shortcut off, as a sum of squares
    // is never below zero.
    if (dx * dx + dy * dy + (dz - 1.0) * (dz - 1.0) <= near2)
        return;
    const double length = std::sqrt(dx * dx + dy * dy + dz * dz);
    if (!(length > 0.0))
        throw qncadcamException(cadcam::kCantNormalizeNullVector);
    // (0, 0, 1) x d.
    cadcam::qnTPoint3d<double> axis(-dy, dx, 0.0);
    const double sine = std::sqrt(dx * dx + dy * dy) / length;
    const double cosine = dz / length;
    // A zero sine means d lies along Z. Pointing up, the axes set at the start are right. Pointing
    // down, the cross product is null and X stands in: d = (0, 0, -1) turns 180 degrees and gives
    // u = (1, 0, 0), v = (0, -1, 0) up to rounding.
    if (!(sine > 0.0))
    {
        if (cosine > 0.0)
            return;
        axis = cadcam::qnTPoint3d<double>(1.0, 0.0, 0.0);
    }
    else
        axis = cadcam::qnTPoint3d<double>(axis.x / (sine * length), axis.y / (sine * length), 0.0);
    // For d = (1, 0, 0) the axis is (0, 1, 0) with sine 1 and cosine 0, so 90 degrees; u becomes
    // (0, 0, -1) and v stays (0, 1, 0).
    const double degrees = std::atan2(sine, cosine) * 180.0 / M_PI;
    const cadcam::qnHomogeneousMatrix<double> rotation = cadcam::AxisAngleRotation(axis, degrees);
    cadcam::qnTPoint3d<double> a(1.0, 0.0, 0.0), b(0.0, 1.0, 0.0);
    cadcam::TransformPointByMatrix(a, rotation, true);
    cadcam::TransformPointByMatrix(b, rotation, true);
    u[0] = a.x, u[1] = a.y, u[2] = a.z;
    v[0] = b.x, v[1] = b.y, v[2] = b.z;
}

bool Closed(const qnPolyLine2dTreeNode& node)
{
    return node.polyline.IsClosed();
}

std::int32_t Location(const cadcam::qnTPoint2d<float>& point, const qnPolyLine2dTreeNode& node)
{
    // The callers read 0 as outside and 1 as strictly inside; what remains counts as on the
    // boundary.
    return cadcam::qnIsInside<float>::GetPointLocation(point, node.polyline, kOnBoundary);
}

bool HoldsAsHole(const qnPolyLine2dTreeNode& child, const cadcam::qnTPoint2d<float>& point);

// The root rule: closed, inside or on the boundary, and in none of its holes.
bool Contains(const qnPolyLine2dTreeNode& node, const cadcam::qnTPoint2d<float>& point)
{
    // An open outline bounds nothing, so it is passed over together with its subtree.
    if (!Closed(node) || Location(point, node) == 0)
        return false;
    for (const qnPolyLine2dTreeNode& child : node.children)
        if (HoldsAsHole(child, point))
            return false;
    return true;
}

// Closed, the point strictly inside, and on no island of it.
bool HoldsAsHole(const qnPolyLine2dTreeNode& child, const cadcam::qnTPoint2d<float>& point)
{
    // Asking for strictly inside keeps a hole's own edge in the region. Take centred squares with
    // sides 10, 6 and 2: a point 2 right of the centre is in the hole and off the island, so it is
    // rejected, while the centre is on the island and accepted.
    if (!Closed(child) || Location(point, child) != 1)
        return false;
    for (const qnPolyLine2dTreeNode& island : child.children)
        if (Contains(island, point))
            return false;
    return true;
}

// Roots, holes and islands are tested alike, open or closed, since only the outlines matter here.
bool Crosses(const cadcam::qn2dLine<float>& segment, const qnPolyLine2dTreeNode& node)
{
    if (cadcam::qnIsIntersect::IsIntersect(segment, node.polyline))
        return true;
    for (const qnPolyLine2dTreeNode& child : node.children)
        if (Crosses(segment, child))
            return true;
    return false;
}

bool AllClosed(const qnPolyLine2dTreeNode& node)
{
    if (!Closed(node))
        return false;
    for (const qnPolyLine2dTreeNode& child : node.children)
        if (!AllClosed(child))
            return false;
    return true;
}
} // namespace

void CollectPolyLines(const std::vector<qnPolyLine3dTreeNode>& roots, std::vector<cadcam::qn3dPolyLine<float>>& out)
{
    for (const qnPolyLine3dTreeNode& root : roots)
        Collect(root, out);
}

void GetPerpendicularAxes(const cadcam::qnTPoint3d<float>& d, cadcam::qnTPoint3d<float>& u,
                          cadcam::qnTPoint3d<float>& v)
{
    double a[3], b[3];
    // The distance test in float, as the float form's callers compute.
    const float dz = d.z - 1.0f;
    // The limit is a squared distance, so d within 1e-6 of +Z yields the exact X and Y axes.
    const bool nearZ = d.x * d.x + d.y * d.y + dz * dz <= 1e-12f;
    if (nearZ)
    {
        u = cadcam::qnTPoint3d<float>(1.0f, 0.0f, 0.0f);
        v = cadcam::qnTPoint3d<float>(0.0f, 1.0f, 0.0f);
        return;
    }
    // -1.0 disables the shortcut in Axes, as the test has just been made in float.
    Axes(d.x, d.y, d.z, -1.0, a, b);
    u = cadcam::qnTPoint3d<float>(float(a[0]), float(a[1]), float(a[2]));
    v = cadcam::qnTPoint3d<float>(float(b[0]), float(b[1]), float(b[2]));
}

void GetPerpendicularAxes(const cadcam::qnTPoint3d<double>& d, cadcam::qnTPoint3d<double>& u,
                          cadcam::qnTPoint3d<double>& v)
{
    double a[3], b[3];
    // 1e-24 is the square of 1e-12, a far tighter limit than the float form's 1e-6.
    Axes(d.x, d.y, d.z, 1e-24, a, b);
    u = cadcam::qnTPoint3d<double>(a[0], a[1], a[2]);
    v = cadcam::qnTPoint3d<double>(b[0], b[1], b[2]);
}

cadcam::qn2dPolyLine<float> ProjectPolyLine(const cadcam::qn3dPolyLine<float>& polyline,
                                            const cadcam::qnTPoint3d<float>& u, const cadcam::qnTPoint3d<float>& v)
{
    cadcam::qn2dPolyLine<float> out;
    out.Reserve(polyline.size());
    // Each 2D coordinate is a dot product measured from the world origin, and the part of p normal
    // to u and v is dropped. With u = (0, 0, -1) and v = (0, 1, 0), p = (5, 3, 2) becomes (-2, 3).
    for (const cadcam::qnTPoint3d<float>& p : polyline.GetPoints())
        out.AddPoint(cadcam::qnTPoint2d<float>(p.x * u.x + p.y * u.y + p.z * u.z, p.x * v.x + p.y * v.y + p.z * v.z));
    return out;
}

std::vector<qnPolyLine2dTreeNode> ProjectTree(const std::vector<qnPolyLine3dTreeNode>& roots,
                                              const cadcam::qnTPoint3d<float>& u,
                                              const cadcam::qnTPoint3d<float>& v)
{
    std::vector<qnPolyLine2dTreeNode> out;
    out.reserve(roots.size());
    for (const qnPolyLine3dTreeNode& root : roots)
    {
        out.emplace_back(ProjectPolyLine(root.polyline, u, v));
        // The recursion fills a vector of its own, so out.back() is still this root's node, and
        // the result keeps the input's order and shape.
        out.back().children = ProjectTree(root.children, u, v);
    }
    return out;
}

bool AreAllClosed(const std::vector<qnPolyLine2dTreeNode>& roots)
{
    for (const qnPolyLine2dTreeNode& root : roots)
        if (!AllClosed(root))
            return false;
    return true;
}

bool IsPointInRegion(const cadcam::qnTPoint2d<float>& point, const std::vector<qnPolyLine2dTreeNode>& roots)
{
    for (const qnPolyLine2dTreeNode& root : roots)
        if (Contains(root, point))
            return true;
    return false;
}

bool AnyPolyLineCrosses(const cadcam::qn2dLine<float>& segment, const std::vector<qnPolyLine2dTreeNode>& roots)
{
    for (const qnPolyLine2dTreeNode& root : roots)
        if (Crosses(segment, root))
            return true;
    return false;
}
} // namespace ArdevalUtil
