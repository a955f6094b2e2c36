/*
 * Turns tool parts into triangle meshes and estimates meshing tolerances from the size of a part.
 * CreateMeshForTool meshes the parts of one type through a visitor on the tool, while
 * CreateMeshForToolElement meshes a single element's solid and places it with the element's
 * matrix. The tolerance guesses go through two visitors, one over tool classes and one over solid
 * classes, the first handing over to the second where a tool exposes a solid. One process-wide
 * mutex guards part of this work and the optional STL dumps; it is not recursive, so callers must
 * not hold it when they call the mesh or guess functions.
 */
#include "qnArdevalCore/tooltrace/qnvToolMeshUtility.h"

#include "qnArdevalCore/diagnostics/qnvEngineDebug.h"
#include "qnArdevalCore/tooltrace/qnToolCaster.h"
#include "qnArdevalCore/tooltrace/qnvTool.h"

#include <toolapprox/qnToolMeshCreator.h>
#include <toolapprox/qnToolPartMeshCreator.h>
#include <toolapprox/qnToolProfileContourExtractor.h>

#include <tools/qnExtrudedSolidDefinition.h>
#include <tools/qnGenericExtrudedTool.h>
#include <tools/qnGenericTool.h>
#include <tools/qnMeshSolidDefinition.h>
#include <tools/qnRevolvedSolidDefinition.h>
#include <tools/qnRevolvedTool.h>
#include <tools/qnSawingTool.h>
#include <tools/qnToolMeshHelpers.h>
#include <tools/qnToolRadiusCalculator.h>
#include <tools/qnTurningSolidDefinition.h>
#include <tools/qnWireSolidDefinition.h>
#include <tools/qnWireTool.h>

#include <mesh/qnSTLWriter.h>
#include <mesh/qnTMesh.h>

#include <misc/qnException.h>
#include <misc/qnFastTrig.h>
#include <misc/qnFileName.h>

#include <cmath>
#include <mutex>

namespace Ardeval
{
namespace qnvToolMeshUtility
{
namespace
{
// The box-diagonal share of the mesh and extruded guesses and the saw's
// tolerance: 0.01 in single precision, widened.
constexpr double kBoxShare = static_cast<double>(0.01f);

// A local static is constructed on first use, and the language makes that safe between threads.
std::mutex& ToolMeshMutex()
{
    static std::mutex mutex;
    return mutex;
}

bool ExportMeshTools()
{
    return qnvEngineDebug::GetInstance()->m_ExportMeshTools.value;
}

// k x |h/2| when half the height does not exceed the width, else k x |w|.
double HalfHeightOrWidth(double height, double width)
{
    // In effect the smaller of the two for ordinary sizes. With k about 0.0038, height 10 and
    // width 8 give k x 5 = 0.019, while height 30 and width 8 give k x 8 = 0.030.
    const double half = height / 2.0;
    return SagittaFactor() * std::fabs(half <= width ? half : width);
}

// The solid's AcceptVisitor picks the overload, which leaves its answer in result. A size that
// cannot be determined gives 0, and an unsupported class throws.
class SolidDispatcher final : public cadcam::qnSolidDefinitionVisitorGetter<double>
{
public:
    void Visit(const cadcam::qnWireSolidDefinition<double>& solid) override
    {
        result = SagittaFactor() * std::fabs(solid.GetDiameter() * 0.5);
    }
    void Visit(const cadcam::qnTurningSolidDefinition<double>&) override
    {
        throw misc::qnException(
            0, misc::MakeErrorMessage(
                   "Ardeval::qnvToolMeshUtility::GuessMeshToleranceFromSolid::SolidDispatcher::Visit",
                   misc::qnstring(L"Unsupported solid definition!")));
    }
    void Visit(const cadcam::qnMeshSolidDefinition<double>& solid) override
    {
        // The lock is taken here and not around the whole visit, because the overloads that only
        // read dimensions do without it.
        std::lock_guard<std::mutex> lock(ToolMeshMutex());
        const cadcam::qn3dBoundingBox<double>& box = solid.GetMesh()->GetBoundingBox();
        // A box with a diagonal of 50 gives about 0.5.
        result = box.IsInitialized() ? kBoxShare * box.GetDiagonalLength() : 0.0;
    }
    void Visit(const cadcam::qnExtrudedSolidDefinition<double>& solid) override
    {
        std::lock_guard<std::mutex> lock(ToolMeshMutex());
        // Only the planar profile counts; the extrusion's height has no influence on the
        // tolerance.
        const cadcam::qn2dBoundingBox<double> box = solid.GetPlanarProfile().GetBoundingBox();
        result = box.IsInitialized() ? kBoxShare * box.GetDiagonal() : 0.0;
    }
    void Visit(const cadcam::qnRevolvedSolidDefinition<double>& solid) override
    {
        // A negative radius counts as 0, which makes the tolerance 0 for a solid of positive
        // height.
        const double radius = std::max(0.0, solid.GetMaxRadius());
        result = HalfHeightOrWidth(solid.GetHeight(), radius);
    }
    void Visit(const cadcam::qnSolidDefinition<double>&) override
    {
        throw misc::qnException(
            0, misc::qnstring(L"Unsupported solid definition in GuessMeshToleranceFromSolid!"));
    }

