#include "DiagnosticsTestSupport.h"

// g++ 12 under the sanitizers cannot see that the regular expression
// compiler's states of other opcodes never hold a matcher, and reports the
// matcher of a moved state as maybe uninitialised (bits/regex_automaton.h,
// _State's move constructor reads it only for a matching state). This is the
// one file of the tests that compiles regular expressions.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <GL/osmesa.h>

#include <regex>

namespace diagtest
{
namespace
{
const ScriptedGLLoader* g_scripted = nullptr;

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

ScriptedGLLoader::ScriptedGLLoader()
    : m_previous(Ardeval::qnvGLLoader::Install(this)), m_previousScripted(g_scripted)
{
    g_scripted = this;
}

ScriptedGLLoader::~ScriptedGLLoader()
{
    g_scripted = m_previousScripted;
    Ardeval::qnvGLLoader::Install(m_previous);
}

ScriptedGLLoader::Proc ScriptedGLLoader::LoadAddress(const char* name) const
{
    ++lookups;
    if (!hasContext)
        return nullptr;
    const std::string key(name);
    if (key == "glGetString")
        return hasGetString ? reinterpret_cast<Proc>(&ScriptedGetString) : nullptr;
    const auto it = entryPoints.find(key);
    return it == entryPoints.end() ? nullptr : it->second;
}

const char* ScriptedGLLoader::GetString(unsigned int name) const
{
    const auto it = m_strings.find(name);
    return it == m_strings.end() ? nullptr : it->second.c_str();
}

OffscreenContext::OffscreenContext() : m_buffer(16 * 16 * 4)
{
    const int attributes[] = {
        OSMESA_FORMAT, OSMESA_RGBA, OSMESA_DEPTH_BITS, 24, OSMESA_PROFILE, OSMESA_COMPAT_PROFILE, 0};
    OSMesaContext context = OSMesaCreateContextAttribs(attributes, nullptr);
    m_context = context;
    if (context != nullptr)
        m_current = OSMesaMakeCurrent(context, m_buffer.data(), GL_UNSIGNED_BYTE, 16, 16) != 0;
}

OffscreenContext::~OffscreenContext()
{
    if (m_current)
        OSMesaMakeCurrent(nullptr, nullptr, 0, 0, 0);
    if (m_context != nullptr)
        OSMesaDestroyContext(static_cast<OSMesaContext>(m_context));
}

std::string OffscreenContext::GetString(unsigned int name) const
{
    using GetStringProc = const unsigned char* (*)(unsigned int);
    const auto getString = reinterpret_cast<GetStringProc>(OSMesaGetProcAddress("glGetString"));
    const unsigned char* text = m_current && getString != nullptr ? getString(name) : nullptr;
    return text != nullptr ? std::string(reinterpret_cast<const char*>(text)) : std::string();
}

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

std::string Pattern::Literal(const std::string& text)
{
    static const std::regex special(R"([.^$|()\[\]{}*+?\\])");
    return std::regex_replace(text, special, R"(\$&)");
}
} // namespace diagtest
