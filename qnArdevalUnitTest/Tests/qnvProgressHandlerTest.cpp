// How the engine's long operations (the gouge and excess calculation,
// rendering, loading and saving a simulation, replaying a recording) report
// to the caller's progress handler, stop early without throwing when it is
// aborted, and run to the end on the next call.
#include <qnvArdevalAPITestFixture.h>
#include <qnvProgressTestHandlers.h>

#include <misc/qnFileName.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

using misc::qnFileSystem;

class APIProgressHandlerTest : public Ardeval::Ardeval_API_Test
{
};

namespace
{
misc::qnstring ThreeChunksSample()
{
    return Ardeval::GetSamplePath(L"ProgressHandlerTest/three_chunks.bin");
}

// A finished run has its position exactly at the step count. The test for more than zero steps is
// needed because a handler that was never called could also show two equal values.
void ExpectFinished(SampleProgressHandler& ph)
{
    EXPECT_FALSE(ph.IsAborted());
    EXPECT_GT(ph.m_stepCount, (unsigned long)0);
    EXPECT_EQ(ph.m_stepCount, ph.m_pos);
}

// The counterpart of ExpectFinished: steps were announced, but the position is not at their
// number, so the work really stopped early and was not just flagged as aborted at its end.
void ExpectAborted(SampleProgressHandler& ph)
{
    EXPECT_TRUE(ph.IsAborted());
    EXPECT_GT(ph.m_stepCount, (unsigned long)0);
    EXPECT_NE(ph.m_stepCount, ph.m_pos);
}

// A folder of our own (mode 0700) under TMPDIR or /tmp, removed with all it
// holds: a name in it cannot be taken by another user first.
class PrivateTempFolder
{
public:
    PrivateTempFolder()
    {
        // The file name part is appended directly, so the temp folder's path has to end with a
        // separator.
        std::string pattern = qnFileSystem::GetTempFolder().ToStdString() + "qnProgressTest_XXXXXX";
        // mkdtemp overwrites the six X characters in place, which is why the pattern is a writable
        // string. On failure m_path stays empty, and IsMade reports that.
        if (::mkdtemp(pattern.data()) != nullptr)
            m_path = pattern;
    }
    ~PrivateTempFolder()
    {
        // The overload taking an error code keeps a failed removal from throwing out of the
        // destructor.
        std::error_code ignored;
        if (!m_path.empty())
            std::filesystem::remove_all(m_path, ignored);
    }
    // A copy would remove the folder while the other object still uses it.
    PrivateTempFolder(const PrivateTempFolder&) = delete;
    PrivateTempFolder& operator=(const PrivateTempFolder&) = delete;

    bool IsMade() const { return !m_path.empty(); }
    // Ends with a slash so that a file name can be appended as it is.
    misc::qnstring GetFolder() const { return misc::qnstring(m_path + "/"); }

private:
    std::string m_path;
};
} // namespace

TEST_F(APIProgressHandlerTest, CalculateGougeExcessWithoutAbortDoesNotAbort)
{
    SampleProgressHandler ph;
    SetupStockFromFile(ThreeChunksSample());
    // The handler is set after the stock is loaded, so the steps counted below come from the
    // calculation and not from the loading.
    engine.SetProgressHandler(&ph);
    EXPECT_NO_THROW(engine.CalculateGougeExcess());
    ExpectFinished(ph);
}

TEST_F(APIProgressHandlerTest, CalculateGougeExcessWithAbortDoesNotThrowAndAborts)
{
    // A tiny fraction above zero: the run gets started but is stopped close to its beginning.
    AbortingProgressHandler ph(0.001);
    SetupStockFromFile(ThreeChunksSample());
    engine.SetProgressHandler(&ph);
    EXPECT_NO_THROW(engine.CalculateGougeExcess());
    ExpectAborted(ph);
}

