// The gouge and excess regions of the three-direction comparer, on a Z-nail
// stock whose target is its own box (every measured deviation 0) and whose
// nail exits are then given the deviations, moves and heights of each case.
#include "ComparerTestSupport.h"
#include "EngineToolTestSupport.h"

#include <qnArdevalCore/engine/EncodeGougeExcessValue.h>
#include <qnArdevalCore/simulation/qnvSimulationList.h>
#include <qnArdevalCore/stock/qnvListSurface.h>
#include <qnArdevalCore/tooltrace/qnvTool.h>
#include <qnArdevalCore/tooltrace/qnvToolMove.h>
#include <qnArdevalCore/tooltrace/qnvToolTrace.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace dist_tool_gouge_report_test
{
using namespace comparertest;
using Ardeval::qnvDistToolComparer;
using ArdevalUtil::GougeReport;
using targetmeshtest::MakeBox;
using targetmeshtest::P3d;

namespace
{
// Moves 0, 1, 2 cut with tools of unique ids 11, 22 and 0.
constexpr std::int32_t kOperations[3] = {11, 22, 0};

struct ReportJob
{
    // All targets share one box and differ in their id, 0 to targetCount - 1, so a region can
    // belong to a chosen target without any change in geometry.
    explicit ReportJob(int targetCount = 1)
        : stock(BoxStock(false, P3f(0, 0, 0), P3f(4, 4, 2), 0.25f)), box(MakeBox(P3d(0, 0, 0), P3d(4, 4, 2), 4))
    {
        using namespace Ardeval;
        // A measured deviation of 0 lies between the tolerances of -0.1 and 0.1, so the job starts
        // without any gouge or excess cell.
        for (int t = 0; t < targetCount; ++t)
            targets[t] = Target(box, -0.1f, 0.1f);
        AppendMoves(list, kOperations);
        comparer.reset(new TestComparer(&targets));
        // Measures everything once. The words that Set writes afterwards need no further pass,
        // since GetGougeReport alone picks them up.
        comparer->CalculateDeviations(*stock, list, nullptr);
        qnvDistToolComparer::GetCellEdges(*stock, edges);
    }
    // The exit of Z nail (c, r) gets the deviation, target and move, lifted
    // by `lift` cell edges; its cell.
    std::vector<int> Set(int c, int r, float deviation, std::int32_t move = 0, std::int32_t target = 0,
                         float lift = 0.0f)
    {
        Ardeval::qnvSurfaceElement& exit = stock->GetSurface(2).GetNailForWrite(c, r)->back();
        // The height has to change before the cell is computed below, so that the returned cell is
        // the one the lifted exit lies in.
        exit.height += lift * edges[2];
        Ardeval::EncodeGougeExcessValue(exit.vertexData.deviation, deviation, target);
        exit.vertexData.SetMoveIndex(move);
        return {c, r, static_cast<int>(std::floor(exit.height / edges[2]))};
    }
    std::vector<GougeReport> Report(bool gouge, float offset = 0.0f)
    {
        // Starts with three blank records, so a report that appended to the list instead of
        // replacing it would show up in the sizes.
        std::vector<GougeReport> report(3);
        comparer->GetGougeReport(*stock, list, offset, report, nullptr, gouge);
        return report;
    }
    // The lowest corner of the cell in field coordinates: index times edge plus origin. Tests
    // compare it with exact equality, so a different order of the float operations could break
    // them.
    P3f Corner(const std::vector<int>& cell) const
    {
        const P3f o = stock->GetFieldOrigin();
        return P3f(float(cell[0]) * edges[0] + o.x, float(cell[1]) * edges[1] + o.y, float(cell[2]) * edges[2] + o.z);
    }

    std::unique_ptr<Ardeval::qnvExtFieldWorkpiece> stock;
    MeshF box;
    Targets targets;
    Ardeval::qnvSimulationList list;
    // Declared after `targets`, to which it holds a pointer, so it is destroyed first.
    std::unique_ptr<TestComparer> comparer;
    float edges[3];
};

// What a deviation reads back as from its word.
float Packed(float deviation)
{
    // Goes through a word and back, so that expected values carry the same rounding as the ones in
    // a report.
    std::int32_t word = 0;
    Ardeval::EncodeGougeExcessValue(word, deviation, 0);
    return qnvDistToolComparer::DecodeDeviation(word);
}

bool StartsAndEnds(const std::string& line, const std::string& head, const std::string& tail)
{
    // The length check keeps head and tail from overlapping and has to come before the
    // subtraction, which would wrap around on a line shorter than the tail. What lies between
    // them, such as a time, is free.
    return line.rfind(head, 0) == 0 && line.size() >= head.size() + tail.size() &&
           line.compare(line.size() - tail.size(), tail.size(), tail) == 0;
}

std::vector<float> Deviations(const std::vector<GougeReport>& report)
{
    std::vector<float> d;
    for (const GougeReport& r : report)
        d.push_back(r.deviation);
    return d;
}

// Compares the numbers exactly, as repeated reports must match to the last bit; the description is
// not part of the comparison.
bool SameRecords(const std::vector<GougeReport>& a, const std::vector<GougeReport>& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t k = 0; k < a.size(); ++k)
        if (a[k].deviation != b[k].deviation || a[k].moveIndex != b[k].moveIndex ||
            a[k].operationId != b[k].operationId || a[k].targetId != b[k].targetId ||
            a[k].position[0] != b[k].position[0] || a[k].position[1] != b[k].position[1] ||
            a[k].position[2] != b[k].position[2])
            return false;
    return true;
}
} // namespace

