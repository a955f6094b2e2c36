/*
 * Exercises the scoped selection of a context's function table. Constructing a wrapper selects the
 * table of the current context or joins an existing selection of it, and destroying the wrapper
 * gives that share back; the selection and its count are shared by all threads. A wrapper for a
 * different context is refused and holds nothing. Misuse is reported under the global policy, so
 * the tests read it from the captured debug output under policy 1 or catch it as an exception
 * under policy 2.
 */
#include "GLTestSupport.h"

#include <qnArdevalUtil/qnErrorHandler.h>
#include <qnArdevalUtil/qnGLContextWrapper.h>
#include <qnArdevalUtil/qnGLFunctions.h>
#include <qnArdevalUtil/qnOffscreenGLContext.h>

#include <misc/qnException.h>

#include <gtest/gtest.h>

#include <memory>
#include <thread>

namespace gl_context_wrapper_test
{

namespace GLContextWrapperTest
{
using ArdevalUtil::qnGLContextWrapper;
using ArdevalUtil::qnGLFunctions;
using ArdevalUtil::qnOffscreenGLContext;

// The tests compare whole lines with these texts, so a changed word in the wrapper's reports shows
// up here.
const char* const kCreateText = "Cannot create an instance of qnGLContextWrapper without a valid OpenGL context";
const char* const kDeleteText = "Cannot delete an instance of qnGLContextWrapper without a valid OpenGL context";
const char* const kOnlyOne = "Only one instance of qnGLContextWrapper is allowed to exist at any given moment";

TEST(GLContextWrapper, WithoutAContextNothingIsSelected)
{
    // Policy and capture are set up before the lock and outlive it, so the report from its
    // destructor is caught as well as the one from its constructor.
    gltest::PolicyScope policy(1);
    gltest::DebugCapture capture;
    {
        qnGLFunctions::ScopedLock lock;
        EXPECT_EQ(std::vector<std::string>{kCreateText}, capture.Lines());
        EXPECT_FALSE(qnGLFunctions::IsContextSelected());
        EXPECT_FALSE(lock.IsSelecting());
        EXPECT_EQ(0, qnGLContextWrapper::GetSelectionCount());
    }
    // A wrapper that selected nothing reports again when it is destroyed without a context. The
    // capture was not cleared, so both lines are present.
    EXPECT_EQ((std::vector<std::string>{kCreateText, kDeleteText}), capture.Lines());
}

TEST(GLContextWrapper, NestedWrappersOfOneContextCount)
{
    qnOffscreenGLContext context(64, 64);
    ASSERT_TRUE(context.MakeCurrent());
    gltest::PolicyScope policy(1);
    gltest::DebugCapture capture;
    std::vector<int> counts;
    const ArdevalUtil::qnGLFunctionTable* outerTable = nullptr;
    {
        qnGLContextWrapper outer;
        counts.push_back(qnGLContextWrapper::GetSelectionCount());
        outerTable = qnGLContextWrapper::GetSelectedTable();
        {
            qnGLContextWrapper inner;
            counts.push_back(qnGLContextWrapper::GetSelectionCount());
            EXPECT_EQ(outerTable, qnGLContextWrapper::GetSelectedTable());
        }
        counts.push_back(qnGLContextWrapper::GetSelectionCount());
        EXPECT_EQ(outerTable, qnGLContextWrapper::GetSelectedTable()) << "still selected after the inner one";
    }
    counts.push_back(qnGLContextWrapper::GetSelectionCount());
    // 1 with the outer wrapper, 2 with the inner one, 1 after the inner one ends, 0 when both are
    // gone. Only that last step clears the selected table.
    EXPECT_EQ((std::vector<int>{1, 2, 1, 0}), counts);
    EXPECT_NE(nullptr, outerTable);
    EXPECT_EQ(nullptr, qnGLContextWrapper::GetSelectedTable());
    EXPECT_EQ("", capture.Text());
    context.Release();
}

TEST(GLContextWrapper, ASecondContextIsRefusedAndTheFirstStaysSelected)
{
    qnOffscreenGLContext a(64, 64);
    qnOffscreenGLContext b(64, 64);
    ASSERT_TRUE(a.MakeCurrent());
    gltest::PolicyScope policy(1);
    gltest::DebugCapture capture;
    qnGLContextWrapper first;
    const ArdevalUtil::qnGLFunctionTable* table = qnGLContextWrapper::GetSelectedTable();
    // Switching the current context does not move the selection: a's table stays selected, and the
    // next wrapper is measured against it.
    ASSERT_TRUE(b.MakeCurrent());
    {
        qnGLContextWrapper second;
        EXPECT_FALSE(second.IsSelecting());
        EXPECT_EQ(std::vector<std::string>{kOnlyOne}, capture.Lines());
        EXPECT_EQ(table, qnGLContextWrapper::GetSelectedTable());
        EXPECT_EQ(1, qnGLContextWrapper::GetSelectionCount());
    }
    // The end of the refused wrapper must change nothing. A destructor that lowered the count
    // regardless would take it from 1 to 0 and end the selection that first still holds.
    EXPECT_EQ(table, qnGLContextWrapper::GetSelectedTable());
    EXPECT_EQ(1, qnGLContextWrapper::GetSelectionCount());
    EXPECT_EQ(std::vector<std::string>{kOnlyOne}, capture.Lines());
    b.Release();
}

TEST(GLContextWrapper, ARefusedWrapperNeverEndsALaterSelection)
{
    qnOffscreenGLContext a(64, 64);
    qnOffscreenGLContext b(64, 64);
    // Declared outside the blocks so that it outlives the selection that caused its refusal.
    std::unique_ptr<qnGLContextWrapper> refused;
    {
        ASSERT_TRUE(b.MakeCurrent());
        qnGLContextWrapper once; // B gets an entry of its own
    }
    {
        ASSERT_TRUE(a.MakeCurrent());
        qnGLContextWrapper first;
        ASSERT_TRUE(b.MakeCurrent());
        refused.reset(new qnGLContextWrapper());
        EXPECT_FALSE(refused->IsSelecting());
    }
    // The selection of a ended with the block above and b is still current, so this wrapper
    // succeeds for the very context that the refused one had asked for.
    qnGLContextWrapper selectingB;
    const ArdevalUtil::qnGLFunctionTable* table = qnGLContextWrapper::GetSelectedTable();
    ASSERT_NE(nullptr, table);
    // The wrapper has to remember that it was refused. If it went by its context alone, it would
    // match b here and take the count from 1 to 0.
    refused.reset();
    EXPECT_EQ(1, qnGLContextWrapper::GetSelectionCount());
    EXPECT_EQ(table, qnGLContextWrapper::GetSelectedTable());
    b.Release();
}

TEST(GLContextWrapper, AContextWrappedAgainFindsItsFilledTable)
{
    qnOffscreenGLContext a(64, 64);
    qnOffscreenGLContext b(64, 64);
    const ArdevalUtil::qnGLFunctionTable* tableA = nullptr;
    {
        ASSERT_TRUE(a.MakeCurrent());
        qnGLFunctions::ScopedLock lock;
        tableA = qnGLContextWrapper::GetSelectedTable();
        // This call fills a's table. The block for b makes no GL call, which leaves b's table at
        // level -1.
        qnGLFunctions::glClear(qnGLFunctions::GL_COLOR_BUFFER_BIT);
    }
    const ArdevalUtil::qnGLFunctionTable* tableB = nullptr;
    {
        ASSERT_TRUE(b.MakeCurrent());
        qnGLFunctions::ScopedLock lock;
        tableB = qnGLContextWrapper::GetSelectedTable();
    }
    {
        ASSERT_TRUE(a.MakeCurrent());
        qnGLFunctions::ScopedLock lock;
        // The same pointer comes back although b was selected in between: tables are kept per
        // context and outlive a selection. Level and slot date from the first block, as this one
        // makes no GL call.
        EXPECT_EQ(tableA, qnGLContextWrapper::GetSelectedTable());
        EXPECT_EQ(3, tableA->GetVersionLevel());
        EXPECT_NE(nullptr, tableA->GetSlot(ArdevalUtil::qnGLEntry::glClear));
    }
    EXPECT_NE(tableA, tableB);
    EXPECT_EQ(-1, tableB->GetVersionLevel()) << "B made no call";
    a.Release();
}

TEST(GLContextWrapper, DestroyedAfterItsContextStillReleases)
{
    std::unique_ptr<qnOffscreenGLContext> context(new qnOffscreenGLContext(64, 64));
    ASSERT_TRUE(context->MakeCurrent());
    gltest::PolicyScope policy(1);
    gltest::DebugCapture capture;
    std::unique_ptr<qnGLContextWrapper> lock(new qnGLContextWrapper());
    EXPECT_TRUE(qnGLFunctions::IsContextSelected());
    // The context goes first on purpose. The wrapper must be able to end its selection with no
    // context current, and without a report, because it does hold a share.
    context.reset();
    lock.reset();
    EXPECT_FALSE(qnGLFunctions::IsContextSelected());
    EXPECT_EQ(0, qnGLContextWrapper::GetSelectionCount());
    EXPECT_EQ("", capture.Text());
}

TEST(GLContextWrapper, ASecondThreadJoinsTheSelection)
{
    gltest::TestPlatform loader;
    qnGLContextWrapper here;
    const ArdevalUtil::qnGLFunctionTable* table = qnGLContextWrapper::GetSelectedTable();
    std::thread([table] {
        // The same context seen from another thread joins the selection instead of being refused,
        // which raises the count to 2 until this wrapper ends.
        qnGLContextWrapper there;
        EXPECT_TRUE(there.IsSelecting());
        EXPECT_EQ(2, qnGLContextWrapper::GetSelectionCount());
        EXPECT_EQ(table, qnGLContextWrapper::GetSelectedTable());
    }).join();
    EXPECT_EQ(1, qnGLContextWrapper::GetSelectionCount());
}

TEST(GLContextWrapper, ThrowingPolicyRefusesConstructionAndKeepsTheRegistryUsable)
{
    gltest::TestPlatform loader;
    {
        gltest::PolicyScope policy(2);
        loader.hasContext = false;
        try
        {
            qnGLContextWrapper lock;
            ADD_FAILURE() << "nothing thrown";
        }
        catch (const misc::qnException& error)
        {
            EXPECT_EQ(kCreateText, misc::WideToAnsi(error.GetMessage()));
        }
        loader.hasContext = true;
        qnGLContextWrapper first;
        loader.NewContext();
        // A constructor that throws leaves no object, so no destructor will undo its work. The
        // count must therefore be untouched when the exception leaves.
        EXPECT_THROW(qnGLContextWrapper second, misc::qnException);
        EXPECT_EQ(1, qnGLContextWrapper::GetSelectionCount());
    }
    EXPECT_EQ(0, qnGLContextWrapper::GetSelectionCount());
    // A lock or a count left behind by either throw would show here, as a hang or as a count other
    // than 1.
    qnGLContextWrapper again;
    EXPECT_EQ(1, qnGLContextWrapper::GetSelectionCount());
}

TEST(GLContextWrapper, DestructionReportUnderTheThrowingPolicyGoesToTheDebugOutput)
{
    gltest::TestPlatform loader;
    loader.hasContext = false;
    gltest::DebugCapture capture;
    // Built before the throwing policy is set, since the constructor would throw under it without
    // a context.
    std::unique_ptr<qnGLContextWrapper> lock(new qnGLContextWrapper());
    gltest::PolicyScope policy(2);
    // An exception leaving a destructor would normally terminate the program, so under policy 2
    // this report is written to the debug output instead of thrown.
    EXPECT_NO_THROW(lock.reset());
    EXPECT_EQ(std::vector<std::string>{kDeleteText}, capture.Lines());
}
} // namespace GLContextWrapperTest
} // namespace gl_context_wrapper_test
