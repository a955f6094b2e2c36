#pragma once
// The 3-axis stocks of the cutting benches: boxes `top` high of nails x
// nails at a spacing, one per (spacing, nails), kept between runs, and the
// refill that restores their tops before every run.
#include <qnArdevalCore/stock/qnvFieldWorkpiece.h>

#include <map>
#include <memory>
#include <utility>

namespace benchstock
{
inline Ardeval::qnvFieldWorkpiece& Stock(float spacing, int nails, float top)
{
    using Point = Ardeval::qnvFieldWorkpiece::Point;
    static std::map<std::pair<float, int>, std::unique_ptr<Ardeval::qnvFieldWorkpiece>> stocks;
    std::unique_ptr<Ardeval::qnvFieldWorkpiece>& stock = stocks[{spacing, nails}];
    if (!stock)
    {
        stock = std::make_unique<Ardeval::qnvFieldWorkpiece>();
        const float side = float(nails - 1) * spacing;
        stock->InitializeFromGeometry(Ardeval::qnvInitStockCube(Point(0, 0, 0), Point(side, side, top)), 0.0f,
                                      Ardeval::qnvFieldWorkpiece::Box(), spacing,
                                      Ardeval::qnvFieldWorkpiece::Box());
    }
    return *stock;
}

inline void Refill(Ardeval::qnvFieldWorkpiece& stock, float top)
{
    for (Ardeval::qnvSurfaceElement& e : stock.GetHeightField().GetElements())
    {
        e.height = top;
        e.vertexData = Ardeval::qnvVertexData();
    }
    stock.MarkAllNailsChanged();
}
} // namespace benchstock
