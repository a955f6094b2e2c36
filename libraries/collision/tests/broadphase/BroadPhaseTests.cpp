// The broad phase against brute force: random inserts, moves and removals
// checked after every step by a validator of the sorted lists and their
// stabbing counts and by an O(n^2) overlap pass over the boxes rounded
// outward to floats; ray and box casts against a brute-force slab test.
#include "collision/broadphase/BroadPhase.h"
#include "collision/broadphase/SweepScene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <utility>
#include <vector>

namespace broad_phase_tests
{
namespace
{
using Random = std::mt19937_64;
using Vec = std::array<double, 3>;

// The upper bound is excluded. The distribution's algorithm is left to the standard library, so
// one seed may give different numbers on different platforms.
double Uniform(Random& random, double lo, double hi)
{
    return std::uniform_real_distribution<double>(lo, hi)(random);
}

// The test's own reading of the outward rounding: nearest float (saturated),
// then the lowest bit forced away from the box; an upper end never rests on
// a zero.
double Outward(double x, bool upper)
{
    // The clamp comes before the cast, because converting a double outside the float range is
    // undefined.
    const float f = static_cast<float>(std::max(-double(FLT_MAX), std::min(double(FLT_MAX), x)));
    std::uint32_t u;
    std::memcpy(&u, &f, 4);
    const bool negative = (u >> 31) != 0;
    // Setting the lowest bit raises the magnitude and clearing it lowers it, so an upper end sets
    // it when positive and clears it when negative; a lower end does the reverse. An upper end of
    // 1 has the bits 0x3F800000 and becomes 0x3F800001, about 1.00000012, while a lower end of 1
    // stays as it is.
    if (upper != negative)
        u |= 1u;
    else
        u &= ~1u;
    // An upper end of -1e-50 turns into -0 as a float and would stay there. It becomes the
    // smallest positive float instead, so it still reaches a box whose lower end is 0.
    if (upper && u == 0x80000000u)
        u = 1u;
    float g;
    std::memcpy(&g, &u, 4);
    return g;
}

struct Box
{
    Vec min;
    Vec max;

    Box Rounded() const
    {
        Box r;
        for (int i = 0; i < 3; ++i)
        {
            r.min[i] = Outward(min[i], false);
            r.max[i] = Outward(max[i], true);
        }
        return r;
    }
};

// The intervals are closed, so boxes that share just a face, an edge or a corner overlap. A NaN
// makes the comparison fail and counts as no overlap.
bool Overlap(const Box& a, const Box& b)
{
    for (int i = 0; i < 3; ++i)
        if (!(a.max[i] >= b.min[i] && b.max[i] >= a.min[i]))
            return false;
    return true;
}

using Pair = std::pair<const void*, const void*>;
// Puts the two addresses in a fixed order, so that (a, b) and (b, a) name one pair in the sets.
Pair Key(const void* a, const void* b)
{
    return a < b ? Pair(a, b) : Pair(b, a);
}

// The client side: the set of pairs begun and not yet ended.
struct Recorder
{
    std::set<Pair> open;
    // The open pairs once more, listed under both partners, so that one client can be checked
    // without going through all pairs.
    std::map<const void*, std::set<const void*>> neighbours;
    // The full history of reports in order. Ended pairs stay in it, unlike in the open set, and
    // tests clear it to look at a single step.
    std::vector<std::pair<const void*, const void*>> begins;
    std::vector<std::pair<const void*, const void*>> ends;
    // The client being inserted, moved or removed. A report that does not involve it is misplaced;
    // while this is null the check is off.
    const void* operated = nullptr;
    int misplaced = 0;

