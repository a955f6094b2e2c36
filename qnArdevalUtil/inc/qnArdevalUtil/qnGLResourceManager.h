#pragma once
// GL objects of one context: qnGLResourceManager creates 2D textures, vertex
// buffers, display lists and ranges of lists, counts them, and deletes each
// in its own context. qnGLResource is the base of the handles that hold such
// objects.
//
// The manager belongs to the context current when it is initialised (its
// owner identity, qnGLContextIdentity); the creating operations initialise
// it on first use. It is valid for the selected table when that table's
// owner identity equals its own in all three parts; a selected table that
// no call has filled yet is filled first, since it takes its owner identity
// then. Every GL call goes through the checked entry points of qnGLFunctions.
//
// Creation (CreateTexture, CreateVBO, CreateList, CreateListArray) returns
// the new name, or 0:
//   - the manager invalid: "Error! qnGLResourceManager is invalid, it cannot
//     be used to create a 2D texture" (a VBO, an OpenGL list, an array of
//     OpenGL lists) to its own handler; then 0 unless it is initialised and
//     a context is current;
//   - a current context other than the owner (another colour buffer or
//     context; another thread alone does not count): the same report and 0,
//     nothing made or counted, since GL names belong to their context.
// The count is raised by the object (by n for a range) before the GL call,
// so a missing generating function leaves the name 0 and the count raised.
//
// Release (ReleaseTexture, DeleteVBO, DeleteList, DeleteListArray) lowers
// the count and deletes at once when the owner's table is selected and the
// owner context is current; otherwise the name waits in a queue, without a
// report. DeletePendingObjects empties the queues (most recent first) when
// the owner context is current; when the manager is not valid it first
// reports an empty text (swallowing the throwing policy's exception, which
// then leaves the queues as they are). The engine calls it at the start of
// each drawing operation.
//
// Destruction deletes what it can (selecting the context current on this
// thread when nothing is selected) and reports leftovers: "Error!
// Corresponding OpenGL objects should be deleted before deleting the
// qnGLResourceManager Remaining lists: <n> Remaining VBO: <n> Remaining 2D
// textures: <n>" and "Error! Delayed deletion of the OpenGL objects has
// failed Remaining lists: <n> Remaining arrays of lists: <n> Remaining VBO:
// <n> Remaining 2D textures: <n>". Under the throwing policy these texts go
// to the debugger output instead, since no exception may leave a destructor.
//
// Programming errors throw misc::qnException whatever the policy: a second
// Initialise of a manager, a handle initialised twice or without a manager,
// a copy of a live handle. Handles copy only when empty, into an empty one.
//
// One thread draws: the manager takes no lock.
#include <qnArdevalUtil/qnErrorHandler.h>
#include <qnArdevalUtil/qnGLContextIdentity.h>

#include <misc/qnstring.h>

#include <cstdint>
#include <deque>

namespace ArdevalUtil
{
class qnGLResourceManager
{
public:
    qnGLResourceManager();
    ~qnGLResourceManager();
    qnGLResourceManager(const qnGLResourceManager&) = delete;
    qnGLResourceManager& operator=(const qnGLResourceManager&) = delete;

    void Initialise();

    std::uint32_t CreateTexture();
    std::uint32_t CreateVBO();
    std::uint32_t CreateList();
    std::uint32_t CreateListArray(std::int32_t count);

    void ReleaseTexture(std::uint32_t name);
    void DeleteVBO(std::uint32_t name);
    void DeleteList(std::uint32_t name);
    void DeleteListArray(std::uint32_t first, std::int32_t count);

    void DeletePendingObjects();

    void SetErrorPolicy(std::int32_t policy) { m_errorHandler.SetPolicy(policy); }
    qnErrorHandler& GetErrorHandler() { return m_errorHandler; }

    bool IsInitialised() const { return m_initialised; }
    // Initialised, and the selected table's owner identity is the manager's.
    // Without a selection this reports as qnGLFunctions::GetContextIdentity.
    bool IsValid() const;
    const qnGLContextIdentity& GetOwnerIdentity() const { return m_owner; }

    std::int32_t GetListCount() const { return m_listCount; }
    std::int32_t GetVBOCount() const { return m_vboCount; }
    std::int32_t GetTextureCount() const { return m_textureCount; }

    struct ListRange
    {
        std::uint32_t first;
        std::int32_t count;
    };
    const std::deque<std::uint32_t>& GetPendingLists() const { return m_pendingLists; }
    const std::deque<ListRange>& GetPendingListRanges() const { return m_pendingListRanges; }
    const std::deque<std::uint32_t>& GetPendingVBOs() const { return m_pendingVBOs; }
    const std::deque<std::uint32_t>& GetPendingTextures() const { return m_pendingTextures; }

private:
    // Steps 1 and 2 of every creation: whether the object may be made now.
    bool MayCreate(const char* invalidText);
    // Whether the owner context is current on the calling thread (any thread
    // of it: the names are that context's).
    bool OwnerIsCurrent() const;
    bool MayDeleteNow() const;
    bool QueuesEmpty() const;
    void ReportFromDestructor(const misc::qnstring& text) noexcept;

    std::int32_t m_listCount = 0;
    std::int32_t m_vboCount = 0;
    std::int32_t m_textureCount = 0;
    std::deque<std::uint32_t> m_pendingLists;
    std::deque<ListRange> m_pendingListRanges;
    std::deque<std::uint32_t> m_pendingVBOs;
    std::deque<std::uint32_t> m_pendingTextures;
    bool m_initialised = false;
    qnGLContextIdentity m_owner;
    qnErrorHandler m_errorHandler;
};

class qnGLResource
{
public:
    // The manager must be given; a handle is initialised once.
    void Initialise(qnGLResourceManager* manager);
    qnGLResourceManager* GetManager() const { return m_manager; }

    // To the manager's handler, or to the global one without a manager.
    void ReportError(const char* text) const;
    // The manager was made for another context (or colour buffer) than the
    // current one: the handle's name, if any, means another object here,
    // so it must be neither opened, bound nor called.
    bool BelongsToOtherContext() const;
    [[noreturn]] static void ThrowNoCopyException();

protected:
    qnGLResource() = default;
    // A live handle refuses to be copied; an empty one copies into an empty one.
    qnGLResource(const qnGLResource& other);
    qnGLResource& operator=(const qnGLResource&) = delete;
    ~qnGLResource() = default;

    void ForgetManager() { m_manager = nullptr; }

private:
    qnGLResourceManager* m_manager = nullptr;
};

// What the engine's texture operation receives: four values, in argument
// order, and two image file names.
struct qnvTextureDescription
{
    qnvTextureDescription(const std::wstring& firstFileName, float first, float second,
                          const std::wstring& secondFileName, float third, float fourth);

    float values[4];
    misc::qnstring firstFileName;
    misc::qnstring secondFileName;
};
} // namespace ArdevalUtil
