// The revolved road on the 3-axis stock with the real ball and cylinder
// intersectors: the nails a move leaves against a brute-force lower envelope
// of the swept tool, the skip of pieces in empty stock, the fall-back to the
// general intersectors and the failures that must not fall back.
#include "simulation/ThreeAxisRoadSetup.h"

#include <qnArdevalCore/simulation/qnvMoveIntersection.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvInitStockGeometry.h>
#include <qnArdevalCore/tooltrace/qnvAdditionalToolData.h>
#include <qnArdevalCore/tooltrace/qnvTool.h>
#include <qnArdevalCore/tooltrace/qnvToolTrace.h>

#include <SolidIntersection/Intersectors/qnvIntersectionStructure.h>
#include <SolidIntersection/Intersectors/qnvNailCallback.h>
#include <SolidIntersection/Intersectors/qnvSolidIntersectorInterface.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <new>
#include <string>

namespace three_axis_revolved_road_test
{
using namespace Ardeval;
namespace mi = Ardeval::qnvMoveIntersection;
using Point = cadcam::qnTPoint3d<float>;

namespace
{
constexpr float kTop = 10.0f;
constexpr float kSpacing = 0.25f;

using roadtest::At;

using roadtest::Tilted;

// Per nail the lowest point of the tool's underside over it along the move
// (tip positions, axis up), by dense sampling; +inf when never covered.
double Envelope(bool ball, double radius, const Point& a, const Point& b, double x, double y)
{
    // The longest move tried here is about 8.3 long, so samples lie about 0.002 apart. On the
    // rising cylinder one step changes z by 1.2 / 4000 = 0.0003, well below the 2e-3 the
    // comparison allows. Both end points are sampled, so a plunge reaches its exact depth.
    constexpr int kSteps = 4000;
    double low = HUGE_VAL;
    for (int s = 0; s <= kSteps; ++s)
    {
        const double t = double(s) / kSteps;
        const double cx = a.x + t * (b.x - a.x), cy = a.y + t * (b.y - a.y), cz = a.z + t * (b.z - a.z);
        const double d2 = (x - cx) * (x - cx) + (y - cy) * (y - cy);
        // A nail outside the tool's circle is not touched at this position. The test also keeps
        // the square root below from getting a negative argument; a nail exactly on the circle
        // counts as covered.
        if (d2 > radius * radius)
            continue;
        // The cylinder's underside is flat at the tip height. The ball's rises from the tip with
        // distance d: radius 2 and tip 8.5 give 8.5 at d = 0 and 10 at d = 1.936, where the ball
        // leaves a stock of height 10.
        low = std::min(low, ball ? cz + radius - std::sqrt(radius * radius - d2) : cz);
    }
    return low;
}

// Ties the shared tool and stock setup to one call that cuts a single linear move. The stock and
// its cached intersectors live as long as the fixture, so successive cuts see what earlier ones
// left; a test that needs uncut stock makes a new fixture.
struct Fixture : roadtest::ThreeAxisRoadSetup
{
    explicit Fixture(const cadcam::qnRevolvedSolidDefinition<double>& solid)
        : ThreeAxisRoadSetup(solid, 10.0f, kTop, kSpacing)
    {
        parameters.stamp.moveIndex = 3;
    }
    // Runs one piece through the 3-axis road. Without creators it takes the overload that supplies
    // its own; with them a test can count, refuse or fail the building of intersectors. Points are
    // tip positions in both orientations.
    mi::Result Cut(const Point& a, const Point& b, const mi::ThreeAxisCreators* creators = nullptr,
                   bool tilted = false)
    {
        trace = tilted ? qnvGeneralLinearToolTrace(Tilted(a), Tilted(b))
                       : qnvGeneralLinearToolTrace(At(a), At(b));
        // The piece refers to the trace by address, so the trace is kept in a member and must not
        // be replaced while the piece is in use. The chord tolerance is read afresh here, which
        // lets a test change it between two cuts.
        const mi::LinearizedToolTraceSegment piece{&trace, chordTolerance};
        return creators != nullptr
                   ? mi::IntersectMove_Revolved_3axisModel(piece, stock, parameters, *creators)
                   : mi::IntersectMove_Revolved_3axisModel(piece, stock, parameters);
    }

