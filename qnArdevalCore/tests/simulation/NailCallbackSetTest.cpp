/*
 * Checks which callbacks BuildNailCallbacks puts into the cut, collision and engagement slots for
 * a given set of switches, and what those callbacks do when called. Counting observers are wired
 * into the set, so a test can compare slots by address and then look at the counts. A list takes
 * its flags from its members, and the slot shows the combined result. The later tests clip nails
 * with the cutting result callback and follow when the smooth animation decision flips and flushes
 * the stock.
 */
#include "RecordingWorkpiece.h"

#include <qnArdevalCore/simulation/NailCallbackSet.h>
#include <qnArdevalCore/simulation/qnvSmoothAnimationHandling.h>
#include <qnArdevalCore/stock/qnvCoordinateSelector.h>
#include <qnArdevalCore/stock/qnvVertexData.h>
#include <qnArdevalCore/tooltrace/qnvToolElementType.h>
#include <qnArdevalCore/tooltrace/qnvToolMove.h>
#include <qnArdevalCore/tooltrace/qnvToolTrace.h>

#include <testsupport/GeometryTestSupport.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nail_callback_set_test
{
using namespace Ardeval;

namespace
{
// An observer that counts its calls, with chosen flags.
class CountingCallback final : public qnvAbstractNailCallback
{
public:
    // The two flags are fields of the base class, set per instance so that a test can combine them
    // freely. A null log turns logging off. The name is kept as a pointer, so it has to outlive
    // the callback, as a literal does.
    CountingCallback(bool immediate, bool parallel, std::vector<std::string>* log = nullptr,
                     const char* name = "")
        : m_log(log), m_name(name)
    {
        needsImmediateResults = immediate;
        allowsParallelMoves = parallel;
    }
    void OnNail(std::int32_t, std::int32_t, float, float, const qnvVertexData*, const qnvVertexData*,
                std::int32_t, float, float, const qnvVertexData*, const qnvVertexData*, std::int32_t) override
    {
        ++nails;
        if (m_log != nullptr)
            m_log->push_back(m_name);
    }
    // Stores the count instead of adding it up, so a callback that fills several slots still shows
    // the count of one run.
    void OnStartMoves(std::uint64_t count) override { moveCount = count; }
    void OnNewMove(const qnvToolMove&) override { ++moves; }
    void SetNailDirection(const qnvCoordinateSelector& d) override { direction = int(d.GetIndex()); }

    int nails = 0;
    int moves = 0;
    int direction = -1;
    std::uint64_t moveCount = 0;

private:
    std::vector<std::string>* m_log;
    const char* m_name;
};

// The set keeps pointers to members of this fixture, so a copied fixture would still point into
// the old one. Of the three observers only raw asks for immediate results, which shows in the flag
// columns of the switch table.
struct SetFixture
{
    SetFixture()
    {
        set.chunkCollisionCollector = &collector;
        set.engagementHandling = &engagement;
        set.rawNailCallback = &raw;
        set.cuttingResults = &table;
        const std::uint8_t all[4] = {1, 1, 1, 1};
        SetupCuttingResults(table, all, &results[0], &results[1], &results[2]);
    }
    const NailCallbackOutputs& Build(const NailCallbackSwitches& switches)
    {
        const float origin[3] = {0.0f, 0.0f, 0.0f};
        return BuildNailCallbacks(set, switches, origin, stock);
    }

    std::vector<std::string> log;
    CountingCallback collector{false, true, &log, "collector"};
    CountingCallback engagement{false, true};
    CountingCallback raw{true, true};
    CuttingResultTable table;
    std::vector<qnvCuttingResult> results[3];
    NailCallbackSet set;
    stocktest::RecordingWorkpiece stock;
};

// The order is chunks, cutting results, engagement, raw: Switches(false, true, false, true) turns
// on cutting results and raw.
NailCallbackSwitches Switches(bool chunks, bool cutting, bool engagement, bool raw)
{
    NailCallbackSwitches s;
    s.collidingChunks = chunks;
    s.cuttingResults = cutting;
    s.engagementTracking = engagement;
    s.rawNailCallback = raw;
    return s;
}
} // namespace

TEST(NailCallbackSet, NoSwitchGivesTheDoNothingCallback)
{
    SetFixture f;
    const NailCallbackOutputs& out = f.Build(NailCallbackSwitches());
    for (int a = 0; a < 4; ++a)
    {
        EXPECT_EQ(&f.set.doNothing, out.cut[a]);
        EXPECT_EQ(&f.set.doNothing, out.collision[a]);
        EXPECT_EQ(&f.set.doNothing, out.engagement[a]);
    }
}

// One row per switch combination: what each kind's three callbacks are.
TEST(NailCallbackSet, SwitchTable)
{
    enum Is
    {
        Nothing,
        CuttingResults,
        Collector,
        Raw,
        Engagement,
        List
    };
    struct Case
    {
        const char* name;
        NailCallbackSwitches switches;
        Is cut, collision, fluteEngagement;
        bool cutImmediate, cutParallel, collisionImmediate, collisionParallel;
    };
    // A list needs immediate results if one member does, and allows parallel moves only if all
    // members do. For chunks with cutting results the collector gives false and true and the
    // cutting result callback true and false, so the collision list ends with true and false.
    const Case cases[] = {
        {"cutting results", Switches(false, true, false, false), CuttingResults, CuttingResults, Nothing,
         true, false, true, false},
        {"chunks", Switches(true, false, false, false), Nothing, Collector, Nothing, false, true, false,
         true},
        {"chunks and cutting results", Switches(true, true, false, false), CuttingResults, List, Nothing,
         true, false, true, false},
        {"engagement", Switches(false, false, true, false), Nothing, Nothing, Engagement, false, true, false,
         true},
        {"raw", Switches(false, false, false, true), Raw, Nothing, Nothing, true, true, false, true},
        {"raw and cutting results", Switches(false, true, false, true), List, CuttingResults, Nothing, true,
         false, true, false},
        {"all", Switches(true, true, true, true), List, List, Engagement, true, false, true, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A fresh fixture per row keeps callbacks built for the previous row from being reused.
        SetFixture f;
        const NailCallbackOutputs& out = f.Build(c.switches);
        for (int a = 0; a < 4; ++a)
        {
            SCOPED_TRACE(a);
            // Turns a table entry into the address expected for index a. The list is passed in
            // because cut, collision and engagement each have lists of their own.
            const auto expected = [&](Is is, const qnvListNailCallback& list) -> qnvAbstractNailCallback*
            {
                switch (is)
                {
                case Nothing:
                    return &f.set.doNothing;
                case CuttingResults:
                    return f.set.cuttingResultCallbacks[a].get();
                case Collector:
                    return &f.collector;
                case Raw:
                    return &f.raw;
                case Engagement:
                    // Only index 0 gets the engagement observer; the other three stay on
                    // do-nothing. The cast gives both branches of the conditional a common type.
                    return a == 0 ? static_cast<qnvAbstractNailCallback*>(&f.engagement) : &f.set.doNothing;
                case List:
                    return const_cast<qnvListNailCallback*>(&list);
                }
                return nullptr;
            };
            EXPECT_EQ(expected(c.cut, f.set.cutLists[a]), out.cut[a]);
            EXPECT_EQ(expected(c.collision, f.set.collisionLists[a]), out.collision[a]);
            EXPECT_EQ(expected(c.fluteEngagement, f.set.engagementLists[a]), out.engagement[a]);
            EXPECT_EQ(c.cutImmediate, out.cut[a]->needsImmediateResults);
            EXPECT_EQ(c.cutParallel, out.cut[a]->allowsParallelMoves);
            EXPECT_EQ(c.collisionImmediate, out.collision[a]->needsImmediateResults);
            EXPECT_EQ(c.collisionParallel, out.collision[a]->allowsParallelMoves);
        }
    }
}

TEST(NailCallbackSet, CollectorFirstAndCachedBuilds)
{
    SetFixture f;
    const NailCallbackOutputs& out = f.Build(Switches(true, true, false, false));
    ASSERT_EQ(2u, f.set.collisionLists[1].GetMembers().size());
    EXPECT_EQ(&f.collector, f.set.collisionLists[1].GetMembers()[0]);
    qnvToolMove move(qnvGeneralLinearToolTrace(), qnvAdditionalMoveParameters(), 0);
    move.GetParameters().sequenceNumber = 7;
    // The move is announced before the nail because the recorded result takes its number 7 from
    // it. Direction 2 then selects the third result vector.
    out.collision[1]->OnNewMove(move);
    out.collision[1]->SetNailDirection(qnvCoordinateSelector(2));
    out.collision[1]->OnNail(1, 2, 0.5f, 3.0f, nullptr, nullptr, 0, 0, 0, nullptr, nullptr, 0);
    EXPECT_EQ(std::vector<std::string>{"collector"}, f.log);
    ASSERT_EQ(1u, f.results[2].size());
    EXPECT_EQ(7, f.results[2][0].moveNumber);
    // The same switches reuse the callbacks; a change rebuilds them.
    qnvCuttingResultNailCallback* const built = f.set.cuttingResultCallbacks[0].get();
    f.Build(Switches(true, true, false, false));
    EXPECT_EQ(built, f.set.cuttingResultCallbacks[0].get());
    // Turning the cutting results off releases their callbacks, so the pointer kept above must not
    // be dereferenced after this build.
    const NailCallbackOutputs& none = f.Build(NailCallbackSwitches());
    EXPECT_EQ(nullptr, f.set.cuttingResultCallbacks[0].get());
    EXPECT_EQ(&f.set.doNothing, none.collision[1]);
    StartMoves(f.Build(Switches(true, false, true, false)), 5);
    EXPECT_EQ(5u, f.collector.moveCount);
    EXPECT_EQ(5u, f.engagement.moveCount);
}

// UpdateFlags recomputes the flags after members were appended. An empty list has false and true,
// the neutral values for OR and AND. With a and b both flags are true; c then turns the parallel
// flag off, as true AND false.
TEST(NailCallbackSet, ListFlagsAreOrAndAnd)
{
    qnvListNailCallback list;
    EXPECT_FALSE(list.needsImmediateResults);
    EXPECT_TRUE(list.allowsParallelMoves);
    CountingCallback a(false, true), b(true, true), c(false, false);
    list.Append(a);
    list.Append(b);
    list.UpdateFlags();
    EXPECT_TRUE(list.needsImmediateResults);
    EXPECT_TRUE(list.allowsParallelMoves);
    list.Append(c);
    list.UpdateFlags();
    EXPECT_FALSE(list.allowsParallelMoves);
    qnvToolMove move;
    list.OnNewMove(move);
    list.SetNailDirection(qnvCoordinateSelector(1));
    list.OnNail(0, 0, 0, 1, nullptr, nullptr, 0, 0, 0, nullptr, nullptr, 0);
    for (const CountingCallback* member : {&a, &b, &c})
    {
        EXPECT_EQ(1, member->moves);
        EXPECT_EQ(1, member->direction);
        EXPECT_EQ(1, member->nails);
    }
}

// Y is the one direction with a result vector, and its origin is 2: a nail from 1 to 4 is recorded
// as 2 to 4, and one from 0 to 1.5 is not recorded. The X row from 3 to 4 lies above the X origin
// of -1, so it is the missing vector that keeps it out.
TEST(CuttingResultNailCallback, ClipsToTheFieldOrigin)
{
    CuttingResultTable table;
    std::vector<qnvCuttingResult> y;
    const std::uint8_t kinds[4] = {0, 1, 0, 0};
    SetupCuttingResults(table, kinds, nullptr, &y, nullptr);
    EXPECT_TRUE(HasCuttingResults(table));
    EXPECT_FALSE(HasCuttingResults(CuttingResultTable()));
    const float origin[3] = {-1.0f, 2.0f, 5.0f};
    qnvCuttingResultNailCallback callback(table, 2, origin);
    EXPECT_TRUE(callback.needsImmediateResults);
    EXPECT_FALSE(callback.allowsParallelMoves);
    qnvVertexData entry, exit;
    entry.normal[0] = 1.0f;
    exit.normal[1] = -1.0f;
    struct Case
    {
        int direction;
        float from, to;
        bool recorded;
        float start, end;
    };
    const Case cases[] = {
        {1, 0.0f, 1.5f, false, 0, 0},      // below the origin 2
        {1, 1.0f, 4.0f, true, 2.0f, 4.0f}, // crossing it
        {1, 3.0f, 4.0f, true, 3.0f, 4.0f},
        {0, 3.0f, 4.0f, false, 0, 0}, // no vector for X
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.from);
        // The same callback and vector serve every row, so the result of the previous row has to
        // go first.
        y.clear();
        callback.SetNailDirection(qnvCoordinateSelector(c.direction));
        callback.OnNail(4, 5, c.from, c.to, &entry, &exit, 3, 0, 0, nullptr, nullptr, 0);
        ASSERT_EQ(c.recorded ? 1u : 0u, y.size());
        if (!c.recorded)
            continue;
        EXPECT_EQ(4, y[0].nailA);
        EXPECT_EQ(5, y[0].nailB);
        // No OnNewMove came before the nail, so the result carries -1 instead of a move number.
        EXPECT_EQ(-1, y[0].moveNumber);
        EXPECT_EQ(-1.0f, y[0].marker);
        // The entry normal arrives unchanged even in the row where the start was moved up to the
        // origin.
        EXPECT_EQ(1.0f, y[0].entryNormal[0]);
        EXPECT_EQ(-1.0f, y[0].exitNormal[1]);
        EXPECT_EQ(c.start, y[0].start);
        EXPECT_EQ(c.end, y[0].end);
        EXPECT_EQ(3, y[0].code);
    }
    geometry_test::ExpectRootMessage([] { qnvToolElementType::FromIndex(4); },
                                     L"Index out of range in qnvToolElementType::FromIndex!");
    EXPECT_EQ(4, qnvToolElementType::FromIndex(3));
}

namespace
{
class FlushCountingWorkpiece : public stocktest::RecordingWorkpiece
{
public:
    bool FlushPendingCuts() override
    {
        ++flushes;
        return false;
    }
    int flushes = 0;
};
} // namespace

// Decide goes by the cuts counted so far: with 11 counted, the twelfth decision is false. The
// stock is flushed when the answer changes, so the repeated false adds no flush. After Reset the
// next decision is true again and flushes once more.
TEST(SmoothAnimationHandling, TurnsOffAtTheTwelfthCut)
{
    FlushCountingWorkpiece stock;
    qnvSmoothAnimationHandling handling;
    const qnvSmoothAnimationHandling::Settings settings;
    for (int cut = 1; cut <= 11; ++cut)
    {
        SCOPED_TRACE(cut);
        EXPECT_TRUE(handling.Decide(stock, settings));
        handling.CountCut();
    }
    EXPECT_EQ(1, stock.flushes); // the first decision
    EXPECT_FALSE(handling.Decide(stock, settings));
    EXPECT_EQ(2, stock.flushes);
    // Cuts are counted while smooth animation is off too; this twelfth one makes the drawing below
    // report 12.
    handling.CountCut();
    // A drawing after 12 cuts keeps it off: 12 cuts per drawing.
    handling.OnDraw();
    EXPECT_EQ(12u, handling.GetCutsPerDrawing());
    EXPECT_FALSE(handling.Decide(stock, settings));
    EXPECT_EQ(2, stock.flushes);
    handling.Reset();
    EXPECT_TRUE(handling.Decide(stock, settings));
    EXPECT_EQ(3, stock.flushes);

    struct Case
    {
        int smooth, discrete;
        bool expected;
    };
    for (const Case& c : {Case{1, 1, true}, Case{0, 0, false}, Case{-1, 1, false}})
    {
        // A new object has counted no cuts, so the two false answers come from the settings and
        // not from the count.
        qnvSmoothAnimationHandling forced;
        qnvSmoothAnimationHandling::Settings s;
        s.smoothAnimation = c.smooth;
        s.discrete5x = c.discrete;
        EXPECT_EQ(c.expected, forced.Decide(stock, s));
    }
}
} // namespace nail_callback_set_test
