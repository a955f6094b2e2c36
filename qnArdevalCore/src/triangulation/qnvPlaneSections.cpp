/*
 * Cuts a mesh with one plane per offset and gives each plane's contours as trees, where a
 * contour's children lie inside it. SliceMeshByPlanes first lets SectionPlanes settle the normal
 * and offsets, then runs SectionOfPlane for each offset, in parallel when there are several. That
 * slices the mesh, sorts the contours into a forest by testing them in the plane's two axes, and
 * copies them into float polylines. The forest only points at the sliced contours, so these must
 * outlive it.
 */
#include <qnArdevalCore/triangulation/qnvPlaneSections.h>

#include <meshtools/qnMeshGapByPlaneSliceFixer.h>
#include <qnArdevalUtil/qnPolyLineTree.h>

#include <algorithm>
#include <cmath>
#include <exception>

namespace Ardeval
{
namespace
{
using D3 = cadcam::qnTPoint3d<double>;

double Dot(const D3& a, const D3& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

struct Frame
{
    D3 u, v;
    double t;
};

// Turns a flat list into a forest in place: the front node takes out what lies inside it, sorts
// that by recursion and keeps it as children. The slots before b hold the roots still to be tried.
// With A, B, C and C inside B, A finds nothing and goes behind, giving B C A; B takes C, leaving A
// B with b at 1, so A is tried once more before the loop ends.
void Build(std::vector<ContourForestNode>& nodes, const Frame& frame)
{
    std::size_t end = nodes.size();
    if (end == 0)
        return;
    const std::size_t first = 0;
    std::size_t b = end;
    std::vector<ContourForestNode> inside;
    for (;;)
    {
        const ContourForestNode& root = nodes[first];
        const auto isInside = [&](const ContourForestNode& n)
        { return IsContourInside(*n.contour, *root.contour, frame.u, frame.v, frame.t); };
        const auto middle =
            std::stable_partition(nodes.begin() + std::ptrdiff_t(first + 1), nodes.begin() + std::ptrdiff_t(end),
                                  [&](const ContourForestNode& n) { return !isInside(n); });
        const std::size_t p = std::size_t(middle - nodes.begin());
        // The nodes are moved out before the erase, and root must not be used after it; the
        // partition starts behind the root, so the reference holds until then.
        inside.assign(std::make_move_iterator(nodes.begin() + std::ptrdiff_t(p)),
                      std::make_move_iterator(nodes.begin() + std::ptrdiff_t(end)));
        nodes.erase(nodes.begin() + std::ptrdiff_t(p), nodes.begin() + std::ptrdiff_t(end));
        Build(inside, frame);
        // Appended: a root taken again must keep the subtree it found before.
        for (ContourForestNode& n : inside)
            nodes[first].children.push_back(std::move(n));
        inside.clear();
        end = p;
        b = std::min(b, p);
        std::rotate(nodes.begin() + std::ptrdiff_t(first), nodes.begin() + std::ptrdiff_t(first + 1),
                    nodes.begin() + std::ptrdiff_t(b));
        --b;
        if (b == first)
            break;
    }
}

void Convert(const std::vector<ContourForestNode>& forest, std::vector<SectionContour>& out)
{
    out.reserve(forest.size());
    for (const ContourForestNode& node : forest)
    {
        out.emplace_back();
        AppendContourToPolyline(*node.contour, out.back().contour);
        Convert(node.children, out.back().children);
    }
}

std::vector<SectionContour> SectionOfPlane(const qnvOpenMesh& mesh, const D3& N, double offset, float tolerance)
{
    const double n2 = Dot(N, N);
    // No plane has the zero normal.
    if (!(n2 > 0.0))
        return std::vector<SectionContour>();
    // The foot of the plane on the normal, so that Dot(N, P) gives the offset again: N = (0, 0, 2)
    // with offset 6 gives P = (0, 0, 3) and height 6.
    const D3 P = n2 > 1e-12 ? D3(N.x * offset / n2, N.y * offset / n2, N.z * offset / n2) : D3(0, 0, 0);
    // A plane that does not meet the mesh has no section: the slicer would
    // set up one plane per spacing up to it.
    double lo = 1e308, hi = -1e308;
    // A mesh without vertices leaves lo above hi, so the height test below turns it away.
    for (auto v = mesh.vertices_begin(); v != mesh.vertices_end(); ++v)
    {
        const auto& p = mesh.point(*v);
        const double h = Dot(N, D3(p[0], p[1], p[2]));
        lo = std::min(lo, h);
        hi = std::max(hi, h);
    }
    const double height = Dot(N, P);
    // Written as a negated test so that a NaN height also ends here with an empty section.
    if (!(height >= lo - double(tolerance) && height <= hi + double(tolerance)))
        return std::vector<SectionContour>();
    std::vector<std::vector<qnvSectionPolyLine>> slices;
    meshtools::qnMeshGapByPlaneSliceFixer::Slice(mesh, N, P, 1e12, 1, true, double(tolerance), true, slices);
    std::vector<SectionContour> converted;
    if (slices.empty() || slices[0].empty())
        return converted;
    // The axes want a unit direction, whatever the caller's length.
    const double length = std::sqrt(n2);
    D3 u, v;
    ArdevalUtil::GetPerpendicularAxes(D3(N.x / length, N.y / length, N.z / length), u, v);
    // The nodes hold pointers into slices[0]; Convert copies the points before slices goes out of
    // scope.
    const std::vector<ContourForestNode> forest = BuildContourForest(slices[0], u, v, double(1e-6f));
    Convert(forest, converted);
    return converted;
}
} // namespace

// Returns 0 for outside, 1 for inside and 2 for on the border within t. It counts the segments to
// the left of the point, each one flipping 0 and 1. In the unit square, (0.5, 0.5) has only the
// edge at u = 0 to its left, so the result is 1. No closing segment is added, so the contour has
// to repeat its first point at the end.
std::int32_t ClassifyPointInContour(double x, double y, const qnvSectionPolyLine& contour, const D3& u, const D3& v,
                                    double t)
{
    const std::vector<D3>& points = contour.GetPoints();
    std::int32_t r = 0;
    for (std::size_t i = 0; i + 1 < points.size() && r != 2; ++i)
    {
        double ua = Dot(points[i], u), va = Dot(points[i], v);
        double ub = Dot(points[i + 1], u), vb = Dot(points[i + 1], v);
        if (va > vb)
        {
            std::swap(ua, ub);
            std::swap(va, vb);
        }
        if (std::fabs(va - vb) < t && std::fabs(va - y) < t && std::min(ua, ub) <= x && x < std::max(ua, ub))
        {
            r = 2;
            break;
        }
        if (t * t > (ua - x) * (ua - x) + (va - y) * (va - y) || t * t > (ub - x) * (ub - x) + (vb - y) * (vb - y))
        {
            r = 2;
            break;
        }
        // The half-open range counts a vertex shared by two segments once, skips level segments
        // and keeps vb - va above zero for the division.
        if (va <= y && y < vb)
        {
            const double c = (y - va) / (vb - va) * (ub - ua);
            if (std::fabs((x - ua) - c) < t)
                r = 2;
            else if (x - ua > c)
                r = r == 0 ? 1 : 0;
        }
    }
    return r;
}

bool IsContourInside(const qnvSectionPolyLine& inner, const qnvSectionPolyLine& outer, const D3& u, const D3& v,
                     double t)
{
    const std::vector<D3>& points = inner.GetPoints();
    // Points on the outer border decide nothing, so the first one clearly off it speaks for the
    // whole contour; this relies on contours that do not cross. A contour lying wholly on the
    // border counts as not inside.
    std::int32_t r = 2;
    for (std::size_t i = 0; i + 1 < points.size() && r == 2; ++i)
        r = ClassifyPointInContour(Dot(points[i], u), Dot(points[i], v), outer, u, v, t);
    return r == 1;
}

std::vector<ContourForestNode> BuildContourForest(const std::vector<qnvSectionPolyLine>& contours, const D3& u,
                                                  const D3& v, double tolerance)
{
    std::vector<ContourForestNode> nodes(contours.size());
    for (std::size_t k = 0; k < contours.size(); ++k)
        nodes[k].contour = &contours[k];
    Build(nodes, Frame{u, v, tolerance});
    return nodes;
}

void AppendContourToPolyline(const qnvSectionPolyLine& contour, cadcam::qn3dPolyLine<float>& polyline)
{
    for (const D3& p : contour.GetPoints())
    {
        const cadcam::qnTPoint3d<float> f(float(p.x), float(p.y), float(p.z));
        if (polyline.size() != 0)
        {
            // Measured from the last point kept, not the last one seen, so a run of tiny steps
            // still yields a point once it has moved more than 1e-6. Rounding to float can also
            // merge points: near 1000 floats lie about 6e-5 apart.
            const cadcam::qnTPoint3d<float>& last = polyline.GetPoints().back();
            const float dx = f.x - last.x, dy = f.y - last.y, dz = f.z - last.z;
            if (dx * dx + dy * dy + dz * dz <= 1e-12f)
                continue;
        }
        polyline.AddPoint(f);
    }
}

void SectionPlanes(const cadcam::qnTPoint3d<float>& n, const std::vector<float>& offsets, D3& normal,
                   std::vector<double>& planeOffsets)
{
    normal = D3(n.x, n.y, n.z);
    planeOffsets.assign(offsets.begin(), offsets.end());
    const double n2 = Dot(normal, normal);
    // The slicer spaces its planes 1e12 apart in units of the normal: a
    // normal this short would leave every vertex in one layer.
    if (n2 > 0.0 && n2 <= 1e-12)
    {
        const double length = std::sqrt(n2);
        normal = D3(normal.x / length, normal.y / length, normal.z / length);
        // SectionOfPlane puts the plane of so short a normal through the origin, and zero offsets
        // keep that after scaling: (0, 0, 1e-7) becomes (0, 0, 1) with the plane at height 0.
        std::fill(planeOffsets.begin(), planeOffsets.end(), 0.0);
    }
}

misc::qnAutoPointer<qnvPlaneSections> SliceMeshByPlanes(const qnvOpenMesh& mesh, const cadcam::qnTPoint3d<float>& n,
                                                         const std::vector<float>& offsets, float tolerance)
{
    misc::qnAutoPointer<qnvPlaneSections> result(new qnvPlaneSections(offsets.size()));
    D3 normal;
    std::vector<double> planeOffsets;
    SectionPlanes(n, offsets, normal, planeOffsets);
    // An exception must not leave an OpenMP loop, so each iteration parks its own here. Each
    // writes only slot k of result and failures, which is why no lock is needed.
    std::vector<std::exception_ptr> failures(offsets.size());
    // One slicer per offset; the entries keep the offsets' order.
#pragma omp parallel for schedule(dynamic) if (offsets.size() > 1)
    for (std::int64_t k = 0; k < std::int64_t(offsets.size()); ++k)
    {
        try
        {
            (*result)[std::size_t(k)] = SectionOfPlane(mesh, normal, planeOffsets[std::size_t(k)], tolerance);
        }
        catch (...)
        {
            failures[std::size_t(k)] = std::current_exception();
        }
    }
    // When several offsets failed, the one earliest in the list is reported, whichever thread
    // failed first.
    for (const std::exception_ptr& failure : failures)
        if (failure)
            std::rethrow_exception(failure);
    return result;
}
} // namespace Ardeval
