#pragma once
// Display lists: the handles qnGLList (one list) and qnGLListArray (a range
// of consecutive lists), the immediate-mode vertex steps that fill a list,
// and qnGLListsRenderer, the indexed render target that compiles every group
// into one display list (its groups held by qnGLListsManager, triangle and
// line groups in two maps by id).
//
// A list is valid when it has a name and its manager is initialised and
// owned by the selected table's context. An invalid list reports "Error!
// Cannot compile invalid qnGLList" (or "Error! Cannot call invalid
// qnGLList") to its manager's handler; when GL does not know its name the
// primitives that follow are drawn at once instead of compiled, and a call
// reports "Error! GL List is CRITICALLY invalid" and does nothing. A list
// whose manager belongs to another context is reported the same way but
// neither opened, closed nor called: its name is another list here. A list
// handle whose creation gave the name 0 (the resource manager was invalid)
// counts as empty: the next compile of its group makes it anew, so the group
// compiles into a real list once the manager is valid.
//
// A group compiles its vertices in order, or in index order when it came
// indexed, as colour, normal and position (lines: colour and position); a
// recompile reuses the list name; an empty update releases the list and
// makes the group visible. Caller errors throw misc::qnException before
// anything changes: vertices or indices missing for a non-zero count, an
// index not below the vertex count. UpdateGroupVisibility of an unknown id
// throws "ArdevalUtil::qnGLListsManager::UpdateGroupVisibility: Group not
// found in the container!"; DeleteGroup of one does nothing unless the
// throwing flag is set. All GL calls go through the checked entry points.
#include <qnArdevalUtil/qnGLFunctions.h>
#include <qnArdevalUtil/qnGLResourceManager.h>
#include <qnArdevalUtil/qnvAbstractRenderer.h>

#include <cstdint>
#include <map>

namespace ArdevalUtil
{
class qnGLList : public qnGLResource
{
public:
    qnGLList() = default;
    qnGLList(const qnGLList& other) : qnGLResource(other) {}
    qnGLList& operator=(const qnGLList&) = delete;
    ~qnGLList();

    std::uint32_t GetName() const { return m_name; }
    void SetName(std::uint32_t name) { m_name = name; }
    // DeleteList through the manager when the list has a name; then empty.
    void Release();
    // Forgets a handle that holds no list (the name 0) without a delete.
    void Drop();
    // Gives the list a name of the manager when it has none; a handle left
    // with the name 0 (made while the manager was invalid) starts again.
    void Prepare(qnGLResourceManager* manager);
    bool IsValid() const;

    void BeginLines();
    void BeginTriangles();
    void End();
    // The list alone, for callers that issue their own primitives: compile
    // into it, or (an invalid list GL does not know) execute at once.
    void Open();
    void Close();
    void Call() const;

    static void AddColoredVertex(const float* color, const float* position);
    static void AddColoredNormalVertex(const float* normal, const float* color, const float* position);
    static void AddNormalVertex(const float* normal, const float* position);
    static void BeginTrianglePrimitive();
    static void EndPrimitive();

private:
    void Begin(unsigned mode);

    std::uint32_t m_name = 0;
};

class qnGLListArray : public qnGLResource
{
public:
    qnGLListArray() = default;
    qnGLListArray(const qnGLListArray& other) : qnGLResource(other) {}
    qnGLListArray& operator=(const qnGLListArray&) = delete;
    ~qnGLListArray();

    std::uint32_t GetFirst() const { return m_first; }
    std::int32_t GetCount() const { return m_count; }
    void Set(std::uint32_t first, std::int32_t count)
    {
        m_first = first;
        m_count = count;
    }
    void Release();
    bool IsValid() const;
    void SetListBase();

private:
    std::uint32_t m_first = 0;
    std::int32_t m_count = 0;
};

struct qnGLListGroup
{
    qnGLList list;
    bool visible = true;
};

class qnGLListsManager : public qnGLFunctions
{
public:
    using GroupMap = std::map<std::int32_t, qnGLListGroup>;

    qnGLListsManager() = default;
    ~qnGLListsManager();
    qnGLListsManager(const qnGLListsManager&) = delete;
    qnGLListsManager& operator=(const qnGLListsManager&) = delete;

    void SetResourceManager(qnGLResourceManager* manager) { m_resourceManager = manager; }
    qnGLResourceManager* GetResourceManager() const { return m_resourceManager; }

    qnGLListGroup* FindGroup(std::int32_t groupId);
    // Releases the group's list and makes it visible; the group stays.
    void DeleteGroup(std::int32_t groupId);
    void UpdateGroupVisibility(std::int32_t groupId, bool visible);
    void ResetGroups(std::int32_t count, std::int32_t first);
    void Clear();

    const GroupMap& GetTriangleGroups() const { return m_triangleGroups; }
    const GroupMap& GetLineGroups() const { return m_lineGroups; }

    void SetThrowOnMissingGroup(bool on) { m_throwOnMissingGroup = on; }

protected:
    GroupMap& TriangleGroups() { return m_triangleGroups; }
    GroupMap& LineGroups() { return m_lineGroups; }
    // Gives a group's list a name when it has none: a handle left with the
    // name 0 starts again.
    void PrepareList(qnGLList& list);

private:
    GroupMap m_triangleGroups;
    GroupMap m_lineGroups;
    qnGLResourceManager* m_resourceManager = nullptr;
    bool m_throwOnMissingGroup = false;
};

class qnGLListsRenderer : public qnvIndexedAbstractRenderer, public qnGLListsManager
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

    // The caller errors SetTriangles refuses, thrown before anything changes.
    static void CheckTriangleGroup(const char* operation, const qnvTriangleVertex* vertices, std::size_t vertexCount,
                                   bool indexed, const std::uint32_t* indices, std::size_t indexCount);
};
} // namespace ArdevalUtil
