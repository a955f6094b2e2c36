/*
 * Decides move by move whether a run of moves still meets at least one of several undercut
 * criteria. Each criterion keeps a reference from its last Reset and compares later moves with it
 * in Check. The checker resets them all when a reset is pending, then calls Check on each one for
 * every move and restarts those that fail. CollectProfileLines supplies the tolerant criterion
 * with the tool lines from which it derives silhouette edges.
 */
#include "SolidIntersection/FaceScanning/qnvUndercutChecker.h"

#include "SolidIntersection/FaceScanning/qnvSweepDirections.h"
#include "SolidIntersection/FaceScanning/qnvUnitCircleSegment.h"
#include "SolidIntersection/Intersectors/qnvSolidPosition.h"
#include "SolidIntersection/Sweepers/qnvCone.h"

#include <qnArdevalCore/diagnostics/qnvEngineLog.h>

#include <qnArdevalMath/Quaternion.h>

#include <cadcam/qn2dArc.h>
#include <cadcam/qn2dContour.h>
#include <cadcam/qn2dGeometries.h>
#include <cadcam/qn2dLine.h>
#include <cadcam/qn2dPoint.h>
#include <cadcam/qn2dPolyLine.h>

#include <misc/qnNullPointer.h>

#include <algorithm>
#include <cmath>

