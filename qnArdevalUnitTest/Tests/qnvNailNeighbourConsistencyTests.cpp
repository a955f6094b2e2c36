// The neighbour links of every sample stock's nail points: each "*.wp" file
// of the sample folder is loaded as a three-direction stock and checked,
// with one line of counts per file in a time-stamped tab-separated log.
#include <qnvNailNeighbourConsistencyTestHelpers.h>

#include <qnArdevalCore/persistence/qnEnginePersistence.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>

#include <misc/qnFileFinder.h>

#include <boost/filesystem/operations.hpp>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace ArdevalNailNeighbourTesting
{
using Ardeval::qnvExtFieldWorkpiece;

namespace
{
// The check links with healing on.
constexpr bool kHealing = true;

// Runs while googletest registers the parameterized tests, before SetUpTestCase, so the working
// directory must already be the one holding the samples folder. Sorting by path keeps the test
// order, and so each test's index, the same between runs while the folder's contents stay the
// same.
std::vector<qnvNailNeighbourParameter> GetNailNeighbourTestFiles()
{
    const qnFileName folder(
        misc::qnstring(boost::filesystem::current_path().string() + "/samples/NailNeighbourTest"), 0);
    misc::qnFileFinder finder(folder.GetFullPath(), misc::qnstring(L"*.wp"));
    finder.FindFiles(false, misc::qnFileFinder::SortByPath);
    std::vector<qnvNailNeighbourParameter> files;
    for (const misc::qnstring& file : finder.GetFiles())
        files.emplace_back(file);
    return files;
}
} // namespace

class qnvNailNeighbourConsistencyTest : public testing::TestWithParam<qnvNailNeighbourParameter>
{
public:
    // Called once before the first file's test. Every test of the suite then appends to this one
    // log, so a run gives one log and not one per file.
    static void SetUpTestCase()
    {
        OpenNailNeighbourLog(
            misc::qnstring(boost::filesystem::current_path().string() + "/samples/NailNeighbourTest/output/"),
            logStream, logWriter);
    }

    static void TearDownTestCase()
    {
        // The writer is released before the stream it was opened with, so it does not outlive it.
        logWriter.Reset();
        logStream.Reset();
    }

    // Loads a fresh stock for each file. A loaded stock that is not a three-direction one stays
    // with the local pointer and is freed at the end of this method.
    void SetUp() override
    {
        const std::unique_ptr<misc::qnBinInputStream> file =
            Ardeval::CreateBinInputStreamForFile(GetParam().GetFullPath());
        misc::qnAutoPointer<Ardeval::qnvWorkpiece> loaded;
        Ardeval::LoadStockFromBinStream(loaded, *file, true, nullptr);
        // The static pointer owns a three-direction stock from here on.
        if (dynamic_cast<qnvExtFieldWorkpiece*>(loaded.Get()) != nullptr)
            stock = misc::qnAutoPointer<qnvExtFieldWorkpiece>(static_cast<qnvExtFieldWorkpiece*>(loaded.Detach()));
        else
            stock.Reset();
    }

    void TearDown() override { stock.Reset(); }

    static misc::qnAutoPointer<qnvExtFieldWorkpiece> stock;
    // Static because googletest builds a new fixture object for each test, while the log must last
    // from the static set-up to the static tear-down.
    static misc::qnAutoPointer<misc::qnTxtOutputStream> logStream;
    static misc::qnTxtOutputStreamPtr logWriter;
};

misc::qnAutoPointer<qnvExtFieldWorkpiece> qnvNailNeighbourConsistencyTest::stock;
misc::qnAutoPointer<misc::qnTxtOutputStream> qnvNailNeighbourConsistencyTest::logStream;
misc::qnTxtOutputStreamPtr qnvNailNeighbourConsistencyTest::logWriter;

TEST_P(qnvNailNeighbourConsistencyTest, NailNeighbourCheck)
{
    const Ardeval::NailNeighbourCheckResults checkResults = Ardeval::CheckNailNeighbourConsistency(*stock);
    // The tolerance is 1e-5 put through the stock's own scaling, not a constant shared by all
    // files.
    const NailPointCounts counts = CountNailPoints(*stock, stock->ScaleByFieldMagnitude(1e-5f));
    // The line is written before the assertions, because a failing ASSERT leaves the test at once;
    // a failing file still gets its counts into the log.
    WriteNailNeighbourLogLine(logWriter, GetParam().GetNameWithExtension(), kHealing, checkResults, counts);

    // The first count that is not zero ends the test, so the failure message names one kind of
    // broken link even if several occur. Links inside the subvolumes are tested before those at
    // their boundaries.
    ASSERT_EQ(checkResults.m_numLinksToNowhere, 0) << "links to nowhere found (inside subvolumes)";
    ASSERT_EQ(checkResults.m_numLinksWithoutReturn, 0)
        << "links not symmetric, links back are different/missing (inside subvolumes)";
    ASSERT_EQ(checkResults.m_numInconsistentLinksAtSubvolumeBoundaries, 0)
        << "inconsistent links found (at subvolume boundaries)";
    ASSERT_EQ(checkResults.m_numLinksToNowhereAtSubvolumeBoundaries, 0)
        << "links to nowhere found (at subvolume boundaries)";
    ASSERT_EQ(checkResults.m_numLinksWithoutReturnAtSubvolumeBoundaries, 0)
        << "links not symmetric, links back are different/missing (at subvolume boundaries)";
}

// An empty sample folder instantiates nothing, which is no failure.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(qnvNailNeighbourConsistencyTest);
INSTANTIATE_TEST_SUITE_P(NailNeighbourBasic, qnvNailNeighbourConsistencyTest,
                         testing::ValuesIn(GetNailNeighbourTestFiles()));
} // namespace ArdevalNailNeighbourTesting
