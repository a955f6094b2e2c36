/*
 * Answers nearest-distance queries against the volume a tool sweeps during one linear move, by
 * translating engine tools and traces into SweepDist objects. The material-removing parts of a
 * tool are merged into one profile, cut at the axis, split into pieces that are monotone in y and
 * turned into a stack of rotational slices. A trace supplies the start and end position and axis
 * for the motion. Motion and tool are built on first use and kept per move index, so an entry must
 * be prepared before the const query can find it. That query only reads the entries and adds to
 * two counters.
 */
#include <qnArdevalCore/tooltrace/SweepDistAdapter.h>

#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/diagnostics/qnvEngineLog.h>
#include <qnArdevalCore/diagnostics/qnvToolBehavior.h>
#include <qnArdevalCore/simulation/qnvMoveListView.h>
#include <qnArdevalCore/simulation/qnvSimulationList.h>
#include <qnArdevalCore/tooltrace/ToolElementProfileData.h>
#include <qnArdevalCore/tooltrace/qnvAdditionalToolData.h>
#include <qnArdevalCore/tooltrace/qnvRevolvedMeshHelpers.h>
#include <qnArdevalCore/tooltrace/qnvTool.h>
#include <qnArdevalCore/tooltrace/qnvToolMove.h>
#include <qnArdevalCore/tooltrace/qnvToolTrace.h>

#include <cadcam/qn2dArc.h>
#include <cadcam/qn2dContour.h>
#include <cadcam/qn2dGeometryYMonotoneSplitter.h>
#include <cadcam/qn2dLine.h>
#include <cadcam/qn2dPolyLine.h>
#include <misc/qnException.h>
#include <sweepdist/SweepDist/Bewegung.h>
#include <sweepdist/SweepDist/Formen.h>
#include <sweepdist/SweepDist/KombiniertesWerkzeug.h>
#include <sweepdist/SweepDist/Werkzeugscheibe.h>

#include <algorithm>
#include <cmath>

