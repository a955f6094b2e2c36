// The step of a five-axis mesh-tool move: culling, sub-step count and buffering.
#include <qnArdevalCore/meshcut/qnvMeshToolStepBuffer.h>

#include <qnArdevalCore/collision/TMeshDecomposition.h>
#include <qnArdevalCore/diagnostics/qnvBenchmarkTimers.h>
#include <qnArdevalCore/diagnostics/qnvDebugDrawGroup.h>
#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/diagnostics/qnvEngineLog.h>
#include <qnArdevalCore/meshcut/qnvCornerNormals.h>
#include <qnArdevalCore/meshcut/qnvMeshMoveStepEstimator.h>
#include <qnArdevalCore/meshcut/qnvMeshToolElementMesh.h>
#include <qnArdevalCore/meshcut/qnvMeshToolSweptVolume.h>
#include <qnArdevalCore/stock/qnSweepBBox.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvListSurfaceSegment.h>
#include <qnArdevalCore/turning/qnvProfileBoxMaterialTests.h>
#include <qnArdevalCore/turning/qnvTurningTransformations.h>
#include <qnArdevalCore/turning/qnvUpdatedRotationalFieldInstance.h>

#include <SolidIntersection/Intersectors/qnvMillingMap.h>

#include <qnArdevalUtil/qnvCutInterpolator.h>

