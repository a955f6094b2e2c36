/*
 * Turns a tool into a qnGenericTool made of four lists of positioned parts, and tells whether a
 * tool is revolved or carries a wire. ConvertToGenericTool lends its empty result pointer to a
 * visitor, the tool leads to the matching Visit overload, and that overload writes the new tool
 * through the shared reference. The two queries at the end look at the solid of a generic tool's
 * single cutting part, so the place of the cutting list among the four matters to both halves.
 */
#include "qnArdevalCore/tooltrace/qnGenericToolHelper.h"

#include "qnArdevalCore/tooltrace/ToolElementProfileData.h"
#include "qnArdevalCore/tooltrace/qnToolCaster.h"
#include "qnArdevalCore/tooltrace/qnvToolMeshUtility.h"

#include <tools/qnExtrudedTool.h>
#include <tools/qnGenericExtrudedTool.h>
#include <tools/qnGenericTool.h>
#include <tools/qnOpticDiamondTool.h>
#include <tools/qnRevolvedSolidDefinition.h>
#include <tools/qnRevolvedTool.h>
#include <tools/qnSawingTool.h>
#include <tools/qnToolCloner.h>
#include <tools/qnTypedExtrudedTool.h>
#include <tools/qnTypedToGenericExtrudedConverter.h>
#include <tools/qnWireSolidDefinition.h>
#include <tools/qnWireTool.h>

#include <mesh/qnTMesh.h>

#include <misc/qnException.h>

namespace Ardeval
{
// engineMesh must point to a mesh, because the base class is built from its source mesh before the
// pointer itself is stored.
qnvMeshSolid::qnvMeshSolid(const qnvEngineToolMeshPointer& engineMesh)
    : cadcam::qnMeshSolidDefinition<double>(engineMesh->GetSourceMesh()), m_engineMesh(engineMesh)
{
}

qnvMeshSolid::~qnvMeshSolid() = default;

namespace qnGenericToolHelper
{
namespace
{
using GenericTool = cadcam::qnGenericTool;
using PartsList = GenericTool::PartsList;
using MatrixPointer = GenericTool::MatrixPointer;
using PartPointer = GenericTool::PartPointer;

MatrixPointer ZTranslation(double z)
{
    // Element (2, 3) is the z entry of the translation column, so ZTranslation(25.0) takes the
    // point (1, 2, 3) to (1, 2, 28). Callers use ZTranslation(0.0) as the identity, which relies
    // on a new matrix starting as one.
    MatrixPointer matrix(new cadcam::qnHomogeneousMatrix<double>());
    (*matrix)(2, 3) = z;
    return matrix;
}

cadcam::qnRevolvedSolidDefinition<double> ProfileSolid(const cadcam::qnTool& tool, int elementType)
{
    cadcam::qn2dContour<double> contour;
    {
        const cadcam::ToolElementProfileData profile(tool, elementType);
        profile.GetContour(contour);
    }
    return cadcam::qnRevolvedSolidDefinition<double>(contour, tool.GetUnits());
}

class GenericToolConvertDispatcher final : public cadcam::qnToolBranchVisitor
{
public:
    // The result is held by reference and must outlive the visitor. The mesh tolerance is read for
    // sawing tools only.
    GenericToolConvertDispatcher(misc::qnAutoPointer<GenericTool>& result, float meshTolerance)
        : m_result(result), m_meshTolerance(meshTolerance)
    {
    }

