/*
 * Compares the stock's own consistency checks with an independent oracle that lists the grid nodes
 * on which crossing nails disagree. The stocks are boxes, left whole, cut at random or damaged by
 * editing one Z nail directly. Cuts applied in all three directions must leave no defect, while a
 * cut in one direction or an edited nail must give exactly the oracle's count. The cell face check
 * runs beside it on a range of cells.
 */
#include "ExtFieldTestSupport.h"
#include "Oracles/NailCrossingOracle.h"

#include <qnArdevalCore/stock/qnvExtFieldConsistency.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvSurfaceElementList.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <random>

namespace ext_field_consistency_test
{
using Ardeval::CheckCellFaceConsistency;
using Ardeval::CountNailDefects;
using Ardeval::qnvCellMap;
using Ardeval::qnvExtFieldWorkpiece;
using Ardeval::qnvInitStockCube;
using Ardeval::qnvSurfaceElementList;
using Box = qnvExtFieldWorkpiece::Box;
using P = qnvExtFieldWorkpiece::Point;

namespace
{
// Lower and upper index per axis, X then Y then Z, reaching past the grid at both ends so that no
// cell is left out.
const std::array<std::int32_t, 6> kEverything = {-5, 1000, -5, 1000, -5, 1000};

std::unique_ptr<qnvExtFieldWorkpiece> BoxStock(bool allDirections = true)
{
    auto stock = std::make_unique<qnvExtFieldWorkpiece>();
    stock->SetDirectionMode(allDirections);
    stock->InitializeFromGeometry(qnvInitStockCube(P(0, 0, 0), P(10, 8, 6)), 0.0f, Box(), 1.0f, Box());
    return stock;
}

// Boxes within the stock, corners at random (never on a node).
void CutRandomBoxes(qnvExtFieldWorkpiece& stock, unsigned seed, int count, bool oneDirectionSometimes)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> x(-1.0f, 11.0f), y(-1.0f, 9.0f), z(-1.0f, 7.0f);
    std::uniform_int_distribution<unsigned> which(0, 5);
    for (int n = 0; n < count; ++n)
    {
        float x0 = x(rng), x1 = x(rng), y0 = y(rng), y1 = y(rng), z0 = z(rng), z1 = z(rng);
        const P lo(std::min(x0, x1), std::min(y0, y1), std::min(z0, z1));
        const P hi(std::max(x0, x1), std::max(y0, y1), std::max(z0, z1));
        // Drawn even when the result is not used, so a seed gives the same boxes with either flag.
        // With the flag set, 0, 1 and 2 give the masks 1, 2 and 4, one direction each, and 3 to 5
        // give 7, all three.
        const unsigned w = which(rng);
        const unsigned mask = oneDirectionSometimes && w < 3 ? 1u << w : 7u;
        stocktest::CutBox(stock, lo, hi, false, mask);
    }
}

// The node index along the axis of a world coordinate's cell.
std::int32_t NodeBelow(const ArdevalUtil::qnFieldCoordinateScaling& axis, float c)
{
    // Floor, not a plain cast: half a spacing below the origin must give -1, where truncation
    // would give 0.
    return std::int32_t(std::floor((c - axis.origin) / axis.spacing));
}

// A box stock and the Z nail (i, j) of it, ready to be broken.
struct BrokenZNail
{
    BrokenZNail(int i, int j) : stock(BoxStock()), surface(stock->GetSurface(2))
    {
        stock->GetFieldScaling(s[0], s[1], s[2]);
        // Untouched nails may be shared between cells; asking for write access gives this cell a
        // private copy, so the damage stays in one nail.
        nail = surface.GetNailForWrite(i, j);
    }
    float World(float height) const { return height + surface.GetBaseOffset(); }