    static void Begin(void* self, void* a, void* b)
    {
        Recorder& r = *static_cast<Recorder*>(self);
        r.begins.emplace_back(a, b);
        // The insertion is the first operand, so it happens in any case. It fails when the pair is
        // already open, which exposes a pair begun twice.
        if (!r.open.insert(Key(a, b)).second || (r.operated != nullptr && a != r.operated && b != r.operated))
            ++r.misplaced;
        r.neighbours[a].insert(b);
        r.neighbours[b].insert(a);
    }
    static void End(void* self, void* a, void* b)
    {
        Recorder& r = *static_cast<Recorder*>(self);
        r.ends.emplace_back(a, b);
        // Erasing gives 0 for a pair that was never begun or has already ended.
        if (r.open.erase(Key(a, b)) != 1 || (r.operated != nullptr && a != r.operated && b != r.operated))
            ++r.misplaced;
        r.neighbours[a].erase(b);
        r.neighbours[b].erase(a);
    }
};

// Every end point's index, the order of the values, two end points per proxy
// and axis, the kinds and the stabbing counts.
::testing::AssertionResult ValidScene(const BP_SweepScene& scene, std::size_t proxies)
{
    for (int axis = 0; axis < 3; ++axis)
    {
        const BP_AxisList& list = scene.axes[axis];
        if (list.size() != 2 * proxies)
            return ::testing::AssertionFailure()
                   << "axis " << axis << " holds " << list.size() << " end points";
        // The number of boxes begun and not yet ended at this position, recounted from the left to
        // check the stored stabbing counts.
        std::uint32_t open = 0;
        for (std::uint32_t p = 0; p < list.size(); ++p)
        {
            const BP_AxisEndpoint& e = list[p];
            if (e.ref->index != p)
                return ::testing::AssertionFailure()
                       << "axis " << axis << " position " << p << " has index " << e.ref->index;
            // The values are compared decoded, not as stored. Equal neighbours are allowed in
            // either order.
            if (p > 0 && BP_Decode(list[p - 1].value) > BP_Decode(e.value))
                return ::testing::AssertionFailure() << "axis " << axis << " unsorted at " << p;
            const bool upper = BP_IsUpper(e.value);
            // The kind read from the value has to agree with the place of the end point inside its
            // proxy.
            if (e.ref != (upper ? &e.ref->proxy->Upper(axis) : &e.ref->proxy->Lower(axis)))
                return ::testing::AssertionFailure() << "axis " << axis << " kind mismatch at " << p;
            // Matters for ties as well: even with equal values the lower end must come first. It
            // also keeps the unsigned count below from falling under zero.
            if (!upper && e.ref->proxy->Upper(axis).index <= p)
                return ::testing::AssertionFailure()
                       << "axis " << axis << " lower end after its upper end at " << p;
            // A lower end counts its own box and an upper end no longer does. Boxes [0, 2] and [1,
            // 3] give the ends 0, 1, 2, 3 the counts 1, 2, 1, 0.
            open = upper ? open - 1 : open + 1;
            if (e.ref->count != open)
                return ::testing::AssertionFailure() << "axis " << axis << " position " << p << " count "
                                                     << e.ref->count << ", expected " << open;
        }
    }
    return ::testing::AssertionSuccess();
}

// Its address is the object registered with the scene and handed back in the reports, so a client
// must not move in memory while its proxy lives.
struct Client
{
    Box box;
    // What the brute force compares. The scene works on outward rounded floats, so the exact box
    // would miss overlaps that the rounding creates.
    Box rounded;
    BP_ProxyHandle proxy = nullptr;
};

class Scene
{
public:
    Scene() : m_scene(BP_CreateScene(&recorder, &Recorder::Begin, &Recorder::End)) {}
    ~Scene()
    {
        // Destroying proxies still sends end reports to the recorder. That works because the
        // members are destroyed only after this body has run.
        for (auto& c : clients)
            BP_DestroyProxy(m_scene, c->proxy);
        BP_DestroyScene(m_scene);
    }

    Client& Insert(const Box& box)
    {
        // Each client is allocated on its own, so the returned reference stays valid when the
        // vector grows and ends only with the client's removal.
        clients.emplace_back(new Client{box, box.Rounded()});
        Client& c = *clients.back();
        // Set before the call, because the begin reports arrive while the proxy is being created.
        recorder.operated = &c;
        c.proxy = BP_CreateProxy(m_scene, &c, box.min.data(), box.max.data());
        return c;
    }
    void Move(Client& c, const Box& box)
    {
        recorder.operated = &c;
        c.box = box;
        c.rounded = box.Rounded();
        BP_SetBBox(c.proxy, box.min.data(), box.max.data());
    }
    void Remove(std::size_t i)
    {
        recorder.operated = clients[i].get();
        // The proxy goes first, while the client its end reports name still exists. Erasing then
        // moves the later clients down by one index.
        BP_DestroyProxy(m_scene, clients[i]->proxy);
        clients.erase(clients.begin() + static_cast<std::ptrdiff_t>(i));
    }

    BP_SceneHandle Handle() const { return m_scene; }
    const BP_SweepScene& Sweep() const { return *m_scene; }

