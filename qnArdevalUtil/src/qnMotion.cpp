/*
 * Stores motions as sequences of frames, finds them by id and tests whether a run of frames
 * follows a straight line. qnMotionMap keeps one qnMotion for each id, and qnMotions combines a
 * map for tools with one for meshes. Asking for a missing frame or id throws.
 */
#include <qnArdevalUtil/qnMotion.h>

#include <misc/qnException.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

namespace ArdevalUtil
{
const qnMotion::Frame& qnMotion::GetFrame(std::int32_t index) const
{
    if (index < 0 || static_cast<std::size_t>(index) >= m_frames.size())
        throw std::out_of_range("invalid vector<T> subscript");
    return m_frames[static_cast<std::size_t>(index)];
}

const qnMotion::Frame& qnMotion::GetLastFrame() const
{
    if (m_frames.empty())
        throw std::out_of_range("invalid vector<T> subscript");
    return m_frames.back();
}

bool qnMotion::IsStraight(std::int32_t first, std::int32_t last) const
{
    // With no frame in between the answer is true, and the indices are not checked.
    if (last - first < 2)
        return true;
    const auto& a = GetFrame(first).position;
    const auto& b = GetFrame(last).position;
    const float from[3] = {a.x, a.y, a.z};
    const float delta[3] = {b.x - a.x, b.y - a.y, b.z - a.z};
    for (std::int32_t i = first + 1; i < last; ++i)
    {
        const auto& p = GetFrame(i).position;
        const float at[3] = {p.x, p.y, p.z};
        bool haveRatio = false;
        float ratio = 0.0f;
        for (int c = 0; c < 3; ++c)
        {
            if (std::fabs(delta[c]) <= 1e-6f)
            {
                // An axis without overall movement cannot be divided by its delta, so it must keep
                // its start value instead. The negated comparison makes a NaN coordinate fail as
                // well.
                if (!(std::fabs(at[c] - from[c]) <= 1e-6f))
                    return false;
                continue;
            }
            const float r = (at[c] - from[c]) / delta[c];
            if (!haveRatio)
            {
                ratio = r;
                haveRatio = true;
            }
            else if (!(std::fabs(r - ratio) <= 1e-6f))
                return false;
        }
    }
    return true;
}

void qnMotionMap::SetMotion(std::int32_t id, const qnMotion& motion)
{
    m_motions[id] = motion;
}

// An unknown id gets a new default motion here, so GetMotion finds it from then on. A later
// SetMotion replaces the whole entry.
void qnMotionMap::SetRapid(std::int32_t id, bool rapid)
{
    m_motions[id].SetRapid(rapid);
}

const qnMotion& qnMotionMap::GetMotion(std::int32_t id) const
{
    const auto found = m_motions.find(id);
    if (found == m_motions.end())
        throw misc::qnException(0, misc::qnstring(L"There is no motion defined for id: " + std::to_wstring(id)));
    return found->second;
}

void qnMotionMap::GetIds(std::vector<std::int32_t>& ids) const
{
    ids.clear();
    ids.reserve(m_motions.size());
    for (const auto& entry : m_motions)
        ids.push_back(entry.first);
}

// An empty map gives 0, so it does not affect the larger value taken in qnMotions.
std::int32_t qnMotionMap::GetMaxFrameCount() const
{
    std::int32_t count = 0;
    for (const auto& entry : m_motions)
        count = std::max(count, entry.second.GetFrameCount());
    return count;
}

std::int32_t qnMotions::GetMaxFrameCount() const
{
    return std::max(toolMotions.GetMaxFrameCount(), meshMotions.GetMaxFrameCount());
}
} // namespace ArdevalUtil
