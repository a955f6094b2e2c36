#pragma once
// Every OpenGL and GLU call of the library goes through qnGLFunctions: one
// static member per entry point, named and typed like the GL function it
// forwards to. The entry points are loaded by name into one
// qnGLFunctionTable per GL context; the table of the selected context
// (qnGLFunctions::ScopedLock, see qnGLContextWrapper.h) serves every call,
// and the process-wide fallback table serves calls made while nothing is
// selected.
//
// A checked call never crashes on a missing selection, context or function.
// It reports to GlobalErrorHandler (whose policy ignores, logs or throws)
// and returns its type's zero value:
//   - nothing selected: "GL context not selected. Create an instance of
//     qnGLFunctions::ScopedLock before using qnGLFunctions", once for the
//     call and once more for the load on a miss;
//   - a missing pointer: the table is initialised on its first miss (its
//     version level, its owner identity and the 69 entry points of the
//     bulk list, when a context is current), then the name is loaded, with
//     its "ARB" form as a second try for the extension names; still
//     missing: "OpenGL function <name> is not available on this platform".
//     glBegin loads glBegin, glEnd, glNormal3fv and glVertex3fv together.
// A loaded call costs two relaxed atomic loads (selection and slot) and one
// null test. Tables live for the whole process: a context selected again
// finds its table as it was left.
//
// LoadAddress asks the installed qnGLPlatform when a context is current;
// without one it reports "Cannot load address of the <name>without valid
// OpenGL context" and gives null. GetGLVersion keeps the glGetString it
// found for the rest of the process, but only once it found one: a call
// made before any context existed leaves the next call to look again.
//
// The tessellator forwarders pass straight to GLU, with no table or check.
#include <qnArdevalUtil/qnGLContextIdentity.h>
#include <qnArdevalUtil/qnGLDefines.h>
#include <qnArdevalUtil/qnGLEntryPoints.h>

#include <atomic>
#include <cstdint>

// Declared as GLU declares it.
class GLUtesselator;

namespace ArdevalUtil
{
class qnGLContextWrapper;

using qnGLProc = void (*)();

enum qnGLFallback
{
    qnGLNoFallback,
    qnGLCallFallback,
    qnGLBulkFallback,
};

// Slot numbers of the entry points: the bulk list first, in its order.
struct qnGLEntry
{
#define QN_GL_ENTRY_INDEX(R, name, params, args, fallback) name,
    enum Index : int
    {
        QN_GL_BULK_ENTRY_POINTS(QN_GL_ENTRY_INDEX) QN_GL_LAZY_ENTRY_POINTS(QN_GL_ENTRY_INDEX) Count
    };
#undef QN_GL_ENTRY_INDEX
    static constexpr int BulkCount = gluPerspective + 1;

    static const char* Name(int index);
    static qnGLFallback Fallback(int index);
};

class qnGLFunctionTable
{
public:
    // Version level -1, every pointer null, owner identity zero.
    qnGLFunctionTable();
    qnGLFunctionTable(const qnGLFunctionTable&) = delete;
    qnGLFunctionTable& operator=(const qnGLFunctionTable&) = delete;

    // -1 until initialised with a current context; then 1, 2 or 3.
    std::int32_t GetVersionLevel() const { return m_versionLevel.load(std::memory_order_acquire); }
    qnGLContextIdentity GetOwnerIdentity() const;

    qnGLProc GetSlot(int index) const { return m_slots[index].load(std::memory_order_relaxed); }
    void SetSlot(int index, qnGLProc proc) { m_slots[index].store(proc, std::memory_order_release); }

    // Loads the bulk list into the slots (misses included), unless the
    // version level is 0 or -1.
    void LoadAll();
    // Back to a new table's state.
    void Reset();

private:
    friend class qnGLFunctions;
    void Initialise(std::int32_t versionLevel, const qnGLContextIdentity& owner);

    std::atomic<qnGLProc> m_slots[qnGLEntry::Count];
    std::atomic<std::int32_t> m_versionLevel;
    std::atomic<std::int32_t> m_ownerDevice;
    std::atomic<std::int32_t> m_ownerRendering;
    std::atomic<std::uint32_t> m_ownerThread;
};

class qnGLFunctions : public qnGLDefines
{
public:
    using ScopedLock = qnGLContextWrapper;

    // The selected table; nothing selected: the report and the fallback table.
    static qnGLFunctionTable& GetCurrentTable()
    {
        qnGLFunctionTable* table = s_selectedTable.load(std::memory_order_relaxed);
        return table != nullptr ? *table : ReportNotSelected();
    }
    // The owner identity of the selected table, or, with the same report,
    // that of the fallback table.
    static qnGLContextIdentity GetContextIdentity();
    // Whether a table is selected; no report.
    static bool IsContextSelected() { return s_selectedTable.load(std::memory_order_relaxed) != nullptr; }
    static qnGLFunctionTable& GetFallbackTable();

