#include <qnArdevalCore/stock/qnvHeightField2d.h>

#include <misc/qnException.h>
#include <misc/qnstring.h>

#include <cstdint>
#include <new>
#include <stdexcept>

namespace Ardeval
{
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
        m_elements.resize(static_cast<std::size_t>(count));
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
