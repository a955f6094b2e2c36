/*
 * Provides the test doubles for the OpenGL layer: a loader with an invented context, a recorder
 * that logs calls as text, a capture of debug output and a scope for the error policy. Code under
 * test asks the installed TestPlatform for an address and receives one of the Rec functions, which
 * writes its call to the active RecordingGL and updates a small model of names and enabled states.
 * OpenGL functions carry no object pointer, so they reach their object through two globals.
 * Constructors save the previous global and destructors put it back, so these objects may nest but
 * have to end in reverse order.
 */
#include "GLTestSupport.h"

#include <qnArdevalUtil/qnErrorHandler.h>
#include <qnArdevalUtil/qnGLContextIdentity.h>

#include <platform/DebugSink.h>

#include <sstream>

namespace gltest
{
namespace
{
// Both pointers are plain globals without a lock, so platforms and recorders should be set up and
// torn down while no other thread makes calls.
TestPlatform* g_activePlatform = nullptr;
RecordingGL* g_activeRecorder = nullptr;

// The returned pointer refers to text held by the platform. It becomes invalid when SetString
// changes that name or the platform is destroyed.
const unsigned char* FakeGetString(unsigned name)
{
    return g_activePlatform == nullptr ? nullptr
                                       : reinterpret_cast<const unsigned char*>(g_activePlatform->GetString(name));
}

// Builds the form that tests compare with: the name, then each argument after a space.
// Text("glDeleteLists", 5, 3) gives "glDeleteLists 5 3". Enums come out in decimal, so 0x1300
// reads 4864, and floats use the stream's default format, so 1.0f reads 1.
template <class... A> std::string Text(const char* name, A... args)
{
    std::ostringstream out;
    out << name;
    ((out << ' ' << args), ...);
    return out.str();
}

// Without an active recorder the call is dropped, so an address kept beyond the recorder's life
// can still be called.
void Rec(const std::string& call)
{
    if (g_activeRecorder != nullptr)
        g_activeRecorder->Record(call);
}

using GLenum = unsigned;
using GLuint = unsigned;
using GLint = int;
using GLsizei = int;

// Pointers are recorded as their values: buffer offsets are small numbers.
std::uintptr_t P(const void* p)
{
    // As an integer the address prints in decimal. A streamed pointer would print in a form that
    // depends on the library.
    return reinterpret_cast<std::uintptr_t>(p);
}

void RecNewList(GLuint list, GLenum mode)
{
    Rec(Text("glNewList", list, mode));
}
void RecEndList()
{
    Rec("glEndList");
}
void RecBegin(GLenum mode)
{
    Rec(Text("glBegin", mode));
}
void RecEnd()
{
    Rec("glEnd");
}
void RecColor4fv(const float* v)
{
    // The values are read during the call, so the log stays right when the caller reuses the
    // array. The pointer must lead to four floats.
    Rec(Text("glColor4fv", v[0], v[1], v[2], v[3]));
}
void RecNormal3fv(const float* v)
{
    Rec(Text("glNormal3fv", v[0], v[1], v[2]));
}
void RecVertex3fv(const float* v)
{
    Rec(Text("glVertex3fv", v[0], v[1], v[2]));
}
void RecCallList(GLuint list)
{
    Rec(Text("glCallList", list));
}
void RecListBase(GLuint base)
{
    Rec(Text("glListBase", base));
}
// Hands out consecutive names and returns the first. With nextName at 5 and a range of 3, the
// lists 5, 6 and 7 come to exist, 5 is returned and nextName becomes 8.
GLuint RecGenLists(GLsizei range)
{
    Rec(Text("glGenLists", range));
    // The answer 0 stands for failure, as in OpenGL. The call has already been logged by then.
    if (g_activeRecorder == nullptr || range <= 0)
        return 0;
    const GLuint first = g_activeRecorder->nextName;
    for (GLsizei k = 0; k < range; ++k)
        g_activeRecorder->lists.insert(g_activeRecorder->nextName++);
    return first;
}
// Removes the names list to list + range - 1 one by one. Names that do not exist are passed over.
void RecDeleteLists(GLuint list, GLsizei range)
{
    Rec(Text("glDeleteLists", list, range));
    if (g_activeRecorder != nullptr)
        for (GLsizei k = 0; k < range; ++k)
            g_activeRecorder->lists.erase(list + GLuint(k));
}
// The question is logged too, so a test that asks between two steps finds its own call in the
// list.
unsigned char RecIsList(GLuint list)
{
    Rec(Text("glIsList", list));
    return g_activeRecorder != nullptr && g_activeRecorder->lists.count(list) != 0 ? 1 : 0;
}
// Just the number of names is logged, as the names are results and not arguments. They come from
// the same counter as lists and textures, so a name is not shared between kinds, unlike in a real
// context.
void RecGenBuffers(GLsizei n, GLuint* names)
{
    Rec(Text("glGenBuffers", n));
    for (GLsizei k = 0; k < n; ++k)
    {
        names[k] = g_activeRecorder != nullptr ? g_activeRecorder->nextName++ : 0;
        if (g_activeRecorder != nullptr)
            g_activeRecorder->buffers.insert(names[k]);
    }
}
// The names are added to the logged text: deleting 7 and 8 gives "glDeleteBuffers 2 7 8". The
// entry is written after the loop, when the text is complete.
void RecDeleteBuffers(GLsizei n, const GLuint* names)
{
    std::string call = Text("glDeleteBuffers", n);
    for (GLsizei k = 0; k < n; ++k)
    {
        call += " " + std::to_string(names[k]);
        if (g_activeRecorder != nullptr)
            g_activeRecorder->buffers.erase(names[k]);
    }
    Rec(call);
}
// A name counts as a buffer from its generation on. Real OpenGL would also require a first bind.
unsigned char RecIsBuffer(GLuint name)
{
    Rec(Text("glIsBuffer", name));
    return g_activeRecorder != nullptr && g_activeRecorder->buffers.count(name) != 0 ? 1 : 0;
}
// The binding is logged but not remembered, so the model cannot tell which buffer is bound.
void RecBindBuffer(GLenum target, GLuint name)
{
    Rec(Text("glBindBuffer", target, name));
}
// The data pointer is ignored: neither its address nor the contents reach the log, just the size
// and the usage.
void RecBufferData(GLenum target, std::ptrdiff_t size, const void*, GLenum usage)
{
    Rec(Text("glBufferData", target, size, usage));
}
void RecVertexPointer(GLint size, GLenum type, GLsizei stride, const void* pointer)
{
    // With a buffer bound the pointer is an offset into it, so an offset of 12 bytes is logged as
    // 12.
    Rec(Text("glVertexPointer", size, type, stride, P(pointer)));
}
void RecNormalPointer(GLenum type, GLsizei stride, const void* pointer)
{
    Rec(Text("glNormalPointer", type, stride, P(pointer)));
}
void RecColorPointer(GLint size, GLenum type, GLsizei stride, const void* pointer)
{
    Rec(Text("glColorPointer", size, type, stride, P(pointer)));
}
void RecDrawArrays(GLenum mode, GLint first, GLsizei count)
{
    Rec(Text("glDrawArrays", mode, first, count));
}
void RecDrawRangeElements(GLenum mode, GLuint start, GLuint end, GLsizei count, GLenum type, const void* indices)
{
    Rec(Text("glDrawRangeElements", mode, start, end, count, type, P(indices)));
}
void RecDrawElements(GLenum mode, GLsizei count, GLenum type, const void* indices)
{
    Rec(Text("glDrawElements", mode, count, type, P(indices)));
}
void RecEnableClientState(GLenum array)
{
    Rec(Text("glEnableClientState", array));
}
void RecDisableClientState(GLenum array)
{
    Rec(Text("glDisableClientState", array));
}
void RecGenTextures(GLsizei n, GLuint* names)
{
    Rec(Text("glGenTextures", n));
    for (GLsizei k = 0; k < n; ++k)
    {
        names[k] = g_activeRecorder != nullptr ? g_activeRecorder->nextName++ : 0;
        if (g_activeRecorder != nullptr)
            g_activeRecorder->textures.insert(names[k]);
    }
}
unsigned char RecIsTexture(GLuint name)
{
    Rec(Text("glIsTexture", name));
    return g_activeRecorder != nullptr && g_activeRecorder->textures.count(name) != 0 ? 1 : 0;
}
void RecColor4f(float r, float g, float b, float a)
{
    Rec(Text("glColor4f", r, g, b, a));
}
void RecNormal3f(float x, float y, float z)
{
    Rec(Text("glNormal3f", x, y, z));
}
void RecVertex3f(float x, float y, float z)
{
    Rec(Text("glVertex3f", x, y, z));
}
// Answers four names from the recorder's fields. For other names *value is left as it was, so the
// caller sees its own starting value.
void RecGetIntegerv(GLenum name, GLint* value)
{
    Rec(Text("glGetIntegerv", name));
    // GL_MAX_TEXTURE_UNITS.
    if (name == 0x84E2 && g_activeRecorder != nullptr)
        *value = g_activeRecorder->textureUnits;
    // GL_MAX_CLIP_PLANES and GL_ATTRIB_STACK_DEPTH.
    if (name == 0x0D32 && g_activeRecorder != nullptr)
        *value = g_activeRecorder->clipPlanes;
    // The depth follows the recorded pushes and pops: two pushes and one pop give 1.
    if (name == 0x0BB0 && g_activeRecorder != nullptr)
        *value = GLint(g_activeRecorder->attribStack.size());
    // GL_STENCIL_BITS.
    if (name == 0x0D57 && g_activeRecorder != nullptr)
        *value = g_activeRecorder->stencilBits;
}
void RecActiveTexture(GLenum unit)
{
    Rec(Text("glActiveTexture", unit));
}
// The ARB forms log under their own names, so a test can tell which of the two entry points the
// code chose.
void RecActiveTextureARB(GLenum unit)
{
    Rec(Text("glActiveTextureARB", unit));
}
void RecMultiTexCoord2f(GLenum unit, float s, float t)
{
    Rec(Text("glMultiTexCoord2f", unit, s, t));
}
void RecMultiTexCoord2fARB(GLenum unit, float s, float t)
{
    Rec(Text("glMultiTexCoord2fARB", unit, s, t));
}
void RecTexEnvi(GLenum target, GLenum name, GLint value)
{
    Rec(Text("glTexEnvi", target, name, value));
}
// Keeps the set of enabled capabilities that RecIsEnabled reads and RecPushAttrib saves. Disabling
// one that is not enabled changes nothing.
void RecDisable(GLenum cap)
{
    Rec(Text("glDisable", cap));
    if (g_activeRecorder != nullptr)
        g_activeRecorder->enabled.erase(cap);
}
void RecBindTexture(GLenum target, GLuint name)
{
    Rec(Text("glBindTexture", target, name));
}
void RecDeleteTextures(GLsizei n, const GLuint* names)
{
    std::string call = Text("glDeleteTextures", n);
    for (GLsizei k = 0; k < n; ++k)
    {
        call += " " + std::to_string(names[k]);
        if (g_activeRecorder != nullptr)
            g_activeRecorder->textures.erase(names[k]);
    }
    Rec(call);
}
void RecEnable(GLenum cap)
{
    Rec(Text("glEnable", cap));
    if (g_activeRecorder != nullptr)
        g_activeRecorder->enabled.insert(cap);
}
// A capability is off until glEnable was called for it.
unsigned char RecIsEnabled(GLenum cap)
{
    Rec(Text("glIsEnabled", cap));
    return g_activeRecorder != nullptr && g_activeRecorder->enabled.count(cap) != 0 ? 1 : 0;
}
void RecClipPlane(GLenum plane, const double* e)
{
    Rec(Text("glClipPlane", plane, e[0], e[1], e[2], e[3]));
}
void RecStencilFunc(GLenum func, GLint ref, GLuint mask)
{
    Rec(Text("glStencilFunc", func, ref, mask));
}
void RecStencilOp(GLenum fail, GLenum zfail, GLenum zpass)
{
    Rec(Text("glStencilOp", fail, zfail, zpass));
}
void RecClearStencil(GLint value)
{
    Rec(Text("glClearStencil", value));
}
void RecColorMask(unsigned char r, unsigned char g, unsigned char b, unsigned char a)
{
    // The casts make the values print as numbers. An unsigned char would go into the stream as a
    // character, and 1 as an unreadable one.
    Rec(Text("glColorMask", int(r), int(g), int(b), int(a)));
}
void RecDepthMask(unsigned char on)
{
    Rec(Text("glDepthMask", int(on)));
}
void RecColorMaterial(GLenum face, GLenum mode)
{
    Rec(Text("glColorMaterial", face, mode));
}
void RecPolygonMode(GLenum face, GLenum mode)
{
    Rec(Text("glPolygonMode", face, mode));
}
// Saves a copy of the whole enabled set, whatever the mask says; the mask is merely logged.
void RecPushAttrib(unsigned mask)
{
    Rec(Text("glPushAttrib", mask));
    if (g_activeRecorder != nullptr)
        g_activeRecorder->attribStack.push_back(g_activeRecorder->enabled);
}
// Restores the set saved last: enable A, push, enable B, pop leaves just A enabled. A pop on an
// empty stack is logged and changes nothing else.
void RecPopAttrib()
{
    Rec("glPopAttrib");
    if (g_activeRecorder != nullptr && !g_activeRecorder->attribStack.empty())
    {
        g_activeRecorder->enabled = g_activeRecorder->attribStack.back();
        g_activeRecorder->attribStack.pop_back();
    }
}
void RecClear(unsigned mask)
{
    Rec(Text("glClear", mask));
}

// The loader deals in one common pointer type. The caller has to cast back to the function's real
// signature before calling it.
template <class Fn> ArdevalUtil::qnGLPlatform::Proc AsProc(Fn fn)
{
    return reinterpret_cast<ArdevalUtil::qnGLPlatform::Proc>(fn);
}
} // namespace

// --- debug capture ---

DebugCapture::DebugCapture()
{
    // The callback holds this, so the object must stay where it is for as long as it is installed.
    // Output arrives in pieces that need not be whole lines, possibly from other threads, hence
    // the lock.
    platform::SetDebugCapture([this](const std::string& piece) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_text += piece;
    });
}

