// The replay of the cutting moves.
#include <qnArdevalCore/recording/qnvBinPlayer.h>

#include <qnArdevalCore/diagnostics/qnvEngineLog.h>
#include <qnArdevalCore/engine/qnvEngine.h>
#include <qnArdevalCore/persistence/qnvBinLogStreams.h>

#include <cadcam/qncadcamException.h>
#include <misc/qnException.h>
#include <moves/qnBinBasicTypes.h>

#include <boost/format.hpp>

#include <cmath>
#include <string>

namespace Ardeval
{
namespace
{
// Formats in narrow characters and converts once at the end. boost::format throws if its arguments
// don't match the placeholders, so a new placeholder needs its value in the same edit.
misc::qnstring WideCuts(const boost::format& text)
{
    return misc::qnstring(text.str());
}

// Reads the status at the moment it is called, so it belongs after the engine call whose outcome
// it reports. The cast makes the number unsigned: a status of -1 would print as 4294967295.
misc::qnstring Status(qnvEngine& engine)
{
    return misc::qnstring(L" returned ") +
           misc::qnstring(std::to_wstring(static_cast<std::uint32_t>(engine.GetStatusValue())));
}

// Rejects NaN only; infinities pass. The throw unwinds out of the replay step, so callers run it
// before they hand the value to the engine.
void CheckPlayable(float value)
{
    if (std::isnan(value))
        throw misc::qnException(0, misc::qnstring(L"Attempted to play an invalid number from the VLB log: ") +
                                       misc::FloatToString(value, 0));
}

// The rotation that turns +Z onto the tool axis of an older record.
MATH::Quaternion<float> OrientationFromAxis(float x, float y, float z)
{
    // A null vector has no direction, and the division by length below would turn it into NaN
    // components.
    if (x == 0.0f && y == 0.0f && z == 0.0f)
        throw qncadcamException(cadcam::kCantNormalizeNullVector);
    const float length = std::sqrt(x * x + y * y + z * z);
    x /= length;
    y /= length;
    z /= length;
    // On the Z axis itself the rotation axis used further down, (-y, x, 0), has zero length, so
    // both poles get fixed answers. Components are ordered w, x, y, z: here the identity, and for
    // -Z a half turn about X.
    if (z == 1.0f)
        return MATH::Quaternion<float>(1, 0, 0, 0);
    if (z == -1.0f)
        return MATH::Quaternion<float>(0, 1, 0, 0);
    // Takes the angle between +Z and the tool axis, then halves it for the quaternion. For the
    // axis (1, 0, 0), z is 0, degrees is 90, half is about 0.785 rad, and w and s are both about
    // 0.7071. The result (0.7071, 0, 0.7071, 0) is a quarter turn about +Y, which carries +Z onto
    // +X.
    const double degrees = std::acos(double(z)) * 180.0 / 3.14159265358979323846;
    const double half = degrees * 3.14159265358979323846 / 360.0;
    const float w = float(std::cos(half));
    const float axisLength = std::sqrt(y * y + x * x);
    // The next step divides by axisLength, so a nearly zero value must not get that far.
    if (axisLength <= 1e-5f)
        return w >= 0 ? MATH::Quaternion<float>(1, 0, 0, 0) : MATH::Quaternion<float>(0, 1, 0, 0);
    const float s = float(std::sin(half)) / axisLength;
    // The rotation axis is the cross product of +Z and the tool axis. It lies in the XY plane,
    // hence the zero z component.
    return MATH::Quaternion<float>(w, -y * s, x * s, 0.0f);
}
} // namespace

qnvBinPlayer::Frame qnvBinPlayer::ReadPosition()
{
    return m_input->ReadToolPosition();
}

// For records that store coordinates as floats. ReadPoint reads doubles instead, and swapping the
// two would misplace everything read afterwards.
qnvBinPlayer::Point3f qnvBinPlayer::ReadFloatPoint(misc::qnBIBasicTypes& in)
{
    float x = 0, y = 0, z = 0;
    in.ReadFloat(x);
    in.ReadFloat(y);
    in.ReadFloat(z);
    return Point3f(x, y, z);
}

// Gives back each coordinate twice: the doubles stay in the caller's array for the trace text, and
// the returned point is narrowed to float for the engine.
qnvBinPlayer::Point3f qnvBinPlayer::ReadPoint(double (&value)[3])
{
    for (double& v : value)
        m_basic->ReadDouble(v);
    return Point3f(float(value[0]), float(value[1]), float(value[2]));
}

void qnvBinPlayer::Cut_Deserialize(bool buffered)
{
    // Start and end are read in separate statements because the record stores them in this order.
    // As two arguments of one call, their evaluation order would be unspecified.
    const Frame start = ReadPosition();
    const Frame end = ReadPosition();
    if (buffered)
    {
        m_engine.BufferedCut(start, end);
        m_trace = misc::qnstring(L"BufferedCut: ") + GetMoveText(start, end);
        return;
    }
    m_engine.Cut(start, end);
    m_trace = misc::qnstring(L"Cut: ") + GetMoveText(start, end) + Status(m_engine);
}

void qnvBinPlayer::OldCut_Deserialize()
{
    // The old record holds four points: start position, end position, start axis, end axis. The
    // axes become rotations, and a null axis throws before the engine cuts anything.
    double values[4][3];
    Point3f points[4];
    for (int k = 0; k < 4; ++k)
        points[k] = ReadPoint(values[k]);
    const Frame start(points[0], OrientationFromAxis(points[2].x, points[2].y, points[2].z));
    const Frame end(points[1], OrientationFromAxis(points[3].x, points[3].y, points[3].z));
    m_engine.Cut(start, end);
    m_trace = misc::qnstring(L"Cut: ") + GetMoveText(start, end) + Status(m_engine);
}

void qnvBinPlayer::WireCut_Deserialize()
{
    // The twelve doubles are read and dropped, one over the other, so that the stream ends up
    // behind this record. The engine is not called.
    double value = 0;
    for (int k = 0; k < 12; ++k)
        m_basic->ReadDouble(value);
    QNV_DEBUG_LINE(L"Warning: wire-cut method no longer exists in ardeval-interface!");
    m_trace = L"WireCut(startXYZ, endXYZ, startUV, endUV)";
}

void qnvBinPlayer::CircularCut_Deserialize(bool buffered)
{
    const Frame start = ReadPosition();
    const Frame end = ReadPosition();
    // Kept as doubles for GetArcMoveText, while the engine receives the float points c and n.
    double center[3], normal[3];
    const Point3f c = ReadPoint(center);
    const Point3f n = ReadPoint(normal);
    if (buffered)
    {
        m_engine.BufferedCircularCut(start, end, c, n);
        m_trace = misc::qnstring(L"BufferedCircularCut: ") + GetArcMoveText(start, end, center, normal);
        return;
    }
    m_engine.CircularCut(start, end, c, n);
    m_trace = misc::qnstring(L"CircularCut: ") + GetArcMoveText(start, end, center, normal) + Status(m_engine);
}

void qnvBinPlayer::CircularSweepCut_Deserialize(bool buffered)
{
    const Frame start = ReadPosition();
    float sweepAngle = 0, heightChange = 0, radiusChange = 0;
    // The record puts the sweep angle before the centre and the normal, and the height and radius
    // changes after them, so these reads can't be grouped by type.
    m_basic->ReadFloat(sweepAngle);
    double center[3], normal[3];
    const Point3f c = ReadPoint(center);
    const Point3f n = ReadPoint(normal);
    m_basic->ReadFloat(heightChange);
    m_basic->ReadFloat(radiusChange);
    // Checked once the whole record has been read and before either engine call, so a NaN stops
    // the step with no cut made and m_trace unchanged.
    CheckPlayable(sweepAngle);
    CheckPlayable(heightChange);
    CheckPlayable(radiusChange);
    const misc::qnstring sweep =
        WideCuts(boost::format(", sweepAngle(%1.4f), center(%f/%f/%f), normal(%f/%f/%f))") % sweepAngle % c.x % c.y %
             c.z % n.x % n.y % n.z);
    if (buffered)
    {
        m_engine.BufferedCircularSweepCut(start, sweepAngle, c, n, heightChange, radiusChange);
        m_trace = misc::qnstring(L"BufferedCircularSweepCut() from ") + GetToolPositionText(start) + sweep;
        return;
    }
    m_engine.CircularSweepCut(start, sweepAngle, c, n, heightChange, radiusChange);
    m_trace = misc::qnstring(L"CircularSweepCut() from ") + GetToolPositionText(start) + sweep + Status(m_engine);
}

void qnvBinPlayer::ThreadCut_Deserialize(bool buffered)
{
    const Frame start = ReadPosition();
    const Frame end = ReadPosition();
    // These values follow both positions in the record, in the order pitch, start offset, helix
    // flag.
    float pitch = 0, startOffset = 0;
    bool helix = false;
    m_basic->ReadFloat(pitch);
    m_basic->ReadFloat(startOffset);
    m_basic->ReadBool(helix);
    const misc::qnstring thread =
        WideCuts(boost::format("(pitch %f, startOffset %f, helix %d") % pitch % startOffset % (helix ? 1 : 0));
    if (buffered)
    {
        m_engine.BufferedThreadCut(start, end, pitch, startOffset, helix);
        m_trace = misc::qnstring(L"BufferedThreadCut() ") + GetMoveText(start, end) + thread + Status(m_engine);
        return;
    }
    m_engine.ThreadCut(start, end, pitch, startOffset, helix);
    m_trace = misc::qnstring(L"ThreadCut() ") + GetMoveText(start, end) + thread;
}

void qnvBinPlayer::GrindingThreadCut_Deserialize(bool buffered)
{
    const Frame start = ReadPosition();
    const Frame end = ReadPosition();
    if (buffered)
    {
        // Uses the overload that takes just the two positions, as this record carries no pitch,
        // offset or helix flag. The trace has the same prefix as in ThreadCut_Deserialize, without
        // the bracketed thread values.
        m_engine.BufferedThreadCut(start, end);
        m_trace = misc::qnstring(L"BufferedThreadCut() ") + GetMoveText(start, end);
        return;
    }
    m_engine.ThreadCut(start, end);
    m_trace = misc::qnstring(L"ThreadCut() ") + GetMoveText(start, end);
}
} // namespace Ardeval
