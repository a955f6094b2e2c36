#pragma once
// Watches one file from a thread of its own and calls the handlers when the
// file comes into existence, vanishes or changes.
//
// Start in two phases: construct, then call Start() once the most derived
// object is complete, so the thread never sees a half-built watcher. A
// derived watcher with members of its own calls Stop() in its destructor
// before they go. Handlers run on the watcher thread with its mutex held;
// they must not call Stop() or destroy their watcher.
#include "misc/qnstring.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace misc
{
class qnFileWatcher
{
public:
    qnFileWatcher(const qnstring& fileName, std::uint32_t periodMilliseconds);
    virtual ~qnFileWatcher();
    qnFileWatcher(const qnFileWatcher&) = delete;
    qnFileWatcher& operator=(const qnFileWatcher&) = delete;

    virtual void OnFileCreated(const qnstring& /*fileName*/) {}
    virtual void OnFileDeleted(const qnstring& /*fileName*/) {}
    virtual void OnFileChanged(const qnstring& /*fileName*/) {}

protected:
    // The body of the watcher thread.
    virtual void Run();

public:
    // Ends the thread and waits for it; returns at once when it is not running.
    virtual void Stop();
    // Starts the watcher thread; the first check follows one period later.
    // Does nothing while the thread runs.
    void Start();

    const qnstring& GetFileName() const { return m_fileName; }
    bool IsRunning() const { return m_thread.joinable(); }

private:
    // The file's state: whether it exists, and what tells a change.
    struct State
    {
        bool exists = false;
        std::int64_t modified = 0; // nanoseconds
        std::int64_t size = 0;
        std::uint64_t inode = 0;
    };
    static State Query(const qnstring& fileName);

    State m_state;
    std::thread m_thread;
    qnstring m_fileName;
    std::uint32_t m_period;
    std::mutex m_mutex;
    std::condition_variable m_condition;
    bool m_stop = false;
};
} // namespace misc
