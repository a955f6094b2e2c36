#pragma once
// What a refinement pass needs of parts the library does not hold yet: the
// render sub-volume layout of the stock, the chunk update before the re-cut
// and the library's own pass steps (selection, sub-volume task, face test,
// zoom query).
#include <qnArdevalCore/engine/StockRefineResimulator.h>

namespace Ardeval
{
class qnvEngineInterface;
class qnvExtFieldWorkpiece;

// The stock's field divided with the engine's sub-volume size on every axis.
SubVolumeLayout GetRenderSubVolumeLayout(qnvEngineInterface& engine, qnvExtFieldWorkpiece& stock);
// True when the chunks of the stock were updated for the pass.
bool UpdateChunksForRefinement(StockRefineResimulator& resimulator);
} // namespace Ardeval