DebugCapture::~DebugCapture()
{
    // Installs an empty callback and not an earlier one, so two captures cannot be nested. It has
    // to happen before m_text and m_mutex are destroyed.
    platform::SetDebugCapture(platform::DebugCapture());
}

std::string DebugCapture::Text() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_text;
}

// A final newline adds no extra line: "a\nb\n" gives two entries, "\n" gives one empty entry, and
// empty text gives none.
std::vector<std::string> DebugCapture::Lines() const
{
    std::vector<std::string> lines;
    // Text() takes the lock and releases it again. Holding it here as well would deadlock, as the
    // mutex is not recursive.
    std::istringstream in(Text());
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

void DebugCapture::Clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_text.clear();
}

// --- policy ---

PolicyScope::PolicyScope(std::int32_t policy, ArdevalUtil::qnErrorHandler* handler)
    : m_handler(handler != nullptr ? handler : &ArdevalUtil::GlobalErrorHandler), m_previous(m_handler->GetPolicy())
{
    // The previous policy was read through m_handler in the initialiser list, so m_handler must
    // stay declared before m_previous in the class. A null handler selects the global one.
    m_handler->SetPolicy(policy);
}

// Scopes on the same handler must end in reverse order. From policy 0, an outer scope with 1 and
// an inner one with 2 go back to 1 and then to 0.
PolicyScope::~PolicyScope()
{
    m_handler->SetPolicy(m_previous);
}

