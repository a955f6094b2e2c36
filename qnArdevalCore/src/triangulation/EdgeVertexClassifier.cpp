/*
 * Tells whether two surface vertices belong to the same surface. Colour must match in any case,
 * and the deviation too if its flag is set. After that one criterion decides, the first whose flag
 * is set among operation, attribute, move and tag. The move-based ones find a vertex's move
 * through its stamp.
 */
#include <qnArdevalCore/triangulation/EdgeVertexClassifier.h>

#include <qnArdevalCore/simulation/qnvCompactFloat.h>
#include <qnArdevalCore/simulation/qnvMoveListView.h>
#include <qnArdevalCore/tooltrace/qnvToolMove.h>

#include <cmath>

namespace Ardeval
{
namespace
{
// Gouge/excess values this close are one surface.
constexpr float kSameDeviationTolerance = 0.001f;

const qnvVertexData& DataOf(const qnvNailPoint& p)
{
    // Shared by all vertices without data, so the returned reference stays valid.
    static const qnvVertexData none;
    return p.vertexData != nullptr ? *p.vertexData : none;
}

float Deviation(const qnvNailPoint& p)
{
    return UnpackCompactFloat(DataOf(p).deviation >> 7);
}
} // namespace

bool EdgeVertexClassifier::IsSameSurface(const qnvNailPoint& a, const qnvNailPoint& b) const
{
    if (a.colour != b.colour)
        return false;
    if ((testFlags & kSameDeviation) != 0)
    {
        const double difference = std::fabs(static_cast<double>(Deviation(a)) - static_cast<double>(Deviation(b)));
        if (static_cast<float>(difference) > kSameDeviationTolerance)
            return false;
    }
    // Without a move list the count is zero, so no index passes below and the null pointer is
    // never followed.
    const std::int32_t moveCount = moves != nullptr ? moves->GetLocal().GetMoveList().GetMoveCount() : 0;
    const auto moveOf = [moveCount](const qnvNailPoint& p)
    {
        // The low two bits are dropped and the rest counts from one: stamp 14 gives 3, index 2,
        // and stamp 0 gives -1, no move.
        const std::int32_t index =
            static_cast<std::int32_t>(static_cast<std::uint32_t>(DataOf(p).stamp) >> 2) - 1;
        return index >= 0 && index < moveCount ? index : -1;
    };
    const auto compareMoves = [&](auto&& same)
    {
        const std::int32_t ia = moveOf(a), ib = moveOf(b);
        // Two vertices without a move match each other; one with and one without do not.
        if (ia < 0)
            return ib < 0;
        if (ib < 0)
            return false;
        return same(ia, ib);
    };
    if ((testFlags & kSameOperation) != 0)
        return compareMoves(
            [this](std::int32_t ia, std::int32_t ib)
            {
                return moves->GetMoveCached(ia).GetParameters().operationId ==
                       moves->GetMoveCached(ib).GetParameters().operationId;
            });
    if ((testFlags & kSameAttribute) != 0)
        return compareMoves(
            [this](std::int32_t ia, std::int32_t ib)
            {
                return moves->GetMoveCached(ia).GetParameters().toolIdx ==
                       moves->GetMoveCached(ib).GetParameters().toolIdx;
            });
    if ((testFlags & kSameMove) != 0)
        return compareMoves([](std::int32_t ia, std::int32_t ib) { return ia == ib; });
    if ((testFlags & kSameTag) != 0)
        return DataOf(a).flag0 == DataOf(b).flag0;
    return true;
}
} // namespace Ardeval