namespace Ardeval
{
namespace SweepDistAdapter
{
namespace
{
using Contour = cadcam::qn2dContour<double>;

// The profile as pieces monotone in y, each running upwards, without the
// pieces that lie on the axis.
void ExtractYMonotoneProfile(Contour& contour)
{
    cadcam::qn2dGeometryYMonotoneSplitter<double> splitter;
    const misc::qnAutoPointer<Contour> pieces = splitter.Split(contour);
    Contour result;
    for (const Contour::GeometryPointer& piece : *pieces)
    {
        const cadcam::qnTPoint2d<double>& a = piece->GetStartPoint();
        const cadcam::qnTPoint2d<double>& b = piece->GetEndPoint();
        // Only straight lines on the axis are dropped. An arc may start and end on the axis and
        // still bound the tool, such as a half circle from (0, 0) to (0, 10), so end points alone
        // do not decide.
        if (std::fabs(a.x) <= 1e-10 && std::fabs(b.x) <= 1e-10 &&
            dynamic_cast<const cadcam::qn2dLine<double>*>(piece.Get()))
            continue;
        if (a.y > b.y)
            piece->Reverse();
        result.AddGeometry(piece);
    }
    std::vector<Contour::GeometryPointer> sorted(result.begin(), result.end());
    // Stable, so pieces that start at the same height, such as a horizontal step and the wall
    // above it, keep their contour order.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const Contour::GeometryPointer& l, const Contour::GeometryPointer& r)
                     { return l->GetStartPoint().y < r->GetStartPoint().y; });
    contour.Clear();
    for (const Contour::GeometryPointer& piece : sorted)
        contour.AddGeometry(piece);
}

// Indexed by element type minus one, so the order must follow types 1 to 4 in CreateTool.
const wchar_t* const kAdding[4] = {L"Adding flute", L"Adding shaft", L"Adding arbor", L"Adding holder"};
} // namespace

ToolCreator::ContourToToolConverter::ContourToToolConverter() = default;
ToolCreator::ContourToToolConverter::~ContourToToolConverter() = default;

std::unique_ptr<SweepDist::KombiniertesWerkzeug>
ToolCreator::ContourToToolConverter::Convert(const Contour& contour)
{
    // A conversion that threw in a Visit leaves its records behind, so they are dropped before the
    // new contour is visited.
    m_records.clear();
    contour.AcceptVisitor(*this);
    std::sort(m_records.begin(), m_records.end(),
              [](const ShapeRecord& a, const ShapeRecord& b) { return a.zLow < b.zLow; });
    std::unique_ptr<SweepDist::KombiniertesWerkzeug> tool(new SweepDist::KombiniertesWerkzeug());
    const std::size_t n = m_records.size();
    for (std::size_t i = 0; i < n; ++i)
    {
        ShapeRecord& r = m_records[i];
        // Each slice is told the radius its neighbours have at the shared boundary, with 0 where
        // the stack ends. For a cylinder of radius 5 from 0 to 20 under one of radius 8 from 20 to
        // 50, the lower slice gets next = 8 and previous = 0, the upper one next = 0 and previous
        // = 5. This depends on the sort by zLow above.
        const double previous = i == 0 ? 0.0 : m_records[i - 1].radiusHigh;
        const double next = i + 1 == n ? 0.0 : m_records[i + 1].radiusLow;
        // The slice takes the shape only when it is made.
        SweepDist::Werkzeugscheibe* slice =
            r.shape->scheibe_erzeugen(r.zLow, r.zHigh, i + 1 == n, i == 0, next, previous);
        r.shape.release();
        tool->hinzufuegen(slice);
    }
    m_records.clear();
    return tool;
}

void ToolCreator::ContourToToolConverter::AddRecord(std::unique_ptr<SweepDist::Werkzeug> shape, double zLow,
                                                    double zHigh)
{
    // Both radii are read before the shape is moved into the record. Inside the braces the move
    // would come first and leave shape null.
    const double radiusLow = shape->radius(zLow), radiusHigh = shape->radius(zHigh);
    m_records.push_back(ShapeRecord{std::move(shape), zLow, zHigh, radiusLow, radiusHigh});
}

void ToolCreator::ContourToToolConverter::AddLine(double x0, double y0, double x1, double y1)
{
    const double zHigh = std::max(y0, y1), zLow = std::min(y0, y1);
    // A horizontal line has no height to make a slice from and would make the slope below divide
    // by zero. The step it stands for survives as the difference between neighbouring radii.
    if (zHigh - zLow < 1e-10)
        return;
    // Equal x off the axis gives a cylinder. A line on the axis must not get this far, since its
    // slope of 0 would be the divisor of the apex; CreateTool filters such lines out beforehand.
    if (std::fabs(x0 - x1) < 1e-10 && std::fabs(x0) > 1e-10)
    {
        AddRecord(std::unique_ptr<SweepDist::Werkzeug>(new SweepDist::Zylinder(std::fabs(x0))), zLow, zHigh);
        return;
    }
    const double xHigh = y0 > y1 ? x0 : x1, xLow = y0 > y1 ? x1 : x0;
    // v is the change of radius per unit of height, and apex is the height at which the extended
    // line meets the axis. From (2, 10) to (5, 16), v = 3 / 6 = 0.5 and apex = -(2 - 5) / 0.5 = 6.
    // The last Cone argument is 0 here because x grows upwards; it is 1 when x shrinks.
    const double v = (xHigh - xLow) / (zHigh - zLow);
    const double apex = -(xLow - zLow * v) / v;
    AddRecord(std::unique_ptr<SweepDist::Werkzeug>(new SweepDist::Cone(apex, std::fabs(v), v <= 0.0 ? 1 : 0)),
              zLow, zHigh);
}

void ToolCreator::ContourToToolConverter::Visit(const cadcam::qn2dCurve<double>&)
{
    // Throwing ends the whole conversion, so no tool is returned with a gap where the curve was.
    throw misc::qnException(
        0, misc::MakeErrorMessage("Ardeval::SweepDistAdapter::ToolCreator::ContourToToolConverter::Visit",
                                  misc::qnstring(L"Curves are not supported in SweepDist")));
}

void ToolCreator::ContourToToolConverter::Visit(const cadcam::qn2dPolyLine<double>& polyLine)
{
    const auto& points = polyLine.GetPoints();
    // Writing k + 1 < size keeps the unsigned arithmetic from wrapping on an empty list; fewer
    // than two points add nothing.
    for (std::size_t k = 0; k + 1 < points.size(); ++k)
        AddLine(points[k].x, points[k].y, points[k + 1].x, points[k + 1].y);
}

void ToolCreator::ContourToToolConverter::Visit(const cadcam::qn2dClosedContour<double>& closedContour)
{
    // The cast selects the overload for plain contours. Without it the call would resolve to this
    // method again and never end.
    Visit(static_cast<const Contour&>(closedContour));
}

void ToolCreator::ContourToToolConverter::Visit(const Contour& contour)
{
    // Each geometry calls back the Visit for its own type, so contours nested in contours are
    // unfolded too.
    for (const Contour::GeometryPointer& geometry : contour)
        geometry->AcceptVisitor(*this);
}

void ToolCreator::ContourToToolConverter::Visit(const cadcam::qn2dArc<double>& arc)
{
    const cadcam::qnTPoint2d<double>& c = arc.GetCenter();
    const double r = arc.GetRadius();
    const double y0 = arc.GetStartPoint().y, y1 = arc.GetEndPoint().y;
    std::unique_ptr<SweepDist::Werkzeug> shape;
    // A centre on the axis sweeps a sphere, any other centre a torus whose ring radius is the
    // distance to the axis. The last argument is the lowest height of the full shape: centre (0,
    // 5) with r = 5 gives Kugel(5, 0), centre (8, 2) with r = 2 gives Torus(8, 2, 0).
    if (std::fabs(c.x) < 1e-10)
        shape.reset(new SweepDist::Kugel(r, c.y - r));
    else
        shape.reset(new SweepDist::Torus(std::fabs(c.x), r, c.y - r));
    // The end points span the full height only because the arc was split to be monotone in y.
    AddRecord(std::move(shape), std::min(y0, y1), std::max(y0, y1));
}

void ToolCreator::ContourToToolConverter::Visit(const cadcam::qn2dLine<double>& line)
{
    AddLine(line.GetStartPoint().x, line.GetStartPoint().y, line.GetEndPoint().x, line.GetEndPoint().y);
}

void ToolCreator::ContourToToolConverter::Visit(const cadcam::qn2dPoint<double>&) {}

// The result is never null. When no element removes material, the contour stays empty and the tool
// has no slices.
std::unique_ptr<SweepDist::KombiniertesWerkzeug>
ToolCreator::CreateTool(const qnvTool& tool, const qnvAdditionalToolData& data,
                        const ArdevalUtil::qnvToolBehavior& behavior)
{
    Contour contour;
    for (std::int32_t type = 1; type <= 4; ++type)
    {
        if (!ArdevalUtil::qnvToolBehavior::GetToolElementBehavior(behavior, type)->RemovesMaterial)
            continue;
        QNV_DEBUG_LINE(kAdding[type - 1]);
        for (const qnvToolElementPointer& element : tool.ElementsOfType(type))
        {
            Contour profile;
            data.GetToolElementProfileData(element->GetElementId()).GetContour(profile);
            for (const Contour::GeometryPointer& geometry : profile)
                contour.AddGeometry(geometry);
        }
    }
    if (!contour.empty())
    {
        cadcam::CutContourAtYAxis(contour);
        ExtractYMonotoneProfile(contour);
    }
    ContourToToolConverter converter;
    return converter.Convert(contour);
}

namespace
{
// Only the two linear trace kinds set motion. For helix, thread and other traces it stays null,
// which callers read as not supported.
class LinearTraceMotion final : public qnvToolTraceVisitor
{
public:
    void Visit(const qnvGrindingThreadToolTrace&) override {}
    void Visit(const qnvSweepHelixToolTrace&) override {}
    void Visit(const qnvTwoPointHelixToolTrace&) override {}
    void Visit(const qnvThreadToolTrace&) override {}
    void Visit(const qnvRevolvedLinearToolTrace& trace) override { Create(trace); }
    void Visit(const qnvGeneralLinearToolTrace& trace) override { Create(trace); }
    void Visit(const qnvToolTrace&) override {}

