// The trace texts of the replay and the player's debug listeners.
#include <qnArdevalCore/recording/qnvBinPlayer.h>
#include <qnArdevalCore/recording/qnvReplayListeners.h>

#include <qnArdevalCore/diagnostics/qnvEngineLog.h>

#include <qnArdevalUtil/qnMove.h>

#include <misc/qnstring.h>

#include <boost/format.hpp>

#include <cmath>
#include <sstream>

namespace Ardeval
{
namespace
{
misc::qnstring Wide(const boost::format& text)
{
    return misc::qnstring(text.str());
}
} // namespace

misc::qnstring qnvBinPlayer::GetPointText(const Point3f& point)
{
    return Wide(boost::format("(%f/%f/%f)") % point.x % point.y % point.z);
}

misc::qnstring qnvBinPlayer::GetToolPositionText(const Frame& position)
{
    const Point3f axis = MATH::Quaternion<float>::Rotate(position.orientation, Point3f(0, 0, 1));
    const float angle = MATH::Quaternion<float>::GetAngleAroundZ(position.orientation);
    return Wide(boost::format("(%f/%f/%f),(%f/%f/%f)(%f)") % position.position.x % position.position.y %
                position.position.z % axis.x % axis.y % axis.z % angle);
}

misc::qnstring qnvBinPlayer::GetMoveText(const Frame& from, const Frame& to)
{
    const float dx = to.position.x - from.position.x;
    const float dy = to.position.y - from.position.y;
    const float dz = to.position.z - from.position.z;
    const float length = std::sqrt(dx * dx + dy * dy + dz * dz);
    return misc::qnstring(L"from ") + GetToolPositionText(from) + L" to " + GetToolPositionText(to) +
           L", length=" + misc::FloatToString(length, 0);
}

misc::qnstring qnvBinPlayer::GetArcMoveText(const Frame& from, const Frame& to, const double center[3],
                                            const double normal[3])
{
    const Point3f c{float(center[0]), float(center[1]), float(center[2])};
    const Point3f n{float(normal[0]), float(normal[1]), float(normal[2])};
    const auto radius = [&](const Point3f& p)
    {
        const Point3f d = p - c;
        return (d - n * d.Dot(n)).GetLength();
    };
    return GetMoveText(from, to) +
           Wide(boost::format(", center (%1.9f/%1.9f/%1.9f), normal (%1.9f/%1.9f/%1.9f), radius(%f,%f)") %
                center[0] % center[1] % center[2] % normal[0] % normal[1] % normal[2] % radius(from.position) %
                radius(to.position));
}

misc::qnstring qnvBinPlayer::GetMoveDebugText(const ArdevalUtil::qnMove& move)
{
    class Dispatcher final : public ArdevalUtil::qnMoveVisitor
    {
    public:
        explicit Dispatcher(misc::qnstring& text) : m_text(&text) {}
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
    std::wostringstream value;
    value.precision(8);
    value << fraction;
    QNV_DEBUG_LINE(L"OnProgressUpdate(" << value.str() << L") called");
}
} // namespace recording
} // namespace Ardeval