// --- test loader ---

TestPlatform::TestPlatform()
    : m_context(new char('c')), m_colorBuffer(new char('b')), m_previous(ArdevalUtil::qnGLPlatform::Install(this)),
      m_previousActive(g_activePlatform)
{
    // The two heap characters serve as a context and a colour buffer by their addresses alone;
    // their values are not read here.
    g_activePlatform = this;
}

TestPlatform::~TestPlatform()
{
    // The previous platform is put back first, so nothing can ask this one any more. Both
    // identities are then retired while their addresses are still allocated, because the heap may
    // hand out a freed address again.
    g_activePlatform = m_previousActive;
    ArdevalUtil::qnGLPlatform::Install(m_previous);
    ArdevalUtil::qnGLContextIdentity::Retire(m_context.get());
    ArdevalUtil::qnGLContextIdentity::Retire(m_colorBuffer.get());
}

const void* TestPlatform::CurrentContext() const
{
    // Clearing hasContext imitates a thread without a current context: the context, the colour
    // buffer and every address lookup then come back null.
    return hasContext ? m_context.get() : nullptr;
}

const void* TestPlatform::CurrentColorBuffer() const
{
    return hasContext ? m_colorBuffer.get() : nullptr;
}

void TestPlatform::NewContext()
{
    // Retiring has to precede reset, which frees the old address. In reset the new character is
    // allocated before the old one is freed, so the new context differs in address from the one it
    // replaces.
    ArdevalUtil::qnGLContextIdentity::Retire(m_context.get());
    ArdevalUtil::qnGLContextIdentity::Retire(m_colorBuffer.get());
    m_context.reset(new char('c'));
    m_colorBuffer.reset(new char('b'));
}

