#pragma once
// The call recorder as the engine sees it: the call depth of the public
// calls running on the engine and the record of each outermost call. This
// version keeps the records in memory (operation, depth at recording, the
// argument text) instead of writing the call log.
#include <cstdint>
#include <string>
#include <vector>

namespace Ardeval
{
class qnvBinRecorder
{
public:
    struct Record
    {
        std::string operation;
        std::int32_t depth;
        std::wstring arguments;
    };

    virtual ~qnvBinRecorder() = default;

    std::int32_t GetCallDepth() const { return m_callDepth; }
    void RaiseCallDepth() { ++m_callDepth; }
    void LowerCallDepth() { --m_callDepth; }

    virtual void RecordCall(const char* operation, const std::wstring& arguments)
    {
        ++m_recordCount;
        if (m_keepRecords)
            m_records.push_back({operation, m_callDepth, arguments});
    }
    const std::vector<Record>& GetRecords() const { return m_records; }
    std::uint64_t GetRecordCount() const { return m_recordCount; }
    // Off: records are only counted (long runs).
    void SetKeepRecords(bool keep) { m_keepRecords = keep; }

private:
    std::int32_t m_callDepth = 0;
    std::vector<Record> m_records;
    std::uint64_t m_recordCount = 0;
    bool m_keepRecords = true;
};
} // namespace Ardeval