TEST_F(APIProgressHandlerTest, CalculateGougeExcessAfterAbortedCallSucceeds)
{
    // The 0.0 has no effect on a run: the handler is registered only after loading, and the
    // fraction becomes 0.001 before the calculation.
    AbortingProgressHandler ph(0.0);
    SetupStockFromFile(ThreeChunksSample());
    engine.SetProgressHandler(&ph);
    ph.m_abortAtFraction = 0.001;
    EXPECT_NO_THROW(engine.CalculateGougeExcess());
    ExpectAborted(ph);
    // The same handler serves both calls, so its aborted state must be cleared first, or the
    // second call could not pass ExpectFinished. The fraction 1.1 lies beyond a complete run and
    // is never reached.
    ph.Reset();
    ph.m_abortAtFraction = 1.1;
    EXPECT_NO_THROW(engine.CalculateGougeExcess());
    ExpectFinished(ph);
}

TEST_F(APIProgressHandlerTest, LoadingStockGivesIntermediateFeedback)
{
    MemorizingProgressHandler ph;
    // Here the handler is set before the file is read, since loading is the operation under test.
    engine.SetProgressHandler(&ph);
    SetupStockFromFile(ThreeChunksSample());
    EXPECT_GT(ph.m_stepCount, (unsigned long)0);
    // Exactly two positions are expected, the first of them short of the total, which shows a
    // report from within the loading and not just one at its end. ASSERT is used because the next
    // line indexes the vector.
    ASSERT_EQ(ph.m_memorizedPos.size(), 2);
    EXPECT_LT(ph.m_memorizedPos[0], ph.m_stepCount);
    EXPECT_EQ(ph.m_stepCount, ph.m_pos);
}

TEST_F(APIProgressHandlerTest, SavingStockGivesIntermediateFeedback)
{
    MemorizingProgressHandler ph;
    SetupStockFromFile(ThreeChunksSample());
    engine.SetProgressHandler(&ph);
    // Still zero, which proves that loading, done before the handler was registered, left nothing
    // in the counts checked below.
    EXPECT_EQ(ph.m_stepCount, 0);
    // Declared before the assertions that follow: if one of them leaves the test early, the
    // destructor still removes the folder with the saved file.
    const PrivateTempFolder folder;
    ASSERT_TRUE(folder.IsMade()) << "no private folder under " << qnFileSystem::GetTempFolder().ToStdString();
    const misc::qnstring tempFileName =
        qnFileSystem::BuildThreadTaggedFileName(folder.GetFolder(), misc::qnstring(), misc::qnstring());
    engine.SaveSimulation(tempFileName);
    ASSERT_EQ(true, qnFileSystem::FileExists(tempFileName));
    qnFileSystem::FileDelete(tempFileName);
    EXPECT_GT(ph.m_stepCount, (unsigned long)0);
    ASSERT_EQ(ph.m_memorizedPos.size(), 2);
    EXPECT_GT(ph.m_stepCount, ph.m_memorizedPos[0]);
    EXPECT_EQ(ph.m_stepCount, ph.m_pos);
}

TEST_F(APIProgressHandlerTest, RenderWithoutAbortDoesNotAbort)
{
    SampleProgressHandler ph;
    MinimalAbstractRenderer abstractRenderer;
    SetupStockFromFile(ThreeChunksSample());
    engine.SetProgressHandler(&ph);
    EXPECT_NO_THROW(engine.Render(&abstractRenderer));
    ExpectFinished(ph);
}

TEST_F(APIProgressHandlerTest, RenderWithAbortDoesNotThrowAndAborts)
{
    AbortingProgressHandler ph(0.001);
    MinimalAbstractRenderer abstractRenderer;
    SetupStockFromFile(ThreeChunksSample());
    engine.SetProgressHandler(&ph);
    EXPECT_NO_THROW(engine.Render(&abstractRenderer));
    ExpectAborted(ph);
}

TEST_F(APIProgressHandlerTest, RenderAfterAbortedRenderSucceeds)
{
    // As in the calculation test, the 0.0 is replaced before the first render with this handler,
    // and 1.1 later lets the second render run through.
    AbortingProgressHandler ph(0.0);
    MinimalAbstractRenderer abstractRenderer;
    SetupStockFromFile(ThreeChunksSample());
    engine.SetProgressHandler(&ph);
    ph.m_abortAtFraction = 0.001;
    EXPECT_NO_THROW(engine.Render(&abstractRenderer));
    ExpectAborted(ph);
    ph.Reset();
    ph.m_abortAtFraction = 1.1;
    EXPECT_NO_THROW(engine.Render(&abstractRenderer));
    ExpectFinished(ph);
}

