#pragma once
// The input of the engine's motion simulation: the frames of one object
// (a tool or a collision mesh) step by step, the motions of several objects
// by id, the pair of maps for tools and meshes, and the options.
#include <qnArdevalMath/Quaternion.h>

#include <cstdint>
#include <map>
#include <vector>

namespace ArdevalUtil
{
class qnMotion
{
public:
    using Frame = MATH::Frame<float>;

    qnMotion() = default;
    qnMotion(std::vector<Frame> frames, bool rapid) : m_frames(std::move(frames)), m_rapid(rapid) {}

    // An index at or beyond the frame count throws std::out_of_range
    // "invalid vector<T> subscript".
    const Frame& GetFrame(std::int32_t index) const;
    // A motion without frames (a valid value, e.g. from SetRapid or a log)
    // throws std::out_of_range "invalid vector<T> subscript".
    const Frame& GetLastFrame() const;
    std::int32_t GetFrameCount() const { return static_cast<std::int32_t>(m_frames.size()); }
    // The positions of frames first .. last lie on the line from the first
    // to the last: per coordinate that changes by more than 1e-6 the ratios
    // of every frame in between agree within 1e-6, and a coordinate that does
    // not change stays within 1e-6. True for at most two frames. Orientation
    // is not looked at.
    bool IsStraight(std::int32_t first, std::int32_t last) const;

    std::vector<Frame>& GetFrames() { return m_frames; }
    const std::vector<Frame>& GetFrames() const { return m_frames; }
    bool IsRapid() const { return m_rapid; }
    void SetRapid(bool rapid) { m_rapid = rapid; }

private:
    std::vector<Frame> m_frames;
    bool m_rapid = false;
};

// Motions by id, ascending.
class qnMotionMap
{
public:
    // Replaces the frames and rapid flag of a present id.
    void SetMotion(std::int32_t id, const qnMotion& motion);
    // An absent id gets a motion without frames.
    void SetRapid(std::int32_t id, bool rapid);
    // An absent id throws "There is no motion defined for id: " + id.
    const qnMotion& GetMotion(std::int32_t id) const;
    void GetIds(std::vector<std::int32_t>& ids) const;
    // 0 for an empty map.
    std::int32_t GetMaxFrameCount() const;
    const std::map<std::int32_t, qnMotion>& GetMotions() const { return m_motions; }
    bool IsEmpty() const { return m_motions.empty(); }

private:
    std::map<std::int32_t, qnMotion> m_motions;
};

struct qnMotions
{
    // Keys: tool indices in the engine's tool list.
    qnMotionMap toolMotions;
    // Keys: collision-mesh ids.
    qnMotionMap meshMotions;

    std::int32_t GetMaxFrameCount() const;
};

struct qnSimulateMotionOptions
{
    bool stopOnCollision = false;
};
} // namespace ArdevalUtil
