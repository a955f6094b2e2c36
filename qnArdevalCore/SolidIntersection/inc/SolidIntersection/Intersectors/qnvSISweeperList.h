#pragma once
// The sweepers of one sweeper-driven intersector, owned, in tool-profile
// order, with four extents along the tool axis: the largest radius, the
// lowest lower end (distance from the tool tip), the highest upper end and
// the lower-end radius at the lowest end (the largest where several share
// it). A new or cleared list has all extents 0. CollectSweepBoxes groups the
// sweepers into axial sections and appends, per section, the axis-aligned
// and the oriented box of its sweep between two positions.
#include "SolidIntersection/Sweepers/qnvSweeper.h"

#include <memory>
#include <vector>

namespace Ardeval
{
class qnvSolidPosition;

// Axis-aligned box (min x, y, z, max x, y, z), then the oriented box of the
// same sweep (centre, half extents, three unit axes).
struct qnvSISweepBox
{
    float minimum[3];
    float maximum[3];
    float centre[3];
    float halfExtent[3];
    float axes[3][3];
};

class qnvSISweeperList
{
public:
    using Sweeper = SI::Solid::qnvSweeper;

    qnvSISweeperList() = default;
    ~qnvSISweeperList() { Clear(); }
    qnvSISweeperList(const qnvSISweeperList&) = delete;
    qnvSISweeperList& operator=(const qnvSISweeperList&) = delete;

    // Takes ownership and updates the extents.
    void AddSweeper(std::unique_ptr<Sweeper> sweeper);
    void Clear();

    bool IsEmpty() const { return sweepers.empty(); }
    std::size_t GetCount() const { return sweepers.size(); }
    Sweeper& operator[](std::size_t k) const { return *sweepers[k]; }

    void CollectSweepBoxes(std::vector<qnvSISweepBox>& boxes, const qnvSolidPosition& start,
                           const qnvSolidPosition& end, float tolerance) const;

    std::vector<Sweeper*> sweepers;
    float maxRadius = 0.0f;
    float lowestOffset = 0.0f;
    float highestEnd = 0.0f;
    float tipRadius = 0.0f;

private:
    void AddSweepBox(std::vector<qnvSISweepBox>& boxes, const qnvSolidPosition& start,
                     const qnvSolidPosition& end, float tolerance, float radius, float length,
                     float offset) const;
};
} // namespace Ardeval
