// Stand-in answers of the facade until chunks are detected through it: no
// chunk lies in any space and the lookup translates every id to -1.
#include <qnArdevalCore/chunks/qnvChunkDetection.h>

namespace Ardeval
{
void qnvChunkDetection::GetChunksInSpace(const cadcam::qn3dBoundingBox<float>&, const qnvSimulationList&,
                                         std::set<std::int32_t>& ids)
{
    ids.clear();
}

GlobalChunkIdLookup qnvChunkDetection::GetGlobalChunkIdLookup()
{
    GlobalChunkIdLookup lookup;
    lookup.defaultGlobalId = -1;
    return lookup;
}
} // namespace Ardeval
