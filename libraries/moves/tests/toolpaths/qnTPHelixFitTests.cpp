/*
 * Checks how a helix fit takes in moves, using a quarter helix of radius 10 whose height equals
 * its angle in radians. Because z is the angle, moves are built from degrees and the content of a
 * fit is read back as a list of degrees. An accepted insertion keeps the new move and the
 * midpoints to its neighbours within the tolerance; a refused one throws and leaves the list as it
 * was. Fitting from a bulge factor, copying and unusable input are covered as well.
 */
#include "BinaryTestSupport.h"

#include <moves/qnMoveUtilities.h>
#include <moves/qnTPHelixFit.h>

#include <misc/qnConstants.h>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace qn_tp_helix_fit_tests
{
namespace
{
using namespace cadcam;
using P = qnTPoint3d<double>;
using V = mathdef::qnTVector3<double>;
using bintest::ExpectError;
using misc::kPi;
constexpr double kDegree = kPi / 180;

// Radius 10, rise 1 per radian, a quarter turn about z from (10, 0, 0).
qnHelixPointer QuarterHelix()
{
    const misc::qnAutoPointer<geoDef::qnTAbstractCoordSystem3d<double>> frame(
        new geoDef::qnTijkCoordSystem3d<double>(V(), V(1, 0, 0), V(0, 1, 0), V(0, 0, 1)));
    // The base takes radius, sweep angle and height factor, so this helix ends at (0, 10, pi / 2).
    return qnHelixPointer(
        new qnHelix(geoDef::qnTHelixBase<double>(10, kPi / 2, 1), frame, qnHelix::LinkPointer()));
}

// The offset shifts the point straight out from the axis and leaves angle and height alone, so 0
// lies on the helix and 1.0 misses it by 1.
template <typename Move = qn3axMove> qnMovePointer OnHelix(double degrees, double radialOffset = 0)
{
    const double a = degrees * kDegree;
    Move* move = new Move();
    move->SetPosition(P((10 + radialOffset) * std::cos(a), (10 + radialOffset) * std::sin(a), a));
    return qnMovePointer(move);
}

// Recovers the degrees from z alone, so a radial offset does not show. Rounding to one decimal
// allows exact comparison: 56.25 reads back as 56.3.
std::vector<double> Angles(const qnTPHelixFit& fit)
{
    std::vector<double> angles;
    for (const qnMovePointer& move : fit)
        angles.push_back(std::round(move->GetPosition().z / kDegree * 10) / 10);
    return angles;
}

// The start move at 0 degrees is held apart from the listed moves, so Angles does not show it. The
// list must not be empty, or the constructor throws.
qnTPHelixFit QuarterFit(double tolerance, std::initializer_list<double> degrees)
{
    qnMoveList moves;
    for (double d : degrees)
        moves.push_back(OnHelix(d));
    return qnTPHelixFit(OnHelix(0), QuarterHelix(), tolerance, 1, moves.begin(), moves.end());
}

const wchar_t* const kNotOnHelix =
    L"cadcam::qnTPHelixFit::InsertMove: Move insertion does not approximate anymore to the helix parameters";
const wchar_t* const kBeforeFirst =
    L"cadcam::qnTPHelixFit::InsertMove: Moves can not be inserted before the first move of the helix";

TEST(HelixFit, InsertionTestsTheMoveAndTheMidpointsToItsNeighbours)
{
    // The midpoints lie 10 (1 - cos 11.25 degrees), about 0.19, inside the helix.
    struct Case
    {
        double tolerance;
        bool accepted;
    };
    for (const Case& c : {Case{0.5, true}, Case{0.1, false}})
    {
        SCOPED_TRACE(c.tolerance);
        qnTPHelixFit fit = QuarterFit(c.tolerance, {45, 90});
        // InsertMove places the new move ahead of the given position, here the move at 90 degrees.
        const auto before = std::prev(fit.end());
        if (c.accepted)
        {
            const auto inserted = fit.InsertMove(before, OnHelix(67.5));
            EXPECT_NEAR((*inserted)->GetPosition().z, 67.5 * kDegree, 1e-12);
            EXPECT_EQ(Angles(fit), (std::vector<double>{45, 67.5, 90}));
        }
        else
        {
            ExpectError([&] { fit.InsertMove(before, OnHelix(67.5)); }, 0, kNotOnHelix);
            EXPECT_EQ(Angles(fit), (std::vector<double>{45, 90}));
        }
    }

    qnTPHelixFit fit = QuarterFit(0.5, {45, 90});
    ExpectError([&] { fit.InsertMove(std::prev(fit.end()), OnHelix(67.5, 1.0)); }, 0, kNotOnHelix);
    // 20 degrees lies on the helix and behind the start move, yet nothing may go ahead of the
    // first listed move.
    ExpectError([&] { fit.InsertMove(fit.begin(), OnHelix(20)); }, 0, kBeforeFirst);
    // A move of another kind never equals the ideal move.
    ExpectError([&] { fit.InsertMove(std::prev(fit.end()), OnHelix<qn5axMove>(67.5)); }, 0, kNotOnHelix);
    EXPECT_EQ(Angles(fit), (std::vector<double>{45, 90}));

    const qnMoveList moves{OnHelix(45), OnHelix(90)};
    // The constructor accepts a start move of another kind than the listed ones; the mix is
    // reported only once an insertion has to test a move.
    qnTPHelixFit mixed(OnHelix<qn5axMove>(0), QuarterHelix(), 0.5, 1, moves.begin(), moves.end());
    ExpectError([&] { mixed.AddMove(OnHelix(67.5)); }, 0, L"Mixed move type defined");
    const qnMoveList sixAxis{OnHelix<qn6axMove>(45), OnHelix<qn6axMove>(90)};
    qnTPHelixFit six(OnHelix<qn6axMove>(0), QuarterHelix(), 0.5, 1, sixAxis.begin(), sixAxis.end());
    ExpectError([&] { six.AddMove(OnHelix<qn6axMove>(67.5)); }, 0, L"Undefined move type");
}

TEST(HelixFit, AddMoveGoesBetweenTheFirstAndTheLastMove)
{
    qnTPHelixFit fit = QuarterFit(0.5, {45, 90});
    // AddMove inserts ahead of the last move and AddMoveAtBegin right behind the first, so 45 and
    // 90 stay the ends of the fit.
    fit.AddMove(OnHelix(67.5));
    fit.AddMoveAtBegin(OnHelix(56.25));
    EXPECT_EQ(Angles(fit), (std::vector<double>{45, 56.3, 67.5, 90}));

    // With a single move the last is also the first, so AddMove would have to go ahead of it and
    // is refused.
    qnTPHelixFit single = QuarterFit(0.5, {45});
    ExpectError([&] { single.AddMove(OnHelix(30)); }, 0, kBeforeFirst);
    EXPECT_EQ(Angles(single), (std::vector<double>{45}));
}

// With one move the second position is the end: only the previous neighbour is tested.
TEST(HelixFit, InsertionAtTheEndTestsThePreviousNeighbourOnly)
{
    qnTPHelixFit fit = QuarterFit(0.5, {45});
    ExpectError([&] { fit.AddMoveAtBegin(OnHelix(67.5, 1.0)); }, 0, kNotOnHelix);
    EXPECT_EQ(Angles(fit), (std::vector<double>{45}));
    // The accepted move becomes the new last one, as no later move exists to test a midpoint
    // against.
    fit.AddMoveAtBegin(OnHelix(67.5));
    EXPECT_EQ(Angles(fit), (std::vector<double>{45, 67.5}));
    fit.InsertMove(fit.end(), OnHelix(80));
    EXPECT_EQ(Angles(fit), (std::vector<double>{45, 67.5, 80}));
}

TEST(HelixFit, AnEmptyMoveRangeIsRefused)
{
    const qnMoveList none;
    const wchar_t* const text =
        L"cadcam::qnTPHelixFit::qnTPHelixFit: Invalid helix fit parameters, empty list of "
        L"points is not allowed";
    ExpectError([&] { qnTPHelixFit fit(OnHelix(0), QuarterHelix(), 0.5, 1, none.begin(), none.end()); }, 0,
                text);
    ExpectError([&] { qnTPHelixFit fit(OnHelix(0), P(0, 0, 1), 0.4, 0.5, 1, none.begin(), none.end()); }, 0,
                text);
}

TEST(HelixFit, FittedThroughTheStartAndTheLastMove)
{
    const qnMoveList moves{OnHelix(45), OnHelix(90)};
    // The bulge factor is the tangent of a quarter of the sweep, so tan(pi / 8) stands for pi / 2.
    // From (10, 0, 0) to (0, 10, pi / 2) that gives radius 10 and a rise of 1 per radian.
    qnTPHelixFit fit(OnHelix(0), P(0, 0, 1), std::tan(kPi / 8), 0.5, 1, moves.begin(), moves.end());
    const geoDef::qnTHelixBase<double>& base = fit.GetHelix()->GetBaseGeometry();
    EXPECT_NEAR(base.GetRadius(), 10, 1e-12);
    EXPECT_NEAR(base.GetSweepAngle(), kPi / 2, 1e-12);
    EXPECT_NEAR(base.GetHeightFactor(), 1, 1e-12);
    const V mid = fit.GetHelix()->GetPoint(kPi / 4);
    EXPECT_NEAR(mid.x, 10 * std::cos(kPi / 4), 1e-9);
    EXPECT_NEAR(mid.y, 10 * std::sin(kPi / 4), 1e-9);
    EXPECT_NEAR(mid.z, kPi / 4, 1e-9);
    fit.AddMove(OnHelix(67.5));
    EXPECT_EQ(Angles(fit), (std::vector<double>{45, 67.5, 90}));

    // A bulge of 0 describes a straight chord, from which no radius follows.
    ExpectError([&] { qnTPHelixFit zero(OnHelix(0), P(0, 0, 1), 0, 0.5, 1, moves.begin(), moves.end()); }, 0,
                L"Zero bulge factor not allowed");
}

TEST(HelixFit, CopiesShareAndCopyFromDuplicates)
{
    const qnTPHelixFit source = QuarterFit(0.5, {45, 90});
    // The copy constructor copies pointers only, so a change to a move object is seen through both
    // fits.
    const qnTPHelixFit shared(source);
    EXPECT_EQ(shared.GetHelix().Get(), source.GetHelix().Get());
    EXPECT_EQ(shared.GetStartMove().Get(), source.GetStartMove().Get());
    EXPECT_EQ(shared.front().Get(), source.front().Get());

    // Another tolerance and another move at the start, so that the values found later must come
    // from CopyFrom.
    qnTPHelixFit copy = QuarterFit(0.1, {30});
    copy.CopyFrom(source);
    EXPECT_EQ(copy.GetTolerance(), 0.5);
    EXPECT_EQ(copy.GetAngleTolerance(), 1.0);
    EXPECT_NE(copy.GetHelix().Get(), source.GetHelix().Get());
    EXPECT_NE(copy.GetHelix()->GetCoordSystem().Get(), source.GetHelix()->GetCoordSystem().Get());
    EXPECT_EQ(copy.GetHelix()->GetBaseGeometry().GetRadius(), 10.0);
    EXPECT_NE(copy.GetStartMove().Get(), source.GetStartMove().Get());
    EXPECT_EQ(copy.GetStartMove()->GetPosition(), source.GetStartMove()->GetPosition());
    ASSERT_EQ(copy.size(), 2u);
    auto s = source.begin();
    for (auto c = copy.begin(); c != copy.end(); ++c, ++s)
    {
        EXPECT_NE(c->Get(), s->Get());
        EXPECT_EQ((*c)->GetPosition(), (*s)->GetPosition());
    }
    // The copy accepts what the source accepts.
    copy.AddMove(OnHelix(67.5));
    EXPECT_EQ(source.size(), 2u);

    // The constructor accepts a null helix, and the error comes when the helix is first used. The
    // failed CopyFrom leaves copy with its three moves, 45, 67.5 and 90.
    qnTPHelixFit broken(source.GetStartMove(), qnHelixPointer(), 0.5, 1, source.begin(), source.end());
    ExpectError([&] { copy.CopyFrom(broken); }, 0, L"Accessing QN_NULL pointer");
    EXPECT_EQ(copy.size(), 3u);
    ExpectError([&] { broken.AddMove(OnHelix(67.5)); }, 0, L"Accessing QN_NULL pointer");
}
} // namespace
} // namespace qn_tp_helix_fit_tests