class DistToolGougeReport : public ComparerTest
{
};

TEST_F(DistToolGougeReport, AnEmptyTargetMapGivesAnEmptyListBetweenTwoLines)
{
    ShowDebugMessages();
    ReportJob job;
    const Targets none;
    TestComparer comparer(&none);
    ClearLog();
    // Filled with two records beforehand, so that the empty result proves the list is cleared even
    // when there is no target to report on.
    std::vector<GougeReport> report(2);
    comparer.GetGougeReport(*job.stock, job.list, 0.0f, report, nullptr, true);
    EXPECT_TRUE(report.empty());
    const std::vector<std::string> lines = LogLines();
    // Exactly two lines: the entry line with the offset and the closing line with the time, with
    // nothing logged between them.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(StartsAndEnds(lines[0], "void qnvDistToolComparer::GetGougeReport(float deviationOffset=",
                              ",std::vector<::ArdevalUtil::GougeReport>& list))"))
        << lines[0];
    EXPECT_TRUE(StartsAndEnds(lines[1], "void GetGougeReport() - done in ", "sec.")) << lines[1];
}

TEST_F(DistToolGougeReport, NoCellsLogTheEmptyListLine)
{
    ShowDebugMessages();
    ReportJob job;
    ClearLog();
    EXPECT_TRUE(job.Report(true).empty());
    bool found = false;
    // Other lines may be logged too, so the whole log is searched for one match.
    for (const std::string& line : LogLines())
        found = found || StartsAndEnds(line, "void GetGougeReport() - done in  on emtpy list ", "sec.");
    EXPECT_TRUE(found);
}

TEST_F(DistToolGougeReport, CellsTouchingAtACornerFormOneRegion)
{
    ShowDebugMessages();
    ReportJob job;
    job.Set(5, 5, -0.5f);
    // One column, one row and one cell edge away from the first, so the two cells share just a
    // corner. They must still be joined into one region.
    job.Set(6, 6, -0.7f, 0, 0, 1.0f);
    ClearLog();
    const std::vector<GougeReport> report = job.Report(true);
    ASSERT_EQ(report.size(), 1u);
    // The region reports its deepest gouge, -0.7 rather than -0.5, and the operation of the move
    // that cut it: move 0 has tool id 11.
    EXPECT_EQ(report[0].deviation, Packed(-0.7f));
    EXPECT_EQ(report[0].operationId, 11);
    EXPECT_EQ(report[0].moveIndex, 0);
    EXPECT_EQ(report[0].targetId, 0);
    EXPECT_TRUE(report[0].description.empty());
    // The area is the number of cells in the region.
    EXPECT_TRUE(Logged("Gouge No: 1 area : 2"));
}

