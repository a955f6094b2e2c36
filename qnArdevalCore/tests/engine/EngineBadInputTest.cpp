// Input the engine cannot turn into a right stock or a right cut, through
// the facade: precisions that are no nail spacing, stock shapes that hold no
// solid, cut arguments that are not finite, orientations that are no
// rotation, and moves that would need unbounded work. Each is refused with
// its message, leaves the stock, the lists and the buffer as they were, and
// the engine cuts afterwards exactly as a fresh one does.
#include "DiagnosticsTestSupport.h"
#include "engine/EngineCutTestSupport.h"

#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/tooltrace/qnvToolMove.h>
#include <qnArdevalCore/tooltrace/qnvToolTrace.h>

#include <testsupport/MeshTestSupport.h>

#include <misc/qnException.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace engine_bad_input_test
{

using namespace enginecuttest;
using enginetooltest::ErrorText;

namespace
{
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
using Q = MATH::Quaternion<float>;

// Sets the two parts of a frame as given, without any check, so that NaN, infinite and zero values
// reach the engine unaltered.
Frame Posed(const Point& p, const Q& q = Q())
{
    Frame f;
    f.position = p;
    f.orientation = q;
    return f;
}

// The common good move: 10 mm along x, 2 mm below the top of the 10 mm high box.
const Frame kSlotA = At(5, 10, 8), kSlotB = At(15, 10, 8);

// Seconds the call takes.
double SecondsOf(const std::function<void()>& call)
{
    // The steady clock does not jump when the system time is set, so the time limits in the tests
    // below hold.
    const auto start = std::chrono::steady_clock::now();
    call();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The tests share one pattern: MakeStock, Snapshot, the refused call, ExpectUnchanged, and mostly
// a slot that must still come out right. Snapshot has to be taken before the refused call, and the
// slot cut after ExpectUnchanged, because the slot itself changes the volume and the move list.
class EngineBadInput : public CutEngineTest
{
protected:
    // The slot is 2 mm deep. Its outline is a 10 x 10 rectangle between the end positions plus two
    // half circles of radius 5, so the volume is 2 * (100 + 78.54), about 357 cubic millimetres.
    static constexpr float kSlotVolume = 2.0f * (10.0f * 10.0f + 25.0f * 3.14159265f);

    // An engine with the 20 x 20 x 10 box of the data model and the 10 mm end mill.
    void MakeStock(std::int32_t dataModel)
    {
        MakeEngine("UseParallelSolidIntersection=0\n", false, true);
        PlaceStock(dataModel);
    }
    // What the slot removes from a fresh engine of the same set-up.
    float ReferenceSlot(std::int32_t dataModel)
    {
        // A second engine with the same data model, spacing, box and tool, which never sees the
        // bad input. Its result can therefore be compared exactly and not just within a tolerance.
        Ardeval::qnvEngine reference;
        reference.ForceDataModel(dataModel);
        reference.SetPrecision(kSpacing);
        reference.SetStockCube(Point(0, 0, 0), Point(kSize, kSize, kTop), enginetest::kNone,
                               enginetest::kNoneMax);
        reference.SetTool(enginetooltest::EndMill(), 7);
        // Measured just before the cut, so the difference holds the slot alone and not the error
        // between the discretised box and the ideal one.
        const float before = reference.GetCurrentStockVolume();
        reference.Cut(kSlotA, kSlotB);
        return before - reference.GetCurrentStockVolume();
    }
    // The engine still cuts, and removes what a fresh one removes. A slot
    // cut already is cut again one millimetre deeper.
    void ExpectCutsLikeAFreshEngine(std::int32_t dataModel, int depth = 1)
    {
        // Each depth step lowers the tool by 2 mm: depth 1 cuts at z = 8, depth 2 at z = 6. With
        // the slot above already gone, depth 2 again removes a layer 2 mm thick, so the same ideal
        // volume serves for both.
        const float before = engine->GetCurrentStockVolume();
        const float z = kTop - 2.0f * float(depth);
        engine->Cut(At(5, 10, z), At(15, 10, z));
        const float removed = before - engine->GetCurrentStockVolume();
        // The reference engine cuts only the first layer, so the exact comparison holds for depth
        // 1 on an uncut stock. Deeper slots are held to the 5 percent tolerance below, about 18
        // cubic millimetres.
        if (depth == 1)
        {
            EXPECT_EQ(removed, ReferenceSlot(dataModel));
        }
        EXPECT_NEAR(removed, kSlotVolume, 0.05f * kSlotVolume);
    }

    // What a refusal must leave as it was.
    struct State
    {
        // Compared as an address: a stock that was thrown away and rebuilt shows up even when its
        // volume is the same.
        Ardeval::qnvWorkpiece* stock;
        float volume;
        std::int32_t moves;
        std::size_t skipFlags;
        std::uint64_t nextToSimulate;
        std::uint64_t tools;
    };
    State Snapshot()
    {
        // The values are matched to the members of State by position, so both orders must change
        // together.
        return State{
            engine->GetWorkpiece(), engine->GetCurrentStockVolume(), MoveCount(), Cut().skipFlags.size(),
            NextToSimulate(),       List().tools.GetCount()};
    }
    void ExpectUnchanged(const State& before)
    {
        // Leaves only this helper when it fails, not the calling test, but it keeps the volume
        // from being asked of an engine without a stock.
        ASSERT_TRUE(engine->HasStock());
        EXPECT_EQ(engine->GetWorkpiece(), before.stock);
        // Exact equality is meant: a refused call must not touch the stock at all, so no rounding
        // can enter.
        EXPECT_EQ(engine->GetCurrentStockVolume(), before.volume);
        EXPECT_EQ(MoveCount(), before.moves);
        EXPECT_EQ(Cut().skipFlags.size(), before.skipFlags);
        EXPECT_EQ(NextToSimulate(), before.nextToSimulate);
        EXPECT_EQ(List().tools.GetCount(), before.tools);
    }
};

// Most tests run on both data models. Model 1 refuses the helix thread outright, while on model 3
// a thread goes on to be split into linear pieces, so the thread cases of the work limit use model
// 3.
const std::int32_t kModels[] = {1, 3};

TEST_F(EngineBadInput, PrecisionThatIsNoNailSpacingIsRefused)
{
    // NaN fails every ordered comparison, so a check of the form "precision <= 0" would let it
    // pass. Negative zero compares equal to zero and has to be refused with it.
    for (const std::int32_t model : kModels)
        for (const float bad : {-1.0f, 0.0f, -0.0f, kInf, -kInf, kNaN})
        {
            SCOPED_TRACE(testing::Message() << "data model " << model << ", precision " << bad);
            MakeStock(model);
            const State before = Snapshot();
            EXPECT_EQ(ErrorText([&] { engine->SetPrecision(bad); }),
                      "Ardeval::qnvEngine::SetPrecision: Precision must be finite and greater than 0!");
            // The refused value must not be stored, or the next stock would be built with it.
            EXPECT_EQ(engine->GetPrecision(), kSpacing);
            ExpectUnchanged(before);
            // The next stock takes the spacing the engine kept.
            PlaceStock(model);
            // The snapshot was taken before any cut, so its volume is that of the full box and
            // must be met exactly by a stock of the same spacing.
            EXPECT_EQ(engine->GetInitialStockVolume(), before.volume);
            ExpectCutsLikeAFreshEngine(model);
        }
}

TEST_F(EngineBadInput, PrecisionCoarserThanTheStockRefusesTheSetUp)
{
    for (const std::int32_t model : kModels)
        for (const float coarse : {25.0f, 1e30f, 3e38f})
        {
            SCOPED_TRACE(testing::Message() << "data model " << model << ", precision " << coarse);
            MakeStock(model);
            const State before = Snapshot();
            // These values are finite and positive, so setting them succeeds; they can only be
            // judged against a stock. 25 is more than the longest edge of 20, and 3e38 lies close
            // to the largest float.
            engine->SetPrecision(coarse);
            EXPECT_EQ(ErrorText(
                          [&]
                          {
                              engine->SetStockCube(Point(0, 0, 0), Point(kSize, kSize, kTop),
                                                   enginetest::kNone, enginetest::kNoneMax);
                          }),
                      "Ardeval::qnvEngine::SetStock: Precision is larger than the stock!");
            ExpectUnchanged(before);
            // The coarse precision has been set on the engine by now, yet the stock already in
            // place must be cut at the spacing it was built with.
            ExpectCutsLikeAFreshEngine(model);
            PlaceStock(model);
            EXPECT_EQ(engine->GetInitialStockVolume(), before.volume);
        }
}

TEST_F(EngineBadInput, StockShapesThatHoldNoSolidAreRefused)
{
    const Point up(0, 0, 1);
    // The builders return calls to be made later. They copy their arguments but reach the engine
    // through the fixture, so the table can be filled before MakeStock has made the engine that a
    // case runs on.
    const auto cube = [this](const Point& a, const Point& b)
    { return [=] { engine->SetStockCube(a, b, enginetest::kNone, enginetest::kNoneMax); }; };
    const auto cylinder = [this, up](float height, float radius, const Point& base = Point(10, 10, 0))
    {
        return [=]
        { engine->SetStockCylinder(height, radius, base, up, enginetest::kNone, enginetest::kNoneMax); };
    };
    const auto mesh = [this](const mesh_test::MeshPointer& m)
    { return [=] { engine->SetMesh(m, 0.0f, enginetest::kNone, enginetest::kNoneMax); }; };
    // A good box with a single coordinate spoilt, so only a check that looks at every vertex finds
    // it. The flat mesh has finite vertices throughout and gets past that check to the one for
    // volume.
    mesh_test::MeshPointer nanVertex = mesh_test::BoxMesh(Point(0, 0, 0), Point(20, 20, 10));
    nanVertex->GetPoints()[3].y = kNaN;
    const mesh_test::MeshPointer flat = mesh_test::BoxMesh(Point(0, 0, 5), Point(20, 20, 5));

    const std::string prefix = "Ardeval::qnvEngine::SetStock: ";
    const std::string noVolume = prefix + "Stock has no volume!";
    const std::string radius = prefix + "Cylinder-stock radius must be finite and greater than 0!";
    const std::string height = prefix + "Cylinder-stock height must be finite and not 0!";
    struct Case
    {
        const char* name;
        std::function<void()> setUp;
        std::string message;
    };
    // At 1e30 neighbouring floats lie about 7.6e22 apart, so adding 20 or 10 changes nothing: both
    // corners are the same point. That cube passes the check for finite corners and is refused for
    // having no volume.
    const Case cases[] = {
        {"cube with a NaN corner", cube(Point(kNaN, 0, 0), Point(20, 20, 10)),
         prefix + "Cube-stock corner is not finite!"},
        {"cube with an infinite corner", cube(Point(0, 0, 0), Point(20, kInf, 10)),
         prefix + "Cube-stock corner is not finite!"},
        {"cube at 1e30", cube(Point(1e30f, 1e30f, 1e30f), Point(1e30f + 20, 1e30f + 20, 1e30f + 10)),
         noVolume},
        {"zero-height box", cube(Point(0, 0, 0), Point(20, 20, 0)), noVolume},
        {"zero-width box", cube(Point(0, 0, 0), Point(0, 20, 10)), noVolume},
        {"point box", cube(Point(1, 1, 1), Point(1, 1, 1)), noVolume},
        {"cylinder of NaN radius", cylinder(10, kNaN), radius},
        {"cylinder of radius -5", cylinder(10, -5), radius},
        {"cylinder of radius 0", cylinder(10, 0), radius},
        {"cylinder of infinite radius", cylinder(10, kInf), radius},
        {"cylinder of infinite height", cylinder(kInf, 5), height},
        {"cylinder of NaN height", cylinder(kNaN, 5), height},
        {"cylinder of height 0", cylinder(0, 5), height},
        {"cylinder with a NaN base point", cylinder(10, 5, Point(10, kNaN, 0)),
         prefix + "Cylinder-stock base point is not finite!"},
        {"mesh with a NaN vertex", mesh(nanVertex), prefix + "Mesh-stock has a vertex that is not finite!"},
        {"flat mesh", mesh(flat), noVolume},
    };
    // Every case starts from an uncut stock, because the slot at its end is compared with the
    // first slot of a fresh engine.
    for (const std::int32_t model : kModels)
        for (const Case& c : cases)
        {
            SCOPED_TRACE(testing::Message() << "data model " << model << ", " << c.name);
            MakeStock(model);
            const State before = Snapshot();
            EXPECT_EQ(ErrorText(c.setUp), c.message);
            ExpectUnchanged(before);
            ExpectCutsLikeAFreshEngine(model);
        }
}

// Height is the one size that may be negative. From a base at z = 10, a height of -10 along +z
// reaches down to z = 0, which is the same solid as a height of 10 from z = 0.
TEST_F(EngineBadInput, NegativeHeightIsTheCylinderAlongTheReversedAxis)
{
    for (const std::int32_t model : kModels)
    {
        SCOPED_TRACE(testing::Message() << "data model " << model);
        MakeStock(model);
        engine->SetStockCylinder(10, 5, Point(10, 10, 0), Point(0, 0, 1), enginetest::kNone,
                                 enginetest::kNoneMax);
        const float upwards = engine->GetInitialStockVolume();
        engine->SetStockCylinder(-10, 5, Point(10, 10, 10), Point(0, 0, 1), enginetest::kNone,
                                 enginetest::kNoneMax);
        EXPECT_NEAR(engine->GetInitialStockVolume(), upwards, 1e-3f * upwards);
        // Ties the pair to the ideal volume of about 785, since two equally wrong stocks would
        // still agree with each other. The tolerance of 5 percent, about 39, leaves room for the
        // discretised round wall.
        EXPECT_NEAR(upwards, 10.0f * 25.0f * 3.14159265f, 0.05f * 785.0f);
    }
}

// One refused call of a cut entry.
struct BadCut
{
    std::string name;
    // Takes the engine as an argument, so one list can be built before any engine exists and then
    // run against each data model.
    std::function<void(Ardeval::qnvEngine&)> call;
    std::string message;
};

// Builds the table of refused cuts, one group for each family of entries. In each row one argument
// is bad and the others are usable, so the expected message can come only from the check of that
// argument.
std::vector<BadCut> BadCuts()
{
    const Point center(10, 10, 8), normal(0, 0, 1);
    const Frame nanStart = Posed(Point(kNaN, 10, 8)), infStart = Posed(Point(-kInf, 10, 8));
    const Frame infEnd = Posed(Point(kInf, 10, 8)), nanEnd = Posed(Point(15, kNaN, 8));
    // A zero quaternion has finite parts but no length to divide by, so it cannot be brought to
    // unit length and needs its own refusal beside NaN and infinity.
    const Frame zeroStart = Posed(Point(5, 10, 8), Q(0, 0, 0, 0)),
                nanTurn = Posed(Point(5, 10, 8), Q(kNaN, 0, 0, 0));
    const Frame zeroEnd = Posed(Point(15, 10, 8), Q(0, 0, 0, 0)),
                infTurn = Posed(Point(15, 10, 8), Q(1, kInf, 0, 0));
    // This start lies 5 mm from the centre at (10, 10, 8), which gives the sweeps a proper circle
    // of radius 5.
    const Frame sweepStart = At(10, 5, 8), threadEnd = At(15, 10, 8);
    const std::string startPosition = "Start position is not finite!",
                      endPosition = "End position is not finite!";
    const std::string startTurn = "Start orientation is zero or not finite!";
    const std::string endTurn = "End orientation is zero or not finite!";
    const std::string pitch = "Thread pitch must be finite and not 0!";
    using E = Ardeval::qnvEngine;
    std::vector<BadCut> cases;
    // Puts the entry's name in front of the text: "Cut" with the start position text gives
    // "Ardeval::qnvEngine::Cut: Start position is not finite!". A check shared by several entries
    // must therefore report the one that was called.
    const auto add = [&](const std::string& op, const std::string& what, std::function<void(E&)> call,
                         const std::string& text) {
        cases.push_back(BadCut{op + ", " + what, std::move(call), "Ardeval::qnvEngine::" + op + ": " + text});
    };

    // Covers the overloads that take just two frames; the thread entries come again further down
    // with pitch and start offset.
    for (const std::string op : {"Cut", "BufferedCut", "ThreadCut", "BufferedThreadCut"})
    {
        const auto linear = [op](const Frame& a, const Frame& b)
        {
            // Name and frames are copied into the call. It runs after this function has returned,
            // when references to its locals would dangle.
            return [op, a, b](E& e)
            {
                if (op == "Cut")
                    e.Cut(a, b);
                else if (op == "BufferedCut")
                    e.BufferedCut(a, b);
                else if (op == "ThreadCut")
                    e.ThreadCut(a, b);
                else
                    e.BufferedThreadCut(a, b);
            };
        };
        add(op, "NaN start", linear(nanStart, kSlotB), startPosition);
        add(op, "-inf start", linear(infStart, kSlotB), startPosition);
        add(op, "+inf end", linear(kSlotA, infEnd), endPosition);
        add(op, "NaN end", linear(kSlotA, nanEnd), endPosition);
        add(op, "zero start orientation", linear(zeroStart, kSlotB), startTurn);
        add(op, "NaN start orientation", linear(nanTurn, kSlotB), startTurn);
        add(op, "zero end orientation", linear(kSlotA, zeroEnd), endTurn);
        add(op, "infinite end orientation", linear(kSlotA, infTurn), endTurn);
    }
    for (const bool buffered : {false, true})
    {
        // The good arguments describe a half circle of radius 5: the slot's ends at x = 5 and x =
        // 15 around the centre at x = 10.
        const std::string op = buffered ? "BufferedCircularCut" : "CircularCut";
        const auto circle = [buffered](const Frame& a, const Frame& b, const Point& c, const Point& n)
        {
            return [=](E& e)
            {
                if (buffered)
                    e.BufferedCircularCut(a, b, c, n);
                else
                    e.CircularCut(a, b, c, n);
            };
        };
        add(op, "NaN start", circle(nanStart, kSlotB, center, normal), startPosition);
        add(op, "+inf end", circle(kSlotA, infEnd, center, normal), endPosition);
        add(op, "zero start orientation", circle(zeroStart, kSlotB, center, normal), startTurn);
        add(op, "zero end orientation", circle(kSlotA, zeroEnd, center, normal), endTurn);
        add(op, "NaN center", circle(kSlotA, kSlotB, Point(10, kNaN, 8), normal),
            "Circle center is not finite!");
        add(op, "infinite center", circle(kSlotA, kSlotB, Point(kInf, 10, 8), normal),
            "Circle center is not finite!");
        add(op, "NaN normal", circle(kSlotA, kSlotB, center, Point(0, 0, kNaN)),
            "Circle normal is not finite!");
        add(op, "infinite normal", circle(kSlotA, kSlotB, center, Point(kInf, 0, 1)),
            "Circle normal is not finite!");
    }
    for (const bool buffered : {false, true})
    {
        const std::string op = buffered ? "BufferedCircularSweepCut" : "CircularSweepCut";
        // The end of a sweep follows from angle, height change and radius change, so these are
        // checked in place of an end frame. Both signs of infinity occur among the cases.
        const auto sweep =
            [buffered](const Frame& s, float angle, const Point& c, const Point& n, float dh, float dr)
        {
            return [=](E& e)
            {
                if (buffered)
                    e.BufferedCircularSweepCut(s, angle, c, n, dh, dr);
                else
                    e.CircularSweepCut(s, angle, c, n, dh, dr);
            };
        };
        add(op, "NaN start", sweep(nanStart, 90, center, normal, 0, 0), startPosition);
        add(op, "zero start orientation", sweep(zeroStart, 90, center, normal, 0, 0), startTurn);
        add(op, "NaN sweep", sweep(sweepStart, kNaN, center, normal, 0, 0), "Sweep angle is not finite!");
        add(op, "infinite sweep", sweep(sweepStart, kInf, center, normal, 0, 0),
            "Sweep angle is not finite!");
        add(op, "-inf sweep", sweep(sweepStart, -kInf, center, normal, 0, 0), "Sweep angle is not finite!");
        add(op, "NaN center", sweep(sweepStart, 90, Point(kNaN, 10, 8), normal, 0, 0),
            "Circle center is not finite!");
        add(op, "NaN normal", sweep(sweepStart, 90, center, Point(kNaN, 0, 1), 0, 0),
            "Circle normal is not finite!");
        add(op, "NaN height change", sweep(sweepStart, 90, center, normal, kNaN, 0),
            "Height change is not finite!");
        add(op, "infinite height change", sweep(sweepStart, 90, center, normal, -kInf, 0),
            "Height change is not finite!");
        add(op, "NaN radius change", sweep(sweepStart, 90, center, normal, 0, kNaN),
            "Radius change is not finite!");
        add(op, "infinite radius change", sweep(sweepStart, 90, center, normal, 0, kInf),
            "Radius change is not finite!");
    }
    for (const bool buffered : {false, true})
    {
        const std::string op = buffered ? "BufferedThreadCut" : "ThreadCut";
        const auto thread = [buffered](const Frame& a, const Frame& b, float p, float offset)
        {
            return [=](E& e)
            {
                if (buffered)
                    e.BufferedThreadCut(a, b, p, offset, true);
                else
                    e.ThreadCut(a, b, p, offset, true);
            };
        };
        add(op, "NaN start", thread(nanStart, threadEnd, 1.5f, 0), startPosition);
        add(op, "zero end orientation", thread(kSlotA, zeroEnd, 1.5f, 0), endTurn);
        add(op, "NaN pitch", thread(kSlotA, threadEnd, kNaN, 0), pitch);
        add(op, "infinite pitch", thread(kSlotA, threadEnd, kInf, 0), pitch);
        // Zero, negative zero and 5e-7 all count as no pitch. The limit lies below 1.1e-6, since
        // the work limit test further down gets past this check with that pitch.
        add(op, "pitch 0", thread(kSlotA, threadEnd, 0.0f, 0), pitch);
        add(op, "pitch -0", thread(kSlotA, threadEnd, -0.0f, 0), pitch);
        add(op, "pitch below the zero pitch limit", thread(kSlotA, threadEnd, 5e-7f, 0), pitch);
        add(op, "NaN start offset", thread(kSlotA, threadEnd, 1.5f, kNaN),
            "Thread start offset is not finite!");
        add(op, "infinite start offset", thread(kSlotA, threadEnd, 1.5f, kInf),
            "Thread start offset is not finite!");
    }
    return cases;
}

TEST_F(EngineBadInput, CutArgumentsThatAreNotFiniteAreRefusedBeforeTheMoveIsStored)
{
    const std::vector<BadCut> cases = BadCuts();
    for (const std::int32_t model : kModels)
    {
        MakeStock(model);
        // Read before the buffered move is added, as the baseline for what that move removes once
        // it is simulated.
        const float initial = engine->GetCurrentStockVolume();
        // A buffered move already waits: a refused one must not join it.
        engine->BufferedCut(kSlotA, kSlotB);
        ASSERT_EQ(MoveCount(), 1);
        // All cases run on the same engine without a new set-up. The check after each one shows
        // that none leaves a trace for the next.
        for (const BadCut& c : cases)
        {
            SCOPED_TRACE(testing::Message() << "data model " << model << ", " << c.name);
            // The single road's own refusal of waiting moves comes after the arguments'.
            const State before = Snapshot();
            // Model 1 runs the thread cases too and must answer with the argument's message, so
            // the arguments are checked before the data model is.
            EXPECT_EQ(ErrorText([&] { c.call(*engine); }), c.message);
            ExpectUnchanged(before);
        }
        // The waiting move is simulated as if nothing had come between.
        std::vector<Ardeval::qnvMoveReport> reports;
        // Simulating cuts the waiting move but leaves it in the list, so the count stays at 1.
        engine->SimulateBufferedCuts(reports);
        EXPECT_EQ(MoveCount(), 1);
        EXPECT_EQ(initial - engine->GetCurrentStockVolume(), ReferenceSlot(model));
        // The slot at z = 8 is gone by now, so the engine is tried at depth 2.
        ExpectCutsLikeAFreshEngine(model, 2);
    }
}

TEST_F(EngineBadInput, NonUnitOrientationStandsForItsRotation)
{
    // 25 degrees about Y: the flute's rim reaches deeper on one side.
    const Q unit = Q::FromAxisAngle(25.0f, 0.0f, 1.0f, 0.0f);
    for (const std::int32_t model : kModels)
    {
        SCOPED_TRACE(testing::Message() << "data model " << model);
        MakeStock(model);
        float before = engine->GetCurrentStockVolume();
        engine->Cut(Posed(Point(5, 10, 8), unit), Posed(Point(15, 10, 8), unit));
        const float removedByUnit = before - engine->GetCurrentStockVolume();
        // The outer scales defeat a length computed in single precision: 1e20 squared overflows to
        // infinity, and 1e-20 squared is 1e-40, below the smallest normal float. Both quaternions
        // still name a definite rotation and must be accepted.
        for (const float scale : {2.0f, 0.5f, 1e-20f, 1e20f})
        {
            SCOPED_TRACE(testing::Message() << "scale " << scale);
            const Q scaled(unit.w * scale, unit.x * scale, unit.y * scale, unit.z * scale);
            // A new stock for each scale, so every cut meets full material and its move is number
            // 0 in the list.
            MakeStock(model);
            before = engine->GetCurrentStockVolume();
            engine->Cut(Posed(Point(5, 10, 8), scaled), Posed(Point(15, 10, 8), scaled));
            EXPECT_NEAR(before - engine->GetCurrentStockVolume(), removedByUnit, 1e-3f * removedByUnit);
            // The stored move holds the unit quaternion.
            ASSERT_EQ(MoveCount(), 1);
            for (const Frame& f : {List().moveList.GetMoveUnsafe(0).GetTrace()->GetStartFrame(),
                                   List().moveList.GetMoveUnsafe(0).GetTrace()->GetEndFrame()})
            {
                // The product with itself shows unit length. The product with the original shows
                // the same rotation and also the same sign, as the negated quaternion would give
                // -1.
                EXPECT_NEAR(f.orientation.Dot(f.orientation), 1.0f, 1e-6f);
                EXPECT_NEAR(f.orientation.Dot(unit), 1.0f, 1e-6f);
            }
        }
    }
}

TEST_F(EngineBadInput, HelixThreadOnTheThreeAxisStockIsRefusedBeforeAnyWork)
{
    // 8 mm at a pitch of 1e-4: 320,000 quarter turns if it were linearised.
    MakeStock(1);
    engine->SetTurningRotaryAxis(0);
    const Frame from = At(6, 10, 8), to = At(14, 10, 8);
    for (const bool buffered : {false, true})
    {
        SCOPED_TRACE(buffered ? "buffered" : "single");
        const State before = Snapshot();
        std::string message;
        // The message is caught inside the timed call, so text and time come from the same
        // attempt. Turning the move into hundreds of thousands of pieces before refusing it should
        // show against the limit of 0.2 seconds.
        const double seconds = SecondsOf(
            [&]
            {
                message = ErrorText(
                    [&]
                    {
                        if (buffered)
                            engine->BufferedThreadCut(from, to, 1e-4f, 0.0f, true);
                        else
                            engine->ThreadCut(from, to, 1e-4f, 0.0f, true);
                    });
            });
        EXPECT_EQ(message, "Threading is only supported for 5axis model!");
        EXPECT_LT(seconds, 0.2);
        ExpectUnchanged(before);
    }
    ExpectCutsLikeAFreshEngine(1);
}

TEST_F(EngineBadInput, MovesOfUnboundedWorkAreRefusedBeforeAnyWork)
{
    // The limit is 2 to the power of 24 pieces. The text names the conversion and not the entry,
    // so single and buffered calls share it.
    const std::string bound =
        "Ardeval::ToolTraceUtil::ConvertToGeneralLinearToolTrace: The move cannot be split "
        "into at most 16777216 linear pieces!";
    const Point center(10, 10, 8), normal(0, 0, 1);
    const Frame start = At(10, 5, 8);
    struct Case
    {
        const char* name;
        std::int32_t model;
        // The calls hold references to the frame and points above, which is sound here because
        // they run before this test returns.
        std::function<void(Ardeval::qnvEngine&)> call;
    };
    // A sweep of 3.6e8 degrees is a million turns, so 17 chords a turn already exceed the limit.
    // 3e38 is finite and passes the argument checks, but its piece count fits no 64-bit integer.
    // The point thread needs its full 20 mm: 20 / 1.1e-6 is about 18.2 million pieces, whereas 8
    // mm would give 7.3 million and stay below the limit.
    const Case cases[] = {
        {"sweep of 3.6e8 degrees", 1,
         [&](Ardeval::qnvEngine& e) { e.CircularSweepCut(start, 3.6e8f, center, normal, 0, 0); }},
        {"sweep of 3.6e8 degrees", 3,
         [&](Ardeval::qnvEngine& e) { e.CircularSweepCut(start, 3.6e8f, center, normal, 0, 0); }},
        {"buffered sweep of -3.6e8 degrees", 1,
         [&](Ardeval::qnvEngine& e) { e.BufferedCircularSweepCut(start, -3.6e8f, center, normal, 5, 1); }},
        {"buffered sweep of 3.6e8 degrees", 3,
         [&](Ardeval::qnvEngine& e) { e.BufferedCircularSweepCut(start, 3.6e8f, center, normal, 0, 0); }},
        {"sweep of 3e38 degrees", 3,
         [&](Ardeval::qnvEngine& e) { e.CircularSweepCut(start, 3e38f, center, normal, 0, 0); }},
        // Above the zero pitch, far below a pitch that can be cut: 5e8 chords.
        {"thread of pitch 2e-6", 3,
         [&](Ardeval::qnvEngine& e) { e.ThreadCut(At(6, 10, 8), At(14, 10, 8), 2e-6f, 0.0f, true); }},
        {"buffered thread of pitch 2e-6", 3,
         [&](Ardeval::qnvEngine& e) { e.BufferedThreadCut(At(6, 10, 8), At(14, 10, 8), 2e-6f, 0.0f, true); }},
        // One zero-length piece per pitch: 1.8e7 of them.
        {"point thread of pitch 1.1e-6 over 20 mm", 3,
         [&](Ardeval::qnvEngine& e) { e.ThreadCut(At(0, 10, 8), At(20, 10, 8), 1.1e-6f, 0.0f, false); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "data model " << c.model << ", " << c.name);
        MakeStock(c.model);
        engine->SetTurningRotaryAxis(0);
        const State before = Snapshot();
        std::string message;
        const double seconds = SecondsOf([&] { message = ErrorText([&] { c.call(*engine); }); });
        EXPECT_EQ(message, bound);
        EXPECT_LT(seconds, 0.2);
        ExpectUnchanged(before);
        // The slot also shows that a refused conversion leaves nothing behind that would disturb
        // the next move.
        ExpectCutsLikeAFreshEngine(c.model);
    }
}

TEST_F(EngineBadInput, MoveWhosePiecesWouldNotFitTheMemoryIsRefused)
{
    // 1.2 million chords of 64 bytes against a paging file of 64 MiB.
    diagtest::FixedMemoryFigures figures;
    // 1.2 million pieces of 64 bytes need about 77 million bytes, while 64 MiB are about 67
    // million. The count is far below the limit of 16777216, so it is the memory check that must
    // refuse the move.
    figures.SetPagingFile(std::uint64_t(64) << 20, std::uint64_t(64) << 20);
    for (const std::int32_t model : kModels)
    {
        SCOPED_TRACE(testing::Message() << "data model " << model);
        MakeStock(model);
        const State before = Snapshot();
        // 3.9e6 degrees are about 10,800 turns, at roughly 110 chords each.
        EXPECT_EQ(
            ErrorText(
                [&]
                { engine->CircularSweepCut(At(10, 5, 8), 3.9e6f, Point(10, 10, 8), Point(0, 0, 1), 0, 0); }),
            "Ardeval::ToolTraceUtil::ConvertToGeneralLinearToolTrace: Not enough main memory for the linear "
            "pieces of the move!");
        ExpectUnchanged(before);
    }
}
} // namespace
} // namespace engine_bad_input_test
