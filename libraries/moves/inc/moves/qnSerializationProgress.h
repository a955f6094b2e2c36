#pragma once
// Maps a long save or load onto the steps of a progress handler. The work is
// cut into sections, one after another, each of a size in work units and a
// weight in steps; after k of n units a section of weight w has reported
// floor(k * w / n) steps, and exactly w at its end. With a limit the wrapper
// never reports more than the limit in all, and when it goes it reports
// whatever is left up to the limit, so a limited operation ends exactly there.
// The handler is not owned and may be null (nothing is reported); its abort
// state is not consulted.
#include <misc/qnIProgressHandlerBase.h>

#include <cstdint>

namespace misc
{
namespace SerializationProgress
{
class qnMultiSectionProgressWrapper
{
public:
    // A negative limit (the archives pass -1) means no limit.
    qnMultiSectionProgressWrapper(qnIProgressHandlerBase* handler, std::int64_t limit);
    // Steps the handler by the limit minus what was reported (0 without a limit).
    ~qnMultiSectionProgressWrapper();
    qnMultiSectionProgressWrapper(const qnMultiSectionProgressWrapper&) = delete;
    qnMultiSectionProgressWrapper& operator=(const qnMultiSectionProgressWrapper&) = delete;

    // A section of size 0 is worth no steps. Refused while a section is open;
    // the open section stays as it was.
    void BeginSection(std::uint64_t size, std::uint64_t steps);
    // Moves at most to the section's end; nothing without a handler.
    void Advance(std::uint64_t units);
    // Reports the rest of the section and leaves it; total and limit stay.
    void EndSection();

    bool IsInSection() const { return m_inSection; }
    std::uint64_t GetTotalReported() const { return m_totalReported; }

private:
    void Report();

    qnIProgressHandlerBase* m_handler;
    std::uint64_t m_position = 0;
    std::uint64_t m_sectionSize = 0;
    std::uint64_t m_sectionSteps = 0;
    std::uint64_t m_reportedInSection = 0;
    bool m_inSection = false;
    std::uint64_t m_totalReported = 0;
    std::uint64_t m_totalLimit;
};
} // namespace SerializationProgress
} // namespace misc
