/*
 * Checks that the engine refuses a revolved stock contour with one exact exception text. FAIL
 * returns from the function, which must therefore stay void, so each outcome reports once.
 */
#include <qnvSetStockRevolvedCheck.h>

#include <qnvVerificationResults.h>

#include <qnArdevalCore/engine/qnvEngine.h>

#include <misc/qnException.h>

#include <gtest/gtest.h>

namespace Ardeval
{
namespace SetStockRevolved
{
void ExpectSetStockRevolvedError(qnvEngine& ardeval, const cadcam::qn2dContour<float>& contour,
                                 const misc::qnstring& expectedText)
{
    try
    {
        ardeval.SetStockRevolved(contour, ::ArdevalUtil::X_AXIS);
    }
    catch (const misc::qnException& e)
    {
        // The whole text must match, so a reworded engine message fails the tests that use this
        // check.
        if (e.GetMessage() == expectedText)
        {
            SUCCEED();
            // SUCCEED does not leave the function; without the return, control would run on into
            // the FAIL below.
            return;
        }
        FAIL() << "Wrong text in exception: '" << e.GetMessage().ToStdString() << "'";
    }
    catch (...)
    {
        FAIL() << "Wrong type of exception.";
    }
    // An accepted contour is exactly the fault a refusing test is there to catch.
    FAIL() << "SetStockRevolved did not throw; expected: '" << expectedText.ToStdString() << "'";
}
} // namespace SetStockRevolved
} // namespace Ardeval
