#include <qnArdevalCore/stock/qnvHeightField2d.h>

#include <misc/qnHugePages.h>

#include <misc/qnException.h>
#include <misc/qnstring.h>

#include <cstdint>
#include <new>
#include <stdexcept>
#include <utility>

namespace Ardeval
{
std::uint64_t qnvHeightField2d::FreshHeightState()
{
    // Serial 0 stands for "never" in the bounds' records.
    static std::atomic<std::uint64_t> next{1};
    return next.fetch_add(1, std::memory_order_relaxed) << 1;
}

qnvHeightField2d::qnvHeightField2d() : m_heightState(FreshHeightState()) {}

qnvHeightField2d::qnvHeightField2d(const qnvHeightField2d& other)
    : m_x(other.m_x), m_y(other.m_y), m_base(other.m_base), m_elements(other.m_elements),
      m_heightState(FreshHeightState())
{
}

qnvHeightField2d::qnvHeightField2d(qnvHeightField2d&& other) noexcept
    : m_x(other.m_x), m_y(other.m_y), m_base(other.m_base), m_elements(std::move(other.m_elements)),
      m_heightState(FreshHeightState())
{
    other.RenewHeightSerial();
}

qnvHeightField2d& qnvHeightField2d::operator=(const qnvHeightField2d& other)
{
    if (this != &other)
    {
        m_elements = other.m_elements;
        m_x = other.m_x;
        m_y = other.m_y;
        m_base = other.m_base;
    }
    RenewHeightSerial();
    return *this;
}

qnvHeightField2d& qnvHeightField2d::operator=(qnvHeightField2d&& other) noexcept
{
    if (this != &other)
    {
        m_elements = std::move(other.m_elements);
        m_x = other.m_x;
        m_y = other.m_y;
        m_base = other.m_base;
        other.RenewHeightSerial();
    }
    RenewHeightSerial();
    return *this;
}

std::uint64_t qnvHeightField2d::TakeHeightBounds() const
{
    std::uint64_t state = m_heightState.load(std::memory_order_acquire);
    while ((state & 1u) == 0 && !m_heightState.compare_exchange_weak(
                                    state, state | 1u, std::memory_order_acq_rel, std::memory_order_acquire))
    {
    }
    return state >> 1;
}

void qnvHeightField2d::RenewHeightSerial()
{
    // The mark and the serial change in one step: a thread that sees the
    // mark cleared sees the new serial with it.
    m_heightState.store(FreshHeightState(), std::memory_order_release);
}

void qnvHeightField2d::Init(const Scaling& x, const Scaling& y, float baseHeight)
{
    // A failed build leaves an empty grid, never scalings without elements.
    *this = qnvHeightField2d();
    if (x.count < 0 || y.count < 0)
        throw misc::qnException(0, L"Cannot initialize height-field with negative element-number!");
    // 64 bits: the product of two int32 counts cannot overflow here.
    const std::int64_t count = std::int64_t(x.count) * std::int64_t(y.count);
    if (count > INT32_MAX)
        throw misc::qnException(0, L"2D height-field is too big. Please try again with a lower precision.");
    try
    {
        misc::ReserveOnHugePages(m_elements, static_cast<std::size_t>(count));
        // Copies of one new element: the values of building each element,
        // at about half the work.
        const qnvSurfaceElement fresh;
        m_elements.assign(static_cast<std::size_t>(count), fresh);
    }
    catch (const std::bad_alloc&)
    {
        throw misc::qnException(0, L"Not enough memory for the 2d height-field.");
    }
    catch (const std::length_error&)
    {
        throw misc::qnException(0, L"Not enough memory for the 2d height-field.");
    }
    catch (const std::exception& error)
    {
        throw misc::qnException(0, misc::AnsiToWide(error.what()));
    }
    m_x = x;
    m_y = y;
    m_base = baseHeight;
}
} // namespace Ardeval
