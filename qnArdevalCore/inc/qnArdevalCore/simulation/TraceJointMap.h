#pragma once
// Consecutive moves of one tool element meet exactly: before a revolved
// linear trace is cut, its start frame snaps to the end frame recorded for
// the same element when they agree within 1e-5 x the stock's extent (1.1 x
// that per coordinate), end coordinates within the tolerance of the start
// become equal to it (a move along one axis keeps the other two exactly), and
// axis components of at most 1e-6 become 0; then the end frame is recorded.
// Each thread's intersection structure keeps its own map: no lock.
#include <qnArdevalCore/simulation/HashIntPair.h>

#include <misc/qnUncopiedPointer.h>

#include <cadcam/qnTPoint.h>

#include <cstdint>
#include <unordered_map>
#include <utility>

namespace Ardeval
{
class qnvRevolvedLinearToolTrace;

class TraceJointMap
{
public:
    // The tool element's id as the move intersection supplies it.
    struct Key
    {
        std::int32_t first = 0;
        std::int32_t second = 0;
        bool operator==(const Key& o) const { return first == o.first && second == o.second; }
    };
    struct Joint
    {
        float position[3] = {0.0f, 0.0f, 0.0f};
        float axis[3] = {0.0f, 0.0f, 0.0f};
    };

    static constexpr float kAxisTolerance = 1e-6f;

    TraceJointMap() = default;

    // A trace's frames snapped as far as the trace alone decides: the start
    // as it is, the end to the start, tiny axis components zeroed.
    struct OwnSnap
    {
        float start[3] = {0.0f, 0.0f, 0.0f};
        float startAxis[3] = {0.0f, 0.0f, 0.0f};
        float end[3] = {0.0f, 0.0f, 0.0f};
        float endAxis[3] = {0.0f, 0.0f, 0.0f};
    };

    // stockExtent: the largest side of the stock's box.
    void SnapTrace(qnvRevolvedLinearToolTrace& trace, const Key& key, float stockExtent);
    // The trace's own snap at the stock extent (made once for every map).
    static OwnSnap SnapOwnEnds(const qnvRevolvedLinearToolTrace& trace, float stockExtent);
    // SnapTrace for a trace whose own snap at this extent is `own`: where the
    // element has no recorded frame, or one equal to the trace's start frame
    // bit for bit, the start stays and the snapped trace is `own` (true).
    bool SnapAsOwn(qnvRevolvedLinearToolTrace& trace, const Key& key, float stockExtent, const OwnSnap& own);
    // Where SnapTrace would put a start position for the element, nothing recorded.
    cadcam::qnTPoint3d<float> SnappedStart(const cadcam::qnTPoint3d<float>& start, const Key& key,
                                           float stockExtent) const;
    void Clear()
    {
        m_joints.clear();
        m_last = nullptr;
    }

    std::size_t GetSize() const { return m_joints.size(); }
    // The recorded end frame of the element; null before its first trace.
    const Joint* Find(const Key& key) const;

private:
    // The element's joint, made when new; false for a new one.
    bool Enter(const Key& key);
    static void SnapToJoint(qnvRevolvedLinearToolTrace& trace, Joint& joint, bool met, float stockExtent);

    struct Hash
    {
        std::size_t operator()(const Key& k) const { return static_cast<std::size_t>(HashIntPair(k.first, k.second)); }
    };
    std::unordered_map<Key, Joint, Hash> m_joints;
    // The joint of the last key snapped: a run of moves of one element finds
    // it without hashing (nodes stay put while the map lives).
    Key m_lastKey;
    // Found anew after a copy or a move of the map.
    misc::qnUncopiedPointer<Joint> m_last;
};
} // namespace Ardeval