    qnvGeneralLinearToolTrace trace;
    float chordTolerance = 0.001f;
};

struct CutCase
{
    const char* name;
    bool ball;
    Point start, end;
};

// Compares the whole nail grid with the sampled envelope. The radius is passed in because the
// general intersectors cut with a slightly wider tool than the nominal one.
void ExpectEnvelope(Fixture& f, const CutCase& c, double radius, double tolerance)
{
    // A move may be reported as buffered instead of intersected. Its cut has to be flushed before
    // the nail heights can be read.
    f.stock.FlushPendingCuts();
    int lowered = 0;
    // Nails stand on both borders: 10 / 0.25 + 1 = 41 in each direction, with nail (i, j) at (0.25
    // i, 0.25 j).
    const int n = int(10.0f / kSpacing) + 1;
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i)
        {
            // A cut can only lower a nail. Where the tool passes above the stock, or never comes,
            // the infinite or high envelope is clamped to the original top.
            const double expected =
                std::min(double(kTop), Envelope(c.ball, radius, c.start, c.end, i * kSpacing, j * kSpacing));
            const double got = f.stock.GetNailHeight(i, j);
            if (got < kTop - 1e-4)
                ++lowered;
            // The assertion leaves this helper at the first wrong nail, so one bad cut does not
            // report up to 1681 failures; the caller goes on with its next case.
            ASSERT_NEAR(got, expected, tolerance) << c.name << " nail " << i << ", " << j;
        }
    // Guards against a case that misses the stock, where untouched nails would match an untouched
    // expectation.
    EXPECT_GT(lowered, 0) << c.name;
}
} // namespace

TEST(ThreeAxisRevolvedRoad, CutsTheOracleEnvelope)
{
    // The level cylinder runs at x = 4.9 with radius 1.5, so its sides at 3.4 and 6.4 fall between
    // nail columns. A nail right on a vertical side would be cut or spared by rounding alone, with
    // a height difference far above the tolerance.
    const CutCase cases[] = {
        {"ball level along x", true, Point(2, 5, 8.5f), Point(8, 5, 8.5f)},
        {"ball diagonal descending", true, Point(2.1f, 2.3f, 9.6f), Point(7.7f, 8.2f, 8.0f)},
        {"ball plunge", true, Point(5, 5, 11), Point(5, 5, 8)},
        {"cylinder level along y", false, Point(4.9f, 1, 9), Point(4.9f, 9, 9)},
        {"cylinder rising", false, Point(1.3f, 2.2f, 8.5f), Point(8.1f, 6.7f, 9.7f)},
    };
    // The primitive intersectors, then the general ones (primitives refused).
    for (const bool general : {false, true})
        for (const CutCase& c : cases)
        {
            SCOPED_TRACE(general ? "general" : "primitive");
            Fixture f(c.ball ? enginetooltest::BallEnd(2.0, 10.0) : enginetooltest::Cylinder(1.5, 0.0, 10.0));
            mi::ThreeAxisCreators creators = mi::DefaultThreeAxisCreators(f.parameters, f.stock);
            // An empty pointer means that there is no primitive intersector for this tool, and the
            // road then turns to the general creator, which stays the default one.
            if (general)
                creators.primitive = [](const qnvSolidIntersectorStaticOptions&)
                { return misc::qnAutoPointer<qnvSolidIntersectorInterface>(); };
            const mi::Result r = f.Cut(c.start, c.end, &creators);
            EXPECT_NE(r.flags & (mi::Result::kIntersected | mi::Result::kBuffered), 0u) << c.name;
            EXPECT_TRUE(r.changedBox.IsInitialized()) << c.name;
            // The general intersectors widen the profile by the chord
            // tolerance (the tip stays); the primitive ones take the tool as it is.
            const double widening = general ? double(f.chordTolerance) : 0.0;
            // The widening matters where the ball is steep: at d = 1.936 the underside of radius
            // 2.001 lies about 0.003 lower than that of radius 2, more than the tolerance of 2e-3.
            ExpectEnvelope(f, c, (c.ball ? 2.0 : 1.5) + widening, 2e-3);
        }
}

