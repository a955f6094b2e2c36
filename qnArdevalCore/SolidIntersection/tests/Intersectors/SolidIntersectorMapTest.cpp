/*
 * Drives qnvSolidIntersectorMap with fake intersectors and checks when a look-up shares, adds,
 * rebuilds or refuses one. A request is an element id, a creator and an options object; the map
 * calls the creator when no entry fits and writes the options of the intersector it returns into
 * the caller's object. The creators count their calls and can alter options, fail or return an
 * empty pointer, so a stored answer is told from a new one by pointer, call count and finish
 * count. Where two ways of asking must agree, twin maps get the same requests and are compared
 * after the steps.
 */
#include "FakeIntersectors.h"

#include "DebugMessageCapture.h"
#include "SolidIntersection/Intersectors/qnvSolidIntersectorMap.h"

#include <qnArdevalCore/engine/qnArdevalException.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace solid_intersector_map_test
{
using namespace Ardeval;
using sitest::FakeSolidIntersector;
using Pointer = qnvSolidIntersectorMap::Pointer;
using Options = qnvSolidIntersectorStaticOptions;

namespace
{
const ToolElementUniqueId kId{4, 2};

// Builds fakes; `adjust` changes the options the new intersector keeps.
struct RecordingCreator
{
    int calls = 0;
    std::function<void(Options&)> adjust;
    bool changes = false;
    std::atomic<int>* destroyed = nullptr;

    // The returned callable holds a pointer to this object, so the RecordingCreator must outlive
    // it and stay in place; calls adds up over all callables taken from one object.
    qnvSolidIntersectorMap::Creator Get()
    {
        return [this](const Options& requested)
        {
            ++calls;
            Options own = requested;
            if (adjust)
                adjust(own);
            return Pointer(new FakeSolidIntersector(own, changes, destroyed));
        };
    }
};

// Unchecked cast: p must be non-null and point to a FakeSolidIntersector, which holds for the
// creators in these tests.
FakeSolidIntersector& Fake(const Pointer& p)
{
    return static_cast<FakeSolidIntersector&>(*p);
}
} // namespace

// The creator switches the shared buffer on, so the options asked and the options returned differ,
// and the map files the one intersector under both. Either set then finds it without a second
// creation.
TEST(SolidIntersectorMap, SecondKeyAndOptionsCopiedBack)
{
    qnvSolidIntersectorMap map;
    RecordingCreator creator;
    creator.adjust = [](Options& o) { o.useSharedBuffer = true; };
    Options first;
    const Pointer a = map.GetIntersector(kId, creator.Get(), first);
    EXPECT_TRUE(first.useSharedBuffer);
    EXPECT_EQ(map.GetEntryCount(), 2u);

    // Under the original key: compatible (a shared buffer serves a request without one).
    Options plain;
    EXPECT_EQ(map.GetIntersector(kId, creator.Get(), plain), a);
    EXPECT_TRUE(plain.useSharedBuffer);
    // Under the returned options: the second key.
    Options returned = first;
    EXPECT_EQ(map.GetIntersector(kId, creator.Get(), returned), a);
    EXPECT_EQ(creator.calls, 1);
}

// Shows which options choose the entry and which are tested on the entry found. A differing
// offset, radial offset, shared buffer or 3-axis flag leads to a new entry and leaves the first
// intersector alone; a differing interleaving, cut value or vertical axis meets the same entry,
// which is then finished and replaced.
TEST(SolidIntersectorMap, KeysAndCompatibilityThroughTheMap)
{
    struct Case
    {
        const char* name;
        std::function<void(Options&)> second;
        bool sameIntersector;
        bool rebuilt; // the first one was finished and dropped
    };
    const Case cases[] = {
        {"same options", [](Options&) {}, true, false},
        {"-0 offset is the key of +0", [](Options& o) { o.offset = -0.0f; }, true, false},
        {"offset 5e-7 is another key", [](Options& o) { o.offset = 5e-7f; }, false, false},
        {"radial offset is in the key", [](Options& o) { o.radialOffset = 0.5f; }, false, false},
        {"shared buffer asked: another key", [](Options& o) { o.useSharedBuffer = true; }, false, false},
        {"3-axis fallback key is distinct", [](Options& o) { o.use3AxisIntersectors = false; }, false, false},
        {"interleaving differs: rebuilt", [](Options& o) { o.interleaving = FieldInterleaving(2, 1); }, false,
         true},
        {"cut value differs: rebuilt", [](Options& o) { o.cutValue = 0.25f; }, false, true},
        {"vertical cached, request not: rebuilt", [](Options& o) { o.verticalAxis = false; }, false, true},
        {"additive is neither key nor test", [](Options& o) { o.additive = true; }, true, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        qnvSolidIntersectorMap map;
        RecordingCreator creator;
        Options o1;
        // Both flags start as true because the rows for the 3-axis fallback and the vertical axis
        // switch them to false; if they started as false, those rows would change nothing.
        o1.use3AxisIntersectors = true;
        o1.verticalAxis = true;
        const Pointer a = map.GetIntersector(kId, creator.Get(), o1);
        Options o2;
        o2.use3AxisIntersectors = true;
        o2.verticalAxis = true;
        c.second(o2);
        const Pointer b = map.GetIntersector(kId, creator.Get(), o2);
        EXPECT_EQ(a == b, c.sameIntersector);
        EXPECT_EQ(creator.calls, c.sameIntersector ? 1 : 2);
        // a is still held here, so its finish count can be read after the map has dropped the
        // intersector.
        EXPECT_EQ(Fake(a).finishes, c.rebuilt ? 1 : 0);
        EXPECT_EQ(b->GetOptions().offset, o2.offset);
    }
}

// The finish comes with the replacement, but the destruction waits for the last holder: destroyed
// stays 0 while old is held and turns 1 on its Reset. fresh uses the same counter and must stay
// alive for that 1 to be right.
TEST(SolidIntersectorMap, RebuildWarnsAndKeepsHeldIntersectorAlive)
{
    sitest::DebugMessageCapture capture(true);
    qnvSolidIntersectorMap map;
    std::atomic<int> destroyed{0};
    RecordingCreator creator;
    creator.destroyed = &destroyed;
    Options o;
    Pointer old = map.GetIntersector(kId, creator.Get(), o);
    o.cutValue = 0.5f;
    const Pointer fresh = map.GetIntersector(kId, creator.Get(), o);
    EXPECT_NE(old, fresh);
    EXPECT_EQ(Fake(old).finishes, 1);
    bool warned = false;
    for (const std::string& line : capture.Lines())
        warned =
            warned || line.find("Warning: Static intersector-options were different in map for key 4-2!") !=
                          std::string::npos;
    EXPECT_TRUE(warned);
    EXPECT_EQ(destroyed.load(), 0);
    old.Reset();
    EXPECT_EQ(destroyed.load(), 1);
}

// A failed creation is stored like an entry: the first request passes the exception on, later ones
// for the same key get an empty pointer without a creator call, until Clear forgets the failure.
TEST(SolidIntersectorMap, FailuresAreRememberedAndRethrownUnsliced)
{
    qnvSolidIntersectorMap map;
    int calls = 0;
    const qnvSolidIntersectorMap::Creator throwsStd = [&](const Options&) -> Pointer
    {
        ++calls;
        throw std::runtime_error("no profile");
    };
    Options o;
    try
    {
        map.GetIntersector(kId, throwsStd, o);
        FAIL();
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ(e.what(), "no profile");
    }
    EXPECT_TRUE(map.GetIntersector(kId, throwsStd, o).IsNull());
    EXPECT_EQ(calls, 1);
    // The stored failure has no intersector to finish, so FinishAll has to pass over it and report
    // no change.
    EXPECT_FALSE(map.FinishAll());

    map.Clear();
    const qnvSolidIntersectorMap::Creator throwsLib = [&](const Options&) -> Pointer
    {
        ++calls;
        throw qnArdevalException(7);
    };
    // Names the library's own type, so a rethrow that copied the exception as a base class would
    // fail here.
    EXPECT_THROW(map.GetIntersector(kId, throwsLib, o), qnArdevalException);
    EXPECT_EQ(calls, 2);

    // An empty creator is remembered too.
    ToolElementUniqueId other{9, 9};
    EXPECT_THROW(map.GetIntersector(other, qnvSolidIntersectorMap::Creator(), o), std::bad_function_call);
    EXPECT_TRUE(map.GetIntersector(other, qnvSolidIntersectorMap::Creator(), o).IsNull());

    // The 3-axis fallback asks under another key and gets its intersector.
    RecordingCreator general;
    o.use3AxisIntersectors = false;
    Options threeAxis = o;
    // use3AxisIntersectors belongs to the key, so the failure stored for true doesn't block the
    // request with false that follows for the same id.
    threeAxis.use3AxisIntersectors = true;
    map.Clear();
    EXPECT_THROW(map.GetIntersector(kId, throwsStd, threeAxis), std::runtime_error);
    EXPECT_FALSE(map.GetIntersector(kId, general.Get(), o).IsNull());
}

// An empty pointer without an exception counts as a failure too: the map raises misc::qnException
// the first time, then answers with an empty pointer from memory, so the creator runs once.
TEST(SolidIntersectorMap, EmptyCreationRaisesOnceThenReturnsEmpty)
{
    qnvSolidIntersectorMap map;
    int calls = 0;
    const qnvSolidIntersectorMap::Creator empty = [&](const Options&)
    {
        ++calls;
        return Pointer();
    };
    Options o;
    EXPECT_THROW(map.GetIntersector(kId, empty, o), misc::qnException);
    EXPECT_TRUE(map.GetIntersector(kId, empty, o).IsNull());
    EXPECT_EQ(calls, 1);
}

// Keys taking turns, runs of one key, a rebuild of the last one found, a
// cleared map, copies and moved maps: every look-up answers as the map's
// entries say, whichever entry the look-up before found.
TEST(SolidIntersectorMap, LookUpsInTurnAnswerByTheirOwnKey)
{
    qnvSolidIntersectorMap map;
    RecordingCreator creator;
    const ToolElementUniqueId other{5, 1};
    Options o;
    // This creator leaves the options as asked, so o comes back unchanged and can serve for both
    // ids.
    const Pointer a = map.GetIntersector(kId, creator.Get(), o);
    const Pointer b = map.GetIntersector(other, creator.Get(), o);
    EXPECT_NE(a, b);
    for (int k = 0; k < 3; ++k)
    {
        EXPECT_EQ(a, map.GetIntersector(kId, creator.Get(), o));
        EXPECT_EQ(a, map.GetIntersector(kId, creator.Get(), o));
        EXPECT_EQ(b, map.GetIntersector(other, creator.Get(), o));
    }
    EXPECT_EQ(2, creator.calls);
    // The last entry found is rebuilt: the next look-up meets the new one.
    Options changed = o;
    changed.cutValue = 0.5f;
    const Pointer rebuilt = map.GetIntersector(other, creator.Get(), changed);
    EXPECT_NE(b, rebuilt);
    EXPECT_EQ(1, Fake(b).finishes);
    EXPECT_EQ(rebuilt, map.GetIntersector(other, creator.Get(), changed));
    EXPECT_EQ(a, map.GetIntersector(kId, creator.Get(), o));
    EXPECT_EQ(3, creator.calls);

    // Copies share the intersectors: the same pointers come back and the creation count stays at
    // 3. Both assigned maps are asked for other right after their source answered for kId, so an
    // answer carried over from the source's last look-up would show as the wrong pointer.
    qnvSolidIntersectorMap copy(map);
    EXPECT_EQ(a, copy.GetIntersector(kId, creator.Get(), o));
    qnvSolidIntersectorMap assigned;
    assigned = copy;
    EXPECT_EQ(rebuilt, assigned.GetIntersector(other, creator.Get(), changed));
    qnvSolidIntersectorMap moved(std::move(copy));
    EXPECT_EQ(a, moved.GetIntersector(kId, creator.Get(), o));
    qnvSolidIntersectorMap moveAssigned;
    moveAssigned = std::move(moved);
    EXPECT_EQ(rebuilt, moveAssigned.GetIntersector(other, creator.Get(), changed));
    EXPECT_EQ(3, creator.calls);

    map.Clear();
    EXPECT_EQ(0u, map.GetEntryCount());
    const Pointer fresh = map.GetIntersector(kId, creator.Get(), o);
    // a is still held, so its address can't be used again for fresh, and the inequality proves a
    // new object.
    EXPECT_NE(a, fresh);
    EXPECT_EQ(fresh, map.GetIntersector(kId, creator.Get(), o));
    EXPECT_EQ(4, creator.calls);
}

// A plain callable (no std::function) is asked exactly as a wrapped one:
// twin maps given the same look-ups, one through each, make, keep, rebuild
// and remember failures alike.
TEST(SolidIntersectorMap, APlainCallableCreatorIsAskedAsAWrappedOne)
{
    struct Twin
    {
        qnvSolidIntersectorMap map;
        int calls = 0;
        int fail = -1; // the call that throws
    };
    Twin wrapped, plain;
    const auto make = [](Twin& twin)
    {
        // Refers to the twin rather than copying it, so that a step can set fail after the creator
        // was made; the twin must outlive the callable.
        return [&twin](const Options& requested) -> Pointer
        {
            if (twin.calls++ == twin.fail)
                throw std::runtime_error("no profile");
            Options own = requested;
            // A positive offset gets a shared buffer it didn't ask for, which makes asked and
            // returned options differ in the step with 0.5.
            own.useSharedBuffer = requested.offset > 0.0f;
            return Pointer(new FakeSolidIntersector(own, false, nullptr));
        };
    };
    const auto plainCreator = make(plain);
    const qnvSolidIntersectorMap::Creator wrappedCreator = make(wrapped);
    struct Step
    {
        const char* name;
        ToolElementUniqueId id;
        float offset;
        float cutValue;
        bool failsNow;
    };
    const Step steps[] = {{"first", kId, 0.0f, 0.0f, false},
                          {"again", kId, 0.0f, 0.0f, false},
                          {"own options", kId, 0.5f, 0.0f, false},
                          {"rebuilt", kId, 0.0f, 0.25f, false},
                          {"other element fails", {5, 1}, 0.0f, 0.0f, true},
                          {"failure remembered", {5, 1}, 0.0f, 0.0f, false},
                          {"first again", kId, 0.0f, 0.25f, false}};
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.name);
        Options a, b;
        a.offset = b.offset = step.offset;
        a.cutValue = b.cutValue = step.cutValue;
        if (step.failsNow)
        {
            wrapped.fail = wrapped.calls;
            plain.fail = plain.calls;
            EXPECT_THROW(wrapped.map.GetIntersector(step.id, wrappedCreator, a), std::runtime_error);
            EXPECT_THROW(plain.map.GetIntersector(step.id, plainCreator, b), std::runtime_error);
        }
        else
        {
            const Pointer x = wrapped.map.GetIntersector(step.id, wrappedCreator, a);
            const Pointer y = plain.map.GetIntersector(step.id, plainCreator, b);
            EXPECT_EQ(x.IsNull(), y.IsNull());
            EXPECT_EQ(a.useSharedBuffer, b.useSharedBuffer);
            EXPECT_EQ(a.cutValue, b.cutValue);
            if (!x.IsNull() && !y.IsNull())
            {
                EXPECT_EQ(Fake(x).finishes, Fake(y).finishes);
            }
        }
        EXPECT_EQ(wrapped.calls, plain.calls);
        EXPECT_EQ(wrapped.map.GetEntryCount(), plain.map.GetEntryCount());
    }
    // The creating steps are the first, the own options, the rebuild and the failing one; the
    // other three are answered from entries.
    EXPECT_EQ(4, plain.calls);
}

