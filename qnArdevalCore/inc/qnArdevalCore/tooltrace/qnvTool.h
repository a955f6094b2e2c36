#pragma once
// The engine's wrapper of one converted CNC tool and its elements. A tool
// owns one element per part of its generic tool, grouped flutes (cutting
// parts), shafts (non-cutting parts), arbors, holders; a tool that is not a
// generic tool gets exactly one element of each type. Elements give their
// solid, its placement (a pure translation along the tool axis), and a float
// mesh made once, on first demand, under the element's own lock.
//
// After the engine has set a tool up (id, behaviour, flags) everything but
// the element meshes and display lists is read-only and takes no lock.
// Failures throw misc::qnException with code 0.
#include <qnArdevalCore/diagnostics/qnvToolBehavior.h>

#include <misc/qnAutoPointer.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace ArdevalUtil
{
class qnGLList;
} // namespace ArdevalUtil

namespace cadcam
{
class qnTool;
class qnGenericTool;
template <typename T> class qnSolidDefinition;
template <typename T> struct qnHomogeneousMatrix;
template <typename T> class qnTMesh;
} // namespace cadcam

namespace Ardeval
{
// The tool family as the tool library reports it.
enum qnToolTypes : std::int32_t
{
    TB_REVOLVED = 0,
    TB_EXTRUDED = 1,
    TB_WIRE = 2,
    TB_SAW = 3,
    TB_OPTIC_DIAMOND = 4,
    TB_GENERIC = 20
};

class qnvTool;
class qnvToolElement;
using qnvToolElementPointer = misc::qnAutoPointer<qnvToolElement>;
using qnvToolElementVector = std::vector<qnvToolElementPointer>;

// The key of one element in per-element tables: the tool's unique id in the
// low 32 bits, the element's index within its tool in the high 32 bits.
inline std::uint64_t MakeToolElementId(std::int32_t toolUniqueId, std::int32_t elementIndex)
{
    return static_cast<std::uint64_t>(static_cast<std::uint32_t>(toolUniqueId)) |
           (static_cast<std::uint64_t>(static_cast<std::uint32_t>(elementIndex)) << 32);
}
inline std::int32_t ToolIdOfElementId(std::uint64_t id)
{
    return static_cast<std::int32_t>(id & 0xffffffffu);
}
inline std::int32_t ElementIndexOfElementId(std::uint64_t id)
{
    return static_cast<std::int32_t>(id >> 32);
}

// Consecutive elements of one tool; valid as long as the tool lives.
struct qnvToolElementRange
{
    const qnvToolElementVector* elements = nullptr;
    std::uint64_t first = 0;
    std::uint64_t count = 0;

    std::uint64_t size() const { return count; }
    bool empty() const { return count == 0; }
    const qnvToolElement& operator[](std::uint64_t i) const { return *(*elements)[first + i]; }
    const qnvToolElementPointer* begin() const { return elements->data() + first; }
    const qnvToolElementPointer* end() const { return elements->data() + first + count; }
};

class qnv3DOutput;

class qnvToolElement
{
public:
    using FloatMesh = cadcam::qnTMesh<float>;
    using MeshPointer = misc::qnAutoPointer<FloatMesh>;

    qnvToolElement(std::int32_t elementType, const qnvTool* tool, std::int32_t toolUniqueId,
                   std::int32_t elementIndex);
    // Releases the display list (deleted now in its own context, else queued
    // in its resource manager), then the compiling output, then the mesh.
    ~qnvToolElement();
    qnvToolElement(const qnvToolElement&) = delete;
    qnvToolElement& operator=(const qnvToolElement&) = delete;

    // The solid of the tool part this element stands for; null for the flute
    // and shaft of a tool that is not a generic tool.
    const cadcam::qnSolidDefinition<double>* GetSolid() const;
    // The placement of that solid (row-major, translation in the fourth
    // column); defined for elements of generic tools only.
    const cadcam::qnHomogeneousMatrix<double>& GetSolidMatrix() const;
    // The translation along the tool axis; any other placement throws
    // "Ardeval::qnvToolElement::GetZShift: unexpected solid transform".
    double GetZShift() const;
    // Made on the first call, then shared; concurrent callers wait for it.
    const FloatMesh& GetMesh() const;
    bool IsMeshMade() const;

    // Drawing: the display list of the mesh and the scene output that
    // compiled it. A new compiling output drops the old output's list.
    void SetMeshRenderer(const misc::qnAutoPointer<qnv3DOutput>& output) const;
    const misc::qnAutoPointer<qnv3DOutput>& GetMeshRenderer() const { return m_compilingOutput; }
    ArdevalUtil::qnGLList& GetDisplayList() const { return *m_displayList; }
    std::uint32_t GetDisplayListId() const;
    // Deletes the list through its resource manager when it has a name and
    // leaves the handle empty; a second call does nothing.
    void ReleaseDisplayList() const;

