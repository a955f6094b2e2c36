/*
 * Builds the triangles that bound the volume a triangulated tool sweeps through a series of
 * frames, limited to the masked faces that move outward and may meet material. For a sub-step,
 * such a face is placed at both frames and the convex hull of its six corners goes into a face
 * record. Neighbouring faces whose hulls are plain prisms are joined into regions that emit only
 * end caps and border quads; other faces emit their whole hull. RemoveDuplicates and
 * CancelSharedTriangles then drop coinciding triangles that face opposite ways. They compare
 * coordinates exactly, so a vertex shared by several faces or sub-steps has to be placed with the
 * same bits each time.
 */
#include <qnArdevalCore/meshcut/qnvMeshToolSweptVolume.h>

#include <qnArdevalCore/diagnostics/qnvBenchmarkTimers.h>
#include <qnArdevalCore/diagnostics/qnvDebugDrawGroup.h>
#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/meshcut/qnvCornerNormals.h>
#include <qnArdevalCore/stock/qnvWorkpiece.h>
#include <qnArdevalCore/turning/qnvProfileBoxMaterialTests.h>
#include <qnArdevalCore/turning/qnvTurningTransformations.h>

#include <qnArdevalUtil/qnvCutInterpolator.h>

#include <cadcam/qnWildMagicAdapters.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <exception>
#include <utility>

