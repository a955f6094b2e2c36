#pragma once
// Every surface element of an engine's stock in the stock's own order, field
// by field: what a saved, loaded or replayed stock is compared by.
#include <qnArdevalCore/engine/qnvEngine.h>
#include <qnArdevalCore/stock/NailIteration.h>
#include <qnArdevalCore/stock/qnvSurfaceElementList.h>
#include <qnArdevalCore/stock/qnvWorkpiece.h>

#include <cstdint>
#include <tuple>
#include <vector>

namespace stockelements
{
using Element = std::tuple<float, std::int32_t, float, float, float, std::int32_t, std::int32_t, int, int, int,
                           std::int32_t, std::uint32_t, std::uint32_t>;

class Collector final : public Ardeval::SurfaceElementFunctor
{
public:
    bool operator()(Ardeval::qnvSurfaceElement& e) override
    {
        const Ardeval::qnvVertexData& d = e.vertexData;
        elements.emplace_back(e.height, d.deviation, d.normal[0], d.normal[1], d.normal[2], d.stamp, d.chunkId,
                              d.flag0, d.flag1, d.flag2, d.auxId, e.userValue[0], e.userValue[1]);
        return true;
    }
    std::vector<Element> elements;
};

// Without stamps the move stamps read 0.
inline std::vector<Element> Elements(Ardeval::qnvEngine& engine, bool stamps = true)
{
    Collector collector;
    if (engine.GetWorkpiece() != nullptr)
    {
        // Cuts the intersection structures still hold reach the nails first.
        engine.GetWorkpiece()->FlushPendingCuts();
        Ardeval::NailIteration::Iterate(*engine.GetWorkpiece(), collector);
    }
    if (!stamps)
        for (Element& e : collector.elements)
            std::get<5>(e) = 0;
    return collector.elements;
}
} // namespace stockelements
