#pragma once
// The engine's OpenMesh mesh types live with the mesh tools, which convert to
// and from them below the engine.
#include <meshtools/qnvOpenMeshTypes.h>