namespace Ardeval
{
namespace MeshToolSweep
{
namespace
{
using Q = MATH::Quaternion<float>;
using Triangle = qnvMeshToolTriangle;
using Point2 = cadcam::qnTPoint2d<float>;

// Rotates about the tool's own origin first and translates after. With a half turn about z and
// position (10, 0, 0), the point (1, 0, 0) lands on (9, 0, 0); the other order would give (-11, 0,
// 0).
Point Place(const Frame& frame, const Point& p)
{
    return Q::Rotate(frame.orientation, p) + frame.position;
}

// A face after placing at one frame; corners and normal are no longer in tool coordinates.
struct PlacedFace
{
    Point p[3];
    Point normal;
};

// The same data in tool coordinates, kept as a separate type so that an unplaced face is not
// passed where a placed one is expected.
struct ToolFace
{
    Point p[3];
    Point normal;
};

ToolFace GetFaceTriangle(const qnvOpenMesh& mesh, int face)
{
    const TriangleWithNormals t = GetTriangleWithNormals(mesh, face);
    ToolFace f;
    for (int k = 0; k < 3; ++k)
        f.p[k] = Point(t.corners[k][0], t.corners[k][1], t.corners[k][2]);
    f.normal = Point(t.faceNormal[0], t.faceNormal[1], t.faceNormal[2]);
    return f;
}

// Exact comparison, without a tolerance. It works because equal points come from the same vertex
// placed by the same frame, not from separate computations that round differently.
bool SamePoint(const Point& a, const Point& b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

// Lexicographic by x, then y, then z, so (1, 5, 0) comes before (2, 0, 0). It treats two points as
// equivalent exactly when SamePoint does, as long as no coordinate is NaN.
bool PointLess(const Point& a, const Point& b)
{
    if (a.x != b.x)
        return a.x < b.x;
    if (a.y != b.y)
        return a.y < b.y;
    return a.z < b.z;
}

// Compares corner k with corner k only, so the corners of both triangles must already be in
// PointLess order, as RemoveDuplicates leaves them.
bool SameTriangle(const Triangle& a, const Triangle& b)
{
    return SamePoint(a.m_p[0], b.m_p[0]) && SamePoint(a.m_p[1], b.m_p[1]) && SamePoint(a.m_p[2], b.m_p[2]);
}

// Goes by the stored normals, since corner order says nothing about the side once the corners are
// sorted. A triangle with a zero normal is opposite to nothing.
bool Opposite(const Triangle& a, const Triangle& b)
{
    return a.normal.Dot(b.normal) < 0.0f;
}

// The triangle equals one of the hull's up to a cyclic rotation, same orientation.
bool ContainsTriangle(const std::vector<Triangle>& hull, const Point& a, const Point& b, const Point& c)
{
    for (const Triangle& t : hull)
        for (int r = 0; r < 3; ++r)
            if (SamePoint(t.m_p[r], a) && SamePoint(t.m_p[(r + 1) % 3], b) && SamePoint(t.m_p[(r + 2) % 3], c))
                return true;
    return false;
}

// Accepts the edge in either direction, because the two hull triangles that share an edge run
// along it in opposite directions.
bool ContainsEdge(const std::vector<Triangle>& hull, const Point& a, const Point& b)
{
    for (const Triangle& t : hull)
        for (int r = 0; r < 3; ++r)
        {
            const Point& u = t.m_p[r];
            const Point& v = t.m_p[(r + 1) % 3];
            if ((SamePoint(u, a) && SamePoint(v, b)) || (SamePoint(u, b) && SamePoint(v, a)))
                return true;
        }
    return false;
}

// Twice the signed area of o, a, b: positive for a left turn, negative for a right turn, zero when
// the points are collinear.
float Cross2(const Point2& o, const Point2& a, const Point2& b)
{
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

float SegmentDistanceToOrigin(const Point2& a, const Point2& b)
{
    const float dx = b.x - a.x, dy = b.y - a.y;
    const float len2 = dx * dx + dy * dy;
    // Parameter of the foot of the perpendicular from the origin, clamped below to the segment.
    // For (1, -1) to (1, 1), len2 is 4 and t is 2 / 4 = 0.5, so the nearest point is (1, 0) at
    // distance 1. A segment of zero length takes t = 0 and measures to its one point.
    float t = len2 > 0.0f ? -(a.x * dx + a.y * dy) / len2 : 0.0f;
    t = std::min(1.0f, std::max(0.0f, t));
    const float x = a.x + t * dx, y = a.y + t * dy;
    return std::sqrt(x * x + y * y);
}

// The distance of the origin from the convex hull of the points, whatever their order.
float DistanceOfOriginFromHull(std::vector<Point2> p)
{
    // The chain below needs the points ordered by x, then y. At least one point is required;
    // ProfileBoxOfPoints returns early when it has none.
    std::sort(p.begin(), p.end(), [](const Point2& a, const Point2& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    const std::size_t n = p.size();
    if (n == 1)
        return std::sqrt(p[0].x * p[0].x + p[0].y * p[0].y);
    // Monotone chain, counter-clockwise.
    std::vector<Point2> h(2 * n);
    std::size_t k = 0;
    for (std::size_t i = 0; i < n; ++i)
    {
        // Drops the last corner while it makes a right turn or lies on a straight line, so
        // collinear and repeated points leave no needless corners. This pass builds the lower
        // side, the next one walks back for the upper side.
        while (k >= 2 && Cross2(h[k - 2], h[k - 1], p[i]) <= 0.0f)
            --k;
        h[k++] = p[i];
    }
    // The bound t keeps the upper pass from removing corners of the finished lower side.
    for (std::size_t i = n - 1, t = k + 1; i > 0; --i)
    {
        while (k >= t && Cross2(h[k - 2], h[k - 1], p[i - 1]) <= 0.0f)
            --k;
        h[k++] = p[i - 1];
    }
    // The walk back ends on the starting point, so the last entry repeats the first and is cut
    // off.
    h.resize(k > 1 ? k - 1 : k);
    const Point2 origin(0.0f, 0.0f);
    // Only a hull with an area can contain the origin; two corners form a segment, for which just
    // the distance counts.
    bool inside = h.size() >= 3;
    float best = 3e38f;
    for (std::size_t i = 0; i < h.size(); ++i)
    {
        const Point2& a = h[i];
        const Point2& b = h[(i + 1) % h.size()];
        // The hull runs counter-clockwise, so an origin to the right of one edge is outside. On an
        // edge the product is zero and the origin counts as inside, with distance 0.
        if (Cross2(a, b, origin) < 0.0f)
            inside = false;
        best = std::min(best, SegmentDistanceToOrigin(a, b));
    }
    return inside ? 0.0f : best;
}

qnvDebugDrawGroup& DebugGroup()
{
    return GetDebugDrawGroup(L"meshTools", 0).SetLayer(1);
}

void DrawFilled(const Triangle& t, float r, float g, float b, float alpha)
{
    DebugGroup().SetColor(r, g, b).SetAlpha(alpha).AddFilledTriangle(t.m_p[0], t.m_p[1], t.m_p[2]);
}

// Appends to the caller's triangle list and, if asked, draws what it appends. It holds a
// reference, so the list must outlive it.
struct Emitter
{
    std::vector<Triangle>& out;
    bool draw;

    void Cap(const PlacedFace& f, bool start)
    {
        // The start cap looks back against the motion, hence the reversed normal. The corner order
        // stays as placed; the side is carried by the normal handed over here.
        out.emplace_back(f.p[0], f.p[1], f.p[2], start ? f.normal * -1.0f : f.normal);
        if (draw)
            DrawFilled(out.back(), 0, 1, 1, start ? 1.0f : 0.2f);
    }
    void Quad(const Point& a0, const Point& b0, const Point& a1, const Point& b1)
    {
        AddBorderQuad(a0, b0, a1, b1, out);
        if (draw)
        {
            DebugGroup().SetColor(0, 0, 1).SetAlpha(1).AddLine(a0, b0).AddLine(b0, b1).AddLine(b1, a1).AddLine(a1, a0);
            // Relies on AddBorderQuad appending exactly two triangles.
            DrawFilled(out[out.size() - 2], 0, 1, 1, 0.2f);
            DrawFilled(out.back(), 0, 1, 1, 0.2f);
        }
    }
    void Hull(const std::vector<Triangle>& hull)
    {
        for (const Triangle& t : hull)
        {
            out.push_back(t);
            if (draw)
            {
                DebugGroup().SetColor(1, 0, 0).SetAlpha(1).SetLineWidth(2).AddTriangle(t.m_p[0], t.m_p[1], t.m_p[2]);
                DrawFilled(t, 1, 1, 0, 0.2f);
            }
        }
    }
};

// Breadth-first flood from the seed over neighbouring prism faces. A queue entry pairs the
// neighbour with the half-edge leading to it from inside the region. When the entry is taken out,
// the neighbour either joins, already belongs, or makes that half-edge part of the border.
void GrowPrismRegion(std::vector<FaceRecord>& records, const qnvOpenMesh& mesh, std::int32_t seed, std::int32_t number,
                     Region& region)
{
    std::deque<std::pair<std::int32_t, std::int32_t>> queue;
    const auto push = [&](std::int32_t face)
    {
        region.faces.push_back(face);
        for (const auto h : mesh.fh_range(qnvOpenMesh::FaceHandle(face)))
        {
            const auto opposite = mesh.opposite_face_handle(h);
            if (opposite.is_valid())
                queue.emplace_back(opposite.idx(), h.idx());
        }
    };
    records[static_cast<std::size_t>(seed)].region = number;
    push(seed);
    while (!queue.empty())
    {
        const auto [e, h] = queue.front();
        queue.pop_front();
        FaceRecord& r = records[static_cast<std::size_t>(e)];
        // Joining sets the region number at once, so a face reached over several edges enters only
        // once and the flood ends.
        if (!r.skipped && r.region < 0 && r.prism)
        {
            r.region = number;
            push(e);
        }
        else if (r.region != number)
            region.border.push_back(h);
    }
}
} // namespace

// Splits the side swept by edge a-b into two triangles, with 0 for the start frame and 1 for the
// end frame. Both diagonals keep the loop direction a0, b0, b1, a1, so the normals stay on the
// same side.
void AddBorderQuad(const Point& a0, const Point& b0, const Point& a1, const Point& b1, std::vector<Triangle>& out)
{
    Triangle g(a0, b0, b1), l(a0, b1, a1);
    // When the edge also turns, the four points are not in one plane. If a1 lies in front of the
    // first triangle, that split would fold inward, so the other diagonal, a1 to b0, is used and
    // the side bulges outward as a convex hull's would.
    if (g.normal.Dot(a1 - b0) > 0.0f)
    {
        g = Triangle(a1, b0, b1);
        l = Triangle(a0, b0, a1);
    }
    out.push_back(g);
    out.push_back(l);
}

// Appends subSteps + 1 frames: with subSteps = 4 the ones between lie at t = 0.25, 0.5 and 0.75.
// One sub-step or fewer gives just the start and end. Both ends are pushed unchanged instead of
// interpolated, so no rounding moves them. Existing entries of the list are kept.
void InterpolateStepFrames(const Frame& start, const Frame& end, std::int32_t subSteps, std::vector<Frame>& frames)
{
    frames.push_back(start);
    for (std::int32_t i = 1; i < subSteps; ++i)
    {
        const float t = static_cast<float>(i) / static_cast<float>(subSteps);
        frames.emplace_back(start.position + (end.position - start.position) * t,
                            Q::Slerp(start.orientation, end.orientation, t, ArdevalUtil::kMoveSlerpThreshold));
    }
    frames.push_back(end);
}

void AddConvexHullTriangles(const std::vector<Point>& points, std::vector<Triangle>& hull)
{
    // Kept per thread: the hull runs once per face and sub-step.
    thread_local std::vector<Point> corners;
    cadcam::ComputeConvexHullTriangles(points, corners, 1e-5f);
    // Points that yield no hull add nothing, and the corner reads below need at least one
    // triangle.
    if (corners.empty())
        return;
    // The hull's winding is checked once against its centroid: inward hulls are turned.
    Point centre(0, 0, 0);
    for (const Point& p : points)
        centre += p;
    centre = centre * (1.0f / static_cast<float>(points.size()));
    const Triangle first(corners[0], corners[1], corners[2]);
    // The centroid lies within the hull, so an outward normal points away from it. Testing one
    // triangle is enough as the winding is the same for the whole hull.
    const bool inward = first.normal.Dot(corners[0] - centre) < 0.0f;
    hull.reserve(hull.size() + corners.size() / 3);
    for (std::size_t k = 0; k + 2 < corners.size(); k += 3)
        if (inward)
            hull.emplace_back(corners[k], corners[k + 2], corners[k + 1]);
        else
            hull.emplace_back(corners[k], corners[k + 1], corners[k + 2]);
}

// A prism over a triangle has two caps and three sides of two triangles each, 2 + 3 * 2 = 8. The
// start face must appear with reversed corners because it faces backward, the end face in its own
// order, and corners 0 and 1 must be joined to their own images.
bool IsPrismHull(const std::vector<Triangle>& hull, const Point (&faceA)[3], const Point (&faceB)[3])
{
    return hull.size() == 8 && ContainsTriangle(hull, faceA[0], faceA[2], faceA[1]) &&
           ContainsTriangle(hull, faceB[0], faceB[1], faceB[2]) && ContainsEdge(hull, faceA[0], faceB[0]) &&
           ContainsEdge(hull, faceA[1], faceB[1]);
}

namespace
{
// Every record back to a fresh one, its hull's storage kept.
void ResetRecords(std::vector<FaceRecord>& records, std::size_t faces)
{
    records.resize(faces);
    // Region -1 means not assigned, which FindPrismRegions needs before it starts. Clearing a hull
    // keeps its capacity for the next use of the record.
    for (FaceRecord& r : records)
    {
        r.hull.clear();
        r.skipped = r.prism = r.prismBefore = false;
        r.region = -1;
    }
}

// The tool's faces with the vertex each corner is, so that a frame places
// every vertex and face normal once for all faces that share them.
struct ToolFaces
{
    std::vector<ToolFace> faces;
    std::vector<std::array<std::int32_t, 3>> corners;
    std::vector<Point> points;
    // The vertices and faces the mask selects, the only ones placed.
    std::vector<std::int32_t> usedVertices;
    std::vector<std::int32_t> maskedFaces;
};

// A tool placed at one frame: vertices and face normals by Place and Rotate,
// the same calls as placing each face alone, so the same bits.
struct PlacedTool
{
    std::vector<Point> vertex;
    std::vector<Point> normal;
};

ToolFaces GetToolFaces(const qnvOpenMesh& mesh, const std::vector<bool>& faceMask)
{
    // Faces past the end of a short mask count as not selected. Corner indices and points are
    // filled for the whole mesh, but only what selected faces use enters the two lists that
    // PlaceTool walks.
    ToolFaces t;
    const std::size_t faces = mesh.n_faces();
    t.faces.resize(faces);
    t.corners.resize(faces);
    t.points.resize(mesh.n_vertices());
    for (const auto v : mesh.vertices())
    {
        const auto& p = mesh.point(v);
        t.points[static_cast<std::size_t>(v.idx())] = Point(p[0], p[1], p[2]);
    }
    std::vector<bool> used(t.points.size(), false);
    for (std::size_t i = 0; i < faces; ++i)
    {
        t.faces[i] = GetFaceTriangle(mesh, static_cast<int>(i));
        // The corner order of GetTriangleWithNormals: the face's half-edge cycle, each giving its end vertex.
        int corner = 0;
        for (const auto h : mesh.fh_range(qnvOpenMesh::FaceHandle(static_cast<int>(i))))
        {
            // The corner array has room for three entries.
            if (corner == 3)
                break;
            t.corners[i][static_cast<std::size_t>(corner++)] = mesh.to_vertex_handle(h).idx();
        }
        if (i >= faceMask.size() || !faceMask[i])
            continue;
        t.maskedFaces.push_back(static_cast<std::int32_t>(i));
        // The used flags let a vertex shared by several selected faces enter the list once.
        for (const std::int32_t v : t.corners[i])
            if (!used[static_cast<std::size_t>(v)])
            {
                used[static_cast<std::size_t>(v)] = true;
                t.usedVertices.push_back(v);
            }
    }
    return t;
}

// Entries outside the used vertices and selected faces are not written and may hold values of an
// earlier use or nothing meaningful. Readers must therefore ask only for selected faces and their
// vertices.
void PlaceTool(const ToolFaces& tool, const Frame& frame, PlacedTool& placed)
{
    placed.vertex.resize(tool.points.size());
    placed.normal.resize(tool.faces.size());
    for (const std::int32_t v : tool.usedVertices)
        placed.vertex[static_cast<std::size_t>(v)] = Place(frame, tool.points[static_cast<std::size_t>(v)]);
    for (const std::int32_t f : tool.maskedFaces)
        placed.normal[static_cast<std::size_t>(f)] =
            Q::Rotate(frame.orientation, tool.faces[static_cast<std::size_t>(f)].normal);
}

PlacedFace GetPlacedFace(const ToolFaces& tool, const PlacedTool& placed, std::size_t face)
{
    PlacedFace r;
    for (std::size_t k = 0; k < 3; ++k)
        r.p[k] = placed.vertex[static_cast<std::size_t>(tool.corners[face][k])];
    // Normals are rotated but not translated, being directions.
    r.normal = placed.normal[face];
    return r;
}

// Fills one record per face for the motion from a to b. The tests run from cheap to costly: mask,
// direction of motion, material in the bounding box, turned profile, and only then the hull.
// prismBefore is read for the previous sub-step and overwritten with this one's result, so it must
// hold an entry for each face.
void BuildRecords(std::vector<FaceRecord>& records, const ToolFaces& tool, const std::vector<bool>& faceMask,
                  const Frame& a, const Frame& b, const PlacedTool& placedA, const PlacedTool& placedB,
                  std::vector<bool>& prismBefore, qnvWorkpiece& stock, const RotationalStock& turned,
                  std::int32_t divisionCount, float tolerance)
{
    const std::size_t faces = tool.faces.size();
    ResetRecords(records, faces);
    const float grow = tolerance + 1e-5f;
    thread_local std::vector<Point> six(6);
    for (std::size_t i = 0; i < faces; ++i)
    {
        FaceRecord& r = records[i];
        r.prismBefore = prismBefore[i];
        if (i >= faceMask.size() || !faceMask[i])
        {
            r.skipped = true;
            prismBefore[i] = false;
            continue;
        }
        const ToolFace& face = tool.faces[i];
        const PlacedFace fa = GetPlacedFace(tool, placedA, i), fb = GetPlacedFace(tool, placedB, i);
        bool forward = false;
        for (int j = 0; j < 3 && !forward; ++j)
        {
            const Point d = fb.p[j] - fa.p[j];
            // One corner moving toward the outside, judged by the normal at either frame, is
            // enough. Both normals are tried because the face may turn on the way. A face with
            // normal (0, 0, 1) shifted by (1, 0, 0) gives 0 and is skipped; shifted by (1, 0, 0.1)
            // it is kept.
            forward = d.Dot(fa.normal) > 0.0f || d.Dot(fb.normal) > 0.0f;
        }
        // Skipped until all tests have passed, so a face that fails one adds no triangles and
        // stops any region at its edges.
        r.skipped = true;
        if (forward)
        {
            qnvAlignedBox3 box = qnvAlignedBox3::Empty();
            for (int j = 0; j < 3; ++j)
            {
                box.AddPoint(math::TVector3<float>(fa.p[j].x, fa.p[j].y, fa.p[j].z));
                box.AddPoint(math::TVector3<float>(fb.p[j].x, fb.p[j].y, fb.p[j].z));
            }
            box.Inflate(math::TVector3<float>(grow, grow, grow));
            bool material = false;
            // No lock: the batch has brought the groups of the step's reach box up to date, so the
            // queries only read them.
            if (!box.IsEmpty())
                for (std::int32_t k = 0; k < divisionCount && !material; ++k)
                    material = !stock.IsBoxEmpty(box, FieldInterleaving(divisionCount, k));
            // Takes the unplaced corners, since the test places them itself with frames converted
            // to the turning system.
            if (material && MayTriangleSweepTouchRotationalStock(turned, a, b, face.p, grow))
            {
                for (int j = 0; j < 3; ++j)
                {
                    // All six entries are overwritten, so nothing of the previous face remains in
                    // the reused buffer.
                    six[static_cast<std::size_t>(2 * j)] = fa.p[j];
                    six[static_cast<std::size_t>(2 * j + 1)] = fb.p[j];
                }
                AddConvexHullTriangles(six, r.hull);
                r.prism = IsPrismHull(r.hull, fa.p, fb.p);
                r.skipped = false;
            }
        }
        prismBefore[i] = r.prism;
    }
}

} // namespace

// Builds the records of a single motion and places the tool for itself. A caller going through
// successive sub-steps passes the same prismBefore on, so each call sees the flags of the one
// before.
void BuildFaceRecords(std::vector<FaceRecord>& records, const qnvOpenMesh& mesh, const std::vector<bool>& faceMask,
                      const Frame& a, const Frame& b, std::vector<bool>& prismBefore, qnvWorkpiece& stock,
                      const RotationalStock& turned, std::int32_t divisionCount, float tolerance)
{
    const ToolFaces tool = GetToolFaces(mesh, faceMask);
    PlacedTool placedA, placedB;
    PlaceTool(tool, a, placedA);
    PlaceTool(tool, b, placedB);
    BuildRecords(records, tool, faceMask, a, b, placedA, placedB, prismBefore, stock, turned, divisionCount,
                 tolerance);
}

cadcam::qn3dBoundingBox<float> GetStepReachBox(const qnvOpenMesh& mesh, const std::vector<bool>& faceMask,
                                               const std::vector<Frame>& frames, float tolerance)
{
    // The masked faces' corners lie in their box in tool coordinates, so at every frame in the
    // box of its eight placed corners; the margin covers the rounding of placing either (a
    // few units in the last place of the coordinates' size), so the face tests' boxes of the
    // placed corners, grown by the tolerance, lie inside.
    const ToolFaces tool = GetToolFaces(mesh, faceMask);
    cadcam::qn3dBoundingBox<float> result;
    // Without a selected face or a frame nothing is reached, and the box is returned without a
    // point added.
    if (tool.usedVertices.empty() || frames.empty())
        return result;
    cadcam::qn3dBoundingBox<float> local;
    for (const std::int32_t v : tool.usedVertices)
        local.AddPoint(tool.points[static_cast<std::size_t>(v)]);
    float size = 0.0f;
    for (const Frame& frame : frames)
        for (int k = 0; k < 8; ++k)
        {
            // The bits of k choose minimum or maximum per axis: k = 5 is binary 101 and gives max
            // x, min y, max z.
            const Point corner(k & 1 ? local.max.x : local.min.x, k & 2 ? local.max.y : local.min.y,
                               k & 4 ? local.max.z : local.min.z);
            const Point placed = Place(frame, corner);
            result.AddPoint(placed);
            // Bounds the length of a placed corner, since a rotation keeps its distance and the
            // position adds at most its own.
            size = std::max(size, std::sqrt(corner.Dot(corner)) + std::sqrt(frame.position.Dot(frame.position)));
        }
    // With tolerance 0.01 and size 500 the margin is 0.01 + 0.00001 + 0.05 + 0.0001 = 0.06011; the
    // part that scales with size dominates far from the origin.
    const float grow = tolerance + 1e-5f + 1e-4f * size + 1e-4f;
    result.Inflate(grow, grow, grow);
    return result;
}

// Numbers the regions in order of their lowest face, so a record's region is the index into the
// result. The records must come in with region -1, as they do from BuildRecords.
std::vector<Region> FindPrismRegions(std::vector<FaceRecord>& records, const qnvOpenMesh& mesh)
{
    std::vector<Region> regions;
    for (std::size_t i = 0; i < records.size(); ++i)
    {
        const FaceRecord& r = records[i];
        if (r.skipped || r.region >= 0 || !r.prism)
            continue;
        regions.emplace_back();
        GrowPrismRegion(records, mesh, static_cast<std::int32_t>(i), static_cast<std::int32_t>(regions.size() - 1),
                        regions.back());
    }
    return regions;
}

// Appends the triangles of all sub-steps in frame order. Two windows take turns: one is emitted by
// this thread while tasks fill the other. Tasks never touch the output list, so its order does not
// depend on scheduling.
void CreateStepTriangles(const qnvOpenMesh& mesh, const std::vector<bool>& faceMask, const std::vector<Frame>& frames,
                         qnvWorkpiece& stock, const RotationalStock& turned, std::int32_t divisionCount,
                         float tolerance, std::vector<Triangle>& triangles)
{
    qnvProfileTimer timer("5xMT create triangles");
    if (frames.size() < 2)
        return;
    Emitter emit{triangles, qnvEngineDebug::GetInstance()->m_DebugMeshTools.value >= 2};
    const std::size_t faces = mesh.n_faces();
    const ToolFaces tool = GetToolFaces(mesh, faceMask);
    const std::size_t subSteps = frames.size() - 1;
    // The face records of a window of sub-steps are built as tasks, which the
    // team's other threads take up while they wait for the batch's step loop
    // (a batch often holds fewer steps than threads). The next window's tasks
    // run while this thread emits the current one. A record's prism flag
    // before is the previous sub-step's prism flag, set in order below, so
    // the triangles are those of one sub-step after the other.
    constexpr std::size_t kWindow = 32;
    // Buffers of one window. They are reused for every second window, which is possible only
    // because the tasks of a window have ended before it is emitted.
    struct Window
    {
        // Sub-steps k0 ... k1 - 1 and the one after, whose prism flags the end caps read.
        std::size_t k0 = 0, k1 = 0, built = 0;
        std::vector<std::vector<FaceRecord>> records;
        // The tool at frames k0 ... k0 + built.
        std::vector<PlacedTool> placed;
        std::exception_ptr failure;
    };
    Window windows[2];
    for (Window& w : windows)
    {
        w.records.resize(std::min(kWindow, subSteps) + 1);
        // One frame more than records, as n sub-steps lie between n + 1 frames.
        w.placed.resize(w.records.size() + 1);
    }
    const auto keep = [](Window& w)
    {
#pragma omp critical(qnvMeshToolSweptVolumeFailure)
        // An exception must not leave an OpenMP task, so it is stored here and thrown again by the
        // emitting thread. Only the first is kept.
        if (!w.failure)
            w.failure = std::current_exception();
    };
    // Places the window's frames, then hands its records to the team without waiting for them.
    const auto start = [&](Window& w, std::size_t k0)
    {
        w.k0 = k0;
        w.k1 = std::min(subSteps, k0 + kWindow);
        // Builds one sub-step beyond the window if there is one. With 70 sub-steps the windows
        // begin at 0, 32 and 64 and build 33, 33 and 6. Sub-step 32 is thus built twice, which
        // keeps the windows independent of each other.
        w.built = std::min(subSteps, w.k1 + 1) - k0;
        w.failure = nullptr;
#pragma omp taskloop grainsize(4) default(shared)
        for (std::size_t i = 0; i <= w.built; ++i)
        {
            try
            {
                PlaceTool(tool, frames[w.k0 + i], w.placed[i]);
            }
            catch (...)
            {
                keep(w);
            }
        }
        // The placing loop above has no nogroup and so has finished here, which the record tasks
        // depend on because they read the placed vertices.
        if (w.failure)
            return;
#pragma omp taskloop grainsize(1) default(shared) nogroup
        for (std::size_t i = 0; i < w.built; ++i)
        {
            try
            {
                // The previous sub-step may still be in work in another task, so its flags are
                // unknown here. Each task gets a dummy list, and emitWindow sets the real
                // prismBefore.
                std::vector<bool> unused(faces, false);
                BuildRecords(w.records[i], tool, faceMask, frames[w.k0 + i], frames[w.k0 + i + 1], w.placed[i],
                             w.placed[i + 1], unused, stock, turned, divisionCount, tolerance);
            }
            catch (...)
            {
                keep(w);
            }
        }
    };
    // Must be called for the windows in order, since previousPrism carries the flags over the
    // border from one window to the next.
    const auto emitWindow = [&](Window& w, std::vector<bool>& previousPrism, const std::vector<FaceRecord>& none)
    {
        for (std::size_t k = w.k0; k < w.k1; ++k)
        {
            std::vector<FaceRecord>& current = w.records[k - w.k0];
            for (std::size_t i = 0; i < faces; ++i)
            {
                current[i].prismBefore = previousPrism[i];
                previousPrism[i] = current[i].prism;
            }
            const bool last = k + 1 == subSteps;
            // The final sub-step has no successor; the fresh records standing in for it have no
            // prism flags.
            const std::vector<FaceRecord>& next = last ? none : w.records[k + 1 - w.k0];
            const PlacedTool& p0 = w.placed[k - w.k0];
            const PlacedTool& p1 = w.placed[k + 1 - w.k0];
            const std::vector<Region> regions = FindPrismRegions(current, mesh);
            for (const Region& region : regions)
            {
                for (const std::int32_t f : region.faces)
                {
                    const std::size_t i = static_cast<std::size_t>(f);
                    const FaceRecord& r = current[i];
                    // A cap appears only where a face's run of prisms begins or ends. For a face
                    // that is a prism in sub-steps 3, 4 and 5, the start cap comes in 3, the end
                    // cap in 5, and the faces between would lie inside the volume.
                    if (r.prism != r.prismBefore)
                        emit.Cap(GetPlacedFace(tool, p0, i), true);
                    if (last || next[i].prism != r.prism)
                        emit.Cap(GetPlacedFace(tool, p1, i), false);
                }
                for (const std::int32_t h : region.border)
                {
                    const auto handle = qnvOpenMesh::HalfedgeHandle(h);
                    const std::size_t A = static_cast<std::size_t>(mesh.from_vertex_handle(handle).idx());
                    const std::size_t B = static_cast<std::size_t>(mesh.to_vertex_handle(handle).idx());
                    // The border half-edge belongs to a prism face, which is selected by the mask,
                    // so both its vertices have been placed.
                    emit.Quad(p0.vertex[A], p0.vertex[B], p1.vertex[A], p1.vertex[B]);
                }
            }
            // Hulls that are no prisms go out whole, including sides shared with neighbours;
            // coinciding opposite triangles are left to the later cancelling.
            for (const FaceRecord& r : current)
                if (!r.skipped && !r.prism)
                    emit.Hull(r.hull);
        }
    };
    std::vector<FaceRecord> none;
    ResetRecords(none, faces);
    std::vector<bool> previousPrism(faces, false);
    // Nothing can be emitted before the first window is complete, so this one is waited for at
    // once.
    start(windows[0], 0);
#pragma omp taskwait
    for (std::size_t n = 0, k0 = 0; k0 < subSteps; ++n, k0 += kWindow)
    {
        Window& current = windows[n % 2];
        if (current.failure)
            std::rethrow_exception(current.failure);
        if (k0 + kWindow < subSteps)
            start(windows[(n + 1) % 2], k0 + kWindow);
        // The tasks of the window ahead read and write their own buffers: they are waited for
        // before anything leaves.
        std::exception_ptr failure;
        try
        {
            emitWindow(current, previousPrism, none);
        }
        catch (...)
        {
            failure = std::current_exception();
        }
#pragma omp taskwait
        // Thrown only after the wait, because the tasks refer to local buffers that unwinding
        // would destroy.
        if (failure)
            std::rethrow_exception(failure);
    }
}

// Compares corner by corner and ignores the normal, so two coinciding triangles with opposite
// normals count as equal and end up next to each other after sorting.
bool TriangleLess(const Triangle& a, const Triangle& b)
{
    for (int k = 0; k < 3; ++k)
    {
        if (PointLess(a.m_p[k], b.m_p[k]))
            return true;
        if (PointLess(b.m_p[k], a.m_p[k]))
            return false;
    }
    return false;
}

// Cancels pairs of equal triangles with opposing normals, such as the wall between two adjoining
// volumes. Equal triangles facing the same way are not a pair: two copies facing one way and one
// facing the other leave one. The result is sorted, as CancelSharedTriangles requires.
void RemoveDuplicates(std::vector<Triangle>& triangles)
{
    for (Triangle& t : triangles)
    {
        // Three compare-and-swap steps sort the corners, turning C, B, A into B, C, A, then B, A,
        // C, then A, B, C. The stored normal is not changed, so the facing survives the loss of
        // winding.
        if (PointLess(t.m_p[1], t.m_p[0]))
            std::swap(t.m_p[0], t.m_p[1]);
        if (PointLess(t.m_p[2], t.m_p[1]))
            std::swap(t.m_p[1], t.m_p[2]);
        if (PointLess(t.m_p[1], t.m_p[0]))
            std::swap(t.m_p[0], t.m_p[1]);
    }
    // Comes after the corner sorting, because even a single triangle must have ordered corners for
    // CancelSharedTriangles.
    if (triangles.size() < 2)
        return;
    std::sort(triangles.begin(), triangles.end(), TriangleLess);
    std::size_t w = 0;
    std::size_t r = 0;
    while (r < triangles.size())
    {
        if (r + 1 < triangles.size() && SameTriangle(triangles[r], triangles[r + 1]) &&
            Opposite(triangles[r], triangles[r + 1]))
        {
            r += 2;
            continue;
        }
        // The write index never passes the read index, so compacting in place overwrites no unread
        // triangle.
        triangles[w++] = triangles[r++];
    }
    triangles.resize(w);
}

// Removes triangles that occur in both lists with opposite normals, by one merge pass. Both lists
// must have come through RemoveDuplicates, since the walk relies on sorted triangles with sorted
// corners. Their order is kept.
void CancelSharedTriangles(std::vector<Triangle>& a, std::vector<Triangle>& b)
{
    std::size_t i = 0, j = 0, wa = 0, wb = 0;
    while (i < a.size() && j < b.size())
    {
        if (SameTriangle(a[i], b[j]) && Opposite(a[i], b[j]))
        {
            ++i;
            ++j;
        }
        else if (!TriangleLess(b[j], a[i]))
            a[wa++] = a[i++];
        else
            b[wb++] = b[j++];
    }
    while (i < a.size())
        a[wa++] = a[i++];
    while (j < b.size())
        b[wb++] = b[j++];
    a.resize(wa);
    b.resize(wb);
}

// Gives the axial range in x and the radial range in y for the convex hull of the points, with the
// x axis as the axis of rotation. No points give a box without content.
cadcam::qn2dBoundingBox<float> ProfileBoxOfPoints(const Point* points, int count)
{
    cadcam::qn2dBoundingBox<float> box;
    if (count <= 0)
        return box;
    std::vector<Point2> projected;
    projected.reserve(static_cast<std::size_t>(count));
    float minAxial = 3e38f, maxAxial = -3e38f, maxRadius = 0.0f;
    for (int k = 0; k < count; ++k)
    {
        const Point2 ar = ToAxialRadial(points[k]);
        minAxial = std::min(minAxial, ar.x);
        maxAxial = std::max(maxAxial, ar.x);
        // The largest radius of a convex hull is reached at a corner, so the corners suffice here.
        // The smallest may lie on an edge or inside: corners (1, -1) and (1, 1) have radius 1.41,
        // but the edge between them comes within 1.
        maxRadius = std::max(maxRadius, ar.y);
        projected.emplace_back(points[k].y, points[k].z);
    }
    // The two radii are computed in different ways, so the minimum keeps rounding from putting the
    // lower bound above the upper.
    const float minRadius = std::min(maxRadius, DistanceOfOriginFromHull(std::move(projected)));
    box.min.Set(minAxial, minRadius);
    box.max.Set(maxAxial, maxRadius);
    return box;
}

bool MayProfileBoxTouchRotationalField(const cadcam::qn2dBoundingBox<float>& box, float grow,
                                       const qnvRotationalField& field)
{
    box.CheckInitialized();
    // The field samples the turned profile on its own grid, the milling nails on theirs: a box
    // free of the field's nails may still hold milling material within one field spacing.
    const auto scalings = field.GetScalings();
    grow += std::max(scalings.first.spacing, scalings.second.spacing);
    cadcam::qn2dBoundingBox<float> grown = box;
    grown.min.Set(box.min.x - grow, box.min.y - grow);
    grown.max.Set(box.max.x + grow, box.max.y + grow);
    // A negative grow can turn the box inside out; it is then made empty.
    if (grown.max.x < grown.min.x || grown.max.y < grown.min.y)
        grown.SetEmpty();
    // A radius cannot be negative. A box from radius 0.2 grown by 0.6 would start at -0.4 and is
    // cut to 0.
    if (grown.min.y < 0.0f && grown.IsInitialized())
        grown.min.y = 0.0f;
    // The check reports a box free of turned material, so its negation means that contact is
    // possible.
    return !CheckProfileBoxAgainstRotationalField(grown, field);
}

// Conservative test: false means the swept triangle stays clear of the turned stock, true only
// that it may touch. The triangle is given in tool coordinates.
bool MayTriangleSweepTouchRotationalStock(const RotationalStock& turned, const Frame& a, const Frame& b,
                                          const Point (&triangle)[3], float grow)
{
    // Without a turned field there is nothing to rule the face out, so the answer is that it may
    // touch.
    if (turned.field == nullptr)
        return true;
    // The profile box measures radii from the x axis, so both frames are first brought into the
    // turning system of the stock's axis.
    const Frame ta = qnvTurningTransformations::TransformFrameToTurningSystem(a, turned.axis);
    const Frame tb = qnvTurningTransformations::TransformFrameToTurningSystem(b, turned.axis);
    Point six[6];
    for (int k = 0; k < 3; ++k)
    {
        six[2 * k] = Place(ta, triangle[k]);
        six[2 * k + 1] = Place(tb, triangle[k]);
    }
    return MayProfileBoxTouchRotationalField(ProfileBoxOfPoints(six, 6), grow, *turned.field);
}
} // namespace MeshToolSweep
} // namespace Ardeval
