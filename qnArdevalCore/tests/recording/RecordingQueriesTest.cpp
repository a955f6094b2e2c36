// The records of the analysis settings and queries: engagement tracking
// around a cut, gouge and excess reports, the experimental settings with
// their changed-members text, the floating-point switch, the intersection
// planes and the remaining stock height with the polyline tree's archive;
// recorded, replayed on a fresh engine and compared.
#include "RecordingTestSupport.h"
#include "StockElementsTestSupport.h"
#include "triangulation/NailNeighbourTestSupport.h"

#include <qnArdevalCore/comparison/qnvEngagementHandling.h>
#include <qnArdevalCore/engine/qnvEngine.h>
#include <qnArdevalCore/persistence/qnPolyLineTreeRecords.h>
#include <qnArdevalCore/rendering/qnvParameters.h>

#include <misc/qnMemoryIOStream.h>
#include <moves/qnBoostArchives.h>

#include <boost/format.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

namespace recording_queries_test
{
using Ardeval::qnvEngine;
using recordingtest::FlushedRecording;
using recordingtest::Int32At;
using recordingtest::ReplayTraces;
using Traces = std::vector<std::string>;

// The expected lists compared through this function hold neither step numbers nor the
// system-information line that opens each replay.
const auto& Bare = recordingtest::BareTraces;

TEST(RecordingQueries, ReportSettingsReplayWithTheirTexts)
{
    qnvEngine engine;
    FlushedRecording log(engine, "queries_reports");
    engine.SetFloatingPointExceptionsEnabled(true);
    engine.EnableZGouge(true);
    engine.SetMaxGougeExcessReportSize(12);
    engine.SetGougeReportMode(7);
    engine.SetExcessReportMode(2);
    engine.SetFloatingPointExceptionsEnabled(false);
    // The records are taken before StopRecord, which would add a record of its own and change the
    // size checked below.
    const std::vector<std::uint8_t> bytes = log.Records();
    engine.StopRecord();
    // Each record starts with a four-byte opcode. A switch adds one byte and makes 5, a number
    // adds four and makes 8, so the records start at 0, 5, 10, 18, 26 and 34.
    ASSERT_EQ(5u + 5u + 8u + 8u + 8u + 5u, bytes.size());
    EXPECT_EQ(119, Int32At(bytes, 0));
    EXPECT_EQ(124, Int32At(bytes, 5));
    EXPECT_EQ(125, Int32At(bytes, 10));
    EXPECT_EQ(12, Int32At(bytes, 14));
    EXPECT_EQ(126, Int32At(bytes, 18));
    // The log keeps the mode as it was given, 7; only the replaying engine turns it into 0, as
    // checked at the end.
    EXPECT_EQ(7, Int32At(bytes, 22));

    qnvEngine back;
    // The log is stepped by hand because the test needs both the numbered texts and the state of
    // the replaying engine. An empty text marks the end of the log.
    back.OpenRecord(misc::qnstring(log.Path()));
    Traces traces;
    for (misc::qnstring t = back.NextStep(); !t.empty(); t = back.NextStep())
        traces.push_back(t.ToStdString());
    // 124 and 125 keep the previous text under their own step numbers.
    EXPECT_EQ((Traces{"1: LogSystemInformationString()", "2: SetFloatingPointExceptionsEnabled(1)",
                      "3: 2: SetFloatingPointExceptionsEnabled(1)", "4: 3: 2: SetFloatingPointExceptionsEnabled(1)",
                      "5: SetGougeReportMode 7", "6: SetExcessReportMode 2", "7: SetFloatingPointExceptionsEnabled(0)"}),
              traces);
    EXPECT_EQ(0, back.GetGougeReportMode()) << "an unknown mode replays as 0";
    EXPECT_EQ(2, back.GetParameters()->excessReportMode);
    EXPECT_EQ(12, back.GetParameters()->maxGougeExcessReportSize);
    EXPECT_TRUE(back.GetParameters()->zGougeEnabled);
}

TEST(RecordingQueries, ExperimentalSettingsTraceWhatChanged)
{
    qnvEngine engine;
    FlushedRecording log(engine, "queries_settings");
    ArdevalUtil::qnvExperimentalSettings settings;
    // The first call passes the default settings, so its trace has nothing between the
    // parentheses. Each later call is compared with the one before it.
    engine.SetExperimentalSettings(settings);
    settings.m_subVolumeSize = 64;
    engine.SetExperimentalSettings(settings);
    settings.m_useTurningToolOctree = true;
    settings.m_solidStampingMaxAngle5x = 2.5f;
    engine.SetExperimentalSettings(settings);
    const std::vector<std::uint8_t> bytes = log.Records();
    engine.StopRecord();
    EXPECT_EQ(121, Int32At(bytes, 0));
    EXPECT_EQ(7, Int32At(bytes, 4));
    // The third text leaves out m_subVolumeSize, which is still 64 but did not change in that
    // call. Its two members come in the trace's own order, not in the order of the assignments
    // above.
    EXPECT_EQ((Traces{"SetExperimentalSettings()", "SetExperimentalSettings(m_subVolumeSize: 64)",
                      "SetExperimentalSettings(m_solidStampingMaxAngle5x: 2.5, m_useTurningToolOctree: 1)"}),
              Bare(ReplayTraces(log.Path())));
    qnvEngine back;
    back.OpenRecord(misc::qnstring(log.Path()));
    // The loop body is empty because only the settings after the last step count here.
    while (!back.NextStep().empty())
    {
    }
    ArdevalUtil::qnvExperimentalSettings replayed;
    back.GetExperimentalSettings(replayed);
    // This value comes from the second call and must survive the third, which shows that the
    // replay ends with the full settings and not only with the last changes.
    EXPECT_EQ(64, replayed.m_subVolumeSize);
    EXPECT_TRUE(replayed.m_useTurningToolOctree);
    EXPECT_EQ(2.5f, replayed.m_solidStampingMaxAngle5x);
}

std::string Format(boost::format format)
{
    // Boost's str throws by default when arguments are still missing, so a format string that does
    // not fit its values fails the test instead of giving a wrong text.
    return format.str();
}

// A slot cut along +x by a flat end mill, 2 mm deep, with the engagement
// tracked around it; the replay repeats the cut and the queries.
TEST(RecordingQueries, EngagementTrackingReplaysAroundACut)
{
    using nailneighbourtest::FrameAt;
    using nailneighbourtest::Point;
    // The stock exists before the log is opened, so it reaches the replay through the snapshot at
    // the log's head and not through records.
    nailneighbourtest::CutScene scene(3, Point(0, 0, 0), Point(20, 10, 5), 0.2f);
    qnvEngine& engine = *scene.engine;
    FlushedRecording log(engine, "queries_engagement");
    engine.StartEngagementTracking(0.25f, 0.5f, 0.125f);
    const std::vector<std::uint8_t> start = log.Records();
    // The opcode and the three float arguments take four bytes each.
    ASSERT_EQ(16u, start.size());
    EXPECT_EQ(88, Int32At(start, 0));
    // Cut directly: the end of a simulation stops the tracking.
    engine.SetTool(enginetooltest::ToolPointer(roadtest::OneFluteTool(enginetooltest::Cylinder(2.0, 0.0, 20.0))), 1);
    // The block's top is at z 5 and the tool runs at z 3, which gives the depth of 2. The first
    // pass enters from outside at x -3; the second moves on by 0.4 inside the slot.
    engine.Cut(FrameAt(-3.0f, 5.0f, 3.0f), FrameAt(10.0f, 5.0f, 3.0f));
    engine.Cut(FrameAt(10.0f, 5.0f, 3.0f), FrameAt(10.4f, 5.0f, 3.0f));
    float volume = 0;
    std::vector<qnvEngine::EngagementIntervals> heights, radii;
    engine.GetEngagmentAngles(volume, heights, radii);
    // Without any height entries the depth in the expected text would be zero and the comparison
    // below would prove little.
    ASSERT_FALSE(heights.empty());
    const float precision = engine.GetEngagementPrecision();
    const float depth = engine.GetCutterDepth();
    engine.StopEngagementTracking();
    const std::vector<std::uint8_t> bytes = log.Records();
    engine.StopRecord();
    // 99, 128 and 89 hold their opcodes alone; the precision query is not recorded.
    ASSERT_GE(bytes.size(), 28u);
    // The positions are counted from the end, so the test does not depend on the length of the
    // tool and cut records in between. The last twelve bytes are three bare opcodes.
    EXPECT_EQ(99, Int32At(bytes, bytes.size() - 12));
    EXPECT_EQ(128, Int32At(bytes, bytes.size() - 8));
    EXPECT_EQ(89, Int32At(bytes, bytes.size() - 4));

    recordingtest::ReplayedLog replay(log.Path());
    ASSERT_EQ("", replay.failure);
    const Traces bare = Bare(replay.traces);
    ASSERT_GE(bare.size(), 4u);
    EXPECT_EQ("StartEngagmentTracking: 0.250000", bare.front());
    // The depth in this text is derived: the precision times the number of height entries. Eight
    // entries at a precision of 0.25, for instance, would print 2.000000.
    const std::string angles =
        Format(boost::format("GetEngagementAngles: volume=%f, heightAngles=%d, radiusAngles=%d, depth=%f") % volume %
               heights.size() % radii.size() % (precision * float(heights.size())));
    // Only the last three traces are compared, because those of the tool and the cuts stand before
    // them. The size check above keeps this range valid.
    EXPECT_EQ((Traces{angles, Format(boost::format("GetCutterDepth: %f") % depth), "StopEngagmentTracking: "}),
              Traces(bare.end() - 3, bare.end()));
    EXPECT_FALSE(replay.engine.GetEngagementHandling().IsTracking());
    const auto a = stockelements::Elements(engine);
    EXPECT_TRUE(a == stockelements::Elements(replay.engine)) << "the replayed stock differs from the recorded one";
}

TEST(RecordingQueries, EngagementRecordsWithoutAStock)
{
    qnvEngine engine;
    FlushedRecording log(engine, "queries_engagement_empty");
    engine.StartEngagementTracking(0.5f, 0.0f, 0.0f);
    float volume = 1;
    std::vector<qnvEngine::EngagementIntervals> heights, radii;
    // An engine without a workpiece must still record the query, and its replay must answer with
    // zeros instead of stopping.
    engine.GetEngagmentAngles(volume, heights, radii);
    engine.StopEngagementTracking();
    const std::vector<std::uint8_t> bytes = log.Records();
    engine.StopRecord();
    // GetCutterDepth is not called here, so the start record is followed by just two bare opcodes.
    ASSERT_EQ(16u + 4u + 4u, bytes.size());
    EXPECT_EQ(99, Int32At(bytes, 16));
    EXPECT_EQ(89, Int32At(bytes, 20));
    EXPECT_EQ((Traces{"StartEngagmentTracking: 0.500000",
                      "GetEngagementAngles: volume=0.000000, heightAngles=0, radiusAngles=0, depth=0.000000",
                      "StopEngagmentTracking: "}),
              Bare(ReplayTraces(log.Path())));
}

using P3 = qnvEngine::Point3f;
using Node = ArdevalUtil::qnPolyLine3dTreeNode;

cadcam::qn3dPolyLine<float> SquareLine(float x0, float y0, float x1, float y1, float z)
{
    cadcam::qn3dPolyLine<float> line;
    // The first corner is repeated at the end to close the line, so a square has five points.
    for (const P3& p : {P3(x0, y0, z), P3(x1, y0, z), P3(x1, y1, z), P3(x0, y1, z), P3(x0, y0, z)})
        line.AddPoint(p);
    return line;
}

bool SameTree(const std::vector<Node>& a, const std::vector<Node>& b)
{
    // The sizes are compared before any element, here and for the points below, so that one index
    // can serve both sides. Order counts: the same children in another sequence make a different
    // tree.
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
    {
        const auto& p = a[i].polyline.GetPoints();
        const auto& q = b[i].polyline.GetPoints();
        if (p.size() != q.size() || !SameTree(a[i].children, b[i].children))
            return false;
        // Coordinates must be equal without tolerance, since an archive should return the very
        // same floats. A NaN would make even a tree compared with itself differ.
        for (std::size_t k = 0; k < p.size(); ++k)
            if (p[k].x != q[k].x || p[k].y != q[k].y || p[k].z != q[k].z)
                return false;
    }
    return true;
}

// A chain of nodes, each the only child of the one before.
std::vector<Node> Chain(std::size_t depth)
{
    // The root counts as the first level. Chain(3) gives a root with the point (1, 0, 0), a child
    // with (2, 0, 0) and a last node without points.
    std::vector<Node> roots(1);
    Node* node = &roots[0];
    for (std::size_t level = 1; level < depth; ++level)
    {
        node->polyline.AddPoint(P3(float(level), 0, 0));
        // Each children vector is resized once, before the pointer into it is taken, and not
        // touched again, so the pointer stays valid while the chain grows.
        node->children.resize(1);
        node = &node->children[0];
    }
    return roots;
}

std::vector<std::uint8_t> Archived(const std::vector<Node>& roots)
{
    // The archive gets a scope of its own, so that it is finished before the buffer is copied. The
    // copy is needed because the stream ends with this function.
    misc::qnMemoryIOStream stream;
    {
        misc::qnBOBoostArchive archive(&stream);
        archive << roots;
    }
    return std::vector<std::uint8_t>(stream.GetBuffer(), stream.GetBuffer() + stream.GetSize());
}

std::vector<Node> ReadBack(std::vector<std::uint8_t> bytes)
{
    misc::qnMemoryIOStream stream;
    stream.Write(bytes.data(), bytes.size());
    // Writing leaves the position behind the last byte; without going back to the start the
    // archive would find nothing to read.
    stream.SetPosition(0);
    misc::qnBIBoostArchive archive(&stream);
    std::vector<Node> roots;
    archive >> roots;
    return roots;
}

// The tree archive keeps points and nesting; a tree nested deeper than
// 1000 levels is refused while reading, before the reader's stack runs out.
TEST(RecordingQueries, PolyLineTreesReadBackAndTooDeepOnesAreRefused)
{
    // The tree has two roots, siblings and a grandchild, so that a reader that loses a level or
    // swaps neighbours is noticed.
    std::vector<Node> roots(2);
    roots[0].polyline = SquareLine(0, 0, 10, 10, 1);
    roots[0].children.resize(2);
    roots[0].children[0].polyline = SquareLine(2, 2, 4, 4, 1);
    roots[0].children[0].children.resize(1);
    roots[0].children[0].children[0].polyline = SquareLine(2.5f, 2.5f, 3.5f, 3.5f, 1);
    roots[0].children[1].polyline = SquareLine(6, 6, 8, 8, 1);
    roots[1].polyline = SquareLine(20, 20, 21, 21, -2);
    const std::vector<Node> back = ReadBack(Archived(roots));
    EXPECT_TRUE(SameTree(roots, back));
    std::vector<cadcam::qn3dPolyLine<float>> order;
    ArdevalUtil::CollectPolyLines(back, order);
    // The expected order is the first root, its child at 2, the grandchild at 2.5, the child at 6
    // and then the second root.
    ASSERT_EQ(5u, order.size());
    EXPECT_EQ(2.5f, order[2].GetPoints()[0].x) << "pre-order: the grandchild third";

    // 1000 levels are the deepest tree still accepted and 1001 the first one refused, so both
    // sides of the limit are tested.
    const std::vector<Node> deepest = Chain(1000);
    EXPECT_TRUE(SameTree(deepest, ReadBack(Archived(deepest))));
    try
    {
        ReadBack(Archived(Chain(1001)));
        ADD_FAILURE() << "a tree of 1001 levels was read";
    }
    catch (const std::length_error& error)
    {
        EXPECT_EQ(std::string("polyline tree nested deeper than 1000 levels"), error.what());
    }
    // The depth counter outlives a single read. If the error left it raised, the next tree would
    // reach the limit too early, which the repeated read of the deepest tree would show.
    EXPECT_EQ(0u, ArdevalUtil::qnPolyLineTreeReadDepth::Current()) << "the depth unwinds with the error";
    EXPECT_TRUE(SameTree(deepest, ReadBack(Archived(deepest)))) << "and reading works again";
}

// 251 and 252 on a cut 3-axis stock: the archive records, their texts, and
// the replaying engine finds the recorded height.
TEST(RecordingQueries, PlanesAndRemainingHeightReplayTheirQueries)
{
    nailneighbourtest::CutScene scene(1, P3(0, 0, 0), P3(20, 20, 10), 0.5f);
    scene.Cut(nailneighbourtest::Cutter::Flat, 2.0, {{nailneighbourtest::FrameAt(4.0f, 10.0f, 6.0f),
                                                       nailneighbourtest::FrameAt(16.0f, 10.0f, 6.0f)}});
    qnvEngine& engine = *scene.engine;
    // Planes that miss the stock, as a damaged log may hold them, have no section.
    const auto far = engine.GetIntersectionPlanesStock(
        P3(0, 0, 1), {1e30f, -1e30f, std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()});
    // Every offset gets its own entry, even one without a section, so the result can be matched to
    // the offsets by index. These queries run before the log is opened and therefore leave no
    // record.
    ASSERT_EQ(4u, far->size());
    for (const auto& plane : *far)
        EXPECT_TRUE(plane.empty());
    FlushedRecording log(engine, "queries_height");
    // A query without offsets is recorded as well and shows as empty brackets in its trace.
    engine.GetIntersectionPlanesStock(P3(0, 0, 1), {});
    // The slot's floor is at z 6, so the plane at 2 passes below it and the plane at 7.5 runs
    // through it.
    engine.GetIntersectionPlanesStock(P3(0, 0, 1), {2.0f, 7.5f});
    float offset = 0.0f;
    P3 position;
    engine.GetRemainingStockHeight(P3(0, 0, 1), offset, {}, position);
    // A square with a square hole over the slot: the height beside it.
    const std::vector<cadcam::qn3dPolyLine<float>> region = {SquareLine(2, 2, 18, 18, 0),
                                                             SquareLine(3, 7, 17, 13, 0)};
    // The hole takes the middle of the slot out of the region. The remaining ring reaches uncut
    // stock, whose top is at 10.
    const float height = engine.GetRemainingStockHeight(P3(0, 0, 1), offset, region, position);
    const std::vector<std::uint8_t> bytes = log.Records();
    engine.StopRecord();
    EXPECT_EQ(251, Int32At(bytes, 0));
    EXPECT_EQ(0, std::memcmp(bytes.data() + 4, "QNVL", 4)) << "an archive with its header";

    recordingtest::ReplayedLog replay(log.Path());
    ASSERT_EQ("", replay.failure);
    const Traces bare = Bare(replay.traces);
    char last[160];
    // The recorded engine's height goes into the expected text. The replaying engine prints the
    // height it computes itself, so equal texts mean equal heights to six decimals.
    std::snprintf(last, sizeof last,
                  "GetRemainingStockHeight((0.000000/0.000000/1.000000), 0.000000, polylines(2), ...) = %f",
                  double(height));
    ASSERT_EQ(4u, bare.size());
    EXPECT_EQ("GetIntersectionPlaneStock((0.000000/0.000000/1.000000), [])", bare[0]);
    EXPECT_EQ("GetIntersectionPlaneStock((0.000000/0.000000/1.000000), [2.000000, 7.500000, ])", bare[1]);
    // The result for the empty region was not kept above, so only the text before the number is
    // compared.
    EXPECT_EQ(0u, bare[2].find("GetRemainingStockHeight((0.000000/0.000000/1.000000), 0.000000, polylines(0), ...) = "))
        << bare[2];
    EXPECT_EQ(last, bare[3]);
    EXPECT_NEAR(10.0f, height, 1e-4f) << "the uncut top beside the slot";
}

// A log whose tree nests too deep stops at that record with the log error.
TEST(RecordingQueries, ATooDeepTreeInTheLogStopsItsStep)
{
    qnvEngine engine;
    FlushedRecording log(engine, "queries_deep");
    // Before the stop, which completes the file.
    std::vector<std::uint8_t> bytes = recordingtest::FileBytes(log.Path());
    engine.StopRecord();
    const auto append = [&](const void* data, std::size_t size)
    {
        const auto* p = static_cast<const std::uint8_t*>(data);
        bytes.insert(bytes.end(), p, p + size);
    };
    const std::int32_t code = 252;
    // The opcode stands in front of the archive as a plain number; the archive with its own header
    // follows it.
    append(&code, 4);
    misc::qnMemoryIOStream stream;
    {
        misc::qnBOBoostArchive archive(&stream);
        const P3 direction(0, 0, 1);
        const float offset = 0.0f;
        const std::vector<Node> roots = Chain(1001);
        // Direction, offset and tree must be written in the order in which the record is read, or
        // the replay would fail before it gets to the nesting.
        archive << direction;
        archive << offset;
        archive << roots;
    }
    append(stream.GetBuffer(), std::size_t(stream.GetSize()));
    {
        // The stopped log is overwritten under its own path with the bytes kept from before the
        // stop plus the new record, so the deep tree is the first record after the head.
        std::ofstream out(log.Path(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    recordingtest::ReplayedLog replay(log.Path());
    // The single trace is the system information. The failing step must add none of its own.
    EXPECT_EQ(1u, replay.traces.size());
    EXPECT_NE(std::string::npos, replay.failure.find("Corrupt VLB log: polyline tree nested deeper than 1000 levels"))
        << replay.failure;
}
} // namespace recording_queries_test
