// Nails that lie exactly on the rim of a flat end's disc, with decimal
// positions that float arithmetic puts a hair outside: the disc is closed,
// whichever interleaving cuts it, and a body scan ending at a disc cannot
// lose its rim nail to both. The discs are checked against integer
// arithmetic on the nail indices (tenths of a millimetre), which knows no
// rounding at all.
#include "ThreeAxisCutSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace three_axis_rim_nails_test
{
using Ardeval::FieldInterleaving;
using sioracle::OracleMove;
using sioracle::ToolShape;
using namespace sitest;

namespace
{
// A disc standing at (cx, cy) tenths of a millimetre with radius r tenths.
struct DiscCase
{
    int cx, cy, r;
};

// Cuts the moves with one intersector per interleave of the table stock.
std::unique_ptr<Ardeval::qnvFieldWorkpiece> CutTable(ToolShape shape, float diameter, int interleaving,
                                                     const std::vector<OracleMove>& moves)
{
    auto stock = MakeTableStock(interleaving);
    for (int k = 0; k < interleaving; ++k)
        RunMoves(*MakeIntersector(shape, *stock, FieldInterleaving(interleaving, k), diameter), moves);
    return stock;
}

bool SameElements(const Ardeval::qnvFieldWorkpiece& a, const Ardeval::qnvFieldWorkpiece& b)
{
    const auto& x = a.GetHeightField().GetElements();
    const auto& y = b.GetHeightField().GetElements();
    return x.size() == y.size() && std::memcmp(x.data(), y.data(), x.size() * sizeof(x[0])) == 0;
}
} // namespace

// A plunge owes its disc and a zero-length move cuts it at its start; the
// rims pass through nails on every side (3-4-5 and 7-24-25 triangles, the
// extreme points on both axes), and the centres sit off the grid's binary
// fractions.
TEST(ThreeAxisRimNails, FlatEndDiscsHoldEveryNailOfTheirRim)
{
    const DiscCase discs[] = {{20, 71, 50}, {103, 96, 50}, {77, 124, 25}, {141, 63, 25}};
    const float z = 8.0f;
    for (const DiscCase& d : discs)
    {
        const double cx = d.cx / 10.0, cy = d.cy / 10.0;
        const std::vector<std::vector<OracleMove>> runs = {{M(cx, cy, 12, cx, cy, z)},
                                                           {M(cx, cy, z, cx, cy, z)}};
        for (std::size_t run = 0; run < runs.size(); ++run)
        {
            SCOPED_TRACE("disc at " + std::to_string(d.cx) + ", " + std::to_string(d.cy) + " r " +
                         std::to_string(d.r) + (run == 0 ? ", plunge" : ", zero length"));
            const auto single = CutTable(ToolShape::FlatEnd, float(d.r) / 5.0f, 1, runs[run]);
            int wrong = 0, rim = 0;
            for (int j = 0; j < kTableNails; ++j)
                for (int i = 0; i < kTableNails; ++i)
                {
                    const int di = i - d.cx, dj = j - d.cy;
                    const int distance = di * di + dj * dj;
                    rim += distance == d.r * d.r;
                    const double expected = distance <= d.r * d.r ? double(z) : Original(i, j);
                    const double h = double(single->GetNailHeight(i, j));
                    if (h != expected && ++wrong <= 3)
                        ADD_FAILURE() << "nail " << i << ", " << j << " at " << di << ", " << dj
                                      << " tenths: " << h << ", expected " << expected;
                }
            EXPECT_EQ(0, wrong);
            EXPECT_GE(rim, 8);
            EXPECT_TRUE(
                SameElements(*single, *CutTable(ToolShape::FlatEnd, float(d.r) / 5.0f, 3, runs[run])));
        }
    }
}

// A falling step-over along Y into a pass from its end: nail (0.6, 2.3) is
// exactly 5 from the joint (2, 7.1), inside the step-over's start disc, so
// the flat end's trailing circle leaves it at the end height. The
// step-over's body ends there and the joint's disc begins there; one of them
// must cut it. The ball (lower down, so that its equator lies in the stock)
// and the torus on the same path against the envelope oracle.
TEST(ThreeAxisRimNails, ABodyEndingAtADiscLeavesNoRimNailBetweenThem)
{
    struct ShapeCase
    {
        ToolShape shape;
        double z;
    };
    const ShapeCase shapes[] = {
        {ToolShape::FlatEnd, 8.36}, {ToolShape::Ball, 4.36}, {ToolShape::Torus, 8.36}};
    for (const ShapeCase& s : shapes)
    {
        SCOPED_TRACE(ShapeName(s.shape));
        const std::vector<OracleMove> moves = {M(2, 6.4, s.z + 0.03, 2, 7.1, s.z),
                                               M(2, 7.1, s.z, 18, 7.1, s.z)};
        const auto single = CutTable(s.shape, 10.0f, 1, moves);
        const double expected = std::min(
            Original(6, 23), sioracle::SequenceEnvelope(ToolFor(s.shape, 10.0f), moves, NailX(6), NailX(23)));
        EXPECT_NEAR(expected, double(single->GetNailHeight(6, 23)), 1e-4);
        if (s.shape == ToolShape::FlatEnd)
        {
            EXPECT_NEAR(8.36, expected, 1e-6);
        }
        EXPECT_TRUE(SameElements(*single, *CutTable(s.shape, 10.0f, 3, moves)));
        EXPECT_TRUE(SameElements(*single, *CutTable(s.shape, 10.0f, 8, moves)));
    }
}
} // namespace three_axis_rim_nails_test
