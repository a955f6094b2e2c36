#include <qnArdevalCore/rendering/qnvPointMatchingWindow.h>

namespace Ardeval
{
qnvPointMatchingWindow& qnvPointMatchingWindow::GetInstance()
{
    static qnvPointMatchingWindow window;
    return window;
}

bool qnvPointMatchingWindow::Open(const void*)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_page = 0;
    m_minimumPairs = 0;
    m_open = true;
    return true;
}

bool qnvPointMatchingWindow::IsOpen() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_open;
}

int qnvPointMatchingWindow::Show(const qnvPointMatchingRecord* records, std::size_t count)
{
    if (count == 0 || records == nullptr)
    {
        Hide();
        return 0;
    }
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_records.assign(records, records + count);
    m_page = 0;
    m_minimumPairs = 0;
    m_visible = true;
    return 1;
}

void qnvPointMatchingWindow::Hide()
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_visible = false;
}

bool qnvPointMatchingWindow::IsVisible() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_visible;
}

std::vector<qnvPointMatchingRecord> qnvPointMatchingWindow::GetRecords() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_records;
}

int qnvPointMatchingWindow::GetCurrentPage() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_page;
}
} // namespace Ardeval
