// The experimental methods on a real engine: the defect count, raw nails
// after cuts and on request, and the calls that need a stock.
#include "ExtFieldTestSupport.h"
#include "RecordingTestSupport.h"
#include "engine/EngineCutTestSupport.h"

#include <qnArdevalCore/engine/qnExperimentalMethods.h>
#include <qnArdevalCore/recording/qnvBinRecorder.h>
#include <qnArdevalCore/engine/qnvMoveReport.h>
#include <qnArdevalCore/stock/qnRawNailAccess.h>
#include <qnArdevalCore/stock/qnvExtFieldConsistency.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvSurfaceElementList.h>

#include <misc/qnException.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace engine_experimental_test
{
using namespace enginecuttest;
using ArdevalUtil::qnRawNailAccess::RawNail;

namespace
{
using enginetooltest::ErrorText;

// Keeps (i, j) and the heights of every nail it receives, batch by batch.
class Collector final : public ArdevalUtil::qnRawNailAccess::Callback
{
public:
    std::vector<std::vector<std::pair<std::pair<int, int>, std::vector<float>>>> batches;
    void ReceiveNails(const RawNail* nails, std::uint64_t count) override
    {
        batches.emplace_back();
        for (std::uint64_t n = 0; n < count; ++n)
        {
            std::vector<float> heights;
            for (std::uint64_t k = 0; k < nails[n].count; ++k)
                heights.push_back(nails[n].elements[k].height);
            batches.back().push_back({{nails[n].i, nails[n].j}, heights});
        }
    }
    std::size_t Nails() const
    {
        std::size_t n = 0;
        for (const auto& b : batches)
            n += b.size();
        return n;
    }
};

class Experimental : public CutEngineTest
{
protected:
    Ardeval::qnExperimental::Methods& Methods() { return *engine->GetExperimentalMethods(); }
    Ardeval::qnvExtFieldWorkpiece* Three()
    {
        return dynamic_cast<Ardeval::qnvExtFieldWorkpiece*>(engine->GetWorkpiece());
    }
};

TEST_F(Experimental, DefectCountNeedsAThreeDirectionStock)
{
    MakeEngine("", false);
    EXPECT_EQ(0u, Methods().GetNumberOfNailDefects());
    PlaceStock(1, 10.0f, 5.0f, 1.0f);
    EXPECT_EQ(0u, Methods().GetNumberOfNailDefects());
    PlaceStock(3, 10.0f, 5.0f, 1.0f);
    ASSERT_NE(nullptr, Three());
    EXPECT_EQ(0u, Methods().GetNumberOfNailDefects());
    // One Z nail two nodes short of its neighbours.
    Ardeval::qnvListSurface& z = Three()->GetSurface(2);
    z.GetNailForWrite(4, 4)->back().height -= 2.0f;
    EXPECT_EQ(2u, Methods().GetNumberOfNailDefects());
    EXPECT_EQ(Ardeval::CountNailDefects(*Three()), 2);
}

TEST_F(Experimental, NailPointsOfTheThreeDirectionStockAfterItsPendingCuts)
{
    MakeEngine("ShowDebugMessages=1\n", false);
    PlaceStock(3, 10.0f, 5.0f, 0.5f);
    ASSERT_NE(nullptr, Three());
    const std::int32_t uncut = engine->GetNumberOfNailPoints();
    EXPECT_EQ(static_cast<std::int64_t>(Three()->GetNumberOfNailPoints()), uncut);

    // A slot across the top, buffered: the stock may hold its writes back.
    engine->SetTool(enginetooltest::EndMill(), 7);
    engine->BufferedCut(At(-1.0f, 5.0f, 4.0f), At(11.0f, 5.0f, 4.0f));
    std::vector<Ardeval::qnvMoveReport> reports;
    engine->SimulateBufferedCuts(reports);
    const std::int32_t cut = engine->GetNumberOfNailPoints();
    EXPECT_EQ(static_cast<std::int64_t>(Three()->GetNumberOfNailPoints()), cut);
    EXPECT_NE(uncut, cut);

    // Any other stock: nothing counted, and the debug line says why.
    settingstest::DebugCapture capture;
    PlaceStock(1, 10.0f, 5.0f, 0.5f);
    EXPECT_EQ(0, engine->GetNumberOfNailPoints());
    EXPECT_NE(std::string::npos,
              capture.Text().find("qnvEngine::GetNumberOfNailPoints not implemented for 3axis model yet!"))
        << capture.Text();
}

TEST_F(Experimental, CallsWithoutAStock)
{
    MakeEngine("", false);
    Methods().GetAllNails();
    Methods().SetChunkFlag(0, true);
    EXPECT_EQ("Accessing QN_NULL pointer", ErrorText([&] { Methods().SetChunkFlag(3, true); }));
    Ardeval::ChunkInfo info;
    EXPECT_EQ("Accessing QN_NULL pointer", ErrorText([&] { Methods().GetChunkInfo(info, 1); }));
    std::vector<ArdevalUtil::qnChunkMovability> list;
    EXPECT_EQ("Ardeval::qnExperimental::Methods::GetChunkMovabilityAlongAllMainAxes: "
              "GetChunkMovabilityAlongAllMainAxes: Need stock to be set and simulation list to be known",
              ErrorText([&] { Methods().GetChunkMovabilityAlongAllMainAxes(list); }));
    ArdevalUtil::qnChunkMovabilityEntry entry;
    const float up[3] = {0, 0, 1};
    EXPECT_EQ("Ardeval::qnExperimental::Methods::GetChunkMovabilityInDirection: "
              "GetChunkMovabilityInDirection: Need stock to be set and simulation list to be known",
              ErrorText([&] { Methods().GetChunkMovabilityInDirection(entry, 2, up); }));
    void* mesh = &entry;
    EXPECT_EQ("Accessing QN_NULL pointer", ErrorText([&] { Methods().GetRawMesh(mesh, L"", 1.0f, false); }));

    Collector xy;
    {
        // While recording the recorded queries write their records before
        // they fail; the lock-only call is never recorded.
        recordingtest::FlushedRecording log(*engine, "experimental");
        Methods().GetAllNails();
        EXPECT_NE("", ErrorText([&] { Methods().GetChunkMovabilityAlongAllMainAxes(list); }));
        EXPECT_NE("", ErrorText([&] { Methods().GetChunkMovabilityInDirection(entry, 2, up); }));
        // The nail callback: 1 for each grid with a consumer, 0 without, then the batch size.
        Methods().SetNailCallback(&xy, nullptr, &xy, 250);
        const std::vector<std::uint8_t> bytes = log.Records();
        ASSERT_EQ(4u + 4u + 4u + 4u + 3u * 4u + 4u + 4u * 8u, bytes.size());
        EXPECT_EQ(220, recordingtest::Int32At(bytes, 28));
        const std::uint64_t expected[4] = {1, 0, 1, 250};
        for (int k = 0; k < 4; ++k)
        {
            std::uint64_t value = 0;
            std::memcpy(&value, bytes.data() + 32 + 8 * k, 8);
            EXPECT_EQ(expected[k], value) << k;
        }
        EXPECT_EQ(221, recordingtest::Int32At(bytes, 0));
        EXPECT_EQ(254, recordingtest::Int32At(bytes, 4));
        EXPECT_EQ(253, recordingtest::Int32At(bytes, 8));
        EXPECT_EQ(2, recordingtest::Int32At(bytes, 12));
        const float z = [&] {
            float value = 0;
            std::memcpy(&value, bytes.data() + 24, 4);
            return value;
        }();
        EXPECT_EQ(1.0f, z);
        Methods().SetChunkFlag(0, true);
        EXPECT_EQ(bytes.size(), log.Records().size());
        engine->StopRecord();
    }
    EXPECT_EQ("Accessing QN_NULL pointer", ErrorText([&] { Methods().GetAllNails(); }));
}

// Replayed, the nail callback record installs debugging consumers for the
// grids that had one, which the replaying engine keeps after the replay.
TEST_F(Experimental, NailCallbackReplaysWithDebuggingConsumers)
{
    MakeEngine("UseParallelSolidIntersection=0\n", false);
    PlaceStock(3, kSize, kTop, 1.0f);
    Collector xy, zx;
    recordingtest::FlushedRecording log(*engine, "nail_callback");
    Methods().SetNailCallback(&xy, nullptr, &zx, 7);
    engine->Cut(At(-6, 6, 8), At(26, 6, 8));
    const std::size_t cutXy = xy.Nails(), cutZx = zx.Nails();
    Methods().GetAllNails();
    engine->StopRecord();
    ASSERT_GT(cutXy, 0u);
    ASSERT_GT(xy.Nails(), cutXy);

    recordingtest::ReplayedLog replay(log.Path());
    EXPECT_EQ("", replay.failure);
    ASSERT_GE(replay.traces.size(), 4u);
    EXPECT_EQ("2: SetNailCallbacks(1, 0, 1, 7)", replay.traces[1]);
    Ardeval::qnExperimental::Methods& back = *replay.engine.GetExperimentalMethods();
    using Ardeval::qnRawNailAccess::Debugger;
    const auto* first = dynamic_cast<const Debugger*>(back.GetOwnedNailCallback(0));
    const auto* third = dynamic_cast<const Debugger*>(back.GetOwnedNailCallback(2));
    ASSERT_NE(nullptr, first);
    ASSERT_NE(nullptr, third);
    EXPECT_EQ(nullptr, back.GetOwnedNailCallback(1));
    EXPECT_EQ(L"XY", first->GetName());
    EXPECT_EQ(L"ZX", third->GetName());
    // The replayed cut reached them as it reached the caller's; the record of
    // the request for all nails only counts a step.
    EXPECT_EQ(cutXy, first->GetReceivedNails());
    EXPECT_EQ(cutZx, third->GetReceivedNails());
    // After the replay the engine still feeds them.
    replay.engine.GetExperimentalMethods()->GetAllNails();
    EXPECT_EQ(xy.Nails(), first->GetReceivedNails());
    EXPECT_EQ(zx.Nails(), third->GetReceivedNails());
}

TEST_F(Experimental, ChunkQueriesOnAStockWithoutChunkData)
{
    MakeEngine("", false);
    PlaceStock(3, 10.0f, 5.0f, 1.0f);
    ArdevalUtil::qnChunkMovabilityEntry entry;
    const float up[3] = {0, 0, 1};
    Methods().GetChunkMovabilityInDirection(entry, 5, up);
    EXPECT_TRUE(std::isnan(entry.distance));
    EXPECT_EQ(-1, entry.blockingChunk);
    // The uncut stock is one chunk that nothing blocks.
    std::vector<ArdevalUtil::qnChunkMovability> list(3);
    ASSERT_EQ(1u, Methods().GetChunkMovabilityAlongAllMainAxes(list).size());
    for (const auto& e : list[0].entries)
    {
        EXPECT_EQ(3e38f, e.distance);
        EXPECT_EQ(-1, e.blockingChunk);
    }
    // The query brings the detection up to date itself: the whole stock.
    std::vector<std::int32_t> ids;
    ASSERT_EQ(1, engine->GetChunks(ids));
    // The volume is the stock's, though the 11 nails of 1.0287 mm per axis
    // begin and end outside the 10 mm and only 9 of them hold material.
    const float volume = Methods().CallChunkQuery(ids[0]);
    EXPECT_NEAR(500.0, volume, 1e-4 * 500.0);
    EXPECT_EQ("GetChunkInfo: Requested ChunkId does not exist or is invalid: 7",
              ErrorText([&] { Methods().CallChunkQuery(7); }));
    void* mesh = &entry;
    EXPECT_EQ(nullptr, Methods().GetRawMesh(mesh, L"", 1.0f, false));
}

TEST_F(Experimental, CutsDeliverTheirNailsAsTheyAreAfterwards)
{
    MakeEngine("UseParallelSolidIntersection=0\n", false);
    PlaceStock(3, kSize, kTop, 1.0f);
    Collector xy, yz, zx;
    Methods().SetNailCallback(&xy, &yz, &zx, 7);
    for (const bool buffered : {false, true})
    {
        SCOPED_TRACE(buffered);
        xy.batches.clear();
        const float y = buffered ? 6.0f : 14.0f;
        if (buffered)
        {
            engine->BufferedCut(At(-6, y, 8), At(26, y, 8));
            std::vector<Ardeval::qnvMoveReport> reports;
            engine->SimulateBufferedCuts(reports);
        }
        else
            engine->Cut(At(-6, y, 8), At(26, y, 8));
        ASSERT_GT(xy.Nails(), 0u);
        Three()->FlushPendingCuts();
        const Collector* byDirection[3] = {&yz, &zx, &xy};
        for (int d = 0; d < 3; ++d)
        {
            SCOPED_TRACE(d);
            const Ardeval::qnvListSurface& s = Three()->GetSurface(d);
            std::set<std::pair<int, int>> seen;
            const auto& batches = byDirection[d]->batches;
            for (std::size_t b = 0; b < batches.size(); ++b)
            {
                if (b + 1 < batches.size())
                {
                    EXPECT_EQ(7u, batches[b].size());
                }
                for (const auto& nail : batches[b])
                {
                    EXPECT_TRUE(seen.insert(nail.first).second);
                    const Ardeval::qnvSurfaceElementList* now =
                        s.GetNail(nail.first.first, nail.first.second);
                    ASSERT_NE(nullptr, now);
                    ASSERT_EQ(now->size(), nail.second.size());
                    for (std::size_t k = 0; k < now->size(); ++k)
                        EXPECT_EQ((*now)[k].height + s.GetBaseOffset(), nail.second[k]);
                    // The slot's floor lies 2 below the top.
                    if (d == 2 && std::abs(float(nail.first.second) - y) < 3.0f && !nail.second.empty())
                    {
                        EXPECT_NEAR(8.0f, nail.second.back(), 0.01f);
                    }
                }
            }
        }
        yz.batches.clear();
        zx.batches.clear();
    }

    // New consumers: the cuts no longer reach the old callback.
    EXPECT_NE(nullptr, Cut().experimentalNailCallback);
    Collector other;
    Methods().SetNailCallback(&other, nullptr, nullptr, 7);
    EXPECT_EQ(nullptr, Cut().experimentalNailCallback);
    engine->Cut(At(-6, 10, 6), At(26, 10, 6));
    EXPECT_GT(other.Nails(), 0u);
    Methods().SetNailCallback(&xy, &yz, &zx, 7);

    // On request: every nail, line by line.
    xy.batches.clear();
    Methods().GetAllNails();
    const Ardeval::qnvListSurface& z = Three()->GetSurface(2);
    EXPECT_EQ(std::size_t(z.GetCountU()) * std::size_t(z.GetCountV()), xy.Nails());
}
} // namespace
} // namespace engine_experimental_test
