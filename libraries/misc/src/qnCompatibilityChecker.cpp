/*
 * Compares the build settings recorded in a checker with those of a caller and turns differences
 * into a text report. CheckAgainst composes the report, then either throws it or shows it through
 * a replaceable message handler whose answer decides whether to throw. The handler and the flag
 * that an error was shown are shared by the whole process.
 */
#include "misc/qnCompatibilityChecker.h"

#include <atomic>
#include <cstdio>
#include <stdexcept>

namespace misc
{
namespace
{
int WriteToStderr(const char* caption, const char* text, bool)
{
    // Never blocks: the text goes to stderr and the code goes on as after OK.
    std::fprintf(stderr, "%s\n%s\n", caption, text);
    std::fflush(stderr);
    return qnCompatibilityChecker::ResultOk;
}

// Atomic, so the handler can be exchanged while another thread is showing a message.
std::atomic<qnCompatibilityChecker::MessageHandler> g_handler{&WriteToStderr};
std::atomic<bool> g_shown{false};

constexpr std::size_t kReportSize = 4096;
constexpr std::size_t kMessageSize = 4608;

template <typename... Args> void Append(std::string& report, const char* format, Args... args)
{
    char buffer[kReportSize];
    std::snprintf(buffer, sizeof(buffer), format, args...);
    report += buffer;
    // The report stops at 4095 characters; what is appended to a full report is cut off again.
    if (report.size() > kReportSize - 1)
        report.resize(kReportSize - 1);
}

// Every value other than 1 reads as RELEASE.
const char* ConfigurationName(std::int32_t value) { return value == 1 ? "DEBUG" : "RELEASE"; }
} // namespace

// Two decimal digits each for minor and patch: 110203 gives "g++ 11.2.3". The lower bound of 40000
// is 4.0.0.
std::string GetCompilerVersionName(std::int32_t versionNumber)
{
    if (versionNumber < 40000 || versionNumber >= 1000000)
        return "Unknown Version";
    char text[64];
    std::snprintf(text, sizeof(text), "g++ %d.%d.%d", static_cast<int>(versionNumber / 10000),
                  static_cast<int>(versionNumber / 100 % 100), static_cast<int>(versionNumber % 100));
    return text;
}

qnCompatibilityChecker::qnCompatibilityChecker() : m_recorded(CurrentBuildSettings()), m_revision(GetRevision()) {}

qnCompatibilityChecker::qnCompatibilityChecker(const qnBuildSettings& recorded, std::int32_t revision)
    : m_recorded(recorded), m_revision(revision)
{
}

// Returns an empty string when the settings agree, which CheckAgainst takes as a match.
std::string qnCompatibilityChecker::ComposeReport(const qnBuildSettings& caller) const
{
    const qnBuildSettings& lib = m_recorded;
    // The revision is left out on purpose of the result: a different revision alone still counts
    // as the same build.
    const bool same = caller.iteratorDebugLevel == lib.iteratorDebugLevel &&
                      caller.secureIterators == lib.secureIterators && caller.configuration == lib.configuration &&
                      caller.compilerVersion == lib.compilerVersion &&
                      caller.hasIteratorDebugging == lib.hasIteratorDebugging && caller.stringSize == lib.stringSize &&
                      caller.vectorSize == lib.vectorSize && caller.iteratorSize == lib.iteratorSize;
    if (same)
        return std::string();
    const char* mismatch = "Mismatch!";
    std::string report;
    if (caller.compilerVersion != lib.compilerVersion)
        Append(report, "Visual Studio Version %s\nYour compiler: %s, Kolvane compiled with: %s\n\n", mismatch,
               GetCompilerVersionName(caller.compilerVersion).c_str(),
               GetCompilerVersionName(lib.compilerVersion).c_str());
    if (caller.configuration != lib.configuration)
        Append(report, "DEBUG / RELEASE %s\nYour configuration is: %s, Kolvane compiled as: %s\n\n", mismatch,
               ConfigurationName(caller.configuration), ConfigurationName(lib.configuration));
    // Each format takes the mismatch word, the caller's value and the recorded value, in that
    // order; a new row must keep to this, since the loop passes exactly these three.
    const struct
    {
        const char* format;
        std::int32_t yours;
        std::int32_t compiled;
    } values[] = {
        {"_ITERATOR_DEBUG_LEVEL %s\nYour setting: %d, Kolvane compiled value: %d\n\n", caller.iteratorDebugLevel,
         lib.iteratorDebugLevel},
        {"_SECURE_SCL %s\nYour setting: %d, Kolvane compiled value: %d\n\n", caller.secureIterators,
         lib.secureIterators},
        {"_HAS_ITERATOR_DEBUGGING %s\nYour setting: %d, Kolvane compiled value: %d\n\n", caller.hasIteratorDebugging,
         lib.hasIteratorDebugging},
        {"Size of string %s\nYour setting: %d, Kolvane compiled value: %d\n\n", caller.stringSize, lib.stringSize},
        {"Size of vector<double> %s\nYour setting: %d, Kolvane compiled value: %d\n\n", caller.vectorSize,
         lib.vectorSize},
        {"Size of vector<double>::iterator %s\nYour setting: %d, Kolvane compiled value: %d\n\n",
         caller.iteratorSize, lib.iteratorSize},
    };
    for (const auto& v : values)
        if (v.yours != v.compiled)
            Append(report, v.format, mismatch, static_cast<int>(v.yours), static_cast<int>(v.compiled));
    // Reached after another setting already differs, so this is extra information in a report, not
    // a cause for one.
    if (GetRevision() != m_revision)
        Append(report, "Revision of Kolvane-Library %s (Not critical)\nExpected: %d, Kolvane compiled with: %d\n\n",
               mismatch, static_cast<int>(GetRevision()), static_cast<int>(m_revision));
    Append(report, "%s",
           "Make sure you are not mixing debug and release DLLs or Assemblies.\nPlease contact Kolvane Support if "
           "you need advice on how to resolve the incompatibilities, thank you!");
    return report;
}

void qnCompatibilityChecker::CheckAgainst(const qnBuildSettings& caller, bool interactive)
{
    const std::string report = ComposeReport(caller);
    if (report.empty())
        return;
    // Without interaction a mismatch always throws, and the shown flag stays untouched.
    if (!interactive)
        throw std::runtime_error(report);
    // Just Cancel throws. ResultNone, the answer for a message suppressed as already shown, lets
    // the caller go on.
    if (ShowMessage(report.c_str(), true) == ResultCancel)
        throw std::runtime_error(report);
}

int qnCompatibilityChecker::ShowMessage(const char* text, bool error)
{
    const MessageHandler handler = g_handler.load();
    // Plain notices go straight to the handler, without the length limit, the added question or
    // the shown flag.
    if (!error)
        return handler("Compilation Settings", text, false);
    // The flag is process-wide but the choice is per object: a checker without m_showOnce shows
    // its error again.
    if (g_shown.load() && m_showOnce)
        return ResultNone;
    std::string message(text);
    message += "\n\nPress OK to ignore the error or Cancel to quit!";
    // A report of at most 4095 characters fits with the question; a longer text passed in directly
    // can lose its end.
    if (message.size() > kMessageSize - 1)
        message.resize(kMessageSize - 1);
    // Set before the handler runs, so a check made while the message is open already finds it
    // shown.
    g_shown.store(true);
    return handler("Incompatible Kolvane-Version!", message.c_str(), true);
}

// Returns the handler in place before, so a caller can put it back; null selects the stderr one.
qnCompatibilityChecker::MessageHandler qnCompatibilityChecker::SetMessageHandler(MessageHandler handler)
{
    return g_handler.exchange(handler != nullptr ? handler : &WriteToStderr);
}

bool qnCompatibilityChecker::WasMessageShown() { return g_shown.load(); }
void qnCompatibilityChecker::ResetMessageShown() { g_shown.store(false); }
} // namespace misc