TEST(ThreeAxisRevolvedRoad, PieceInEmptyStockBuildsNoIntersector)
{
    Fixture f(enginetooltest::BallEnd(2.0, 10.0));
    int built = 0;
    mi::ThreeAxisCreators creators;
    // Both creators share one counter, so a build by either road is noticed.
    creators.primitive = creators.general = [&built](const qnvSolidIntersectorStaticOptions&)
    {
        ++built;
        return misc::qnAutoPointer<qnvSolidIntersectorInterface>();
    };
    // The tip travels at 12, two above the top of the stock, so the swept tool cannot reach a
    // nail.
    const mi::Result r = f.Cut(Point(2, 5, 12), Point(8, 5, 12), &creators);
    EXPECT_EQ(r.flags, 0u);
    EXPECT_FALSE(r.changedBox.IsInitialized());
    EXPECT_EQ(built, 0);
    // The map must stay empty too: a piece that touches nothing leaves no cache entry behind, not
    // even one for a failed build.
    EXPECT_EQ(f.stock.GetFieldStructures().Get(FieldInterleaving()).GetSolidIntersectorMap().GetEntryCount(),
              0u);
}

// Separates failures that mean "this tool is not for the primitive intersectors" from those that
// say nothing about the tool. The former continue with the general intersector, the latter must
// reach the caller.
TEST(ThreeAxisRevolvedRoad, PrimitiveFailures)
{
    struct Case
    {
        const char* name;
        int throws; // 0 none (empty), 1 library, 2 standard, 3 bad_alloc, 4 other
        bool fallsBack;
    };
    const Case cases[] = {{"no primitive intersector", 0, true},
                          {"library exception", 1, true},
                          {"standard exception", 2, true},
                          {"out of memory", 3, false},
                          {"unknown throw", 4, false}};
    for (const Case& c : cases)
    {
        Fixture f(enginetooltest::BallEnd(2.0, 10.0));
        const mi::ThreeAxisCreators real = mi::DefaultThreeAxisCreators(f.parameters, f.stock);
        int general = 0;
        mi::ThreeAxisCreators creators;
        creators.primitive = [&c](const qnvSolidIntersectorStaticOptions&)
        {
            if (c.throws == 1)
                throw misc::qnException(0, misc::qnstring(L"cannot handle"));
            if (c.throws == 2)
                throw std::runtime_error("cannot handle");
            if (c.throws == 3)
                throw std::bad_alloc();
            // An int does not derive from std::exception, so it stands for a throw whose meaning
            // the road cannot know.
            if (c.throws == 4)
                throw 7;
            return misc::qnAutoPointer<qnvSolidIntersectorInterface>();
        };
        creators.general = [&](const qnvSolidIntersectorStaticOptions& o)
        {
            ++general;
            // The general creator must be asked with the 3-axis option off, or it would be told to
            // build the very kind that has just failed.
            EXPECT_FALSE(o.use3AxisIntersectors) << c.name;
            return real.general(o);
        };
        const Point a(2, 5, 8.5f), b(8, 5, 8.5f);
        if (!c.fallsBack)
        {
            // The original type must arrive: running out of memory stays std::bad_alloc and the
            // int stays an int, neither wrapped nor swallowed.
            if (c.throws == 3)
                EXPECT_THROW(f.Cut(a, b, &creators), std::bad_alloc) << c.name;
            else
                EXPECT_THROW(f.Cut(a, b, &creators), int) << c.name;
            EXPECT_EQ(general, 0) << c.name;
            continue;
        }
        const mi::Result r = f.Cut(a, b, &creators);
        EXPECT_EQ(general, 1) << c.name;
        EXPECT_NE(r.flags & (mi::Result::kIntersected | mi::Result::kBuffered), 0u) << c.name;
        f.stock.FlushPendingCuts();
        // Nail (20, 20) stands at (5, 5), right under the path of the tip at 8.5. The limit of 8.6
        // proves a real cut by the fall-back and leaves room for its tolerances.
        EXPECT_LT(f.stock.GetNailHeight(20, 20), 8.6f) << c.name;
        // The failed key is remembered: the next piece builds no primitive again.
        f.Cut(Point(2, 6, 8.5f), Point(8, 6, 8.5f), &creators);
        EXPECT_EQ(general, 1) << c.name;
    }
}

