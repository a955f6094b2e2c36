#include <qnArdevalCore/rendering/qnvVertexAttributes.h>

#include <qnArdevalCore/engine/EncodeGougeExcessValue.h>
#include <qnArdevalCore/simulation/qnvCompactFloat.h>
#include <qnArdevalCore/simulation/qnvMoveList.h>
#include <qnArdevalCore/stock/qnvVertexData.h>
#include <qnArdevalCore/tooltrace/qnvToolMove.h>

namespace Ardeval
{
void FillVertexAttributes(bool recompute, const float (&position)[3], const float (&normal)[3], qnvVertexData& data,
                          std::uint32_t request, const qnvDeviationProvider* provider, const qnvMoveList* moves,
                          const GlobalChunkIdLookup* lookup, qnvVertexAttributes& out)
{
    const std::int32_t moveIndex = static_cast<std::int32_t>(static_cast<std::uint32_t>(data.stamp) / 4u) - 1;
    const qnvToolMove* move = nullptr;
    if (moves != nullptr && moveIndex >= 0 && moveIndex < moves->GetMoveCount() && (request & 0x36u) != 0)
        move = &moves->GetMoveUnsafe(moveIndex);
    if ((request & 0x01u) != 0)
    {
        if ((recompute || data.deviation == -1) && provider != nullptr)
        {
            std::int32_t targetId = 0;
            const float deviation = provider->GetDeviation(position, normal, moveIndex, targetId);
            EncodeGougeExcessValue(data.deviation, deviation, targetId);
        }
        out.deviation = UnpackCompactFloat(data.deviation >> 7);
    }
    if ((request & 0x32u) != 0)
    {
        out.operationId = -1;
        out.second = -1;
        out.third = -1;
        if (move != nullptr)
        {
            const qnvAdditionalMoveParameters& p = move->GetParameters();
            out.operationId = p.operationId;
            out.third = static_cast<std::int32_t>(p.moveId);
            out.second = static_cast<std::int32_t>(p.toolIdx);
        }
    }
    if ((request & 0x04u) != 0)
        out.moveFlag = move != nullptr && (move->GetFlags() & 0x2u) != 0 && data.flag0 != 0;
    if ((request & 0x08u) != 0)
        out.chunkId = data.chunkId != -1 && lookup != nullptr
                          ? TranslateLocalChunkIdToGlobal(lookup->localToGlobal, lookup->defaultGlobalId, data.chunkId)
                          : -1;
}
} // namespace Ardeval