#include <misc/qnNullPointer.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace Ardeval
{
namespace
{
using Q = MATH::Quaternion<float>;
using Frame = MATH::Frame<float>;
using Point = cadcam::qnTPoint3d<float>;
using V3 = math::TVector3<float>;
using Scaling = ArdevalUtil::qnFieldCoordinateScaling;

V3 ToV3(const Point& p)
{
    return V3(p.x, p.y, p.z);
}

Point ToPoint(const V3& v)
{
    return Point(v.x, v.y, v.z);
}

// The turn comes before the shift, because the position is given in the target axes and must not
// be rotated along with the point.
Point PlaceInFrame(const Frame& frame, const Point& p)
{
    return Q::Rotate(frame.orientation, p) + frame.position;
}

Point MeshPoint(const qnvOpenMesh& mesh, qnvOpenMesh::VertexHandle v)
{
    const auto& p = mesh.point(v);
    return Point(p[0], p[1], p[2]);
}

qnvBox3 ToBox3(const OrientedBoxAxesFirst& b)
{
    return qnvBox3(ToV3(b.centre), ToV3(b.axes[0]), ToV3(b.axes[1]), ToV3(b.axes[2]), ToV3(b.halfExtents));
}

// The columns are the turned unit axes, so the matrix times v equals Q::Rotate(q, v), and
// GetColumn(k) is the k-th axis that CullPartFaces hands to its face boxes.
math::TMatrix3<float> RotationOf(const Q& q)
{
    return math::TMatrix3<float>::FromColumns(ToV3(Q::Rotate(q, Point(1, 0, 0))), ToV3(Q::Rotate(q, Point(0, 1, 0))),
                                             ToV3(Q::Rotate(q, Point(0, 0, 1))));
}

int DebugLevel()
{
    return qnvEngineDebug::GetInstance()->m_DebugMeshTools.value;
}

qnvDebugDrawGroup& StepBufferDebugGroup()
{
    return GetDebugDrawGroup(L"meshTools", 0).SetLayer(1);
}

void DrawWireBox(const qnvBox3& box, float r, float g, float b)
{
    StepBufferDebugGroup().SetColor(r, g, b).SetAlpha(1).SetLineWidth(2).AddBox(box, true);
}

// An empty input gives a default-constructed box, so the limits of an empty box are not taken for
// real points.
cadcam::qn3dBoundingBox<float> ToBox(const qnvAlignedBox3& b)
{
    cadcam::qn3dBoundingBox<float> r;
    if (!b.IsEmpty())
        r.SetFromPoints(ToPoint(b.min), ToPoint(b.max));
    return r;
}

// Each minimum at most 3e38 and each maximum at least -3e38.
cadcam::qn3dBoundingBox<float> Limited(const cadcam::qn3dBoundingBox<float>& b)
{
    cadcam::qn3dBoundingBox<float> r = b;
    r.min.Set(std::min(r.min.x, 3e38f), std::min(r.min.y, 3e38f), std::min(r.min.z, 3e38f));
    r.max.Set(std::max(r.max.x, -3e38f), std::max(r.max.y, -3e38f), std::max(r.max.z, -3e38f));
    return r;
}

// Marks in faceMask the faces of one tool part that may meet material during the move and returns
// whether there are any. The tests run from coarse to fine: the swept part box against the
// material, then against the rotational stock, then face by face against a box shrunk to the
// material. The face test is conservative, so a marked face need not really cut. On success the
// world bounds of the shrunk box are added to materialBox; otherwise mask and box stay as they
// were.
bool CullPartFaces(const Frame& start, const Frame& end, const qnvMeshToolPart& part,
                   const std::vector<std::int32_t>& partFaces, const qnvOpenMesh& mesh, qnvExtFieldWorkpiece& stock,
                   const FieldInterleaving& interleaving, std::vector<bool>& faceMask,
                   cadcam::qn3dBoundingBox<float>& materialBox)
{
    const int debug = DebugLevel();
    // Both end poses are expressed relative to the pose half way through the move. Seen from there
    // a face moves as little as possible to either side, which keeps its box small even when the
    // tool itself is strongly tilted.
    const Frame middle((start.position + end.position) * 0.5f,
                       Q::Slerp(start.orientation, end.orientation, 0.5f, ArdevalUtil::kMoveSlerpThreshold));
    const float w = ComputeRelativeTurnCosine(start.orientation, end.orientation);
    const Frame back = middle.Inverse();
    const Q atStart = Q::MultiplyNormalized(back.orientation, start.orientation);
    const Q atEnd = Q::MultiplyNormalized(back.orientation, end.orientation);
    const Point shiftStart = PlaceInFrame(back, start.position), shiftEnd = PlaceInFrame(back, end.position);

    const qnvAlignedBox3 local = part.box.GetAlignedBox();
    const qnvBox3 swept = ToBox3(qnSweepBBox::ComputeOrientedLocalBoxBetweenFrames(
        start, end, cadcam::qn3dBoundingBox<float>(ToPoint(local.min), ToPoint(local.max))));
    qnvAlignedBox3 material = qnvAlignedBox3::Empty();
    // DetermineStep runs inside an omp single, so this one thread has to ask for the material of
    // all divisions. With just the caller's own division, material on the nail lines of the other
    // threads would be missed.
    for (std::int32_t i = 0; i < interleaving.divisionCount; ++i)
        material.Merge(GetMaterialBoundsInBox(stock, swept, FieldInterleaving(interleaving.divisionCount, i)));
    if (material.IsEmpty())
    {
        // Colours of the swept box: magenta without material, yellow when clear of the rotational
        // stock, red when no face reaches the material, green when one does.
        if (debug != 0)
            DrawWireBox(swept, 1, 0, 1);
        return false;
    }
    if (!MayBoxTouchRotationalStock(stock, swept))
    {
        if (debug != 0)
            DrawWireBox(swept, 1, 1, 0);
        return false;
    }
    // GetMaterialBoundsInBox answers in the axes of the swept box and relative to its centre, so
    // the centre is turned and shifted back to world here, while the extents can be used as they
    // are.
    const V3 centre = swept.centre + swept.rotation * material.GetCenter();
    const qnvBox3 target(centre, swept.GetAxis(0), swept.GetAxis(1), swept.GetAxis(2), material.GetExtent());
    const math::TMatrix3<float> middleAxes = RotationOf(middle.orientation);

    bool touching = false;
    const std::size_t faceCount = mesh.n_faces();
    for (std::int32_t k = 0; k < part.count; ++k)
    {
        // A part does not hold face numbers itself: first and count select a run in partFaces,
        // whose entries are the face numbers of the mesh.
        const std::size_t at = static_cast<std::size_t>(part.first + k);
        if (at >= partFaces.size())
            break;
        const std::int32_t face = partFaces[at];
        if (face < 0 || static_cast<std::size_t>(face) >= faceCount)
            continue;
        // A face marked through an earlier part needs no second test, but it still counts as a
        // touch, so that the material box of this part is added too.
        if (!faceMask.empty() && faceMask[static_cast<std::size_t>(face)])
        {
            touching = true;
            continue;
        }
        qnvAlignedBox3 b = qnvAlignedBox3::Empty();
        float radius = 0.0f;
        for (const auto v : mesh.fv_range(qnvOpenMesh::FaceHandle(face)))
        {
            const Point p = MeshPoint(mesh, v);
            // The box takes in each corner at both ends of the move, six points for a triangle, in
            // the axes of the middle pose.
            b.AddPoint(ToV3(Q::Rotate(atStart, p) + shiftStart));
            b.AddPoint(ToV3(Q::Rotate(atEnd, p) + shiftEnd));
            // The distance from the tool origin bounds the distance from any axis through it.
            radius = std::max(radius, std::sqrt(p.Dot(p)));
        }
        // Between its two end points a turning corner leaves the chord by at most r * (1 -
        // cos(half the turn)), and w is that cosine. For a turn of 60 degrees and a radius of 10
        // this is (1 - 0.866) * 10, about 1.34. Without this margin a face could bulge into
        // material unnoticed in the middle of the move.
        const float sagitta = (1.0f - w) * radius;
        const V3 faceCentre = ToV3(PlaceInFrame(middle, ToPoint(b.GetCenter())));
        const qnvBox3 faceBox(faceCentre, middleAxes.GetColumn(0), middleAxes.GetColumn(1), middleAxes.GetColumn(2),
                              b.GetExtent() + V3(sagitta, sagitta, sagitta));
        if (qnvBox3::TestOverlap(faceBox, target))
        {
            // The mask gets its size with the first hit. An empty mask therefore means that no
            // face touches, which is what DetermineStep and ComputeMeshToolStepCount test for.
            if (faceMask.empty())
                faceMask.assign(faceCount, false);
            faceMask[static_cast<std::size_t>(face)] = true;
            touching = true;
        }
    }
    if (touching)
    {
        materialBox += ToBox(target.GetAlignedBox());
        if (debug != 0)
        {
            DrawWireBox(swept, 0, 1, 0);
            if (debug >= 3)
            {
                DrawWireBox(target, 0, 1, 0);
                StepBufferDebugGroup().SetColor(0, 1, 0).SetAlpha(0.2f).AddBox(target, false);
            }
        }
        return true;
    }
    if (debug != 0)
        DrawWireBox(swept, 1, 0, 0);
    return false;
}
} // namespace

// Brings the derived data of a mesh up to date: corner normals and bounding box. It has to run
// again after vertices change, because MayTouchRotationalStock and the fallback in
// PrepareToolParts rely on the box without looking at the vertices.
void FinishMeshToolElementMesh(qnvMeshToolElementMesh& record)
{
    UpdateCornerNormals(record.mesh, 0.5f);
    record.box = geom::TAlignedBox3<float>::Empty();
    for (const auto v : record.mesh.vertices())
        record.box.AddPoint(ToV3(MeshPoint(record.mesh, v)));
}

float ComputeRelativeTurnCosine(const Q& start, const Q& end)
{
    // The product of MultiplyNormalized (end, conjugate of start), its length tested before the division.
    const Q& a = end;
    const Q b = start.Conjugate();
    const float rw = a.w * b.w - (a.x * b.x + a.y * b.y + a.z * b.z);
    const float rx = a.w * b.x + a.x * b.w + (a.y * b.z - a.z * b.y);
    const float ry = a.w * b.y + a.y * b.w + (a.z * b.x - a.x * b.z);
    const float rz = a.w * b.z + a.z * b.w + (a.x * b.y - a.y * b.x);
    const float length = std::sqrt(rw * rw + rx * rx + ry * ry + rz * rz);
    // Written as a negated comparison so that a NaN length also ends here. The result 1 stands for
    // no turn.
    if (!(length > 1e-6f))
        return 1.0f;
    return std::min(1.0f, std::fabs(rw / length));
}

// Gives the shortest rotation that takes the direction of a to that of b, built from (|a||b| +
// a.b, a x b) and then normalised. For a = (1, 0, 0) and b = (0, 0, 1) this is (1, 0, -1, 0) /
// sqrt(2), a quarter turn about Y. Neither vector may have zero length.
Q RotationBetween(const Point& a, const Point& b)
{
    const float d = a.Dot(b);
    const float g = std::sqrt(a.Dot(a)) * std::sqrt(b.Dot(b));
    if (d / g != -1.0f)
    {
        const Point c = a.Cross(b);
        Q q(g + d, c.x, c.y, c.z);
        const float n = std::sqrt(q.Dot(q));
        return Q(q.w / n, q.x / n, q.y / n, q.z / n);
    }
    // For opposite vectors the formula above collapses to a zero quaternion. A half turn about an
    // axis perpendicular to a does the job instead; it comes from a cross product with X, or with
    // Y when a lies along X and that product would vanish.
    Point c = std::fabs(a.x) < 1.0f ? a.Cross(Point(1, 0, 0)) : a.Cross(Point(0, 1, 0));
    const float n = std::sqrt(c.Dot(c));
    c = c * (1.0f / n);
    return Q(0.0f, c.x, c.y, c.z);
}

// Turns the whole frame so that the rotation axis of its own orientation lies along Z. Distances
// from that axis can then be read from x and y alone, as ComputeMeshToolStepCount does. An
// identity orientation has no axis; Z is taken, the aligning rotation becomes the identity and the
// frame is unchanged.
Frame AlignOrientationAxisToZ(const Frame& frame)
{
    const Q& o = frame.orientation;
    Point axis(o.x, o.y, o.z);
    const float length = std::sqrt(axis.Dot(axis));
    axis = length > 0.0f ? axis * (1.0f / length) : Point(0, 0, 1);
    const Q q = RotationBetween(axis, Point(0, 0, 1));
    return Frame(Q::Rotate(q, frame.position), Q::MultiplyNormalized(q, o));
}

// Returns into how many sub-steps the move is split, from 1 to kMaxMeshToolSubSteps. Just the turn
// asks for sub-steps, so a pure translation gets one. The count is the largest demand among the
// edges of marked faces that have material near them, which is why the culling has to fill
// faceMask beforehand.
std::int32_t ComputeMeshToolStepCount(const Frame& start, const Frame& end, const qnvMeshToolElementMesh& tool,
                                      const std::vector<bool>& faceMask, qnvWorkpiece& stock,
                                      const FieldInterleaving& interleaving, float tolerance)
{
    const qnvOpenMesh& mesh = tool.mesh;
    const float angle = qnvMeshMoveStepEstimator::RotationAngle(start.orientation, end.orientation);
    if (!(angle > 0.0f) || faceMask.empty())
        return 1;
    if (!(tolerance > 0.0f))
    {
        QNV_DEBUG_LINE(L"ComputeMeshToolStepCount: a mesh-tool tolerance at or below zero is taken as the "
                       L"smallest the step count allows");
        // The smallest normal float keeps the reciprocal below finite in double; the cap at the
        // end then bounds the count.
        tolerance = std::numeric_limits<float>::min();
    }
    const Frame alignedStart = AlignOrientationAxisToZ(start);
    const Frame alignedEnd = AlignOrientationAxisToZ(end);
    const double reciprocal = 1.0 / (8.0 * static_cast<double>(tolerance));
    // The border side of an open edge has no valid face handle and counts as unmarked.
    const auto marked = [&](qnvOpenMesh::FaceHandle f)
    { return f.is_valid() && static_cast<std::size_t>(f.idx()) < faceMask.size() && faceMask[static_cast<std::size_t>(f.idx())]; };
    double steps = 1.0;
    for (const auto e : mesh.edges())
    {
        const auto h = mesh.halfedge_handle(e, 0);
        // An edge counts as soon as one of its two faces is marked. Going over edges rather than
        // faces visits a shared edge once.
        if (!marked(mesh.face_handle(h)) && !marked(mesh.opposite_face_handle(h)))
            continue;
        const Point p0 = MeshPoint(mesh, mesh.from_vertex_handle(h));
        const Point p1 = MeshPoint(mesh, mesh.to_vertex_handle(h));
        qnvAlignedBox3 box = qnvAlignedBox3::Empty();
        for (const Frame* f : {&start, &end})
        {
            box.AddPoint(ToV3(PlaceInFrame(*f, p0)));
            box.AddPoint(ToV3(PlaceInFrame(*f, p1)));
        }
        bool material = false;
        // As in CullPartFaces a single thread asks for all divisions, here stopping at the first
        // one that holds material.
        for (std::int32_t k = 0; k < interleaving.divisionCount && !material; ++k)
            material = !stock.IsBoxEmpty(box, FieldInterleaving(interleaving.divisionCount, k));
        if (!material)
            continue;
        for (const Frame* f : {&alignedStart, &alignedEnd})
        {
            const Point a = Q::Rotate(f->orientation, p0), b = Q::Rotate(f->orientation, p1);
            // Here o is the larger x or y offset between the ends of the edge and A the largest x
            // or y coordinate of either end, both measured across the Z axis after alignment.
            const double o = std::max(std::fabs(b.x - a.x), std::fabs(b.y - a.y));
            const double A = std::max(std::max(std::fabs(a.x), std::fabs(a.y)), std::max(std::fabs(b.x), std::fabs(b.y)));
            // An angle p per sub-step is allowed while A * p * p / 8 + o * p / 4 stays within the
            // tolerance. Solving for p and dividing the angle by it gives this form, which has no
            // division by A, so an edge on the axis yields 0 and not NaN. With tolerance 0.01,
            // angle 0.1, A = 10 and o = 0 the root is 0.894 and 0.1 * 0.894 * 12.5 = 1.12 becomes
            // 2 steps; with o = 5 it becomes 13.
            const double root = std::sqrt(8.0 * static_cast<double>(tolerance) * A + o * o) + o;
            steps = std::max(steps, std::ceil(static_cast<double>(angle) * root * reciprocal));
        }
    }
    // The limit is applied in double: a huge count cast to int32 first would be undefined.
    return static_cast<std::int32_t>(std::min(steps, static_cast<double>(kMaxMeshToolSubSteps)));
}

// Returns the material bounds in the axes of the box, relative to its centre, not in world
// coordinates. The world-aligned bounds are turned into the box axes through their eight corners
// and then clipped to the box, so with a tilted box they may include some empty space. Example
// without tilt: centre 10, extent 2 and material from 9 to 20 give -1 to 10, clipped to -1 to 2.
qnvAlignedBox3 GetMaterialBoundsInBox(qnvWorkpiece& stock, const qnvBox3& box, const FieldInterleaving& interleaving)
{
    const qnvAlignedBox3 world = stock.GetMaterialBoxInOrientedBox(box, interleaving);
    if (world.IsEmpty())
        return qnvAlignedBox3::Empty();
    V3 corners[8];
    world.ComputeVertices(0, corners);
    // For a rotation the transpose is the inverse, so this leads from world axes to box axes.
    const math::TMatrix3<float> back = box.rotation.Transpose();
    qnvAlignedBox3 local = qnvAlignedBox3::Empty();
    for (const V3& c : corners)
        local.AddPoint(back * (c - box.centre));
    local = qnvAlignedBox3::Intersect(local, qnvAlignedBox3(box.extent * -1.0f, box.extent));
    return local.IsEmpty() ? qnvAlignedBox3::Empty() : local;
}

// Fills the parts and their face list once per cache entry and returns at once afterwards. If the
// mesh of an entry changes, parts has to be emptied, or the culling goes on with the old boxes and
// face numbers.
void PrepareToolParts(MillingMapEntry& cache)
{
    if (!cache.parts.empty())
        return;
    const qnvOpenMesh& mesh = cache.mesh->mesh;
    const auto decomposition = TMeshDecomposition<float>::Decompose(3, mesh, 0.96f);
    if (decomposition)
    {
        for (const auto& part : decomposition->boxes)
            cache.parts.push_back(qnvMeshToolPart{part.box, part.first, part.count});
        cache.partFaces.assign(decomposition->triangles.begin(), decomposition->triangles.end());
    }
    if (!cache.parts.empty())
        return;
    // Without a usable decomposition the whole mesh becomes one part with the box of the tool and
    // the faces listed in order. Parts is then not empty even for a mesh without faces, so the
    // decomposition is not tried again.
    const qnvAlignedBox3& box = cache.mesh->box;
    const std::int32_t faces = static_cast<std::int32_t>(mesh.n_faces());
    cache.parts.push_back(qnvMeshToolPart{qnvBox3(box, math::TMatrix3<float>::Identity()), 0, faces});
    cache.partFaces.resize(static_cast<std::size_t>(faces));
    for (std::int32_t f = 0; f < faces; ++f)
        cache.partFaces[static_cast<std::size_t>(f)] = f;
}

// False means that the box is certain to miss the rotational stock; true just means that it cannot
// be ruled out. That is why a stock without a rotational field answers true and leaves the
// decision to the other tests.
bool MayBoxTouchRotationalStock(qnvExtFieldWorkpiece& stock, const qnvBox3& box)
{
    qnvUpdatedRenderable_RotationalFieldInstance& instance = stock.GetRotationalFieldInstance();
    if (!instance.HasField())
        return true;
    const qnvRotationalField& field = instance.GetOrCreateField();
    const Frame toTurning = qnvTurningTransformations::TransformFrameToTurningSystem(Frame(), instance.GetTurningAxis());
    V3 corners[8];
    box.ComputeVertices(0, corners);
    Point placed[8];
    for (int k = 0; k < 8; ++k)
        placed[k] = PlaceInFrame(toTurning, ToPoint(corners[k]));
    return MeshToolSweep::MayProfileBoxTouchRotationalField(MeshToolSweep::ProfileBoxOfPoints(placed, 8), 0.0f,
                                                            field);
}

// True when the tool turns about the turning axis and its position goes round that axis by the
// same angle. The first test compares the axis of the relative turn with the turning axis in
// either sense, the second checks that the tool keeps its attitude towards the radial direction.
bool IsSynchronousTurningRotation(const qnvExtFieldWorkpiece& stock, const Frame& start, const Frame& end)
{
    const int t = stock.GetRotationalFieldInstance().GetTurningAxis();
    const Q relative = Q::MultiplyNormalized(end.orientation, start.orientation.Conjugate());
    Point axis(relative.x, relative.y, relative.z);
    const float length = std::sqrt(axis.Dot(axis));
    axis = length > 0.0f ? axis * (1.0f / length) : Point(0, 0, 1);
    const float component = t == 0 ? axis.x : t == 1 ? axis.y : axis.z;
    if (std::fabs(std::fabs(component) - 1.0f) > 1e-5f)
        return false;
    const auto clear = [t](Point p)
    {
        (t == 0 ? p.x : t == 1 ? p.y : p.z) = 0.0f;
        return p;
    };
    const auto direction = [&](const Point& p)
    {
        const Point d = clear(p);
        const float n = std::sqrt(d.Dot(d));
        // A position on the turning axis has no radial direction. The zero vector makes its dot
        // product 0 instead of NaN.
        return n > 0.0f ? d * (1.0f / n) : Point(0, 0, 0);
    };
    // A fixed tool direction, flattened across the turning axis, is compared with the radial
    // direction at both ends. Example about Z: from (10, 0, 0) without turn, a is 0.707. After a
    // quarter turn to (0, 10, 0), v has become (-0.707, 0.707, 0) and b is again 0.707, so the
    // move is synchronous. Had the position stayed at (10, 0, 0), b would be -0.707.
    const Point v = clear(Point(0.70710677f, 0.70710677f, 0.70710677f));
    const float a = Q::Rotate(start.orientation, v).Dot(direction(start.position));
    const float b = Q::Rotate(end.orientation, v).Dot(direction(end.position));
    return std::fabs(a - b) <= 1e-5f;
}

// An early way out for DetermineStep, taken before the parts are prepared. Just synchronous
// turning moves are tested with the box of the whole tool; the rest get true and are decided part
// by part in CullPartFaces.
bool MayTouchRotationalStock(qnvExtFieldWorkpiece& stock, const qnvAlignedBox3& toolBox, const Frame& start,
                             const Frame& end)
{
    if (!stock.GetRotationalFieldInstance().HasField() || !IsSynchronousTurningRotation(stock, start, end))
        return true;
    // The position runs along the chord: the whole sweep is tested, not its two ends.
    const qnvBox3 swept = ToBox3(qnSweepBBox::ComputeOrientedLocalBoxBetweenFrames(
        start, end, cadcam::qn3dBoundingBox<float>(ToPoint(toolBox.min), ToPoint(toolBox.max))));
    return MayBoxTouchRotationalStock(stock, swept);
}

MillingMapEntry::MillingMapEntry() = default;
MillingMapEntry::~MillingMapEntry() = default;

qnvMeshToolStepBuffer::qnvMeshToolStepBuffer() = default;
qnvMeshToolStepBuffer::~qnvMeshToolStepBuffer() = default;
qnvMeshToolStepBuffer::qnvMeshToolStepBuffer(qnvMeshToolStepBuffer&&) noexcept = default;
qnvMeshToolStepBuffer& qnvMeshToolStepBuffer::operator=(qnvMeshToolStepBuffer&&) noexcept = default;

// Keeps the failure with the lowest order, so the error reported does not depend on which thread
// comes first: after orders 5, 2 and 3 the one with 2 remains. The critical name is shared with
// Failed and RethrowKept, so the three exclude each other.
void qnvMeshToolStepBuffer::Fail(std::exception_ptr error, std::size_t order)
{
#pragma omp critical(qnvMeshToolStepBufferFailure)
    if (!m_failure || order < m_failureOrder)
    {
        m_failure = error;
        m_failureOrder = order;
    }
}

bool qnvMeshToolStepBuffer::Failed()
{
    bool failed = false;
#pragma omp critical(qnvMeshToolStepBufferFailure)
    failed = static_cast<bool>(m_failure);
    return failed;
}

// Must be reached by the whole team, since it contains a barrier and a single. Each thread first
// takes its own copy and then throws it, so no thread goes on alone to a later barrier and waits
// there for good.
void qnvMeshToolStepBuffer::RethrowKept()
{
    std::exception_ptr kept;
#pragma omp critical(qnvMeshToolStepBufferFailure)
    kept = m_failure;
#pragma omp barrier
#pragma omp single
    // The barrier before this keeps a fast thread from clearing the failure while another has not
    // yet copied it.
    m_failure = nullptr;
    if (kept)
        std::rethrow_exception(kept);
}

// Culls the faces and, if some may touch material, appends one step to the buffer; false means
// that the move can be dropped. It changes shared members without a lock and so belongs in the
// single block of AddMove.
bool qnvMeshToolStepBuffer::DetermineStep(qnvExtFieldWorkpiece& stock, MillingMapEntry& cache, const Frame& start,
                                          const Frame& end, bool trackChanges, const FieldInterleaving& interleaving,
                                          const MeshVolumeSubtraction::MoveInfo& move, float applyTolerance)
{
    m_faceMask.clear();
    cadcam::qn3dBoundingBox<float> material;
    const qnvMeshToolElementMesh& tool = *cache.mesh;
    if (MayTouchRotationalStock(stock, tool.box, start, end))
    {
        PrepareToolParts(cache);
        // The loop goes on after a hit, because the mask and the material box must gather the
        // contributions of all parts.
        for (const qnvMeshToolPart& part : cache.parts)
            CullPartFaces(start, end, part, cache.partFaces, tool.mesh, stock, interleaving, m_faceMask, material);
    }
    if (m_faceMask.empty())
        return false;
    if (DebugLevel() > 3)
    {
        StepBufferDebugGroup().SetColor(0.7f, 0.7f, 0.7f).SetAlpha(1).SetLineWidth(1);
        for (std::size_t f = 0; f < m_faceMask.size(); ++f)
            if (m_faceMask[f])
            {
                const TriangleWithNormals t = GetTriangleWithNormals(tool.mesh, static_cast<int>(f));
                Point p[3];
                for (int k = 0; k < 3; ++k)
                    p[k] = PlaceInFrame(start, Point(t.corners[k][0], t.corners[k][1], t.corners[k][2]));
                StepBufferDebugGroup().AddTriangle(p[0], p[1], p[2]);
            }
    }
    qnvMeshToolStep step;
    // Needs the finished mask, so it comes before the swap that hands the mask over to the step.
    step.subSteps = ComputeMeshToolStepCount(start, end, tool, m_faceMask, stock, interleaving, m_tolerance);
    step.start = start;
    step.end = end;
    step.move = move;
    step.trackChanges = trackChanges;
    step.applyTolerance = applyTolerance;
    step.faceMask.swap(m_faceMask);
    m_faceMask.clear();
    step.materialBox = material;
    m_steps.push_back(std::move(step));
    return true;
}

// Called by all threads of a team, each with its own interleaving. Waiting steps that do not fit
// the new move are subtracted first, then one thread determines the new step, and finally the step
// is either subtracted at once or left in the buffer. A buffered step changes the stock later, at
// a subtraction in a following call or in Flush.
qnvMoveIntersection::Result qnvMeshToolStepBuffer::AddMove(qnvExtFieldWorkpiece& stock, MillingMapEntry& cache,
                                                           const Frame& start, const Frame& end, bool trackChanges,
                                                           const FieldInterleaving& interleaving,
                                                           const MeshVolumeSubtraction::MoveInfo& move,
                                                           bool noBuffering, float applyTolerance)
{
    qnvProfileTimer timer("5xMT");
    if (cache.mesh.IsNull())
        misc::ThrowNullPointerAccess();
    const qnvMeshToolElementMesh& tool = *cache.mesh;
    Box box;
    bool changed = false;
    // A test learns its contact from this call: it is never left in the buffer.
    const bool immediate = noBuffering || !trackChanges;
    if (!m_steps.empty())
    {
        const qnvMeshToolStep& last = m_steps.back();
        // Steps with another tracking mode or tolerance are not mixed with the new one. An
        // immediate move also has to find the stock as the earlier moves leave it, so those are
        // cut before it is looked at.
        if (last.trackChanges != trackChanges || immediate || !(last.applyTolerance == applyTolerance))
        {
            Box reported;
            if (SubtractBufferedSteps(stock, interleaving, reported))
            {
#pragma omp critical(qnvMeshToolStepBufferResult)
                {
                    changed = true;
                    box = Limited(reported);
                }
            }
        }
    }
#pragma omp barrier
#pragma omp single
    {
        // The barrier above lets all threads finish with the waiting steps before one thread
        // changes the buffer. Here just the address of the mesh is kept, so the mesh must outlive
        // its use through m_toolMesh.
        m_toolMesh = &tool;
        m_stepAdded = false;
        try
        {
            qnvProfileTimer determination("5xMT step determination");
            m_stepAdded = DetermineStep(stock, cache, start, end, trackChanges, interleaving, move, applyTolerance);
        }
        catch (...)
        {
            m_stepAdded = false;
            m_faceMask.clear();
            // An exception may not leave an omp single block. It is kept here and thrown again by
            // each thread in RethrowKept.
            Fail(std::current_exception(), 0);
        }
    }
    RethrowKept();
    bool buffered = false;
    if (m_stepAdded)
    {
        Scaling x, y, z;
        stock.GetFieldScaling(x, y, z);
        // The nails of the three directions together: x*y + z*(x + y). With 1000 lines per axis
        // that is 3,000,000, and a tool of 100 faces gets a budget of 2^30 / 3,000,000 / 100 = 3,
        // so the fourth step triggers the subtraction. The 64-bit casts keep the products from
        // overflowing, and the maxima with 1 avoid a division by zero.
        const std::uint64_t nails = static_cast<std::uint64_t>(x.count) * static_cast<std::uint64_t>(y.count) +
                                    static_cast<std::uint64_t>(z.count) *
                                        (static_cast<std::uint64_t>(x.count) + static_cast<std::uint64_t>(y.count));
        const std::uint64_t faces = std::max<std::uint64_t>(1, tool.mesh.n_faces());
        const std::uint64_t budget = (std::uint64_t(1) << 30) / std::max<std::uint64_t>(1, nails) / faces;
        if (m_steps.size() > budget || immediate)
        {
            Box reported;
            if (SubtractBufferedSteps(stock, interleaving, reported))
            {
#pragma omp critical(qnvMeshToolStepBufferResult)
                {
                    changed = true;
                    box += reported;
                }
            }
        }
        else
        {
            // What a buffered step really removes is not known yet, so the culled material bounds
            // are reported in its place, with kBuffered set for the step.
            box += m_steps.back().materialBox;
            buffered = true;
        }
    }
    Result result;
    result.flags = (changed ? Result::kIntersected : 0u) | (buffered ? Result::kBuffered : 0u) |
                   (tool.createdWithTolerance ? 0u : 4u) | 64u;
    result.changedBox = box;
    return result;
}

// Subtracts what is still waiting, on one thread that owns the whole field through
// FieldInterleaving(1, 0). An exception may not cross the end of a parallel region, so it is
// carried out by hand and thrown again afterwards.
bool qnvMeshToolStepBuffer::Flush(qnvExtFieldWorkpiece& stock)
{
    bool changed = false;
    std::exception_ptr error;
#pragma omp parallel num_threads(1)
    {
        try
        {
            Box box;
            changed = SubtractBufferedSteps(stock, FieldInterleaving(1, 0), box);
        }
        catch (...)
        {
            error = std::current_exception();
        }
    }
    // Emptied after a failure too, so the same steps are not tried again by the next call.
    m_steps.clear();
    if (error)
        std::rethrow_exception(error);
    return changed;
}
} // namespace Ardeval
