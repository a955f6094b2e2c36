// The three-direction comparer's deviation passes: the sign modes, the quick
// vote, the log lines and progress, the passes per element index, the cells
// and their tolerances, overflow, cancel and resume, and the worker's failure.
#include "ComparerTestSupport.h"
#include "ExtFieldTestSupport.h"
#include "comparison/ThreadCountScope.h"

#include <qnArdevalCore/collision/qnvPointInMeshTester.h>
#include <qnArdevalCore/engine/EncodeGougeExcessValue.h>
#include <qnArdevalCore/engine/qnAbortedOperationException.h>
#include <qnArdevalCore/simulation/qnvSimulationList.h>
#include <qnArdevalCore/stock/qnvListSurface.h>

#include <misc/qnException.h>
#include <misc/qnIProgressHandlerBase.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace dist_tool_comparer_test
{
using namespace comparertest;
using Ardeval::qnvDistToolComparer;
using targetmeshtest::MakeBox;
using targetmeshtest::P3d;

namespace
{
// A 4 x 4 x 2 stock of all directions at 0.25 with a pocket 0.5 deep; the
// box target's top lies between the pocket floor and the stock top.
struct PocketJob
{
    // With `all` false the stock has Z nails alone. Tests that count passes or check the exact
    // order of queries use that, so that a single direction is measured.
    PocketJob(bool all = true)
        : stock(BoxStock(all, P3f(0, 0, 0), P3f(4, 4, 2), 0.25f)), box(MakeBox(P3d(0.5, 0.5, -0.5), P3d(3.5, 3.5, 1.7), 4))
    {
        // The cut reaches past the stock top, so the pocket is open and its Z nails end at about
        // 1.5. That is 0.2 below the target's top at 1.7 and gives a gouge, while the uncut top at
        // 2 stands 0.3 above it and gives excess.
        stocktest::CutBox(*stock, P3f(1, 1, 1.5f), P3f(3, 3, 3));
        targets[0] = Target(box);
    }
    // Runs one full pass and returns the encoded deviation words of the stock, so that two passes
    // can be compared element by element.
    std::vector<std::int32_t> Pass(qnvDistToolComparer& comparer)
    {
        // Update has to come first: a pass leaves words that are already measured as they are, so
        // without it a change of sign mode would be judged by the results of the mode before.
        comparer.Update();
        comparer.CalculateDeviations(*stock, list, nullptr);
        return Words(*stock);
    }
    std::unique_ptr<Ardeval::qnvExtFieldWorkpiece> stock;
    MeshF box;
    Targets targets;
    // Stays empty, so no element can be traced to a move.
    Ardeval::qnvSimulationList list;
};

// Counts which vote the inside test along one axis asks for.
struct RecordingTester
{
    // The counter starts at 0 and rises, so the comparison is false: one expression counts the
    // call and answers "outside". The counters are mutable because the inside tests are const.
    bool IsInsidePreferX(const P3f&) const { return ++prefer[0] < 0; }
    bool IsInsidePreferY(const P3f&) const { return ++prefer[1] < 0; }
    bool IsInsidePreferZ(const P3f&) const { return ++prefer[2] < 0; }
    bool IsInside(const P3f&) const { return ++robust < 0; }
    mutable int prefer[3] = {0, 0, 0};
    mutable int robust = 0;
};

// A line that was not logged gives lines.size(), which is larger than any real index. The order
// checks rely on this, since a missing line then fails as if it came last.
std::size_t IndexOf(const std::vector<std::string>& lines, const std::string& line)
{
    return static_cast<std::size_t>(std::find(lines.begin(), lines.end(), line) - lines.begin());
}

// Walks the nested x, y, z maps with find, which also works on a const map and adds no empty
// entries on the way to a missing cell.
bool HasCell(const qnvDistToolComparer::CellMap& map, int x, int y, int z)
{
    const auto ix = map.find(x);
    if (ix == map.end())
        return false;
    const auto iy = ix->second.find(y);
    return iy != ix->second.end() && iy->second.count(z) != 0;
}

// Used mostly with -1, the word of an element that has not been measured; a count of 0 then means
// that the pass left nothing out.
std::size_t CountWord(const std::vector<std::int32_t>& words, std::int32_t word)
{
    return static_cast<std::size_t>(std::count(words.begin(), words.end(), word));
}
} // namespace

class DistToolComparer : public ComparerTest
{
};

// Runs the same stock through the modes and compares the words they leave. Modes 6 and -1 must act
// as mode 1, modes 0 and 4 give plain distances, and mode 5 gives the same distances with a sign.
TEST_F(DistToolComparer, SignModesAgreeWhereTheyShouldAndDifferWhereTheyMay)
{
    PocketJob job;
    // One comparer serves all modes, although it is built before the first SetMode. The mode
    // therefore has to be read when a pass runs, not when the comparer is constructed.
    TestComparer comparer(&job.targets);
    std::map<int, std::vector<std::int32_t>> words;
    std::map<int, bool> gouges;
    for (const int mode : {0, 1, 3, 4, 5, 6, -1})
    {
        SCOPED_TRACE(mode);
        SetMode(mode);
        words[mode] = job.Pass(comparer);
        // Has to be noted inside the loop, because the next mode's pass builds the cells anew.
        gouges[mode] = !comparer.GetCellMap(qnvDistToolComparer::GOUGE_CELLS).empty();
        EXPECT_EQ(CountWord(words[mode], -1), 0u) << "every element measured";
    }
    EXPECT_EQ(words[6], words[1]);
    EXPECT_EQ(words[-1], words[1]);
    // No element was made by a move: the tool axis is never asked.
    EXPECT_EQ(words[3], words[1]);
    EXPECT_FALSE(gouges[4]) << "unsigned deviations never gouge";
    EXPECT_FALSE(gouges[0]);
    EXPECT_TRUE(gouges[5]) << "the pocket floor lies inside the target";
    for (std::size_t e = 0; e < words[5].size(); ++e)
    {
        const float unsigned4 = qnvDistToolComparer::DecodeDeviation(words[4][e]);
        EXPECT_GE(qnvDistToolComparer::DecodeDeviation(words[0][e]), 0.0f);
        EXPECT_EQ(qnvDistToolComparer::DecodeDeviation(words[0][e]), unsigned4);
        const float signed5 = qnvDistToolComparer::DecodeDeviation(words[5][e]);
        // Elements closer than 1e-5 to the target count as lying on it and are left out of the
        // comparison of magnitudes. Beyond that, mode 5 may change the sign of a distance but not
        // its size.
        if (unsigned4 > 1e-5f)
        {
            ASSERT_EQ(std::fabs(signed5), unsigned4) << e;
        }
    }
}

TEST_F(DistToolComparer, ModeZeroLogsThatItDoesNotBelongHere)
{
    PocketJob job;
    TestComparer comparer(&job.targets);
    ShowDebugMessages();
    SetMode(0);
    P3f closest, normal;
    std::int32_t id = -1;
    // Drops what the construction may have logged, so that the line found below comes from the
    // query itself.
    ClearLog();
    // The point lies 1.3 above the target's top at 1.7, so the distance is positive; mode 0 logs
    // its complaint but still returns a usable value.
    EXPECT_GT(comparer.ComputeDeviation(job.list, P3f(2, 2, 3), P3f(0, 0, 1), -1, closest, normal, id), 0.0f);
    EXPECT_TRUE(Logged("Mode should not use DistToolComparer"));
}

TEST_F(DistToolComparer, PointsOnTheTargetAndTheEmptyMap)
{
    PocketJob job;
    TestComparer comparer(&job.targets);
    // A vertex of the target's top face: nearest point and point coincide.
    const P3f onTop(2.0f, 2.0f, 1.7f);
    // With a distance of 0 there is no direction from the nearest point to the queried one, so no
    // sign can be drawn from it. Each listed mode has to return exactly 0 here.
    for (const int mode : {0, 1, 2, 3, 5})
    {
        SCOPED_TRACE(mode);
        SetMode(mode);
        P3f closest, normal;
        std::int32_t id = -1;
        EXPECT_EQ(comparer.ComputeDeviation(job.list, onTop, P3f(0, 0, 1), -1, closest, normal, id), 0.0f);
    }
    SetMode(5);
    P3f closest, normal;
    std::int32_t id = -1;
    // The top at 1.7 is nearest, 1.0 away; the bottom at -0.5 is 1.2 away and the sides are 1.5
    // away. Mode 5 thus gives -1 for this point inside the box.
    const P3f inside(2.0f, 2.0f, 0.7f);
    EXPECT_FLOAT_EQ(comparer.ComputeDeviation(job.list, inside, P3f(0, 0, 1), -1, closest, normal, id), -1.0f);
    // A calculator but no targets to tell inside from outside: unsigned.
    const Targets none;
    // The callback below captures this reference. The mesh belongs to `job`, which is declared
    // earlier and so outlives the comparer that measures against it.
    const MeshF& box = job.box;
    TestComparer unsignedComparer(&none, [&box](Ardeval::qnvWorkpieceComparer& self, const Targets*)
                                  { self.CreateDistCalcMesh({{0, &box}}); });
    EXPECT_FLOAT_EQ(unsignedComparer.ComputeDeviation(job.list, inside, P3f(0, 0, 1), -1, closest, normal, id), 1.0f);
    // The point query that also takes the stock must fall back to the unsigned distance in the
    // same way.
    EXPECT_EQ(unsignedComparer.GetPointDeviation(*job.stock, job.list, inside, P3f(0, 0, 1), -1, closest, normal, id),
              1.0f);
}

TEST_F(DistToolComparer, TheQuickVoteTakesDirectionsWithinFourAndAHalfDegreesOfTheCrossPlane)
{
    EXPECT_NEAR(qnvDistToolComparer::kQuickVoteSine, std::sin(4.5 * 3.14159265358979323846 / 180.0), 1e-9);
    // The angle is measured from the plane across the axis, so 0 lies in that plane and 90 points
    // along the axis. The limit is a sine of about 0.0785: 4.4 degrees gives 0.0767 and takes the
    // quick vote, 4.6 degrees gives 0.0802 and does not.
    const struct
    {
        double degrees;
        bool quick;
    } cases[] = {{4.4, true}, {4.6, false}, {0.0, true}, {90.0, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.degrees);
        // `s` is the part of the unit direction along the tested axis and `k` the part across it.
        // Each call below puts `s` at its own axis, so the three axes see the same angle.
        const float s = static_cast<float>(std::sin(c.degrees * 3.14159265358979323846 / 180.0));
        const float k = static_cast<float>(std::cos(c.degrees * 3.14159265358979323846 / 180.0));
        RecordingTester tester;
        qnvDistToolComparer::IsInsideAlong<0>(tester, P3f(), P3f(s, k, 0));
        qnvDistToolComparer::IsInsideAlong<1>(tester, P3f(), P3f(0, s, k));
        qnvDistToolComparer::IsInsideAlong<2>(tester, P3f(), P3f(k, 0, s));
        for (int a = 0; a < 3; ++a)
            EXPECT_EQ(tester.prefer[a], c.quick ? 1 : 0) << a;
        // The three calls share one tester, so a direction outside the limit leaves three robust
        // votes, one for each axis, and no quick one.
        EXPECT_EQ(tester.robust, c.quick ? 0 : 3);
    }
}

TEST_F(DistToolComparer, LogLinesComeInDirectionOrderAndASecondPassIsSilent)
{
    PocketJob job;
    ShowDebugMessages();
    TestComparer comparer(&job.targets);
    ClearLog();
    comparer.CalculateDeviations(*job.stock, job.list, nullptr);
    const std::vector<std::string> lines = LogLines();
    const std::size_t z = IndexOf(lines, " CalculateDeviations Surface Z - Done");
    const std::size_t x = IndexOf(lines, " CalculateDeviations Surface X - Done");
    const std::size_t y = IndexOf(lines, " CalculateDeviations Surface Y - Done");
    // With Y known to be in the log, the two order checks also prove that Z and X were logged,
    // since a missing line would have the largest index.
    ASSERT_LT(y, lines.size());
    EXPECT_LT(z, x);
    EXPECT_LT(x, y);
    // `at` throws if nothing follows the Y line, so a missing closing line fails the test instead
    // of reading past the end.
    const std::string& done = lines.at(y + 1);
    EXPECT_EQ(done.rfind("CalculateDeviations done in: ", 0), 0u) << done;
    EXPECT_EQ(done.substr(done.size() - 4), "sec.");
    ClearLog();
    // Nothing has changed since the first pass, so the comparer is not outdated and this call has
    // to return before it logs anything.
    comparer.CalculateDeviations(*job.stock, job.list, nullptr);
    EXPECT_TRUE(LogLines().empty());
    EXPECT_FALSE(comparer.IsOutdated());
}

TEST_F(DistToolComparer, ADirectionRunsOnePassMoreThanItsLongestNailHoldsElements)
{
    PocketJob job(false);
    Ardeval::qnvListSurface& z = job.stock->GetSurface(2);
    // Five elements on one nail: a short interval above the stock and one stray end.
    Ardeval::qnvSurfaceElementList& nail = *z.GetNailForWrite(4, 4);
    ASSERT_EQ(nail.size(), 2u);
    // Taken before the loop, because each push_back changes what back() refers to; the three
    // heights are all meant relative to the original exit.
    const float top = nail.back().height;
    for (const float h : {top + 0.25f, top + 0.5f, top + 0.75f})
        nail.push_back(Ardeval::qnvSurfaceElement(h, nail.back().vertexData));
    ShowDebugMessages();
    TestComparer comparer(&job.targets);
    ClearLog();
    comparer.CalculateDeviations(*job.stock, job.list, nullptr);
    const std::vector<std::string> lines = LogLines();
    const auto passes = std::count_if(lines.begin(), lines.end(),
                                      [](const std::string& l) { return l.rfind("omp_set_num_threads(", 0) == 0; });
    // The nail holds 2 + 3 = 5 elements, so element indices 0 to 4 need five passes, and a sixth
    // is run past the last element. The thread count is logged once for each pass, which makes the
    // passes countable.
    EXPECT_EQ(passes, 6);
    // The fifth element closes no interval but must get a word like the others.
    for (const auto& e : nail)
        EXPECT_NE(e.vertexData.deviation, -1);
}

// Nails of unequal depth side by side in one row and in the next: every
// element is asked once, on one thread element index by element index, row
// by row and column by column, however the deep nails lie among the short.
TEST_F(DistToolComparer, EveryElementIsAskedOnceInTheOrderOfThePasses)
{
    // One thread makes the order of the queries predictable, so it is compared exactly. With three
    // threads the rows overlap in time, and only the set of queries can be compared.
    for (const int threads : {1, 3})
    {
        PocketJob job(false);
        Ardeval::qnvListSurface& z = job.stock->GetSurface(2);
        // The table is deliberately not in column order. If these nails start with two elements,
        // pass 2 has to visit columns 4, 6 and 9 of row 4, then columns 1 and 15 of row 5, then
        // column 3 of row 15.
        const struct
        {
            int c, r, extra;
        } deep[] = {{4, 4, 3}, {9, 4, 1}, {6, 4, 2}, {1, 5, 4}, {15, 5, 1}, {3, 15, 2}};
        for (const auto& d : deep)
        {
            Ardeval::qnvSurfaceElementList& nail = *z.GetNailForWrite(d.c, d.r);
            ASSERT_FALSE(nail.empty()) << d.c << " " << d.r;
            // Both arguments are read from the current last element, so the heights climb by 0.25
            // with each one added.
            for (int e = 0; e < d.extra; ++e)
                nail.push_back(Ardeval::qnvSurfaceElement(nail.back().height + 0.25f, nail.back().vertexData));
        }
        // The oracle: pass k asks element k of every nail that has one, rows in order, columns in order.
        std::vector<P3f> expected;
        for (std::size_t k = 0;; ++k)
        {
            // A pass that adds nothing means that no nail reaches this index, and so none reaches
            // a higher one either; that ends the loop.
            const std::size_t before = expected.size();
            for (int r = 0; r < z.GetCountV(); ++r)
                for (int c = 0; c < z.GetCountU(); ++c)
                    if (z.GetNail(c, r) != nullptr && z.GetNail(c, r)->size() > k)
                        expected.emplace_back(z.GetScalingU().GetCoordinate(c), z.GetScalingV().GetCoordinate(r),
                                              z.GetBaseOffset() + (*z.GetNail(c, r))[k].height);
            if (expected.size() == before)
                break;
        }
        // More queries than nails proves that passes beyond the first are part of the comparison.
        ASSERT_GT(expected.size(), static_cast<std::size_t>(z.GetCountU() * z.GetCountV()));
        const ThreadCountScope scope(threads);
        CountingCalculator* counting = nullptr;
        TestComparer comparer(&job.targets, &counting);
        ASSERT_NE(counting, nullptr);
        comparer.CalculateDeviations(*job.stock, job.list, nullptr);
        std::vector<P3f> asked = counting->asked;
        // Orders by x, then y, then z. It compares coordinates exactly, so equal points end up
        // next to each other and a doubled query cannot hide.
        const auto less = [](const P3f& a, const P3f& b)
        { return a.x != b.x ? a.x < b.x : a.y != b.y ? a.y < b.y : a.z < b.z; };
        if (threads > 1)
        {
            std::sort(asked.begin(), asked.end(), less);
            std::sort(expected.begin(), expected.end(), less);
        }
        // Must hold before the loop indexes both lists with one counter; it also catches an
        // element asked twice or not at all.
        ASSERT_EQ(asked.size(), expected.size()) << threads;
        for (std::size_t q = 0; q < asked.size(); ++q)
            ASSERT_TRUE(asked[q] == expected[q]) << threads << " threads, query " << q;
        EXPECT_EQ(CountWord(Words(*job.stock), -1), 0u);
    }
}

TEST_F(DistToolComparer, TheProgressCountsTheRowsOfTheMeasuredDirections)
{
    for (const bool all : {false, true})
    {
        SCOPED_TRACE(all);
        PocketJob job(all);
        TestComparer comparer(&job.targets);
        RecordingProgress progress;
        comparer.CalculateDeviations(*job.stock, job.list, &progress);
        const auto* s = job.stock->GetFieldScalings();
        ASSERT_EQ(progress.stepCounts.size(), 1u);
        // Z nails lie in rows along Y, so a Z-only stock reports s[1].count steps, and the other
        // two directions add the remaining two counts. The total is rows, not rows times passes,
        // and it is announced once.
        EXPECT_EQ(progress.stepCounts[0], static_cast<std::uint32_t>(all ? s[0].count + s[1].count + s[2].count
                                                                         : s[1].count));
        EXPECT_EQ(job.stock->GetSurface(0).IsInitialized(), all);
        EXPECT_EQ(CountWord(Words(*job.stock), -1), 0u);
    }
}

TEST_F(DistToolComparer, CellsFollowTheElementHeightsAndTolerancesAreStrict)
{
    // A target around the whole stock: every element lies inside.
    PocketJob job;
    const MeshF around = MakeBox(P3d(-1, -1, -1), P3d(5, 5, 3), 2);
    job.targets[0] = Target(around);
    // Filled by the comparer's own function, so that the test uses the same cell size as the
    // classification.
    float edges[3];
    qnvDistToolComparer::GetCellEdges(*job.stock, edges);
    Ardeval::qnvListSurface& z = job.stock->GetSurface(2);
    // Two exits of pocket nails moved to exactly two cell edges and just below.
    z.GetNailForWrite(6, 8)->back().height = 2.0f * edges[2];
    // A cell index is the height divided by the edge, rounded down: exactly two edges gives cell
    // 2, and the next smaller float gives cell 1.
    z.GetNailForWrite(6, 9)->back().height = std::nextafter(2.0f * edges[2], 0.0f);
    TestComparer comparer(&job.targets);
    comparer.CalculateDeviations(*job.stock, job.list, nullptr);
    const auto& gouges = comparer.GetCellMap(qnvDistToolComparer::GOUGE_CELLS);
    EXPECT_TRUE(HasCell(gouges, 6, 8, 2));
    EXPECT_TRUE(HasCell(gouges, 6, 9, 1));
    EXPECT_FALSE(HasCell(gouges, 6, 9, 2));

    // The exit of an untouched nail: a deviation equal to the tolerance is no gouge.
    const Ardeval::qnvSurfaceElement& exit = z.GetNail(1, 1)->back();
    const int cellZ = static_cast<int>(std::floor(exit.height / edges[2]));
    // Decoded from the stored word, because a tolerance can only equal the deviation exactly if it
    // is the value the comparer reads back.
    const float deviation = qnvDistToolComparer::DecodeDeviation(exit.vertexData.deviation);
    ASSERT_LT(deviation, 0.0f);
    // The deviation d is about -1, as the exit at 2 lies 1 below the target's top at 3. A gouge
    // needs d below its tolerance and an excess d above its own, so equality is neither. In the
    // second case both conditions hold and the gouge wins.
    const struct
    {
        float gouge, excess;
        bool gougeCell, excessCell;
    } cases[] = {{deviation, -10.0f, false, true},
                 {std::nextafter(deviation, 100.0f), -10.0f, true, false},
                 {-10.0f, deviation, false, false},
                 {-10.0f, std::nextafter(deviation, -100.0f), false, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.gouge);
        SCOPED_TRACE(c.excess);
        // The comparer holds a pointer to this map, so changed tolerances reach it without
        // building a new one.
        job.targets[0].gougeTolerance = c.gouge;
        job.targets[0].excessTolerance = c.excess;
        job.Pass(comparer);
        EXPECT_EQ(HasCell(comparer.GetCellMap(qnvDistToolComparer::GOUGE_CELLS), 1, 1, cellZ), c.gougeCell);
        EXPECT_EQ(HasCell(comparer.GetCellMap(qnvDistToolComparer::EXCESS_CELLS), 1, 1, cellZ), c.excessCell);
    }
}

TEST_F(DistToolComparer, AWordNamingAnUnknownTargetIsNeitherGougeNorExcess)
{
    PocketJob job(false);
    // An uncut stock whose target is its own box: every element lies on it.
    job.stock = BoxStock(false, P3f(0, 0, 0), P3f(4, 4, 2), 0.25f);
    const MeshF same = MakeBox(P3d(0, 0, 0), P3d(4, 4, 2), 4);
    job.targets[0] = Target(same);
    TestComparer comparer(&job.targets);
    comparer.CalculateDeviations(*job.stock, job.list, nullptr);
    // The starting point: no gouge exists yet, so one found later can only come from the word
    // written in the loop.
    ASSERT_TRUE(comparer.GetCellMap(qnvDistToolComparer::GOUGE_CELLS).empty());
    float edges[3];
    qnvDistToolComparer::GetCellEdges(*job.stock, edges);
    Ardeval::qnvSurfaceElement& exit = job.stock->GetSurface(2).GetNailForWrite(2, 2)->back();
    const int cellZ = static_cast<int>(std::floor(exit.height / edges[2]));
    // Id 7 is not in the map, id 0 is. The second run is the control: the same deviation of -5
    // under a known id has to give a gouge.
    for (const std::int32_t id : {7, 0})
    {
        SCOPED_TRACE(id);
        Ardeval::EncodeGougeExcessValue(exit.vertexData.deviation, -5.0f, id);
        // Makes the pass run again but keeps the words. Update would have the element measured
        // anew and so wipe out the word just written.
        comparer.ForceOutdated();
        comparer.CalculateDeviations(*job.stock, job.list, nullptr);
        EXPECT_EQ(HasCell(comparer.GetCellMap(qnvDistToolComparer::GOUGE_CELLS), 2, 2, cellZ), id == 0);
        // The lookup of an unknown id must not insert an entry, as operator[] on a map would.
        EXPECT_EQ(job.targets.size(), 1u);
    }
}

TEST_F(DistToolComparer, ADeviationBeyondTheWordsRangeEndsThePass)
{
    PocketJob job;
    // The stock ends at x = 4, so each element is at least 9996 away from this target, more than a
    // word can hold.
    const MeshF far = MakeBox(P3d(10000, 0, 0), P3d(10001, 1, 1), 1);
    job.targets[0] = Target(far);
    TestComparer comparer(&job.targets);
    try
    {
        comparer.CalculateDeviations(*job.stock, job.list, nullptr);
        // FAIL returns from the test and throws nothing, so the handler below cannot swallow it.
        FAIL() << "no exception";
    }
    catch (const misc::qnException& e)
    {
        // Just the fragment is searched for, so the rest of the message may vary. An exception
        // must not leave an OpenMP region, so one raised in a worker has to be carried over to the
        // calling thread to arrive here.
        const misc::qnstring text = e.GetMessage();
        EXPECT_NE(std::wstring(text.begin(), text.end()).find(L"gouge excess overflow"), std::wstring::npos);
    }
    EXPECT_TRUE(comparer.IsOutdated());
}

TEST_F(DistToolComparer, ACancelThrowsAndTheNextPassMeasuresOnlyWhatIsLeft)
{
    PocketJob job;
    ShowDebugMessages();
    // One thread works the rows in order, so the abort falls after row ten.
    const ThreadCountScope one(1);
    CountingCalculator* counting = nullptr;
    TestComparer comparer(&job.targets, &counting);
    ASSERT_NE(counting, nullptr);
    RecordingProgress aborting(10);
    ClearLog();
    try
    {
        comparer.CalculateDeviations(*job.stock, job.list, &aborting);
        FAIL() << "no exception";
    }
    catch (const Ardeval::qnAbortedOperationException& e)
    {
        EXPECT_EQ(e.GetCode(), 6000);
        EXPECT_EQ(e.GetMessage(), L"USER_BREAK");
    }
    EXPECT_TRUE(Logged("qnvDistToolComparer::CalculateDeviationsOnSurface() - cancelled."));
    // A cancelled pass has to leave the comparer outdated, otherwise the next call would return at
    // once and the remaining elements would never be measured.
    EXPECT_TRUE(comparer.IsOutdated());
    EXPECT_TRUE(comparer.GetCellMap(qnvDistToolComparer::GOUGE_CELLS).empty());
    const std::vector<std::int32_t> before = Words(*job.stock);
    const std::size_t left = CountWord(before, -1);
    // Both checks keep the test meaningful: something must be left for the second pass, and
    // something must have been measured for it to skip.
    ASSERT_GT(left, 0u);
    ASSERT_LT(left, before.size());
    const std::int64_t measured = counting->queries.load();
    // One query for each word written: the cancel neither loses a finished result nor asks an
    // element twice.
    EXPECT_EQ(static_cast<std::size_t>(measured), before.size() - left);
    // Element 0 of the Z nails of the rows before the abort was seen, nothing else.
    std::vector<std::int64_t> firstRows(1, 0);
    // firstRows becomes a running sum: entry n holds the number of non-empty Z nails in the first
    // n rows, starting with 0 for none.
    const Ardeval::qnvListSurface& z = job.stock->GetSurface(2);
    for (int r = 0; r < z.GetCountV(); ++r)
    {
        std::int64_t count = 0;
        for (int c = 0; c < z.GetCountU(); ++c)
            count += z.GetNail(c, r)->empty() ? 0 : 1;
        firstRows.push_back(firstRows.back() + count);
    }
    // The row in which the abort is noticed may or may not still be finished, so ten or eleven
    // full rows are both accepted.
    EXPECT_TRUE(measured == firstRows[10] || measured == firstRows[11]) << measured;
    // No Update this time, so the pass resumes: it asks for exactly the elements that still hold
    // -1.
    comparer.CalculateDeviations(*job.stock, job.list, nullptr);
    EXPECT_EQ(static_cast<std::size_t>(counting->queries.load() - measured), left);
    const std::vector<std::int32_t> after = Words(*job.stock);
    EXPECT_EQ(CountWord(after, -1), 0u);
    for (std::size_t e = 0; e < before.size(); ++e)
        if (before[e] != -1)
        {
            ASSERT_EQ(after[e], before[e]) << e;
        }
    // After an Update every element is measured again, none skipped.
    const std::int64_t second = counting->queries.load();
    // Pass calls Update first, so the number of queries equals the number of all elements, in
    // contrast to the resumed pass above.
    job.Pass(comparer);
    EXPECT_EQ(static_cast<std::size_t>(counting->queries.load() - second), after.size());
}

// Axes 0, 1 and 2 are X, Y and Z; 3 is the first value past them and has to raise an exception
// rather than choose some axis.
TEST_F(DistToolComparer, AnAxisBeyondZIsRefused)
{
    PocketJob job;
    TestComparer comparer(&job.targets);
    try
    {
        comparer.IsPointInMesh(P3f(), P3f(), P3f(1, 0, 0), 3);
        FAIL() << "no exception";
    }
    catch (const misc::qnException& e)
    {
        EXPECT_EQ(e.GetMessage(), L"Ardeval::qnvDistToolComparer::IsPointInMesh: Unknown Coordinate!");
    }
}

TEST_F(DistToolComparer, ATargetWithoutMeshFailsTheConstructor)
{
    Targets targets;
    // The map has an entry, but its mesh is null. That differs from an empty map, with which a
    // comparer can be constructed.
    targets[0].target = SharedTarget(nullptr);
    EXPECT_THROW(qnvDistToolComparer comparer(&targets), misc::qnException);
}
} // namespace dist_tool_comparer_test
