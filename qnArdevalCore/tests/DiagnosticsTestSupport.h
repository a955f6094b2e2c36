#pragma once
// Shared pieces of the run-time monitor and report tests: memory figures
// fixed by the test, a scripted OpenGL loader, a real off-screen OSMesa
// context, the debug lines of a captured log, and the regular expressions
// the log tests match lines with.
#include <qnArdevalCore/diagnostics/qnvGLLoader.h>
#include <qnArdevalCore/diagnostics/qnvMemoryFigures.h>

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

// Installed while it lives: a context that offers glGetString (with the
// texts set here) and the entry points a test adds, and counts every lookup
// and every glGetString call.
class ScriptedGLLoader : public Ardeval::qnvGLLoader
{
public:
    ScriptedGLLoader();
    ~ScriptedGLLoader() override;
    ScriptedGLLoader(const ScriptedGLLoader&) = delete;
    ScriptedGLLoader& operator=(const ScriptedGLLoader&) = delete;

    bool HasCurrentContext() const override { return hasContext; }
    Proc LoadAddress(const char* name) const override;

    // The texts glGetString answers; a name not set answers null.
    void SetString(unsigned int name, const std::string& text) { m_strings[name] = text; }
    const char* GetString(unsigned int name) const;

    bool hasContext = true;
    bool hasGetString = true;
    std::map<std::string, Proc> entryPoints;
    mutable int lookups = 0;
    mutable int getStringCalls = 0;

private:
    std::map<unsigned int, std::string> m_strings;
    const Ardeval::qnvGLLoader* m_previous;
    const ScriptedGLLoader* m_previousScripted;
};

// A real OSMesa context, current on the creating thread while it lives.
class OffscreenContext
{
public:
    OffscreenContext();
    ~OffscreenContext();
    OffscreenContext(const OffscreenContext&) = delete;
    OffscreenContext& operator=(const OffscreenContext&) = delete;

    bool IsCurrent() const { return m_current; }
    // glGetString of the context, "" for null.
    std::string GetString(unsigned int name) const;

private:
    void* m_context = nullptr;
    std::vector<unsigned char> m_buffer;
    bool m_current = false;
};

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
