#include "DiagnosticsTestSupport.h"

// g++ 12 under the sanitizers cannot see that the regular expression
// compiler's states of other opcodes never hold a matcher, and reports the
// matcher of a moved state as maybe uninitialised (bits/regex_automaton.h,
// _State's move constructor reads it only for a matching state). This is the
// one file of the tests that compiles regular expressions.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <qnArdevalUtil/qnErrorHandler.h>
#include <qnArdevalUtil/qnGLContextIdentity.h>
#include <qnArdevalUtil/qnGLFunctions.h>

#include <regex>

namespace diagtest
{
namespace
{
// The platform that ScriptedGetString answers for, null when there is none. A GL entry point is a
// plain function without an object argument, so the object has to be found here.
const ScriptedGLPlatform* g_scripted = nullptr;

const unsigned char* ScriptedGetString(unsigned int name)
{
    if (g_scripted == nullptr)
        return nullptr;
    ++g_scripted->getStringCalls;
    return reinterpret_cast<const unsigned char*>(g_scripted->GetString(name));
}
} // namespace

FixedMemoryFigures::FixedMemoryFigures() : m_previous(Ardeval::qnvMemoryFigures::Install(this)) {}

FixedMemoryFigures::~FixedMemoryFigures()
{
    Ardeval::qnvMemoryFigures::Install(m_previous);
}

void FixedMemoryFigures::SetPhysical(std::uint64_t total, std::uint64_t available)
{
    status.ullTotalPhys = total;
    status.ullAvailPhys = available;
}

void FixedMemoryFigures::SetPagingFile(std::uint64_t total, std::uint64_t available)
{
    status.ullTotalPageFile = total;
    status.ullAvailPageFile = available;
}

// The figures are copied out even when the query reports failure, so a caller that ignores the
// result works with whatever the test has set.
bool FixedMemoryFigures::QueryMemoryStatus(Ardeval::qnvMemoryStatus& out) const
{
    // A failed query may leave anything behind.
    out = status;
    return statusReadable;
}

bool FixedMemoryFigures::QueryProcessCounters(Ardeval::qnvProcessMemoryCounters& out) const
{
    out = counters;
    return countersReadable;
}

// The two one-character allocations only lend their addresses, which serve as distinct identities
// for a context and a colour buffer.
ScriptedGLPlatform::ScriptedGLPlatform()
    : m_context(new char('c')), m_colorBuffer(new char('b')), m_previous(ArdevalUtil::qnGLPlatform::Install(this)),
      m_previousScripted(g_scripted)
{
    g_scripted = this;
}

ScriptedGLPlatform::~ScriptedGLPlatform()
{
    g_scripted = m_previousScripted;
    ArdevalUtil::qnGLPlatform::Install(m_previous);
    // Retired while the allocations still exist; once they are freed, a later platform may get the
    // same address and would meet the old identity.
    ArdevalUtil::qnGLContextIdentity::Retire(m_context.get());
    ArdevalUtil::qnGLContextIdentity::Retire(m_colorBuffer.get());
}

// Lookups are counted before anything is decided, so failed ones and those without a context count
// too. An unknown name gives null.
ScriptedGLPlatform::Proc ScriptedGLPlatform::LoadAddress(const char* name) const
{
    ++lookups;
    const std::string key(name);
    ++lookupsOf[key];
    if (!hasContext)
        return nullptr;
    if (key == "glGetString")
        return hasGetString ? reinterpret_cast<Proc>(&ScriptedGetString) : nullptr;
    const auto it = entryPoints.find(key);
    return it == entryPoints.end() ? nullptr : it->second;
}

// The returned text belongs to the map entry and lasts only as long as that entry is unchanged. A
// name without an entry gives null.
const char* ScriptedGLPlatform::GetString(unsigned int name) const
{
    const auto it = m_strings.find(name);
    return it == m_strings.end() ? nullptr : it->second.c_str();
}

GLReportPolicy::GLReportPolicy(std::int32_t policy) : m_previous(ArdevalUtil::GlobalErrorHandler.GetPolicy())
{
    ArdevalUtil::GlobalErrorHandler.SetPolicy(policy);
}

GLReportPolicy::~GLReportPolicy()
{
    ArdevalUtil::GlobalErrorHandler.SetPolicy(m_previous);
}

// No current context, no glGetString and a null answer all give an empty string, so a caller
// cannot tell them apart.
std::string CurrentGLString(unsigned int name)
{
    using GetStringProc = const unsigned char* (*)(unsigned int);
    using GL = ArdevalUtil::qnGLFunctions;
    const auto getString =
        GL::HasCurrentContext() ? reinterpret_cast<GetStringProc>(GL::LoadAddress("glGetString")) : nullptr;
    const unsigned char* text = getString != nullptr ? getString(name) : nullptr;
    return text != nullptr ? std::string(reinterpret_cast<const char*>(text)) : std::string();
}

// Splits captured text into its messages: "VELMOR: a.cpp (12):\t one\nVELMOR: b.cpp (7):\t two\n"
// gives "one" and "two", and appends "a.cpp" and "b.cpp" to files. Text before the first prefix is
// dropped, and files is not cleared first.
std::vector<std::string> DebugLineTexts(const std::string& captured, std::vector<std::string>* files)
{
    // A message may itself end in line feeds; each line ends where the next
    // prefix starts, or at the end, with the line end LogLine adds.
    static const std::regex prefix("VELMOR: ([^ ]+) \\((\\d+)\\):\\t ");
    std::vector<std::string> texts;
    std::vector<std::smatch> matches;
    for (std::sregex_iterator it(captured.begin(), captured.end(), prefix), end; it != end; ++it)
        matches.push_back(*it);
    for (std::size_t i = 0; i < matches.size(); ++i)
    {
        const std::size_t start = static_cast<std::size_t>(matches[i].position(0) + matches[i].length(0));
        const std::size_t stop =
            i + 1 < matches.size() ? static_cast<std::size_t>(matches[i + 1].position(0)) : captured.size();
        std::string text = captured.substr(start, stop - start);
        // Just one line feed is removed, the one that logging added. A message "x\n" is captured
        // as "x\n\n" and comes back as "x\n".
        if (!text.empty() && text.back() == '\n')
            text.pop_back();
        texts.push_back(text);
        if (files != nullptr)
            files->push_back(matches[i][1].str());
    }
    return texts;
}

struct Pattern::Compiled
{
    std::regex expression;
};

Pattern::Pattern(const std::string& expression)
    : m_compiled(std::make_shared<const Compiled>(Compiled{std::regex(expression)}))
{
}

// The whole text must match, not a part of it. On success groups[0] is the full text and groups[1]
// the first parenthesis; a group that took no part is empty. On failure groups keeps its old
// content.
bool Pattern::Matches(const std::string& text, std::vector<std::string>* groups) const
{
    std::smatch match;
    if (!std::regex_match(text, match, m_compiled->expression))
        return false;
    if (groups != nullptr)
    {
        groups->clear();
        for (const auto& group : match)
            groups->push_back(group.str());
    }
    return true;
}

// Puts a backslash before each character with a meaning in expressions, so that a path can be part
// of a Pattern: "a.b(1)" becomes "a\.b\(1\)". In the replacement, $& stands for the character
// found.
std::string Pattern::Literal(const std::string& text)
{
    static const std::regex special(R"([.^$|()\[\]{}*+?\\])");
    return std::regex_replace(text, special, R"(\$&)");
}
} // namespace diagtest
