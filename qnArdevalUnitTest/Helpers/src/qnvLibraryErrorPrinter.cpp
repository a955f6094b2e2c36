#include <qnvLibraryErrorPrinter.h>

#include <misc/qnException.h>

#include <cstdio>
#include <cstring>
#include <exception>

namespace ArdevalTesting
{
std::string DescribeCurrentLibraryError()
{
    const std::exception_ptr current = std::current_exception();
    if (!current)
        return std::string();
    try
    {
        std::rethrow_exception(current);
    }
    catch (const misc::qnException& error)
    {
        return "misc::qnException with code " + std::to_string(error.GetCode()) + " and description \"" +
               error.GetMessage().ToStdString() + "\"";
    }
    catch (...)
    {
    }
    return std::string();
}

void qnvLibraryErrorPrinter::OnTestPartResult(const testing::TestPartResult& result)
{
    if (!result.failed() || std::strstr(result.message(), "Unknown C++ exception") == nullptr)
        return;
    const std::string text = DescribeCurrentLibraryError();
    if (!text.empty())
    {
        std::printf("The exception is a %s\n", text.c_str());
        std::fflush(stdout);
    }
}
} // namespace ArdevalTesting
