// The shapes of a move's revolved pieces made once for all divisions: the
// linear road cuts from them exactly as it cuts from the pieces alone, on
// the 3-axis and the three-direction stock, and a pass reads them only for
// the very pieces and the offset they were made for.
#include "simulation/ThreeAxisRoadSetup.h"

#include <qnArdevalCore/simulation/qnvMoveIntersection.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvListSurface.h>
#include <qnArdevalCore/tooltrace/ToolElementProfileData.h>
#include <qnArdevalCore/tooltrace/qnvAdditionalToolData.h>
#include <qnArdevalCore/tooltrace/qnvToolTrace.h>

#include <SolidIntersection/Intersectors/ToolElementUniqueId.h>
#include <SolidIntersection/Intersectors/qnvIntersectionStructure.h>

#include <tools/qnWireSolidDefinition.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace revolved_piece_shapes_test
{
using namespace Ardeval;
namespace mi = Ardeval::qnvMoveIntersection;
using Point = cadcam::qnTPoint3d<float>;

namespace
{
// The stock's side length, used together with kTop and kSpacing by the setups in these tests. The
// coordinates in kCases and the planted boxes further down are chosen against these sizes, so
// changing one can turn a cutting case into a miss.
constexpr float kSize = 10.0f;
constexpr float kTop = 10.0f;
// A power of two, so kSize / kSpacing is exactly 40 in float. Heights truncates that quotient, and
// a spacing that divides less cleanly could lose it the last row and column of nails.
constexpr float kSpacing = 0.25f;

// One tool path over the stock. The path holds the corner points, so n points make n - 1 pieces.
struct PieceCase
{
    const char* name;
    bool ball;
    bool tilted;
    std::vector<Point> path;
    // Whether the pass without shapes must cut the stock. Tests check it so that two stocks nobody
    // touched cannot pass for two equal cuts.
    bool cuts;
};

// The last case runs at z 12, above the top at 10, and covers a pass that must leave the stock
// alone. The plunge starts at z 11 and ends at 8, so its first piece enters the stock on the way.
// Other tests pick cases by index: [0] for its three pieces, [1] for its single descending one.
const PieceCase kCases[] = {
    {"ball level, three pieces",
     true,
     false,
     {Point(1, 5, 8.5f), Point(4, 5, 8.5f), Point(6, 6, 8.5f), Point(9, 6, 8.5f)},
     true},
    {"ball descending", true, false, {Point(2.1f, 2.3f, 9.6f), Point(7.7f, 8.2f, 8.0f)}, true},
    {"ball plunge then along y", true, false, {Point(5, 2, 11), Point(5, 2, 8), Point(5, 8, 8.2f)}, true},
    {"ball tilted", true, true, {Point(2, 4, 8.8f), Point(8, 4.5f, 8.6f)}, true},
    {"flat rising, two pieces",
     false,
     false,
     {Point(1.3f, 2.2f, 8.5f), Point(5, 4, 9), Point(8.1f, 6.7f, 9.7f)},
     true},
    {"flat above the stock", false, false, {Point(2, 2, 12), Point(8, 8, 12)}, false},
};

// Turns the corner points into pieces joined end to end: four points give three pieces, each
// starting in the frame where the one before it ended. The tolerance is only stored with them.
mi::LinearizedMove PiecesOf(const PieceCase& c, float tolerance)
{
    mi::LinearizedMove pieces;
    pieces.tolerance = tolerance;
    // Written as k + 1 < size rather than k < size - 1, since the unsigned subtraction would wrap
    // around for an empty path.
    for (std::size_t k = 0; k + 1 < c.path.size(); ++k)
        pieces.traces.emplace_back(c.tilted ? roadtest::Tilted(c.path[k]) : roadtest::At(c.path[k]),
                                   c.tilted ? roadtest::Tilted(c.path[k + 1]) : roadtest::At(c.path[k + 1]));
    return pieces;
}

// Static solids, so the reference stays valid for whatever setup is built on it, and both stocks
// of a comparison are cut by the very same solid.
const cadcam::qnRevolvedSolidDefinition<double>& SolidOf(bool ball)
{
    static const cadcam::qnRevolvedSolidDefinition<double> ballEnd = enginetooltest::BallEnd(2.0, 10.0);
    static const cadcam::qnRevolvedSolidDefinition<double> flat = enginetooltest::Cylinder(1.5, 0.0, 10.0);
    return ball ? ballEnd : flat;
}

// The move whose pieces these are: the first start to the last end.
qnvGeneralLinearToolTrace MoveOf(const mi::LinearizedMove& pieces)
{
    // Needs at least one piece, since front() and back() are undefined on an empty vector. For a
    // bent path this is the straight chord: the first case gives (1, 5, 8.5) to (9, 6, 8.5), while
    // the cutting follows the pieces.
    return qnvGeneralLinearToolTrace(pieces.traces.front().GetStartFrame(),
                                     pieces.traces.back().GetEndFrame());
}

// One whole pass over a stock with the default roads; null shapes give the reference pass. The
// parameters come by value, so the stock and shapes set here do not stay behind in the caller's
// setup. The shapes must have been built from this same pieces object, or the pass will not read
// them.
mi::Result Cut(qnvWorkpiece& stock, mi::Parameters parameters, const mi::LinearizedMove& pieces,
               const mi::RevolvedPieceShapes* shapes)
{
    parameters.workpiece = &stock;
    parameters.revolvedShapes = shapes;
    const qnvGeneralLinearToolTrace move = MoveOf(pieces);
    const mi::Result r = mi::IntersectMove(move, pieces, parameters, mi::Settings(), mi::DefaultRoads());
    // The nails are compared after this call, so cuts still pending must land first. The result
    // was taken before the flush and still tells what the pass itself reported.
    stock.FlushPendingCuts();
    return r;
}

// Compares all the tests look at in a result: the flags, the changed box and both corners of the
// profile box. A pass that cuts the same nails but reports another box still counts as different.
bool SameResult(const mi::Result& a, const mi::Result& b)
{
    return a.flags == b.flags && a.changedBox == b.changedBox && a.profileBox.min == b.profileBox.min &&
           a.profileBox.max == b.profileBox.max;
}

std::vector<float> Heights(const qnvFieldWorkpiece& stock)
{
    std::vector<float> heights;
    // Both border rows count: 40 steps of spacing make 41 nails a side, 1681 heights in all.
    const int n = int(kSize / kSpacing) + 1;
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i)
            heights.push_back(stock.GetNailHeight(i, j));
    return heights;
}

// Every interval end of every nail of the three directions, with each nail's length.
std::vector<float> ListHeights(const qnvExtFieldWorkpiece& stock)
{
    std::vector<float> heights;
    for (int d = 0; d < 3; ++d)
    {
        const qnvListSurface& surface = stock.GetSurface(d);
        for (int j = 0; j < surface.GetCountV(); ++j)
            for (int i = 0; i < surface.GetCountU(); ++i)
            {
                const qnvSurfaceElementList* nail = surface.GetNail(i, j);
                // A missing nail counts as an empty one, so two stocks that differ only in that
                // compare equal.
                const std::size_t n = nail != nullptr ? nail->size() : 0u;
                // The count keeps the flat list unambiguous. Without it nails holding {1, 2} and
                // {3} would read the same as nails holding {1} and {2, 3}; with it they give 2 1 2
                // 1 3 and 1 1 2 2 3.
                heights.push_back(float(n));
                for (std::size_t k = 0; k < n; ++k)
                    heights.push_back((*nail)[k].height);
            }
    }
    return heights;
}

// Stricter than comparing floats: -0 and +0 differ here, and a NaN equals a NaN of the same bits.
// The sizes are compared first, so memcmp never reads past the shorter list.
bool SameBits(const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

// Two stocks of one kind side by side, one cut from the shapes, one without.
struct ThreeAxisPair
{
    // Both setups get the same arguments, so any difference between the stocks afterwards comes
    // from the cutting.
    explicit ThreeAxisPair(bool ball)
        : shaped(SolidOf(ball), kSize, kTop, kSpacing), plain(SolidOf(ball), kSize, kTop, kSpacing)
    {
    }
    roadtest::ThreeAxisRoadSetup shaped, plain;
};
} // namespace

TEST(RevolvedPieceShapes, TheLinearRoadCutsFromThemAsFromThePiecesAlone)
{
    for (const PieceCase& c : kCases)
        for (const float offset : {0.0f, 0.3f})
        {
            SCOPED_TRACE(c.name);
            SCOPED_TRACE(offset);
            ThreeAxisPair pair(c.ball);
            // The pass must run at the offset the shapes are built for below. With another one it
            // would ignore them, and the test would compare two plain passes.
            pair.shaped.parameters.offset = pair.plain.parameters.offset = offset;
            const mi::LinearizedMove pieces = PiecesOf(c, 0.001f);
            mi::RevolvedPieceShapes shapes;
            ASSERT_TRUE(mi::BuildRevolvedPieceShapes(pieces, *pair.shaped.parameters.toolElement,
                                                     pair.shaped.data, offset, shapes));
            // One shape per piece, matched by position.
            ASSERT_EQ(pieces.traces.size(), shapes.shapes.size());
            const mi::Result withShapes = Cut(pair.shaped.stock, pair.shaped.parameters, pieces, &shapes);
            const mi::Result without = Cut(pair.plain.stock, pair.plain.parameters, pieces, nullptr);
            // Checked on the plain pass, so that the reference is known to be right before the
            // shaped pass is measured against it.
            EXPECT_EQ(c.cuts, (without.flags & mi::Result::kIntersected) != 0);
            EXPECT_TRUE(SameResult(withShapes, without));
            EXPECT_TRUE(SameBits(Heights(pair.shaped.stock), Heights(pair.plain.stock)));
        }
}

TEST(RevolvedPieceShapes, TheThreeDirectionRoadCutsFromThemAsFromThePiecesAlone)
{
    for (const PieceCase& c : kCases)
    {
        SCOPED_TRACE(c.name);
        roadtest::ExtFieldRoadSetup shaped(SolidOf(c.ball), kSize, kTop, kSpacing, true);
        roadtest::ExtFieldRoadSetup plain(SolidOf(c.ball), kSize, kTop, kSpacing, true);
        const mi::LinearizedMove pieces = PiecesOf(c, 0.001f);
        mi::RevolvedPieceShapes shapes;
        ASSERT_TRUE(
            mi::BuildRevolvedPieceShapes(pieces, *shaped.parameters.toolElement, shaped.data, 0.0f, shapes));
        const mi::Result withShapes = Cut(shaped.stock, shaped.parameters, pieces, &shapes);
        const mi::Result without = Cut(plain.stock, plain.parameters, pieces, nullptr);
        // This stock may keep a cut buffered until its flush.
        EXPECT_EQ(c.cuts, (without.flags & (mi::Result::kIntersected | mi::Result::kBuffered)) != 0);
        EXPECT_TRUE(SameResult(withShapes, without));
        // An untouched stock of the same make. The buffered flag alone does not prove that a nail
        // changed, so the plain stock is compared with this one after the flush.
        const roadtest::ExtFieldRoadSetup fresh(SolidOf(c.ball), kSize, kTop, kSpacing, true);
        // Holds both ways: a cutting case must differ from the fresh stock, and the case above the
        // stock must leave it bit for bit as it was.
        EXPECT_EQ(c.cuts, !SameBits(ListHeights(plain.stock), ListHeights(fresh.stock)));
        EXPECT_TRUE(SameBits(ListHeights(shaped.stock), ListHeights(plain.stock)));
    }
}

// Shapes planted far from the stock make the pass skip every piece, but only
// where they are read: for their own pieces at their own offset.
TEST(RevolvedPieceShapes, APassReadsThemOnlyForTheirPiecesAndOffset)
{
    const PieceCase& c = kCases[0];
    const mi::LinearizedMove pieces = PiecesOf(c, 0.001f);
    // Equal in value but at another address. The shapes belong to the pieces object they were
    // built from, so equal contents are not enough for them to be read.
    const mi::LinearizedMove copy = pieces;
    struct ReadCase
    {
        const char* name;
        const mi::LinearizedMove* cut;
        float offset;
        // Whether the pass is expected to take the planted boxes instead of working from the
        // pieces.
        bool read;
    };
    // Only the first row matches in both pieces and offset. The -0 row shows that the offset is
    // matched more strictly than by ==, under which -0 equals 0.
    const ReadCase cases[] = {
        {"their pieces and offset", &pieces, 0.0f, true},
        {"another offset", &pieces, 0.25f, false},
        {"negative zero offset", &pieces, -0.0f, false},
        {"equal pieces elsewhere", &copy, 0.0f, false},
    };
    for (const ReadCase& rc : cases)
    {
        SCOPED_TRACE(rc.name);
        ThreeAxisPair pair(c.ball);
        mi::RevolvedPieceShapes planted;
        // Always built for pieces at offset 0, whatever the row cuts, so the row alone decides
        // whether they match.
        ASSERT_TRUE(mi::BuildRevolvedPieceShapes(pieces, *pair.shaped.parameters.toolElement,
                                                 pair.shaped.data, 0.0f, planted));
        for (mi::RevolvedPieceShape& shape : planted.shapes)
        {
            // The stock spans 10 a side, so a box from 50 to 51 cannot touch it. A pass that
            // believes the box drops a piece that really cuts, which makes the reading visible.
            shape.box.min = Point(50, 50, 50);
            shape.box.max = Point(51, 51, 51);
        }
        pair.shaped.parameters.offset = pair.plain.parameters.offset = rc.offset;
        const mi::Result withShapes = Cut(pair.shaped.stock, pair.shaped.parameters, *rc.cut, &planted);
        const mi::Result without = Cut(pair.plain.stock, pair.plain.parameters, *rc.cut, nullptr);
        // The real pieces do cut in each row, so zero flags from the shaped pass can only come
        // from the planted boxes.
        EXPECT_NE(0u, without.flags & mi::Result::kIntersected);
        if (rc.read)
        {
            // Skipping all pieces leaves a result as if nothing had run: no flags, and a changed
            // box that never received a point.
            EXPECT_EQ(0u, withShapes.flags);
            EXPECT_FALSE(withShapes.changedBox.IsInitialized());
        }
        else
        {
            EXPECT_TRUE(SameResult(withShapes, without));
            EXPECT_TRUE(SameBits(Heights(pair.shaped.stock), Heights(pair.plain.stock)));
        }
    }
}

// What the shapes carry of the stock is read for that stock alone: an extent
// planted a hundred thousand times too large snaps the piece's end onto its
// start there, and nowhere else.
TEST(RevolvedPieceShapes, WhatTheyCarryOfTheStockIsReadOnlyForThatStock)
{
    const PieceCase& c = kCases[1];
    const mi::LinearizedMove pieces = PiecesOf(c, 0.001f);
    // Same make and size as the stock being cut, but another object: only its address can tell the
    // two apart.
    ThreeAxisPair elsewhere(c.ball);
    struct StockCase
    {
        const char* name;
        // Index into the stocks array built in the loop.
        int stock; // 0 the cut one, 1 another, 2 none
        bool read;
    };
    const StockCase cases[] = {{"their stock", 0, true}, {"another stock", 1, false}, {"no stock", 2, false}};
    for (const StockCase& sc : cases)
    {
        SCOPED_TRACE(sc.name);
        ThreeAxisPair pair(c.ball);
        mi::RevolvedPieceShapes planted;
        ASSERT_TRUE(mi::BuildRevolvedPieceShapes(pieces, *pair.shaped.parameters.toolElement,
                                                 pair.shaped.data, 0.0f, planted));
        // Building the shapes ties them to no stock. The stock and the two values taken from it,
        // noneFar and stockExtent, are for the caller to fill in.
        EXPECT_EQ(nullptr, planted.stock);
        const qnvWorkpiece* stocks[] = {&pair.shaped.stock, &elsewhere.shaped.stock, nullptr};
        planted.stock = stocks[sc.stock];
        // Taken from the stock being cut in each row, as is the extent below, so the rows differ
        // in nothing but the stock pointer.
        planted.noneFar = mi::NoPieceFar(pair.shaped.stock, pieces);
        EXPECT_TRUE(planted.noneFar);
        // The snap tolerance grows with the extent. The piece is about 8.3 long, from (2.1, 2.3,
        // 9.6) to (7.7, 8.2, 8), and the planted extent has to push the tolerance beyond that for
        // its end to fall onto its start.
        planted.stockExtent = 1e5f * pair.shaped.stock.GetLargestExtent();
        const mi::Result withShapes = Cut(pair.shaped.stock, pair.shaped.parameters, pieces, &planted);
        const mi::Result without = Cut(pair.plain.stock, pair.plain.parameters, pieces, nullptr);
        EXPECT_NE(0u, without.flags & mi::Result::kIntersected);
        // Even the collapsed piece cuts, since its start at z 9.6 lies below the top at 10. The
        // flags therefore cannot tell whether the extent was read; only the heights can.
        EXPECT_NE(0u, withShapes.flags & mi::Result::kIntersected);
        // Equal heights exactly when the planted extent was ignored.
        EXPECT_EQ(!sc.read, SameBits(Heights(pair.shaped.stock), Heights(pair.plain.stock)));
    }
}

// A piece many stock sizes away is far; the pieces of the cases are not.
TEST(RevolvedPieceShapes, NoPieceFarOnlyWithoutAFarEnd)
{
    roadtest::ThreeAxisRoadSetup setup(SolidOf(true), kSize, kTop, kSpacing);
    for (const PieceCase& c : kCases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(mi::NoPieceFar(setup.stock, PiecesOf(c, 0.001f)));
    }
    // A copy, so the shared case stays as it is. Only the last point moves, which leaves the first
    // two pieces near and makes a single far end decide the answer.
    PieceCase far = kCases[0];
    far.path.back() = Point(1e6f, 6, 8.5f);
    EXPECT_FALSE(mi::NoPieceFar(setup.stock, PiecesOf(far, 0.001f)));
    // Puts x back to 9, so this time z alone is far, and on the negative side.
    far.path.back() = Point(9, 6, -1e6f);
    EXPECT_FALSE(mi::NoPieceFar(setup.stock, PiecesOf(far, 0.001f)));
}

TEST(RevolvedPieceShapes, NoneForAnElementWithoutRevolvedData)
{
    roadtest::ThreeAxisRoadSetup setup(SolidOf(true), kSize, kTop, kSpacing);
    const mi::LinearizedMove pieces = PiecesOf(kCases[0], 0.001f);
    mi::RevolvedPieceShapes shapes;
    // Filled once first, so that the failing call below has something to clear away.
    ASSERT_TRUE(
        mi::BuildRevolvedPieceShapes(pieces, *setup.parameters.toolElement, setup.data, 0.0f, shapes));
    // Tool data nothing was precomputed into, so it has no profile for the element.
    const qnvAdditionalToolData empty;
    EXPECT_FALSE(mi::BuildRevolvedPieceShapes(pieces, *setup.parameters.toolElement, empty, 0.0f, shapes));
    // A failed build must also drop what an earlier one left. Otherwise a later pass could still
    // match the old pieces and cut from shapes that were refused.
    EXPECT_EQ(nullptr, shapes.pieces);
    EXPECT_TRUE(shapes.shapes.empty());
}

// The kinds found once per move: a revolved solid, the 3-axis stock, a move
// that is no thread or grinding cut; each only for the very object it names.
TEST(KnownKinds, FoundForARevolvedSolidTheThreeAxisStockAndAPlainMove)
{
    const PieceCase& c = kCases[0];
    const mi::LinearizedMove pieces = PiecesOf(c, 0.001f);
    const qnvGeneralLinearToolTrace move = MoveOf(pieces);
    roadtest::ThreeAxisRoadSetup field(SolidOf(true), kSize, kTop, kSpacing);
    roadtest::ExtFieldRoadSetup three(SolidOf(true), kSize, kTop, kSpacing, false);
    const cadcam::qnWireSolidDefinition<double> wire(1.0, 5.0, enginetooltest::kMm, 0);
    struct KindCase
    {
        const char* name;
        // A copy per row, since SetKnownKinds and ForgetKnownKinds write into it.
        mi::Parameters parameters;
        const cadcam::qnSolidDefinition<double>* solid;
        bool revolved;
        bool threeAxis;
    };
    // Each kind is found on its own: the wire and the missing solid lose the revolved kind but
    // keep the 3-axis stock, and the three-direction stock loses only the stock kind.
    KindCase cases[] = {
        {"revolved on the 3-axis stock", field.parameters, field.parameters.solid, true, true},
        {"revolved on the three-direction stock", three.parameters, three.parameters.solid, true, false},
        {"a wire", field.parameters, &wire, false, true},
        {"no solid", field.parameters, nullptr, false, true},
    };
    for (KindCase& k : cases)
    {
        SCOPED_TRACE(k.name);
        k.parameters.solid = k.solid;
        mi::SetKnownKinds(k.parameters, move);
        // Compares addresses: what is remembered must be the solid of these parameters itself, as
        // a pass uses the kind only for that object.
        EXPECT_EQ(k.revolved ? k.solid : nullptr, k.parameters.revolvedSolid);
        EXPECT_EQ(k.threeAxis ? &field.stock : nullptr, k.parameters.threeAxisStock);
        EXPECT_EQ(&move, k.parameters.plainMove);
        // Must clear all three, or parameters reused for another solid, stock or move would carry
        // stale pointers.
        mi::ForgetKnownKinds(k.parameters);
        EXPECT_EQ(nullptr, k.parameters.revolvedSolid);
        EXPECT_EQ(nullptr, k.parameters.threeAxisStock);
        EXPECT_EQ(nullptr, k.parameters.plainMove);
    }
}

namespace
{
// Global because the road is a plain function with nowhere to keep a count. Not atomic, so it
// suits only passes run on one thread, and it must be reset before each counted pass.
int g_revolvedCalls = 0;
// Counts the call and hands the piece on unchanged, so the cut can still be compared with the
// others bit for bit.
mi::Result CountedRevolved(const mi::LinearizedToolTraceSegment& piece, const qnvToolTrace& move,
                           const mi::Parameters& parameters)
{
    ++g_revolvedCalls;
    return mi::IntersectMove_Revolved(piece, move, parameters);
}
} // namespace

// With the kinds known the linear road cuts every piece as without them, on
// both stocks; a road table of its own is still asked for every piece, and
// kinds found for another move are not read.
TEST(KnownKinds, TheLinearRoadCutsWithThemAsWithout)
{
    mi::Roads counted = mi::DefaultRoads();
    counted.revolved = CountedRevolved;
    for (const PieceCase& c : kCases)
        for (const bool threeAxis : {true, false})
        {
            SCOPED_TRACE(c.name);
            SCOPED_TRACE(threeAxis);
            const mi::LinearizedMove pieces = PiecesOf(c, 0.001f);
            const qnvGeneralLinearToolTrace move = MoveOf(pieces);
            // The same values as move at another address: kinds found for it name this object and
            // must not be taken for those of move.
            const qnvGeneralLinearToolTrace other = MoveOf(pieces);
            // Like Cut above, but with the known kinds optional and the roads chosen by the
            // caller. The lambda always cuts along move; known only says for which move the kinds
            // were looked up.
            const auto cut = [&](qnvWorkpiece& stock, mi::Parameters parameters, const qnvToolTrace* known,
                                 const mi::Roads& roads)
            {
                // Comes before SetKnownKinds, which learns the stock from the parameters.
                parameters.workpiece = &stock;
                if (known != nullptr)
                    mi::SetKnownKinds(parameters, *known);
                const mi::Result r = mi::IntersectMove(move, pieces, parameters, mi::Settings(), roads);
                stock.FlushPendingCuts();
                return r;
            };
            if (threeAxis)
            {
                ThreeAxisPair pair(c.ball);
                // A cut changes the stock for good, so each of the four passes needs one of its
                // own: kinds known, none known, own road table, and kinds of another move.
                roadtest::ThreeAxisRoadSetup third(SolidOf(c.ball), kSize, kTop, kSpacing);
                roadtest::ThreeAxisRoadSetup fourth(SolidOf(c.ball), kSize, kTop, kSpacing);
                const mi::Result known =
                    cut(pair.shaped.stock, pair.shaped.parameters, &move, mi::DefaultRoads());
                const mi::Result without =
                    cut(pair.plain.stock, pair.plain.parameters, nullptr, mi::DefaultRoads());
                g_revolvedCalls = 0;
                const mi::Result own = cut(third.stock, third.parameters, &move, counted);
                // One call per piece, three for the first case. The count holds for the path above
                // the stock too, so knowing the kinds must not let the pass go around a caller's
                // own road.
                EXPECT_EQ(int(pieces.traces.size()), g_revolvedCalls);
                const mi::Result elsewhere = cut(fourth.stock, fourth.parameters, &other, mi::DefaultRoads());
                EXPECT_EQ(c.cuts, (without.flags & mi::Result::kIntersected) != 0);
                for (const mi::Result* r : {&known, &own, &elsewhere})
                    EXPECT_TRUE(SameResult(*r, without));
                for (const qnvFieldWorkpiece* stock : {&pair.shaped.stock, &third.stock, &fourth.stock})
                    EXPECT_TRUE(SameBits(Heights(*stock), Heights(pair.plain.stock)));
            }
            else
            {
                roadtest::ExtFieldRoadSetup shaped(SolidOf(c.ball), kSize, kTop, kSpacing, true);
                roadtest::ExtFieldRoadSetup plain(SolidOf(c.ball), kSize, kTop, kSpacing, true);
                const mi::Result known = cut(shaped.stock, shaped.parameters, &move, mi::DefaultRoads());
                const mi::Result without = cut(plain.stock, plain.parameters, nullptr, mi::DefaultRoads());
                // Here the revolved solid and the plain move are known but the 3-axis stock is
                // not, so the pass runs with only part of the kinds.
                EXPECT_TRUE(SameResult(known, without));
                EXPECT_TRUE(SameBits(ListHeights(shaped.stock), ListHeights(plain.stock)));
            }
        }
}

// The own snap and the box's nails made once per move for all divisions: a
// run of moves cuts from them as from the pieces alone, whatever the
// element's joint holds (an exact continuation, a start within the
// tolerance, -0 against +0, a tilted axis), on one division and on two.
TEST(RevolvedPieceShapes, ARunOfMovesCutsFromTheirOwnSnapAndNailsAsWithout)
{
    struct Move
    {
        Point from, to;
        bool tilted;
    };
    // 1.2e-4. The third move starts 0.3 of it, 3.6e-5, beyond x = 4: a different float from the
    // previous end, yet well within the tolerance.
    const float tol = 1e-5f * 12.0f;
    // Order matters, since each start is met by the joint the previous move left. The second
    // continues exactly, the third starts slightly off, the fourth starts at -0 after an end at
    // +0, and the fifth at +0 after -0 with the axis now tilted. The sixth continues with the
    // tilt, and the last goes back upright and straight down.
    const Move run[] = {
        {Point(1, 5, 8.5f), Point(4, 5, 8.5f), false},
        {Point(4, 5, 8.5f), Point(4, 8, 8.6f), false},
        {Point(4 + 0.3f * tol, 8, 8.6f), Point(0, 8, 8.6f), false},
        {Point(-0.0f, 8, 8.6f), Point(-0.0f, 2, 8.4f), false},
        {Point(0, 2, 8.4f), Point(6, 2.5f, 8.4f), true},
        {Point(6, 2.5f, 8.4f), Point(9, 7, 8.2f), true},
        {Point(9, 7, 8.2f), Point(9, 7, 8.0f), false},
    };
    for (const bool ball : {true, false})
        for (const std::int32_t divisions : {1, 2})
        {
            SCOPED_TRACE(ball ? "ball" : "flat");
            SCOPED_TRACE(divisions);
            // Made once for the whole run, so the stocks and their joints carry over from move to
            // move.
            ThreeAxisPair pair(ball);
            int cuts = 0;
            if (divisions > 1)
            {
                pair.shaped.stock.SetInterleaving(std::uint64_t(divisions), true);
                pair.plain.stock.SetInterleaving(std::uint64_t(divisions), true);
            }
            for (const Move& m : run)
                for (std::int32_t d = 0; d < divisions; ++d)
                {
                    mi::LinearizedMove pieces;
                    pieces.tolerance = 0.001f;
                    pieces.traces.emplace_back(m.tilted ? roadtest::Tilted(m.from) : roadtest::At(m.from),
                                               m.tilted ? roadtest::Tilted(m.to) : roadtest::At(m.to));
                    mi::RevolvedPieceShapes shapes;
                    ASSERT_TRUE(mi::BuildRevolvedPieceShapes(pieces, *pair.shaped.parameters.toolElement,
                                                             pair.shaped.data, 0.0f, shapes));
                    // Building left the stock unset. Without these values and the call below, the
                    // pass would have no snap or nails of this stock to use.
                    shapes.stock = &pair.shaped.stock;
                    shapes.noneFar = mi::NoPieceFar(pair.shaped.stock, pieces);
                    shapes.stockExtent = pair.shaped.stock.GetLargestExtent();
                    mi::SnapPieceShapes(shapes, pair.shaped.stock);
                    // Makes sure there is something prepared to read; otherwise the comparison
                    // below could pass without ever using it.
                    ASSERT_TRUE(shapes.shapes[0].ownMade);
                    ASSERT_EQ(&pair.shaped.stock, shapes.shapes[0].nailsStock);
                    const FieldInterleaving interleaving(divisions, d);
                    // Both sides must cut the same division, or different nails would be compared.
                    pair.shaped.parameters.interleaving = pair.plain.parameters.interleaving = interleaving;
                    const mi::Result withShapes =
                        Cut(pair.shaped.stock, pair.shaped.parameters, pieces, &shapes);
                    const mi::Result without = Cut(pair.plain.stock, pair.plain.parameters, pieces, nullptr);
                    EXPECT_TRUE(SameResult(withShapes, without));
                    cuts += (without.flags & mi::Result::kIntersected) != 0;
                    // The joints are filed under the two halves of the element's unique id. The
                    // same key serves both stocks, and the lookup goes to the structures of the
                    // division just cut.
                    const std::uint64_t id = pair.shaped.parameters.toolElement->GetElementId();
                    const ToolElementUniqueId unique = ToolElementUniqueId::FromElementId(id);
                    const TraceJointMap::Key joint{unique.first, unique.second};
                    const TraceJointMap::Joint* a = pair.shaped.stock.GetFieldStructures()
                                                        .Get(interleaving)
                                                        .GetTraceJointMap()
                                                        .Find(joint);
                    const TraceJointMap::Joint* b = pair.plain.stock.GetFieldStructures()
                                                        .Get(interleaving)
                                                        .GetTraceJointMap()
                                                        .Find(joint);
                    // A joint may be absent, but then on both sides: a shaped pass that leaves out
                    // or adds one would make the next move start differently.
                    ASSERT_EQ(a == nullptr, b == nullptr);
                    if (a != nullptr)
                    {
                        // Raw bytes, so a joint holding -0 where the plain one holds +0 is caught,
                        // although == would call them equal.
                        EXPECT_EQ(0, std::memcmp(a->position, b->position, sizeof a->position));
                        EXPECT_EQ(0, std::memcmp(a->axis, b->axis, sizeof a->axis));
                    }
                }
            // Guards against a run that mostly misses: of the 7 moves on two divisions, 14 passes,
            // at least 10 must cut.
            EXPECT_GE(cuts, divisions * 5);
            EXPECT_TRUE(SameBits(Heights(pair.shaped.stock), Heights(pair.plain.stock)));
        }
}

namespace
{
// A one-flute tool whose flute sits `shift` along the axis.
enginetooltest::GenericPointer ShiftedFluteTool(const cadcam::qnRevolvedSolidDefinition<double>& solid,
                                                double shift)
{
    using namespace enginetooltest;
    // Only lists[0] gets a part; the other three stay empty but are still passed, and the filled
    // one goes last.
    PartsList lists[4];
    lists[0].emplace_back(PartOf<cadcam::qnCuttingPartDefinition<double>>(solid), Translation(0, 0, shift));
    return GenericPointer(new cadcam::qnGenericTool(lists[3], lists[2], lists[1], lists[0], kMm));
}

// Coordinates where the box's steps could differ: signed zeros, the
// smallest magnitudes, overflow, a NaN, and ordinary ones.
float Coordinate(std::uint32_t& state)
{
    static const float kSpecial[] = {0.0f, -0.0f,  1e-40f, -1e-40f, 1e-30f, 3.5f,     -2.25f,
                                     1e6f, -7e5f,  3e38f,  -3e38f,  1e-3f,  INFINITY, -INFINITY,
                                     NAN,  0.125f, -1e-7f, 9.75f,   1e20f,  -0.5f};
    // A linear congruential step; the unsigned arithmetic wraps by definition. The sequence
    // depends only on the seed, so a failing round can be run again.
    state = state * 1664525u + 1013904223u;
    // The low bits of such a generator repeat after short periods, so they are dropped before the
    // value is used.
    const std::uint32_t pick = state >> 8;
    // About one draw in three is a special value: pick 21 gives entry 7, which is 1e6. The others
    // fall between -100 and 100 in steps of 0.001: pick 25 gives -99.975.
    if (pick % 3 == 0)
        return kSpecial[(pick / 3) % (sizeof kSpecial / sizeof kSpecial[0])];
    return (float(pick % 200001u) - 100000.0f) * 1e-3f;
}
} // namespace

// A trace upright at both ends gets the very box the general swept box
// gives, bit for bit; tilted ones too.
TEST(RevolvedPieceShapes, UprightBoxesAreTheGeneralSweptBoxBitForBit)
{
    for (const bool ball : {true, false})
        for (const double shift : {0.0, -0.75, 1.25})
        {
            SCOPED_TRACE(ball);
            SCOPED_TRACE(shift);
            qnvTool tool(enginetooltest::ToolPointer(ShiftedFluteTool(SolidOf(ball), shift)), 7, 20);
            qnvAdditionalToolData data;
            // Must come before the profile is asked for below, which is looked up by element id in
            // this data.
            data.PrecomputeNewTool(tool);
            const qnvToolElement& element = tool.GetElements()[0];
            const cadcam::ToolElementProfileData& profile =
                data.GetToolElementProfileData(element.GetElementId());
            if (shift != 0.0)
            {
                // Shows that the shift reached the profile. If it were lost on the way, the
                // shifted rounds would only repeat the unshifted ones.
                EXPECT_NE(0.0f, profile.GetBottom());
            }
            std::uint32_t state = ball ? 17u : 29u;
            for (int round = 0; round < 400; ++round)
            {
                mi::LinearizedMove pieces;
                // Zero in every fourth round, otherwise 0 to 0.006: round 5 gives 0.005, and round
                // 7 gives zero again.
                pieces.tolerance = round % 4 == 0 ? 0.0f : 1e-3f * float(round % 7);
                const int count = 1 + round % 3;
                Point p(Coordinate(state), Coordinate(state), Coordinate(state));
                for (int k = 0; k < count; ++k)
                {
                    const Point q(Coordinate(state), Coordinate(state), Coordinate(state));
                    // One round in ten, and only the start of its first piece. The end stays
                    // upright, so that trace is not upright at both ends and cannot take the
                    // upright path.
                    const bool tilted = round % 10 == 9 && k == 0;
                    pieces.traces.emplace_back(tilted ? roadtest::Tilted(p) : roadtest::At(p),
                                               roadtest::At(q));
                    // The next piece starts where this one ended, as in a real move.
                    p = q;
                }
                for (const float offset : {0.0f, 0.3f, -0.2f})
                {
                    mi::RevolvedPieceShapes shapes;
                    ASSERT_TRUE(mi::BuildRevolvedPieceShapes(pieces, element, data, offset, shapes));
                    ASSERT_EQ(pieces.traces.size(), shapes.shapes.size());
                    for (std::size_t i = 0; i < pieces.traces.size(); ++i)
                    {
                        qnvRevolvedLinearToolTrace trace;
                        // The reference takes the general way: the piece is converted to a
                        // revolved trace, and its box is computed from the profile at the same
                        // offset and tolerance.
                        pieces.traces[i].ToRevolvedLinearTrace(trace);
                        const cadcam::qn3dBoundingBox<float> want =
                            mi::GetRevolvedSweptBox(trace, profile, offset, pieces.tolerance);
                        const cadcam::qn3dBoundingBox<float>& got = shapes.shapes[i].box;
                        // Compared as bytes because the coordinates include NaN and signed zeros:
                        // == would reject equal NaNs and let -0 pass for +0. The round and piece
                        // index are printed to find the failing input.
                        ASSERT_EQ(0, std::memcmp(&want.min, &got.min, sizeof want.min)) << round << " " << i;
                        ASSERT_EQ(0, std::memcmp(&want.max, &got.max, sizeof want.max)) << round << " " << i;
                    }
                }
            }
        }
}
} // namespace revolved_piece_shapes_test