// A look-up asked again as the one before (id and options bit for bit) is
// answered from it: twin maps, one of them sent to another key before every
// step so that it always searches, give the same intersectors, options,
// finishes and entries, through -0, NaN, options given back that differ from
// the asked, a remembered failure and a rebuild.
TEST(SolidIntersectorMap, AnAskRepeatedBitForBitIsAnsweredAsSearched)
{
    struct Twin
    {
        qnvSolidIntersectorMap map;
        std::vector<const qnvSolidIntersectorInterface*> made;
        // Compared with the number of successful creations, which a throw doesn't raise; hence the
        // reset to -1 before the throw, without which the next creation would throw as well.
        int failAt = -1;
        std::function<Pointer(const Options&)> Creator()
        {
            return [this](const Options& requested) -> Pointer
            {
                if (int(made.size()) == failAt)
                {
                    failAt = -1;
                    throw std::runtime_error("cannot");
                }
                Options own = requested;
                // True for 0 and also for -0, which compares equal to 0, but false for NaN, since
                // >= with a NaN is false. Requests with 0 and -0 thus get back options that differ
                // from the asked ones.
                own.useSharedBuffer = requested.offset >= 0.0f;
                Pointer p(new FakeSolidIntersector(own, false, nullptr));
                made.push_back(p.Get());
                return p;
            };
        }
        // The latest made at the address: a dropped one's may be taken again.
        int Index(const Pointer& p) const
        {
            // Tests k before lowering it, so the unsigned index reaches 0 and the loop ends
            // without using a wrapped value.
            for (std::size_t k = made.size(); k-- > 0;)
                if (made[k] == p.Get())
                    return int(k);
            return -1;
        }
    };
    const float nan = std::nanf("");
    const ToolElementUniqueId failing{9, 9}, elsewhere{7, 7};
    struct Step
    {
        const char* name;
        ToolElementUniqueId id;
        float offset;
        float cutValue;
        bool fails;
    };
    const Step steps[] = {{"made", kId, 0.0f, 0.0f, false},
                          {"again", kId, 0.0f, 0.0f, false},
                          {"minus zero", kId, -0.0f, 0.0f, false},
                          {"minus zero again", kId, -0.0f, 0.0f, false},
                          {"not a number", kId, nan, 0.0f, false},
                          {"not a number again", kId, nan, 0.0f, false},
                          {"fails", failing, 0.0f, 0.0f, true},
                          {"failure remembered", failing, 0.0f, 0.0f, false},
                          {"failure again", failing, 0.0f, 0.0f, false},
                          {"back", kId, 0.0f, 0.0f, false},
                          {"rebuilt", kId, 0.0f, 0.5f, false},
                          {"rebuilt again", kId, 0.0f, 0.5f, false},
                          {"first options", kId, 0.0f, 0.0f, false},
                          {"and again", kId, 0.0f, 0.0f, false}};
    Twin straight, searching;
    const auto straightCreator = straight.Creator();
    const auto searchingCreator = searching.Creator();
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.name);
        // Fresh options in each step: the look-up writes into them, and a reused object would ask
        // under the returned key from the second step on.
        Options disturb;
        (void)searching.map.GetIntersector(elsewhere, searchingCreator, disturb);
        Options a, b;
        a.offset = b.offset = step.offset;
        a.cutValue = b.cutValue = step.cutValue;
        if (step.fails)
        {
            // Set after the disturbing look-up, so that one can't take the failure meant for the
            // step.
            straight.failAt = int(straight.made.size());
            searching.failAt = int(searching.made.size());
            EXPECT_THROW(straight.map.GetIntersector(step.id, straightCreator, a), std::runtime_error);
            EXPECT_THROW(searching.map.GetIntersector(step.id, searchingCreator, b), std::runtime_error);
            continue;
        }
        const Pointer x = straight.map.GetIntersector(step.id, straightCreator, a);
        const Pointer y = searching.map.GetIntersector(step.id, searchingCreator, b);
        EXPECT_EQ(x.IsNull(), y.IsNull());
        EXPECT_EQ(step.id == failing, x.IsNull());
        // The searching twin made the disturbing key's intersector first.
        EXPECT_EQ(straight.Index(x) + (x.IsNull() ? 0 : 1), searching.Index(y));
        // Compared as bytes, because == would accept +0 for -0 and refuse a NaN that came back
        // unchanged.
        EXPECT_EQ(0, std::memcmp(&a.offset, &b.offset, sizeof(float)));
        EXPECT_EQ(a.useSharedBuffer, b.useSharedBuffer);
        EXPECT_EQ(a.cutValue, b.cutValue);
        if (!x.IsNull())
        {
            EXPECT_EQ(Fake(x).finishes, Fake(y).finishes);
        }
        // The disturbing key asks without a shared buffer and gets one, so its intersector stands
        // under two keys.
        EXPECT_EQ(straight.map.GetEntryCount() + 2, searching.map.GetEntryCount());
    }
    EXPECT_EQ(straight.made.size() + 1, searching.made.size());
}

// Both fakes are finished, the quiet and the changing one, and a change in one of them is enough
// for true. The entries stay in the map afterwards.
TEST(SolidIntersectorMap, FinishAllFinishesEveryEntry)
{
    qnvSolidIntersectorMap map;
    EXPECT_FALSE(map.FinishAll());
    RecordingCreator quiet;
    RecordingCreator changing;
    changing.changes = true;
    Options o;
    const Pointer a = map.GetIntersector({1, 0}, quiet.Get(), o);
    const Pointer b = map.GetIntersector({2, 0}, changing.Get(), o);
    EXPECT_TRUE(map.FinishAll());
    EXPECT_EQ(Fake(a).finishes, 1);
    EXPECT_EQ(Fake(b).finishes, 1);
    EXPECT_EQ(map.GetEntryCount(), 2u);
    map.Clear();
    EXPECT_FALSE(map.FinishAll());
    EXPECT_EQ(Fake(a).finishes, 1);
}
} // namespace solid_intersector_map_test