    using cadcam::qnToolBranchVisitor::Visit;
    void Visit(const cadcam::qnOpticDiamondTool& tool) override
    {
        // This kind gets no parts at all: four empty lists, with only the units carried over.
        m_result = misc::qnAutoPointer<GenericTool>(
            new GenericTool(PartsList(), PartsList(), PartsList(), PartsList(), tool.GetUnits()));
    }
    void Visit(const cadcam::qnGenericTool& tool) override
    {
        m_result = misc::qnAutoPointer<GenericTool>(new GenericTool(tool));
    }
    void Visit(const cadcam::qnSawingTool& tool) override
    {
        float tolerance = static_cast<float>(qnvToolMeshUtility::GuessMeshToleranceFromToolElement(tool, 1));
        // A requested tolerance can only refine the guessed one. With a guess of 0.05, a request
        // of 0.01 is taken, while 0.1, zero or a negative value leaves 0.05.
        if (m_meshTolerance > 0.0f && m_meshTolerance < tolerance)
            tolerance = m_meshTolerance;
        const qnvEngineToolMeshPointer mesh = BuildEngineToolMesh(tool, -1, 1, 0.0, tolerance);
        // The holder is raised by the height of the blade mesh: a mesh 3 high puts the holder at z
        // = 3.
        const double bladeHeight = static_cast<double>(mesh->GetBoundingBox().GetLengthZ());

        PartsList cutting;
        cutting.emplace_back(PartPointer(new cadcam::qnCuttingPartDefinition<double>(qnvMeshSolid(mesh))),
                             ZTranslation(0.0));
        PartsList holders;
        holders.emplace_back(PartPointer(new cadcam::qnHolderDefinition<double>(tool.GetHolder())),
                             ZTranslation(bladeHeight));
        Store(holders, PartsList(), PartsList(), cutting, tool);
    }
    void Visit(const cadcam::qnWireTool& tool) override
    {
        const cadcam::qnWireSolidDefinition<double> wire(static_cast<double>(tool.GetWireDiameter()),
                                                         static_cast<double>(tool.GetWireLength()),
                                                         tool.GetUnits(), tool.IsWire() ? 1 : 0);
        PartsList cutting;
        cutting.emplace_back(PartPointer(new cadcam::qnCuttingPartDefinition<double>(wire)),
                             ZTranslation(0.0));
        Store(PartsList(), PartsList(), PartsList(), cutting, tool);
    }
    void Visit(const cadcam::qnExtrudedTool& tool) override
    {
        // Turning inserts become generic extruded tools; others are copied as they are.
        misc::qnAutoPointer<cadcam::qnTool> source;
        if (cadcam::qnToolCaster::IsTypedExtrudedTool(tool))
        {
            source = cadcam::ConvertTypedExtrudedTool(cadcam::qnToolCaster::CastToTypedExtrudedTool(tool));
        }
        else
        {
            cadcam::qnToolCloner cloner(source);
            tool.AcceptVisitor(cloner);
        }
        // The reference points into the object owned by source, so source has to live until the
        // parts are built. The cast throws when that object is not a generic extruded tool.
        const cadcam::qnGenericExtrudedTool& generic =
            cadcam::qnToolCaster::CastToGenericExtrudedTool(*source);
        const MatrixPointer identity = ZTranslation(0.0);
        PartsList cutting;
        cutting.emplace_back(PartPointer(new cadcam::qnCuttingPartDefinition<double>(
                                 generic.GetCuttingPart().GetSolidDefinition())),
                             identity);
        PartsList arbors;
        arbors.emplace_back(PartPointer(new cadcam::qnArborDefinition<double>(generic.GetArbor())), identity);
        PartsList holders;
        holders.emplace_back(PartPointer(new cadcam::qnHolderDefinition<double>(generic.GetHolder())),
                             identity);
        Store(holders, arbors, PartsList(), cutting, tool);
    }
    void Visit(const cadcam::qnRevolvedTool& tool) override
    {
        const MatrixPointer identity = ZTranslation(0.0);
        PartsList cutting;
        cutting.emplace_back(PartPointer(new cadcam::qnCuttingPartDefinition<double>(ProfileSolid(tool, 1))),
                             identity);
        PartsList shafts;
        shafts.emplace_back(
            PartPointer(new cadcam::qnNonCuttingPartDefinition<double>(ProfileSolid(tool, 2))), identity);
        PartsList arbors;
        // Both profile solids stay unshifted, while arbor and holder are moved up by the tool's
        // own lengths: shoulder length 30 and overall length 80 put them at z = 30 and z = 80.
        arbors.emplace_back(PartPointer(new cadcam::qnArborDefinition<double>(tool.GetArbor())),
                            ZTranslation(tool.GetShoulderLength()));
        PartsList holders;
        holders.emplace_back(PartPointer(new cadcam::qnHolderDefinition<double>(tool.GetHolder())),
                             ZTranslation(tool.GetOverallLength()));
        Store(holders, arbors, shafts, cutting, tool);
    }
    void Visit(const cadcam::qnTool&) override
    {
        // A kind that falls through to the base overload ends the conversion with an exception
        // instead of an empty result.
        throw misc::qnException(0, misc::qnstring(L"Unknown tool in ConvertToGenericTool"));
    }

private:
    // All four lists share one type, so the compiler accepts them in a wrong order. Cutting parts
    // must come last, since OnlyCuttingSolid reads them back through GetFourthPartsList.
    void Store(const PartsList& holders, const PartsList& arbors, const PartsList& shafts,
               const PartsList& cutting, const cadcam::qnTool& tool)
    {
        m_result = misc::qnAutoPointer<GenericTool>(
            new GenericTool(holders, arbors, shafts, cutting, tool.GetUnits()));
    }

    misc::qnAutoPointer<GenericTool>& m_result;
    float m_meshTolerance;
};

// The solid of a generic tool's only cutting part; null otherwise.
const cadcam::qnSolidDefinition<double>* OnlyCuttingSolid(const cadcam::qnTool& tool)
{
    const auto* generic = dynamic_cast<const GenericTool*>(&tool);
    if (generic == nullptr || generic->GetFourthPartsList().size() != 1)
        return nullptr;
    // The pointer refers into the tool and is valid only as long as the tool keeps that part.
    return &generic->GetFourthPartsList().front().first->GetSolidDefinition();
}
} // namespace

misc::qnAutoPointer<cadcam::qnGenericTool> ConvertToGenericTool(const cadcam::qnTool& tool,
                                                                float meshTolerance)
{
    misc::qnAutoPointer<GenericTool> result;
    GenericToolConvertDispatcher dispatcher(result, meshTolerance);
    tool.AcceptBranchVisitor(dispatcher);
    return result;
}

bool IsRevolvedTool(const cadcam::qnTool& tool)
{
    if (dynamic_cast<const cadcam::qnRevolvedTool*>(&tool) != nullptr)
        return true;
    // A dynamic_cast of a null pointer gives null, so a tool without a single cutting solid simply
    // yields false.
    return dynamic_cast<const cadcam::qnRevolvedSolidDefinition<double>*>(OnlyCuttingSolid(tool)) != nullptr;
}

const cadcam::qnWireSolidDefinition<double>* GetWireSolidDefinition(const cadcam::qnTool& tool)
{
    return dynamic_cast<const cadcam::qnWireSolidDefinition<double>*>(OnlyCuttingSolid(tool));
}
} // namespace qnGenericToolHelper
} // namespace Ardeval