// One engine, renderer and handler go through all the renders below, so each render also shows
// that the aborted one before it left the engine usable.
TEST_F(APIProgressHandlerTest, RenderAbortingAfterNumCallsAndFinallySucceeding)
{
    // An abort count of 0 means no abort, as the first and the last render here, both expected to
    // finish, show.
    AbortingProgressHandlerAfterNumCalls ph(0, 0);
    MinimalAbstractRenderer abstractRenderer;
    SetupStockFromFile(ThreeChunksSample());
    engine.SetProgressHandler(&ph);

    ph.Reset();
    EXPECT_NO_THROW(engine.Render(&abstractRenderer));
    ExpectFinished(ph);

    // A render that finds the handler aborted stops at once and leaves it so.
    ph.Reset();
    ph.SetAborted(true);
    EXPECT_NO_THROW(engine.Render(&abstractRenderer));
    EXPECT_TRUE(ph.IsAborted());

    // Abort after 1, 2, 3, ... calls until a render needs fewer calls.
    std::uint64_t n = 1;
    // Pass k aborts after k calls, since n is raised only after its value is stored. The loop ends
    // with the first pass whose limit the render does not reach, so an abort is tried at each call
    // count up to there.
    do
    {
        ph.Reset();
        // The calls must be counted from zero in each pass; a count carried over would bring the
        // abort forward and the passes would no longer move ahead one call at a time.
        ph.m_numCalls = 0;
        ph.m_abortAfterNumCalls = n++;
        EXPECT_NO_THROW(engine.Render(&abstractRenderer));
    } while (ph.IsAborted());

    ph.Reset();
    ph.SetAborted(true);
    EXPECT_NO_THROW(engine.Render(&abstractRenderer));

    // After the render that began aborted, a cleared handler without a limit must see a complete
    // run again.
    ph.Reset();
    ph.m_numCalls = 0;
    ph.m_abortAfterNumCalls = 0;
    EXPECT_NO_THROW(engine.Render(&abstractRenderer));
    ExpectFinished(ph);
}

// The DISABLED_ prefix makes googletest compile the test but skip it unless disabled tests are
// asked for.
TEST_F(APIProgressHandlerTest, DISABLED_RenderAbortedInDrawStockMesh)
{
    ProgressHandlerAbortingAtJobTypeAndStep ph(qnDravikArdevalProgressHandler::JobDrawStockMesh, 20);
    MinimalAbstractRenderer abstractRenderer;
    OpenRecordFromFile(engine, Ardeval::GetSamplePath(L"ProgressHandlerTest/qn71600_render_sample.vlb"));
    // A fatal assertion inside a helper returns from the helper only, so the test itself has to
    // stop when the recording could not be opened.
    if (HasFatalFailure())
        return;
    engine.SetProgressHandler(&ph);
    EXPECT_NO_THROW(PlayAllRecordSteps(engine));
    EXPECT_TRUE(ph.IsAborted());
    // Shows that the abort came during the mesh drawing job and not during another job of the
    // replay.
    EXPECT_EQ(qnDravikArdevalProgressHandler::JobDrawStockMesh, ph.m_jobType);
    EXPECT_GT(ph.m_stepCount, (unsigned long)0);
    EXPECT_NE(ph.m_stepCount, ph.m_pos);

    ph.Reset();
    // Clears the job type and step of the abort, so that the same handler can watch a render
    // expected to finish.
    ph.m_jobType = 0;
    ph.m_abortAtStep = 0;
    EXPECT_NO_THROW(engine.Render(&abstractRenderer));
    ExpectFinished(ph);
}

TEST_F(APIProgressHandlerTest, DISABLED_AbortedRenderThrowsExceptionOnUserDemand) {}
