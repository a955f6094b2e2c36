/*
 * Collects attributes for single vertices and spreads them into the arrays of a triangle group.
 * FillVertexAttributes fills just the fields whose request bits are set and leaves the rest of the
 * record as it was. A computed deviation is written back into the vertex data, so a later call can
 * reuse it. FillTriangleAttributes copies a list of such records into one array for each
 * attribute.
 */
#include <qnArdevalCore/rendering/qnvVertexAttributes.h>

#include <qnArdevalCore/engine/EncodeGougeExcessValue.h>
#include <qnArdevalCore/rendering/qnvGEDistanceProxy.h>
#include <qnArdevalCore/simulation/qnvCompactFloat.h>
#include <qnArdevalCore/simulation/qnvMoveList.h>
#include <qnArdevalCore/stock/qnvVertexData.h>
#include <qnArdevalCore/tooltrace/qnvToolMove.h>

namespace Ardeval
{
void FillVertexAttributes(bool recompute, const float (&position)[3], const float (&normal)[3], qnvVertexData& data,
                          std::uint32_t request, qnvGEDistanceProxy* provider, const qnvMoveList* moves,
                          const GlobalChunkIdLookup* lookup, qnvVertexAttributes& out)
{
    // The stamp holds the move index plus one above its two low bits: 9 gives 9 / 4 - 1 = 1, while
    // 0 to 3 give -1, which means no move.
    const std::int32_t moveIndex = static_cast<std::int32_t>(static_cast<std::uint32_t>(data.stamp) / 4u) - 1;
    const qnvToolMove* move = nullptr;
    if (moves != nullptr && moveIndex >= 0 && moveIndex < moves->GetMoveCount() && (request & 0x36u) != 0)
        move = &moves->GetMoveUnsafe(moveIndex);
    if ((request & 0x01u) != 0)
    {
        // -1 marks a deviation that has not been computed yet; other values are reused unless
        // recompute is set.
        if ((recompute || data.deviation == -1) && provider != nullptr)
        {
            std::int32_t targetId = 0;
            const float deviation =
                provider->GetDeviation(qnvGEDistanceProxy::Point(position[0], position[1], position[2]),
                                       qnvGEDistanceProxy::Point(normal[0], normal[1], normal[2]), moveIndex, targetId);
            EncodeGougeExcessValue(data.deviation, deviation, targetId);
        }
        out.deviation = UnpackCompactFloat(data.deviation >> 7);
    }
    if ((request & 0x32u) != 0)
    {
        // Preset, so that a vertex without a valid move reports -1 in all three; any one of their
        // request bits fills the three together.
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

void FillTriangleAttributes(ArdevalUtil::qnvTriangleAttributeArrays& arrays, std::uint32_t mask,
                            const std::vector<qnvVertexAttributes>& records, ArdevalUtil::qnvTriangleAttributes& out)
{
    // An empty mask asks for no arrays, so the count drops to zero and the loop does not run.
    const std::uint32_t count = mask != 0 ? static_cast<std::uint32_t>(records.size()) : 0u;
    arrays.Reset(mask, count);
    out = arrays.Get();
    for (std::uint32_t n = 0; n < count; ++n)
    {
        const qnvVertexAttributes& r = records[n];
        // A null pointer stands for an array that is not to be filled.
        if (out.attribute0 != nullptr)
            out.attribute0[n] = r.deviation;
        if (out.attribute1 != nullptr)
            out.attribute1[n] = r.operationId;
        if (out.attribute2 != nullptr)
            out.attribute2[n] = r.moveFlag ? 1 : 0;
        if (out.attribute3 != nullptr)
            out.attribute3[n] = r.chunkId;
        if (out.attribute4 != nullptr)
            out.attribute4[n] = r.second;
        if (out.attribute5 != nullptr)
            out.attribute5[n] = r.third;
    }
}
} // namespace Ardeval
