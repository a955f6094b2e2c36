#pragma once
// The progress and cancellation interface that long operations report to.
// A job announces its step count, then moves the position by steps or sets
// it; the position never passes the step count. The caller of a long
// operation owns the handler and keeps it alive while it is in use; the
// operations only hold a plain pointer.
#include <cstdint>

namespace misc
{
class qnstring;
}

class qnIProgressHandlerBase
{
public:
    // The caller asked for the running operation to stop.
    virtual bool IsAborted() = 0;
    virtual void SetAborted(bool aborted) = 0;
    // Starts a job of `count` steps at position 0.
    virtual void SetStepCount(std::uint32_t count) = 0;
    virtual std::uint32_t SetPos(std::uint32_t position) = 0;
    // Advances the position by `count`, at most to the step count.
    virtual std::uint32_t Step(std::uint32_t count) = 0;
    // Clears position, step count and the abort flag.
    virtual void Reset() = 0;
    virtual ~qnIProgressHandlerBase() = default;
};

// A handler that can be shown to the user with a title and a message line.
// The operations do nothing unless a handler shows something.
class qnIDisplayableProgressHandler : public qnIProgressHandlerBase
{
public:
    virtual void SetTitle(const misc::qnstring& /*title*/) {}
    virtual void SetMessage(const misc::qnstring& /*message*/) {}
    virtual void Show() {}
    virtual void Hide() {}
};

// A displayable handler shown as a dialog over a parent window.
class qnIProgressDialogHandler : public qnIDisplayableProgressHandler
{
public:
    virtual void SetParentWindow(void* /*parent*/) {}
    virtual void EnableCancel(bool /*enable*/) {}
};
