#pragma once
// What a model's chunk detection remembers between two updates: the chunk
// sub-volumes (and nails) that changed since the last update, as one block
// per index triple. The next update recomputes that block, consumes it and
// starts again from empty ranges. A plain value, copied with its detection;
// calls must not overlap.
#include <qnArdevalCore/engine/qnvStockChangeRegion.h>
#include <qnArdevalCore/simulation/qnvFieldSubVolumes3d.h>

#include <qnArdevalGeom/RangeI.h>

#include <cadcam/qnBoundingBox.h>

#include <array>

namespace Ardeval
{
class InvalidatedSpace
{
public:
    using Ranges = std::array<RangeI, 3>;

    InvalidatedSpace();

    // Takes over the grid's axes and field scalings and marks the whole grid
    // invalid, so that the first update recomputes every sub-volume.
    void InitializeFromSubVolumes(const SubVolumeLayout& axes);
    template <typename SX, typename SY, typename SZ, typename T>
    void InitializeFromSubVolumes(const qnvFieldSubVolumes3d<SX, SY, SZ, T>& grid)
    {
        InitializeFromSubVolumes(grid.axes);
    }

    // Unites the sub-volumes and nails the box reaches, widened by 1.1 nail
    // spacings so that a change on a sub-volume border reaches the
    // neighbour sharing that layer. The empty box and a single point change
    // nothing; before initialisation it throws.
    void InvalidateSpace(const cadcam::qn3dBoundingBox<float>& box);

    // The update's side: the invalid block, taken and reset.
    Ranges ConsumeInvalidSubVolumes();
    bool HasInvalidSubVolumes() const;

    Ranges invalidSubVolumeRanges;
    // The sub-volumes whose chunk volumes are out of date; left to the update.
    Ranges outdatedVolumeRanges;
    Ranges invalidNailRanges;
    std::array<ArdevalUtil::qnFieldCoordinateScaling, 3> fieldScalings;
    SubVolumeLayout subVolumeAxes;
    bool initialized = false;
};

// Per-axis minimum of the begins and maximum of the ends: an empty range
// (INT_MAX, INT_MIN) takes the other, an empty one still widens.
void UniteRanges(InvalidatedSpace::Ranges& into, const InvalidatedSpace::Ranges& other);

// The 3D box the turning detection is told of a change: the axial range of
// the turning box as x, its radial range as z, y at 1e-6; the empty
// turning box gives the empty box.
cadcam::qn3dBoundingBox<float> TurningInvalidationBox(const qnvStockChangeRegion& change);
// The 3D box of the change record.
cadcam::qn3dBoundingBox<float> MillingInvalidationBox(const qnvStockChangeRegion& change);
} // namespace Ardeval
