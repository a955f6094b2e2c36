/*
 * Remembers the last two frames cut per element and offset and tells whether a frame repeats one
 * of them. SetLastCut writes the records that PositionWasAlreadyCut searches. The search relies on
 * the order of Key, which places all offsets of one element next to each other in rising order.
 */
#include <qnArdevalCore/simulation/LastCutTracker.h>

#include <cmath>

namespace Ardeval
{
namespace
{
using Point = cadcam::qnTPoint3d<float>;

std::int32_t Low(std::uint64_t id)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(id & 0xffffffffu));
}

std::int32_t High(std::uint64_t id)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(id >> 32));
}

float SquaredDistance(const Point& a, const Point& b)
{
    const Point d = a - b;
    return d.Dot(d);
}

// A turn around its own axis makes no difference to a revolved element, so its angle is ignored.
// Distances are compared squared: tolerance 0.01 allows up to 0.0001.
bool Matches(const LastCutTracker::Frame& p, const LastCutTracker::Frame& q, bool revolved, float tolerance)
{
    using Q = MATH::Quaternion<float>;
    if (SquaredDistance(p.position, q.position) > tolerance * tolerance)
        return false;
    const Point axis(0.0f, 0.0f, 1.0f);
    if (SquaredDistance(Q::Rotate(p.orientation, axis), Q::Rotate(q.orientation, axis)) > 1e-12f)
        return false;
    return revolved ||
           std::fabs(Q::GetAngleAroundZ(p.orientation) - Q::GetAngleAroundZ(q.orientation)) <= 1e-4f;
}
} // namespace

bool LastCutTracker::Key::operator<(const Key& other) const
{
    if (Low(elementId) != Low(other.elementId))
        return Low(elementId) < Low(other.elementId);
    if (High(elementId) != High(other.elementId))
        return High(elementId) < High(other.elementId);
    return offset < other.offset;
}

void LastCutTracker::SetLastCut(std::uint64_t elementId, float offset, const Frame& frame)
{
    Record& record = m_records[Key{elementId, offset}];
    // Shifted before overwriting: after cuts A, B and C the record holds C and B.
    record.valid[1] = record.valid[0];
    record.frames[1] = record.frames[0];
    record.valid[0] = true;
    record.frames[0] = frame;
}

bool LastCutTracker::PositionWasAlreadyCut(std::uint64_t elementId, float offset, bool isRevolvedElement,
                                           const Frame& frame, float tolerance) const
{
    // Records of a larger or equal offset, below the 3e38 that means none.
    const float from = offset < -3e38f ? -3e38f : offset;
    // With offsets 0, 1 and 2 stored, a query at 1 checks 1 and 2.
    for (auto it = m_records.lower_bound(Key{elementId, from});
         it != m_records.end() && it->first.elementId == elementId && it->first.offset < 3e38f; ++it)
    {
        for (int k = 0; k < 2 && it->second.valid[k]; ++k)
            if (Matches(it->second.frames[k], frame, isRevolvedElement, tolerance))
                return true;
    }
    return false;
}
} // namespace Ardeval
