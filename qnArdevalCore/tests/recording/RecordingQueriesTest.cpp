// The records of the analysis settings and queries: engagement tracking
// around a cut, gouge and excess reports, the experimental settings with
// their changed-members text, the floating-point switch; recorded, replayed
// on a fresh engine and compared.
#include "RecordingTestSupport.h"
#include "StockElementsTestSupport.h"
#include "triangulation/NailNeighbourTestSupport.h"

#include <qnArdevalCore/comparison/qnvEngagementHandling.h>
#include <qnArdevalCore/engine/qnvEngine.h>
#include <qnArdevalCore/rendering/qnvParameters.h>

#include <boost/format.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace recording_queries_test
{
using Ardeval::qnvEngine;
using recordingtest::FlushedRecording;
using recordingtest::Int32At;
using recordingtest::ReplayTraces;
using Traces = std::vector<std::string>;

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
    const std::vector<std::uint8_t> bytes = log.Records();
    engine.StopRecord();
    ASSERT_EQ(5u + 5u + 8u + 8u + 8u + 5u, bytes.size());
    EXPECT_EQ(119, Int32At(bytes, 0));
    EXPECT_EQ(124, Int32At(bytes, 5));
    EXPECT_EQ(125, Int32At(bytes, 10));
    EXPECT_EQ(12, Int32At(bytes, 14));
    EXPECT_EQ(126, Int32At(bytes, 18));
    EXPECT_EQ(7, Int32At(bytes, 22));

    qnvEngine back;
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
    EXPECT_EQ((Traces{"SetExperimentalSettings()", "SetExperimentalSettings(m_subVolumeSize: 64)",
                      "SetExperimentalSettings(m_solidStampingMaxAngle5x: 2.5, m_useTurningToolOctree: 1)"}),
              Bare(ReplayTraces(log.Path())));
    qnvEngine back;
    back.OpenRecord(misc::qnstring(log.Path()));
    while (!back.NextStep().empty())
    {
    }
    ArdevalUtil::qnvExperimentalSettings replayed;
    back.GetExperimentalSettings(replayed);
    EXPECT_EQ(64, replayed.m_subVolumeSize);
    EXPECT_TRUE(replayed.m_useTurningToolOctree);
    EXPECT_EQ(2.5f, replayed.m_solidStampingMaxAngle5x);
}

std::string Format(boost::format format)
{
    return format.str();
}

// A slot cut along +x by a flat end mill, 2 mm deep, with the engagement
// tracked around it; the replay repeats the cut and the queries.
TEST(RecordingQueries, EngagementTrackingReplaysAroundACut)
{
    using nailneighbourtest::FrameAt;
    using nailneighbourtest::Point;
    nailneighbourtest::CutScene scene(3, Point(0, 0, 0), Point(20, 10, 5), 0.2f);
    qnvEngine& engine = *scene.engine;
    FlushedRecording log(engine, "queries_engagement");
    engine.StartEngagementTracking(0.25f, 0.5f, 0.125f);
    const std::vector<std::uint8_t> start = log.Records();
    ASSERT_EQ(16u, start.size());
    EXPECT_EQ(88, Int32At(start, 0));
    // Cut directly: the end of a simulation stops the tracking.
    engine.SetTool(enginetooltest::ToolPointer(roadtest::OneFluteTool(enginetooltest::Cylinder(2.0, 0.0, 20.0))), 1);
    engine.Cut(FrameAt(-3.0f, 5.0f, 3.0f), FrameAt(10.0f, 5.0f, 3.0f));
    engine.Cut(FrameAt(10.0f, 5.0f, 3.0f), FrameAt(10.4f, 5.0f, 3.0f));
    float volume = 0;
    std::vector<qnvEngine::EngagementIntervals> heights, radii;
    engine.GetEngagmentAngles(volume, heights, radii);
    ASSERT_FALSE(heights.empty());
    const float precision = engine.GetEngagementPrecision();
    const float depth = engine.GetCutterDepth();
    engine.StopEngagementTracking();
    const std::vector<std::uint8_t> bytes = log.Records();
    engine.StopRecord();
    // 99, 128 and 89 hold their opcodes alone; the precision query is not recorded.
    ASSERT_GE(bytes.size(), 28u);
    EXPECT_EQ(99, Int32At(bytes, bytes.size() - 12));
    EXPECT_EQ(128, Int32At(bytes, bytes.size() - 8));
    EXPECT_EQ(89, Int32At(bytes, bytes.size() - 4));

    recordingtest::ReplayedLog replay(log.Path());
    ASSERT_EQ("", replay.failure);
    const Traces bare = Bare(replay.traces);
    ASSERT_GE(bare.size(), 4u);
    EXPECT_EQ("StartEngagmentTracking: 0.250000", bare.front());
    const std::string angles =
        Format(boost::format("GetEngagementAngles: volume=%f, heightAngles=%d, radiusAngles=%d, depth=%f") % volume %
               heights.size() % radii.size() % (precision * float(heights.size())));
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
    engine.GetEngagmentAngles(volume, heights, radii);
    engine.StopEngagementTracking();
    const std::vector<std::uint8_t> bytes = log.Records();
    engine.StopRecord();
    ASSERT_EQ(16u + 4u + 4u, bytes.size());
    EXPECT_EQ(99, Int32At(bytes, 16));
    EXPECT_EQ(89, Int32At(bytes, 20));
    EXPECT_EQ((Traces{"StartEngagmentTracking: 0.500000",
                      "GetEngagementAngles: volume=0.000000, heightAngles=0, radiusAngles=0, depth=0.000000",
                      "StopEngagmentTracking: "}),
              Bare(ReplayTraces(log.Path())));
}
} // namespace recording_queries_test