ArdevalUtil::qnGLPlatform::Proc TestPlatform::LoadAddress(const char* name) const
{
    const std::string key(name);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Lookups are logged before the outcome is known, so requests that end in null are listed
        // too. The lock covers just the log, not the tables read below.
        m_lookups.push_back(key);
    }
    // This comes first, so a hidden name stays missing even if it has an entry or is glGetString.
    if (!hasContext || hidden.count(key) != 0)
        return nullptr;
    // With offerGetString off, glGetString is treated like other names and found only if
    // entryPoints holds it.
    if (key == "glGetString" && offerGetString)
        return AsProc(&FakeGetString);
    const auto found = entryPoints.find(key);
    return found != entryPoints.end() ? found->second : nullptr;
}

void TestPlatform::SetString(unsigned name, const std::string& text)
{
    m_strings[name] = text;
}

// A name without a text answers null, which FakeGetString passes on to the caller.
const char* TestPlatform::GetString(unsigned name) const
{
    const auto found = m_strings.find(name);
    return found != m_strings.end() ? found->second.c_str() : nullptr;
}

std::vector<std::string> TestPlatform::Lookups() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_lookups;
}

void TestPlatform::ClearLookups()
{
    // Clearing between two steps lets a test see just the lookups made by the second.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_lookups.clear();
}

