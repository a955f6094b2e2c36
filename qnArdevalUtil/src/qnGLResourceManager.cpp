/*
 * Creates and deletes textures, buffers and display lists for one GL context, the owner, which is
 * recorded by Initialise or by the first creation. Creation passes through MayCreate; the delete
 * methods remove an object at once if the owner context is selected and current, or else queue its
 * name for DeletePendingObjects, which the destructor also runs. The counters follow objects
 * handed out and not yet given back, while the queues hold names given back but not yet deleted in
 * GL. qnGLResource ties a handle to one manager and refuses to be copied once tied.
 */
#include <qnArdevalUtil/qnGLResourceManager.h>

#include <qnArdevalUtil/qnGLFunctions.h>
#include <qnArdevalUtil/qnvLogStream.h>

#include <misc/qnException.h>

#include <memory>

namespace ArdevalUtil
{
namespace
{
const char* const kInvalidForTexture = "Error! qnGLResourceManager is invalid, it cannot be used to create a 2D texture";
const char* const kInvalidForVBO = "Error! qnGLResourceManager is invalid, it cannot be used to create a VBO";
const char* const kInvalidForList = "Error! qnGLResourceManager is invalid, it cannot be used to create an OpenGL list";
const char* const kInvalidForListArray =
    "Error! qnGLResourceManager is invalid, it cannot be used to create an array of OpenGL lists";

using GL = qnGLFunctions;
} // namespace

qnGLResourceManager::qnGLResourceManager() = default;

qnGLResourceManager::~qnGLResourceManager()
{
    // Declared outside the try block so that the wrapper lives through the pending deletions below
    // and until the destructor ends.
    std::unique_ptr<qnGLContextWrapper> wrapper;
    try
    {
        if (!QueuesEmpty() && !GL::IsContextSelected())
            wrapper.reset(new qnGLContextWrapper());
    }
    catch (const misc::qnException& error)
    {
        ReportFromDestructor(error.GetMessage());
    }
    try
    {
        DeletePendingObjects();
    }
    catch (const misc::qnException& error)
    {
        ReportFromDestructor(error.GetMessage());
    }
    // Nonzero counts mean objects that were never given back. A texture released while no context
    // was selected is not among them: its count went from 1 to 0 at the release, and only its
    // queued name is left for the next check.
    if (m_listCount != 0 || m_vboCount != 0 || m_textureCount != 0)
    {
        ReportFromDestructor(
            misc::qnstring("Error! Corresponding OpenGL objects should be deleted before deleting the "
                           "qnGLResourceManager") +
            L" Remaining lists: " + misc::UIntToString(static_cast<std::uint32_t>(m_listCount)) +
            L" Remaining VBO: " + misc::UIntToString(static_cast<std::uint32_t>(m_vboCount)) +
            L" Remaining 2D textures: " + misc::UIntToString(static_cast<std::uint32_t>(m_textureCount)));
    }
    if (!QueuesEmpty())
    {
        ReportFromDestructor(misc::qnstring("Error! Delayed deletion of the OpenGL objects has failed") +
                             L" Remaining lists: " + misc::UInt64ToString(m_pendingLists.size()) +
                             L" Remaining arrays of lists: " + misc::UInt64ToString(m_pendingListRanges.size()) +
                             L" Remaining VBO: " + misc::UInt64ToString(m_pendingVBOs.size()) +
                             L" Remaining 2D textures: " + misc::UInt64ToString(m_pendingTextures.size()));
    }
}

// Report can throw, and an exception must not leave a destructor, so the message of the thrown
// error goes to the handler's output stream instead.
void qnGLResourceManager::ReportFromDestructor(const misc::qnstring& text) noexcept
{
    try
    {
        m_errorHandler.Report(text, 0);
    }
    catch (const misc::qnException& error)
    {
        LogStreamHandle stream = &m_errorHandler.GetOutputStream();
        WriteLogLine(stream, error.GetMessage().c_str());
    }
    catch (...)
    {
    }
}

void qnGLResourceManager::Initialise()
{
    if (m_initialised)
        throw misc::qnException(0, misc::MakeErrorMessage("ArdevalUtil::qnGLResourceManager::Initialise",
                                                          L"qnGLResourceManager already initialised"));
    m_owner = qnGLContextIdentity::Current();
    // Without a usable current context the manager stays uninitialised, so a later call may try
    // again and does not throw.
    m_initialised = m_owner.IsValid();
}

// Not a pure query, although it is const: it may fill the selected function table, which needs a
// current context. The result is false until an owner has been recorded.
bool qnGLResourceManager::IsValid() const
{
    if (!m_initialised)
        return false;
    // A selected table takes its owner identity at its first fill: fill it
    // now, or the first object of a fresh selection would be refused.
    if (GL::IsContextSelected() && GL::HasCurrentContext())
    {
        qnGLFunctionTable& table = GL::GetCurrentTable();
        if (table.GetVersionLevel() == -1)
            GL::InitTable(table);
    }
    return GL::GetContextIdentity() == m_owner;
}

bool qnGLResourceManager::OwnerIsCurrent() const
{
    return qnGLContextIdentity::Current().SameContext(m_owner);
}

// An invalid manager is reported, yet creation still goes ahead if Report returns, an owner is
// recorded and the owner context is current. An error report therefore does not by itself mean
// that the caller gets 0.
bool qnGLResourceManager::MayCreate(const char* invalidText)
{
    if (!m_initialised)
        Initialise();
    const bool valid = IsValid();
    if (!valid)
    {
        m_errorHandler.Report(invalidText, 0);
        if (!m_initialised || !GL::HasCurrentContext())
            return false;
    }
    // A name made in another context would be counted here and deleted in
    // the owner context, where it names someone else's object.
    if (!OwnerIsCurrent())
    {
        // Reported here only if the first check passed; otherwise the same text would be reported
        // twice.
        if (valid)
            m_errorHandler.Report(invalidText, 0);
        return false;
    }
    return true;
}

// Leaves 2D texturing enabled and the new texture bound, so the caller can go on to set it up. A
// refused creation returns 0.
std::uint32_t qnGLResourceManager::CreateTexture()
{
    if (!MayCreate(kInvalidForTexture))
        return 0;
    GL::GLuint name = 0;
    GL::glEnable(GL::GL_TEXTURE_2D);
    GL::glGenTextures(1, &name);
    GL::glBindTexture(GL::GL_TEXTURE_2D, name);
    ++m_textureCount;
    return name;
}

std::uint32_t qnGLResourceManager::CreateVBO()
{
    if (!MayCreate(kInvalidForVBO))
        return 0;
    GL::GLuint name = 0;
    GL::glGenBuffers(1, &name);
    GL::glBindBuffer(GL::GL_ARRAY_BUFFER, name);
    ++m_vboCount;
    return name;
}

std::uint32_t qnGLResourceManager::CreateList()
{
    if (!MayCreate(kInvalidForList))
        return 0;
    ++m_listCount;
    return GL::glGenLists(1);
}

// The array counts as its number of lists: 96 lists add 96, so DeleteListArray must be given the
// same count for the total to return to zero.
std::uint32_t qnGLResourceManager::CreateListArray(std::int32_t count)
{
    if (!MayCreate(kInvalidForListArray))
        return 0;
    m_listCount += count;
    return GL::glGenLists(count);
}

// If one of the three conditions fails, the delete methods queue the name, so the object can still
// be deleted once its owner is current again.
bool qnGLResourceManager::MayDeleteNow() const
{
    return GL::IsContextSelected() && IsValid() && OwnerIsCurrent();
}

void qnGLResourceManager::ReleaseTexture(std::uint32_t name)
{
    --m_textureCount;
    if (MayDeleteNow())
        GL::glDeleteTextures(1, &name);
    else
        m_pendingTextures.push_back(name);
}

void qnGLResourceManager::DeleteVBO(std::uint32_t name)
{
    --m_vboCount;
    if (MayDeleteNow())
        GL::glDeleteBuffers(1, &name);
    else
        m_pendingVBOs.push_back(name);
}

void qnGLResourceManager::DeleteList(std::uint32_t name)
{
    --m_listCount;
    if (MayDeleteNow())
        GL::glDeleteLists(name, 1);
    else
        m_pendingLists.push_back(name);
}

void qnGLResourceManager::DeleteListArray(std::uint32_t first, std::int32_t count)
{
    m_listCount -= count;
    if (MayDeleteNow())
        GL::glDeleteLists(first, count);
    else
        m_pendingListRanges.push_back(ListRange{first, count});
}

bool qnGLResourceManager::QueuesEmpty() const
{
    return m_pendingLists.empty() && m_pendingListRanges.empty() && m_pendingVBOs.empty() &&
           m_pendingTextures.empty();
}

void qnGLResourceManager::DeletePendingObjects()
{
    if (QueuesEmpty())
        return;
    const bool ownerCurrent = OwnerIsCurrent();
    if (!IsValid() || !ownerCurrent)
    {
        // If Report throws, the queues stay as they are for a later attempt. If it returns,
        // deletion goes on only while the owner context is current.
        try
        {
            m_errorHandler.Report("", 0);
        }
        catch (const misc::qnException&)
        {
            return;
        }
        // The queued names belong to the owner context: deleted anywhere
        // else they would take another context's objects with them.
        if (!m_initialised || !GL::HasCurrentContext() || !ownerCurrent)
            return;
    }
    // In all four loops a name is popped only after its delete call has returned, so a call that
    // throws leaves the name queued, to be tried again or counted by the destructor.
    while (!m_pendingLists.empty())
    {
        GL::glDeleteLists(m_pendingLists.back(), 1);
        m_pendingLists.pop_back();
    }
    while (!m_pendingListRanges.empty())
    {
        GL::glDeleteLists(m_pendingListRanges.back().first, m_pendingListRanges.back().count);
        m_pendingListRanges.pop_back();
    }
    while (!m_pendingVBOs.empty())
    {
        GL::glDeleteBuffers(1, &m_pendingVBOs.back());
        m_pendingVBOs.pop_back();
    }
    while (!m_pendingTextures.empty())
    {
        GL::glDeleteTextures(1, &m_pendingTextures.back());
        m_pendingTextures.pop_back();
    }
}

// --- handles ---

qnGLResource::qnGLResource(const qnGLResource& other)
{
    // Copying throws only when the source is tied to a manager, since two handles for one GL name
    // would both claim the same object.
    if (other.m_manager != nullptr)
        ThrowNoCopyException();
}

// Stores the bare pointer, so the manager must outlive the handle's use of it. A second call
// throws, even with the same manager.
void qnGLResource::Initialise(qnGLResourceManager* manager)
{
    if (manager == nullptr)
        throw misc::qnException(
            0, misc::MakeErrorMessage("ArdevalUtil::qnGLResource::Initialise",
                                      L"qnGLResource::Initialise: Error! qnGLResource requires valid instance of "
                                      L"qnGLResourceManager for initialization"));
    if (m_manager != nullptr)
        throw misc::qnException(
            0, misc::MakeErrorMessage("ArdevalUtil::qnGLResource::Initialise",
                                      L"qnGLResource::Initialise: Error! It is not permitted to initialise the "
                                      L"instance of qnGLResource which is alreudy initialised"));
    m_manager = manager;
}

// An untied handle has no manager to report to, so its errors go to the global handler.
void qnGLResource::ReportError(const char* text) const
{
    if (m_manager != nullptr)
        m_manager->GetErrorHandler().Report(text, 0);
    else
        GlobalErrorHandler.Report(text, 0);
}

// An untied handle, or one whose manager has no owner recorded yet, gives false.
bool qnGLResource::BelongsToOtherContext() const
{
    return m_manager != nullptr && m_manager->IsInitialised() &&
           !m_manager->GetOwnerIdentity().SameContext(qnGLContextIdentity::Current());
}

void qnGLResource::ThrowNoCopyException()
{
    throw misc::qnException(
        0, misc::MakeErrorMessage("ArdevalUtil::qnGLResource::ThrowNoCopyException",
                                  L"Error! It is not permitted to copy initialised qnGLResource as OpenGL does not "
                                  L"support copying its objects"));
}

qnvTextureDescription::qnvTextureDescription(const std::wstring& firstName, float first, float second,
                                             const std::wstring& secondName, float third, float fourth)
    : values{first, second, third, fourth}, firstFileName(firstName), secondFileName(secondName)
{
}
} // namespace ArdevalUtil
