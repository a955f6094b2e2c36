/*
 * Finds the earliest time along a move, as a fraction of its path, at which the tool touches the
 * stock. FindCollisionTime tests the start pose, then lets NarrowCollisionInterval repeatedly
 * divide the interval and keep the first part that touches. PartTouches replaces each part by
 * straight chords, and SimulateMove probes a chord with material removal switched off. All probes
 * reuse m_pieces, so one finder must not run two searches at once.
 */
#include <qnArdevalCore/collision/qnvCollisionTime.h>

#include <qnArdevalCore/diagnostics/qnvBenchmarkTimers.h>
#include <qnArdevalCore/diagnostics/qnvDebugDrawGroup.h>
#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/simulation/qnvMoveIntersection.h>
#include <qnArdevalCore/simulation/qnvMoveSimulation.h>
#include <qnArdevalCore/stock/qnvWorkpiece.h>
#include <qnArdevalCore/tooltrace/qnvTool.h>
#include <qnArdevalCore/tooltrace/qnvToolMeshUtility.h>

#include <SolidIntersection/Intersectors/qnvNailCallback.h>

#include <mesh/qnTMesh.h>
#include <misc/qnException.h>

#include <algorithm>
#include <cmath>

namespace Ardeval
{
namespace qnvCollisionTime
{
namespace
{
using Frame = MATH::Frame<float>;
using Point = cadcam::qnTPoint3d<float>;

// Chooses the interpolator by the move's dynamic type through the visitor, and writes it straight
// into the caller's pointer. The overload for the base type is the fallback and throws.
class Dispatcher final : public ArdevalUtil::qnMoveVisitor
{
public:
    explicit Dispatcher(std::unique_ptr<ArdevalUtil::qnvCutInterpolator>& out) : m_out(out) {}