    std::unique_ptr<SweepDist::Bewegung> motion;

private:
    void Create(const qnvToolTrace& trace)
    {
        const qnvToolTrace::Frame start = trace.GetStartFrame(), end = trace.GetEndFrame();
        const qnvToolTrace::Point up(0.0f, 0.0f, 1.0f);
        // The tool axis is the local z direction turned by the frame's orientation, taken at both
        // ends because the tool may tilt during the move.
        const qnvToolTrace::Point a0 = MATH::Quaternion<float>::Rotate(start.orientation, up);
        const qnvToolTrace::Point a1 = MATH::Quaternion<float>::Rotate(end.orientation, up);
        const double p0[3] = {start.position.x, start.position.y, start.position.z};
        const double p1[3] = {end.position.x, end.position.y, end.position.z};
        const double d0[3] = {a0.x, a0.y, a0.z};
        const double d1[3] = {a1.x, a1.y, a1.z};
        // Only the setting 1 selects mode 1; any other value falls back to 0.
        const int interpolation = qnvEngineDebug::GetInstance()->m_SweepDistInterpolation.value == 1 ? 1 : 0;
        motion.reset(new SweepDist::Bewegung(p0, d0, p1, d1, interpolation));
    }
};
} // namespace

std::unique_ptr<SweepDist::Bewegung> MotionCreator::CreateMotion(const qnvToolTrace& trace)
{
    LinearTraceMotion visitor;
    trace.Accept(visitor);
    // A member of a local object is not moved implicitly, so the unique_ptr needs the explicit
    // move.
    return std::move(visitor.motion);
}

MotionCreator::ToolTraceVisitor::ToolTraceVisitor() = default;

MotionCreator::ToolTraceVisitor::~ToolTraceVisitor() = default;

// Builds the entry on first request and returns null if the index is out of range or the move has
// no usable motion or tool. Since m_entries may grow here, the pointer should not be kept across
// later calls.
const MotionCreator::ToolTraceVisitor::Entry*
MotionCreator::ToolTraceVisitor::GetEntry(qnvMoveListView& moves, std::int32_t moveIndex)
{
    if (moveIndex < 0 || moveIndex >= moves.GetLocal().GetMoveList().GetMoveCount())
        return nullptr;
    if (m_entries.size() <= std::size_t(moveIndex))
        m_entries.resize(std::size_t(moveIndex) + 1);
    Entry& entry = m_entries[std::size_t(moveIndex)];
    if (!entry.built)
    {
        const qnvToolMove& move = moves.GetMoveCached(moveIndex);
        const qnvSimulationList& list = moves.GetSimulationList();
        const std::int64_t toolIndex = move.GetParameters().toolIdx;
        std::unique_ptr<SweepDist::Bewegung> motion;
        std::unique_ptr<SweepDist::KombiniertesWerkzeug> tool;
        // A move without a trace or with an invalid tool index still ends up marked as built with
        // both parts null, so it is not examined again on each query.
        if (move.GetTrace() != nullptr && toolIndex >= 0 && std::uint64_t(toolIndex) < list.tools.GetCount())
        {
            motion = CreateMotion(*move.GetTrace());
            if (motion)
            {
                const qnvTool& engineTool = list.tools.GetToolEntryOfMove(move.GetParameters());
                tool = ToolCreator::CreateTool(
                    engineTool, list.additionalToolData,
                    list.additionalToolData.GetToolBehavior(std::uint64_t(moveIndex), engineTool.uniqueId));
            }
        }
        // Built before the mark: a failure leaves the entry to try again.
        entry.motion = std::move(motion);
        entry.tool = std::move(tool);
        entry.built = true;
    }
    return entry.motion && entry.tool ? &entry : nullptr;
}

void MotionCreator::ToolTraceVisitor::Prepare(qnvMoveListView& moves, std::int32_t moveIndex)
{
    // Fills the entry that GetPreparedNearestSweptSurface later reads. Nothing here locks
    // m_entries, so preparation must not overlap with queries on other threads.
    GetEntry(moves, moveIndex);
}

bool MotionCreator::ToolTraceVisitor::GetNearestSweptSurface(qnvMoveListView& moves, std::int32_t moveIndex,
                                                             const double* point, const double* direction,
                                                             double bound, double& parameter,
                                                             double& distance, double* normal,
                                                             double* surfacePoint, int& element)
{
    // The result can be ignored, because the prepared query checks the index and both pointers
    // itself.
    GetEntry(moves, moveIndex);
    return GetPreparedNearestSweptSurface(moveIndex, point, direction, bound, parameter, distance, normal,
                                          surfacePoint, element);
}

bool MotionCreator::ToolTraceVisitor::GetPreparedNearestSweptSurface(
    std::int32_t moveIndex, const double* point, const double* direction, double bound, double& parameter,
    double& distance, double* normal, double* surfacePoint, int& element) const
{
    // m_calls counts each call, m_queries only those that reach the distance computation. Relaxed
    // order is enough, as no other data depends on the counters.
    m_calls.fetch_add(1, std::memory_order_relaxed);
    if (moveIndex < 0 || std::size_t(moveIndex) >= m_entries.size())
        return false;
    const Entry& entry = m_entries[std::size_t(moveIndex)];
    if (!entry.motion || !entry.tool)
        return false;
    m_queries.fetch_add(1, std::memory_order_relaxed);
    double lambda = 0.0, found = 0.0, n[3], p[3];
    // Results go into locals first, so a negative return leaves the caller's outputs untouched.
    if (entry.motion->minimaler_abstand(*entry.tool, point, direction, bound, lambda, found, n, p) < 0)
        return false;
    parameter = lambda;
    distance = found;
    for (int k = 0; k < 3; ++k)
    {
        normal[k] = n[k];
        surfacePoint[k] = p[k];
    }
    // The slices carry no element id once the parts are merged, so a hit reports -1.
    element = -1;
    return true;
}
} // namespace SweepDistAdapter
} // namespace Ardeval
