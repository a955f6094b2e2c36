#pragma once
// The error policy of the OpenGL layer. Reporting code hands a text and a
// code to a handler; the handler's policy decides what the report means:
//   0 (the default) and any value other than 1 or 2: dropped;
//   1: the text and a line end go to the output stream, which is flushed
//      (the debugger output: platform::DebugOutput);
//   2: Throw is called, which throws misc::qnException with the code and
//      exactly the reported text.
// Reporters use the narrow overload for literal texts, the misc::qnstring
// one for composed messages and the wide one for wide texts; every report of
// the layer carries code 0.
//
// GlobalErrorHandler is the process-wide handler of the entry points and the
// context selection; each GL resource manager embeds a handler of its own.
// The policy is atomic: any thread may report or change it, and a change
// takes effect from the next report.
#include <misc/qnstring.h>

#include <atomic>
#include <cstdint>
#include <iosfwd>

namespace ArdevalUtil
{
class qnErrorHandler
{
public:
    // Policy 0; the output stream is the debugger-output stream.
    constexpr qnErrorHandler() : m_policy(0), m_stream(nullptr) {}

    qnErrorHandler(const qnErrorHandler&) = delete;
    qnErrorHandler& operator=(const qnErrorHandler&) = delete;

    virtual void Report(const misc::qnstring& text, std::int32_t code);
    virtual void Report(const wchar_t* text, std::int32_t code);
    virtual void Report(const char* text, std::int32_t code);
    [[noreturn]] virtual void Throw(const misc::qnstring& text, std::int32_t code);

    void SetPolicy(std::int32_t policy) { m_policy.store(policy, std::memory_order_release); }
    std::int32_t GetPolicy() const { return m_policy.load(std::memory_order_relaxed); }

    // The stream policy 1 writes to.
    std::wostream& GetOutputStream() const;

private:
    std::atomic<std::int32_t> m_policy;
    // Null stands for the debugger-output stream, which is made on first use,
    // so that the global handler needs no dynamic initialisation.
    std::wostream* m_stream;
};

// Built by constant initialisation: usable from any static initialiser.
extern qnErrorHandler GlobalErrorHandler;
} // namespace ArdevalUtil
