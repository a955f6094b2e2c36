#pragma once
// Every tool of the tool library as the one shape the engine simulates: a
// generic tool of placed holder, arbor, non-cutting and cutting parts in the
// source tool's units. Revolved tools give their flute and shaft profiles as
// revolved solids, the arbor at the shoulder length and the holder at the
// overall length; extruded tools (turning inserts through the typed-to-generic
// converter) their cutting part, arbor and holder in place; sawing tools
// their blade as a mesh solid with the holder standing on it; wires one wire
// solid; generic tools a copy that shares parts and placements with the
// source; optic diamonds nothing. The source tool is not changed; a failure
// leaves no result.
#include <qnArdevalCore/tooltrace/qnvEngineToolMesh.h>

#include <tools/qnMeshSolidDefinition.h>

#include <misc/qnAutoPointer.h>

namespace cadcam
{
class qnTool;
class qnGenericTool;
template <typename T> class qnWireSolidDefinition;
} // namespace cadcam

namespace Ardeval
{
// A mesh solid made from an engine tool mesh, which it keeps alive; visitors
// see a mesh solid. Part definitions copy it as a plain mesh solid sharing
// the double mesh.
class qnvMeshSolid : public cadcam::qnMeshSolidDefinition<double>
{
public:
    // Shares the engine mesh's source mesh; an empty one throws "Accessing QN_NULL pointer".
    explicit qnvMeshSolid(const qnvEngineToolMeshPointer& engineMesh);
    qnvMeshSolid(const qnvMeshSolid& other) = default;
    ~qnvMeshSolid() override;

    const qnvEngineToolMeshPointer& GetEngineMesh() const { return m_engineMesh; }

private:
    qnvEngineToolMeshPointer m_engineMesh;
};

namespace qnGenericToolHelper
{
// The mesh tolerance matters for sawing tools only: above 0 and below the
// guessed flute tolerance it replaces the guess; 0 means no limit. A family
// without its own conversion throws "Unknown tool in ConvertToGenericTool".
misc::qnAutoPointer<cadcam::qnGenericTool> ConvertToGenericTool(const cadcam::qnTool& tool,
                                                                float meshTolerance);

// Any revolved tool, or a generic tool whose only cutting part is a revolved solid.
bool IsRevolvedTool(const cadcam::qnTool& tool);
// The wire solid of a generic tool's only cutting part; null for every other tool.
const cadcam::qnWireSolidDefinition<double>* GetWireSolidDefinition(const cadcam::qnTool& tool);
} // namespace qnGenericToolHelper
} // namespace Ardeval
