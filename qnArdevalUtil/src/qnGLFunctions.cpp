/*
 * Finds GL entry points at run time and keeps their addresses in function tables. A table starts
 * at version level -1; the first need for it makes InitTable work out the level, record the owning
 * context and load the bulk entries, while LoadMissing fetches single entries on demand. Without a
 * selected table the misuse is reported and one shared fallback table serves instead. Failures go
 * to GlobalErrorHandler, and where that returns, the caller gets a null pointer or the level -1.
 */
#include <qnArdevalUtil/qnGLFunctions.h>

#include <qnArdevalUtil/qnErrorHandler.h>
#include <qnArdevalUtil/qnGLPlatform.h>

#include "qnGLRegistry.h"

#include <mutex>
#include <string>

namespace ArdevalUtil
{
namespace
{
#define QN_GL_ENTRY_NAME(R, name, params, args, fallback) #name,
// Names and fallbacks are expanded from the same two lists in the same order, bulk entries first.
// An index therefore means the same entry in both arrays, and any index below BulkCount is a bulk
// entry.
const char* const kEntryNames[] = {QN_GL_BULK_ENTRY_POINTS(QN_GL_ENTRY_NAME)
                                       QN_GL_LAZY_ENTRY_POINTS(QN_GL_ENTRY_NAME)};
#undef QN_GL_ENTRY_NAME

#define QN_GL_ENTRY_FALLBACK(R, name, params, args, fallback) fallback,
const qnGLFallback kEntryFallbacks[] = {QN_GL_BULK_ENTRY_POINTS(QN_GL_ENTRY_FALLBACK)
                                            QN_GL_LAZY_ENTRY_POINTS(QN_GL_ENTRY_FALLBACK)};
#undef QN_GL_ENTRY_FALLBACK

static_assert(sizeof(kEntryNames) / sizeof(kEntryNames[0]) == qnGLEntry::Count, "one name per slot");
static_assert(qnGLEntry::BulkCount == 69 && qnGLEntry::Count == 97, "69 bulk and 28 lazy entry points");

const char* const kNotSelected =
    "GL context not selected. Create an instance of qnGLFunctions::ScopedLock before using qnGLFunctions";

// glGetString of GetGLVersion, kept once found.
std::atomic<qnGLProc> g_versionQuery{nullptr};

// Two threads may meet an uninitialised table (the fallback one above all).
std::mutex& InitMutex()
{
    static std::mutex m;
    return m;
}

std::int32_t DigitValue(char c)
{
    return c >= '0' && c <= '9' ? c - '0' : 0;
}

// Loads a name, with its "ARB" form as the second try when asked.
qnGLProc LoadWithFallback(const char* name, bool fallback)
{
    qnGLProc proc = qnGLFunctions::LoadAddress(name);
    // For glBindBuffer, for example, the second try would be glBindBufferARB.
    if (proc == nullptr && fallback)
        proc = qnGLFunctions::LoadAddress((std::string(name) + "ARB").c_str());
    return proc;
}
} // namespace

const char* qnGLEntry::Name(int index)
{
    // An index out of range gives an empty name instead of reading beyond the array.
    return index >= 0 && index < Count ? kEntryNames[index] : "";
}

qnGLFallback qnGLEntry::Fallback(int index)
{
    return index >= 0 && index < Count ? kEntryFallbacks[index] : qnGLNoFallback;
}

// --- the table ---

qnGLFunctionTable::qnGLFunctionTable()
    : m_versionLevel(-1), m_ownerDevice(0), m_ownerRendering(0), m_ownerThread(0)
{
    for (std::atomic<qnGLProc>& slot : m_slots)
        slot.store(nullptr, std::memory_order_relaxed);
}

qnGLContextIdentity qnGLFunctionTable::GetOwnerIdentity() const
{
    return qnGLContextIdentity(m_ownerDevice.load(std::memory_order_acquire),
                               m_ownerRendering.load(std::memory_order_acquire),
                               m_ownerThread.load(std::memory_order_acquire));
}

void qnGLFunctionTable::LoadAll()
{
    const std::int32_t level = GetVersionLevel();
    // Nothing is loaded at these levels; the slots stay as they are, and LoadMissing can still
    // fill them singly.
    if (level == 0 || level == -1)
        return;
    for (int index = 0; index < qnGLEntry::BulkCount; ++index)
        SetSlot(index, LoadWithFallback(qnGLEntry::Name(index), qnGLEntry::Fallback(index) == qnGLBulkFallback));
}

void qnGLFunctionTable::Initialise(std::int32_t versionLevel, const qnGLContextIdentity& owner)
{
    m_ownerDevice.store(owner.deviceContext, std::memory_order_release);
    m_ownerRendering.store(owner.renderingContext, std::memory_order_release);
    m_ownerThread.store(owner.threadId, std::memory_order_release);
    // The level is stored last, with release, so a thread that reads it with acquire also sees the
    // owner written before it.
    m_versionLevel.store(versionLevel, std::memory_order_release);
}

void qnGLFunctionTable::Reset()
{
    // Empty slots and the level -1 put the table back to its initial state, so that the next
    // InitTable loads it again.
    for (std::atomic<qnGLProc>& slot : m_slots)
        slot.store(nullptr, std::memory_order_release);
    Initialise(-1, qnGLContextIdentity());
}

// --- the entry points ---

qnGLFunctionTable& qnGLFunctions::GetFallbackTable()
{
    static qnGLFunctionTable table;
    return table;
}

qnGLFunctionTable& qnGLFunctions::ReportNotSelected()
{
    GlobalErrorHandler.Report(kNotSelected, 0);
    // Execution goes on only if the policy does not throw; the caller then works with the shared
    // fallback table.
    return GetFallbackTable();
}

qnGLContextIdentity qnGLFunctions::GetContextIdentity()
{
    const qnGLFunctionTable* table = s_selectedTable.load(std::memory_order_relaxed);
    if (table != nullptr)
        return table->GetOwnerIdentity();
    return ReportNotSelected().GetOwnerIdentity();
}

void qnGLFunctions::InitTable(qnGLFunctionTable& table)
{
    std::lock_guard<std::mutex> lock(InitMutex());
    // A thread that waited for the mutex finds the level set and leaves. If the version could not
    // be read, the level stays -1 and the next call tries again.
    if (table.GetVersionLevel() != -1)
        return;
    const std::int32_t level = GetVersionLevel();
    table.Initialise(level, qnGLContextIdentity::Current());
    table.LoadAll();
}

qnGLProc qnGLFunctions::LoadAddress(const char* name)
{
    const qnGLPlatform& platform = qnGLPlatform::Current();
    if (platform.HasCurrentContext())
        return platform.LoadAddress(name);
    GlobalErrorHandler.Report(misc::qnstring("Cannot load address of the ") + misc::qnstring(name) +
                                  L"without valid OpenGL context",
                              0);
    return nullptr;
}

std::int32_t qnGLFunctions::GetVersionLevel()
{
    if (!HasCurrentContext())
    {
        GlobalErrorHandler.Report("OpenGL context does not exist", 0);
        return -1;
    }
    std::int32_t major = 0;
    std::int32_t minor = 0;
    if (!GetGLVersion(major, minor))
        return -1;
    // The result is a coarse level, not a version: 1.3 gives 1, 1.4 gives 2, and 1.5, 2.1 and 4.6
    // all give 3. A text that does not start with a digit yields major 0 and so level 1.
    if (major == 0)
        return 1;
    if (major == 1)
        return minor <= 3 ? 1 : (minor == 4 ? 2 : 3);
    return 3;
}

bool qnGLFunctions::GetGLVersion(std::int32_t& major, std::int32_t& minor)
{
    qnGLProc proc = g_versionQuery.load(std::memory_order_acquire);
    if (proc == nullptr)
    {
        // A miss is not kept: a context made later answers the next call.
        proc = LoadAddress("glGetString");
        if (proc == nullptr)
            return false;
        g_versionQuery.store(proc, std::memory_order_release);
    }
    using GetString = const GLubyte* (*)(GLenum);
    const char* text = reinterpret_cast<const char*>(reinterpret_cast<GetString>(proc)(GL_VERSION));
    if (text == nullptr)
        return false;
    // Only the characters at positions 0 and 2 are read, so "2.1" gives 2 and 1. The tests of the
    // first two characters keep the read inside a shorter text: "3" gives the minor number 0.
    major = DigitValue(text[0]);
    minor = text[0] != '\0' && text[1] != '\0' ? DigitValue(text[2]) : 0;
    return true;
}

bool qnGLFunctions::HasCurrentContext()
{
    return qnGLPlatform::Current().HasCurrentContext();
}

qnGLProc qnGLFunctions::LoadMissing(qnGLFunctionTable& table, int index)
{
    InitTable(GetCurrentTable());
    // Asking for glBegin also fills the slots of glEnd, glNormal3fv and glVertex3fv, so these are
    // looked up before the primitive is opened. No ARB form is tried for the four.
    if (index == qnGLEntry::glBegin)
    {
        for (const int member : {int(qnGLEntry::glBegin), int(qnGLEntry::glEnd), int(qnGLEntry::glNormal3fv),
                                 int(qnGLEntry::glVertex3fv)})
            table.SetSlot(member, LoadAddress(qnGLEntry::Name(member)));
    }
    else
    {
        // Any kind of fallback allows the ARB form here, whereas LoadAll tries it only for entries
        // marked qnGLBulkFallback. An entry still empty after the bulk load can thus be found now.
        table.SetSlot(index, LoadWithFallback(qnGLEntry::Name(index), qnGLEntry::Fallback(index) != qnGLNoFallback));
    }
    const qnGLProc proc = table.GetSlot(index);
    // If the report returns, the null pointer goes back to the caller, and the empty slot is
    // looked up again next time.
    if (proc == nullptr)
        GlobalErrorHandler.Report(misc::qnstring("OpenGL function ") + misc::qnstring(qnGLEntry::Name(index)) +
                                      L" is not available on this platform",
                                  0);
    return proc;
}

namespace detail
{
Registry& TheRegistry()
{
    static Registry registry;
    return registry;
}

void ForgetLoaderState()
{
    g_versionQuery.store(nullptr, std::memory_order_release);
    // Another thread may be initialising the fallback table under this same mutex.
    std::lock_guard<std::mutex> lock(InitMutex());
    qnGLFunctions::GetFallbackTable().Reset();
}
} // namespace detail
} // namespace ArdevalUtil