// --- recording GL ---

RecordingGL::RecordingGL() : m_previousRecorder(g_activeRecorder)
{
    // The TestPlatform base is already constructed and installed at this point, with the table
    // still to be filled below.
    g_activeRecorder = this;
    SetString(0x1F02, "2.1 Recording");
    // The assignment replaces the whole table, so further entries have to be added after
    // construction. Names left out load as null, like functions that a driver does not offer.
    entryPoints = {
        {"glNewList", AsProc(&RecNewList)},
        {"glEndList", AsProc(&RecEndList)},
        {"glBegin", AsProc(&RecBegin)},
        {"glEnd", AsProc(&RecEnd)},
        {"glColor4fv", AsProc(&RecColor4fv)},
        {"glNormal3fv", AsProc(&RecNormal3fv)},
        {"glVertex3fv", AsProc(&RecVertex3fv)},
        {"glCallList", AsProc(&RecCallList)},
        {"glListBase", AsProc(&RecListBase)},
        {"glGenLists", AsProc(&RecGenLists)},
        {"glDeleteLists", AsProc(&RecDeleteLists)},
        {"glIsList", AsProc(&RecIsList)},
        {"glGenBuffers", AsProc(&RecGenBuffers)},
        {"glDeleteBuffers", AsProc(&RecDeleteBuffers)},
        {"glIsBuffer", AsProc(&RecIsBuffer)},
        {"glBindBuffer", AsProc(&RecBindBuffer)},
        {"glBufferData", AsProc(&RecBufferData)},
        {"glVertexPointer", AsProc(&RecVertexPointer)},
        {"glNormalPointer", AsProc(&RecNormalPointer)},
        {"glColorPointer", AsProc(&RecColorPointer)},
        {"glDrawArrays", AsProc(&RecDrawArrays)},
        {"glDrawRangeElements", AsProc(&RecDrawRangeElements)},
        {"glDrawElements", AsProc(&RecDrawElements)},
        {"glEnableClientState", AsProc(&RecEnableClientState)},
        {"glDisableClientState", AsProc(&RecDisableClientState)},
        {"glGenTextures", AsProc(&RecGenTextures)},
        {"glBindTexture", AsProc(&RecBindTexture)},
        {"glDeleteTextures", AsProc(&RecDeleteTextures)},
        {"glEnable", AsProc(&RecEnable)},
        {"glClear", AsProc(&RecClear)},
        {"glIsTexture", AsProc(&RecIsTexture)},
        {"glColor4f", AsProc(&RecColor4f)},
        {"glNormal3f", AsProc(&RecNormal3f)},
        {"glVertex3f", AsProc(&RecVertex3f)},
        {"glGetIntegerv", AsProc(&RecGetIntegerv)},
        {"glActiveTexture", AsProc(&RecActiveTexture)},
        {"glActiveTextureARB", AsProc(&RecActiveTextureARB)},
        {"glMultiTexCoord2f", AsProc(&RecMultiTexCoord2f)},
        {"glMultiTexCoord2fARB", AsProc(&RecMultiTexCoord2fARB)},
        {"glTexEnvi", AsProc(&RecTexEnvi)},
        {"glDisable", AsProc(&RecDisable)},
    };
}

