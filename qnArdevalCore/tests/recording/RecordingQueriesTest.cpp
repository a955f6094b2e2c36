// The records of the analysis settings: gouge and excess reports, the
// experimental settings with their changed-members text, the floating-point
// switch; recorded, replayed on a fresh engine and compared.
#include "RecordingTestSupport.h"

#include <qnArdevalCore/engine/qnvEngine.h>
#include <qnArdevalCore/rendering/qnvParameters.h>

#include <gtest/gtest.h>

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
} // namespace recording_queries_test
