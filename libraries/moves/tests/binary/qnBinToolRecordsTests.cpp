#include "ToolRecordFixtures.h"

#include <cadcam/qncadcamException.h>
#include <moves/qnBinFileVersions.h>
#include <testsupport/ToolSamples.h>

#include <typeinfo>

namespace
{
using namespace tooltest;
using testsupport::PartSolid;
using Units = measures::qnUnitsFactory::Units;

// Every kind in both units with revolved, mesh and extruded parts: a tool
// read back writes the very bytes it was read from, so every value its
// getters give, holder and arbor included, survived the trip.
TEST(BinaryToolRecords, EveryKindRoundTrips)
{
    for (Units units : {Units::Millimeters, Units::Inches})
        for (PartSolid solid : {PartSolid::Revolved, PartSolid::Mesh, PartSolid::Extruded})
            for (const testsupport::ToolSample& sample : testsupport::AllToolSamples(units, solid))
            {
                SCOPED_TRACE(sample.name + " units " + std::to_string(units) + " solid " +
                             std::to_string(static_cast<int>(solid)));
                const std::unique_ptr<cadcam::qnTool> tool = sample.make();
                const Bytes written = WriteTool(*tool);
                ToolReader r(written);
                const std::unique_ptr<cadcam::qnTool> back = r.Read();
                ASSERT_TRUE(back);
                EXPECT_EQ(typeid(*back), typeid(*tool));
                EXPECT_EQ(back->GetUnits(), units);
                EXPECT_EQ(r.Remaining(), 0u);
                EXPECT_TRUE(r.notes.empty());
                EXPECT_EQ(WriteTool(*back), written);
            }
}

TEST(BinaryToolRecords, SamplesCoverEveryKindOnce)
{
    const auto samples = testsupport::AllToolSamples(Units::Millimeters, PartSolid::Revolved);
    ASSERT_EQ(samples.size(), 38u);
    std::vector<std::int32_t> ids;
    for (const auto& sample : samples)
    {
        const Bytes bytes = WriteTool(*sample.make());
        std::int32_t id = 0;
        std::memcpy(&id, bytes.data(), 4);
        ids.push_back(id);
    }
    std::sort(ids.begin(), ids.end());
    const std::vector<std::int32_t> expected = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13,
                                                14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26,
                                                27, 28, 29, 30, 31, 40, 41, 42, 43, 45, 46, 47};
    EXPECT_EQ(ids, expected);
}
} // namespace