static void RecLineWidth(float width)
{
    Rec(Text("glLineWidth", width));
}
static void RecPointSize(float size)
{
    Rec(Text("glPointSize", size));
}
// Tracks the depth so that a test can check for balance: after equal numbers of pushes and pops,
// matrixDepth is back at its starting value.
static void RecPushMatrix()
{
    Rec("glPushMatrix");
    if (g_activeRecorder != nullptr)
        ++g_activeRecorder->matrixDepth;
}
static void RecPopMatrix()
{
    Rec("glPopMatrix");
    if (g_activeRecorder != nullptr)
        --g_activeRecorder->matrixDepth;
}
static void RecRotatef(float angle, float x, float y, float z)
{
    Rec(Text("glRotatef", angle, x, y, z));
}

// These calls are offered on request. Without this, a lookup of them answers null and the code
// under test meets a context that lacks them.
void RecordingGL::AddDrawingCalls()
{
    entryPoints["glLineWidth"] = AsProc(&RecLineWidth);
    entryPoints["glPointSize"] = AsProc(&RecPointSize);
    entryPoints["glPushMatrix"] = AsProc(&RecPushMatrix);
    entryPoints["glPopMatrix"] = AsProc(&RecPopMatrix);
    entryPoints["glRotatef"] = AsProc(&RecRotatef);
}

// Needed before the attribute stack can move: glGetIntegerv belongs to the basic table, but
// glPushAttrib and glPopAttrib are added here.
void RecordingGL::AddStateCalls()
{
    entryPoints["glIsEnabled"] = AsProc(&RecIsEnabled);
    entryPoints["glClipPlane"] = AsProc(&RecClipPlane);
    entryPoints["glStencilFunc"] = AsProc(&RecStencilFunc);
    entryPoints["glStencilOp"] = AsProc(&RecStencilOp);
    entryPoints["glClearStencil"] = AsProc(&RecClearStencil);
    entryPoints["glColorMask"] = AsProc(&RecColorMask);
    entryPoints["glDepthMask"] = AsProc(&RecDepthMask);
    entryPoints["glColorMaterial"] = AsProc(&RecColorMaterial);
    entryPoints["glPolygonMode"] = AsProc(&RecPolygonMode);
    entryPoints["glPushAttrib"] = AsProc(&RecPushAttrib);
    entryPoints["glPopAttrib"] = AsProc(&RecPopAttrib);
}

