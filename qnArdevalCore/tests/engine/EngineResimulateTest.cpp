// The re-simulation of all moves: cut a three-direction stock through the
// facade, swap in a fresh stock (the workpiece backup keeps the cut one) and
// simulate the list again; the new stock must equal the cut one nail by
// nail, while the engine's own player, move flags and collision flags stay
// as the original run left them. An aborting progress handler stops it early.
#include "SettingsTestSupport.h"
#include "engine/EngineCutTestSupport.h"

#include <qnArdevalCore/chunks/qnvIncrementalChunkIntegration.h>
#include <qnArdevalCore/engine/qnvEngineStandIns.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/tooltrace/qnvToolMove.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace engine_resimulate_test
{
using namespace enginecuttest;

namespace
{
// Derives the abort from the position alone: the run counts as aborted once the position reaches
// abortAt. SetAborted() and Reset() are ignored, so neither can clear that state, and a limit of 0
// would abort before the first step.
class CountingProgress final : public qnDravikArdevalProgressHandler
{
public:
    explicit CountingProgress(std::uint32_t abortAt) : m_abortAt(abortAt) {}
    void SetJobType(std::int32_t) override {}
    bool IsAborted() override { return position >= m_abortAt; }
    void SetAborted(bool) override {}
    void SetStepCount(std::uint32_t) override {}
    std::uint32_t SetPos(std::uint32_t p) override { return position = p; }
    std::uint32_t Step(std::uint32_t c) override { return position += c; }
    void Reset() override {}
    std::uint32_t position = 0;

private:
    std::uint32_t m_abortAt;
};

// Nails differ in count, height, normal or stamp: the first difference, else empty.
std::string FirstNailDifference(const Ardeval::qnvExtFieldWorkpiece& a,
                                const Ardeval::qnvExtFieldWorkpiece& b)
{
    for (int d = 0; d < 3; ++d)
    {
        const Ardeval::qnvListSurface& sa = a.GetSurface(d);
        const Ardeval::qnvListSurface& sb = b.GetSurface(d);
        // Must come before the nail loops: the indices run over the first surface's counts and fit
        // the second only when both grids agree.
        if (sa.GetScalingU() != sb.GetScalingU() || sa.GetScalingV() != sb.GetScalingV())
            return "grids differ in direction " + std::to_string(d);
        for (int j = 0; j < sa.GetScalingV().count; ++j)
            for (int i = 0; i < sa.GetScalingU().count; ++i)
            {
                const Ardeval::qnvSurfaceElementList* na = sa.GetNail(i, j);
                const Ardeval::qnvSurfaceElementList* nb = sb.GetNail(i, j);
                const std::string where =
                    "direction " + std::to_string(d) + " nail " + std::to_string(i) + "," + std::to_string(j);
                // A missing nail list and an empty one count as different. Past this check both
                // lists are null or have equal size, so k is valid in both.
                if ((na == nullptr) != (nb == nullptr) || (na != nullptr && na->size() != nb->size()))
                    return where + ": element counts differ";
                for (std::size_t k = 0; na != nullptr && k < na->size(); ++k)
                {
                    const auto &ea = (*na)[k], &eb = (*nb)[k];
                    // Heights and normals are compared exactly, since the same moves on the same
                    // grid have to reproduce the same values, not merely close ones.
                    if (ea.height != eb.height || ea.vertexData.stamp != eb.vertexData.stamp ||
                        ea.vertexData.normal[0] != eb.vertexData.normal[0] ||
                        ea.vertexData.normal[1] != eb.vertexData.normal[1] ||
                        ea.vertexData.normal[2] != eb.vertexData.normal[2])
                        return where + " element " + std::to_string(k);
                }
            }
    }
    return std::string();
}

class EngineResimulate : public CutEngineTest
{
protected:
    // A three-direction stock cut by single and buffered moves of the end mill.
    void CutStock(const std::string& settings = std::string())
    {
        MakeEngine(settings, false, false);
        PlaceStock(3, kSize, kTop, 0.5f);
        engine->SetTool(enginetooltest::EndMill(), 7);
        engine->Cut(At(-2, 4, 8), At(22, 4, 8));
        engine->Cut(At(4, -2, 6), At(4, 22, 6));
        // Short sloping cuts, 0.7 apart in x, with depths repeating every five. For k = 7 the move
        // runs at x = 6.9 from z = 9.1 down to z = 8.6.
        for (int k = 0; k < 24; ++k)
            engine->BufferedCut(At(2.0f + 0.7f * float(k), 15, 9.5f - 0.2f * float(k % 5)),
                                At(2.0f + 0.7f * float(k), 22, 9.0f - 0.2f * float(k % 5)));
        std::vector<Ardeval::qnvMoveReport> reports;
        // Buffered moves reach the stock here, not when they are added; without this call the
        // stock would show just the two single cuts.
        engine->SimulateBufferedCuts(reports);
        engine->OnSimulationEnded();
    }
    // Gives whatever stock is current at the time of the call: the cut one before the backup, the
    // fresh one after it.
    Ardeval::qnvExtFieldWorkpiece& Three() { return *engine->GetExtFieldWorkpiece(); }
    // Needs an existing backup. A backup of another workpiece kind makes the reference cast throw
    // instead of yielding a null.
    const Ardeval::qnvExtFieldWorkpiece& Backup()
    {
        return dynamic_cast<const Ardeval::qnvExtFieldWorkpiece&>(*engine->GetWorkpieceBackupHolder());
    }
    std::vector<std::uint32_t> MoveFlags()
    {
        std::vector<std::uint32_t> flags;
        for (std::int32_t m = 0; m < MoveCount(); ++m)
            flags.push_back(List().moveList.GetMoveUnsafe(m).GetFlags());
        return flags;
    }
};
} // namespace

TEST_F(EngineResimulate, FreshStockComesBackNailByNailAndTheEngineRunStaysUntouched)
{
    // The same comparison runs with the parallel intersection off and on, so neither path may
    // depend on state left over from the first cutting.
    for (const char* parallel : {"UseParallelSolidIntersection=0\n", "UseParallelSolidIntersection=1\n"})
    {
        SCOPED_TRACE(parallel);
        CutStock(parallel);
        ASSERT_EQ(26, MoveCount());
        // The flags, the player's position and the collision flags are copied before the second
        // run, as they belong to the engine's own run and must read the same afterwards.
        const std::vector<std::uint32_t> flags = MoveFlags();
        const std::uint64_t next = NextToSimulate();
        const std::uint32_t collisions = Cut().lastCollisionFlags;
        engine->CreateWorkpieceBackup();
        // Guards the later equality check, which would prove nothing if the fresh stock already
        // matched the backup.
        ASSERT_NE(FirstNailDifference(Three(), Backup()), "") << "the fresh stock is uncut";
        const std::uint64_t counter = *engine->GetStockChangeCounter();
        Ardeval::qnvIncrementalChunkIntegration& integration = engine->GetIncrementalChunkIntegration();
        // Switched on beforehand so that the check at the end can see the re-simulation switch it
        // off.
        integration.Enable(true, *engine->GetWorkpiece());
        ASSERT_TRUE(integration.IsEnabled());

        EXPECT_TRUE(engine->ResimulateAllMoves());

        EXPECT_EQ(FirstNailDifference(Three(), Backup()), "");
        EXPECT_EQ(flags, MoveFlags());
        EXPECT_EQ(next, NextToSimulate());
        EXPECT_EQ(collisions, Cut().lastCollisionFlags);
        EXPECT_FALSE(Cut().timerRunning);
        EXPECT_GT(*engine->GetStockChangeCounter(), counter) << "the flush at the end tells the change";
        EXPECT_FALSE(integration.IsEnabled()) << "the re-simulation starts the integration over";
    }
}

TEST_F(EngineResimulate, OnlyTheMovesTheEnginePlayerReachedAreSimulatedAgain)
{
    CutStock();
    // Buffered moves not yet simulated are not part of the stock.
    engine->BufferedCut(At(10, -2, 2), At(10, 22, 2));
    engine->CreateWorkpieceBackup();
    EXPECT_TRUE(engine->ResimulateAllMoves());
    EXPECT_EQ(FirstNailDifference(Three(), Backup()), "");
    EXPECT_EQ(26u, NextToSimulate());
}

TEST_F(EngineResimulate, AbortedRunReturnsFalseAndLogsTheZoomAbort)
{
    CutStock("ShowDebugMessages=1\nUseParallelSolidIntersection=0\n");
    engine->CreateWorkpieceBackup();
    // With a limit of 1 the first progress reported ends the run.
    CountingProgress progress(1);
    engine->SetProgressHandler(&progress);
    settingstest::DebugCapture capture;
    EXPECT_FALSE(engine->ResimulateAllMoves());
    // Removed for two reasons: the handler is a local object, and its position stays at or above
    // the limit, so it would abort the second run at once.
    engine->SetProgressHandler(nullptr);
    const std::string text = capture.Text();
    EXPECT_NE(text.find("Zooming aborted after "), std::string::npos) << text;
    EXPECT_EQ(text.find("Zooming done after "), std::string::npos) << text;
    EXPECT_NE(FirstNailDifference(Three(), Backup()), "") << "the run stopped before the last moves";
    // Even an aborted re-simulation leaves the engine player's position where the original run put
    // it.
    EXPECT_EQ(26u, NextToSimulate());

    // Clears the text of the aborted run, so the message found next must come from the second one.
    capture.Clear();
    EXPECT_TRUE(engine->ResimulateAllMoves()) << "without the handler the run completes";
    EXPECT_NE(capture.Text().find("Zooming done after "), std::string::npos) << capture.Text();
}
} // namespace engine_resimulate_test
