/*
 * Gathers comparison remarks into one text separated by "; " while the verdict only ever drops,
 * from identical to within tolerance or to different.
 */
#include <qnArdevalCore/comparison/qnvTestCompareResult.h>

namespace Ardeval
{
namespace qnvTestCompare
{
void Result::AddDifference(const misc::qnstring& text)
{
    identical = false;
    withinTolerance = false;
    Append(text);
}

// After a real difference identical is already false, so withinTolerance stays false.
void Result::AddWithinTolerance(const misc::qnstring& text)
{
    if (identical)
    {
        identical = false;
        withinTolerance = true;
    }
    Append(text);
}

void Result::Append(const misc::qnstring& text)
{
    if (text.empty())
        return;
    if (!message.empty())
        message += L"; ";
    message += text;
}
} // namespace qnvTestCompare
} // namespace Ardeval
