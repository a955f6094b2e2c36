#pragma once
// The per-vertex data a render target may ask for beside the geometry: the
// deviation, the move's operation id and attributes, the move flag and the
// global chunk id. FillVertexAttributes computes the requested ones (bits
// 0x01 deviation, 0x02 operation id, 0x04 move flag, 0x08 chunk id, 0x10 and
// 0x20 the two further move attributes) and leaves the others untouched.
#include <qnArdevalCore/chunks/qnvChunkRecords.h>

#include <qnArdevalUtil/qnvAbstractRenderer.h>

#include <cstdint>
#include <vector>

namespace Ardeval
{
struct qnvVertexData;
class qnvMoveList;
class qnvGEDistanceProxy;

struct qnvVertexAttributes
{
    float deviation = 0.0f;
    std::int32_t operationId = -1;
    bool moveFlag = false;
    std::int32_t chunkId = -1;
    std::int32_t second = -1;
    std::int32_t third = -1;
};

// The move index of a vertex is (stamp / 4) - 1, valid from 0 to below the
// list's size. Bit 0x01 asks the provider (the visualiser's distance proxy,
// when there is one) only when recompute is set or no deviation is stored,
// stores its answer into the vertex data and always decodes the word.
void FillVertexAttributes(bool recompute, const float (&position)[3], const float (&normal)[3], qnvVertexData& data,
                          std::uint32_t request, qnvGEDistanceProxy* provider, const qnvMoveList* moves,
                          const GlobalChunkIdLookup* lookup, qnvVertexAttributes& out);

// The attribute arrays of mask over the records, in their order (count 0
// and no arrays for mask 0); out points into arrays.
void FillTriangleAttributes(ArdevalUtil::qnvTriangleAttributeArrays& arrays, std::uint32_t mask,
                            const std::vector<qnvVertexAttributes>& records, ArdevalUtil::qnvTriangleAttributes& out);
} // namespace Ardeval
