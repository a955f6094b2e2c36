#pragma once
// Turns the requested refine boxes into ordered sub-volume tasks. Sub-volumes
// that share a flat stock face are joined into groups that are refined at one
// factor, so the face is drawn from both sides alike.
#include <qnArdevalCore/simulation/StockRefineMemory.h>
#include <qnArdevalUtil/StockRefinedBox.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace Ardeval
{
class StockRefine;
class qnvExtFieldWorkpiece;
class qnvSimulationList;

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

    // The selection of a refinement pass over the three-direction stock.
    // owner gives the engine lock for refinement work; simulationList is the
    // pass's snapshot the stamps refer to; fieldBox the stock's field box
    // (min x, y, z, max x, y, z); layout the render sub-volume layout; render
    // the render sub-volume records (null: derived from the stock's nails
    // under the lock). Steps: the factors the sub-volumes are drawn with
    // (changed ones count 1), the detected features, sub-volumes without cut
    // material never refined, flat-face groups, then SelectBoxTasks with the
    // runtime's memory headroom and the configured thread count. The stock
    // is read only under the lock, released between steps and rows; a stop
    // request ends the call with the refinement's aborting exception.
    static std::vector<RefineTask> SelectRefinementTasks(StockRefine& owner, qnvExtFieldWorkpiece& stock,
                                                         const qnvSimulationList& simulationList,
                                                         const std::vector<StockRefinedBox>& boxes,
                                                         const float fieldBox[6],
                                                         const SubVolumeLayout& layout,
                                                         const FieldRenderSubVolumes* render);

    // The steps on their own. The current factors: the render factor, 1 for a
    // changed render sub-volume.
    static void SetCurrentFactors(const FieldRenderSubVolumes& render, Grid& current);
    // Sub-volumes at feature factor 1 without a stamped element in their nail
    // range widened by max(1, edge / 16) become {0, 1, 0, 0, 0}; one lock hold
    // per sub-volume examined.
    static void DropUncutSubVolumes(StockRefine& owner, const qnvExtFieldWorkpiece& stock, Grid& features);
    // The flat-face mask of every sub-volume (bit i: its face towards index - 1
    // along axis i lies on a plane stock face normal to that axis), the faces'
    // sub-volumes joined in links; under one lock hold.
    static std::vector<std::int32_t> FindFlatFaces(StockRefine& owner, qnvExtFieldWorkpiece& stock,
                                                   const SubVolumeLayout& layout, FaceLinks& links);
};
} // namespace Ardeval
