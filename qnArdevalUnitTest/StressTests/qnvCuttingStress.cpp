// The engine cut for a fixed wall-clock time on random tools, stocks and
// moves. Every iteration comes from one seed; the drilling run asserts that
// a rapid retraction along the plunge never collides and records every
// seed that does, the others look for crashes and exceptions.
#include <qnvCuttingStressIterations.h>

#include <qnArdevalCore/engine/qnvEngine.h>
#include <qnArdevalCore/engine/qnvMoveReport.h>

#include <gtest/gtest.h>

namespace Ardeval
{
namespace qnvCuttingStress
{
using ArdevalTesting::IterationCounter;
using ArdevalTesting::ResultList;

TEST(CuttingSTRESS, Random3Plus2)
{
    IterationCounter counter(10);
    counter.SetHours(20);
    qnvEngine engine;
    ResultList results;
    ArdevalTesting::RunStressLoop(counter, 10, [&](std::uint64_t seed) {
        results.clear();
        ArdevalTesting::Random3Plus2Step(engine, results, seed);
    });
}

TEST(CuttingSTRESS, DrillingRetractions)
{
    IterationCounter counter(10);
    counter.SetMinutes(1);
    qnvEngine engine;
    ResultList results;
    ArdevalTesting::RunStressLoop(counter, 10, [&](std::uint64_t seed) {
        results.clear();
        const bool hasCollisions = ArdevalTesting::DrillingStep(engine, results, seed);
        EXPECT_FALSE(hasCollisions) << "seed " << seed;
    });
}

TEST(CuttingSTRESS, WireCutting)
{
    IterationCounter counter(5);
    counter.SetMinutes(1);
    qnvEngine engine;
    ResultList results;
    ArdevalTesting::RunStressLoop(counter, 5, [&](std::uint64_t seed) {
        results.clear();
        ArdevalTesting::WireStep(engine, results, seed);
    });
}
} // namespace qnvCuttingStress
} // namespace Ardeval
