#pragma once
// What a refinement pass needs of parts the library does not hold yet: the
// chunk update before the re-cut and the library's own pass steps
// (selection, sub-volume task, face test, zoom query).
#include <qnArdevalCore/engine/StockRefineResimulator.h>

namespace Ardeval
{
// True when the chunks of the stock were updated for the pass.
bool UpdateChunksForRefinement(StockRefineResimulator& resimulator);
} // namespace Ardeval
