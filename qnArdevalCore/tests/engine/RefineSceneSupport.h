/*
 * Builds a small cutting scene and cuts it directly, as something to hold a refined stock against.
 * A caller makes a stock, derives the sub-volume layout from that stock's scaling, puts a ball
 * tool into a move list and appends zigzag moves. The appended moves name tool index 0, so the
 * tool has to be in the list before they are cut. The cut then runs chosen move indices through
 * the move simulation on the stock itself, while the swept boxes give a move map the region each
 * move can reach. Tool height and box height both use four radii and have to change together.
 */
#pragma once
// What the sub-volume refinement tests and benchmarks share: a box stock of
// the three-direction model, its render sub-volume layout, a snapshot list
// with one ball-end tool and zigzag moves, and a plain move-by-move cut that
// stands apart from the refinement's own re-cut.
#include "EngineToolTestSupport.h"
#include "simulation/ThreeAxisRoadSetup.h"

#include <qnArdevalCore/engine/StockRefineSubVolume.h>
#include <qnArdevalCore/simulation/qnvFieldSubVolumes3d.h>
#include <qnArdevalCore/simulation/qnvMoveSimulation.h>
#include <qnArdevalCore/simulation/qnvSimulationList.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvInitStockGeometry.h>
#include <qnArdevalCore/tooltrace/qnvTool.h>
#include <qnArdevalCore/tooltrace/qnvToolMove.h>
#include <qnArdevalCore/tooltrace/qnvToolTrace.h>