// Two pieces of one element: the second reuses the first's intersector or
// builds its own, by the options that changed in between.
TEST(ThreeAxisRevolvedRoad, CacheTable)
{
    struct Case
    {
        const char* name;
        // Runs between the two cuts and alters one option of the fixture.
        std::function<void(Fixture&)> change;
        bool tiltedFirst, tiltedSecond;
        int primitiveBuilds, generalBuilds;
    };
    // The counts are totals over both pieces. An unchanged option gives one build that serves
    // twice; a changed offset gives two. Going from axis up to tilted keeps the one primitive
    // build and adds a general one, since the primitive kind does not serve the tilted piece.
    const Case cases[] = {
        {"nothing", [](Fixture&) {}, false, false, 1, 0},
        {"offset", [](Fixture& f) { f.parameters.offset = 0.1f; }, false, false, 2, 0},
        {"chord tolerance", [](Fixture& f) { f.chordTolerance = 0.002f; }, false, false, 2, 0},
        {"unbuffered", [](Fixture& f) { f.parameters.unbuffered = true; }, false, false, 2, 0},
        {"approximation tolerance", [](Fixture& f) { f.parameters.approximationTolerance = 0.02f; }, false,
         false, 2, 0},
        {"axis up to tilted", [](Fixture&) {}, false, true, 1, 1},
        {"general: tilted then axis up", [](Fixture&) {}, true, false, 0, 1},
    };
    for (const Case& c : cases)
    {
        Fixture f(enginetooltest::BallEnd(2.0, 10.0));
        const mi::ThreeAxisCreators real = mi::DefaultThreeAxisCreators(f.parameters, f.stock);
        int primitive = 0, general = 0;
        // The last case keeps to the general intersectors.
        const bool refuse = c.tiltedFirst;
        mi::ThreeAxisCreators creators;
        creators.primitive = [&](const qnvSolidIntersectorStaticOptions& o)
        {
            // Refusals return before the counter, so the last case expects zero primitive builds
            // although its axis-up piece may ask for one.
            if (refuse)
                return misc::qnAutoPointer<qnvSolidIntersectorInterface>();
            ++primitive;
            return real.primitive(o);
        };
        creators.general = [&](const qnvSolidIntersectorStaticOptions& o)
        {
            ++general;
            return real.general(o);
        };
        f.Cut(Point(2, 5, 8.5f), Point(8, 5, 8.5f), &creators, c.tiltedFirst);
        c.change(f);
        f.Cut(Point(8, 5, 8.5f), Point(8, 8, 8.5f), &creators, c.tiltedSecond);
        EXPECT_EQ(primitive, c.primitiveBuilds) << c.name;
        EXPECT_EQ(general, c.generalBuilds) << c.name;
    }
    // An axis-up general intersector does not serve a tilted piece.
    Fixture f(enginetooltest::BallEnd(2.0, 10.0));
    const mi::ThreeAxisCreators real = mi::DefaultThreeAxisCreators(f.parameters, f.stock);
    int general = 0;
    mi::ThreeAxisCreators creators;
    creators.primitive = [](const qnvSolidIntersectorStaticOptions&)
    { return misc::qnAutoPointer<qnvSolidIntersectorInterface>(); };
    creators.general = [&](const qnvSolidIntersectorStaticOptions& o)
    {
        ++general;
        return real.general(o);
    };
    f.Cut(Point(2, 5, 8.5f), Point(8, 5, 8.5f), &creators, false);
    f.Cut(Point(8, 5, 8.5f), Point(8, 8, 8.5f), &creators, true);
    // The reverse of the table's last case: a general intersector built for a tilted piece also
    // serves an axis-up one, but not the other way round, so two are built.
    EXPECT_EQ(general, 2);
}

// A missing profile entry is the tool data's error; the three-direction
// stock takes its own road (a stock without nails holds no material).
TEST(ThreeAxisRevolvedRoad, Errors)
{
    Fixture f(enginetooltest::BallEnd(2.0, 10.0));
    // Holds no tool, so looking up the profile of the fixture's tool must throw instead of cutting
    // with nothing.
    qnvAdditionalToolData empty;
    f.parameters.additionalToolData = &empty;
    EXPECT_THROW(f.Cut(Point(2, 5, 8.5f), Point(8, 5, 8.5f)), misc::qnException);

    // The valid tool data goes back first, so that the second half tests the stock alone.
    f.parameters.additionalToolData = &f.data;
    qnvExtFieldWorkpiece threeDirection;
    f.parameters.workpiece = &threeDirection;
    // Cut always passes the 3-axis stock, so the trace and piece are made by hand and given to the
    // general entry, which gets the stock through the parameters.
    f.trace = qnvGeneralLinearToolTrace(At(Point(2, 5, 8.5f)), At(Point(8, 5, 8.5f)));
    const mi::LinearizedToolTraceSegment piece{&f.trace, 0.001f};
    const mi::Result r = mi::IntersectMove_Revolved(piece, f.trace, f.parameters);
    EXPECT_EQ(r.flags, 0u);
    EXPECT_FALSE(r.changedBox.IsInitialized());
}
} // namespace three_axis_revolved_road_test
