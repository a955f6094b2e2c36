#pragma once
// Turns the requested refine boxes into ordered sub-volume tasks. Sub-volumes
// that share a flat stock face are joined into groups that are refined at one
// factor, so the face is drawn from both sides alike.
#include <qnArdevalCore/simulation/StockRefineMemory.h>
#include <qnArdevalCore/simulation/StockRefinedBox.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace Ardeval
{
struct RefineTask
{
    std::int32_t x = 0, y = 0, z = 0;
    std::int32_t factor = 2;
    // Bit i: the face towards index - 1 along axis i lies on a flat stock face.
    std::int32_t flatFaceMask = 0;
    std::int32_t boxGroup = 0;
    // False for the tasks of a trailing whole-stock box group.
    bool flag = true;
};

class StockRefineSelection
{
public:
    using Grid = StockRefineFeatureDetection::RefineValuesGrid;
    // Circular lists of sub-volumes joined by flat faces: {prev, next} per sub-volume.
    using FaceLinks = std::vector<std::pair<std::int32_t, std::int32_t>>;

    struct MemoryLimit
    {
        float budget = 0.0f;
        std::int32_t threadCount = 1;
        std::uint64_t baseTriangleCount = 0;
    };
    // The budget is the runtime's memory headroom (0, as after a failed
    // memory query, restricts nothing).
    static MemoryLimit GetCurrentMemoryLimit(std::int32_t threadCount, std::uint64_t baseTriangleCount);

    static FaceLinks MakeFaceLinks(std::size_t count);
    // Joins the lists of a and b unless they already are one list.
    static void JoinFaceLists(FaceLinks& links, std::int32_t a, std::int32_t b);
    // Each list of more than one sub-volume, in ascending order of its first
    // member, closed by -1; the links are reset to single members.
    static StockRefineMemory::Groups BuildGroups(FaceLinks& links);

    // Steps from the sorted boxes to the tasks. current holds the factors the
    // sub-volumes are drawn with and is raised by every chosen task; features
    // holds the detected factors (0: never refine). fieldBox is min x, y, z,
    // max x, y, z of the stock's field.
    static std::vector<RefineTask>
    SelectBoxTasks(Grid& current, const Grid& features, const std::vector<StockRefinedBox>& boxes,
                   const float fieldBox[6], const std::vector<std::int32_t>& flatFaceMasks,
                   const StockRefineMemory::Groups& groups, const MemoryLimit& memory);

    // The smallest power of two >= n (1 for n <= 1).
    static std::int32_t CeilPowerOfTwo(std::int32_t n);
};
} // namespace Ardeval
