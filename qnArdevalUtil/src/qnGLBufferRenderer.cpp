/*
 * Keeps triangle and line groups in GL buffer objects and draws them. The setters of the render
 * target check the counts and pass raw vertex and index bytes to updateGroup, which makes buffers
 * through the resource manager when a group has none and uploads into them. Drawing relies on the
 * group's count, which is nonzero only after every needed upload reached a buffer. The client
 * arrays have to be enabled before the draw calls and disabled after them, which also unbinds the
 * buffers.
 */
#include <qnArdevalUtil/qnGLBufferRenderer.h>

#include <qnArdevalUtil/qnvLogStream.h>

#include <misc/qnException.h>

#include <algorithm>
#include <cstdint>

namespace ArdevalUtil
{
namespace
{
using GL = qnGLFunctions;

const char* const kCannotAllocate = "Error! Cannot allocate invalid qnGLBuffer";
const char* const kCannotBind = "Error! Cannot bind invalid qnGLBuffer";

[[noreturn]] void ThrowFrom(const char* operation, const wchar_t* text)
{
    throw misc::qnException(0, misc::MakeErrorMessage(operation, text));
}

// Whether the buffer may be bound: valid, or known to GL after the report.
// A buffer with the name 0 never holds data.
bool MayBind(const qnGLBuffer& buffer, const char* reportText)
{
    bool known = true;
    if (!buffer.IsValid())
    {
        buffer.ReportError(reportText);
        // When the report returns, GL decides: a name it knows in the current context can still be
        // bound although the manager is not valid.
        known = GL::glIsBuffer(buffer.GetName()) != GL::GL_FALSE;
    }
    return known && buffer.GetName() != 0;
}

const void* Offset(std::uint32_t bytes)
{
    // While a buffer is bound, GL takes pointer arguments as byte offsets into it, so the offset
    // 12 is passed as the address 12.
    return reinterpret_cast<const void*>(static_cast<std::uintptr_t>(bytes));
}

void ReleaseFromDestructor(qnGLBuffer& buffer) noexcept
{
    // An exception that left a destructor would end the process, so a misc::qnException is logged
    // here and anything else is swallowed.
    try
    {
        buffer.Release();
    }
    catch (const misc::qnException& error)
    {
        LogStreamHandle stream = nullptr;
        WriteLogLine(stream, error.GetMessage().c_str());
    }
    catch (...)
    {
    }
}
} // namespace

// --- buffer handle ---

qnGLBuffer::~qnGLBuffer()
{
    ReleaseFromDestructor(*this);
}

void qnGLBuffer::Release()
{
    qnGLResourceManager* manager = GetManager();
    // The name and manager are copied out and the handle is cleared before the deletion. If
    // DeleteVBO throws, the destructor finds an empty handle and does not delete the same name
    // again.
    const std::uint32_t name = m_name;
    m_name = 0;
    ForgetManager();
    if (manager != nullptr)
        manager->DeleteVBO(name);
}

// Forgets the buffer without deleting it, for handles that have a manager but no GL name.
void qnGLBuffer::Drop()
{
    m_name = 0;
    ForgetManager();
}

bool qnGLBuffer::IsValid() const
{
    const qnGLResourceManager* manager = GetManager();
    // Only the manager is asked, not the name, which is why MayBind tests for the name 0 itself.
    return manager != nullptr && manager->IsValid();
}

// --- group ---

void qnGLBufferGroup::Empty()
{
    // The counts go first, so a group whose release throws already draws nothing. A hidden group
    // becomes visible again; its entry stays in the map.
    count = 0;
    vertexCount = 0;
    visible = true;
    vertexBuffer.Release();
    indexBuffer.Release();
}

void qnGLBufferGroup::DrawTriangles(std::uint32_t stride, std::uint32_t vertexOffset, std::uint32_t colorOffset,
                                    std::uint32_t normalOffset) const
{
    if (count == 0)
        return;
    // Pointers into a buffer that is not bound would be read from client
    // memory at those offsets.
    if (!MayBind(vertexBuffer, kCannotBind))
        return;
    // The bind has to come before the pointer calls, because each of them records the buffer bound
    // at that moment together with its offset.
    GL::glBindBuffer(GL::GL_ARRAY_BUFFER, vertexBuffer.GetName());
    const auto gap = static_cast<GL::GLsizei>(stride);
    GL::glVertexPointer(3, GL::GL_FLOAT, gap, Offset(vertexOffset));
    GL::glNormalPointer(GL::GL_FLOAT, gap, Offset(normalOffset));
    GL::glColorPointer(4, GL::GL_FLOAT, gap, Offset(colorOffset));
    if (HasIndexBuffer())
    {
        if (!MayBind(indexBuffer, kCannotBind))
            return;
        GL::glBindBuffer(GL::GL_ELEMENT_ARRAY_BUFFER, indexBuffer.GetName());
        // The last two arguments of the range are inclusive vertex numbers from 0. The count is at
        // least 1 here, so the subtraction cannot wrap: 100 vertices with 6 indices give the range
        // 0 to 99.
        GL::glDrawRangeElements(GL::GL_TRIANGLES, 0, std::max(count, vertexCount) - 1,
                                static_cast<GL::GLsizei>(count), GL::GL_UNSIGNED_INT, nullptr);
    }
    else
    {
        GL::glDrawArrays(GL::GL_TRIANGLES, 0, static_cast<GL::GLsizei>(count));
    }
}

// Works as DrawTriangles does but sets no normals. The count is of line ends, two for each
// segment.
void qnGLBufferGroup::DrawLines(std::uint32_t stride, std::uint32_t vertexOffset, std::uint32_t colorOffset) const
{
    if (count == 0)
        return;
    if (!MayBind(vertexBuffer, kCannotBind))
        return;
    GL::glBindBuffer(GL::GL_ARRAY_BUFFER, vertexBuffer.GetName());
    const auto gap = static_cast<GL::GLsizei>(stride);
    GL::glVertexPointer(3, GL::GL_FLOAT, gap, Offset(vertexOffset));
    GL::glColorPointer(4, GL::GL_FLOAT, gap, Offset(colorOffset));
    if (HasIndexBuffer())
    {
        if (!MayBind(indexBuffer, kCannotBind))
            return;
        GL::glBindBuffer(GL::GL_ELEMENT_ARRAY_BUFFER, indexBuffer.GetName());
        GL::glDrawElements(GL::GL_LINES, static_cast<GL::GLsizei>(count), GL::GL_UNSIGNED_INT, nullptr);
    }
    else
    {
        GL::glDrawArrays(GL::GL_LINES, 0, static_cast<GL::GLsizei>(count));
    }
}

// --- manager ---

qnGLBufferManager::~qnGLBufferManager()
{
    try
    {
        Clear();
    }
    catch (const misc::qnException& error)
    {
        LogStreamHandle stream = nullptr;
        WriteLogLine(stream, error.GetMessage().c_str());
    }
}

qnGLBufferGroup* qnGLBufferManager::FindGroup(std::int32_t groupId)
{
    // Triangle groups are searched first, so an id present in both maps means the triangle group;
    // the line group is reached only when no triangle group has the id.
    auto found = m_triangleGroups.find(groupId);
    if (found != m_triangleGroups.end())
        return &found->second;
    found = m_lineGroups.find(groupId);
    return found != m_lineGroups.end() ? &found->second : nullptr;
}

// Needs a resource manager, which is used without a test. A handle left with a manager but the
// name 0 is dropped and made again by the next updateGroup.
void qnGLBufferManager::MakeBuffer(qnGLBuffer& buffer)
{
    buffer.Initialise(m_resourceManager);
    buffer.SetName(m_resourceManager->CreateVBO());
}

bool qnGLBufferManager::Upload(qnGLBuffer& buffer, GLenum target, std::size_t bytes, const void* data)
{
    if (!MayBind(buffer, kCannotAllocate))
        return false;
    glBindBuffer(target, buffer.GetName());
    // This replaces the buffer's whole storage, so a group may grow or shrink from one upload to
    // the next under the same name.
    glBufferData(target, static_cast<GLsizeiptr>(bytes), data, GL_STATIC_DRAW);
    // A buffer left bound would make later pointer calls elsewhere count as offsets into it.
    glBindBuffer(target, 0);
    return true;
}

void qnGLBufferManager::updateGroup(std::int32_t groupId, std::int32_t kind, std::uint32_t vertexCount,
                                    std::uint32_t vertexSize, const void* vertexData, std::uint32_t indexCount,
                                    std::uint32_t indexSize, const void* indexData)
{
    const char* const operation = "ArdevalUtil::qnGLBufferManager::updateGroup";
    // All argument checks come before the map is touched, so a refused call neither adds a group
    // nor changes an existing one.
    if (kind != Triangles && kind != Lines)
        ThrowFrom(operation, L"Unknown primitives type");
    if (vertexCount != 0 && vertexData == nullptr)
        ThrowFrom(operation, L"No vertex data for a non-empty group");
    // The indices themselves are GL's to read: a pass over them here would
    // cost a good part of the upload.
    if (vertexCount != 0 && indexCount != 0 && indexData == nullptr)
        ThrowFrom(operation, L"No index data for a non-empty index count");
    GroupMap& groups = kind == Triangles ? m_triangleGroups : m_lineGroups;
    // An unknown id gets an empty entry here, even when no vertices follow, and later calls for
    // that id will find it.
    qnGLBufferGroup& group = groups[groupId];

    if (vertexCount == 0)
    {
        // An already empty group returns untouched and keeps its visibility, whereas emptying a
        // filled one makes it visible again.
        if (group.count == 0)
            return;
        group.Empty();
        return;
    }

    // A handle with the name 0 holds no buffer: it is made anew below.
    if (group.vertexBuffer.GetManager() != nullptr && group.vertexBuffer.GetName() == 0)
        group.vertexBuffer.Drop();
    if (group.indexBuffer.GetManager() != nullptr && group.indexBuffer.GetName() == 0)
        group.indexBuffer.Drop();
    if (group.vertexBuffer.GetManager() == nullptr)
        MakeBuffer(group.vertexBuffer);
    // Drawing picks the indexed path by the mere presence of an index buffer, so a group that
    // changes between indexed and plain data must gain or lose that buffer here.
    if (indexCount != 0 && !group.HasIndexBuffer())
        MakeBuffer(group.indexBuffer);
    else if (indexCount == 0 && group.HasIndexBuffer())
        group.indexBuffer.Release();

    // The count follows what the buffers hold: nothing until both uploads
    // reached a bound buffer.
    group.count = 0;
    group.vertexCount = 0;
    // The product is formed in size_t because 32 bits may not hold it: 200 million vertices of 40
    // bytes are 8,000,000,000 bytes.
    const bool vertices = Upload(group.vertexBuffer, GL_ARRAY_BUFFER,
                                 std::size_t(vertexCount) * std::size_t(vertexSize), vertexData);
    if (indexCount == 0)
    {
        if (vertices)
        {
            group.count = vertexCount;
            group.vertexCount = vertexCount;
        }
        return;
    }
    const bool indices = Upload(group.indexBuffer, GL_ELEMENT_ARRAY_BUFFER,
                                std::size_t(indexCount) * std::size_t(indexSize), indexData);
    if (vertices && indices)
    {
        // The count is what the draw call consumes: a quad of 4 vertices and 6 indices stores 6
        // here and 4 as vertexCount, while plain data stores the number of vertices in both.
        group.count = indexCount;
        group.vertexCount = vertexCount;
    }
}

void qnGLBufferManager::DeleteGroup(std::int32_t groupId)
{
    qnGLBufferGroup* group = FindGroup(groupId);
    // The group is emptied but its entry stays, so deleting the same id twice is no error. Only an
    // id with no entry can throw, and only when the flag asks for it.
    if (group != nullptr)
        group->Empty();
    else if (m_throwOnMissingGroup)
        ThrowFrom("ArdevalUtil::qnGLBufferManager::DeleteGroup", L"Group not found in the container!");
}

void qnGLBufferManager::UpdateGroupVisibility(std::int32_t groupId, bool visible)
{
    qnGLBufferGroup* group = FindGroup(groupId);
    if (group != nullptr)
        group->visible = visible;
    else if (m_throwOnMissingGroup)
        ThrowFrom("ArdevalUtil::qnGLBufferManager::UpdateGroupVisibility", L"Group not found in the container!");
}

// Makes empty groups whose ids do not overlap: a count of 3 from 10 gives triangle groups 10 to 12
// and line groups 13 to 15. FindGroup can then tell them apart by id alone.
void qnGLBufferManager::ResetGroups(std::int32_t count, std::int32_t first)
{
    Clear();
    for (std::int32_t i = first; i < first + count; ++i)
    {
        m_triangleGroups[i];
        m_lineGroups[count + i];
    }
}

void qnGLBufferManager::Clear()
{
    // Erasing an entry runs the destructors of its buffer handles, which release the GL buffers
    // and log a misc::qnException instead of passing it on.
    m_triangleGroups.clear();
    m_lineGroups.clear();
}

// --- drawing steps ---

void qnBasicGLBufferRenderer::EnableTriangleArrays()
{
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
}

void qnBasicGLBufferRenderer::EnableLineArrays()
{
    // The normal array is left alone, since DrawLines sets no pointer for it.
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
}

void qnBasicGLBufferRenderer::DisableTriangleArrays()
{
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    // Both targets are unbound because the draw methods leave their buffers bound, including when
    // they return early at an index buffer that may not be bound.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

void qnBasicGLBufferRenderer::DisableLineArrays()
{
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

// --- render target ---

namespace
{
std::uint32_t CheckedCount(std::size_t count, const char* operation)
{
    // A plain cast would keep just the low 32 bits and turn 2^32 + 3 vertices into 3, so larger
    // counts are refused.
    if (count > UINT32_MAX)
        ThrowFrom(operation, L"Too many vertices or indices for one group");
    return static_cast<std::uint32_t>(count);
}
} // namespace

void qnGLBufferRenderer::SetGroupVisibility(std::int32_t groupId, bool visible)
{
    UpdateGroupVisibility(groupId, visible);
}

void qnGLBufferRenderer::DeleteGroup(std::int32_t groupId)
{
    // The qualified name is needed: unqualified, the call would find this method again and recurse
    // without end.
    qnGLBufferManager::DeleteGroup(groupId);
}

// The flag and the attributes are ignored. Whether the group is indexed follows from indexCount
// alone, so an index count of 0 draws the vertices in their own order.
void qnGLBufferRenderer::SetTriangles(std::int32_t groupId, const qnvTriangleVertex* vertices, std::size_t vertexCount,
                                      bool, const std::uint32_t* indices, std::size_t indexCount,
                                      const qnvTriangleAttributes*)
{
    const char* const operation = "ArdevalUtil::qnGLBufferRenderer::SetTriangles";
    updateGroup(groupId, Triangles, CheckedCount(vertexCount, operation), sizeof(qnvTriangleVertex), vertices,
                CheckedCount(indexCount, operation), sizeof(std::uint32_t), indices);
}

void qnGLBufferRenderer::SetLines(std::int32_t groupId, const qnvLineVertex* vertices, std::size_t vertexCount, bool,
                                  const std::uint32_t* indices, std::size_t indexCount)
{
    const char* const operation = "ArdevalUtil::qnGLBufferRenderer::SetLines";
    updateGroup(groupId, Lines, CheckedCount(vertexCount, operation), sizeof(qnvLineVertex), vertices,
                CheckedCount(indexCount, operation), sizeof(std::uint32_t), indices);
}
} // namespace ArdevalUtil
