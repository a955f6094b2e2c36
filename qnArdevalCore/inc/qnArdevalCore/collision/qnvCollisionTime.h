#pragma once
// The earliest parameter along one tool motion (linear, circular or
// circular sweep move) at which any element of a tool touches material of
// the stock: 0 when it touches at the start, kNoCollision when it never
// does. Probes are check-only intersections of straight pieces; no nail
// changes. One finder serves one query.
#include <qnArdevalCore/tooltrace/qnvCollisionHandling.h>
#include <qnArdevalCore/tooltrace/qnvToolMove.h>
#include <qnArdevalCore/tooltrace/qnvToolTrace.h>

#include <qnArdevalUtil/qnMove.h>
#include <qnArdevalUtil/qnvCutInterpolator.h>

#include <memory>
#include <vector>

namespace ArdevalUtil
{
class qnvExperimentalSettings;
}

namespace Ardeval
{
class qnvWorkpiece;
class qnvTool;
class qnvAdditionalToolData;

namespace qnvCollisionTime
{
constexpr float kNoCollision = 3e38f;

struct FirstCollisionOptions
{
    // Distance tolerance of the result along the path.
    float tolerance = 0.0f;
    float toolTolerance = 0.0f;
    float cuttingTolerance = 0.0f;
    // A fresh move record of the engine: its spindle bytes tell turning, its
    // number is the move from which the tool data are asked.
    qnvAdditionalMoveParameters move;
};

// A kind of move without interpolator throws
// "Ardeval::qnvCollisionTime::CreateInterpolator::Dispatcher::Visit:
// Unknown toolmove type!".
void CreateInterpolator(const ArdevalUtil::qnMove& move,
                        std::unique_ptr<ArdevalUtil::qnvCutInterpolator>& interpolator);

// The number of equal parts of one narrowing pass over an interval of width
// w at parameter tolerance g: 1 to 5, and 5 whenever g is no positive
// finite number.
int PartsOfPass(float w, float g);

class FirstCollisionFinder
{
public:
    struct Interval
    {
        float lo = 0.0f;
        float hi = 1.0f;
    };

    // The simulation options (the engine parameters' experimental settings)
    // reach every probe as they reach the move simulation's passes; null: none.
    FirstCollisionFinder(qnvWorkpiece& stock, const qnvAdditionalToolData& toolData,
                         const ArdevalUtil::qnvExperimentalSettings* simulationOptions);
    virtual ~FirstCollisionFinder() = default;
    FirstCollisionFinder(const FirstCollisionFinder&) = delete;
    FirstCollisionFinder& operator=(const FirstCollisionFinder&) = delete;

    float FindCollisionTime(const qnvTool& tool, const ArdevalUtil::qnMove& move,
                            const FirstCollisionOptions& options);
    // Keeps the earliest touching part of the interval; false (interval
    // unchanged) when no part touches.
    virtual bool NarrowCollisionInterval(Interval& interval, float g,
                                         const ArdevalUtil::qnvCutInterpolator& interpolator, const qnvTool& tool,
                                         const FirstCollisionOptions& options);
    // Whether any element of the tool touches material along the piece.
    virtual bool SimulateMove(const qnvTool& tool, const qnvGeneralLinearToolTrace& trace,
                              const FirstCollisionOptions& options);
    // Whether the path from t0 to t1 touches: its chord, or for a curved
    // path whose chord strays from it, the chords of its halves in turn.
    bool PartTouches(const qnvTool& tool, const ArdevalUtil::qnvCutInterpolator& interpolator, float t0, float t1,
                     const FirstCollisionOptions& options, int depth);
    static constexpr int kMaxChordSplits = 8;
    // The path in red (found) or green and, when found, the element meshes
    // at the time, into the group "CollisionTimes" layer 3.
    void DrawCollisionTimes(const qnvTool& tool, const ArdevalUtil::qnvCutInterpolator& interpolator, float time);

private:
    qnvWorkpiece& m_stock;
    const qnvAdditionalToolData& m_toolData;
    const ArdevalUtil::qnvExperimentalSettings* m_simulationOptions;
    // Exactly one piece, rewritten by every probe.
    qnvCollisionHandling::LinearizedMove m_pieces;
};
} // namespace qnvCollisionTime
} // namespace Ardeval
