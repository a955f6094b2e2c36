#pragma once
// Shared pieces of the run-time monitor and report tests: memory figures
// fixed by the test, a scripted loader of the OpenGL layer, the debug lines
// of a captured log, and the regular expressions the log tests match lines
// with. A real off-screen context is the layer's
// ArdevalUtil::qnOffscreenGLContext.
#include <qnArdevalCore/diagnostics/qnvMemoryFigures.h>

#include <qnArdevalUtil/qnGLPlatform.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace diagtest
{
// Installed while it lives; answers with the figures a test sets.
class FixedMemoryFigures : public Ardeval::qnvMemoryFigures
{
public:
    FixedMemoryFigures();
    ~FixedMemoryFigures() override;
    FixedMemoryFigures(const FixedMemoryFigures&) = delete;
    FixedMemoryFigures& operator=(const FixedMemoryFigures&) = delete;

    void SetPhysical(std::uint64_t total, std::uint64_t available);
    void SetPagingFile(std::uint64_t total, std::uint64_t available);

    bool QueryMemoryStatus(Ardeval::qnvMemoryStatus& status) const override;
    bool QueryProcessCounters(Ardeval::qnvProcessMemoryCounters& counters) const override;

    Ardeval::qnvMemoryStatus status;
    Ardeval::qnvProcessMemoryCounters counters;
    bool statusReadable = true;
    bool countersReadable = true;

private:
    const Ardeval::qnvMemoryFigures* m_previous;
};

// The OpenGL layer's loader while it lives: a context of its own (handles
// retired when it goes, so a later loader meets new tables) that offers
// glGetString (with the texts set here) and the entry points a test adds,
// and counts every lookup and every glGetString call.
class ScriptedGLPlatform : public ArdevalUtil::qnGLPlatform
{
public:
    ScriptedGLPlatform();
    ~ScriptedGLPlatform() override;
    ScriptedGLPlatform(const ScriptedGLPlatform&) = delete;
    ScriptedGLPlatform& operator=(const ScriptedGLPlatform&) = delete;

    bool HasCurrentContext() const override { return hasContext; }
    const void* CurrentContext() const override { return hasContext ? m_context.get() : nullptr; }
    const void* CurrentColorBuffer() const override { return hasContext ? m_colorBuffer.get() : nullptr; }
    Proc LoadAddress(const char* name) const override;

    // The texts glGetString answers; a name not set answers null.
    void SetString(unsigned int name, const std::string& text) { m_strings[name] = text; }
    const char* GetString(unsigned int name) const;

    bool hasContext = true;
    bool hasGetString = true;
    std::map<std::string, Proc> entryPoints;
    mutable int lookups = 0;
    // The lookups of each name.
    mutable std::map<std::string, int> lookupsOf;
    mutable int getStringCalls = 0;

private:
    std::unique_ptr<char> m_context;
    std::unique_ptr<char> m_colorBuffer;
    std::map<unsigned int, std::string> m_strings;
    const ArdevalUtil::qnGLPlatform* m_previous;
    const ScriptedGLPlatform* m_previousScripted;
};

// The policy of the OpenGL layer's process-wide error handler for the scope
// (1: reports become debug output lines).
class GLReportPolicy
{
public:
    explicit GLReportPolicy(std::int32_t policy);
    ~GLReportPolicy();
    GLReportPolicy(const GLReportPolicy&) = delete;
    GLReportPolicy& operator=(const GLReportPolicy&) = delete;

private:
    std::int32_t m_previous;
};

// glGetString of the current context through the OpenGL layer, "" for null.
std::string CurrentGLString(unsigned int name);

// The texts of the debug lines in captured log output, without their
// "VELMOR: <file> (<line>):\t " prefix and line end; the file each came from
// in files when given.
std::vector<std::string> DebugLineTexts(const std::string& captured,
                                        std::vector<std::string>* files = nullptr);

// An ECMAScript regular expression, compiled once. The expressions of the
// tests are compiled in the support's source alone, so that one file of the
// tests instantiates the library's regular expressions.
class Pattern
{
public:
    explicit Pattern(const std::string& expression);

    // Whether the whole text matches; its groups (0 the whole match) in
    // groups when given.
    bool Matches(const std::string& text, std::vector<std::string>* groups = nullptr) const;

    // An expression that matches the literal text alone.
    static std::string Literal(const std::string& text);

private:
    struct Compiled;
    std::shared_ptr<const Compiled> m_compiled;
};
} // namespace diagtest
