// The nail loop takes the heights of a shape that says so a block at a time
// ahead of the nails, and a fixed normal once per row. A shape whose height
// is not const goes nail by nail and asks its normal per changed nail; all
// must leave every nail and counter alike.
#include "ThreeAxisCutSupport.h"

#include "../../src/qnvSINailLowering.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

namespace nail_block_heights_test
{
using Ardeval::FieldInterleaving;
using Ardeval::FieldScanner;
using Ardeval::qnvSurfaceElement;
using namespace Ardeval::SI;
using namespace sitest;

namespace
{
// A sloped row: below the bottom at one end, and NaN at one column.
float RowHeight(std::int32_t k, float y)
{
    if (k == 70)
        return std::numeric_limits<float>::quiet_NaN();
    return 1.0f + 0.45f * (y - 4.1f) - 0.001f * float(k);
}

struct BlockShape : GivenNormal
{
    static constexpr bool kBlockHeights = true;
    float Height(std::int32_t k, float y) const { return RowHeight(k, y); }
};

// The same heights and normal through a non-const call: nail by nail, the
// normal asked for each nail that changes.
struct PlainShape : GivenNormal
{
    float Height(std::int32_t k, float y) { return RowHeight(k, y); }
};

// A const height without the shape's word: nail by nail, with its fixed normal.
struct FixedShape : GivenNormal
{
    float Height(std::int32_t k, float y) const { return RowHeight(k, y); }
};

static_assert(HasBlockHeights<BlockShape>::value && HasFixedNormal<BlockShape>::value, "blocks, fixed normal");
static_assert(!HasBlockHeights<PlainShape>::value && !HasFixedNormal<PlainShape>::value,
              "a height that may change the shape");
static_assert(!HasBlockHeights<FixedShape>::value && HasFixedNormal<FixedShape>::value, "no word, no blocks");
static_assert(!HasBlockHeights<LevelRow>::value && HasFixedNormal<LevelRow>::value,
              "one height per row has its own road");

// 201 x 201 nails at 0.1, tops rising along both axes so that some nails
// lie below the row and some above it.
std::unique_ptr<Ardeval::qnvFieldWorkpiece> Stock(int interleaving)
{
    using P = Ardeval::qnvFieldWorkpiece::Point;
    auto stock = std::make_unique<Ardeval::qnvFieldWorkpiece>();
    stock->InitializeFromGeometry(Ardeval::qnvInitStockCube(P(0, 0, 0), P(20, 20, 12)), 0.0f,
                                  Ardeval::qnvFieldWorkpiece::Box(), 0.1f, Ardeval::qnvFieldWorkpiece::Box());
    if (interleaving > 1)
        stock->SetInterleaving(std::uint64_t(interleaving), true);
    ShapeStock(*stock, [](double x, double y) { return 4.0 + 0.2 * x + 0.15 * y; });
    return stock;
}

bool SameNails(Ardeval::qnvFieldWorkpiece& a, Ardeval::qnvFieldWorkpiece& b)
{
    const auto& x = a.GetHeightField().GetElements();
    const auto& y = b.GetHeightField().GetElements();
    return x.size() == y.size() && std::memcmp(x.data(), y.data(), x.size() * sizeof(qnvSurfaceElement)) == 0;
}

template <bool S, class Shape> void Lower(FieldScanner& sc, int a, int first, int last)
{
    Shape shape;
    shape.normal[0] = 0.3f;
    shape.normal[1] = -0.2f;
    shape.normal[2] = 0.9f;
    LowerRow<S, true, false>(sc, a, first, last, shape);
}
} // namespace

TEST(NailBlockHeights, BlocksLowerTheNailsAsTheNailByNailLoop)
{
    struct Case
    {
        bool swapped;
        int interleaving, division;
    };
    const Case cases[] = {{true, 1, 0}, {false, 1, 0}, {true, 3, 2}, {false, 3, 1}};
    // Empty, one nail, around one and two blocks, and every column.
    const std::pair<int, int> ranges[] = {{5, 4}, {9, 9}, {0, 62}, {1, 64}, {3, 67}, {10, 137}, {0, 200}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "swapped " << c.swapped << ", division " << c.division << " of "
                                        << c.interleaving);
        auto blocks = Stock(c.interleaving), plain = Stock(c.interleaving), fixed = Stock(c.interleaving);
        const FieldInterleaving interleaving(c.interleaving, c.division);
        FieldScanner sb = ScannerOf(*blocks, c.swapped, interleaving);
        FieldScanner sp = ScannerOf(*plain, c.swapped, interleaving);
        FieldScanner sf = ScannerOf(*fixed, c.swapped, interleaving);
        const int columns = sb.columnCount;
        int a = 0;
        for (const auto& range : ranges)
        {
            SCOPED_TRACE(testing::Message() << "nails " << range.first << ".." << range.second);
            const int last = std::min(range.second, columns - 1);
            if (c.swapped)
            {
                Lower<true, BlockShape>(sb, a, range.first, last);
                Lower<true, PlainShape>(sp, a, range.first, last);
                Lower<true, FixedShape>(sf, a, range.first, last);
            }
            else
            {
                Lower<false, BlockShape>(sb, a, range.first, last);
                Lower<false, PlainShape>(sp, a, range.first, last);
                Lower<false, FixedShape>(sf, a, range.first, last);
            }
            EXPECT_TRUE(SameNails(*blocks, *plain));
            EXPECT_TRUE(SameNails(*fixed, *plain));
            EXPECT_EQ(sp.changedNails, sf.changedNails);
            EXPECT_EQ(sp.visitedNails, sb.visitedNails);
            EXPECT_EQ(sp.changedNails, sb.changedNails);
            a += 5;
        }
        // Some nails changed and some did not.
        EXPECT_GT(sb.changedNails, 50);
        EXPECT_LT(sb.changedNails, sb.visitedNails);
    }
}
} // namespace nail_block_heights_test
