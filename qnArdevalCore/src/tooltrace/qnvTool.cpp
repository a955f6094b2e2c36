/*
 * Wraps a cutting tool as a flat list of elements, each standing for one part of type 1 to 4, and
 * gives every element a lazily built mesh and a display list. The qnvTool constructor sorts
 * elements by type and records where each type begins, which lets an element turn its tool-wide
 * index into a place in a generic tool's part list. Elements reach the tool through a plain back
 * pointer, so the tool must outlive them and stay at its address. Mesh creation is guarded by a
 * lock in each element, while the display list calls take no lock themselves.
 */
#include "qnArdevalCore/tooltrace/qnvTool.h"

#include "qnArdevalCore/diagnostics/qnvEngineLog.h"
#include "qnArdevalCore/rendering/qnvOpenGLOutput.h"
#include "qnArdevalCore/tooltrace/qnvToolMeshUtility.h"

#include <tools/qnGenericTool.h>
#include <tools/qnTool.h>

#include <qnArdevalUtil/qnGLListsRenderer.h>

#include <mesh/qnTMesh.h>

#include <misc/qnException.h>
#include <misc/qnFastTrig.h>

#include <algorithm>
#include <cmath>

namespace Ardeval
{
namespace
{
// Placements may deviate this much from a pure translation along z.
constexpr double kZShiftTolerance = 1e-12;

[[noreturn]] void FailTool(const char* operation, const wchar_t* text)
{
    throw misc::qnException(0, misc::MakeErrorMessage(operation, misc::qnstring(text)));
}

// Null for an unlisted type; the constructor then logs nothing and carries on.
const wchar_t* ToolTypeName(std::int32_t toolType)
{
    switch (toolType)
    {
    case TB_REVOLVED:
        return L"qnToolTypes::TB_REVOLVED";
    case TB_EXTRUDED:
        return L"qnToolTypes::TB_EXTRUDED";
    case TB_WIRE:
        return L"qnToolTypes::TB_WIRE";
    case TB_SAW:
        return L"qnToolTypes::TB_SAW";
    case TB_OPTIC_DIAMOND:
        return L"qnToolTypes::TB_OPTIC_DIAMOND";
    case TB_GENERIC:
        return L"qnToolTypes::TB_GENERIC";
    default:
        return nullptr;
    }
}

// The generic tool's parts of one element type; null for a type outside 1..4.
const cadcam::qnGenericTool::PartsList* PartsOfType(const cadcam::qnGenericTool& tool, std::int32_t type)
{
    // The list names run against the type numbers: type 1 is the Fourth list and type 4 the First.
    // The qnvTool constructor counts the lists in this same order, so the two must change
    // together.
    switch (type)
    {
    case 1:
        return &tool.GetFourthPartsList();
    case 2:
        return &tool.GetThirdPartsList();
    case 3:
        return &tool.GetSecondPartsList();
    case 4:
        return &tool.GetFirstPartsList();
    default:
        return nullptr;
    }
}

} // namespace


qnvTool::qnvTool(const ToolPointer& tool, std::int32_t uniqueIdValue, std::int32_t toolTypeValue)
    : toolType(toolTypeValue), uniqueId(uniqueIdValue)
{
    if (const wchar_t* name = ToolTypeName(toolType))
        QNV_DEBUG_LINE(name);
    m_tool = tool;
    if (m_tool.IsNull())
        throw misc::qnException(0, misc::qnstring(L"Can't create qnvTool for null-tool!"));

    // Null for other kinds of tool, which is how the elements later tell the two cases apart. The
    // pointer refers to the object m_tool holds and adds no ownership.
    m_generic = dynamic_cast<const cadcam::qnGenericTool*>(m_tool.Get());
    if (m_generic != nullptr)
    {
        const std::uint64_t f = m_generic->GetFourthPartsList().size();
        const std::uint64_t s = m_generic->GetThirdPartsList().size();
        const std::uint64_t a = m_generic->GetSecondPartsList().size();
        const std::uint64_t h = m_generic->GetFirstPartsList().size();
        // Running totals of the list sizes. Lists of 2, 0, 1 and 1 parts give 0, 2, 2, 3, 4:
        // elements 0 and 1 have type 1, none has type 2, element 2 has type 3 and element 3 has
        // type 4.
        const std::uint64_t bounds[5] = {0, f, f + s, f + s + a, f + s + a + h};
        std::copy(bounds, bounds + 5, m_bounds);
    }
    else
    {
        // Other tools get exactly one element of each type, even where GetSolid has no solid to
        // offer for it.
        const std::uint64_t bounds[5] = {0, 1, 2, 3, 4};
        std::copy(bounds, bounds + 5, m_bounds);
    }

    // Reserved up front so that adding an element does not have to grow the storage while a new
    // element still has no owner.
    m_elements.reserve(m_bounds[4]);
    for (std::uint64_t i = 0; i < m_bounds[4]; ++i)
    {
        // The first upper bound above i decides; a type without parts has two equal bounds and is
        // passed over.
        const std::int32_t type = i < m_bounds[1] ? 1 : i < m_bounds[2] ? 2 : i < m_bounds[3] ? 3 : 4;
        m_elements.emplace_back(new qnvToolElement(type, this, uniqueId, static_cast<std::int32_t>(i)));
    }
}

qnvTool::~qnvTool() = default;

const cadcam::qnTool& qnvTool::GetTool() const
{
    if (m_tool.IsNull())
        FailTool("Ardeval::qnvTool::GetTool", L"converted tool was not set.");
    return *m_tool;
}

const qnvTool::ToolPointer& qnvTool::GetToolPtr() const
{
    if (m_tool.IsNull())
        FailTool("Ardeval::qnvTool::GetToolPtr", L"converted tool was not set.");
    return m_tool;
}

// The range is half open, from the type's first index up to the next type's, and is empty when the
// two are equal.
qnvToolElementRange qnvTool::ElementsOfType(std::int32_t elementType) const
{
    if (elementType < 1 || elementType > 4)
        FailTool("Ardeval::qnvTool::ElementsOfType", L"unknown tool type");
    return Range(m_bounds[elementType - 1], m_bounds[elementType]);
}

// The list object exists from the start, so the display list methods use it without a null check.
qnvToolElement::qnvToolElement(std::int32_t elementType, const qnvTool* tool, std::int32_t toolUniqueId,
                               std::int32_t elementIndex)
    : m_displayList(new ArdevalUtil::qnGLList()), m_tool(tool), m_elementType(elementType),
      m_toolUniqueId(toolUniqueId), m_elementIndex(elementIndex)
{
}

qnvToolElement::~qnvToolElement()
{
    // The list first: its manager may still need the output's context.
    try
    {
        ReleaseDisplayList();
    }
    catch (const misc::qnException&)
    {
        // A throwing error policy must not leave a destructor.
    }
    m_compilingOutput = misc::qnAutoPointer<qnv3DOutput>();
    m_displayList.reset();
}

// Needs a generic tool, so callers check for one first. The result points into the tool's own list
// and must be cast back to PartElement; operation only names the caller in the error text.
const void* qnvToolElement::GetPartEntry(const char* operation) const
{
    const cadcam::qnGenericTool::PartsList* parts = PartsOfType(*m_tool->GetGenericTool(), m_elementType);
    if (parts == nullptr)
        FailTool(operation, L"unknown tool part");
    const std::uint64_t k =
        static_cast<std::uint64_t>(m_elementIndex) - m_tool->GetFirstElementIndex(m_elementType);
    return &parts->at(k);
}

// The solid belongs to the tool. Null is a normal answer for types 1 and 2 of a tool that is not
// generic, and callers have to handle it.
const cadcam::qnSolidDefinition<double>* qnvToolElement::GetSolid() const
{
    if (m_tool->GetGenericTool() != nullptr)
    {
        const auto& entry = *static_cast<const cadcam::qnGenericTool::PartElement*>(
            GetPartEntry("Ardeval::qnvToolElement::GetSolid"));
        return &entry.first->GetSolidDefinition();
    }
    switch (m_elementType)
    {
    case 1:
    case 2:
        return nullptr;
    case 3:
        return &m_tool->GetTool().GetArbor().GetSolidDefinition();
    case 4:
        return &m_tool->GetTool().GetHolder().GetSolidDefinition();
    default:
        throw misc::qnException(0, misc::qnstring(L"Unsupported toolElementType!"));
    }
}

const cadcam::qnHomogeneousMatrix<double>& qnvToolElement::GetSolidMatrix() const
{
    if (m_tool->GetGenericTool() == nullptr)
        FailTool("Ardeval::qnvToolElement::GetSolidMatrix", L"defined for generic tools only");
    const auto& entry = *static_cast<const cadcam::qnGenericTool::PartElement*>(
        GetPartEntry("Ardeval::qnvToolElement::GetSolidMatrix"));
    return *entry.second;
}

double qnvToolElement::GetZShift() const
{
    const cadcam::qnHomogeneousMatrix<double>& m = GetSolidMatrix();
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
        {
            if (row == 2 && column == 3)
                continue;
            const double expected = row == column ? 1.0 : 0.0;
            // Written as a negated comparison so that a NaN entry is refused too; a plain "greater
            // than" test would let it through.
            if (!(std::fabs(m(row, column) - expected) <= kZShiftTolerance))
                FailTool("Ardeval::qnvToolElement::GetZShift", L"unexpected solid transform");
        }
    return m(2, 3);
}

// The first call builds the mesh and later ones return the same object. If building throws,
// m_meshMade stays false and the next call tries again. Placement uses GetSolidMatrix, so this
// works for elements of generic tools only.
const qnvToolElement::FloatMesh& qnvToolElement::GetMesh() const
{
    std::lock_guard<std::mutex> lock(m_meshLock);
    if (!m_meshMade)
    {
        // The sagitta of a 2.5 degree arc at radius 5, in float as the drawing always had it.
        float tolerance = 10.0f * 0.5f * (1.0f - misc::FastCos(0.043633234f));
        // Guards against a tolerance of practically zero; with an exact cosine the value is about
        // 0.0048 and stays as it is.
        if (std::fabs(tolerance) <= 1e-6f)
            tolerance = 2e-6f;
        bool fromGeometry = true;
        m_mesh = qnvToolMeshUtility::CreateMeshForToolElement(*this, tolerance, 0.0f, fromGeometry);
        m_meshMade = true;
        // A list compiled before the mesh existed would no longer match it. The flag is set first,
        // so a throw here does not cost the finished mesh.
        ReleaseDisplayList();
    }
    return *m_mesh;
}

// Shares the lock with GetMesh, so it waits while a mesh is being built.
bool qnvToolElement::IsMeshMade() const
{
    std::lock_guard<std::mutex> lock(m_meshLock);
    return m_meshMade;
}

// The old list goes before the output is replaced, because releasing it may still need the former
// output.
void qnvToolElement::SetMeshRenderer(const misc::qnAutoPointer<qnv3DOutput>& output) const
{
    ReleaseDisplayList();
    m_compilingOutput = output;
}

std::uint32_t qnvToolElement::GetDisplayListId() const
{
    return m_displayList->GetName();
}

// A list with a name is released, one that has only a manager is dropped, and one with neither is
// left alone.
void qnvToolElement::ReleaseDisplayList() const
{
    if (m_displayList->GetName() != 0)
        m_displayList->Release();
    else if (m_displayList->GetManager() != nullptr)
        m_displayList->Drop();
}

const cadcam::qnTool& qnvToolElement::GetCadcamTool() const
{
    return m_tool->GetTool();
}

std::int32_t qnvToolElement::GetToolType() const
{
    return m_tool->toolType;
}

std::int32_t qnvToolElement::GetToolIndex() const
{
    return m_tool->uniqueId;
}

const ArdevalUtil::qnvToolElementBehavior& qnvToolElement::GetDefaultBehavior() const
{
    return *ArdevalUtil::qnvToolBehavior::GetToolElementBehavior(m_tool->behavior, m_elementType);
}
} // namespace Ardeval
