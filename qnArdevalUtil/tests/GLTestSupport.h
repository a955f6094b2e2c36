#pragma once
// Shared pieces of the OpenGL layer's tests: the captured debugger output,
// a scoped error policy, a test loader (qnGLPlatform) that hides names,
// answers "no context", offers names in other forms and records every
// lookup, and a recording GL of fake entry points that logs each call and
// keeps fake list and buffer names.
#include <qnArdevalUtil/qnErrorHandler.h>
#include <qnArdevalUtil/qnGLFunctions.h>
#include <qnArdevalUtil/qnGLPlatform.h>

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace gltest
{
// Everything the debug sink receives while it lives.
class DebugCapture
{
public:
    DebugCapture();
    ~DebugCapture();
    DebugCapture(const DebugCapture&) = delete;
    DebugCapture& operator=(const DebugCapture&) = delete;

    std::string Text() const;
    // The text split at line ends (the last, empty piece dropped).
    std::vector<std::string> Lines() const;
    void Clear();

private:
    mutable std::mutex m_mutex;
    std::string m_text;
};

// Sets a handler's policy for the scope.
class PolicyScope
{
public:
    explicit PolicyScope(std::int32_t policy, ArdevalUtil::qnErrorHandler* handler = nullptr);
    ~PolicyScope();
    PolicyScope(const PolicyScope&) = delete;
    PolicyScope& operator=(const PolicyScope&) = delete;

private:
    ArdevalUtil::qnErrorHandler* m_handler;
    std::int32_t m_previous;
};

// Installed while it lives. Its context and colour buffer are handles of its
// own, retired when it goes (or when NewContext replaces them), so every
// loader meets new tables.
class TestPlatform : public ArdevalUtil::qnGLPlatform
{
public:
    TestPlatform();
    ~TestPlatform() override;
    TestPlatform(const TestPlatform&) = delete;
    TestPlatform& operator=(const TestPlatform&) = delete;

    bool HasCurrentContext() const override { return hasContext; }
    const void* CurrentContext() const override;
    const void* CurrentColorBuffer() const override;
    Proc LoadAddress(const char* name) const override;

    // Another context from now on (the old one's serials retired).
    void NewContext();

    // The texts of the fake glGetString; a name without a text answers null.
    void SetString(unsigned name, const std::string& text);
    const char* GetString(unsigned name) const;

    std::vector<std::string> Lookups() const;
    void ClearLookups();

    bool hasContext = true;
    bool offerGetString = true;
    std::map<std::string, Proc> entryPoints;
    std::set<std::string> hidden;

private:
    std::unique_ptr<char> m_context;
    std::unique_ptr<char> m_colorBuffer;
    std::map<unsigned, std::string> m_strings;
    mutable std::mutex m_mutex;
    mutable std::vector<std::string> m_lookups;
    const ArdevalUtil::qnGLPlatform* m_previous;
    TestPlatform* m_previousActive;
};

// A test loader whose entry points record every call (name and arguments)
// and keep fake GL names: glGenLists, glGenBuffers and glGenTextures hand
// out 1, 2, ..., glIsList, glIsBuffer and glIsTexture answer for names
// handed out and not deleted.
class RecordingGL : public TestPlatform
{
public:
    RecordingGL();
    ~RecordingGL() override;

    // Entry points of the enable, clip-plane, stencil, mask and attribute
    // state from now on (tables loaded later): glEnable and glDisable then
    // keep `enabled`, which glIsEnabled answers and glPush/PopAttrib save
    // and restore; glGetIntegerv answers GL_MAX_CLIP_PLANES and
    // GL_ATTRIB_STACK_DEPTH and GL_STENCIL_BITS.
    void AddStateCalls();
    // glLineWidth, glPointSize, glPushMatrix, glPopMatrix (keeping
    // matrixDepth) and glRotatef from now on (tables loaded later).
    void AddDrawingCalls();

    std::vector<std::string> Calls() const;
    // The calls whose text begins with the prefix.
    std::vector<std::string> CallsOf(const std::string& prefix) const;
    void ClearCalls();
    void Record(const std::string& call);

    std::uint32_t nextName = 1;
    std::set<std::uint32_t> lists;
    std::set<std::uint32_t> buffers;
    // Handed out by glGenTextures and not deleted: what glIsTexture knows.
    std::set<std::uint32_t> textures;
    // What glGetIntegerv answers for GL_MAX_TEXTURE_UNITS.
    int textureUnits = 4;
    int clipPlanes = 6;
    int stencilBits = 8;
    std::set<unsigned> enabled;
    std::vector<std::set<unsigned>> attribStack;
    int matrixDepth = 0;

private:
    mutable std::mutex m_callMutex;
    std::vector<std::string> m_calls;
    RecordingGL* m_previousRecorder;
};

// The recording loader that is installed, or null.
RecordingGL* ActiveRecorder();

// The 69 names of the bulk load, in order, as the layer documents them.
std::vector<std::string> BulkNames();
} // namespace gltest
