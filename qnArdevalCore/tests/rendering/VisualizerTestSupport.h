#pragma once
// A simulation list for the colouring tests: tools with given ids and moves
// with given tools, operations, flags and frames, appended straight to the
// tool and move lists (no additional tool data is needed for colouring).
#include "EngineToolTestSupport.h"

#include <qnArdevalCore/simulation/qnvSimulationList.h>
#include <qnArdevalCore/stock/qnvVertexData.h>
#include <qnArdevalCore/tooltrace/qnvTool.h>
#include <qnArdevalCore/tooltrace/qnvToolMove.h>
#include <qnArdevalCore/tooltrace/qnvToolTrace.h>

#include <cstdint>

namespace visualizertest
{
using Point = cadcam::qnTPoint3d<float>;
using Frame = MATH::Frame<float>;

inline Frame FrameAt(const Point& p, const MATH::Quaternion<float>& q = MATH::Quaternion<float>(1, 0, 0, 0))
{
    return Frame(p, q);
}

// Appends a tool whose public id is id.
inline void AddTool(Ardeval::qnvSimulationList& list, std::int32_t id)
{
    Ardeval::qnvToolPointer tool(new Ardeval::qnvTool(enginetooltest::EndMill(), id, 20));
    tool->id = id;
    list.tools.AppendTool(tool);
}

inline Ardeval::qnvToolMove& AddMove(Ardeval::qnvSimulationList& list, std::int64_t toolIndex,
                                     std::int32_t operation, std::uint32_t flags, const Frame& start,
                                     const Frame& end)
{
    Ardeval::qnvAdditionalMoveParameters parameters;
    parameters.toolIdx = toolIndex;
    parameters.operationId = operation;
    parameters.sequenceNumber = list.moveList.GetMoveCount();
    Ardeval::qnvToolMove& move = list.moveList.AppendMove(Ardeval::qnvGeneralLinearToolTrace(start, end), parameters);
    move.SetFlags(flags);
    return move;
}

inline Ardeval::qnvVertexData Vertex(std::int32_t moveIndex, std::int32_t deviation = -1, std::int32_t chunk = -1,
                                     std::uint8_t collided = 0)
{
    Ardeval::qnvVertexData d;
    d.SetMoveIndex(moveIndex);
    d.deviation = deviation;
    d.chunkId = chunk;
    d.flag0 = collided;
    return d;
}
} // namespace visualizertest
