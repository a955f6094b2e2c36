#pragma once
// The tool state file beside a recording: for every tool index the engine
// was given, the tool last set for it. A log container file (compressed):
// the system-information record (int 241 and the system text), the entry
// count, then per entry the index, a has-tool byte and, with a tool, its
// units and its binary tool record. A new file is written beside the old one
// and renamed over it only once it was closed whole.
#include <misc/qnAutoPointer.h>
#include <misc/qnstring.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace cadcam
{
class qnTool;
}

namespace Ardeval
{
class qnArdevalToolState
{
public:
    using Entry = std::pair<misc::qnAutoPointer<cadcam::qnTool>, std::int32_t>;
    using Entries = std::vector<Entry>;

    explicit qnArdevalToolState(const misc::qnstring& fileName) : m_fileName(fileName) {}

    // The whole file anew, entries in list order.
    void SerializeTools(const Entries& entries);
    // A missing file gives an empty list.
    Entries DeserializeTools();
    // Replaces the stored entries of the given indices and appends the given ones.
    void SetTools(const Entries& entries);
    void SetTool(const misc::qnAutoPointer<cadcam::qnTool>& tool, std::int32_t index);

    const misc::qnstring& GetFileName() const { return m_fileName; }
    std::int32_t GetCallDepth() const { return m_callDepth; }
    void RaiseCallDepth() { ++m_callDepth; }
    void LowerCallDepth() { --m_callDepth; }

private:
    misc::qnstring m_fileName;
    std::mutex m_lock;
    std::int32_t m_callDepth = 0;
};

// Raises the tool state's call depth for its lifetime (the state may be
// empty); the engine writes the file only from the outermost call.
class qnArdevalToolStateCallGuard
{
public:
    explicit qnArdevalToolStateCallGuard(const std::shared_ptr<qnArdevalToolState>& state) : m_state(state)
    {
        if (m_state)
            m_state->RaiseCallDepth();
    }
    ~qnArdevalToolStateCallGuard()
    {
        if (m_state)
            m_state->LowerCallDepth();
    }
    qnArdevalToolStateCallGuard(const qnArdevalToolStateCallGuard&) = delete;
    qnArdevalToolStateCallGuard& operator=(const qnArdevalToolStateCallGuard&) = delete;

    bool ShouldWrite() const { return m_state && m_state->GetCallDepth() <= 1; }
    qnArdevalToolState* Get() const { return m_state.get(); }

private:
    std::shared_ptr<qnArdevalToolState> m_state;
};
} // namespace Ardeval