    double result = 0.0;
};

// Serves element types 1 and 2, which are judged by the tool's class. Only the revolved overload
// tells the two types apart.
class FluteToleranceDispatcher final : public cadcam::qnToolBranchVisitor
{
public:
    explicit FluteToleranceDispatcher(std::int32_t elementType) : m_elementType(elementType) {}

    using cadcam::qnToolBranchVisitor::Visit;
    void Visit(const cadcam::qnGenericTool& tool) override
    {
        const cadcam::qnGenericTool::PartsList& cutting = tool.GetFourthPartsList();
        if (cutting.empty())
            throw misc::qnException(
                0, misc::MakeErrorMessage("Ardeval::qnvToolMeshUtility::GuessMeshToleranceFromToolElement",
                                          misc::qnstring(L"generic tool without cutting part")));
        // The first part of the list stands for all of them, and type 2 gets this same value.
        result = GuessMeshToleranceFromSolid(cutting.front().first->GetSolidDefinition());
    }
    // A fixed tolerance of about 0.01, independent of the saw's size.
    void Visit(const cadcam::qnSawingTool&) override { result = kBoxShare; }
    void Visit(const cadcam::qnWireTool& tool) override
    {
        // The factor is narrowed to float first, so the last digits may differ from what
        // SolidDispatcher gives for a wire solid of the same diameter.
        const float k = static_cast<float>(SagittaFactor());
        result = k * std::fabs(tool.GetWireDiameter() * 0.5f);
    }
    void Visit(const cadcam::qnExtrudedTool& tool) override
    {
        // Typed tools are judged by their corner radius, where a radius of 0 gives a tolerance of
        // 0. The others have a cutting part whose solid can be measured.
        if (cadcam::qnToolCaster::IsTypedExtrudedTool(tool))
        {
            result = SagittaFactor() * std::fabs(cadcam::qnToolRadiusCalculator::GetCornerRadius(tool));
            return;
        }
        const cadcam::qnGenericExtrudedTool& generic = cadcam::qnToolCaster::CastToGenericExtrudedTool(tool);
        result = GuessMeshToleranceFromSolid(generic.GetCuttingPart().GetSolidDefinition());
    }
    void Visit(const cadcam::qnRevolvedTool& tool) override
    {
        // Exactly one of the two flags is set, so the contour covers either the flute or the shaft
        // and the tolerance follows that portion alone.
        cadcam::qnToolElementFlags flags;
        flags.flute = m_elementType == 1;
        flags.shaft = m_elementType == 2;
        const cadcam::qnToolProfileContourExtractor extractor(tool);
        const misc::qnAutoPointer<cadcam::qn2dContour<double>> contour =
            extractor.GetProfileContour(flags, false);
        // Stays 0 when there is no contour or its box is empty.
        result = 0.0;
        if (contour.IsNull())
            return;
        const cadcam::qn2dBoundingBox<double>& box = contour->GetBoundingBox();
        if (!box.IsInitialized())
            return;
        // A contour 20 high and 6 wide gives k x 6, about 0.023, since half the height exceeds the
        // width.
        result = HalfHeightOrWidth(box.max.y - box.min.y, box.max.x - box.min.x);
    }
    void Visit(const cadcam::qnTool&) override
    {
        throw misc::qnException(
            0, misc::qnstring(L"Unknown tool type in qnvMoveIntersection::CreateToolElementMesh!"));
    }