TEST_F(DistToolGougeReport, RegionsOfOtherToolsStayApartWhileClusteringByOperation)
{
    // Moves 0 and 1 belong to operations 11 and 22, so two neighbouring cells give two records
    // with clustering and one without it. Move 2 has operation 0, which joins other operations in
    // an excess report but stays separate in a gouge report, as the last case shows.
    const struct
    {
        bool gouge;
        float deviation;
        std::int32_t first, second;
        bool cluster;
        std::size_t records;
    } cases[] = {
        {true, -0.5f, 0, 1, true, 2u},  {true, -0.5f, 0, 1, false, 1u}, {true, -0.5f, 0, 0, true, 1u},
        {false, 0.5f, 0, 1, true, 2u},  {false, 0.5f, 0, 1, false, 1u},
        // In an excess report operation 0 joins any region, and its region takes any cell.
        {false, 0.5f, 0, 2, true, 1u},  {false, 0.5f, 2, 0, true, 1u},  {true, -0.5f, 0, 2, true, 2u},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.gouge << " moves " << c.first << ", " << c.second << " cluster "
                                        << c.cluster);
        // A new job for each case, so that no deviation or move of the case before remains in the
        // stock.
        ReportJob job;
        Settings()->m_ClusterOnlyEqualOperationsInGougeList.value = c.cluster;
        job.Set(5, 5, c.deviation, c.first);
        job.Set(6, 5, c.deviation * 2.0f, c.second);
        EXPECT_EQ(job.Report(c.gouge).size(), c.records);
    }
}

TEST_F(DistToolGougeReport, UntouchedGougesAreExcessWhenTheSettingSaysSo)
{
    // Move -1 stands for an element no move has touched. The list holds moves 0 to 2, so move 5
    // names none of them and is treated as untouched as well; with the setting on, both vanish
    // from the gouge report.
    const struct
    {
        bool setting;
        std::int32_t move;
        std::size_t records;
    } cases[] = {{false, -1, 1u}, {true, -1, 0u}, {true, 0, 1u}, {true, 5, 0u}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.setting << " move " << c.move);
        ReportJob job;
        Settings()->m_GEUntouchedAreasAllwaysExcess.value = c.setting;
        job.Set(5, 5, -0.5f, c.move);
        EXPECT_EQ(job.Report(true).size(), c.records);
    }
}

TEST_F(DistToolGougeReport, TheLimitIsAGougeButNoExcess)
{
    ReportJob job;
    const float deviation = -0.5f;
    job.Set(5, 5, deviation);
    const Ardeval::qnvSurfaceElement* exit = &job.stock->GetSurface(2).GetNail(5, 5)->back();
    // A threshold whose limit (precision / 1000 + threshold) is exactly the deviation.
    const float slack = job.stock->GetPrecision() / 1000.0f;
    // The plain subtraction can miss by a rounding step, so the loops move the threshold to
    // neighbouring floats, first up and then down, until the sum hits the deviation exactly.
    float threshold = deviation - slack;
    while (slack + threshold < deviation)
        threshold = std::nextafter(threshold, 1.0f);
    while (slack + threshold > deviation)
        threshold = std::nextafter(threshold, -1.0f);
    ASSERT_EQ(slack + threshold, deviation);
    // Called for its side effect: it sets the comparer to gouges, and IsReportable answers for the
    // kind of the last report. That is why the same arguments give the opposite answer after
    // Report(false).
    job.Report(true);
    EXPECT_TRUE(job.comparer->IsReportable(*job.stock, job.list, exit, threshold));
    // The limit is now about -0.501. A deviation of -0.5 lies above it, so it is no longer a
    // gouge, but it counts as excess further down.
    EXPECT_FALSE(job.comparer->IsReportable(*job.stock, job.list, exit, threshold - 0.001f));
    job.Report(false);
    EXPECT_FALSE(job.comparer->IsReportable(*job.stock, job.list, exit, threshold));
    EXPECT_TRUE(job.comparer->IsReportable(*job.stock, job.list, exit, threshold - 0.001f));
    EXPECT_FALSE(job.comparer->IsReportable(*job.stock, job.list, nullptr, threshold));
}

