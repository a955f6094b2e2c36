// Console entry of the test program: the command line belongs to the test
// framework, and the result of running every registered test is the exit code.
#include <qnvLibraryErrorPrinter.h>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    // A library error escaping a test is shown with its message.
    testing::UnitTest::GetInstance()->listeners().Append(new ArdevalTesting::qnvLibraryErrorPrinter());
    return testing::UnitTest::GetInstance()->Run();
}