    double result = 0.0;

private:
    std::int32_t m_elementType;
};

// One bit for each type, 1 shifted left by type - 1, so type 3 gives 4. An unknown type throws
// before CreateMeshForTool takes the lock.
int PartMask(std::int32_t elementType)
{
    switch (elementType)
    {
    case 1:
        return 1;
    case 2:
        return 2;
    case 3:
        return 4;
    case 4:
        return 8;
    default:
        throw misc::qnException(
            0, misc::qnstring(L"Unknown tool-element-type in qnvToolMeshUtility::CreateMeshForTool()!"));
    }
}

// Left without a body on purpose of the two specializations below: a T other than float or double
// cannot be linked.
template <typename T> void ConvertInto(const cadcam::qnTMesh<double>& source, cadcam::qnTMesh<T>& target);
template <> void ConvertInto(const cadcam::qnTMesh<double>& source, cadcam::qnTMesh<float>& target)
{
    cadcam::ConvertMeshToFloat(source, target);
}
template <> void ConvertInto(const cadcam::qnTMesh<double>& source, cadcam::qnTMesh<double>& target)
{
    cadcam::CopyMesh(source, target);
}

// Meshes and places the solid in double and converts to T last, so a float mesh is rounded only
// after the transform. The meshing itself runs without the tool mesh mutex, unlike in
// CreateMeshForTool.
template <typename T>
misc::qnAutoPointer<cadcam::qnTMesh<T>> MeshElement(const qnvToolElement& element, double tolerance,
                                                    double offset, bool& fromGeometry)
{
    const cadcam::qnSolidDefinition<double>* solid = element.GetSolid();
    if (solid == nullptr)
        throw misc::qnException(
            0, misc::MakeErrorMessage("Ardeval::qnvToolMeshUtility::CreateMeshForToolElement",
                                      misc::qnstring(L"the tool element has no solid")));
    bool applied = true;
    const misc::qnAutoPointer<cadcam::qnTMesh<double>> placed =
        cadcam::MeshToolPartSolid(*solid, -offset, tolerance, cadcam::qnToolMeshAuxiliaryPointer(), applied);
    cadcam::TransformMesh(*placed, element.GetSolidMatrix());
    cadcam::qnTMesh<T> filled(solid->GetUnits());
    ConvertInto(*placed, filled);
    // Set only once the steps above have succeeded; if one of them throws, the caller's flag keeps
    // its value.
    fromGeometry = applied;
    misc::qnAutoPointer<cadcam::qnTMesh<T>> result(new cadcam::qnTMesh<T>(solid->GetUnits()));
    // A solid without triangles yields an empty mesh, not a null pointer.
    if (placed->GetNumberOfTriangles() > 0)
        result->Merge(filled);
    if (ExportMeshTools())
    {
        std::lock_guard<std::mutex> lock(ToolMeshMutex());
        DumpMeshToStl(element.GetElementType(), element.GetElementId(), static_cast<float>(offset),
                      static_cast<float>(tolerance), *result);
    }
    return result;
}

template <typename T>
void WriteDump(std::int32_t elementType, std::uint64_t elementId, float offset, float tolerance,
               const cadcam::qnTMesh<T>& mesh)
{
    cadcam::WriteMeshToSTLFile(::qnFileName(MeshDumpFileName(elementType, elementId, offset, tolerance)),
                               mesh, true, true, false);
}
} // namespace

std::mutex& GetToolMeshMutex()
{
    return ToolMeshMutex();
}

// The height of a 10 degree arc above its chord at radius 1: 1 - cos(5 degrees), about 0.0038. At
// radius 10 that allows a deviation of about 0.038. It is computed once and then reused.
double SagittaFactor()
{
    static const double k = 1.0 - misc::FastCos(0.08726646259971647);
    return k;
}

DoubleMeshPointer CreateMeshForTool(std::int32_t elementType, std::uint64_t elementId,
                                    const cadcam::qnTool& tool, double tolerance, double offset,
                                    bool& fromGeometry)
{
    const int mask = PartMask(elementType);
    DoubleMeshPointer mesh;
    {
        // Held in a block of its own, because the dump below locks the same mutex again and would
        // block on itself if this lock were still held.
        std::lock_guard<std::mutex> lock(ToolMeshMutex());
        cadcam::qnToolMeshCreator<double> creator(tolerance, -offset, mask, 0.0);
        // The visit must come before CreateMesh: it is what hands the concrete tool to the
        // creator.
        tool.AcceptBranchVisitor(creator);
        mesh = creator.CreateMesh(false);
        if (mesh.IsNull())
            misc::ThrowNullPointerAccess();
        fromGeometry = creator.IsOffsetApplied();
    }
    if (ExportMeshTools())
    {
        std::lock_guard<std::mutex> lock(ToolMeshMutex());
        DumpMeshToStl(elementType, elementId, static_cast<float>(offset), static_cast<float>(tolerance),
                      *mesh);
    }
    return mesh;
}

FloatMeshPointer CreateMeshForToolElement(const qnvToolElement& element, float tolerance, float offset,
                                          bool& fromGeometry)
{
    return MeshElement<float>(element, tolerance, offset, fromGeometry);
}

DoubleMeshPointer CreateMeshForToolElement(const qnvToolElement& element, double tolerance, double offset,
                                           bool& fromGeometry)
{
    return MeshElement<double>(element, tolerance, offset, fromGeometry);
}

// Callers must be ready for 0, the answer for an empty bounding box.
double GuessMeshToleranceFromSolid(const cadcam::qnSolidDefinition<double>& solid)
{
    SolidDispatcher dispatcher;
    solid.AcceptVisitor(dispatcher);
    return dispatcher.result;
}

// Types 1 and 2 depend on the tool's class and need the branch visitor; arbor and holder have
// solids of their own and are measured directly.
double GuessMeshToleranceFromToolElement(const cadcam::qnTool& tool, std::int32_t elementType)
{
    switch (elementType)
    {
    case 1:
    case 2:
    {
        FluteToleranceDispatcher dispatcher(elementType);
        tool.AcceptBranchVisitor(dispatcher);
        return dispatcher.result;
    }
    case 3:
        return GuessMeshToleranceFromSolid(tool.GetArbor().GetSolidDefinition());
    case 4:
        return GuessMeshToleranceFromSolid(tool.GetHolder().GetSolidDefinition());
    default:
        throw misc::qnException(
            0, misc::qnstring(L"Unknown tool-element-type in GuessMeshToleranceFromToolElement!"));
    }
}

misc::qnstring MeshDumpFileName(std::int32_t elementType, std::uint64_t elementId, float offset,
                                float tolerance)
{
    // Tool 3, element index 2 and type 4 give a name beginning "id_3-2_elem_4_tol_". The directory
    // is joined without a separator being added. The mesh's precision is not part of the name, so
    // float and double dumps with equal values share one file.
    return qnvEngineDebug::GetInstance()->GetLogDirectory() + L"id_" +
           misc::IntToString(ToolIdOfElementId(elementId)) + L"-" +
           misc::IntToString(ElementIndexOfElementId(elementId)) + L"_elem_" +
           misc::IntToString(elementType) + L"_tol_" + misc::FloatToString(tolerance) + L"_offset_" +
           misc::FloatToString(offset) + L".stl";
}

// Takes no lock itself: MeshElement and CreateMeshForTool already hold the tool mesh mutex here,
// and locking again would block.
void DumpMeshToStl(std::int32_t elementType, std::uint64_t elementId, float offset, float tolerance,
                   const cadcam::qnTMesh<float>& mesh)
{
    WriteDump(elementType, elementId, offset, tolerance, mesh);
}

void DumpMeshToStl(std::int32_t elementType, std::uint64_t elementId, float offset, float tolerance,
                   const cadcam::qnTMesh<double>& mesh)
{
    WriteDump(elementType, elementId, offset, tolerance, mesh);
}
} // namespace qnvToolMeshUtility
} // namespace Ardeval
