/*
 * Owns a stack of sweepers and keeps its overall extents, which AddSweeper updates as each one
 * arrives. CollectSweepBoxes walks the stack, joins neighbours of similar radius into one
 * cylinder, cuts steep cones into slices and hands each cylinder to AddSweepBox, which appends the
 * padded bounds of its motion from start to end.
 */
#include "SolidIntersection/Intersectors/qnvSISweeperList.h"

#include "SolidIntersection/Intersectors/qnvSolidPosition.h"

#include <qnArdevalCore/stock/qnSweepBBox.h>

#include <algorithm>
#include <cmath>

namespace Ardeval
{
void qnvSISweeperList::AddSweeper(std::unique_ptr<Sweeper> sweeper)
{
    // Room first: a failed allocation leaves the list and its extents as they were.
    sweepers.reserve(sweepers.size() + 1);
    const Sweeper& s = *sweeper;
    const float top = s.height + s.distToTip;
    if (sweepers.empty())
    {
        tipRadius = s.GetBottomRadius();
        lowestOffset = s.distToTip;
        highestEnd = top;
        maxRadius = s.largestRadius;
    }
    else
    {
        // Must run before lowestOffset is updated, because tipRadius belongs to the lowest
        // sweeper. After radius 5 at offset 0, radius 8 at offset 2 changes nothing here, while
        // radius 6 at offset 0 raises the tip radius to 6.
        if (lowestOffset > s.distToTip)
            tipRadius = s.GetBottomRadius();
        else if (lowestOffset == s.distToTip)
            tipRadius = std::max(tipRadius, s.GetBottomRadius());
        lowestOffset = std::min(lowestOffset, s.distToTip);
        highestEnd = std::max(highestEnd, top);
        maxRadius = std::max(maxRadius, s.largestRadius);
    }
    // The list takes ownership here; Clear deletes the raw pointers.
    sweepers.push_back(sweeper.release());
}

void qnvSISweeperList::Clear()
{
    for (Sweeper* s : sweepers)
        delete s;
    sweepers.clear();
    maxRadius = 0.0f;
    lowestOffset = 0.0f;
    highestEnd = 0.0f;
}

void qnvSISweeperList::CollectSweepBoxes(std::vector<qnvSISweepBox>& boxes, const qnvSolidPosition& start,
                                         const qnvSolidPosition& end, float tolerance) const
{
    boxes.reserve(boxes.size() + 2 * sweepers.size());
    bool open = false;
    float sectionOffset = 0.0f, sectionLength = 0.0f, sectionRadius = 0.0f;
    for (const Sweeper* s : sweepers)
    {
        const float upper = s->GetTopRadius();
        const float lower = s->GetBottomRadius();
        if (s->IsConeSweeper() && upper > 2.0f * lower && s->height > 0.5f * upper)
        {
            // The section gathered so far lies in front of the cone and must be written before its
            // slices.
            if (open)
                AddSweepBox(boxes, start, end, tolerance, sectionRadius, sectionLength, sectionOffset);
            int n = int(std::floor((highestEnd - lowestOffset) * 10.0f / s->height + 1e-6f));
            int count = 1;
            if (n >= 2)
            {
                n = std::min(n, 10);
                // The sharper the cone, the more slices. Radii 1 and 8 over height 20 in a stack
                // of 100 give n = 50, capped to 10, and q = 0.125, so m = 7 and there are 7
                // slices.
                const float q = lower / upper;
                const int m = q < 0.1f ? 10 : q < 0.3f ? 7 : 4;
                count = std::min(m, n);
            }
            const float length = s->height / float(count);
            // Each slice takes the radius at its upper end so that its cylinder encloses the cone
            // there; in the example above the radii run 2, 3, up to 8.
            for (int i = 0; i < count; ++i)
                AddSweepBox(boxes, start, end, tolerance,
                            lower + float(i + 1) * (upper - lower) / float(count), length,
                            s->distToTip + float(i) * length);
            open = false;
            continue;
        }
        if (!open)
        {
            sectionOffset = s->distToTip;
            sectionLength = s->height;
            sectionRadius = s->largestRadius;
            open = true;
            continue;
        }
        const float m = std::max(s->largestRadius, sectionRadius);
        // A section is closed only if it is long enough and the next radius is clearly larger.
        // Radius 5 and length 30 followed by radius 10 is closed (30 > 5, 10 > 5.5); followed by
        // 5.4 it is widened instead. A narrower sweeper is always absorbed.
        if (double(sectionLength) > 0.5 * double(m) && double(m) > 1.1 * double(sectionRadius))
        {
            AddSweepBox(boxes, start, end, tolerance, sectionRadius, sectionLength, sectionOffset);
            sectionOffset = s->distToTip;
            sectionLength = s->height;
            sectionRadius = s->largestRadius;
        }
        else
        {
            // Measured from the section's start to this sweeper's top, so a gap between the two is
            // covered. This relies on the sweepers being listed from the tip upwards.
            sectionLength = s->distToTip + s->height - sectionOffset;
            sectionRadius = m;
        }
    }
    if (open)
        AddSweepBox(boxes, start, end, tolerance, sectionRadius, sectionLength, sectionOffset);
}

void qnvSISweeperList::AddSweepBox(std::vector<qnvSISweepBox>& boxes, const qnvSolidPosition& start,
                                   const qnvSolidPosition& end, float tolerance, float radius, float length,
                                   float offset) const
{
    const qnvSolidPosition a = start.OffsetAlongOrientation(offset);
    const qnvSolidPosition b = end.OffsetAlongOrientation(offset);
    const qnSweepBBox::Point sa = start.orientation.GetVector();
    const qnSweepBBox::Point ea = end.orientation.GetVector();
    const qnSweepBBox::Box box =
        qnSweepBBox::ComputeCylinderSweep(a.position, b.position, sa, ea, radius, length);
    float extent[3];
    for (int k = 0; k < 3; ++k)
    {
        extent[k] = box.max[k] - box.min[k];
        // Written negated so that NaN is rejected along with flat extents; no box is added then.
        if (!(extent[k] > 1e-6f))
            return;
    }
    const qnvBox3 oriented =
        qnSweepBBox::ComputeOrientedCylinderSweep(a.position, b.position, sa, ea, radius, length);
    qnvSISweepBox out;
    for (int k = 0; k < 3; ++k)
    {
        // The relative part takes over for large boxes: extent 200 with tolerance 0.001 grows by
        // 0.002 on each side. The half extent below uses 2e-5 because it is half as long, which
        // gives the same padding.
        const float grow = std::max(tolerance, 1e-5f * extent[k]);
        out.minimum[k] = box.min[k] - grow;
        out.maximum[k] = box.max[k] + grow;
        out.centre[k] = oriented.centre[k];
        const float h = oriented.extent[k];
        out.halfExtent[k] = h + std::max(tolerance, 2e-5f * h);
        const auto axis = oriented.GetAxis(k);
        for (int c = 0; c < 3; ++c)
            out.axes[k][c] = axis[c];
    }
    boxes.push_back(out);
}
} // namespace Ardeval
