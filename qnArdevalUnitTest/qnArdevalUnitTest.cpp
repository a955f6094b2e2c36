// Console entry of the test program: the command line belongs to the test
// framework, and the result of running every registered test is the exit code.
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    return testing::UnitTest::GetInstance()->Run();
}
