#pragma once
// The last two frames at which each tool element, at each element offset,
// was cut. A cut recorded with a larger or equal offset covers a query with a
// smaller one. Frames match when the positions lie within the tolerance, the
// tool axes agree (squared difference at most 1e-12) and, for elements that
// are not revolved, the spins about the axes agree within 1e-4 degrees.
// Owned by one intersection structure and used by one thread; no locks.
#include <qnArdevalMath/Quaternion.h>

#include <cstdint>
#include <map>

namespace Ardeval
{
class LastCutTracker
{
public:
    using Frame = MATH::Frame<float>;

    void SetLastCut(std::uint64_t elementId, float offset, const Frame& frame);
    bool PositionWasAlreadyCut(std::uint64_t elementId, float offset, bool isRevolvedElement,
                               const Frame& frame, float tolerance) const;
    void Clear() { m_records.clear(); }
    std::size_t GetRecordCount() const { return m_records.size(); }

private:
    // Ordered by the id's low half, then its high half (both signed), then the offset.
    struct Key
    {
        std::uint64_t elementId;
        float offset;
        bool operator<(const Key& other) const;
    };
    struct Record
    {
        bool valid[2] = {false, false};
        Frame frames[2];
    };

    std::map<Key, Record> m_records;
};
} // namespace Ardeval
