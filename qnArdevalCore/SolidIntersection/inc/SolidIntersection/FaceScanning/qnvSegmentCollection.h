#pragma once
// The segments of one face, handed to the face scanner with their common row
// range: the union of the non-empty ranges of the listed segments, (INT_MAX,
// INT_MIN) while there is none. The collection points into the builder that
// owns the segments and never owns them. A copy starts empty: its pointers
// would point into the source's builder, so the copy's owner refills it by
// its next gather. Clear keeps the vector's capacity, so refilling a warm
// collection allocates nothing.
#include "SolidIntersection/FaceScanning/qnvSegment.h"

#include <climits>
#include <cstdint>
#include <vector>

namespace Ardeval
{
namespace SI
{
namespace FaceScanning
{
class qnvSegmentCollection
{
public:
    qnvSegmentCollection() = default;
    qnvSegmentCollection(const qnvSegmentCollection&) {}
    qnvSegmentCollection& operator=(const qnvSegmentCollection&) = delete;
    virtual ~qnvSegmentCollection() = default;

    void Clear()
    {
        segments.clear();
        firstRow = INT_MAX;
        lastRow = INT_MIN;
    }
    // Appends the segment; a non-empty range widens the collection's.
    void Add(qnvSegment* segment)
    {
        segments.push_back(segment);
        if (!segment->HasEmptyRange())
        {
            firstRow = segment->firstRow < firstRow ? segment->firstRow : firstRow;
            lastRow = segment->lastRow > lastRow ? segment->lastRow : lastRow;
        }
    }
    void UpdateRange();
    // Transposes every segment, then recomputes the range.
    void Transpose();

    bool IsEmpty() const { return firstRow >= lastRow; }

    std::int32_t firstRow = INT_MAX;
    std::int32_t lastRow = INT_MIN;
    std::vector<qnvSegment*> segments;
};
} // namespace FaceScanning
} // namespace SI
} // namespace Ardeval