    // Must stay declared before the surface reference, which the constructor binds through it.
    std::unique_ptr<qnvExtFieldWorkpiece> stock;
    Ardeval::qnvListSurface& surface;
    qnvExtFieldWorkpiece::Scaling s[3];
    qnvSurfaceElementList* nail = nullptr;
};

TEST(ExtFieldConsistency, FullBoxIsSoundAndClosed)
{
    const auto stock = BoxStock();
    EXPECT_EQ(0, CountNailDefects(*stock));
    EXPECT_TRUE(oracle::DisagreeingNodes(*stock).empty());
    qnvCellMap cells;
    EXPECT_TRUE(CheckCellFaceConsistency(cells, *stock, kEverything));
    EXPECT_FALSE(cells.empty());
}

TEST(ExtFieldConsistency, ZOnlyStockHasNothingToCross)
{
    EXPECT_EQ(0, CountNailDefects(*BoxStock(false)));
}

TEST(ExtFieldConsistency, DefectCountMatchesEveryCrossing)
{
    struct Case
    {
        unsigned seed;
        int boxes;
        bool oneDirection;
    };
    for (const Case c :
         {Case{1, 6, false}, Case{2, 12, false}, Case{3, 4, true}, Case{4, 10, true}, Case{5, 20, true}})
    {
        SCOPED_TRACE(c.seed);
        const auto stock = BoxStock();
        CutRandomBoxes(*stock, c.seed, c.boxes, c.oneDirection);
        const std::size_t expected = oracle::DisagreeingNodes(*stock).size();
        EXPECT_EQ(std::int32_t(expected), CountNailDefects(*stock));
        if (!c.oneDirection)
        {
            EXPECT_EQ(0u, expected);
            qnvCellMap cells;
            EXPECT_TRUE(CheckCellFaceConsistency(cells, *stock, kEverything));
        }
        else
        {
            // Keeps the comparison above from passing merely because both counts are 0.
            EXPECT_GT(expected, 0u);
        }
    }
}

// The top of one Z nail moved down by three cells: the nodes between old and
// new top disagree, each once although the X and Y nails see them too.
TEST(ExtFieldConsistency, MovedElementCountsEachDisagreeingNodeOnce)
{
    BrokenZNail b(4, 3);
    const auto& stock = b.stock;
    const auto& s = b.s;
    ASSERT_EQ(2u, b.nail->size());
    const float oldTop = b.World(b.nail->back().height);
    b.nail->back().height -= 3.0f * s[2].spacing;
    const float newTop = b.World(b.nail->back().height);
    // Nodes above the new top, up to and including the one below the old top, lose their material.
    // With the tops in cells 7 and 4, say, these are nodes 5, 6 and 7.
    const std::int32_t expected = NodeBelow(s[2], oldTop) - NodeBelow(s[2], newTop);
    ASSERT_EQ(3, expected);
    EXPECT_EQ(expected, CountNailDefects(*stock));
    const auto nodes = oracle::DisagreeingNodes(*stock);
    ASSERT_EQ(std::size_t(expected), nodes.size());
    for (const auto& p : nodes)
    {
        EXPECT_EQ(4, p[0]);
        EXPECT_EQ(3, p[1]);
        EXPECT_GT(p[2], NodeBelow(s[2], newTop));
        EXPECT_LE(p[2], NodeBelow(s[2], oldTop));
    }

    qnvCellMap cells;
    EXPECT_FALSE(CheckCellFaceConsistency(cells, *stock, kEverything));
    // A box whose nails all stay away from the moved one.
    EXPECT_TRUE(CheckCellFaceConsistency(cells, *stock, {7, 12, 6, 10, -1, 9}));
}

// Without its exit the nail is inside from its entry up to the last node.
TEST(ExtFieldConsistency, OddNailIsInsideAboveItsLastElement)
{
    BrokenZNail b(2, 5);
    const auto& stock = b.stock;
    const auto& s = b.s;
    const float top = b.World(b.nail->back().height);
    b.nail->pop_back();
    // The last node has index count - 1. With 9 nodes and the top in cell 6, say, nodes 7 and 8
    // are wrongly inside, so 2 are expected.
    const std::int32_t expected = s[2].count - 1 - NodeBelow(s[2], top);
    ASSERT_GT(expected, 0);
    EXPECT_EQ(expected, CountNailDefects(*stock));
    EXPECT_EQ(std::size_t(expected), oracle::DisagreeingNodes(*stock).size());
}

// A zero-length cut inside one cell leaves both states equal on its edges.
TEST(ExtFieldConsistency, TwoElementsInOneCellKeepTheFaceClosed)
{
    BrokenZNail b(4, 4);
    const auto& stock = b.stock;
    const auto& s = b.s;
    qnvSurfaceElementList* nail = b.nail;
    ASSERT_EQ(2u, nail->size());
    // The middle of cell 3, with the base offset taken off because nail heights are stored
    // relative to it.
    const float mid = s[2].GetCoordinate(3) + 0.5f * s[2].spacing - b.surface.GetBaseOffset();
    // Two copies go in before the exit, which moves to index 3. Their heights then open a gap of
    // 0.2 around the middle, in ascending order, and the nodes at both ends of the cell stay
    // inside the material.
    nail->insert(nail->begin() + 1, 2, (*nail)[0]);
    (*nail)[1].height = mid - 0.1f;
    (*nail)[2].height = mid + 0.1f;
    qnvCellMap cells;
    EXPECT_TRUE(CheckCellFaceConsistency(cells, *stock, kEverything));
    EXPECT_EQ(0, CountNailDefects(*stock));
}
} // namespace
} // namespace ext_field_consistency_test
