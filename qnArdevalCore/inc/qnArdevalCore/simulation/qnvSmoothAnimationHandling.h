#pragma once
// Decides per cut whether render invalidation follows the cuts move by move
// (smooth animation): on while few cuts fall between two drawings. The
// setting SmoothAnimation forces it (1 on, 0 off; negative: decide), a
// non-zero Discrete5x switches it off. Each change of the decision, and the
// first one, makes the stock write its buffered cuts into the nails. One per
// engine, used on the engine's thread.
#include <cstdint>

namespace Ardeval
{
class qnvWorkpiece;

class qnvSmoothAnimationHandling
{
public:
    struct Settings
    {
        std::int32_t smoothAnimation = -1;
        std::int32_t discrete5x = 0;
        std::int32_t maxCuts = 10;
        bool showDebugMessages = false;

        // From the engine settings.
        static Settings FromEngine();
    };

    bool Decide(qnvWorkpiece& stock) { return Decide(stock, Settings::FromEngine()); }
    bool Decide(qnvWorkpiece& stock, const Settings& settings);
    void CountCut() { ++m_cutsSinceDrawing; }
    void OnDraw();
    void Reset();

    std::uint64_t GetCutsSinceDrawing() const { return m_cutsSinceDrawing; }
    std::uint64_t GetCutsPerDrawing() const { return m_cutsPerDrawing; }

private:
    std::uint64_t m_divisor = 1;
    std::uint64_t m_cutsSinceDrawing = 0;
    std::uint64_t m_cutsPerDrawing = 0;
    bool m_known = false;
    bool m_lastDecision = false;
};
} // namespace Ardeval
