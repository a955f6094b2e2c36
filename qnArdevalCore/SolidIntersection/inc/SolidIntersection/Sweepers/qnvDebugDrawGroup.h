#pragma once
// The sweepers draw into the engine's debug-draw groups.
#include <qnArdevalCore/diagnostics/qnvDebugDrawGroup.h>
