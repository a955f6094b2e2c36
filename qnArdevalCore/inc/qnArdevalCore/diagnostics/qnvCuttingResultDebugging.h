#pragma once
// With "DebugCuttingResults" on, the engine collects every interval a move
// removes from a nail into one list per nail direction, and after each
// simulation step writes the lists to the engine log, sorted by move, nail
// and interval, and empties them. One object per engine, without a lock of
// its own: the engine fills and logs it under its own lock.
#include <qnArdevalCore/simulation/NailCallbackSet.h>
#include <qnArdevalCore/stock/qnFieldCoordinateScaling.h>

#include <cstdint>
#include <vector>

namespace Ardeval
{
class qnvEngine;

class qnvCuttingResultDebugging
{
public:
    using ResultList = std::vector<qnvCuttingResult>;

    // Enabled, data models 1 and 2 register the Z list and 3 all three; any
    // other throws "Unknown stock-model in qnvCuttingResultDebugging::Register!"
    // before the engine is called. Disabled registers no list, whatever the
    // data model, which stops the collection.
    void Register(qnvEngine& engine, std::int32_t dataModel, bool enabled);

    // With the setting on and some record collected: sorts the lists, writes
    // them as debug lines under the headers "CuttingResultZ:",
    // "CuttingResultY:" and "CuttingResultX:", and empties them. Otherwise
    // the lists stay as they are.
    void LogAndClear();

    // By move, then first and second nail index, then start and end.
    static bool IsBefore(const qnvCuttingResult& a, const qnvCuttingResult& b);

    const ArdevalUtil::qnFieldCoordinateScaling* GetScalings() const { return m_scalings; }
    ResultList& GetResults(int direction) { return direction == 0 ? m_x : direction == 1 ? m_y : m_z; }

private:
    ArdevalUtil::qnFieldCoordinateScaling m_scalings[3];
    ResultList m_x;
    ResultList m_y;
    ResultList m_z;
};
} // namespace Ardeval
