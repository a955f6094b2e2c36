#pragma once
// The one point-matching debug window of the process, shown the records of
// the last recorded matching. Until the window draws anything it keeps the
// records it was last shown and writes nothing: Show answers 1 for a
// non-empty list, Hide forgets nothing but the visibility. Any thread; one
// lock.
#include <qnArdevalCore/rendering/qnvPointMatchingRecord.h>

#include <cstddef>
#include <mutex>
#include <vector>

namespace Ardeval
{
class qnvPointMatchingWindow
{
public:
    // Created on first use, destroyed at program exit.
    static qnvPointMatchingWindow& GetInstance();

    // Whether a window was created (owner may be null).
    bool Open(const void* owner);
    bool IsOpen() const;
    // Count 0 hides and answers 0; otherwise copies the records, starts at
    // the first page and answers 1.
    int Show(const qnvPointMatchingRecord* records, std::size_t count);
    void Hide();

    bool IsVisible() const;
    std::vector<qnvPointMatchingRecord> GetRecords() const;
    int GetCurrentPage() const;

private:
    qnvPointMatchingWindow() = default;

    mutable std::mutex m_mutex;
    bool m_open = false;
    bool m_visible = false;
    std::vector<qnvPointMatchingRecord> m_records;
    int m_page = 0;
    int m_minimumPairs = 0;
};
} // namespace Ardeval