TEST_F(DistToolGougeReport, TheRecordKeepsTheFirstDequeuedOfEqualExtremesAtItsCellCorner)
{
    ReportJob job;
    job.Set(5, 5, -0.5f);
    // Offsets (+1, 0) and (+1, -1) of the seed: the table queues (+1, 0) first.
    const std::vector<int> first = job.Set(6, 5, -0.9f, 0, 0, 0.4f);
    // As deep as the cell before it, but dequeued later. A tie must not replace the extreme
    // already found, so the record keeps the position of the first.
    job.Set(6, 4, -0.9f);
    const std::vector<GougeReport> report = job.Report(true);
    ASSERT_EQ(report.size(), 1u);
    EXPECT_EQ(report[0].deviation, Packed(-0.9f));
    const P3f corner = job.Corner(first);
    EXPECT_EQ(report[0].position[0], corner.x);
    EXPECT_EQ(report[0].position[1], corner.y);
    EXPECT_EQ(report[0].position[2], corner.z);
    // The exit was lifted by 0.4 of an edge within its cell, which sets it clearly apart from the
    // cell's corner and shows which of the two is reported.
    const float exitZ = job.stock->GetSurface(2).GetNail(6, 5)->back().height + job.stock->GetFieldOrigin().z;
    EXPECT_GT(exitZ - corner.z, 0.3f * job.edges[2]) << "the corner, not the element";
}

TEST_F(DistToolGougeReport, AnOffsetFindsTheGougesItMakesReportable)
{
    // The gouge tolerance is -0.1, so -0.07 misses it by 0.03 and an offset of 0.05 is enough to
    // make it a gouge. The return to 0 checks that cells found under the larger offset do not
    // linger.
    const struct
    {
        float offset;
        std::size_t records;
    } cases[] = {{0.0f, 0u}, {0.05f, 1u}, {0.0f, 0u}};
    // Shared by all three requests on purpose, since a new job would hide anything carried over
    // from one offset to the next.
    ReportJob job;
    job.Set(5, 5, -0.07f);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.offset);
        const std::vector<GougeReport> report = job.Report(true, c.offset);
        EXPECT_EQ(report.size(), c.records);
        EXPECT_EQ(job.comparer->GetClassificationOffset(), c.offset);
    }
}

TEST_F(DistToolGougeReport, TheSameRequestGivesTheSameRegionsEveryTime)
{
    for (const int targets : {1, 3})
    {
        SCOPED_TRACE(targets);
        ReportJob job(targets);
        for (int t = 0; t < targets; ++t)
        {
            // The columns 2, 6 and 10 and the rows 5 and 9 are too far apart to touch, so each
            // target has one region of each kind. Its depth tells it apart: -0.5, -0.6 and -0.7
            // for targets 0, 1 and 2.
            job.Set(2 + 4 * t, 5, -0.5f - 0.1f * float(t), 0, t);
            job.Set(2 + 4 * t, 9, 0.5f + 0.1f * float(t), 1, t);
        }
        for (const bool gouge : {true, false})
        {
            SCOPED_TRACE(gouge);
            const std::vector<GougeReport> first = job.Report(gouge);
            // Must hold before the records are indexed by target; the loop below then expects them
            // in ascending order of target id.
            ASSERT_EQ(first.size(), static_cast<std::size_t>(targets));
            for (int t = 0; t < targets; ++t)
            {
                EXPECT_EQ(first[t].targetId, t);
                EXPECT_EQ(first[t].deviation, Packed(gouge ? -0.5f - 0.1f * float(t) : 0.5f + 0.1f * float(t)));
            }
            // Asks again on the same comparer, so marks or queues left over from the first run
            // would change the regions or their order.
            EXPECT_TRUE(SameRecords(job.Report(gouge), first));
            EXPECT_EQ(Deviations(job.Report(gouge)), Deviations(first));
        }
    }
}
} // namespace dist_tool_gouge_report_test
