/*
 * Keeps a collection's row range as the union of its segments' non-empty ranges; without one it
 * stays INT_MAX..INT_MIN, and a loop over it runs no row.
 */
#include "SolidIntersection/FaceScanning/qnvSegmentCollection.h"

namespace Ardeval
{
namespace SI
{
namespace FaceScanning
{
void qnvSegmentCollection::UpdateRange()
{
    firstRow = INT_MAX;
    lastRow = INT_MIN;
    for (const qnvSegment* s : segments)
    {
        if (s->HasEmptyRange())
            continue;
        firstRow = s->firstRow < firstRow ? s->firstRow : firstRow;
        lastRow = s->lastRow > lastRow ? s->lastRow : lastRow;
    }
}

void qnvSegmentCollection::Transpose()
{
    for (qnvSegment* s : segments)
        s->Transpose();
    // The segments' own ranges may have changed with the axes.
    UpdateRange();
}
} // namespace FaceScanning
} // namespace SI
} // namespace Ardeval
