#pragma once
// Members of the engine whose subsystems are not part of the library yet:
// the engine holds them, hands them out and releases them, nothing more.
#include <cstdint>

class qnIProgressHandlerBase;

namespace Ardeval
{
class qnvWorkpiece;
class qnvExtFieldWorkpiece;

// An operation whose subsystem the library does not have yet fails with
// "Not available in this engine: " and its name.
[[noreturn]] void ThrowNotBuilt(const char* operation);

// The heal of a stock's nails (mode 0: the default heal); the stock is left
// as it is until the diagnostics' heal is part of the library.
void HealStock(qnvExtFieldWorkpiece& stock, std::int32_t mode, qnIProgressHandlerBase* progress);

// Compares the stock with the targets; cleared with the engine's targets.
class qnvTargetComparisonHandler
{
public:
    virtual ~qnvTargetComparisonHandler() = default;
    // Comparison results are stale once the stock changed.
    virtual void Reset() {}
    virtual void ClearResults() {}
};

// The scene output of the drawing.
class qnvOpenGLOutput
{
public:
    virtual ~qnvOpenGLOutput() = default;
};

// The older chunk detection's incremental bookkeeping: it only keeps what
// the engine told it last.
class qnvIncrementalChunkIntegration
{
public:
    virtual ~qnvIncrementalChunkIntegration() = default;
    virtual void SetEnabled(bool enabled, qnvWorkpiece& stock)
    {
        m_enabled = enabled;
        m_stock = &stock;
        ++m_calls;
    }
    // A re-simulation starts the integration over.
    virtual void Reset() { ++m_resets; }
    std::int32_t GetResetCount() const { return m_resets; }
    bool IsEnabled() const { return m_enabled; }
    const qnvWorkpiece* GetStock() const { return m_stock; }
    std::int32_t GetCallCount() const { return m_calls; }

private:
    bool m_enabled = false;
    const qnvWorkpiece* m_stock = nullptr;
    std::int32_t m_calls = 0;
    std::int32_t m_resets = 0;
};
} // namespace Ardeval
