#pragma once
// Tool and tool-element meshes for the engine: the mesh of all parts of one
// element type of a tool, the mesh of one engine tool element placed by its
// solid matrix, and a meshing tolerance guessed from a solid or a tool
// element. Offsets grow the part when positive and shrink it when negative
// (the collision offsets are negative); the mesh creators get them negated. Every mesh made here is also
// written as a binary STL file into the log folder while the setting "ExportMeshTools" is on.
//
// One process-wide mutex serialises whole-tool meshing, the dumps and the
// box queries of the mesh and extruded tolerance guesses; element meshes take
// no lock (the element's own lock guards its lazy mesh).
#include <misc/qnAutoPointer.h>
#include <misc/qnstring.h>

#include <cstdint>
#include <mutex>

namespace cadcam
{
class qnTool;
template <typename T> class qnSolidDefinition;
template <typename T> class qnTMesh;
} // namespace cadcam

namespace Ardeval
{
class qnvToolElement;

namespace qnvToolMeshUtility
{
using FloatMeshPointer = misc::qnAutoPointer<cadcam::qnTMesh<float>>;
using DoubleMeshPointer = misc::qnAutoPointer<cadcam::qnTMesh<double>>;

// The sagitta factor of a 5 degree arc, 1 - cos(5 deg), through the fast cosine.
double SagittaFactor();

// Element type 1..4 selects flutes, shafts, arbors or holders; any other
// throws "Unknown tool-element-type in qnvToolMeshUtility::CreateMeshForTool()!".
// `fromGeometry` is the family mesh creator's offset flag (true when no
// family creator was kept); element meshes clear it for mesh solids only.
DoubleMeshPointer CreateMeshForTool(std::int32_t elementType, std::uint64_t elementId,
                                    const cadcam::qnTool& tool, double tolerance, double offset,
                                    bool& fromGeometry);

// The element's solid meshed and placed by its solid matrix, in the solid's
// units; a solid that gives no triangle gives an empty mesh.
FloatMeshPointer CreateMeshForToolElement(const qnvToolElement& element, float tolerance, float offset,
                                          bool& fromGeometry);
DoubleMeshPointer CreateMeshForToolElement(const qnvToolElement& element, double tolerance, double offset,
                                           bool& fromGeometry);

double GuessMeshToleranceFromSolid(const cadcam::qnSolidDefinition<double>& solid);
double GuessMeshToleranceFromToolElement(const cadcam::qnTool& tool, std::int32_t elementType);

// "<LogFilesLocation>id_<tool>-<element>_elem_<type>_tol_<%f>_offset_<%f>.stl".
misc::qnstring MeshDumpFileName(std::int32_t elementType, std::uint64_t elementId, float offset,
                                float tolerance);
// The mutex under which tool meshes are built and dumped.
std::mutex& GetToolMeshMutex();
// Writes the binary STL file; the caller holds the tool-mesh mutex.
void DumpMeshToStl(std::int32_t elementType, std::uint64_t elementId, float offset, float tolerance,
                   const cadcam::qnTMesh<float>& mesh);
void DumpMeshToStl(std::int32_t elementType, std::uint64_t elementId, float offset, float tolerance,
                   const cadcam::qnTMesh<double>& mesh);
} // namespace qnvToolMeshUtility
} // namespace Ardeval
