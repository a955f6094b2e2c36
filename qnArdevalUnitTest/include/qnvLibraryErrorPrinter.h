#pragma once
// A library error has no standard base, so the framework reports one that
// escapes a test only as "Unknown C++ exception". The listener prints its
// code and message beside that failure; the framework reports the failure
// while it still handles the exception, so the exception is current then.
#include <gtest/gtest.h>

#include <string>

namespace ArdevalTesting
{
// The text of the library error being handled, empty when none is.
std::string DescribeCurrentLibraryError();

class qnvLibraryErrorPrinter : public testing::EmptyTestEventListener
{
public:
    void OnTestPartResult(const testing::TestPartResult& result) override;
};
} // namespace ArdevalTesting
