#pragma once
// Detects, at start-up, a unit built with other compiler or standard-library
// settings than the library: the constructor (compiled into the library)
// records the library's settings, Check (inline, so compiled into the caller)
// compares them with the caller's own.
#include <cstdint>
#include <string>
#include <vector>

namespace misc
{
struct qnBuildSettings
{
    std::int32_t iteratorDebugLevel;   // _GLIBCXX_DEBUG
    std::int32_t secureIterators;      // _GLIBCXX_ASSERTIONS
    std::int32_t configuration;        // 0 release (optimised), 1 debug
    std::int32_t compilerVersion;      // g++: major * 10000 + minor * 100 + patch
    std::int32_t hasIteratorDebugging; // _GLIBCXX_DEBUG_PEDANTIC
    std::int32_t stringSize;
    std::int32_t vectorSize;
    std::int32_t iteratorSize;
};

// The settings of the unit this is compiled into.
inline qnBuildSettings CurrentBuildSettings()
{
    qnBuildSettings s{};
#ifdef _GLIBCXX_DEBUG
    s.iteratorDebugLevel = 1;
#endif
#ifdef _GLIBCXX_ASSERTIONS
    s.secureIterators = 1;
#endif
#ifndef __OPTIMIZE__
    s.configuration = 1;
#endif
#ifdef __GNUC__
    s.compilerVersion = __GNUC__ * 10000 + __GNUC_MINOR__ * 100 + __GNUC_PATCHLEVEL__;
#endif
#ifdef _GLIBCXX_DEBUG_PEDANTIC
    s.hasIteratorDebugging = 1;
#endif
    s.stringSize = static_cast<std::int32_t>(sizeof(std::string));
    s.vectorSize = static_cast<std::int32_t>(sizeof(std::vector<double>));
    s.iteratorSize = static_cast<std::int32_t>(sizeof(std::vector<double>::iterator));
    return s;
}

// "g++ M.m.p" for a g++ version number, else "Unknown Version".
std::string GetCompilerVersionName(std::int32_t versionNumber);

class qnCompatibilityChecker
{
public:
    enum MessageResult : int
    {
        ResultNone = 0,
        ResultOk = 1,
        ResultCancel = 2
    };
    // Stands in for the message box: gets caption, text and the error flag and
    // returns the button. The default writes to stderr and answers OK at once.
    using MessageHandler = int (*)(const char* caption, const char* text, bool error);

    // Records the library's own settings and revision.
    qnCompatibilityChecker();
    // Records the given values (a library built otherwise).
    qnCompatibilityChecker(const qnBuildSettings& recorded, std::int32_t revision);
    virtual ~qnCompatibilityChecker() = default;

    // Returns at once when the caller's settings agree; otherwise reports, and
    // throws std::runtime_error with the report when not interactive or when
    // the answer is Cancel.
    void Check(bool interactive) { CheckAgainst(CurrentBuildSettings(), interactive); }
    void CheckAgainst(const qnBuildSettings& caller, bool interactive);
    // Empty when the first eight settings agree.
    std::string ComposeReport(const qnBuildSettings& caller) const;
    int ShowMessage(const char* text, bool error);

    void SetShowOnce(bool showOnce) { m_showOnce = showOnce; }
    const qnBuildSettings& GetRecorded() const { return m_recorded; }

    static MessageHandler SetMessageHandler(MessageHandler handler);
    // Whether a compatibility message was shown in this process; tests reset it.
    static bool WasMessageShown();
    static void ResetMessageShown();

private:
    qnBuildSettings m_recorded;
    std::int32_t m_revision;
    bool m_showOnce = false;
};

// Version of the library.
std::int32_t GetRevision();
} // namespace misc

#ifndef QN_NO_STARTUP_COMPATIBILITY_CHECK
namespace
{
// Each unit that includes this header runs the check once at start-up.
struct qnStartupCompatibilityCheck
{
    qnStartupCompatibilityCheck()
    {
        static bool done = false;
        if (done)
            return;
        done = true;
        misc::qnCompatibilityChecker checker;
        checker.SetShowOnce(true);
        checker.Check(true);
    }
};
const qnStartupCompatibilityCheck g_qnStartupCompatibilityCheck;
} // namespace
#endif
