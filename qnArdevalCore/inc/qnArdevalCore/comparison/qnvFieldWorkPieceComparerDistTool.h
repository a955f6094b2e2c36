#pragma once
// The comparer of a 3-axis field stock with the targets, as far as the
// deviation colouring reaches it: one point's deviation. It measures nothing
// yet and answers every point with the no-deviation word.
#include <qnArdevalCore/comparison/qnvWorkpieceComparer.h>

namespace Ardeval
{
class qnvFieldWorkPieceComparerDistTool : public qnvWorkpieceComparer
{
public:
    explicit qnvFieldWorkPieceComparerDistTool(const std::map<std::int32_t, qnvTargetSurface>* targets = nullptr)
        : qnvWorkpieceComparer(targets)
    {
    }

    // The float whose bits are 0x7FFFFFFF: no deviation measured here.
    virtual float GetPointDeviation(qnvWorkpiece& stock, const Point& point, Point& closest, Point& closestNormal,
                                    std::int32_t& targetId);
};
} // namespace Ardeval
