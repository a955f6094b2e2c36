#pragma once
// The views of a conversion for a turning axis and a rotational field over
// the stock's axial grid, for the milling-to-turning tests.
#include "MillTurnStockSupport.h"

#include <qnArdevalCore/turning/qnvConvert3dToRotational.h>
#include <qnArdevalCore/turning/qnvRotationalField.h>

#include <utility>

namespace millturn
{
struct Views
{
    Ardeval::qnvDexelFieldView a, aCross;
    Ardeval::qnvTransposedDexelFieldView b, bCross;
    Ardeval::qnvDexelFieldView p;
    Ardeval::qnvTransposedDexelFieldView pSwapped;
};

inline Views MakeViews(Ardeval::qnvExtFieldWorkpiece& stock, int axis)
{
    using namespace Ardeval;
    return {qnvDexelFieldView::Create(stock.GetSurface((axis + 2) % 3)),
            qnvDexelFieldView::Create(stock.GetSurface((axis + 1) % 3)),
            qnvTransposedDexelFieldView::Create(stock.GetSurface((axis + 1) % 3)),
            qnvTransposedDexelFieldView::Create(stock.GetSurface((axis + 2) % 3)),
            qnvDexelFieldView::Create(stock.GetSurface(axis)),
            qnvTransposedDexelFieldView::Create(stock.GetSurface(axis))};
}

// Radial nails at the stock's positions along the axis, axial nails at
// radii 0, spacing, ... up to `radius`; every nail empty.
inline std::unique_ptr<Ardeval::qnvRotationalField> MakeField(Ardeval::qnvExtFieldWorkpiece& stock, int axis,
                                                              float radius, float spacing)
{
    const ArdevalUtil::qnFieldCoordinateScaling axial = stock.GetFieldScalings()[axis];
    const int count = static_cast<int>(std::lround(radius / spacing)) + 1;
    const ArdevalUtil::qnFieldCoordinateScaling radial(count, spacing, static_cast<float>(count - 1) * spacing, 0.0f);
    auto field = std::make_unique<Ardeval::qnvRotationalField>(axial, 0.0f, radial, 0.0f);
    field->ClearNails();
    return field;
}

// The material intervals of a nail in absolute coordinates.
inline std::vector<std::pair<float, float>> Intervals(const Ardeval::qnvSurfaceElementList& nail, float base)
{
    std::vector<std::pair<float, float>> out;
    for (std::size_t k = 0; k + 1 < nail.size(); k += 2)
        out.emplace_back(base + nail[k].height, base + nail[k + 1].height);
    return out;
}
} // namespace millturn
