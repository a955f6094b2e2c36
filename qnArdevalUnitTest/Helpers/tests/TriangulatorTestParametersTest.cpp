// The print of a triangulator check's parameter, as the test framework
// shows it with every test.
#include <qnvTriangulatorTestParameters.h>

#include <gtest/gtest.h>

#include <sstream>

namespace ArdevalTriangulatorTesting
{
// Mode 1 prints as new and 0 as old; the cases 2 and -1 show that a value above or below these
// prints as no triangulator.
TEST(TriangulatorTestParameters, PrintNamesPathToleranceAndTriangulator)
{
    struct Case
    {
        std::int32_t mode;
        float tolerance;
        const char* text;
    };
    // The float 0.01f is not exactly 0.01, but a stream's default six significant digits print it
    // as 0.01.
    for (const Case& c : {Case{1, 0.01f, "/work/samples/TriangulatorTest/B.wp with tolerance 0.01 new triangulator"},
                          Case{0, 0.01f, "/work/samples/TriangulatorTest/B.wp with tolerance 0.01 old triangulator"},
                          Case{2, 0.01f, "/work/samples/TriangulatorTest/B.wp with tolerance 0.01 no triangulator"},
                          Case{-1, 0.5f, "/work/samples/TriangulatorTest/B.wp with tolerance 0.5 no triangulator"}})
    {
        qnvTriangulatorParameters parameters;
        parameters.fileName = qnFileName(misc::qnstring(L"/work/samples/TriangulatorTest/B.wp"));
        parameters.tolerance = c.tolerance;
        parameters.mode = c.mode;
        std::ostringstream text;
        text << parameters;
        EXPECT_EQ(c.text, text.str());
    }
}

// Only the file name is set, so the tolerance 0.01 and the new triangulator in the text are the
// defaults of the parameters.
TEST(TriangulatorTestParameters, PrintKeepsNonAsciiPathsAsUtf8)
{
    qnvTriangulatorParameters parameters;
    parameters.fileName = qnFileName(misc::qnstring(L"/s/T\u00e4st.wp"));
    std::ostringstream text;
    text << parameters;
    // U+00E4 is the two bytes C3 A4 in UTF-8. The escape ends at the s because that is no hex
    // digit.
    EXPECT_EQ("/s/T\xc3\xa4st.wp with tolerance 0.01 new triangulator", text.str());
}
} // namespace ArdevalTriangulatorTesting
