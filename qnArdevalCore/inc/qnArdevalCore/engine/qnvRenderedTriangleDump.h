#pragma once
// The mesh export's dump road for stocks drawn by the optimised height-field
// renderer: with the setting "DumpRenderedTriangles3x" on and such a renderer
// on the stock, every render sub-volume's triangles go, as the renderer
// draws them, to a new STL file; the refused (degenerate) ones are counted
// and logged under ShowDebugMessages. Returns whether it ran; the writer's
// errors ("Failed to open file", "File write failed") pass on.
#include <misc/qnstring.h>

namespace Ardeval
{
class qnvWorkpiece;

bool DumpRenderedTrianglesIfOptimized(qnvWorkpiece& stock, const misc::qnstring& fileName);
} // namespace Ardeval
