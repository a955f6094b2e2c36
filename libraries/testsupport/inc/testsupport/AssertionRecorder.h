/*
 * Installs a static handler for each test that appends a reported assertion's expression text to
 * one shared list, and puts the previous handler back afterwards.
 */
#pragma once
// Collects the engine assertions reported while a test runs.
#include <qnArdevalMath/qnvAssert.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

class AssertionRecorder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The static list outlives each fixture object, so an earlier test's entries would
        // otherwise still be in it.
        Reported().clear();
        m_previous = Ardeval::math::SetAssertionHandler(&Record);
    }
    void TearDown() override { Ardeval::math::SetAssertionHandler(m_previous); }

    static std::vector<std::string>& Reported()
    {
        static std::vector<std::string> reported;
        return reported;
    }

private:
    static void Record(const char* expression, const char*, int) { Reported().push_back(expression); }
    Ardeval::math::AssertionHandler m_previous = nullptr;
};
