/*
 * Pins down what an error handler does with a report: policy 1 writes a line to the debug output,
 * policy 2 throws a qnException with the text and code, and the other values tried drop it. Each
 * handler carries its own policy, so the global handler behind the GL functions can change without
 * touching a resource manager's. Two helpers drive the Report overloads, and the tests look at the
 * captured output or at the exception.
 */
#include "GLTestSupport.h"

#include <qnArdevalUtil/qnErrorHandler.h>
#include <qnArdevalUtil/qnGLFunctions.h>
#include <qnArdevalUtil/qnGLResourceManager.h>

#include <misc/qnException.h>

#include <gtest/gtest.h>

#include <string>

namespace gl_error_handler_test
{

namespace GLErrorHandlerTest
{
using ArdevalUtil::qnErrorHandler;

// Reports through the three report slots.
void ReportThroughEverySlot(qnErrorHandler& handler)
{
    // The string object, the wide literal and the narrow literal each select a different overload.
    handler.Report(misc::qnstring(L"composed ") + L"text", 0);
    handler.Report(L"wide text", 0);
    handler.Report("narrow text", 0);
}

// Slot 0 reports a string object, 1 a wide literal, any other value a narrow one. If nothing is
// thrown, the marker text makes the caller's comparison fail.
std::string ThrownText(qnErrorHandler& handler, int slot)
{
    try
    {
        if (slot == 0)
            handler.Report(misc::qnstring(L"Cannot load address of the ") + L"glFoo" + L"without valid OpenGL context",
                           0);
        else if (slot == 1)
            handler.Report(L"OpenGL context does not exist", 0);
        else
            handler.Report("OpenGL context does not exist", 0);
    }
    catch (const misc::qnException& error)
    {
        EXPECT_EQ(0, error.GetCode());
        EXPECT_TRUE(error.GetChain().empty());
        return misc::WideToAnsi(error.GetMessage());
    }
    return "(nothing thrown)";
}

TEST(GLErrorHandler, FreshHandlerDropsEveryReport)
{
    qnErrorHandler handler;
    EXPECT_EQ(0, handler.GetPolicy());
    gltest::DebugCapture capture;
    EXPECT_NO_THROW(ReportThroughEverySlot(handler));
    EXPECT_EQ("", capture.Text());
}

TEST(GLErrorHandler, PolicyOneWritesOneLineToTheDebugOutput)
{
    qnErrorHandler handler;
    handler.SetPolicy(1);
    gltest::DebugCapture capture;
    handler.Report("OpenGL context does not exist", 0);
    EXPECT_EQ("OpenGL context does not exist\n", capture.Text());
    // Without this the first line would still be in the buffer and the next comparison would see
    // four lines instead of three.
    capture.Clear();
    ReportThroughEverySlot(handler);
    EXPECT_EQ((std::vector<std::string>{"composed text", "wide text", "narrow text"}), capture.Lines());
}

TEST(GLErrorHandler, PolicyTwoThrowsTheTextWithCodeZero)
{
    qnErrorHandler handler;
    handler.SetPolicy(2);
    gltest::DebugCapture capture;
    EXPECT_EQ("OpenGL context does not exist", ThrownText(handler, 2));
    EXPECT_EQ("OpenGL context does not exist", ThrownText(handler, 1));
    EXPECT_EQ("Cannot load address of the glFoowithout valid OpenGL context", ThrownText(handler, 0));
    EXPECT_EQ("", capture.Text());
}

TEST(GLErrorHandler, OtherPoliciesBehaveLikeZero)
{
    // Policies 1 and 2 are matched exactly, not as a range: a test for "2 or more" would throw for
    // 3, 7 and 1000.
    for (const int policy : {3, -1, 7, 1000})
    {
        SCOPED_TRACE(policy);
        qnErrorHandler handler;
        handler.SetPolicy(policy);
        gltest::DebugCapture capture;
        EXPECT_NO_THROW(ReportThroughEverySlot(handler));
        EXPECT_EQ("", capture.Text());
    }
}

TEST(GLErrorHandler, GlobalPolicyChangesTheNextCallOnlyAndNoResourceManager)
{
    ArdevalUtil::qnGLResourceManager manager;
    gltest::PolicyScope global(0);
    gltest::DebugCapture capture;
    // Nothing selected: every call reports.
    EXPECT_NO_THROW(ArdevalUtil::qnGLFunctions::glGetError());
    // The policy is read at each report, so the change takes effect with the very next call.
    ArdevalUtil::GlobalErrorHandler.SetPolicy(2);
    try
    {
        ArdevalUtil::qnGLFunctions::glGetError();
        ADD_FAILURE() << "the second call reports under the throwing policy";
    }
    catch (const misc::qnException& error)
    {
        EXPECT_EQ(L"GL context not selected. Create an instance of qnGLFunctions::ScopedLock before using "
                  L"qnGLFunctions",
                  error.GetMessage());
    }
    ArdevalUtil::GlobalErrorHandler.SetPolicy(1);
    ArdevalUtil::qnGLFunctions::GetContextIdentity();
    // One line for three calls: the report under policy 0 was dropped, the one under policy 2 left
    // as an exception, and only this last one was written.
    EXPECT_EQ(std::vector<std::string>{"GL context not selected. Create an instance of qnGLFunctions::ScopedLock "
                                       "before using qnGLFunctions"},
              capture.Lines());
    EXPECT_EQ(0, manager.GetErrorHandler().GetPolicy());
    capture.Clear();
    EXPECT_NO_THROW(manager.GetErrorHandler().Report("Error! Cannot bind invalid qnGLBuffer", 0));
    EXPECT_EQ("", capture.Text());
}

TEST(GLErrorHandler, ThrowIsTheOverridableSlot)
{
    struct Recording : qnErrorHandler
    {
        // Declared as not returning, so an override has to leave by an exception. Text and code
        // are stored first because the throw ends the function.
        [[noreturn]] void Throw(const misc::qnstring& text, std::int32_t code) override
        {
            thrown = misc::WideToAnsi(text) + "/" + std::to_string(code);
            // An int, so that EXPECT_THROW with that type is met by this override and not by a
            // qnException.
            throw 42;
        }
        std::string thrown;
    };
    Recording handler;
    handler.SetPolicy(2);
    EXPECT_THROW(handler.Report("narrow", 0), int);
    EXPECT_EQ("narrow/0", handler.thrown);
    EXPECT_THROW(handler.Report(misc::qnstring(L"wide"), 5), int);
    EXPECT_EQ("wide/5", handler.thrown);
}
} // namespace GLErrorHandlerTest
} // namespace gl_error_handler_test
