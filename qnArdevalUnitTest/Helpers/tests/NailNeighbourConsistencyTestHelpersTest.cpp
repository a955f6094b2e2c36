// The nail-neighbour check's log and point count on a small cut stock: the
// log read back as the file it is (UTF-16 with a byte-order mark and CR LF
// line ends) and split by tabs, the point counts against a plain scan of
// the nails; and the message of the merge-overlap case when its merge throws.
#include "Utf16LogText.h"

#include <qnvNailNeighbourConsistencyTestHelpers.h>

#include <ArdevalTesting/ArdevalTestHelpers.h>

#include <qnArdevalCore/chunks/qnvChunkSplitOffIds.h>
#include <qnArdevalCore/engine/qnvEngine.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvListSurface.h>

#include <misc/qnException.h>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cwctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace nail_neighbour_helpers_test
{
namespace fs = std::filesystem;
using namespace ArdevalNailNeighbourTesting;
using P3 = cadcam::qnTPoint3d<float>;

using utf16_log_text::ReadUtf16;
using utf16_log_text::Split;

// A 6 x 4 x 3 box at 0.5 with a slot along x.
struct CutStock
{
    // The engine is kept beside the pointer it hands out, so the stock stays usable for as long as
    // the struct lives.
    Ardeval::qnvEngine engine;
    Ardeval::qnvExtFieldWorkpiece* stock = nullptr;

    CutStock()
    {
        engine.SetPrecision(0.5f);
        engine.ForceDataModel(3);
        engine.SetStockCube(P3(0, 0, 0), P3(6, 4, 3), P3(0, 0, 0), P3(0, 0, 0));
        engine.SetTool(ArdevalTesting::MakeEndMill(1.5f, 10), 1);
        const MATH::Quaternion<float> up = MATH::QuaternionFromDirectionAndSpin(P3(0, 0, 1), 0.0f);
        // The path runs at y = 2, the middle of the width, and z = 1.5, half the height. It starts
        // 2 before the box and ends 2 beyond it, so the slot is open at both ends.
        engine.Cut(MATH::Frame<float>(P3(-2, 2, 1.5f), up), MATH::Frame<float>(P3(8, 2, 1.5f), up));
        // Fetched after the cut. The tests check it for null before they use it.
        stock = engine.GetExtFieldWorkpiece();
    }
};

// Clears the whole root, not just the named folder, so a log left by an earlier run cannot upset
// the exact listing below. The folder handed back is not created.
fs::path FreshFolder(const char* name)
{
    const fs::path root = fs::current_path() / "nail_neighbour_log";
    fs::remove_all(root);
    return root / name;
}

// Eight digits, an underscore and six digits, 15 characters in all: "12345678_123456" passes. Only
// the shape is tested, not whether the digits form a real date. The length comes first, so that
// reading character 8 is valid.
bool IsTimeStamp(const std::wstring& s)
{
    if (s.size() != 15 || s[8] != L'_')
        return false;
    for (std::size_t k = 0; k < s.size(); ++k)
        if (k != 8 && !std::iswdigit(s[k]))
            return false;
    return true;
}

TEST(NailNeighbourTestHelpers, TimeStampIsDateUnderscoreTime)
{
    const std::wstring stamp = MakeTimeStamp();
    // Turned into a narrow string so that a failure shows the stamp as readable text.
    EXPECT_TRUE(IsTimeStamp(stamp)) << misc::qnstring(stamp).ToStdString();
}

TEST(NailNeighbourTestHelpers, LogHasTheHeaderAndOneLinePerStockAndEachRunItsOwnFile)
{
    CutStock s;
    ASSERT_NE(nullptr, s.stock);
    const Ardeval::NailNeighbourCheckResults results = Ardeval::CheckNailNeighbourConsistency(*s.stock);
    // The tolerance is scaled by the stock itself rather than fixed in its units.
    const NailPointCounts counts = CountNailPoints(*s.stock, s.stock->ScaleByFieldMagnitude(1e-5f));
    // With no points at all the comparison of the two counts would hold for nothing.
    ASSERT_GT(counts.numNailPoints, 0u);
    EXPECT_LE(counts.numUniqueNailPoints, counts.numNailPoints);

    // Parents missing: the opener creates them.
    const fs::path folder = FreshFolder("a/output");
    std::vector<fs::path> logs;
    for (int run = 0; run < 2; ++run)
    {
        if (run == 1)
        {
            // A new second, so the second run's name differs.
            const std::wstring first = MakeTimeStamp();
            // Waits until the stamp changes, in steps of 50 ms, as it resolves to whole seconds;
            // the wait therefore lasts about a second at most.
            while (MakeTimeStamp() == first)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        misc::qnAutoPointer<misc::qnTxtOutputStream> file;
        misc::qnTxtOutputStreamPtr writer;
        // The slash at the end marks the text as a folder to which the opener adds its own file
        // name.
        const qnFileName name = OpenNailNeighbourLog(misc::qnstring(folder.string() + "/"), file, writer);
        WriteNailNeighbourLogLine(writer, misc::qnstring(L"sample.wp"), true, results, counts);
        // The writer is let go before the file it was opened with. Both must be released here, so
        // that the log is complete when it is read back further down.
        writer.Reset();
        file.Reset();
        const std::wstring stem = name.GetName();
        // The stamp's 15 characters and the 21 of the fixed ending. Stopping on a mismatch keeps
        // the cuts below within the text.
        ASSERT_EQ(15u + 21u, stem.size());
        EXPECT_TRUE(IsTimeStamp(stem.substr(0, 15)));
        EXPECT_EQ(L"_NailNeighbourTestLog", stem.substr(15));
        EXPECT_EQ(misc::qnstring(L"csv"), name.GetExtension());
        logs.emplace_back(name.GetFullPath().ToStdString());
    }
    ASSERT_NE(logs[0], logs[1]);
    std::set<fs::path> found;
    for (const auto& entry : fs::directory_iterator(folder))
        found.insert(entry.path());
    // The exact set, so a stray file fails the test as surely as a missing log.
    EXPECT_EQ((std::set<fs::path>{logs[0], logs[1]}), found);

    for (const fs::path& log : logs)
    {
        const std::vector<std::wstring> lines = Split(ReadUtf16(log), L'\n');
        // The text from ReadUtf16 is compared without any CR at the line ends, unlike the units
        // that ReadUtf16Units gives.
        ASSERT_EQ(4u, lines.size()) << "two header lines, one data line, nothing after the last line end";
        EXPECT_EQ(L"", lines[3]);
        // Group titles standing over the first column of their group: the first over column index
        // 2 and the second over index 6, where "#inconsistent links" opens the boundary group.
        // That group has five columns against four for the inner one.
        EXPECT_EQ((std::vector<std::wstring>{L"", L"", L"inside subvolumes", L"", L"", L"", L"at subvolume boundary",
                                             L"", L"", L"", L"", L""}),
                  Split(lines[0], L'\t'));
        // The empty entry at the end comes from a closing tab, which makes 14 pieces here against
        // 13 in the data line.
        EXPECT_EQ((std::vector<std::wstring>{L"Name", L"healing", L"#links to nowhere", L"#links to itself",
                                             L"#multiple links", L"#link backlink inconsistencies",
                                             L"#inconsistent links", L"#links to nowhere", L"#links to itself",
                                             L"#multiple links", L"#link backlink inconsistencies", L"#nail points",
                                             L"#unique nail points", L""}),
                  Split(lines[1], L'\t'));
        const std::vector<std::wstring> fields = Split(lines[2], L'\t');
        ASSERT_EQ(13u, fields.size()) << "the data line ends with the unique count, no tab";
        EXPECT_EQ(L"sample.wp", fields[0]);
        EXPECT_EQ(L"true", fields[1]);
        // In the order of the columns: four counts from inside the subvolumes, then five from the
        // boundary, with the inconsistent links first. Swapping two entries here would test the
        // wrong column.
        const std::int32_t expected[9] = {results.m_numLinksToNowhere,
                                          results.m_numLinksToSelf,
                                          results.m_numMultipleLinks,
                                          results.m_numLinksWithoutReturn,
                                          results.m_numInconsistentLinksAtSubvolumeBoundaries,
                                          results.m_numLinksToNowhereAtSubvolumeBoundaries,
                                          results.m_numLinksToSelfAtSubvolumeBoundaries,
                                          results.m_numMultipleLinksAtSubvolumeBoundaries,
                                          results.m_numLinksWithoutReturnAtSubvolumeBoundaries};
        // Entry k belongs to field 2 + k, after the name and the healing flag, while the message
        // counts columns from one: k = 4 is field 6 and column 7.
        for (int k = 0; k < 9; ++k)
            EXPECT_EQ(std::to_wstring(expected[k]), fields[static_cast<std::size_t>(2 + k)]) << "column " << 3 + k;
        EXPECT_EQ(std::to_wstring(counts.numNailPoints), fields[11]);
        EXPECT_EQ(std::to_wstring(counts.numUniqueNailPoints), fields[12]);
        EXPECT_LE(std::stoull(fields[12]), std::stoull(fields[11]));
    }
    // Reached only when no ASSERT has stopped the test; otherwise the logs stay on disk until
    // FreshFolder clears them.
    fs::remove_all(fs::current_path() / "nail_neighbour_log");
}

// Against a plain scan: every element of the nails of index 1 and above,
// its world point formed independently per direction.
TEST(NailNeighbourTestHelpers, CountNailPointsMatchesAPlainScan)
{
    CutStock s;
    ASSERT_NE(nullptr, s.stock);
    std::uint64_t points = 0;
    // Compares coordinates for exact equality, which is why it is set against a count made with
    // tolerance zero.
    std::set<std::tuple<float, float, float>> distinct;
    for (int d = 0; d < 3; ++d)
    {
        const Ardeval::qnvListSurface& surface = s.stock->GetSurface(d);
        // Both loops start at 1, leaving out the nails in row and column 0. They have to cover the
        // same nails as CountNailPoints, or the totals differ.
        for (int i = 1; i < surface.GetCountU(); ++i)
            for (int j = 1; j < surface.GetCountV(); ++j)
                for (const Ardeval::qnvSurfaceElement& e : *surface.GetNail(i, j))
                {
                    const float u = surface.GetScalingU().GetCoordinate(i);
                    const float v = surface.GetScalingV().GetCoordinate(j);
                    // The element's height is relative to the surface's base, so the offset is
                    // needed to get a world coordinate along the nail.
                    const float w = surface.GetBaseOffset() + e.height;
                    ++points;
                    // Turns (u, v, w) into x, y, z by a cyclic shift, so that a point met by nails
                    // of two directions gives the same triple and counts once. For direction 1 the
                    // nail runs along y: u = 2, v = 5, w = 1 becomes (5, 1, 2).
                    if (d == 2)
                        distinct.insert(std::make_tuple(u, v, w));
                    else if (d == 1)
                        distinct.insert(std::make_tuple(v, w, u));
                    else
                        distinct.insert(std::make_tuple(w, u, v));
                }
    }
    // An empty stock would make the comparisons below pass without testing anything.
    ASSERT_GT(points, 0u);
    const NailPointCounts exact = CountNailPoints(*s.stock, 0.0f);
    EXPECT_EQ(points, exact.numNailPoints);
    EXPECT_EQ(distinct.size(), exact.numUniqueNailPoints);
    // Every point within the tolerance of the first: one unique point.
    const NailPointCounts all = CountNailPoints(*s.stock, 1e6f);
    EXPECT_EQ(points, all.numNailPoints);
    EXPECT_EQ(1u, all.numUniqueNailPoints);
    const NailPointCounts scaled = CountNailPoints(*s.stock, s.stock->ScaleByFieldMagnitude(1e-5f));
    // A wider tolerance may merge points but must not create any, so the exact count is the upper
    // bound.
    EXPECT_LE(scaled.numUniqueNailPoints, exact.numUniqueNailPoints);
}

// A merge made to throw, under the very expression of the merge-overlap case.
namespace throwing
{
namespace qnvChunkSplitOff
{
namespace internal
{
// Name lookup from MergeOverlapping finds this nested qnvChunkSplitOff before any outer one, so
// the call text stays the same while the function behind it is this one. The real types are
// therefore spelled out from Ardeval.
void MergeMatchingNailPoints(Ardeval::qnvSurfaceElementList&, Ardeval::qnvSurfaceElementList&,
                             const std::vector<std::uint8_t>&, Ardeval::qnvChunkSplitOff::internal::SurfaceElementFunctor&,
                             std::size_t)
{
    throw misc::qnException(0, misc::qnstring(L"overlap"));
}
} // namespace internal
} // namespace qnvChunkSplitOff

// A function of its own because EXPECT_FATAL_FAILURE cannot use the local variables of the test
// around it, and because ASSERT macros return without a value and so need a void function.
void MergeOverlapping()
{
    Ardeval::qnvSurfaceElementList from, to;
    const std::vector<std::uint8_t> matches;
    Ardeval::qnvChunkSplitOff::internal::SurfaceElementNoOp copyElement;
    // The macro puts the call's source text into its message, so the variable names and the
    // literal 0 are part of what the test below expects; renaming a variable breaks it.
    ASSERT_NO_THROW(qnvChunkSplitOff::internal::MergeMatchingNailPoints(from, to, matches, copyElement, 0));
}
} // namespace throwing

TEST(NailNeighbourTestHelpers, MergeOverlapFailureNamesTheMergeCall)
{
    // Passes only if the call gives exactly one fatal failure whose message contains this text.
    EXPECT_FATAL_FAILURE(throwing::MergeOverlapping(),
                         "Expected: qnvChunkSplitOff::internal::MergeMatchingNailPoints(from, to, matches, "
                         "copyElement, 0) doesn't throw an exception.\n  Actual: it throws.");
}
} // namespace nail_neighbour_helpers_test