namespace Ardeval
{
namespace SI
{
namespace
{
bool ShowDebugMessages()
{
    return qnvEngineDebug::GetInstance()->m_ShowDebugMessages.value;
}

const qnvUnitVectorDirections& Axis(const Params3Plus2& p)
{
    return p.directions->orientation;
}
const qnvVectorDirections& Move(const Params3Plus2& p)
{
    return p.directions->move;
}
float Dot(const float (&a)[2], const cadcam::qnTPoint2d<float>& b)
{
    return a[0] * b.x + a[1] * b.y;
}

// Collects the lines of a profile long enough to matter.
class ProfileLineCollector : public cadcam::qn2dGeometryConstVisitor<double>
{
public:
    ProfileLineCollector(std::vector<cadcam::qn2dLine<double>>& lines_, float minLength_)
        : lines(lines_), minLength(minLength_)
    {
    }
    // Curves, arcs and points add nothing to the list; straight lines do, also those inside a
    // polyline.
    void Visit(const cadcam::qn2dCurve<double>&) override {}
    void Visit(const cadcam::qn2dPolyLine<double>& polyLine) override
    {
        if (polyLine.size() < 2)
            return;
        for (auto it = polyLine.GetLinesBegin(), end = polyLine.GetLinesEnd(); it != end; ++it)
            Visit(*it);
    }
    void Visit(const cadcam::qn2dClosedContour<double>& contour) override
    {
        Visit(static_cast<const cadcam::qn2dContour<double>&>(contour));
    }
    void Visit(const cadcam::qn2dContour<double>& contour) override
    {
        for (const auto& member : contour)
        {
            if (member.IsNull())
                misc::ThrowNullPointerAccess();
            member->AcceptVisitor(*this);
        }
    }
    void Visit(const cadcam::qn2dArc<double>&) override {}
    void Visit(const cadcam::qn2dLine<double>& line) override
    {
        if (line.GetLength() >= minLength)
            lines.push_back(line);
    }
    void Visit(const cadcam::qn2dPoint<double>&) override {}

private:
    std::vector<cadcam::qn2dLine<double>>& lines;
    float minLength;
};
} // namespace

template <typename Params> qnvUndercutChecker<Params>::~qnvUndercutChecker()
{
    for (Criterion* c : criteria)
        delete c;
}

// Takes ownership: the destructor deletes the criterion, so it has to come from new and be added
// once.
template <typename Params> void qnvUndercutChecker<Params>::Add(Criterion* criterion)
{
    criteria.push_back(criterion);
}

// Returns false as long as some criterion has passed every check since the full reset, and true
// once each has failed at least once. If A fails in check 2 and B in check 3, checks 1 and 2 give
// false and check 3 gives true; it stays true until the next full Reset, even if A and B pass
// again. A pending reset uses up the call: the move becomes the reference and is not checked.
template <typename Params> bool qnvUndercutChecker<Params>::Check(const Params& params, bool first)
{
    if (resetPending)
    {
        Reset(params);
        return false;
    }
    ++checkCount;
    bool result = true;
    // Every criterion is evaluated: each keeps its own run going.
    for (Criterion* c : criteria)
    {
        if (CheckCriterion(*c, params, first))
        {
            if (c->lastFailure == 0)
                result = false;
            continue;
        }
        // checkCount is at least 1 here, which leaves 0 free to mean no failure since the full
        // reset. The criterion starts over from this move, but its failure mark stays.
        c->lastFailure = checkCount;
        c->wasReset = true;
        c->Reset(params);
    }
    return result;
}

template <typename Params> void qnvUndercutChecker<Params>::Reset(const Params& params)
{
    checkCount = 0;
    for (Criterion* c : criteria)
    {
        c->lastFailure = 0;
        c->wasReset = true;
        c->Reset(params);
    }
    resetPending = false;
}

template <typename Params>
bool qnvUndercutChecker<Params>::CheckCriterion(Criterion& criterion, const Params& params, bool first)
{
    if (!criterion.wasReset && ShowDebugMessages())
        QNV_LOG_LINE(L"WARNING: Undercut-detection was not resetted! This leads to undefined behaviour!");
    const bool ok = criterion.Check(params, first);
    if (ok)
        ++criterion.successCount;
    else
        ++criterion.failureCount;
    return ok;
}

template <typename Params> void qnvUndercutChecker<Params>::PrintStatistics() const
{
    if (!ShowDebugMessages())
        return;
    for (const Criterion* c : criteria)
        QNV_LOG_LINE(c->successCount << L" successfull / " << c->failureCount
                                     << L" failed checks (Undercut criterion '" << c->GetName() << L"')");
}

// The member templates are defined in this source file, so each parameter type in use needs its
// instantiation here to link.
template class qnvUndercutChecker<qnvUndercutMoveParams_3Plus2>;
template class qnvUndercutChecker<qnvUndercutMoveParams_Polygon>;

void SameDirectionUndercutCriterion::Reset(const Params3Plus2& params)
{
    dirX = Move(params).unit.xyDirection.x;
    dirY = Move(params).unit.xyDirection.y;
}

bool SameDirectionUndercutCriterion::Check(const Params3Plus2& params, bool first)
{
    if (first)
        return false;
    // A reference without an XY direction, as after a vertical plunge, is replaced by this move's
    // direction, and the move passes.
    if (std::fabs(dirX) <= 1e-6f && std::fabs(dirY) <= 1e-6f)
    {
        Reset(params);
        return true;
    }
    const cadcam::qnTPoint2d<float>& m = Move(params).unit.xyDirection;
    // The cross product tests for the same line, the dot product for the same sense. From (1,0), a
    // move (0,1) fails with cross product -1 and (-1,0) with dot product -1.
    return std::fabs(m.x * dirY - dirX * m.y) <= 1e-6f && dirX * m.x + m.y * dirY > 1e-6f;
}

void ZOrientationCriterion::Reset(const Params3Plus2& params)
{
    if (!Axis(params).isVertical)
    {
        // A minimum above the maximum marks a range without heights.
        zMin = 1.0f;
        zMax = -1.0f;
        return;
    }
    const float mz = Move(params).vector.z;
    const float pz = params.position->position.z;
    zMin = std::min(mz, 0.0f) + pz;
    zMax = std::max(mz, 0.0f) + pz;
}

bool ZOrientationCriterion::Check(const Params3Plus2& params, bool)
{
    if (!Axis(params).isVertical)
    {
        zMin = 1.0f;
        zMax = -1.0f;
        return false;
    }
    const float mz = Move(params).vector.z;
    const float pz = params.position->position.z;
    // The range grows over both ends of each move. With maxHeight 2, a move from z 10 by -1.5
    // spans 8.5 to 10 and passes; the next one, from 8.5 by -1, widens it to 2.5 and fails. The
    // checker's Reset then starts a new range from that move.
    zMin = std::min(zMin, std::min(mz, 0.0f) + pz);
    zMax = std::max(zMax, std::max(mz, 0.0f) + pz);
    return zMax - zMin <= maxHeight + 1e-6f;
}

namespace
{
bool HorizontalToolMovingHorizontally(const Params3Plus2& params)
{
    return Axis(params).zIsZero && Move(params).unit.zIsZero;
}
} // namespace

void XYOrientationZConstCriterion::Reset(const Params3Plus2& params)
{
    previous = HorizontalToolMovingHorizontally(params);
}

bool XYOrientationZConstCriterion::Check(const Params3Plus2& params, bool first)
{
    const bool b = HorizontalToolMovingHorizontally(params);
    // This move and the one before it both have to qualify, so previous is updated whatever the
    // result.
    const bool result = !first && previous && b;
    previous = b;
    return result;
}

void MonotoneCurvatureCriterion::Reset(const Params3Plus2& params)
{
    const cadcam::qnTPoint2d<float>& a = Axis(params).xyDirection;
    axisDir[0] = a.x;
    axisDir[1] = a.y;
    lastCos = Dot(axisDir, Move(params).unit.xyDirection);
    // perp is the axis direction turned by a right angle; the sign of perpSide tells to which side
    // of the axis the run moves.
    perp[0] = axisDir[1];
    perp[1] = -axisDir[0];
    const auto& m = Move(params).vector;
    perpSide = perp[0] * m.x + perp[1] * m.y;
}

bool MonotoneCurvatureCriterion::SideTest(const Params3Plus2& params)
{
    const auto& m = Move(params).vector;
    const float s = perp[0] * m.x + perp[1] * m.y;
    // Once a side is known, a move to the other side or straight along the axis fails. A reference
    // still near zero is replaced by this move's value instead.
    if (std::fabs(perpSide) > 1e-6f)
        return perpSide * s > 0.0f && std::fabs(s) > 1e-6f;
    perpSide = s;
    return true;
}

bool MonotoneCurvatureCriterion::Check(const Params3Plus2& params, bool first)
{
    if (first || Axis(params).isVertical)
        return false;
    bool ok1 = true;
    if (!Move(params).unit.isVertical)
    {
        const float c = Dot(axisDir, Move(params).unit.xyDirection);
        // The cosine to the axis may grow but not shrink, reach zero or change sign: after 0.5,
        // 0.7 passes and 0.4 fails; after -0.1, 0.1 fails.
        ok1 = lastCos <= c && lastCos * c > 0.0f;
        lastCos = c;
    }
    const bool ok2 = SideTest(params);
    return ok1 && ok2;
}

TolerantCurvatureCriterion::TolerantCurvatureCriterion(const cadcam::qn2dContour<double>& toolContour,
                                                       double tolerance)
{
    for (const cadcam::qn2dLine<double>& line : CollectProfileLines(toolContour))
    {
        const float dr = float(line.GetEndPoint().x) - float(line.GetStartPoint().x);
        const float dh = float(line.GetEndPoint().y) - float(line.GetStartPoint().y);
        // Slanted lines alone are kept; cylindrical walls and flat faces lack a change in radius
        // or in height.
        if (std::fabs(dr) > tolerance && std::fabs(dh) > tolerance)
            profileLines.emplace_back(dr, dh);
    }
    silhouetteEdges.reserve(2 * profileLines.size());
    edgeSigns.reserve(2 * profileLines.size());
}

void TolerantCurvatureCriterion::RebuildSilhouetteEdges(const Params3Plus2& params)
{
    silhouetteEdges.clear();
    const qnvUnitVectorDirections& axis = Axis(params);
    const qnvSweepDirections upward(qnvVectorDirections(cadcam::qnTPoint3d<float>(0.0f, 0.0f, 1.0f)), axis);
    for (const std::pair<float, float>& line : profileLines)
    {
        // The frustum depends on the line, not on the way the profile runs
        // through it: heights are taken upward and a narrowing line starts
        // at its radius, so no frustum gets a negative height or radius.
        float dr = line.first, dh = line.second;
        if (dh < 0.0f)
            dr = -dr, dh = -dh;
        Solid::qnvCone cone = dr >= 0.0f ? Solid::qnvCone(0.0f, dr, dh) : Solid::qnvCone(-dr, 0.0f, dh);
        cone.SetPosition(cadcam::qnTPoint3d<float>(0.0f, 0.0f, 0.0f), axis);
        FaceScanning::qnvUnitCircleSegment arc;
        if (!cone.GetVisibleArc(upward, arc))
            continue;
        const cadcam::qnTPoint3d<float> a = cone.GetLargeCirclePoint(arc.start);
        const cadcam::qnTPoint3d<float> b = cone.GetLargeCirclePoint(arc.end);
        // (y, -x) is square to the arc end's XY vector, so its dot product with a move changes
        // sign when the move swings across that vector. For the end (3,4) the entry is (4,-3):
        // move (1,0) gives 4, move (0,1) gives -3.
        silhouetteEdges.emplace_back(a.y, -a.x);
        silhouetteEdges.emplace_back(b.y, -b.x);
    }
    edgeSigns.assign(silhouetteEdges.size(), 0.0f);
}

bool TolerantCurvatureCriterion::WeakDirectionTest(const Params3Plus2& params)
{
    if (Move(params).unit.isVertical)
        return true;
    const cadcam::qnTPoint2d<float>& m = Move(params).unit.xyDirection;
    const float c = Dot(axisDir, m);
    // f is negative when this move and the remembered one run opposite ways along the axis. The
    // setting w is the least cosine allowed between the two moves: if it were 0.5, turns of up to
    // 60 degrees would pass.
    const float f = c * (axisDir[0] * lastDirection[0] + axisDir[1] * lastDirection[1]);
    const float w = float(qnvEngineDebug::GetInstance()->m_WeakUCDetectionValue.value);
    const bool noDirection = std::fabs(lastDirection[0]) <= 1e-6f && std::fabs(lastDirection[1]) <= 1e-6f;
    const bool ok = noDirection || (f >= -1e-6f && Dot(lastDirection, m) >= w);
    // A move square to the axis has no sense along it, so the older direction stays as the
    // reference.
    if (std::fabs(c) > 1e-6f)
    {
        lastDirection[0] = m.x;
        lastDirection[1] = m.y;
    }
    return ok && f >= 0.0f;
}

bool TolerantCurvatureCriterion::EdgeSignPass(const Params3Plus2& params)
{
    const auto& m = Move(params).vector;
    bool result = true;
    for (std::size_t k = 0; k < silhouetteEdges.size(); ++k)
    {
        const float f = silhouetteEdges[k].x * m.x + silhouetteEdges[k].y * m.y;
        float& s = edgeSigns[k];
        // A changed sign fails and becomes the new reference; a zero on either side passes. The
        // loop runs on after a failure so that the remaining signs are brought up to date as well.
        if (s * f < 0.0f)
        {
            result = false;
            s = f;
        }
        else if (s == 0.0f)
            s = f;
    }
    return result;
}

void TolerantCurvatureCriterion::Reset(const Params3Plus2& params)
{
    MonotoneCurvatureCriterion::Reset(params);
    lastDirection[0] = Move(params).unit.xyDirection.x;
    lastDirection[1] = Move(params).unit.xyDirection.y;
    RebuildSilhouetteEdges(params);
    // Called to seed the signs that the rebuild has just zeroed; with zeros stored no edge can
    // fail, so the result is not needed.
    EdgeSignPass(params);
}

bool TolerantCurvatureCriterion::Check(const Params3Plus2& params, bool first)
{
    if (first || Axis(params).isVertical)
        return false;
    // The three tests update their own references, so they run before the results are joined; a
    // short-circuit would leave some of them stale.
    const bool side = SideTest(params);
    const bool weak = WeakDirectionTest(params);
    const bool edges = EdgeSignPass(params);
    return side && weak && edges;
}

void ThreadCutFromSideCriterion::Reset(const qnvUndercutMoveParams_Polygon& params)
{
    const float tx = params.end->position.x - params.start->position.x;
    const float ty = params.end->position.y - params.start->position.y;
    // A zero component keeps the value of an earlier Reset, so a move along one axis does not
    // erase the known sense of the other.
    if (tx != 0.0f)
        travelX = tx;
    if (ty != 0.0f)
        travelY = ty;
}

bool ThreadCutFromSideCriterion::Check(const qnvUndercutMoveParams_Polygon& params, bool)
{
    const float tx = params.end->position.x - params.start->position.x;
    const float ty = params.end->position.y - params.start->position.y;
    // Each axis is tested by itself and a zero component passes: with travel (5,-2), a move (3,0)
    // passes and (-1,-2) fails on x.
    return tx * travelX >= 0.0f && ty * travelY >= 0.0f;
}

std::vector<cadcam::qn2dLine<double>> CollectProfileLines(const cadcam::qn2dContour<double>& contour)
{
    std::vector<cadcam::qn2dLine<double>> lines;
    if (contour.empty() || !contour.GetBoundingBox().IsInitialized())
        return lines;
    const qnvEngineDebug* settings = qnvEngineDebug::GetInstance();
    ProfileLineCollector collector(lines, settings->m_UndercutSmallSegmentFactor.value);
    contour.AcceptVisitor(collector);
    const int n = settings->m_MaxUndercutSplitting.value;
    // A negative setting means no limit, and 0 drops all lines. Sorting happens just when lines
    // must go, so profile order is lost in that case alone: lengths 1, 4, 2 with a limit of 2
    // leave 4, 2.
    if (n >= 0 && std::size_t(n) < lines.size())
    {
        std::sort(lines.begin(), lines.end(),
                  [](const cadcam::qn2dLine<double>& a, const cadcam::qn2dLine<double>& b)
                  { return a.GetLength() > b.GetLength(); });
        lines.resize(std::size_t(n));
    }
    return lines;
}
} // namespace SI
} // namespace Ardeval
