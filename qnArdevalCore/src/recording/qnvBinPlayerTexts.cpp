// The trace texts of the replay and the player's debug listeners.
#include <qnArdevalCore/recording/qnvBinPlayer.h>
#include <qnArdevalCore/recording/qnvReplayListeners.h>

#include <qnArdevalCore/diagnostics/qnvEngineLog.h>

#include <qnArdevalUtil/qnMove.h>

#include <misc/qnstring.h>

#include <boost/format.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>

namespace Ardeval
{
namespace
{
misc::qnstring Wide(const boost::format& text)
{
    return misc::qnstring(text.str());
}

// Appends the float as "%f" writes it: six decimals of the exact binary
// value, ties to even. Below 2^32 in integer arithmetic (every replayed cut
// has fifteen of them in its text); beyond, and infinities and NaN, through
// the C library.
void AppendFixed(std::wstring& out, float value)
{
    // Written as a negated comparison because NaN fails every comparison: NaN lands here together
    // with the infinities and magnitudes from 2^32 up.
    if (!(std::fabs(value) < 4294967296.0f))
    {
        // The longest finite text is that of the largest negative float: a sign, 39 digits, the
        // point and six decimals, 47 characters, so 64 is enough.
        char text[64];
        const int n = std::snprintf(text, sizeof text, "%f", double(value));
        // The clamp turns a negative result of snprintf into an empty text and keeps the range
        // inside the buffer.
        out.append(text, text + std::clamp(n, 0, int(sizeof text) - 1));
        return;
    }
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    const int exponent = int((bits >> 23) & 0xffu);
    std::uint64_t mantissa = bits & 0x7fffffu;
    // |value| = mantissa * 2^-shift, shift >= -8 below 2^32.
    int shift = 149;
    // Normal numbers carry an implicit leading bit; zero and subnormals do not and keep the shift
    // of 149. For 1.0f the exponent field is 127, so the mantissa is 2^23 and the shift 23.
    if (exponent != 0)
    {
        mantissa |= 0x800000u;
        shift = 150 - exponent;
    }
    const std::uint64_t scaled = mantissa * 1000000u; // below 2^44
    std::uint64_t micros = 0;
    // Here the value is a whole number of at least 2^23, so nothing is rounded. The largest left
    // shift is 8, which keeps the result below 2^52. From a shift of 64 on, micros stays 0: the
    // value is far below half a millionth, and shifting a 64-bit integer that far is undefined.
    if (shift <= 0)
        micros = scaled << -shift;
    else if (shift < 64)
    {
        micros = scaled >> shift;
        // The bits shifted out decide the rounding. 0.0078125 is 7812.5 millionths, a tie on an
        // even number, and stays 0.007812; 0.0234375 is 23437.5, a tie on an odd one, and becomes
        // 0.023438.
        const std::uint64_t rest = scaled & ((std::uint64_t(1) << shift) - 1);
        const std::uint64_t half = std::uint64_t(1) << (shift - 1);
        if (rest > half || (rest == half && (micros & 1u) != 0))
            ++micros;
    }
    // Taken from the sign bit and not from a comparison, so that negative zero gives "-0.000000"
    // as "%f" does.
    if ((bits >> 31) != 0)
        out += L'-';
    wchar_t digits[24];
    int n = 0;
    // Digits come out lowest first and are appended in reverse below. The test for n == 0 makes a
    // whole part of zero still write one digit.
    for (std::uint64_t whole = micros / 1000000u; n == 0 || whole != 0; whole /= 10u)
        digits[n++] = wchar_t(L'0' + int(whole % 10u));
    while (n > 0)
        out += digits[--n];
    out += L'.';
    std::uint64_t fraction = micros % 1000000u;
    // Filling six places from the right keeps leading zeros: 1050000 millionths leave a fraction
    // of 50000, written as "050000" after "1.".
    for (int k = 5; k >= 0; --k, fraction /= 10u)
        digits[k] = wchar_t(L'0' + int(fraction % 10u));
    out.append(digits, 6);
}

// "(x/y/z),(axis x/axis y/axis z)(angle)".
void AppendPosition(std::wstring& out, const MATH::Frame<float>& position)
{
    using Point3f = cadcam::qnTPoint3d<float>;
    // A turn about the z axis itself does not show in the rotated axis, so the angle follows as a
    // seventh value.
    const Point3f axis = MATH::Quaternion<float>::Rotate(position.orientation, Point3f(0, 0, 1));
    const float angle = MATH::Quaternion<float>::GetAngleAroundZ(position.orientation);
    const float values[7] = {position.position.x, position.position.y, position.position.z, axis.x, axis.y, axis.z,
                             angle};
    // Each entry is the text in front of the value with the same index, so both arrays must keep
    // the same length and order.
    const wchar_t* const before[7] = {L"(", L"/", L"/", L"),(", L"/", L"/", L")("};
    for (int k = 0; k < 7; ++k)
    {
        out += before[k];
        AppendFixed(out, values[k]);
    }
    out += L')';
}
} // namespace

misc::qnstring qnvBinPlayer::GetPointText(const Point3f& point)
{
    misc::qnstring text;
    text += L'(';
    AppendFixed(text, point.x);
    text += L'/';
    AppendFixed(text, point.y);
    text += L'/';
    AppendFixed(text, point.z);
    text += L')';
    return text;
}

misc::qnstring qnvBinPlayer::GetToolPositionText(const Frame& position)
{
    misc::qnstring text;
    AppendPosition(text, position);
    return text;
}

// The length is the straight distance between the two positions. Orientation does not enter it, so
// a move that only turns the tool has length 0.000000.
misc::qnstring qnvBinPlayer::GetMoveText(const Frame& from, const Frame& to)
{
    const float dx = to.position.x - from.position.x;
    const float dy = to.position.y - from.position.y;
    const float dz = to.position.z - from.position.z;
    const float length = std::sqrt(dx * dx + dy * dy + dz * dz);
    misc::qnstring text;
    // 160 is the shortest possible text: fifteen numbers of at least eight characters make 120,
    // and the words and separators 40. Longer numbers let the string grow.
    text.reserve(160);
    text += L"from ";
    AppendPosition(text, from);
    text += L" to ";
    AppendPosition(text, to);
    text += L", length=";
    AppendFixed(text, length);
    return text;
}

// Center and normal are printed from the doubles with nine decimals, while the radii are computed
// from their float copies.
misc::qnstring qnvBinPlayer::GetArcMoveText(const Frame& from, const Frame& to, const double center[3],
                                            const double normal[3])
{
    const Point3f c{float(center[0]), float(center[1]), float(center[2])};
    const Point3f n{float(normal[0]), float(normal[1]), float(normal[2])};
    const auto radius = [&](const Point3f& p)
    {
        const Point3f d = p - c;
        // Removes the part of d along the normal, which leaves the distance from the arc's axis;
        // this holds for a normal of length 1. With center (0,0,0), normal (0,0,1) and point
        // (3,4,7) the rest is (3,4,0) and the radius 5. Start and end get one radius each, so an
        // arc whose ends do not match shows in the trace.
        return (d - n * d.Dot(n)).GetLength();
    };
    return GetMoveText(from, to) +
           Wide(boost::format(", center (%1.9f/%1.9f/%1.9f), normal (%1.9f/%1.9f/%1.9f), radius(%f,%f)") %
                center[0] % center[1] % center[2] % normal[0] % normal[1] % normal[2] % radius(from.position) %
                radius(to.position));
}

// The move's type is found through the visitor: Accept calls back into the dispatcher, whose
// overload replaces the text. If no overload ran, the result would be empty.
misc::qnstring qnvBinPlayer::GetMoveDebugText(const ArdevalUtil::qnMove& move)
{
    class Dispatcher final : public ArdevalUtil::qnMoveVisitor
    {
    public:
        explicit Dispatcher(misc::qnstring& text) : m_text(&text) {}
        // A sweep gives its start and an angle, where the overload below gives start and end. Both
        // texts begin with "circular(", so ", angle=" tells them apart.
        void Visit(const ArdevalUtil::qnCircularSweepMove& m) override
        {
            *m_text = misc::qnstring(L"circular(") + GetToolPositionText(m.GetStart()) + L", angle=" +
                      misc::FloatToString(m.GetSweepAngle(), 0) + L", center=" + GetPointText(m.GetCenter()) +
                      L", normal=" + GetPointText(m.GetNormal()) + L")";
        }
        void Visit(const ArdevalUtil::qnCircularMove& m) override
        {
            *m_text = misc::qnstring(L"circular(") + GetToolPositionText(m.GetStart()) + L", " +
                      GetToolPositionText(m.GetEnd()) + L", center=" + GetPointText(m.GetCenter()) + L", normal=" +
                      GetPointText(m.GetNormal()) + L")";
        }
        void Visit(const ArdevalUtil::qnLinearMove& m) override
        {
            *m_text = misc::qnstring(L"linear(") + GetToolPositionText(m.GetStart()) + L", " +
                      GetToolPositionText(m.GetEnd()) + L")";
        }
        void Visit(const ArdevalUtil::qnMove&) override { *m_text = L"Move without specific type!"; }

    private:
        // Not owned; points to the local string of GetMoveDebugText, which is declared before the
        // dispatcher and so outlives it.
        misc::qnstring* m_text;
    };
    misc::qnstring text;
    Dispatcher dispatcher(text);
    move.Accept(dispatcher);
    return text;
}

namespace recording
{
namespace
{
void DebugChunksChanged(std::int32_t before, std::int32_t now, std::int32_t created, std::int32_t removed)
{
    QNV_DEBUG_LINE(L"qnvChunkDetectionHandler::OnChunksChanged called:");
    QNV_DEBUG_LINE(L"chunksBefore" << L"=" << before << L", " << L"chunksNow" << L"=" << now << L", "
                                   << L"chunksCreated" << L"=" << created << L", " << L"chunksRemoved" << L"="
                                   << removed);
}

void DebugChunkCountChanged(std::uint64_t before, std::uint64_t now)
{
    QNV_DEBUG_LINE(L"qnvChunkDetectionHandler::OnChunksChanged called:");
    QNV_DEBUG_LINE(L"before" << L"=" << before << L", " << L"now" << L"=" << now);
}

} // namespace

// The engine pointer is ignored by both callbacks, so its value does not matter here.
void DebugChunkHandler::OnChunksChanged(qnDravikArdeval*, std::int32_t before, std::int32_t now,
                                        std::int32_t created, std::int32_t removed)
{
    DebugChunksChanged(before, now, created, removed);
}

void DebugChunkHandler::OnChunkCountChanged(qnDravikArdeval*, std::int64_t before, std::int64_t now)
{
    DebugChunkCountChanged(static_cast<std::uint64_t>(before), static_cast<std::uint64_t>(now));
}

void DebugRedrawNotifier::OnRedrawNeeded()
{
    QNV_DEBUG_LINE(L"OnRedrawNeeded() called");
}

void DebugRedrawNotifier::OnRefineStarted(bool requested)
{
    QNV_DEBUG_LINE(L"OnRefineStarted(" << (requested ? 1 : 0) << L") called");
}

void DebugRedrawNotifier::OnRefineCompleted()
{
    QNV_DEBUG_LINE(L"OnRefineCompleted() called");
}

void DebugRedrawNotifier::OnRefineAborted()
{
    QNV_DEBUG_LINE(L"OnRefineAborted() called");
}

void DebugRedrawNotifier::OnProgressUpdate(float fraction)
{
    // A stream of its own keeps the precision of eight significant digits away from the log line.
    // One third is written as 0.33333334, and 0.5 stays 0.5 without padding.
    std::wostringstream value;
    value.precision(8);
    value << fraction;
    QNV_DEBUG_LINE(L"OnProgressUpdate(" << value.str() << L") called");
}
} // namespace recording
} // namespace Ardeval