    void Visit(const ArdevalUtil::qnCircularSweepMove& move) override
    {
        m_out.reset(new ArdevalUtil::qnvArcSweepCutInterpolator(move.GetStart(), move.GetSweepAngle(),
                                                                move.GetCenter(), move.GetNormal(),
                                                                move.GetHeightChange(), move.GetRadiusChange(), true));
    }
    void Visit(const ArdevalUtil::qnCircularMove& move) override
    {
        Point normal = move.GetNormal();
        m_out.reset(new ArdevalUtil::qnvArcCutInterpolator(move.GetStart(), move.GetEnd(), move.GetCenter(), normal));
    }
    void Visit(const ArdevalUtil::qnLinearMove& move) override
    {
        m_out.reset(new ArdevalUtil::qnvLinearCutInterpolator(move.GetStart(), move.GetEnd()));
    }
    void Visit(const ArdevalUtil::qnMove&) override
    {
        throw misc::qnException(0, misc::MakeErrorMessage("Ardeval::qnvCollisionTime::CreateInterpolator::Dispatcher::Visit",
                                                          L"Unknown toolmove type!"));
    }

private:
    std::unique_ptr<ArdevalUtil::qnvCutInterpolator>& m_out;
};

// Shared by every probe: no nail is changed.
qnvNailCallbackDoNothing& DoNothing()
{
    static qnvNailCallbackDoNothing callback;
    return callback;
}
} // namespace

void CreateInterpolator(const ArdevalUtil::qnMove& move, std::unique_ptr<ArdevalUtil::qnvCutInterpolator>& interpolator)
{
    // Emptied first, so that an unknown move type leaves null behind and not the interpolator of
    // an earlier move.
    interpolator.reset();
    Dispatcher dispatcher(interpolator);
    move.Accept(dispatcher);
}

// Number of equal parts for an interval of width w when g is the wanted width, from 1 to 5. For w
// = 1, g = 0.3 the ratio 3.33 gives 4 parts of 0.25, already below g; for g = 0.01 the ratio 100
// gives 5, and further passes do the rest.
int PartsOfPass(float w, float g)
{
    // In float before any conversion: a tolerance of 0, a negative one or NaN
    // must not reach the integer conversion.
    if (!(g > 0.0f) || !std::isfinite(g))
        return 5;
    const float ratio = w / g;
    // Written as a negated comparison so that NaN also ends here, and so that only ratios below 4
    // reach the integer conversion.
    if (!(ratio < 4.0f))
        return 5;
    return std::max(1, static_cast<int>(ratio) + 1);
}

FirstCollisionFinder::FirstCollisionFinder(qnvWorkpiece& stock, const qnvAdditionalToolData& toolData,
                                           const ArdevalUtil::qnvExperimentalSettings* simulationOptions)
    : m_stock(stock), m_toolData(toolData), m_simulationOptions(simulationOptions)
{
    // SimulateMove writes its frames into the first trace, so that entry must exist before any
    // probe.
    m_pieces.traces.resize(1);
}

float FirstCollisionFinder::FindCollisionTime(const qnvTool& tool, const ArdevalUtil::qnMove& move,
                                              const FirstCollisionOptions& options)
{
    std::unique_ptr<ArdevalUtil::qnvCutInterpolator> interpolator;
    CreateInterpolator(move, interpolator);
    const Frame start = interpolator->GetPositionAt(0.0f);
    // A trace from the start pose to itself tests the tool at rest. Contact there is reported as
    // exactly 0 and needs no search.
    if (SimulateMove(tool, qnvGeneralLinearToolTrace(start, start), options))
        return 0.0f;
    // This must come after the test at rest and before the division by the length below.
    const float length = interpolator->GetLength();
    if (length == 0.0f)
        return kNoCollision;
    // The tolerance is a distance, while the search runs on path fractions. Tolerance 0.05 on
    // length 10 gives 0.005; the touching part then shrinks from 1 to 0.2, 0.04, 0.008 and 0.004,
    // which ends the search in the fourth pass.
    const float g = options.tolerance / length;
    Interval interval;
    float result = kNoCollision;
    bool done = false;
    // The limit ends searches whose tolerance cannot be reached, such as 0. Ten passes of five
    // parts narrow the interval to about 1e-7 of the path, near the resolution of float.
    for (int pass = 0; pass < 10 && !done; ++pass)
    {
        if (!NarrowCollisionInterval(interval, g, *interpolator, tool, options))
        {
            result = kNoCollision;
            done = true;
        }
        else if (interval.hi - interval.lo < g)
        {
            // The start of the part is returned, so the reported time does not lie after the
            // contact found in it; it is early by less than g.
            result = interval.lo;
            done = true;
        }
    }
    // Ten passes that all found contact: the start of the last touching
    // part lies before the first contact.
    if (!done)
        result = interval.lo;
    if (qnvEngineDebug::GetInstance()->m_DebugCollisionTimes.value)
        DrawCollisionTimes(tool, *interpolator, result);
    return result;
}

// Probes the parts in order of time and stops at the first contact, so later parts cost nothing.
// The interval is changed only on success.
bool FirstCollisionFinder::NarrowCollisionInterval(Interval& interval, float g,
                                                   const ArdevalUtil::qnvCutInterpolator& interpolator,
                                                   const qnvTool& tool, const FirstCollisionOptions& options)
{
    const float lo = interval.lo;
    const float w = interval.hi - interval.lo;
    const int n = PartsOfPass(w, g);
    for (int i = 0; i < n; ++i)
    {
        // Both ends are computed from the index, not by adding up steps. The end of one part is
        // thus the same float as the start of the next, and no gap opens between them.
        const float t0 = lo + (float(i) / float(n)) * w;
        const float t1 = lo + (float(i + 1) / float(n)) * w;
        if (PartTouches(tool, interpolator, t0, t1, options, 0))
        {
            interval.lo = t0;
            interval.hi = t1;
            return true;
        }
    }
    return false;
}

bool FirstCollisionFinder::PartTouches(const qnvTool& tool, const ArdevalUtil::qnvCutInterpolator& interpolator,
                                       float t0, float t1, const FirstCollisionOptions& options, int depth)
{
    const Frame a = interpolator.GetPositionAt(t0);
    const Frame b = interpolator.GetPositionAt(t1);
    // A chord that leaves the curved path by more than a fraction of the
    // tolerance could pass by material the path itself touches: its halves
    // are probed instead. A straight path is one probe per part.
    const float tm = 0.5f * (t0 + t1);
    const Point mid = interpolator.GetPositionAt(tm).position;
    const Point chordMid = (a.position + b.position) * 0.5f;
    const Point off = mid - chordMid;
    const float deviation = std::sqrt(off.x * off.x + off.y * off.y + off.z * off.z);
    // A tolerance of 0.08 allows 0.01. Halving an arc cuts its deviation to about a quarter, so
    // 0.03 falls to about 0.0075 after one split. An unusable tolerance allows nothing, and the
    // depth limit then ends the splitting.
    const float allowed = std::isfinite(options.tolerance) && options.tolerance > 0.0f ? 0.125f * options.tolerance
                                                                                       : 0.0f;
    // The tests on tm stop the recursion when no float lies strictly between t0 and t1. The
    // earlier half is probed first, and the later one only if that finds nothing.
    if (depth < kMaxChordSplits && deviation > allowed && tm > t0 && tm < t1)
        return PartTouches(tool, interpolator, t0, tm, options, depth + 1) ||
               PartTouches(tool, interpolator, tm, t1, options, depth + 1);
    return SimulateMove(tool, qnvGeneralLinearToolTrace(a, b), options);
}

// Runs each tool element along the trace and returns at the first one that intersects the stock,
// so the order of the elements affects only the cost.
bool FirstCollisionFinder::SimulateMove(const qnvTool& tool, const qnvGeneralLinearToolTrace& trace,
                                        const FirstCollisionOptions& options)
{
    const qnvProfileTimer timer("Ardeval::qnvCollisionTime::FirstCollisionFinder::SimulateMove");
    m_pieces.traces[0].SetStartFrame(trace.GetStartFrame());
    m_pieces.traces[0].SetEndFrame(trace.GetEndFrame());
    for (const qnvToolElementPointer& pointer : tool.GetElements())
    {
        const qnvToolElement& element = *pointer;
        qnvMoveIntersection::Parameters p;
        p.workpiece = &m_stock;
        p.toolElement = &element;
        p.solid = element.GetSolid();
        p.additionalToolData = &m_toolData;
        p.turningMode = qnvMoveSimulation::GetTurningMode(options.move, trace, tool, tool.behavior, m_stock);
        p.approximationTolerance = options.cuttingTolerance;
        p.stepTolerance = 1.0f;
        p.toolTolerance = options.toolTolerance;
        p.elementTolerance = 0.0f;
        p.toleranceBlock = m_simulationOptions;
        qnvMoveIntersection::SetSimulationOptions(p, m_simulationOptions,
                                                  qnvEngineDebug::GetInstance()->m_UseTurningToolOctree.value);
        // Moves with a negative sequence number are stamped as move 0.
        p.stamp.moveIndex = std::max(0, options.move.sequenceNumber);
        p.stamp.elementKind = element.GetElementType();
        // The same stock is probed again and again. If a probe removed material, a narrower one
        // after it could no longer find the contact.
        p.removesMaterial = false;
        p.additive = false;
        p.collisionCheck = true;
        p.unbuffered = true;
        p.offset = 0.0f;
        p.nailCallback = &DoNothing();
        p.flushCheck = false;
        p.reserved = false;
        if (qnvMoveIntersection::IntersectMove(trace, m_pieces, p).flags & qnvMoveIntersection::Result::kIntersected)
            return true;
    }
    return false;
}

// Draws the path, red when a collision was found and green otherwise, and in the first case also
// the tool's mesh at the collision pose.
void FirstCollisionFinder::DrawCollisionTimes(const qnvTool& tool, const ArdevalUtil::qnvCutInterpolator& interpolator,
                                              float time)
{
    qnvDebugDrawGroup& group = GetDebugDrawGroup(L"CollisionTimes", 0);
    group.SetLayer(3);
    const bool found = time != kNoCollision;
    if (found)
        group.SetColor(1.0f, 0.0f, 0.0f);
    else
        group.SetColor(0.0f, 1.0f, 0.0f);
    const float step = m_stock.ScaleByFieldMagnitude(1e-4f);
    const float ratio = step > 0.0f ? interpolator.GetLength() / step : 1.0f;
    // Length 10 with step 0.5 gives 20 lines. The cap at one million bounds the drawing and keeps
    // the conversion to int in range; a ratio that is not finite or is below 1 gives a single
    // line.
    const int n = std::isfinite(ratio) && ratio >= 1.0f ? static_cast<int>(std::min(ratio, 1e6f)) : 1;
    for (int i = 0; i < n; ++i)
        group.AddLine(interpolator.GetPositionAt(float(i) / float(n)).position,
                      interpolator.GetPositionAt(float(i + 1) / float(n)).position);
    if (!found)
        return;
    const Frame at = interpolator.GetPositionAt(time);
    for (const qnvToolElementPointer& pointer : tool.GetElements())
    {
        const qnvToolElement& element = *pointer;
        bool fromGeometry = true;
        // An element without a solid offers nothing to guess from and gets a fixed tolerance.
        const double tolerance = element.GetSolid() != nullptr
                                     ? qnvToolMeshUtility::GuessMeshToleranceFromSolid(*element.GetSolid())
                                     : 0.01;
        const auto mesh = qnvToolMeshUtility::CreateMeshForToolElement(element, tolerance, 0.0, fromGeometry);
        if (!mesh)
            continue;
        for (std::size_t k = 0; k < mesh->GetNumberOfTriangles(); ++k)
        {
            Point corners[3];
            for (int c = 0; c < 3; ++c)
            {
                const auto& p = mesh->GetTriangleCorner(k, c);
                // Mesh corners are relative to the tool, so they are rotated about its origin
                // first and moved to the pose afterwards; the other order would swing the position
                // as well.
                corners[c] = MATH::Quaternion<float>::Rotate(at.orientation, Point(float(p.x), float(p.y), float(p.z))) +
                             at.position;
            }
            group.AddFilledTriangle(corners[0], corners[1], corners[2]);
        }
    }
}
} // namespace qnvCollisionTime
} // namespace Ardeval
