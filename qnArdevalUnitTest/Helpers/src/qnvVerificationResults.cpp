/*
 * Runs the engine's buffered cuts and turns each move report into a VerificationResult. The
 * overload returning a vector starts from an empty one and delegates to the other, which appends
 * behind the entries its caller already holds.
 */
#include <qnvVerificationResults.h>

#include <qnArdevalCore/engine/qnvEngine.h>
#include <qnArdevalCore/engine/qnvMoveReport.h>

namespace Ardeval
{
void SimulateBufferedCuts(qnvEngine& engine, std::vector<VerificationResult>& results)
{
    std::vector<qnvMoveReport> reports;
    engine.SimulateBufferedCuts(reports);
    results.reserve(results.size() + reports.size());
    for (const qnvMoveReport& r : reports)
        results.push_back({r.collisionFlags, r.moveId, r.materialRemoved, r.relativeToolIndex});
}

std::vector<VerificationResult> SimulateBufferedCuts(qnvEngine& engine)
{
    std::vector<VerificationResult> results;
    SimulateBufferedCuts(engine, results);
    return results;
}
} // namespace Ardeval