    // Sets the version level, the owner identity and the bulk pointers of a
    // table whose version level is -1; nothing otherwise.
    static void InitTable(qnGLFunctionTable& table);
    static qnGLProc LoadAddress(const char* name);
    // -1 without a current context (after "OpenGL context does not exist")
    // or without a version; else 1 for GL 1.0 to 1.3, 2 for 1.4, 3 above.
    static std::int32_t GetVersionLevel();
    // The first and third characters of the GL_VERSION text as digits (a
    // non-digit gives 0); false, outputs unchanged, without one.
    static bool GetGLVersion(std::int32_t& major, std::int32_t& minor);
    static bool HasCurrentContext();

#define QN_GL_CHECKED_MEMBER(R, name, params, args, fallback)                                                   \
    static R name params                                                                                       \
    {                                                                                                          \
        qnGLFunctionTable& table = GetCurrentTable();                                                          \
        qnGLProc proc = table.GetSlot(qnGLEntry::name);                                                        \
        if (__builtin_expect(proc == nullptr, 0))                                                              \
        {                                                                                                      \
            proc = LoadMissing(table, qnGLEntry::name);                                                        \
            if (proc == nullptr)                                                                               \
                return ZeroValue<R>();                                                                         \
        }                                                                                                      \
        return reinterpret_cast<R(*) params>(proc) args;                                                       \
    }
    QN_GL_BULK_ENTRY_POINTS(QN_GL_CHECKED_MEMBER)
    QN_GL_LAZY_ENTRY_POINTS(QN_GL_CHECKED_MEMBER)
#undef QN_GL_CHECKED_MEMBER

    // GLU, checked like the members above; 0 or null when unavailable.
    static const GLubyte* CallGluErrorString(GLenum error) { return gluErrorString(error); }
    static void CallGluLookAt(GLdouble eyeX, GLdouble eyeY, GLdouble eyeZ, GLdouble centerX, GLdouble centerY,
                              GLdouble centerZ, GLdouble upX, GLdouble upY, GLdouble upZ)
    {
        gluLookAt(eyeX, eyeY, eyeZ, centerX, centerY, centerZ, upX, upY, upZ);
    }
    static GLint CallGluProject(GLdouble objX, GLdouble objY, GLdouble objZ, const GLdouble model[16],
                                const GLdouble proj[16], const GLint view[4], GLdouble* winX, GLdouble* winY,
                                GLdouble* winZ)
    {
        return gluProject(objX, objY, objZ, model, proj, view, winX, winY, winZ);
    }
    static GLint CallGluUnProject(GLdouble winX, GLdouble winY, GLdouble winZ, const GLdouble model[16],
                                  const GLdouble proj[16], const GLint view[4], GLdouble* objX, GLdouble* objY,
                                  GLdouble* objZ)
    {
        return gluUnProject(winX, winY, winZ, model, proj, view, objX, objY, objZ);
    }

    // The GLU polygon tessellator, unchecked.
    using TessCallback = void (*)();
    static GLUtesselator* gluNewTess();
    static void gluDeleteTess(GLUtesselator* tess);
    static void gluTessBeginPolygon(GLUtesselator* tess, GLvoid* data);
    static void gluTessBeginContour(GLUtesselator* tess);
    static void gluTessVertex(GLUtesselator* tess, GLdouble* location, GLvoid* data);
    static void gluTessEndContour(GLUtesselator* tess);
    static void gluTessEndPolygon(GLUtesselator* tess);
    static void gluTessCallback(GLUtesselator* tess, GLenum which, TessCallback callback);
    static void gluTessProperty(GLUtesselator* tess, GLenum which, GLdouble data);
    // GLU's error text for the tessellator's error callback, which runs on
    // any thread, with or without a context.
    static const GLubyte* gluTessErrorString(GLenum error);

private:
    friend class qnGLContextWrapper;

    template <class R> static R ZeroValue() { return R(); }

    static qnGLFunctionTable& ReportNotSelected();
    // Steps of a call whose pointer is missing; the pointer or null.
    static qnGLProc LoadMissing(qnGLFunctionTable& table, int index);

    inline static std::atomic<qnGLFunctionTable*> s_selectedTable{nullptr};
};
} // namespace ArdevalUtil

#include <qnArdevalUtil/qnGLContextWrapper.h>