RecordingGL::~RecordingGL()
{
    // Runs before the base destructor, so for a moment this platform is still installed while
    // calls already go to the previous recorder or, if there was none, are dropped.
    g_activeRecorder = m_previousRecorder;
}

std::vector<std::string> RecordingGL::Calls() const
{
    std::lock_guard<std::mutex> lock(m_callMutex);
    return m_calls;
}

// Compares beginnings, not whole names: "glColor4f" also finds "glColor4fv 1 0 0 1", while
// "glColor4f " with a space does not. An empty prefix returns all calls.
std::vector<std::string> RecordingGL::CallsOf(const std::string& prefix) const
{
    std::vector<std::string> calls;
    // Works on the copy made by Calls(), so the lock is not held while filtering.
    for (const std::string& call : Calls())
        if (call.compare(0, prefix.size(), prefix) == 0)
            calls.push_back(call);
    return calls;
}

void RecordingGL::ClearCalls()
{
    std::lock_guard<std::mutex> lock(m_callMutex);
    m_calls.clear();
}

void RecordingGL::Record(const std::string& call)
{
    std::lock_guard<std::mutex> lock(m_callMutex);
    m_calls.push_back(call);
}

// Null when no RecordingGL is alive, so the caller has to check.
RecordingGL* ActiveRecorder()
{
    return g_activeRecorder;
}

std::vector<std::string> BulkNames()
{
    // The list is not strictly alphabetical, as glColor4f stands before glColor3f and glVertex3f
    // before glPixelStorei. Lookups() keeps the order of requests, so sorting this list would
    // upset a comparison that depends on order. Some names, such as glViewport, have no recording
    // function here and load as null from a RecordingGL unless a test adds them.
    return {"glActiveTexture",
            "glBegin",
            "glBindBuffer",
            "glBindTexture",
            "glBufferData",
            "glCallLists",
            "glClear",
            "glClearColor",
            "glClearStencil",
            "glClipPlane",
            "glColor4f",
            "glColor3f",
            "glColorMask",
            "glColorMaterial",
            "glColorPointer",
            "glDeleteBuffers",
            "glDeleteLists",
            "glDeleteTextures",
            "glDepthMask",
            "glDisable",
            "glDisableClientState",
            "glDrawElements",
            "glDrawRangeElements",
            "glEnable",
            "glEnableClientState",
            "glEnd",
            "glGenBuffers",
            "glGenLists",
            "glGenTextures",
            "glGetBooleanv",
            "glGetDoublev",
            "glGetError",
            "glGetFloatv",
            "glGetIntegerv",
            "glGetString",
            "glIsEnabled",
            "glLightfv",
            "glLightModeli",
            "glListBase",
            "glLoadIdentity",
            "glLoadMatrixd",
            "glMaterialfv",
            "glMatrixMode",
            "glNormal3f",
            "glNormal3fv",
            "glNormalPointer",
            "glVertex3f",
            "glVertex3fv",
            "glPixelStorei",
            "glPolygonMode",
            "glPolygonOffset",
            "glPopAttrib",
            "glPopMatrix",
            "glPushAttrib",
            "glPushMatrix",
            "glRasterPos3f",
            "glShadeModel",
            "glStencilFunc",
            "glStencilOp",
            "glTexEnvi",
            "glTexEnvfv",
            "glTexGeni",
            "glTexImage2D",
            "glTexParameteri",
            "glVertexPointer",
            "glViewport",
            "gluBuild2DMipmaps",
            "gluErrorString",
            "gluPerspective"};
}
} // namespace gltest
