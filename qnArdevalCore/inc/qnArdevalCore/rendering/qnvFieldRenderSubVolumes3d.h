#pragma once
// The render sub-volume grid of the three-direction stock, as far as the
// surface extraction reads it: cubes of `edge` cells over the field's three
// axes (x fastest, then y, then z) and per cube its render descriptor. A
// cube without surface is never triangulated; an untouched one (set for all
// when the stock is set up, cleared for each cube a change reaches) reads
// its nails straight from the stock; the level times the edge is the
// subdivision size of the cube's collect triangle.
#include <qnArdevalCore/simulation/qnvFieldSubVolumes3d.h>

#include <cstdint>

namespace Ardeval
{
struct qnvRenderSubVolumeDescriptor
{
    bool withoutSurface = false;
    bool initialStock = true;
    bool upToDate = false;
    std::int32_t level = 1;
};

class qnvFieldRenderSubVolumes3d
    : public qnvFieldSubVolumes3d<ArdevalUtil::qnFieldCoordinateScaling, ArdevalUtil::qnFieldCoordinateScaling,
                                  ArdevalUtil::qnFieldCoordinateScaling, qnvRenderSubVolumeDescriptor>
{
public:
    using Scaling = ArdevalUtil::qnFieldCoordinateScaling;
    qnvFieldRenderSubVolumes3d(const Scaling& x, const Scaling& y, const Scaling& z, std::int32_t edge)
        : qnvFieldSubVolumes3d(x, y, z, edge, edge, edge), m_edge(edge < 1 ? 1 : edge)
    {
    }
    std::int32_t GetEdgeLength() const { return m_edge; }
    const Scaling& GetScaling(int axis) const { return fieldScalings.Get(axis); }

private:
    std::int32_t m_edge;
};
} // namespace Ardeval
