#pragma once
// A nail callback that records every call it receives, and stand-in
// attribute addresses for reports (the attributes are only passed on, never
// read, so any distinct addresses serve).
#include "SolidIntersection/Intersectors/qnvNailCallback.h"

#include <cstdint>
#include <vector>

namespace sitest
{
struct NailGroup
{
    float from;
    float to;
    const Ardeval::qnvVertexData* fromAttributes;
    const Ardeval::qnvVertexData* toAttributes;
    std::int32_t kind;
};

struct NailReport
{
    std::int32_t nailA;
    std::int32_t nailB;
    NailGroup first;
    NailGroup second;
};

class NailCallbackRecorder : public Ardeval::qnvAbstractNailCallback
{
public:
    void OnNail(std::int32_t nailA, std::int32_t nailB, float from1, float to1,
                const Ardeval::qnvVertexData* fromAttributes1, const Ardeval::qnvVertexData* toAttributes1,
                std::int32_t kind1, float from2, float to2, const Ardeval::qnvVertexData* fromAttributes2,
                const Ardeval::qnvVertexData* toAttributes2, std::int32_t kind2) override
    {
        reports.push_back({nailA,
                           nailB,
                           {from1, to1, fromAttributes1, toAttributes1, kind1},
                           {from2, to2, fromAttributes2, toAttributes2, kind2}});
    }
    void OnStartMoves(std::uint64_t count) override { startMoves.push_back(count); }
    void OnNewMove(const Ardeval::qnvToolMove&) override { ++newMoves; }
    void SetNailDirection(const Ardeval::qnvCoordinateSelector&) override { ++directions; }

    std::vector<NailReport> reports;
    std::vector<std::uint64_t> startMoves;
    int newMoves = 0;
    int directions = 0;
};

// Distinct addresses that stand for attributes of surface elements.
inline const Ardeval::qnvVertexData* Attributes(int index)
{
    alignas(8) static unsigned char storage[8][64];
    return reinterpret_cast<const Ardeval::qnvVertexData*>(storage[index]);
}
} // namespace sitest
