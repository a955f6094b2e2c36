/*
 * Polls one file from a background thread and reports its appearance, change or disappearance
 * through handlers. The constructor takes the first snapshot, so a file already present then
 * raises no creation. Start launches the loop, which takes a new snapshot after each wait and
 * compares it with the last one kept; Stop sets a flag under the mutex and wakes the loop.
 */
#include "misc/qnFileWatcher.h"

#include <platform/Paths.h>

#include <chrono>
#include <sys/stat.h>

namespace misc
{
qnFileWatcher::State qnFileWatcher::Query(const qnstring& fileName)
{
    State state;
    struct stat st{};
    if (::stat(platform::NativePath(fileName).c_str(), &st) != 0)
        return state;
    state.exists = true;
    // Whole seconds would miss a second change within the same second.
    state.modified = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    state.size = static_cast<std::int64_t>(st.st_size);
    // The inode shows a file replaced by another one of equal size and time.
    state.inode = static_cast<std::uint64_t>(st.st_ino);
    return state;
}

qnFileWatcher::qnFileWatcher(const qnstring& fileName, std::uint32_t periodMilliseconds)
    : m_state(Query(fileName)), m_fileName(fileName), m_period(periodMilliseconds)
{
}

qnFileWatcher::~qnFileWatcher() { Stop(); }

void qnFileWatcher::Start()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_thread.joinable())
        return;
    m_stop = false;
    m_thread = std::thread([this] { Run(); });
}

void qnFileWatcher::Stop()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_thread.joinable())
            return;
        m_stop = true;
    }
    m_condition.notify_all();
    if (m_thread.get_id() == std::this_thread::get_id())
        return; // a handler asked; the loop ends after it
    m_thread.join();
}

void qnFileWatcher::Run()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_stop)
    {
        // The wait releases the mutex, which lets Stop set the flag, and the predicate ignores
        // spurious wake-ups.
        m_condition.wait_for(lock, std::chrono::milliseconds(m_period), [this] { return m_stop; });
        const State now = Query(m_fileName);
        if (!now.exists)
        {
            if (m_state.exists)
                OnFileDeleted(m_fileName);
            // An empty state makes the next sighting count as a creation.
            m_state = State();
            continue;
        }
        if (!m_state.exists)
            OnFileCreated(m_fileName);
        else if (now.modified != m_state.modified || now.size != m_state.size || now.inode != m_state.inode)
            OnFileChanged(m_fileName);
        m_state = now;
    }
}
} // namespace misc
