// Cutting one trace: into the turning system, split where the orientation
// changes, and each straight step by the profile road (convex parts swept
// along the step, or the contours with their arcs for a tool standing still
// with its profile plane through the axis) or by the mesh road.
#include <qnArdevalCore/turning/qnvTurningIntersector.h>

#include "TurningIntersectorLog.h"

#include <qnArdevalCore/diagnostics/qnvDebugDrawGroup.h>
#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/tooltrace/qnvToolTrace.h>
#include <qnArdevalCore/turning/qnvProfileBoxMaterialTests.h>
#include <qnArdevalCore/turning/qnvRotationalFieldContourCuts.h>
#include <qnArdevalCore/turning/qnvTurningTransformations.h>
#include <qnArdevalCore/turning/qnvUpdatebleTurningField.h>
#include <qnArdevalCore/turning/qnvUpdatedRotationalFieldInstance.h>

#include <cadcam/qnContourTransformation.h>

#include <misc/qnException.h>

#include <algorithm>
#include <cmath>

namespace Ardeval
{
namespace
{
using Point = qnvTurningIntersector::Point;
using Quaternion = MATH::Quaternion<float>;

constexpr double kDegreesPerRadian = 57.29577951308232;

// Widening the first factor makes each product and the sum double, so tiny squared lengths can be
// compared with limits such as 1e-12.
double Dot(const Point& a, const Point& b)
{
    return double(a.x) * b.x + double(a.y) * b.y + double(a.z) * b.z;
}

// Degrees between two directions from their dot product, 0 and 180 at the ends.
double AngleBetween(const Point& a, const Point& b)
{
    // Both arguments must be unit vectors, since nothing here normalizes them. The caller passes
    // rotated unit axes.
    return MATH::SafeAcos(Dot(a, b)) * kDegreesPerRadian;
}

// Brings infinities back into finite float range. A NaN passes through unchanged, because both
// comparisons with it fail.
float Clamped(float v)
{
    return std::min(std::max(v, -3e38f), 3e38f);
}

// The turning axis is X in this system, so a point's radius depends on y and z alone.
float RadiusOf(const Point& p)
{
    return std::sqrt(p.y * p.y + p.z * p.z);
}
} // namespace

// The contour comes in (axial, radial) coordinates of the system whose turning axis is X. The
// group's frame carries it back to the real axis. Red marks a contour that touched material,
// yellow one that did not.
void DrawTurningArcContour(const cadcam::qn2dContour<double>& contour, bool touched, int turningAxis)
{
    qnvDebugDrawGroup& group = GetDebugDrawGroup(L"TurningArcs", 0);
    group.SetLayer(0);
    group.SetFrame(qnvTurningTransformations::Transform_From_TurningAxisIsX_System(MATH::Frame<float>(), turningAxis));
    if (touched)
        group.SetColor(1.0f, 0.0f, 0.0f);
    else
        group.SetColor(1.0f, 1.0f, 0.0f);
    group.AddContourXY(contour);
}

// ---------------------------------------------------------------- a trace

TurningCutResult& qnvTurningIntersector::IntersectTrace(TurningCutResult& result, const qnvGeneralLinearToolTrace& trace,
                                                        bool cut, bool alreadyCut,
                                                        const MoveStampInfo& cuttingContext,
                                                        const qnvNailCallbackCaller& nailCallbackCaller)
{
    // A caller aimed at its own do-nothing callback leaves this one aimed at its own.
    m_cutState.nailCallback = nailCallbackCaller;
    // The transformation works on a copy, because FullMeshPrePass still needs the start frame as
    // the caller gave it.
    qnvGeneralLinearToolTrace turning(trace.GetStartFrame(), trace.GetEndFrame());
    qnvTurningTransformations::Transform_To_TurningAxisIsX_System(turning, m_key.rotationalMode);
    const Frame S = turning.GetStartFrame();
    const Frame E = turning.GetEndFrame();

    // With both a mesh and convex parts present, a move that passes IsAxialMove takes the profile
    // road in one step and skips the pre-pass. Other moves of a tool with a mesh go by the mesh
    // road.
    if (!m_toolMesh.IsNull() && !m_convexParts.empty() && IsAxialMove(S, E))
    {
        result = IntersectProfileStep(S, E, cut, cuttingContext);
        return result;
    }
    result = TurningCutResult();
    // A start the previous move already cut holds no material for the pass.
    if (!m_boxTriangles.empty() && !alreadyCut && !qnvEngineDebug::GetInstance()->m_DisableTurningFullMeshes.value)
        if (auto* instance = dynamic_cast<qnvUpdatedRenderable_RotationalFieldInstance*>(m_key.rotationalField))
            FullMeshPrePass(result, *instance, trace.GetStartFrame(), S, cut, cuttingContext);

    if (S.orientation == E.orientation)
    {
        result.Merge(IntersectStep(S, E, cut, cuttingContext));
        return result;
    }
    // Turning about the tool's own Z leaves its Z direction unchanged, so the X direction is
    // measured as well and the larger step count wins.
    const double angleZ = AngleBetween(Quaternion::Rotate(S.orientation, Point(0.0f, 0.0f, 1.0f)),
                                       Quaternion::Rotate(E.orientation, Point(0.0f, 0.0f, 1.0f)));
    const double angleX = AngleBetween(Quaternion::Rotate(S.orientation, Point(1.0f, 0.0f, 0.0f)),
                                       Quaternion::Rotate(E.orientation, Point(1.0f, 0.0f, 0.0f)));
    // The count is at least 1, and an exact multiple gets one extra step. With both limits at 5
    // degrees, angles of 12 and 10 both give 3 steps, and 4 degrees gives 1. Both limits must be
    // positive.
    const std::int64_t n =
        std::max(static_cast<std::int64_t>(std::trunc(angleZ / double(m_maxStepAngleB))) + 1,
                 static_cast<std::int64_t>(std::trunc(angleX / double(m_maxStepAngleA))) + 1);
    Frame previous = S;
    for (std::int64_t i = 1; i <= n; ++i)
    {
        // The last step ends on E itself, so interpolation rounding cannot move the end of the
        // trace.
        Frame F = E;
        if (i < n)
        {
            const float t = float(i) / float(n);
            F.position = S.position + (E.position - S.position) * t;
            F.orientation = Quaternion::Slerp(S.orientation, E.orientation, t, 0.98481f);
        }
        // Each step is cut in both directions because SweepConvexPart places the profile with the
        // orientation of its first frame only. The forward call sweeps the profile as it stands at
        // previous, the backward call as it stands at F.
        result.Merge(IntersectStep(previous, F, cut, cuttingContext));
        result.Merge(IntersectStep(F, previous, cut, cuttingContext));
        previous = F;
    }
    return result;
}

// The box tests use the start frame in the turning system, while the rasterizer gets the
// untransformed one. The result is touched only if rasterizing reports a change.
void qnvTurningIntersector::FullMeshPrePass(TurningCutResult& result,
                                            qnvUpdatedRenderable_RotationalFieldInstance& instance,
                                            const Frame& worldStart, const Frame& S, bool cut,
                                            const MoveStampInfo& cuttingContext)
{
    const Box2 box = GetSweptTrianglesBox(m_boxTriangles, S, S);
    if (!box.IsInitialized() || IsBoxFree(box, instance.GetOrCreateField()))
        return;
    // Only a tool within one radial spacing of the axis removes material
    // the faces' sweep misses.
    if (!(box.min.y < instance.GetOrCreateField().GetScalings().second.spacing))
        return;
    // This test comes last so that the updated field is asked for only once the other tests have
    // failed to rule the tool out.
    if (IsBoxFree(box, instance.GetUpdatedField()))
        return;
    if (RasterizeFullMeshVolume(worldStart, cut, cuttingContext, instance.GetStock()))
    {
        result.changed = true;
        result.box.Merge(box);
    }
}

// The mesh has priority here over the convex parts.
TurningCutResult qnvTurningIntersector::IntersectStep(const Frame& from, const Frame& to, bool cut,
                                                      const MoveStampInfo& cuttingContext)
{
    if (!m_toolMesh.IsNull())
    {
        if (m_key.useTurningToolOctree)
        {
            // The marks are cleared for each step, so a triangle handled in one step is open again
            // in the next.
            m_triangleDoneBits.assign(m_meshTriangles.size(), false);
            return IntersectOctreeNode(m_octreeRoot, from, to, cut, cuttingContext);
        }
        TurningCutResult result;
        for (ToolSubvolume& subvolume : m_gridSubvolumes)
            result.Merge(IntersectGridSubvolume(subvolume, from, to, cut, cuttingContext));
        return result;
    }
    // Contours alone are not enough: the arc road is reached through IntersectProfileStep, so
    // without convex parts nothing is cut.
    if (m_convexParts.empty())
        return TurningCutResult();
    return IntersectProfileStep(from, to, cut, cuttingContext);
}

// This restrains the tool's attitude, not its direction of travel. The tool's Z must point along
// +X within 1e-6, the orientation must stay fixed and both positions must lie at y = 0, while x
// and z may change freely. A tool pointing along -X fails, with a squared distance of 4.
bool qnvTurningIntersector::IsAxialMove(const Frame& S, const Frame& E)
{
    if (!(S.orientation == E.orientation))
        return false;
    const Point axis = Quaternion::Rotate(S.orientation, Point(0.0f, 0.0f, 1.0f));
    const double dx = double(axis.x) - 1.0;
    const double distance2 = dx * dx + double(axis.y) * axis.y + double(axis.z) * axis.z;
    return distance2 <= 1e-12 && std::fabs(S.position.y) <= 1e-6f && std::fabs(E.position.y) <= 1e-6f;
}

bool qnvTurningIntersector::IsBoxFree(const Box2& box, qnvRotationalField& field) const
{
    return m_key.useTurningNailGroups ? QuickCheckProfileBoxAgainstRotationalField(box, field)
                                      : CheckProfileBoxAgainstRotationalField(box, field);
}

// ---------------------------------------------------------------- the profile road

TurningCutResult qnvTurningIntersector::IntersectProfileStep(const Frame& S, const Frame& E, bool cut,
                                                             const MoveStampInfo& cuttingContext)
{
    if (CanUseArcContours(S, E))
        return IntersectContourWithLinearSweep(S, E, cut, cuttingContext);
    qnvUpdatebleTurningField& turningField = TurningField();
    // The box is a cheap way out before any sweeping. An uninitialized box proves nothing, so the
    // cut then goes ahead.
    const Box2 sweptBox = GetSweptContourBox(S, E);
    if (sweptBox.IsInitialized() && IsBoxFree(sweptBox, turningField.GetOrCreateField()))
        return TurningCutResult();
    for (ConvexPart& part : m_convexParts)
        SweepConvexPart(part, S, E);
    TurningCutResult result;
    for (ConvexPart& part : m_convexParts)
    {
        // If the field is up to date and a cut is wanted, one pass removes material directly.
        // Otherwise the first pass only looks, and a hit is repeated on the updated field, which
        // is cut if cut is set and merely checked if not. The second answer replaces the first.
        // The state is asked for again per part, since an earlier part may have fetched the
        // updated field.
        const bool checkOnly = !(turningField.IsUpToDate(m_key.rotationalMode) && cut);
        bool r = CutRotationalFieldWithSegments(part.segmentsA, cuttingContext, turningField.GetOrCreateField(),
                                                checkOnly, m_cutState, turningField.GetChangedOrthoNails(),
                                                turningField.GetChangedParallelNails());
        if (r && checkOnly)
            r = CutRotationalFieldWithSegments(part.segmentsA, cuttingContext, turningField.GetUpdatedField(), !cut,
                                               m_cutState, turningField.GetChangedOrthoNails(),
                                               turningField.GetChangedParallelNails());
        result.changed = result.changed || r;
    }
    // The box covers the whole sweep of the parts, even where nothing was hit, so it says nothing
    // about removal without the changed flag.
    for (const ConvexPart& part : m_convexParts)
        result.box.Merge(GetRadialBox(part.segmentsA));
    return result;
}

// Bounds the moving contour in (x, radius) by following the centre of its box in a straight line
// and widening by a margin. The contour's second coordinate lies along the tool's Z.
qnvTurningIntersector::Box2 qnvTurningIntersector::GetSweptContourBox(const Frame& S, const Frame& E) const
{
    if (!m_contourBox.IsInitialized())
        return Box2();
    const Point c((m_contourBox.min.x + m_contourBox.max.x) * 0.5f, 0.0f,
                  (m_contourBox.min.y + m_contourBox.max.y) * 0.5f);
    // No contour point is further from the centre than half the diagonal, so this margin holds for
    // any orientation.
    const float m = m_contourBox.GetDiagonal() + std::fabs(m_extrusionLength);
    const Point P = S.position + Quaternion::Rotate(S.orientation, c);
    const Point Q = E.position + Quaternion::Rotate(E.orientation, c);
    const float rP = RadiusOf(P), rQ = RadiusOf(Q);
    Box2 box;
    box.min.Set(Clamped(std::min(P.x, Q.x)), Clamped(std::min(rP, rQ)));
    box.max.Set(Clamped(std::max(P.x, Q.x)), Clamped(std::max(rP, rQ)));
    SetMaxX(box, box.max.x + m);
    SetMaxY(box, box.max.y + m);
    SetMinX(box, box.min.x - m);
    SetMinY(box, std::max(box.min.y - m, 0.0f));
    const float py = P.y, pz = P.z, dy = Q.y - P.y, dz = Q.z - P.z;
    // The path may pass closer to the axis than either end. K / dd is the fraction of the path at
    // the nearest point, which counts only strictly between 0 and 1. A tool that does not move in
    // y and z has K = 0, so the division by dd is never reached.
    const float K = -(py * dy + pz * dz);
    const float dd = dy * dy + dz * dz;
    if (K > 0.0f && K < dd)
    {
        // From (y, z) = (-3, 4) to (3, 4), K is 18 and dd is 36, so the distance is sqrt(25 - 9) =
        // 4 although both ends have radius 5. The inner maximum keeps rounding from giving a
        // negative root.
        const float dist = std::sqrt(std::max(py * py + pz * pz - K * K / dd, 0.0f));
        SetMinY(box, std::min(box.min.y, std::max(dist - m, 0.0f)));
    }
    return box;
}

// Leaves the part at its start position in segmentsB and the swept outline in segmentsA, both in
// (x, radius). IntersectProfileStep cuts with segmentsA and takes its box from it, so this must
// run first.
void qnvTurningIntersector::SweepConvexPart(ConvexPart& part, const Frame& S, const Frame& E) const
{
    // With a flat profile in a plane through the axis, the two sides of the axis stay distinct by
    // sign. In other cases a point counts by its plain distance from the axis.
    const bool isSigned = m_isPlanarProfile && IsProfilePlaneThroughAxis(S, E, m_extrusionLength, m_triangleTolerance);
    const Point w = Quaternion::Rotate(S.orientation, Point(0.0f, -1.0f, 0.0f));
    // This direction lies in the profile plane at right angles to X. With no rotation it is (0,
    // 1), so a point at y = 0, z = -2 gets -2 when signed and 2 otherwise.
    double ny = w.z, nz = -w.y;
    const double length = std::sqrt(ny * ny + nz * nz);
    if (length > 0.0)
    {
        ny /= length;
        nz /= length;
    }
    const auto rho = [&](const Point& p)
    { return isSigned ? double(p.y) * ny + double(p.z) * nz : std::sqrt(double(p.y) * p.y + double(p.z) * p.z); };
    const double tolerance = m_triangleTolerance;
    const auto snapped = [&](const Point& p)
    {
        const double r = rho(p);
        // Corners within the tolerance of the axis are put exactly on it, so rounding cannot leave
        // them slightly to one side.
        return std::fabs(r) < tolerance ? 0.0 : r;
    };

    part.segmentsB.Clear();
    const std::size_t count = part.points.size();
    for (std::size_t i = 0; i < count; ++i)
    {
        const Point a = S.position + Quaternion::Rotate(S.orientation, part.points[i]);
        // The modulo closes the outline by joining the last point to the first.
        const Point b = S.position + Quaternion::Rotate(S.orientation, part.points[(i + 1) % count]);
        const double pa[2] = {a.x, snapped(a)};
        const double pb[2] = {b.x, snapped(b)};
        part.segmentsB.AddSegment(pa, pb, 0);
    }
    // Mapping to (x, radius) can mirror the outline, so the winding is made uniform before the
    // sweep.
    if (part.segmentsB.IsClockwise())
        part.segmentsB.Reverse();
    const double from[2] = {S.position.x, rho(S.position)};
    const double to[2] = {E.position.x, rho(E.position)};
    part.segment[0] = static_cast<float>(from[0]);
    part.segment[1] = static_cast<float>(from[1]);
    part.segment[2] = static_cast<float>(to[0]);
    part.segment[3] = static_cast<float>(to[1]);
    // The sweep follows the tool's reference position. With no rotation, a move from (0, 0, 10) to
    // (5, 0, 8) gives (5, -2).
    const double along[2] = {to[0] - from[0], to[1] - from[1]};
    part.segmentsB.SweepAlong(along, part.segmentsA);
}

// Folds signed radii onto the positive side: -2 to 5 becomes 0 to 5, and -5 to -2 becomes 2 to 5.
// Bounds that are not in order give an uninitialized box.
qnvTurningIntersector::Box2 qnvTurningIntersector::GetRadialBox(const qnvSegmentSet2d& set)
{
    double lo[2], hi[2];
    set.GetBounds(lo, hi);
    Box2 box;
    if (!(lo[0] <= hi[0] && lo[1] <= hi[1]))
        return box;
    box.min.Set(static_cast<float>(lo[0]), static_cast<float>(lo[1]));
    box.max.Set(static_cast<float>(hi[0]), static_cast<float>(hi[1]));
    const float a = std::fabs(box.min.y), b = std::fabs(box.max.y);
    if (box.min.y * box.max.y < 0.0f)
    {
        box.min.y = 0.0f;
        box.max.y = std::max(a, b);
    }
    else if (box.min.y < 0.0f)
    {
        box.min.y = std::min(a, b);
        box.max.y = std::max(a, b);
    }
    return box;
}

// Tests whether the slab between the profile plane and its copy at depth along the tool's +Y
// contains the turning axis, within the tolerance, at both ends of the move. The orientation is
// taken from S for both.
bool qnvTurningIntersector::IsProfilePlaneThroughAxis(const Frame& S, const Frame& E, float depth, float tolerance)
{
    const Point w = Quaternion::Rotate(S.orientation, Point(0.0f, -1.0f, 0.0f));
    // The plane's normal must be at right angles to X, or the plane is not parallel to the axis.
    if (std::fabs(w.x) > 1e-5f)
        return false;
    for (const Point& p : {S.position, E.position})
    {
        // g is the axis's offset from the plane along w. With no rotation and a depth of 5, a tool
        // at y = -3 gives -3 to 2, which contains 0, while y = 3 gives 3 to 8 and fails. Sorting
        // the two ends allows a negative depth.
        const float g = -static_cast<float>(Dot(w, p));
        const float lo = std::min(g, g + depth), hi = std::max(g, g + depth);
        if (!(lo - tolerance <= 0.0f && hi + tolerance >= 0.0f))
            return false;
    }
    return true;
}

bool qnvTurningIntersector::CanUseArcContours(const Frame& S, const Frame& E) const
{
    if (m_key.offset != 0.0f || !(S.orientation == E.orientation))
        return false;
    if (!IsProfilePlaneThroughAxis(S, E, m_extrusionLength, m_triangleTolerance))
        return false;
    const Point d = E.position - S.position;
    // The limit matches the one that makes IntersectContourWithLinearSweep throw, so the two must
    // change together.
    if (!(Dot(d, d) <= 1e-12))
        return false;
    return qnvEngineDebug::GetInstance()->m_TurningArcs.value != 0;
}

TurningCutResult qnvTurningIntersector::IntersectContourWithLinearSweep(const Frame& S, const Frame& E, bool cut,
                                                                        const MoveStampInfo& cuttingContext)
{
    const Point X = Quaternion::Rotate(S.orientation, Point(1.0f, 0.0f, 0.0f));
    const Point Y = Quaternion::Rotate(S.orientation, Point(0.0f, 1.0f, 0.0f));
    const Point Z = Quaternion::Rotate(S.orientation, Point(0.0f, 0.0f, 1.0f));
    // This is the in-plane direction at right angles to X, with the same sign as in
    // SweepConvexPart. It vanishes if the tool's Y lies along the axis, and then no radial
    // direction exists.
    Point n(0.0f, -Y.z, Y.y);
    if (n.x == 0.0f && n.y == 0.0f && n.z == 0.0f)
    {
        QNV_TURNING_DEBUG_LINE(
            L"Warning: tried to remove with arc contour but contour is not parallel to rotation axis!");
        return TurningCutResult();
    }
    n = n * (1.0f / n.GetLength());
    // Maps contour coordinates (u, v), along the tool's X and Z, to (x, signed radius). With no
    // rotation and the tool at (10, 0, 20), the point (u, v) lands at (10 + u, 20 + v).
    const cadcam::qnTMatrix3x3<double> M{{double(X.x), double(Z.x), double(S.position.x), Dot(X, n), Dot(Z, n),
                                          Dot(S.position, n), 0.0, 0.0, 1.0}};
    qnvUpdatebleTurningField& turningField = TurningField();
    const bool debugArcs = qnvEngineDebug::GetInstance()->m_DebugTurningArcs.value;
    bool changed = false;
    cadcam::qn2dBoundingBox<double> box;
    for (const Contour& contour : m_toolContours)
    {
        const Point d = E.position - S.position;
        if (Dot(d, d) > 1e-12)
            throw misc::qnException(0, misc::MakeErrorMessage(
                                           "Ardeval::qnvTurningIntersector::IntersectContourWithLinearSweep",
                                           L"Moving arc contours not implemented yet!"));
        const Contour t = cadcam::TransformContour(contour, M);
        // The same look-first scheme as in IntersectProfileStep, decided anew for each contour.
        const bool checkOnly = !(turningField.IsUpToDate(m_key.rotationalMode) && cut);
        bool r = CutRotationalFieldWithContour(t, cuttingContext, turningField.GetOrCreateField(), checkOnly,
                                               m_cutState, turningField.GetChangedOrthoNails(),
                                               turningField.GetChangedParallelNails());
        if (r && checkOnly)
            r = CutRotationalFieldWithContour(t, cuttingContext, turningField.GetUpdatedField(), !cut, m_cutState,
                                              turningField.GetChangedOrthoNails(),
                                              turningField.GetChangedParallelNails());
        changed = changed || r;
        if (!t.empty())
            box.Merge(t.GetBoundingBox());
        if (debugArcs)
            DrawTurningArcContour(t, r, m_key.rotationalMode);
    }
    TurningCutResult result;
    result.changed = changed;
    if (box.IsInitialized())
    {
        const float x0 = static_cast<float>(box.min.x), x1 = static_cast<float>(box.max.x);
        const float y0 = static_cast<float>(box.min.y), y1 = static_cast<float>(box.max.y);
        result.box.min.Set(std::min(x0, x1), std::min(y0, y1));
        result.box.max.Set(std::max(x0, x1), std::max(y0, y1));
    }
    return result;
}
} // namespace Ardeval
