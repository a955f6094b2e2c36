/*
 * Turns machine moves into tool traces, and tool traces into linear pieces. A move is dispatched
 * to fill one of the creator's trace members, and a reference to that member is returned. For the
 * conversion, a trace is dispatched to a converter that appends pieces to a sink: straight kinds
 * give a single piece, helixes a chain of chords, and threads either one standing piece per pitch
 * or arcs of a quarter turn. The threads check their piece count before their loops start. The
 * return value is the chord tolerance used for a helix and 0 for the other kinds.
 */
#include <qnArdevalCore/tooltrace/qnvToolTraceCreator.h>

#include "ToolTraceFrames.h"

#include <qnArdevalCore/diagnostics/qnMemoryStatus.h>
#include <qnArdevalCore/stock/qnvWorkpiece.h>
#include <qnArdevalCore/tooltrace/qnvCircleInterpolation.h>
#include <qnArdevalCore/turning/qnvTurningTransformations.h>

#include <qnArdevalUtil/qnMove.h>

#include <misc/qnException.h>

#include <algorithm>
#include <cmath>

namespace Ardeval
{
namespace ToolTraceUtil
{
namespace turning = qnvTurningTransformations;
using Frame = qnvToolTrace::Frame;
using Point = qnvToolTrace::Point;
using Quaternion = qnvToolTrace::Quaternion;

// The result refers to a member of this creator, so it must not outlive the creator, and the next
// move of the same kind overwrites it.
const qnvToolTrace& Creator::CreateFromMove(const ArdevalUtil::qnMove& move)
{
    struct Dispatcher : ArdevalUtil::qnMoveVisitor
    {
        explicit Dispatcher(Creator& creator_) : creator(creator_) {}
        void Visit(const ArdevalUtil::qnCircularSweepMove& m) override
        {
            qnvSweepHelixToolTrace& t = creator.m_sweepHelix;
            t.SetStartFrame(m.GetStart());
            t.SetCenter(m.GetCenter());
            t.SetNormal(m.GetNormal());
            // No end frame is stored; the trace derives it from these three values when asked.
            t.SetSweep(m.GetSweepAngle(), m.GetHeightChange(), m.GetRadiusChange());
            result = &t;
        }
        void Visit(const ArdevalUtil::qnCircularMove& m) override
        {
            qnvTwoPointHelixToolTrace& t = creator.m_twoPointHelix;
            t.SetStartFrame(m.GetStart());
            t.SetEndFrame(m.GetEnd());
            t.SetCenter(m.GetCenter());
            t.SetNormal(m.GetNormal());
            result = &t;
        }
        void Visit(const ArdevalUtil::qnLinearMove& m) override
        {
            creator.m_generalLinear.SetFrames(m.GetStart(), m.GetEnd());
            result = &creator.m_generalLinear;
        }
        // Leaves the result null, which is reported as an unknown type after the dispatch.
        void Visit(const ArdevalUtil::qnMove&) override {}

        Creator& creator;
        const qnvToolTrace* result = nullptr;
    };
    Dispatcher dispatcher(*this);
    move.Accept(dispatcher);
    if (dispatcher.result == nullptr)
        throw misc::qnException(0, misc::MakeErrorMessage("Ardeval::ToolTraceUtil::Creator::CreateFromMove",
                                                          L"Unknown type with base qnMove found!"));
    return *dispatcher.result;
}

namespace
{
// Appends the chords of a set-up interpolation.
void AppendSteps(qnvCircleInterpolation& arc, qnvLinearPieceSink& pieces)
{
    Frame from, to;
    // The frames are used only after a step has been delivered; the call that returns false adds
    // no piece.
    while (arc.GetNextStep(from, to))
        pieces.Append(qnvGeneralLinearToolTrace(from, to));
}

// Keeps a reference, so the vector must outlive the sink.
class VectorSink final : public qnvLinearPieceSink
{
public:
    explicit VectorSink(std::vector<qnvGeneralLinearToolTrace>& pieces) : m_pieces(pieces) {}
    void Append(const qnvGeneralLinearToolTrace& piece) override { m_pieces.push_back(piece); }

private:
    std::vector<qnvGeneralLinearToolTrace>& m_pieces;
};

// Below this many pieces the memory is not worth asking about.
constexpr double kPiecesWithoutMemoryCheck = double(std::uint64_t(1) << 20);
} // namespace

// The count comes as a double so that a huge or infinite value can be refused before it is
// converted to an integer type, where it might not fit.
void CheckLinearPieceCount(double count)
{
    // NaN fails the test too.
    if (!(count <= double(kMaxLinearPieces)))
        throw misc::qnException(
            0, misc::MakeErrorMessage("Ardeval::ToolTraceUtil::ConvertToGeneralLinearToolTrace",
                                      L"The move cannot be split into at most 16777216 linear pieces!"));
    // Memory is asked about only above 2^20 = 1048576 pieces. The conversion to an integer is in
    // range, since larger counts were refused above.
    if (count > kPiecesWithoutMemoryCheck &&
        CheckPageFileMemory(std::uint64_t(count) * sizeof(qnvGeneralLinearToolTrace),
                            qnvWorkpiece::kMemoryThresholdPercent) != 0)
        throw misc::qnException(
            0, misc::MakeErrorMessage("Ardeval::ToolTraceUtil::ConvertToGeneralLinearToolTrace",
                                      L"Not enough main memory for the linear pieces of the move!"));
}

// The smaller of a tenth of the precision and a ten-thousandth of the longest field side. With
// precision 0.01 and length 5 these are 0.001 and 0.0005, so 0.0005 is used.
float qnvToolTraceUtilityTraceConverter::ChordTolerance() const
{
    return std::min(m_stock->GetPrecision() / 10.0f, 1e-4f * m_stock->GetMaxFieldLength());
}

void qnvToolTraceUtilityTraceConverter::Visit(const qnvGeneralLinearToolTrace& trace)
{
    m_pieces->Append(trace);
}

void qnvToolTraceUtilityTraceConverter::Visit(const qnvGrindingThreadToolTrace& trace)
{
    m_pieces->Append(qnvGeneralLinearToolTrace(trace.GetStartFrame(), trace.GetEndFrame()));
}

// The pieces need full frames, so each direction becomes an orientation with spin 0.
void qnvToolTraceUtilityTraceConverter::Visit(const qnvRevolvedLinearToolTrace& trace)
{
    m_pieces->Append(qnvGeneralLinearToolTrace(trace.GetStartFrame(), trace.GetEndFrame()));
}

void qnvToolTraceUtilityTraceConverter::Visit(const qnvTwoPointHelixToolTrace& trace)
{
    // This value also goes out through m_tolerance, but only once all chords are appended, so an
    // exception leaves the caller's value as it was.
    const float tolerance = ChordTolerance();
    qnvCircleInterpolation arc;
    arc.Init(0.0f, trace.GetStartFrame(), trace.GetEndFrame(), trace.GetCenter(), trace.GetNormal(),
             tolerance, 1.0f);
    AppendSteps(arc, *m_pieces);
    *m_tolerance = tolerance;
}

void qnvToolTraceUtilityTraceConverter::Visit(const qnvSweepHelixToolTrace& trace)
{
    const float tolerance = ChordTolerance();
    // InitSweep gets a local copy of the normal, so the const trace stays unchanged.
    Point normal = trace.GetNormal();
    qnvCircleInterpolation arc;
    arc.InitSweep(0.0f, trace.GetStartFrame(), trace.GetEndFrame(), trace.GetSweepAngle(), trace.GetCenter(),
                  normal, tolerance, 1.0f);
    AppendSteps(arc, *m_pieces);
    *m_tolerance = tolerance;
}

// The zero pitch test has to come first, because both other branches divide by the pitch or a part
// of it. That branch takes the frames without phase, as a straight move has no turning.
void qnvToolTraceUtilityTraceConverter::Visit(const qnvThreadToolTrace& trace)
{
    // A zero pitch is a straight move, with or without the helix flag: one
    // position per pitch would never end.
    if (trace.HasZeroPitch())
        m_pieces->Append(
            qnvGeneralLinearToolTrace(trace.GetStoredStartFrame(), trace.GetUnrotatedEndFrame()));
    else if (trace.IsNotAHelix())
        ConvertPointThread(trace);
    else
        ConvertHelixThread(trace);
}

void qnvToolTraceUtilityTraceConverter::Visit(const qnvToolTrace&)
{
    throw misc::qnException(0, L"Unknown toolTrace in ConvertToGeneralLinearToolTrace!");
}

// Appends one piece with equal start and end at each place offset + k * pitch along the straight
// line between the unturned ends. With distance 10, pitch 4 and offset 1 these places are 1, 5 and
// 9.
void qnvToolTraceUtilityTraceConverter::ConvertPointThread(const qnvThreadToolTrace& trace)
{
    const Frame start = trace.GetStoredStartFrame();
    const Frame end = trace.GetUnrotatedEndFrame();
    const float distance = (end.position - start.position).GetLength();
    const float pitch = std::fabs(trace.GetPitch());
    float offset = trace.GetOffset();
    // A move without length has room for one position at most, and only if the offset is 0 too.
    // Leaving here also keeps e / distance from dividing by zero.
    if (distance <= 1e-6f)
    {
        if (std::fabs(offset) <= 1e-6f)
            m_pieces->Append(qnvGeneralLinearToolTrace(start, start));
        return;
    }
    // Into [-1e-6, pitch - 1e-6).
    offset = std::fmod(offset, pitch);
    // fmod keeps the sign of the offset: -1 with pitch 4 stays -1 and becomes 3 here.
    if (offset < -1e-6f)
        offset += pitch;
    // An offset that rounding has left just short of a whole pitch drops to about 0, so the
    // position at the start is not lost.
    if (offset >= pitch - 1e-6f)
        offset -= pitch;
    // One more than the float steps can reach.
    CheckLinearPieceCount(std::floor((double(distance) + 1e-6 - double(offset)) / double(pitch)) + 2.0);
    // The loop has no limit of its own and ends by the break. A float holds every integer up to
    // 2^24 exactly, so k loses nothing in the conversion within the permitted count.
    for (int k = 0;; ++k)
    {
        // Computed from k each time rather than summed up, so rounding errors do not grow along
        // the thread.
        const float e = offset + static_cast<float>(k) * pitch;
        // The small allowance keeps a position that falls on the end of the move. Written as a
        // negation, the test also stops on NaN.
        if (!(e <= distance + 1e-6f))
            break;
        const Frame at = BlendTraceFrames(start, end, e / distance);
        m_pieces->Append(qnvGeneralLinearToolTrace(at, at));
    }
}

// Walks the thread in the turning system, where the axis is X: first as many whole quarter turns
// as fit, then an arc to the end for what remains. Each piece is brought back to the original
// system before it is appended.
void qnvToolTraceUtilityTraceConverter::ConvertHelixThread(const qnvThreadToolTrace& trace)
{
    const int axis = m_turningAxis;
    // These two frames include the phase turn and give the directions around the axis. The two
    // points below leave it out, so the distance between them is the plain travel.
    const Frame a = turning::TransformFrameToTurningSystem(trace.GetStartFrame(), axis);
    const Frame b = turning::TransformFrameToTurningSystem(trace.GetEndFrame(), axis);
    const Point p0 = turning::Transform_To_TurningAxisIsX_System(trace.GetStoredStartFrame().position, axis);
    const Point p1 = turning::Transform_To_TurningAxisIsX_System(trace.GetUnrotatedEndFrame().position, axis);
    const float startRadius = std::sqrt(a.position.y * a.position.y + a.position.z * a.position.z);
    // Every quarter would be refused for it; refuse the whole thread alike.
    if (startRadius <= 1e-6f)
        throw misc::qnException(0, L"Can't simulate arcmove with endpoint on rotation-axis!");
    const bool positive = trace.HasNonNegativePitch();
    // The radial directions of the quarter turns, about +X in the pitch's sense.
    float dy[4], dz[4];
    dy[0] = a.position.y / startRadius;
    dz[0] = a.position.z / startRadius;
    // Each direction is the one before turned by 90 degrees, by swapping the coordinates and one
    // sign, so no sine or cosine rounding comes in. For a positive pitch, (1, 0) is followed by
    // (0, 1), (-1, 0) and (0, -1).
    for (int k = 1; k < 4; ++k)
    {
        dy[k] = positive ? -dz[k - 1] : dz[k - 1];
        dz[k] = positive ? dy[k - 1] : -dy[k - 1];
    }
    const Quaternion quarter = Quaternion::FromAxisAngle(positive ? 90.0f : -90.0f, 1.0f, 0.0f, 0.0f);
    // The normal is reversed along with the pitch, so that the arcs run in the same sense as the
    // quarter rotation.
    const Point normal = positive ? Point(1.0f, 0.0f, 0.0f) : Point(-1.0f, -0.0f, -0.0f);
    const Point origin(0.0f, 0.0f, 0.0f);
    const float endRadius = std::sqrt(p1.y * p1.y + p1.z * p1.z);
    const float travel = (p1 - p0).GetLength();
    // Not zero here, because Visit sends zero pitches down another branch.
    const float quarterLength = std::fabs(trace.GetPitch()) * 0.25f;
    const float quarters = travel / quarterLength;
    // A quarter takes 30 or 31 chords of 3 degrees; the rest of one more
    // quarter at most. Checked before the count becomes an int.
    CheckLinearPieceCount(31.0 * (double(quarters) + 2.0));
    // Counts the points at quarter ends including the start, so one less than this is the number
    // of full quarters. With pitch 4 and travel 10.6 a quarter is 1 long, count is 11 and ten arcs
    // follow.
    const int count = static_cast<int>(quarters) + 1;
    // Both steps share out the change from start to end in proportion to the travel. Without any
    // travel the division would be 0 / 0; the loop below then makes no arc.
    const float axialStep = travel > 0.0f ? (p1.x - p0.x) * quarterLength / travel : 0.0f;
    const float radialStep = travel > 0.0f ? (endRadius - startRadius) * quarterLength / travel : 0.0f;

    const auto appendArc = [&](const Frame& from, const Frame& to)
    {
        qnvCircleInterpolation arc;
        // The tolerance of 0 and the step of 3 degrees are what the piece count above relies on.
        arc.Init(0.0f, from, to, origin, normal, 0.0f, 3.0f);
        Frame f, t;
        while (arc.GetNextStep(f, t))
        {
            qnvGeneralLinearToolTrace piece(f, t);
            turning::Transform_From_TurningAxisIsX_System(piece, axis);
            m_pieces->Append(piece);
        }
    };

    Frame current = a;
    for (int i = 1; i < count; ++i)
    {
        const float radius = startRadius + static_cast<float>(i) * radialStep;
        // The position is taken from the start with i steps, and its direction repeats every four
        // quarters. The orientation is instead turned on from the previous frame.
        const Frame next(
            Point(p0.x + static_cast<float>(i) * axialStep, dy[i % 4] * radius, dz[i % 4] * radius),
            Quaternion::MultiplyNormalized(quarter, current.orientation));
        appendArc(current, next);
        current = next;
    }
    // The rest of a quarter, when both position and orientation still have to turn.
    const float by = b.position.y, bz = b.position.z;
    // An end on the axis has no direction to turn to and would divide by zero below. The full
    // quarters are already appended by then.
    if (by == 0.0f && bz == 0.0f)
        return;
    const float bRadius = std::sqrt(by * by + bz * bz);
    const int last = (count - 1) % 4;
    // The sine of the angle from the last quarter's direction to the end's direction, positive in
    // the positive pitch's sense. From (1, 0) to (0.866, 0.5), which is 30 degrees, it is 0.5.
    const float positionTurn = dy[last] * (bz / bRadius) - dz[last] * (by / bRadius);
    const Quaternion remaining =
        Quaternion::MultiplyNormalized(b.orientation, current.orientation.Conjugate());
    // A turn about X by an angle moves +Z to y = -sin, so the negated y is again a sine and can be
    // compared like positionTurn.
    const float orientationTurn = -Quaternion::Rotate(remaining, Point(0.0f, 0.0f, 1.0f)).y;
    // A remainder that is almost nothing, or that points against the pitch, adds no arc.
    if (positive ? (positionTurn > 1e-5f && orientationTurn > 1e-5f)
                 : (positionTurn < -1e-5f && orientationTurn < -1e-5f))
        appendArc(current, b);
}

float ConvertToGeneralLinearToolTrace(const qnvToolTrace& trace,
                                      std::vector<qnvGeneralLinearToolTrace>& pieces, qnvWorkpiece& stock,
                                      int turningAxis)
{
    // Earlier contents are dropped before the conversion starts, so after an exception the vector
    // holds only pieces of this trace.
    pieces.clear();
    VectorSink sink(pieces);
    return ConvertToGeneralLinearToolTrace(trace, sink, stock, turningAxis);
}

// Appends to whatever the sink already has.
float ConvertToGeneralLinearToolTrace(const qnvToolTrace& trace, qnvLinearPieceSink& pieces,
                                      qnvWorkpiece& stock, int turningAxis)
{
    // Stays 0 unless a helix overload writes to it through the converter.
    float tolerance = 0.0f;
    qnvToolTraceUtilityTraceConverter converter(pieces, tolerance, stock, turningAxis);
    trace.Accept(converter);
    return tolerance;
}
} // namespace ToolTraceUtil
} // namespace Ardeval