#include <SolidIntersection/Intersectors/qnvNailCallback.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace refinetest
{
using Point = cadcam::qnTPoint3d<float>;

// The second argument of the ball end is four radii, the same height that SweptBallBoxes adds
// above a move. A taller tool would stick out of those boxes.
inline Ardeval::qnvToolPointer BallTool(double radius)
{
    Ardeval::qnvToolPointer tool(new Ardeval::qnvTool(
        enginetooltest::ToolPointer(roadtest::OneFluteTool(enginetooltest::BallEnd(radius, 4 * radius))), 7,
        20));
    tool->behavior.Flute.RemovesMaterial = true;
    return tool;
}

// The cube [0, size]^3 at the spacing, all three nail directions.
inline std::unique_ptr<Ardeval::qnvExtFieldWorkpiece> MakeStock(float size, float spacing)
{
    std::unique_ptr<Ardeval::qnvExtFieldWorkpiece> stock(new Ardeval::qnvExtFieldWorkpiece());
    stock->SetTemporary(true);
    stock->SetDirectionMode(true);
    // Both end faces carry nails: a size of 20 at spacing 0.5 gives 20 / 0.5 + 1 = 41 nails per
    // axis.
    stock->InitializeFromGeometry(Ardeval::qnvInitStockCube(Point(0, 0, 0), Point(size, size, size)), 0.0f,
                                  Ardeval::qnvExtFieldWorkpiece::Box(), spacing,
                                  Ardeval::qnvExtFieldWorkpiece::Box());
    return stock;
}

// The scaling is read from the stock, so the stock must be initialized first. The edge counts nail
// steps, not length: 16 steps at spacing 0.5 put the first inner face at 8.
inline Ardeval::SubVolumeLayout MakeLayout(const Ardeval::qnvExtFieldWorkpiece& stock, std::int32_t edge)
{
    ArdevalUtil::qnFieldCoordinateScaling x, y, z;
    stock.GetFieldScaling(x, y, z);
    return Ardeval::MakeSubVolumeLayout(Ardeval::SubVolumeAxis::Divide(x, edge),
                                        Ardeval::SubVolumeAxis::Divide(y, edge),
                                        Ardeval::SubVolumeAxis::Divide(z, edge));
}

// Passes along x over [x0, x1] at the heights, one pass every `step` in y
// over [y0, y1], each pass split into moves of at most 2 units.
inline void AppendZigzag(Ardeval::qnvSimulationList& list, float x0, float x1, float y0, float y1, float step,
                         float z)
{
    int pass = 0;
    // The 1e-4 keeps a last pass that rounding in the summed y has pushed just past y1. From 6 to
    // 16 by 1.5 the passes lie at 6, 7.5 and so on up to 15, seven in all. The step must be
    // positive for the loop to end.
    for (float y = y0; y <= y1 + 1e-4f; y += step, ++pass)
    {
        const float from = pass % 2 == 0 ? x0 : x1, to = pass % 2 == 0 ? x1 : x0;
        // A pass from 2 to 18 gives ceil(16 / 2) = 8 moves. The lower bound of 1 keeps a pass of
        // no length as one move.
        const int pieces = std::max(1, static_cast<int>(std::ceil(std::fabs(to - from) / 2.0f)));
        for (int k = 0; k < pieces; ++k)
        {
            Ardeval::qnvAdditionalMoveParameters parameters;
            parameters.toolIdx = 0;
            // The count is taken before the append, so it equals the index the new move gets.
            parameters.sequenceNumber = static_cast<std::int32_t>(list.GetMoveCount());
            // Both ends are computed from the whole pass, so rounding does not add up, and piece k
            // ends where the same formula starts piece k + 1.
            const float a = from + (to - from) * k / pieces, b = from + (to - from) * (k + 1) / pieces;
            // The first piece is level; piece k climbs by 0.01 * k, and the next one starts again
            // at z.
            list.AppendMove(Ardeval::qnvGeneralLinearToolTrace(roadtest::At(Point(a, y, z)),
                                                               roadtest::At(Point(b, y, z + 0.01f * k))),
                            parameters);
        }
    }
}

// The tool tolerance is the one CutPlainly uses. For comparable cuts, pass CutPlainly the same
// approximation tolerance of 0.01.
inline Ardeval::StockRefineSubVolume::RecutSettings MakeRecutSettings(Ardeval::qnvExtFieldWorkpiece& stock)
{
    Ardeval::StockRefineSubVolume::RecutSettings s;
    s.toolMinimalTolerance = stock.ScaleByFieldMagnitude(1e-6f);
    s.approximationTolerance = 0.01f;
    return s;
}

// The moves cut one by one on the stock, events ignored.
inline void CutPlainly(Ardeval::qnvExtFieldWorkpiece& stock, Ardeval::qnvSimulationList& list,
                       const std::vector<std::uint64_t>& moves, float approximationTolerance)
{
    namespace ms = Ardeval::qnvMoveSimulation;
    // The stock stays single-threaded after the call.
    stock.SetSingleThreaded(true);
    // One object fills all the callback slots. The context keeps bare pointers to it and to the
    // records, so both are declared in this scope and outlast the loop.
    Ardeval::qnvNailCallbackDoNothing nothing;
    ms::MoveSimulationRecords records;
    ms::Context context;
    context.workpiece = &stock;
    context.toolMinimalTolerance = stock.ScaleByFieldMagnitude(1e-6f);
    context.approximationTolerance = approximationTolerance;
    context.additionalToolData = &list.additionalToolData;
    for (int k = 0; k < 4; ++k)
        context.cutCallbacks[k] = context.collisionCallbacks[k] = context.engagementCallbacks[k] = &nothing;
    context.records = &records;
    ms::Scratch scratch;
    for (const std::uint64_t m : moves)
    {
        const Ardeval::qnvToolMove& move = list.moveList.GetMoveUnsafe(static_cast<std::int32_t>(m));
        // A fresh result for each move, dropped at the end of the pass, while records and scratch
        // carry over from move to move.
        ms::MoveResult result;
        ms::SimulateMove(move, list.tools.GetToolEntryOfMove(move.GetParameters()), context,
                         Ardeval::FieldInterleaving(), scratch, result);
    }
    // Cuts still pending in the records reach the stock here, so this has to follow the last move
    // and come before anyone reads the nails.
    ms::FlushPendingCuts(records, stock, context.intersectionSettings,
                         Ardeval::qnvMoveIntersection::DefaultRoads());
}

// The swept box of a ball-end move, the tool standing 4 radii high.
class SweptBallBoxes final : public Ardeval::qnvSubVolumeMoveMap::BoxSource
{
public:
    // Keeps a reference to the list, which must outlive this object.
    SweptBallBoxes(const Ardeval::qnvSimulationList& list, float radius) : m_list(list), m_radius(radius) {}
    std::uint64_t GetMoveCount() const override { return m_list.GetMoveCount(); }
    bool GetSweptBox(std::uint64_t index, Point& min, Point& max) const override
    {
        const Ardeval::qnvToolTrace& t =
            *m_list.moveList.GetMoveUnsafe(static_cast<std::int32_t>(index)).GetTrace();
        const Point a = t.GetStartFrame().position, b = t.GetEndFrame().position;
        const float r = m_radius;
        // The frame position is the tool's lowest point, so no radius is taken off in z. With
        // radius 2, a move from (2, 6, 12) to (4, 6, 12) gets the box (0, 4, 12) to (6, 8, 20).
        min = Point(std::min(a.x, b.x) - r, std::min(a.y, b.y) - r, std::min(a.z, b.z));
        max = Point(std::max(a.x, b.x) + r, std::max(a.y, b.y) + r, std::max(a.z, b.z) + 4 * r);
        return true;
    }

private:
    const Ardeval::qnvSimulationList& m_list;
    float m_radius;
};

// Indices in list order, which is also the order CutPlainly cuts them in.
inline std::vector<std::uint64_t> AllMoves(const Ardeval::qnvSimulationList& list)
{
    std::vector<std::uint64_t> moves(list.GetMoveCount());
    for (std::uint64_t k = 0; k < moves.size(); ++k)
        moves[k] = k;
    return moves;
}
} // namespace refinetest
