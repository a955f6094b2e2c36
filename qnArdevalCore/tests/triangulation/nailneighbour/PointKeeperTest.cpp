// The point keeper's ids: with the stock's nails indexed, every key gets
// the id a plain first-seen map gives it, whether it lies on a nail's
// place, beside one (another cell at the same place, an index past the
// nail's points) or off the grid.
#include "triangulation/NailNeighbourTestSupport.h"

#include <qnArdevalCore/stock/qnvDexelFieldView.h>
#include <qnArdevalCore/stock/qnvListSurface.h>
#include <qnArdevalCore/triangulation/nailneighbour/qnvNailNeighbourTriangulator.h>

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <tuple>
#include <vector>

namespace point_keeper_test
{
using Ardeval::NailNeighbourTriangulator::Triangulator::NailPointKey;
using Ardeval::NailNeighbourTriangulator::Triangulator::PointKeeper;
using nailneighbourtest::BoxStock;
using nailneighbourtest::Point;

using KeyTuple = std::tuple<std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t>;

// Keys drawn around the stock's nails: on a place, at its place with the
// neighbouring cell, one index past the nail's points, just off the grid,
// and with directions outside 0..2.
std::vector<NailPointKey> DrawKeys(Ardeval::qnvExtFieldWorkpiece& stock, unsigned seed, std::size_t n)
{
    const Ardeval::qnvDexelFieldView views[3] = {Ardeval::qnvDexelFieldView::CreateForNailDir0(stock),
                                                 Ardeval::qnvDexelFieldView::CreateForNailDir1(stock),
                                                 Ardeval::qnvDexelFieldView::CreateForNailDir2(stock)};
    std::mt19937 random(seed);
    std::vector<NailPointKey> keys;
    while (keys.size() < n)
    {
        const int d = int(random() % 3u);
        const std::int32_t first = views[d].first.count, second = views[d].second.count;
        std::int32_t a = std::int32_t(random() % std::uint32_t(first + 2)) - 1;
        std::int32_t b = std::int32_t(random() % std::uint32_t(second + 2)) - 1;
        const Ardeval::qnvSurfaceElementList* nail =
            a >= 0 && b >= 0 && a < first && b < second ? stock.GetSurface(d).GetNail(a, b) : nullptr;
        const std::int32_t size = nail != nullptr ? std::int32_t(nail->size()) : 2;
        std::int32_t index = std::int32_t(random() % std::uint32_t(size + 1));
        std::int32_t along = 3 + std::int32_t(random() % 2u);
        int direction = d;
        switch (random() % 8u)
        {
        case 0:
            index = -1;
            break;
        case 1:
            direction = random() % 2u == 0u ? -1 : 3;
            break;
        default:
            break;
        }
        std::int32_t cell[3] = {a, b, along};
        if (direction >= 0 && direction <= 2)
            Ardeval::qnvNailNeighbours::ToWorldOrder(cell[0], cell[1], cell[2], direction);
        keys.push_back({cell[0], cell[1], cell[2], direction, index});
        // Seen again, mostly soon after.
        if (random() % 3u == 0u)
            keys.push_back(keys[random() % keys.size()]);
    }
    return keys;
}

TEST(NailNeighbourPointKeeper, IndexedNailsGiveTheIdsOfAPlainFirstSeenMap)
{
    auto stock = BoxStock(Point(0, 0, 0), Point(1.2f, 0.9f, 0.7f), 0.1f);
    for (unsigned seed : {1u, 2u, 3u, 4u})
    {
        SCOPED_TRACE("seed " + std::to_string(seed));
        const std::vector<NailPointKey> keys = DrawKeys(*stock, seed, 4000);
        PointKeeper indexed;
        EXPECT_EQ(Ardeval::NailNeighbourTriangulator::Triangulator::CountNailPoints(*stock),
                  indexed.IndexNails(*stock));
        PointKeeper table;
        std::map<KeyTuple, std::int32_t> oracle;
        std::size_t wrong = 0;
        for (const NailPointKey& k : keys)
        {
            const KeyTuple t{k.i, k.j, k.k, k.direction, k.indexOnNail};
            const auto it = oracle.emplace(t, std::int32_t(oracle.size())).first;
            wrong += indexed.FindOrInsert(k) != it->second ? 1u : 0u;
            wrong += table.FindOrInsert(k) != it->second ? 1u : 0u;
        }
        EXPECT_EQ(0u, wrong);
        EXPECT_EQ(std::int32_t(oracle.size()), indexed.GetNumberOfIds());
        EXPECT_EQ(std::int32_t(oracle.size()), table.GetNumberOfIds());
        // Cleared, the keeper starts again from id 0 without its index.
        indexed.Clear();
        EXPECT_EQ(0, indexed.FindOrInsert(keys.back()));
        EXPECT_EQ(1, indexed.GetNumberOfIds());
    }
}
} // namespace point_keeper_test