    // The pairs of one client against brute force.
    ::testing::AssertionResult PairsOf(const Client& c) const
    {
        std::set<const void*> expected;
        for (const auto& other : clients)
            if (other.get() != &c && Overlap(c.rounded, other->rounded))
                expected.insert(other.get());
        const auto it = recorder.neighbours.find(&c);
        // A client that never had a pair has no entry in the map; the empty set stands in for it.
        const std::set<const void*> none;
        const std::set<const void*>& actual = it != recorder.neighbours.end() ? it->second : none;
        if (expected != actual)
            return ::testing::AssertionFailure()
                   << expected.size() << " boxes overlap, " << actual.size() << " pairs are open";
        return ::testing::AssertionSuccess();
    }
    ::testing::AssertionResult AllPairs() const
    {
        // Looks at every pair, which is quadratic, so the long random test calls it only now and
        // then.
        std::set<Pair> expected;
        for (std::size_t i = 0; i < clients.size(); ++i)
            for (std::size_t j = i + 1; j < clients.size(); ++j)
                if (Overlap(clients[i]->rounded, clients[j]->rounded))
                    expected.insert(Key(clients[i].get(), clients[j].get()));
        if (expected != recorder.open)
            return ::testing::AssertionFailure()
                   << expected.size() << " pairs overlap, " << recorder.open.size() << " are open";
        return ::testing::AssertionSuccess();
    }

