#pragma once
// The per-vertex data a render target may ask for beside the geometry: the
// deviation, the move's operation id and attributes, the move flag and the
// global chunk id. FillVertexAttributes computes the requested ones (bits
// 0x01 deviation, 0x02 operation id, 0x04 move flag, 0x08 chunk id, 0x10 and
// 0x20 the two further move attributes) and leaves the others untouched.
#include <qnArdevalCore/chunks/qnvChunkRecords.h>

#include <cstdint>

namespace Ardeval
{
struct qnvVertexData;
class qnvMoveList;

struct qnvVertexAttributes
{
    float deviation = 0.0f;
    std::int32_t operationId = -1;
    bool moveFlag = false;
    std::int32_t chunkId = -1;
    std::int32_t second = -1;
    std::int32_t third = -1;
};

// The signed distance of a surface point from the targets.
class qnvDeviationProvider
{
public:
    virtual float GetDeviation(const float (&position)[3], const float (&normal)[3], std::int32_t moveIndex,
                               std::int32_t& targetId) const = 0;

protected:
    ~qnvDeviationProvider() = default;
};

// The move index of a vertex is (stamp / 4) - 1, valid from 0 to below the
// list's size. Bit 0x01 asks the provider (when there is one) only when
// recompute is set or no deviation is stored, and always decodes the word.
void FillVertexAttributes(bool recompute, const float (&position)[3], const float (&normal)[3], qnvVertexData& data,
                          std::uint32_t request, const qnvDeviationProvider* provider, const qnvMoveList* moves,
                          const GlobalChunkIdLookup* lookup, qnvVertexAttributes& out);
} // namespace Ardeval