    const cadcam::qnTool& GetCadcamTool() const;
    std::int32_t GetToolType() const;
    std::int32_t GetToolIndex() const;
    const qnvTool& GetOwningTool() const { return *m_tool; }
    // The block of this element's type in the owning tool's behaviour record.
    const ArdevalUtil::qnvToolElementBehavior& GetDefaultBehavior() const;

    std::int32_t GetElementType() const { return m_elementType; }
    std::int32_t GetToolUniqueId() const { return m_toolUniqueId; }
    std::int32_t GetElementIndex() const { return m_elementIndex; }
    std::uint64_t GetElementId() const { return MakeToolElementId(m_toolUniqueId, m_elementIndex); }
    // Older tool records restore both from their packed value.
    void SetIndices(std::int32_t toolUniqueId, std::int32_t elementIndex)
    {
        m_toolUniqueId = toolUniqueId;
        m_elementIndex = elementIndex;
    }

private:
    // Entry k of the generic tool's part list of this type.
    const void* GetPartEntry(const char* operation) const;

    mutable MeshPointer m_mesh;
    mutable std::mutex m_meshLock;
    mutable bool m_meshMade = false;
    std::unique_ptr<ArdevalUtil::qnGLList> m_displayList;
    mutable misc::qnAutoPointer<qnv3DOutput> m_compilingOutput;
    const qnvTool* m_tool;
    std::int32_t m_elementType;
    std::int32_t m_toolUniqueId;
    std::int32_t m_elementIndex;
};

class qnvTool
{
public:
    using ToolPointer = misc::qnAutoPointer<cadcam::qnTool>;

    // An empty tool pointer throws "Can't create qnvTool for null-tool!".
    qnvTool(const ToolPointer& tool, std::int32_t uniqueId, std::int32_t toolType);
    ~qnvTool();
    qnvTool(const qnvTool&) = delete;
    qnvTool& operator=(const qnvTool&) = delete;

    const cadcam::qnTool& GetTool() const;
    const ToolPointer& GetToolPtr() const;
    // The unique id given to the constructor; the key of the additional tool data.
    std::int32_t GetUniqueInstanceId() const { return uniqueId; }
    // Null when the converted tool is not a generic tool.
    const cadcam::qnGenericTool* GetGenericTool() const { return m_generic; }

    qnvToolElementRange GetElements() const { return Range(0, m_bounds[4]); }
    qnvToolElementRange GetFluteElements() const { return Range(m_bounds[0], m_bounds[1]); }
    qnvToolElementRange GetShaftElements() const { return Range(m_bounds[1], m_bounds[2]); }
    qnvToolElementRange GetArborElements() const { return Range(m_bounds[2], m_bounds[3]); }
    qnvToolElementRange GetHolderElements() const { return Range(m_bounds[3], m_bounds[4]); }
    // Types outside 1..4 throw "Ardeval::qnvTool::ElementsOfType: unknown tool type".
    qnvToolElementRange ElementsOfType(std::int32_t elementType) const;
    // The index of the first element of type 1..4 (not checked).
    std::uint64_t GetFirstElementIndex(std::int32_t elementType) const { return m_bounds[elementType - 1]; }
    const std::uint64_t* GetTypeBounds() const { return m_bounds; }
    // For the records, which read into the elements the construction built.
    std::uint64_t GetElementCount() const { return m_bounds[4]; }
    qnvToolElement& GetElementForLoading(std::uint64_t index) { return *m_elements[index]; }

    // Read and written directly by the engine, the move simulation and persistence.
    ArdevalUtil::qnvToolBehavior behavior;
    std::int32_t toolType;
    std::int32_t id = 0;
    std::int32_t uniqueId;
    // Which element types remove material: flute, shaft, arbor, holder.
    bool cuttingParts[4] = {true, true, true, true};
    // Which element types are checked: flute, shaft, arbor, holder.
    bool moveModes[4] = {true, true, true, true};

private:
    qnvToolElementRange Range(std::uint64_t first, std::uint64_t last) const
    {
        return qnvToolElementRange{&m_elements, first, last - first};
    }

    ToolPointer m_tool;
    const cadcam::qnGenericTool* m_generic = nullptr;
    qnvToolElementVector m_elements;
    std::uint64_t m_bounds[5] = {0, 0, 0, 0, 0};
};
} // namespace Ardeval