    Recorder recorder;
    std::vector<std::unique_ptr<Client>> clients;

private:
    // Declared last, so that the recorder is already constructed when its address is given to the
    // scene.
    BP_SceneHandle m_scene;
};

// Extents of 1 % to 10 % of the scene, a fifth of them snapped to a grid of
// 0.5 so that faces coincide, and a few boxes at special values.
Box RandomBox(Random& random)
{
    Box b;
    // Of the 20 styles, 0 to 3 snap to the grid, 4 picks special values on all three axes and the
    // rest stay as drawn.
    const int style = static_cast<int>(random() % 20);
    for (int i = 0; i < 3; ++i)
    {
        double lo = Uniform(random, -50.0, 50.0);
        double hi = lo + Uniform(random, 1.0, 10.0);
        if (style < 4)
        {
            // Doubling, rounding and halving gives the nearest multiple of 0.5: 3.3 becomes 6.6,
            // then 7, then 3.5. The extents are 0.5 to 5 in the same steps.
            lo = std::round(lo * 2) / 2;
            hi = lo + 0.5 * double(1 + random() % 10);
        }
        else if (style == 4)
        {
            // As floats, 1e-50 vanishes to a zero that keeps its sign, 1e39 lies beyond the
            // largest value and is saturated, and 1e-45 lands on the smallest denormal.
            static const double special[] = {-0.0, 0.0, 1e-50, -1e-50, 1e39, -1e39, 1e-45, -1e-45};
            lo = special[random() % 8];
            // The maximum keeps the box from being inverted, since the scene would refuse it and
            // the test would lose a proxy.
            hi = std::max(lo, special[random() % 8]);
        }
        b.min[i] = lo;
        b.max[i] = hi;
    }
    return b;
}

Box Moved(Random& random, const Box& box)
{
    // One move in ten each is a fresh box, a long jump, a shift mostly too small to change the
    // floats, and a resize. The others drift by at most 1 % of the extent, as in a scene with
    // small time steps.
    const int style = static_cast<int>(random() % 10);
    if (style == 0)
        return RandomBox(random);
    Box b = box;
    for (int i = 0; i < 3; ++i)
    {
        double shift;
        if (style == 1)
            shift = Uniform(random, -30.0, 30.0);
        else if (style == 2)
            shift = 1e-12 * Uniform(random, -1.0, 1.0);
        else
            shift = 0.01 * (box.max[i] - box.min[i]) * Uniform(random, -1.0, 1.0);
        b.min[i] += shift;
        b.max[i] += shift;
        // The upper side alone is moved by up to 0.5 and held at or above the lower one, so the
        // box can shrink to a flat one but not turn over.
        if (style == 3)
            b.max[i] = std::max(b.min[i], b.max[i] + Uniform(random, -0.5, 0.5));
    }
    return b;
}

TEST(BroadPhase, RandomOperationsAgainstBruteForce)
{
    Random random(61);
    Scene scene;
    int begins = 0;
    for (int step = 0; step < 100000; ++step)
    {
        const std::size_t n = scene.clients.size();
        const int op = static_cast<int>(random() % 10);
        const Client* operated = nullptr;
        // Below 1000 boxes three steps in ten insert, two remove and five move, so the scene grows
        // by about one box in ten steps. At 1000 every step removes, which holds it near that
        // size.
        if (n == 0 || (op < 3 && n < 1000))
            operated = &scene.Insert(RandomBox(random));
        else if (op < 5 || n >= 1000)
            scene.Remove(random() % n);
        else
        {
            Client& c = *scene.clients[random() % n];
            scene.Move(c, Moved(random, c.box));
            operated = &c;
        }
        ASSERT_EQ(scene.recorder.misplaced, 0) << "step " << step;
        ASSERT_TRUE(ValidScene(scene.Sweep(), scene.clients.size())) << "step " << step;
        if (operated != nullptr)
        {
            // Only the pairs of the operated client can have changed, so comparing it with all
            // boxes is enough for one step. After a removal there is no client left to compare.
            ASSERT_TRUE(scene.PairsOf(*operated)) << "step " << step;
        }
        if (step % 1000 == 999)
        {
            ASSERT_TRUE(scene.AllPairs()) << "step " << step;
        }
        begins = static_cast<int>(scene.recorder.begins.size());
    }
    ASSERT_TRUE(scene.AllPairs());
    // Taking the boxes from the back saves shifting the vector. Each removal has to end the pairs
    // that are still open.
    while (!scene.clients.empty())
        scene.Remove(scene.clients.size() - 1);
    EXPECT_EQ(scene.recorder.misplaced, 0);
    EXPECT_TRUE(scene.recorder.open.empty());
    // With no misplaced report and nothing left open, equal totals mean that each begun pair was
    // ended once.
    EXPECT_EQ(scene.recorder.ends.size(), scene.recorder.begins.size());
    // Guards against a run in which the boxes hardly ever met and the checks above had nothing to
    // compare.
    EXPECT_GT(begins, 10000);
}

// Neither checks nor orders the corners, so tests can also build boxes with NaN or with crossed
// sides.
Box MakeBox(Vec min, Vec max)
{
    return {min, max};
}

TEST(BroadPhase, TouchingFacesOverlapAndSubFloatMovesAreSilent)
{
    Scene scene;
    scene.Insert(MakeBox({0, 0, 0}, {1, 1, 1}));
    // The faces meet at x = 1. Rounded outward, the first box ends just above 1 and the second
    // begins at 1, so the pair is reported.
    Client& b = scene.Insert(MakeBox({1, 0, 0}, {2, 1, 1}));
    EXPECT_EQ(scene.recorder.begins.size(), 1u);

    // 1 - 1e-9 and 1 + 1e-9 round to the same float: no report either way.
    scene.Move(b, MakeBox({1 + 1e-9, 0, 0}, {2, 1, 1}));
    scene.Move(b, MakeBox({1 - 1e-9, 0, 0}, {2, 1, 1}));
    scene.Move(b, MakeBox({1 - 1e-9, 0, 0}, {2, 1, 1}));
    EXPECT_EQ(scene.recorder.begins.size(), 1u);
    EXPECT_TRUE(scene.recorder.ends.empty());
    EXPECT_TRUE(ValidScene(scene.Sweep(), 2));

    // Boxes that only meet at zero from either side, inserted in both orders.
    for (int order = 0; order < 2; ++order)
    {
        SCOPED_TRACE(order);
        Scene zero;
        // The upper end -1e-50 is rounded to the smallest positive float and the lower end 1e-50
        // to 0, so the rounded boxes overlap although the exact ones do not.
        const Box negative = MakeBox({-1, 0, 0}, {-1e-50, 1, 1});
        const Box positive = MakeBox({1e-50, 0, 0}, {1, 1, 1});
        zero.Insert(order == 0 ? negative : positive);
        zero.Insert(order == 0 ? positive : negative);
        EXPECT_TRUE(zero.AllPairs());
        EXPECT_TRUE(ValidScene(zero.Sweep(), 2));
    }
}

TEST(BroadPhase, InsertionReportsInAscendingProxyOrder)
{
    Scene scene;
    scene.Insert(MakeBox({0, 0, 0}, {1, 1, 1}));
    EXPECT_TRUE(scene.recorder.begins.empty());
    Client& second = scene.Insert(MakeBox({0.5, 0, 0}, {1.5, 1, 1}));
    // Forgets the pair of the first two boxes, so that only the reports of the third insertion are
    // looked at.
    scene.recorder.begins.clear();
    Client& third = scene.Insert(MakeBox({0.2, 0.2, 0.2}, {1.2, 0.8, 0.8}));
    ASSERT_EQ(scene.recorder.begins.size(), 2u);
    std::vector<BP_ProxyHandle> others;
    for (const auto& b : scene.recorder.begins)
    {
        // The inserted client is named first in each report and its partner second, which the
        // order check relies on.
        EXPECT_EQ(b.first, &third);
        others.push_back(static_cast<const Client*>(b.second)->proxy);
    }
    // The order is that of the proxy handles, not of position or insertion, so the test compares
    // the two handles with each other.
    EXPECT_LT(others[0], others[1]);

    // Removal reports the same pairs in the same order.
    const std::size_t index =
        static_cast<std::size_t>(std::find_if(scene.clients.begin(), scene.clients.end(),
                                              [&](const auto& c) { return c.get() == &third; }) -
                                 scene.clients.begin());
    // The reference to the third client is dead after this call; the checks below use only the
    // handles of the others.
    scene.Remove(index);
    ASSERT_EQ(scene.recorder.ends.size(), 2u);
    EXPECT_EQ(static_cast<const Client*>(scene.recorder.ends[0].second)->proxy, others[0]);
    EXPECT_EQ(static_cast<const Client*>(scene.recorder.ends[1].second)->proxy, others[1]);
    // The first two boxes still overlap, and removing the third must not touch their pair.
    EXPECT_EQ(scene.recorder.open.size(), 1u);
    (void)second;
}

TEST(BroadPhase, CrossingABoxBeginsAndEndsOnce)
{
    struct Case
    {
        const char* name;
        Vec otherMin;
        std::size_t begins;
    };
    // Overlapping on y and z the crossing is reported; beside them it is not.
    const Case cases[] = {{"overlapping", {4, 0, 0}, 1}, {"beside", {4, 5, 0}, 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Scene scene;
        scene.Insert(MakeBox(c.otherMin, {c.otherMin[0] + 1, c.otherMin[1] + 1, c.otherMin[2] + 1}));
        Client& mover = scene.Insert(MakeBox({0, 0, 0}, {1, 1, 1}));
        // The mover touches the box at x = 3, where its upper side reaches 4, stays in contact to
        // x = 5 and leaves at 5.5. Over all these steps that is one begin and one end.
        for (double x = 0.5; x < 10; x += 0.5)
            scene.Move(mover, MakeBox({x, 0, 0}, {x + 1, 1, 1}));
        EXPECT_EQ(scene.recorder.begins.size(), c.begins);
        EXPECT_EQ(scene.recorder.ends.size(), c.begins);
        // One jump straight across gives nothing at all.
        scene.recorder.begins.clear();
        scene.recorder.ends.clear();
        scene.Move(mover, MakeBox({-10, 0, 0}, {-9, 1, 1}));
        EXPECT_EQ(scene.recorder.begins.size(), scene.recorder.ends.size());
        EXPECT_TRUE(scene.recorder.open.empty());
    }
}

TEST(BroadPhase, RefusedBoxesAndTheLastProxy)
{
    Scene scene;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A NaN in the lower corner, a NaN in the upper corner, and a lower side above the upper one
    // on z.
    const Box refused[] = {MakeBox({nan, 0, 0}, {1, 1, 1}), MakeBox({0, 0, 0}, {1, nan, 1}),
                           MakeBox({0, 0, 2}, {1, 1, 1})};
    for (const Box& b : refused)
    {
        Client& c = scene.Insert(b);
        EXPECT_EQ(c.proxy, nullptr);
        // The client was added although its proxy was refused, so it is taken out again before the
        // scene's checks and destructor go through the clients.
        scene.clients.pop_back();
    }
    Client& kept = scene.Insert(MakeBox({0, 0, 0}, {1, 1, 1}));
    ASSERT_NE(kept.proxy, nullptr);
    const Box before = kept.box;
    for (const Box& b : refused)
    {
        BP_SetBBox(kept.proxy, b.min.data(), b.max.data());
        EXPECT_TRUE(ValidScene(scene.Sweep(), 1));
        for (int axis = 0; axis < 3; ++axis)
        {
            // With a single proxy, each axis holds its lower end at position 0 and its upper end
            // at 1. Both must still show the box from before the refused call.
            EXPECT_EQ(BP_Decode(scene.Sweep().axes[axis][0].value), Outward(before.min[axis], false));
            EXPECT_EQ(BP_Decode(scene.Sweep().axes[axis][1].value), Outward(before.max[axis], true));
        }
        const double source[3] = {-5, 0.5, 0.5};
        const double target[3] = {5, 0.5, 0.5};
        // The path runs straight through the kept box and the callback accepts whatever it gets,
        // so null means that the refused box was not cast at all.
        EXPECT_EQ(BP_BoxCast(
                      scene.Handle(), [](void*, void*, const double*, const double*) { return 1; }, nullptr,
                      b.min.data(), b.max.data(), source, target),
                  nullptr);
    }

    // Infinite boxes saturate at the float range and still overlap.
    Client& everywhere =
        scene.Insert(MakeBox({-INFINITY, -INFINITY, -INFINITY}, {INFINITY, INFINITY, INFINITY}));
    EXPECT_NE(everywhere.proxy, nullptr);
    EXPECT_EQ(scene.recorder.open.size(), 1u);
    EXPECT_TRUE(ValidScene(scene.Sweep(), 2));

    // The higher index goes first, as removing index 0 would shift the other client down.
    scene.Remove(1);
    scene.Remove(0);
    for (int axis = 0; axis < 3; ++axis)
        EXPECT_TRUE(scene.Sweep().axes[axis].empty());
    double lambda = 1;
    const double source[3] = {-5, 0.5, 0.5};
    const double target[3] = {5, 0.5, 0.5};
    EXPECT_EQ(BP_RayCast(
                  scene.Handle(), [](void*, void*, const double*, const double*, double*) { return true; },
                  nullptr, source, target, &lambda),
              nullptr);
}

// What a cast offered, in order.
struct Offers
{
    std::vector<const void*> objects;
    // A negative value leaves lambda alone; any other is written back at each offer to shorten the
    // ray.
    double lowerTo = -1;

    static bool Ray(void* self, void* object, const double*, const double*, double* lambda)
    {
        Offers& o = *static_cast<Offers*>(self);
        o.objects.push_back(object);
        if (o.lowerTo >= 0)
            *lambda = o.lowerTo;
        return true;
    }
    static int Box(void* self, void* object, const double*, const double*)
    {
        static_cast<Offers*>(self)->objects.push_back(object);
        return 1;
    }
};

// The parameters in [0, limit] at which the box [lo + s + t d, hi + s + t d]
// overlaps the (rounded) box b (a ray is the box [0, 0]); empty when first > last.
std::pair<double, double> SweptInterval(const Box& b, const Vec& s, const Vec& d, const Vec& lo,
                                        const Vec& hi, double limit)
{
    double first = 0;
    double last = limit;
    for (int i = 0; i < 3; ++i)
    {
        // The distances to first contact and to separation on this axis. For a ray from 0 with d =
        // 10 and a box from 3 to 4 they are 3 and 4, which gives the parameters 0.3 and 0.4.
        const double bl = b.min[i] - (s[i] + hi[i]);
        const double bh = b.max[i] - (s[i] + lo[i]);
        // Without movement on this axis there is nothing to divide by: the boxes overlap on it
        // either throughout or never, and never is answered by an empty interval.
        if (d[i] == 0)
        {
            if (bl > 0 || bh < 0)
                return {1, 0};
            continue;
        }
        double t1 = bl / d[i];
        double t2 = bh / d[i];
        // A negative direction reaches the far side first, which turns the two parameters round.
        if (t1 > t2)
            std::swap(t1, t2);
        // The boxes overlap only while they do so on all three axes, so the intervals are
        // intersected.
        first = std::max(first, t1);
        last = std::min(last, t2);
    }
    return {first, last};
}

void CheckCast(const Scene& scene, const Offers& offers, const Vec& s, const Vec& d, const Vec& lo,
               const Vec& hi, double limit)
{
    constexpr double kSlack = 1e-7;
    const std::set<const void*> offered(offers.objects.begin(), offers.objects.end());
    EXPECT_EQ(offered.size(), offers.objects.size()) << "a box offered twice";
    double lastEntry = -1;
    bool pastSource = false;
    for (const auto& c : scene.clients)
    {
        const auto t = SweptInterval(c->rounded, s, d, lo, hi, limit);
        // A box must be offered only if the overlap is clearly longer than the slack, and must be
        // absent only if it is out of reach even with the slack. Between the two, where rounding
        // decides, either answer is accepted.
        const bool hit = t.first + kSlack < t.second;
        const auto near = SweptInterval(c->rounded, s, d, lo, hi, limit + kSlack);
        const bool possible = near.first <= near.second + kSlack;
        if (hit)
        {
            EXPECT_TRUE(offered.count(c.get())) << "a box entered at " << t.first << " was not offered";
        }
        if (!possible)
        {
            EXPECT_FALSE(offered.count(c.get())) << "a box out of reach was offered";
        }
    }
    // Boxes at the source first, then in the order they are entered.
    for (const void* object : offers.objects)
    {
        const auto t =
            SweptInterval(static_cast<const Client*>(object)->rounded, s, d, lo, hi, limit + kSlack);
        // An entry at 0, within the slack, means that the box was already touched at the source.
        // Once a real crossing has been offered, no such box may follow.
        if (t.first > kSlack)
        {
            pastSource = true;
        }
        else
        {
            EXPECT_FALSE(pastSource) << "a box at the source came after a crossing";
        }
        // Entries may run backwards by no more than the slack; the maximum kept below stops small
        // steps back from adding up.
        EXPECT_GE(t.first, lastEntry - kSlack);
        lastEntry = std::max(lastEntry, t.first);
    }
}

TEST(BroadPhase, RayAndBoxCastsAgainstBruteForce)
{
    Random random(7);
    Scene scene;
    for (int i = 0; i < 300; ++i)
        scene.Insert(RandomBox(random));
    for (int k = 0; k < 400; ++k)
    {
        SCOPED_TRACE(k);
        // Braces fix the order of the draws from left to right, so the segment is the same with
        // every compiler.
        Vec s{Uniform(random, -60, 60), Uniform(random, -60, 60), Uniform(random, -60, 60)};
        Vec t{Uniform(random, -60, 60), Uniform(random, -60, 60), Uniform(random, -60, 60)};
        // Every fourth segment runs along one axis only.
        if (k % 4 == 0)
            for (int i = 0; i < 3; ++i)
                if (i != k % 3)
                    t[i] = s[i];
        // The copied coordinates cancel to exactly 0 here, so the axis-parallel segments exercise
        // the case without movement.
        Vec d{t[0] - s[0], t[1] - s[1], t[2] - s[2]};
        // Every third ray runs the full segment, the others stop at a random part of it. The limit
        // goes in through lambda.
        const double limit = k % 3 == 0 ? 1.0 : Uniform(random, 0.1, 1.0);

        Offers ray;
        double lambda = limit;
        void* result = BP_RayCast(scene.Handle(), &Offers::Ray, &ray, s.data(), t.data(), &lambda);
        CheckCast(scene, ray, s, d, {0, 0, 0}, {0, 0, 0}, limit);
        // The callbacks accept each offer, so the result is the last object offered, or null when
        // there was none.
        EXPECT_EQ(result, ray.objects.empty() ? nullptr : ray.objects.back());

        // The lower corner is at or below 0 and the upper at or above it, so the cast box contains
        // its own reference point.
        const Vec lo{-Uniform(random, 0, 3), -Uniform(random, 0, 3), -Uniform(random, 0, 3)};
        const Vec hi{Uniform(random, 0, 3), Uniform(random, 0, 3), Uniform(random, 0, 3)};
        Offers box;
        result = BP_BoxCast(scene.Handle(), &Offers::Box, &box, lo.data(), hi.data(), s.data(), t.data());
        // A box cast takes no lambda, so it is checked over the whole segment.
        CheckCast(scene, box, s, d, lo, hi, 1.0);
        EXPECT_EQ(result, box.objects.empty() ? nullptr : box.objects.back());
    }
    EXPECT_TRUE(ValidScene(scene.Sweep(), scene.clients.size()));
}

TEST(BroadPhase, RaySweepStopsAtTheLoweredLambda)
{
    Scene scene;
    Client& around = scene.Insert(MakeBox({-1, -1, -1}, {1, 1, 1}));
    Client& near = scene.Insert(MakeBox({3, -1, -1}, {4, 1, 1}));
    scene.Insert(MakeBox({6, -1, -1}, {7, 1, 1}));
    const double source[3] = {0, 0, 0};
    // The segment is 10 long, so lambda is x / 10: the boxes ahead are entered at 0.3 and 0.6.
    const double target[3] = {10, 0, 0};

    // Lambda 0: only the box around the source.
    Offers zero;
    zero.lowerTo = 0;
    double lambda = 1;
    EXPECT_EQ(BP_RayCast(scene.Handle(), &Offers::Ray, &zero, source, target, &lambda), &around);
    EXPECT_EQ(zero.objects, std::vector<const void*>{&around});

    // A callback that lowers lambda to the box's entry ends the sweep there.
    struct Nearest
    {
        std::vector<const void*> offered;
        static bool Ray(void* self, void* object, const double*, const double*, double* lambda)
        {
            Nearest& n = *static_cast<Nearest*>(self);
            const Client& c = *static_cast<const Client*>(object);
            n.offered.push_back(object);
            // The box around the source is declined and leaves lambda as it was, so the search
            // goes on and this box cannot become the result.
            if (c.box.min[0] <= 0)
                return false;
            *lambda = c.box.min[0] / 10;
            return true;
        }
    } nearest;
    lambda = 1;
    EXPECT_EQ(BP_RayCast(scene.Handle(), &Nearest::Ray, &nearest, source, target, &lambda), &near);
    // The third box, entered at 0.6, lies beyond the lowered lambda of 0.3 and must not be
    // offered.
    EXPECT_EQ(nearest.offered, (std::vector<const void*>{&around, &near}));
    EXPECT_DOUBLE_EQ(lambda, 0.3);

    // A lambda beyond every crossing still ends when the lists do.
    Offers all;
    lambda = INFINITY;
    BP_RayCast(scene.Handle(), &Offers::Ray, &all, source, target, &lambda);
    EXPECT_EQ(all.objects.size(), 3u);
}

TEST(BroadPhase, BoxCastReportsWhatTheLeadingFaceEnters)
{
    Scene scene;
    Client& a = scene.Insert(MakeBox({2, 0, 0}, {3, 1, 1}));
    Client& b = scene.Insert(MakeBox({5, 0, 0}, {6, 1, 1}));
    // A box 10 wide moving by 1: the trailing face crosses nothing before the
    // target, the leading face enters both boxes.
    const double lo[3] = {-5, 0, 0};
    const double hi[3] = {5, 1, 1};
    // The box covers x from -8.5 to 1.5 here and from -3.5 to 6.5 at the target. Its leading face
    // meets x = 2 after 0.1 of the way and x = 5 after 0.7, hence the order a, b.
    const double source[3] = {-3.5, 0, 0};
    const double target[3] = {1.5, 0, 0};
    Offers offers;
    BP_BoxCast(scene.Handle(), &Offers::Box, &offers, lo, hi, source, target);
    EXPECT_EQ(offers.objects, (std::vector<const void*>{&a, &b}));
}
} // namespace

namespace
{
TEST(BroadPhase, ASceneWithoutCallbacksAndNullHandles)
{
    BP_SceneHandle scene = BP_CreateScene(nullptr, nullptr, nullptr);
    const double lo[3] = {0, 0, 0};
    const double hi[3] = {1, 1, 1};
    const double far[3] = {5, 5, 5};
    BP_ProxyHandle a = BP_CreateProxy(scene, nullptr, lo, hi);
    BP_ProxyHandle b = BP_CreateProxy(scene, nullptr, lo, hi);
    // One point serves as both corners: a box without extent is valid. The two moves end and begin
    // a pair with no callback to report it to.
    BP_SetBBox(b, far, far);
    BP_SetBBox(b, lo, hi);
    BP_DestroyProxy(scene, a);
    EXPECT_TRUE(ValidScene(*scene, 1));

    // Null handles and a proxy of another scene change nothing.
    BP_SceneHandle other = BP_CreateScene(nullptr, nullptr, nullptr);
    // The proxy must survive both calls, as the count of one proxy in its own scene shows further
    // down.
    BP_DestroyProxy(other, b);
    BP_DestroyProxy(nullptr, b);
    BP_SetBBox(nullptr, lo, hi);
    EXPECT_EQ(BP_CreateProxy(nullptr, nullptr, lo, hi), nullptr);
    EXPECT_TRUE(ValidScene(*scene, 1));
    // The proxy is destroyed through the scene that made it, and before that scene goes.
    BP_DestroyProxy(scene, b);
    BP_DestroyScene(other);
    BP_DestroyScene(scene);
    BP_DestroyScene(nullptr);
}
} // namespace
} // namespace broad_phase_tests
