/*
 * Holds the on/off flag, chunk count and turning flag for chunk detection around cuts. Enable
 * marks the chunks of the whole stock to get a first count, SetChunkCount replaces that count
 * later, and both read the turning state afresh from the stock.
 */
#include <qnArdevalCore/chunks/qnvIncrementalChunkIntegration.h>

#include <qnArdevalCore/chunks/qnvChunkDetectionImplementation.h>
#include <qnArdevalCore/chunks/qnvChunkDetector.h>
#include <qnArdevalCore/stock/qnvWorkpiece.h>

namespace Ardeval
{
namespace
{
bool IsInTurningMode(qnvWorkpiece& stock)
{
    StockIsInTurningModeVisitor visitor;
    stock.Accept(visitor);
    return visitor.turning;
}
} // namespace

void qnvIncrementalChunkIntegration::Enable(bool flag, qnvWorkpiece& stock)
{
    // Switching off changes the flag alone; the last count and turning state stay readable.
    m_enabled = flag;
    if (!flag)
        return;
    // The merge mode is an argument of the marking call and must be reset before it.
    m_mergeMode = 0;
    m_chunkCount = MarkChunksOfStock(stock, m_mergeMode, true);
    m_turning = IsInTurningMode(stock);
    m_countsBefore.clear();
}

bool qnvIncrementalChunkIntegration::SetChunkCount(qnvWorkpiece& stock, std::int64_t count)
{
    m_chunkCount = count;
    m_turning = IsInTurningMode(stock);
    return m_turning;
}

void qnvIncrementalChunkIntegration::ComputeBeforeCuts(bool, qnvWorkpiece&, qnvSimulationList*, std::int32_t, float)
{
}

void qnvIncrementalChunkIntegration::ComputeAfterCuts(qnvWorkpiece&, HandlerPointer handler, qnvEngine&,
                                                      std::int32_t, qnvChangeTracker*, const qnvParameters*)
{
    ++m_afterCuts;
    // No cut box is recorded before a run, so there is nothing to recount.
    handler.Reset();
}
} // namespace Ardeval
