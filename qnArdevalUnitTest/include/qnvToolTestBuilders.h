#pragma once
// Solids, tools and engine set-ups of the tool test cases: every kind of
// tool the tool library builds (generic revolved, generic extruded, chain
// saw) over revolved, mesh and extruded part solids, all in millimetres,
// a cube stock engine whose tools remove material with all four elements,
// and the safety-distance check of a flute passing below a cylinder stock.
// The builders throw whatever the tool library throws.
#include <cadcam/qnBoundingBox.h>
#include <cadcam/qnTPoint.h>
#include <mesh/qnContainerMesh.h>
#include <misc/qnAutoPointer.h>
#include <tools/qnSolidDefinition.h>
#include <tools/qnTool.h>
#include <tools/qnToolPartDefinition.h>

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <vector>

namespace Ardeval
{
class qnvEngine;

using BoxMeshPointer = misc::qnAutoPointer<cadcam::qnContainerMeshD>;
using SolidPointer = boost::shared_ptr<cadcam::qnSolidDefinition<double>>;
using SolidList = std::vector<SolidPointer>;
using TestToolPointer = misc::qnAutoPointer<cadcam::qnTool>;
using TestToolList = std::vector<TestToolPointer>;

// A closed box of twelve triangles over the eight corners, unit normals
// pointing out of the box.
BoxMeshPointer CreateBoxMesh(const cadcam::qn3dBoundingBox<double>& box,
                             measures::qnUnitsFactory::Units units);

// The cylinder of diameter and height v standing on the tool tip: the profile (v/2, 0) to (v/2, v).
SolidPointer CreateRevolvedSolid(float v);
// The cube of edge |v| centred at the origin, as a mesh.
SolidPointer CreateMeshSolid(float v);
// [revolved, mesh], both of size v.
SolidList CreateSolidsForToolTests(float v);

// A generic revolved tool whose shaft is a cutting and a non-cutting part,
// both the cylinder of diameter 1 and height 1, whatever the arbor and holder.
TestToolPointer CreateGenericRevolvedTool(const cadcam::qnArborDefinition<double>& arbor,
                                          const cadcam::qnHolderDefinition<double>& holder);
// A chain saw with a 2 mm blade (1 mm straight, 1 mm upper width, 0.1 mm wide and thick).
TestToolPointer CreateChainSawTool(const cadcam::qnHolderDefinition<double>& holder);
// Two generic revolved tools (revolved, then mesh arbor and holder), two
// generic extruded tools and two chain saws over the solids of size 1.
TestToolList CreateToolsForToolTests();

// The bounding-box tests' own builders, here so that their oracles reach them:
// the prism of square section v x v about the origin, pushed v along Z;
// [revolved, extruded, mesh] of size v; and an empty tool pointer, two
// generic revolved tools (revolved, then mesh arbor and holder of size v),
// then a generic extruded tool and a chain saw over each of those solids.
SolidPointer CreateExtrudedSolid(float v);
SolidList CreateSolidsForBoundingBoxTests(float v);
TestToolList CreateToolsForBoundingBoxTests(float v);

// Three-direction stock (-10, -10, 0)-(10, 10, 10) at precision 1; every
// element of every tool removes material and nothing is checked.
void SetUpCubeStockEngine(qnvEngine& ardeval);
// A cylinder stock along +Y (radius 10, height 10) at precision 0.1; a
// generic extruded tool of the solid, whose flute checks the safety
// distance and removes nothing, passes 0.55 x safetyDistance below the
// stock along X. Records non-fatal failures unless exactly one move result
// with the flute safety-distance code comes back.
void CheckSafetyDistanceCrash(qnvEngine& ardeval, const SolidPointer& solid, float safetyDistance,
                              std::int32_t spindleMode);
} // namespace Ardeval
