#pragma once
// The indexed render target that keeps every group in GL vertex buffers:
// one buffer of vertices (copied byte for byte: triangles 40 bytes a vertex,
// lines 28) and, for a group that came with indices, one element buffer of
// 32-bit indices. qnGLBufferManager holds the groups (triangle and line
// groups in two maps by id) and makes, refills and releases their buffers
// through a qnGLResourceManager; qnBasicGLBufferRenderer adds the client
// array steps of a drawing pass.
//
// A group update replaces the group's data (GL_STATIC_DRAW; buffer names
// survive refills). Its count (indices, else vertices) is set only once the
// data reached bound buffers, so a group whose upload was skipped (the
// buffer invalid and unknown to GL, or made with the name 0 while the
// resource manager was invalid) has count 0 and is not drawn; a buffer with
// the name 0 is dropped and made anew at the next update, so the group
// recovers. A group updated with indices for the first time gets an element
// buffer; one updated without indices loses it. Indexed draws declare the
// range [0, max(count, vertex count) - 1]. A draw binds the group's buffers
// or draws nothing.
//
// Caller errors throw misc::qnException before anything changes: an unknown
// primitive kind ("ArdevalUtil::qnGLBufferManager::updateGroup: Unknown
// primitives type"), vertices or indices missing for a non-zero count. The
// index values are not looked at: GL reads them from the element buffer.
// DeleteGroup and UpdateGroupVisibility of
// an unknown id do nothing unless the throwing flag is set ("Group not found
// in the container!"). "Error! Cannot allocate invalid qnGLBuffer" and
// "Error! Cannot bind invalid qnGLBuffer" go to the resource manager's
// handler. All GL calls go through the checked entry points; the drawing
// thread with its context selected is the only user.
#include <qnArdevalUtil/qnGLFunctions.h>
#include <qnArdevalUtil/qnGLResourceManager.h>
#include <qnArdevalUtil/qnvAbstractRenderer.h>

#include <cstdint>
#include <map>

namespace ArdevalUtil
{
class qnGLBuffer : public qnGLResource
{
public:
    qnGLBuffer() = default;
    qnGLBuffer(const qnGLBuffer& other) : qnGLResource(other) {}
    qnGLBuffer& operator=(const qnGLBuffer&) = delete;
    ~qnGLBuffer();

    std::uint32_t GetName() const { return m_name; }
    void SetName(std::uint32_t name) { m_name = name; }
    // Deletes the buffer through its manager; then empty.
    void Release();
    // Forgets a handle that holds no buffer (the name 0) without a delete.
    void Drop();
    // The manager initialised and its owner identity the selected table's.
    bool IsValid() const;

private:
    std::uint32_t m_name = 0;
};

class qnGLBufferGroup
{
public:
    qnGLBufferGroup() = default;
    // Copies only a group whose buffers are empty.
    qnGLBufferGroup(const qnGLBufferGroup& other) = default;
    qnGLBufferGroup& operator=(const qnGLBufferGroup&) = delete;

    // Count 0, visible, both buffers released.
    void Empty();
    bool HasIndexBuffer() const { return indexBuffer.GetManager() != nullptr; }

    void DrawTriangles(std::uint32_t stride, std::uint32_t vertexOffset, std::uint32_t colorOffset,
                       std::uint32_t normalOffset) const;
    void DrawLines(std::uint32_t stride, std::uint32_t vertexOffset, std::uint32_t colorOffset) const;

    qnGLBuffer vertexBuffer;
    qnGLBuffer indexBuffer;
    // Indices with an index buffer, else vertices; 0: nothing to draw.
    std::uint32_t count = 0;
    // The vertices in the vertex buffer, for the range of an indexed draw.
    std::uint32_t vertexCount = 0;
    bool visible = true;
};

class qnGLBufferManager : public qnGLFunctions
{
public:
    using GroupMap = std::map<std::int32_t, qnGLBufferGroup>;

    static constexpr std::int32_t Triangles = 0;
    static constexpr std::int32_t Lines = 1;

    qnGLBufferManager() = default;
    ~qnGLBufferManager();
    qnGLBufferManager(const qnGLBufferManager&) = delete;
    qnGLBufferManager& operator=(const qnGLBufferManager&) = delete;

    void SetResourceManager(qnGLResourceManager* manager) { m_resourceManager = manager; }
    qnGLResourceManager* GetResourceManager() const { return m_resourceManager; }

    // Among the triangle groups, then the line groups; null when neither holds it.
    qnGLBufferGroup* FindGroup(std::int32_t groupId);

    void updateGroup(std::int32_t groupId, std::int32_t kind, std::uint32_t vertexCount, std::uint32_t vertexSize,
                     const void* vertexData, std::uint32_t indexCount, std::uint32_t indexSize,
                     const void* indexData);
    // Empties the group (it stays).
    void DeleteGroup(std::int32_t groupId);
    void UpdateGroupVisibility(std::int32_t groupId, bool visible);
    // Clear, then empty triangle groups first .. first + n - 1 and line
    // groups first + n .. first + 2n - 1.
    void ResetGroups(std::int32_t count, std::int32_t first);
    // Removes every group, releasing its buffers.
    void Clear();

    const GroupMap& GetTriangleGroups() const { return m_triangleGroups; }
    const GroupMap& GetLineGroups() const { return m_lineGroups; }

    void SetThrowOnMissingGroup(bool on) { m_throwOnMissingGroup = on; }

private:
    // Uploads into a buffer of the given target; whether the data reached it.
    bool Upload(qnGLBuffer& buffer, GLenum target, std::size_t bytes, const void* data);
    void MakeBuffer(qnGLBuffer& buffer);

    GroupMap m_triangleGroups;
    GroupMap m_lineGroups;
    qnGLResourceManager* m_resourceManager = nullptr;
    bool m_throwOnMissingGroup = false;
};

class qnBasicGLBufferRenderer : public qnGLBufferManager
{
public:
    void EnableTriangleArrays();
    void EnableLineArrays();
    void DisableTriangleArrays();
    void DisableLineArrays();
};

class qnGLBufferRenderer : public qnBasicGLBufferRenderer, public qnvIndexedAbstractRenderer
{
public:
    using qnvIndexedAbstractRenderer::SetTriangles;

    void SetGroupVisibility(std::int32_t groupId, bool visible) override;
    void DeleteGroup(std::int32_t groupId) override;
    void SetTriangles(std::int32_t groupId, const qnvTriangleVertex* vertices, std::size_t vertexCount, bool indexed,
                      const std::uint32_t* indices, std::size_t indexCount,
                      const qnvTriangleAttributes* attributes) override;
    void SetLines(std::int32_t groupId, const qnvLineVertex* vertices, std::size_t vertexCount, bool indexed,
                  const std::uint32_t* indices, std::size_t indexCount) override;
};
} // namespace ArdevalUtil
