/*
 * Checks qnvSurfaceElementList, which holds a nail's material as ascending heights that alternate
 * between entry and exit, so that two neighbours from an even index on form one interval. Named
 * cases state the exact heights, reports and vertex data expected after an add, a cut or a probe,
 * and further tables cover kept stamps, the observer, index ranges, the stamp encoding and
 * clipping. Random runs then compare the list with an interval model, and the one-interval search
 * with the general one. Through most of the tests runs one rule: an operation that returns false
 * leaves the nail as it was.
 */
#include "Oracles/NailIntervalOracle.h"
#include "StockTestSupport.h"

#include <qnArdevalCore/rendering/qnvExtFieldRenderManager.h>
#include <qnArdevalCore/stock/qnvIntervalContext.h>
#include <qnArdevalCore/stock/qnvSurfaceElementList.h>

#include <misc/qnException.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace surface_element_list_test
{
using Ardeval::qnvElementRange;
using Ardeval::qnvElementRangeObserver;
using Ardeval::qnvIntervalContext;
using Ardeval::qnvSurfaceElementList;
using Ardeval::qnvVertexData;
using stocktest::Data;
using stocktest::Heights;
using stocktest::Nail;

namespace
{
// A template normal z left to the operation's usual direction.
constexpr float kDefault = 99.0f;

enum class Op
{
    Add,
    Subtract,
    // Reports what a cut would meet and do, but leaves the nail alone. From 0.5 to 4.5 on {0, 1,
    // 2, 3, 4, 5} it first names the three intervals met, bottom up, and then the changes: entry 4
    // to 4.5, exit 1 to 0.5, and 2 to 3 removed.
    Probe
};

// One report with its two groups laid flat. In the cut cases kind 0 carries the old and the new
// height of a moved end, such as 2 and 2.5, kind 2 the ends of a removed interval and kind 3 the
// gap opened by a split.
struct ExpectedReport
{
    std::int32_t kind1;
    float from1;
    float to1;
    std::int32_t kind2;
    float from2;
    float to2;
};

// The cases fill this by position, so a new member belongs at the end and needs a default;
// anywhere else it would shift the values of the cases already written.
struct Case
{
    const char* name;
    // Heights from the bottom up, entry first. The count must be even, or the last interval has no
    // exit.
    std::vector<float> nail;
    Op op;
    float from;
    float to;
    float snap;
    float keep;
    bool result;
    // Not read for a probe, which is why the probe cases leave it empty.
    std::vector<float> after;
    // Compared in number and order. An empty list therefore states that nothing is reported, and
    // that is what the add cases expect, although the recorder is attached for them too.
    std::vector<ExpectedReport> reports;
    // Normal z of the two templates (lower/entry, upper/exit).
    float lowerZ = kDefault;
    float upperZ = kDefault;
    // Looks at what the heights do not show, such as chunk ids and normals. It runs after the
    // common checks, and cases without it rely on the null default.
    std::function<void(const qnvSurfaceElementList&, const stocktest::RecordingNailCallback&)> check =
        nullptr;
};

// Even elements become entries facing down and odd ones exits facing up. Their chunk ids start at
// 40, well apart from the 7 and 8 of the templates, so a test can tell where an end's data came
// from.
qnvSurfaceElementList MakeNail(const std::vector<float>& heights)
{
    qnvSurfaceElementList nail;
    for (std::size_t k = 0; k < heights.size(); ++k)
        nail.emplace_back(heights[k], Data(k % 2 == 0 ? -1.0f : 1.0f, 0, 40 + static_cast<int>(k)));
    return nail;
}

// Compares whole elements, so a change in a field that no test names is found as well. Empty lists
// are settled first because their data pointers may be null, which memcmp does not accept.
bool SameBytes(const qnvSurfaceElementList& a, const qnvSurfaceElementList& b)
{
    return a.size() == b.size() &&
           (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(a[0])) == 0);
}

// Builds the nail, runs the one operation with a recorder attached, and then compares result,
// heights, invariants and reports before the case's own check.
void RunCase(const Case& c)
{
    SCOPED_TRACE(c.name);
    qnvSurfaceElementList nail = MakeNail(c.nail);
    const qnvSurfaceElementList before = nail;
    stocktest::RecordingNailCallback recorder;
    qnvIntervalContext context(c.snap, c.keep);
    context.nailCallback.SetTarget(&recorder);
    context.nailCallback.nailA = 3;
    context.nailCallback.nailB = 4;
    const bool addOrCut = c.op != Op::Probe;
    // An added interval has its entry facing down and its exit facing up. A cut is the reverse,
    // since its lower end becomes the top of the remaining material, and a probe takes the normals
    // of a cut. The exact comparison works because kDefault is passed through without arithmetic.
    const float lowerZ = c.lowerZ != kDefault ? c.lowerZ : (c.op == Op::Add ? -1.0f : 1.0f);
    const float upperZ = c.upperZ != kDefault ? c.upperZ : (c.op == Op::Add ? 1.0f : -1.0f);
    qnvVertexData lower = Data(lowerZ, 0, 7);
    qnvVertexData upper = Data(upperZ, 0, 8);
    bool result = false;
    if (c.op == Op::Add)
        result = nail.AddInterval(c.from, c.to, lower, upper, context);
    else if (c.op == Op::Subtract)
        result = nail.SubtractInterval(c.from, c.to, lower, upper, context);
    else
        result = nail.ProbeInterval(c.from, c.to, lower.normal, upper.normal, context);
    EXPECT_EQ(c.result, result);
    // A probe must leave the bytes alone even when it returns true; an add or a cut only when it
    // returns false.
    if (!result || !addOrCut)
    {
        EXPECT_TRUE(SameBytes(before, nail));
    }
    if (addOrCut)
    {
        const std::vector<float> heights = Heights(nail);
        // Stops this case on a wrong count, since the loop below would otherwise read past the end
        // of the shorter list.
        ASSERT_EQ(c.after.size(), heights.size());
        for (std::size_t k = 0; k < heights.size(); ++k)
            EXPECT_FLOAT_EQ(c.after[k], heights[k]) << "element " << k;
        // The oracle answers with an empty string for a sound nail and otherwise with text, which
        // then appears in the failure message.
        EXPECT_EQ("", oracle::NailInvariantViolation(nail));
    }
    ASSERT_EQ(c.reports.size(), recorder.reports.size());
    for (std::size_t k = 0; k < c.reports.size(); ++k)
    {
        SCOPED_TRACE("report " + std::to_string(k));
        const stocktest::NailReport& r = recorder.reports[k];
        EXPECT_EQ(3, r.nailA);
        EXPECT_EQ(4, r.nailB);
        EXPECT_EQ(c.reports[k].kind1, r.first.kind);
        EXPECT_FLOAT_EQ(c.reports[k].from1, r.first.from);
        EXPECT_FLOAT_EQ(c.reports[k].to1, r.first.to);
        EXPECT_EQ(c.reports[k].kind2, r.second.kind);
        EXPECT_FLOAT_EQ(c.reports[k].from2, r.second.from);
        EXPECT_FLOAT_EQ(c.reports[k].to2, r.second.to);
    }
    if (c.check)
        c.check(nail, recorder);
}
} // namespace

// The names state the rule and the numbers show it. Cutting 0.5 to 2.5 out of {0, 1, 2, 3} lowers
// exit 1 to 0.5 and lifts entry 2 to 2.5, and the report on the upper end comes first. A listener
// may rely on that order, so it is part of what is tested.
TEST(SurfaceElementList, IntervalOperationEdgeCases)
{
    // Several cases sit right at a limit. With snap 0.01 a cut from 0.005 swallows the entry at 0
    // instead of leaving a sliver of 0.005, and a distance equal to the tolerance still snaps.
    // Bounds reversed by 0.00005 count as an empty cut at from, while a reversal by 0.1 is
    // refused. A normal up to 1e-6 on the wrong side of flat is tilted to 1e-5 on the right side;
    // 2e-6 is refused.
    const Case cases[] = {
        {"subtract across a gap moves both ends, upper end first",
         {0, 1, 2, 3},
         Op::Subtract,
         0.5f,
         2.5f,
         0.01f,
         0.0f,
         true,
         {0, 0.5f, 2.5f, 3},
         {{0, 2, 2.5f, 0, 0, 0}, {0, 1, 0.5f, 0, 0, 0}}},
        {"subtract over everything removes both intervals bottom first",
         {0, 1, 2, 3},
         Op::Subtract,
         -1,
         4,
         0.01f,
         0.0f,
         true,
         {},
         {{2, 0, 1, 2, 0, 0}, {2, 2, 3, 2, 0, 0}}},
        {"subtract in a gap changes nothing",
         {0, 1, 2, 3},
         Op::Subtract,
         1.2f,
         1.8f,
         0.01f,
         0.0f,
         false,
         {0, 1, 2, 3},
         {}},
        {"subtract inside an interval splits it with the templates' chunk ids",
         {0, 1, 2, 3},
         Op::Subtract,
         2.2f,
         2.4f,
         0.01f,
         0.0f,
         true,
         {0, 1, 2, 2.2f, 2.4f, 3},
         {{3, 2.2f, 2.4f, 3, 0, 0}},
         kDefault,
         kDefault,
         [](const qnvSurfaceElementList& nail, const stocktest::RecordingNailCallback& r)
         {
             // The split puts two new elements between the old ones: the exit at 2.2 gets its data
             // from the lower template and the entry at 2.4 from the upper one.
             EXPECT_EQ(7, nail[3].vertexData.chunkId);
             EXPECT_EQ(8, nail[4].vertexData.chunkId);
             // User values are not part of the templates, so a new element starts at 0.
             EXPECT_EQ(0u, nail[3].GetUserValue());
             EXPECT_EQ(7, r.reports[0].first.fromData.chunkId);
         }},
        {"an entry within the snap tolerance below from is swallowed",
         {0, 1},
         Op::Subtract,
         0.005f,
         0.5f,
         0.01f,
         0.0f,
         true,
         {0.5f, 1},
         {{0, 0, 0.5f, 0, 0, 0}}},
        {"an exit within the snap tolerance above to is swallowed",
         {0, 1},
         Op::Subtract,
         0.5f,
         0.995f,
         0.01f,
         0.0f,
         true,
         {0, 0.5f},
         {{0, 1, 0.5f, 0, 0, 0}}},
        {"snapping is inclusive",
         {0, 1},
         Op::Subtract,
         0.25f,
         0.5f,
         0.25f,
         0.0f,
         true,
         {0.5f, 1},
         {{0, 0, 0.5f, 0, 0, 0}}},
        {"a zero-length cut leaves two touching intervals",
         {0, 2},
         Op::Subtract,
         1,
         1,
         0.01f,
         0.0f,
         true,
         {0, 1, 1, 2},
         {{3, 1, 1, 3, 0, 0}}},
        {"an interval inverted by less than 1e-4 becomes empty at from",
         {0, 2},
         Op::Subtract,
         1.00005f,
         1.0f,
         0.0f,
         0.0f,
         true,
         {0, 1.00005f, 1.00005f, 2},
         {{3, 1.00005f, 1.00005f, 3, 0, 0}}},
        {"an interval inverted by 0.1 is refused",
         {0, 2},
         Op::Subtract,
         1.1f,
         1.0f,
         0.0f,
         0.0f,
         false,
         {0, 2},
         {}},
        {"a NaN end is refused", {0, 2}, Op::Subtract, std::nanf(""), 1.0f, 0.0f, 0.0f, false, {0, 2}, {}},
        {"lower normal within 1e-6 of flat is tilted up",
         {0, 2},
         Op::Subtract,
         1,
         3,
         0.0f,
         0.0f,
         true,
         {0, 1},
         {{0, 2, 1, 0, 0, 0}},
         -1e-6f,
         kDefault,
         [](const qnvSurfaceElementList& nail, const stocktest::RecordingNailCallback&)
         { EXPECT_FLOAT_EQ(1e-5f, nail[1].vertexData.normal[2]); }},
        {"lower normal facing down beyond the band is refused",
         {0, 2},
         Op::Subtract,
         1,
         3,
         0.0f,
         0.0f,
         false,
         {0, 2},
         {},
         -2e-6f,
         kDefault},
        {"upper normal within 1e-6 of flat is tilted down",
         {0, 2},
         Op::Subtract,
         -1,
         1,
         0.0f,
         0.0f,
         true,
         {1, 2},
         {{0, 0, 1, 0, 0, 0}},
         kDefault,
         1e-6f,
         [](const qnvSurfaceElementList& nail, const stocktest::RecordingNailCallback&)
         { EXPECT_FLOAT_EQ(-1e-5f, nail[0].vertexData.normal[2]); }},
        {"upper normal facing up beyond the band is refused",
         {0, 2},
         Op::Subtract,
         -1,
         1,
         0.0f,
         0.0f,
         false,
         {0, 2},
         {},
         kDefault,
         2e-6f},
        {"add touching at an end merges", {0, 1}, Op::Add, 1, 2, 0.01f, 0.0f, true, {0, 2}, {}},
        {"add within the snap tolerance merges", {0, 1}, Op::Add, 1.005f, 2, 0.01f, 0.0f, true, {0, 2}, {}},
        {"add in a gap inserts an interval without chunk id and flag1",
         {0, 1},
         Op::Add,
         1.5f,
         1.8f,
         0.01f,
         0.0f,
         true,
         {0, 1, 1.5f, 1.8f},
         {},
         kDefault,
         kDefault,
         [](const qnvSurfaceElementList& nail, const stocktest::RecordingNailCallback&)
         {
             // Unlike the ends made by a cut, added ends do not take over the chunk ids 7 and 8 of
             // their templates.
             EXPECT_EQ(-1, nail[2].vertexData.chunkId);
             EXPECT_EQ(-1, nail[3].vertexData.chunkId);
             EXPECT_EQ(0, nail[2].vertexData.flag1);
         }},
        {"add inside material changes nothing", {0, 1}, Op::Add, 0.2f, 0.8f, 0.01f, 0.0f, false, {0, 1}, {}},
        {"add of an empty interval in a gap inserts it",
         {0, 1},
         Op::Add,
         1.5f,
         1.5f,
         0.01f,
         0.0f,
         true,
         {0, 1, 1.5f, 1.5f},
         {}},
        {"add of an empty interval inside material is refused",
         {0, 1},
         Op::Add,
         0.5f,
         0.5f,
         0.01f,
         0.0f,
         false,
         {0, 1},
         {}},
        {"add of an empty interval at an exit rewrites it",
         {0, 1},
         Op::Add,
         1,
         1,
         0.01f,
         0.0f,
         true,
         {0, 1},
         {},
         kDefault,
         kDefault,
         [](const qnvSurfaceElementList& nail, const stocktest::RecordingNailCallback&)
         {
             // The heights are the same before and after, so the rewrite shows in the data alone:
             // the exit had chunk id 41 and now has -1.
             EXPECT_EQ(-1, nail[1].vertexData.chunkId);
             EXPECT_EQ(0, nail[1].vertexData.flag1);
         }},
        {"add across two intervals joins them",
         {0, 1, 2, 3},
         Op::Add,
         0.5f,
         2.5f,
         0.0f,
         0.0f,
         true,
         {0, 3},
         {}},
        {"add around an interval replaces both ends", {2, 3}, Op::Add, 1, 4, 0.0f, 0.0f, true, {1, 4}, {}},
        {"add with an entry normal facing up is refused",
         {0, 1},
         Op::Add,
         2,
         3,
         0.0f,
         0.0f,
         false,
         {0, 1},
         {},
         0.3f,
         kDefault},
        {"add with a flat entry normal tilts it",
         {0, 1},
         Op::Add,
         2,
         3,
         0.0f,
         0.0f,
         true,
         {0, 1, 2, 3},
         {},
         0.0f,
         kDefault,
         [](const qnvSurfaceElementList& nail, const stocktest::RecordingNailCallback&)
         { EXPECT_EQ(-1e-5f, nail[2].vertexData.normal[2]); }},
        {"probe inside one interval",
         {0, 1},
         Op::Probe,
         0.2f,
         0.8f,
         0.01f,
         0.0f,
         true,
         {},
         {{7, 0, 1, 3, 0.2f, 0.8f}},
         kDefault,
         kDefault,
         [](const qnvSurfaceElementList&, const stocktest::RecordingNailCallback& r)
         {
             // The second group names the gap from 0.2 to 0.8 that a cut would open. A probe is
             // given normals but no whole vertex data, and both ends are flagged accordingly.
             EXPECT_TRUE(r.reports[0].second.fromIsDefault);
             EXPECT_TRUE(r.reports[0].second.toIsDefault);
         }},
        {"probe across three intervals reports both passes",
         {0, 1, 2, 3, 4, 5},
         Op::Probe,
         0.5f,
         4.5f,
         0.0f,
         0.0f,
         true,
         {},
         {{5, 0, 1, 5, 0, 0},
          {6, 2, 3, 6, 0, 0},
          {6, 4, 5, 6, 0, 0},
          {0, 0, 0, 0, 4, 4.5f},
          {0, 0, 0, 0, 1, 0.5f},
          {2, 0, 0, 2, 2, 3}}},
        {"probe in a gap", {0, 1, 2, 3}, Op::Probe, 1.2f, 1.8f, 0.0f, 0.0f, false, {}, {}},
        {"probe with a lower normal within the band",
         {0, 1},
         Op::Probe,
         0.2f,
         0.8f,
         0.0f,
         0.0f,
         true,
         {},
         {{7, 0, 1, 3, 0.2f, 0.8f}},
         -1e-6f,
         kDefault},
        {"probe with a lower normal beyond the band",
         {0, 1},
         Op::Probe,
         0.2f,
         0.8f,
         0.0f,
         0.0f,
         false,
         {},
         {},
         -2e-6f,
         kDefault},
        {"probe with an upper normal beyond the band",
         {0, 1},
         Op::Probe,
         0.2f,
         0.8f,
         0.0f,
         0.0f,
         false,
         {},
         {},
         kDefault,
         2e-6f},
    };
    // A separate call per case means that a failed ASSERT leaves RunCase but not the table, so the
    // remaining cases still run.
    for (const Case& c : cases)
        RunCase(c);
}

// The cut reaches from just below the exit at 1 up to 5, beyond the material, so its one effect is
// to lower that exit. With a keep tolerance of 0.001 a move by 0.0005 retains stamp and deviation,
// and a move by 0.002 takes them from the lower template.
TEST(SurfaceElementList, RemovalKeepsStampOnlyWithinTheKeepTolerance)
{
    struct KeepCase
    {
        const char* name;
        // The upper bits hold the move number plus one and the lowest two bits a kind. So 16
        // belongs to move 3, while 3 holds no move and there is nothing to keep.
        std::int32_t exitStamp;
        float from;
        bool keeps;
    };
    const KeepCase cases[] = {
        {"moved by 0.0005 keeps the move", 16, 0.9995f, true},
        {"moved by 0.002 takes the new surface", 16, 0.998f, false},
        {"an unstamped exit always takes the new surface", 3, 0.9995f, false},
    };
    for (const KeepCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        qnvSurfaceElementList nail = Nail({0, 1});
        nail[1].vertexData.stamp = c.exitStamp;
        // Old and new data differ in the fields checked below, so each expectation tells which
        // side a value came from.
        nail[1].vertexData.deviation = 11;
        nail[1].vertexData.flag2 = 1;
        nail[1].vertexData.chunkId = 9;
        qnvVertexData lower = Data(0.5f, 25, 3);
        lower.deviation = 22;
        lower.normal[0] = 0.25f;
        qnvIntervalContext context(0.0f, 0.001f);
        ASSERT_TRUE(nail.SubtractInterval(c.from, 5.0f, lower, Data(-1.0f), context));
        const qnvVertexData& exit = nail[1].vertexData;
        EXPECT_FLOAT_EQ(c.from, nail[1].height);
        // Stamp and deviation are kept or replaced together; one without the other would pair a
        // move with a foreign deviation.
        EXPECT_EQ(c.keeps ? c.exitStamp : 25, exit.stamp);
        EXPECT_EQ(c.keeps ? 11 : 22, exit.deviation);
        EXPECT_EQ(9, exit.chunkId) << "a moved end keeps its chunk id";
        // The normal comes from the new surface in all three cases, even where the stamp stays.
        EXPECT_FLOAT_EQ(0.25f, exit.normal[0]);
        EXPECT_FLOAT_EQ(0.5f, exit.normal[2]);
        EXPECT_EQ(0, exit.flag2);
    }
}

// Ranges are half-open element indices. Adding 0.5 to 2.5 affects elements 1 and 2, the ends of
// the gap, hence {1, 3}. An empty range gives a position: {2, 2} is the gap before element 2, and
// {1, 1}, with its odd index, lies inside the first interval.
TEST(SurfaceElementList, ObserverHearsTheRangeBeforeTheChange)
{
    struct ObserverCase
    {
        const char* name;
        Op op;
        float from;
        float to;
        // Operations that find nothing to do must not call the observer at all, and range is then
        // not compared.
        bool called;
        qnvElementRange range;
    };
    const ObserverCase cases[] = {
        {"add over a gap", Op::Add, 0.5f, 2.5f, true, {1, 3}},
        {"add in a gap", Op::Add, 1.2f, 1.8f, true, {2, 2}},
        {"add inside material", Op::Add, 0.2f, 0.8f, false, {}},
        {"probe inside an interval", Op::Probe, 0.2f, 0.8f, true, {1, 1}},
        {"probe over a gap", Op::Probe, 0.5f, 2.5f, true, {1, 3}},
        {"probe in a gap", Op::Probe, 1.2f, 1.8f, false, {}},
    };
    for (const ObserverCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        qnvSurfaceElementList nail = Nail({0, 1, 2, 3});
        const std::vector<float> before = Heights(nail);
        int calls = 0;
        qnvElementRange seen;
        auto observe = [&](qnvElementRange range)
        {
            ++calls;
            seen = range;
            // An observer may want to save the elements it is told about, which works only while
            // the list still holds the old ones.
            EXPECT_EQ(before, Heights(nail)) << "called before any element changes";
        };
        const qnvElementRangeObserver observer(observe);
        qnvIntervalContext context;
        if (c.op == Op::Add)
            nail.AddInterval(c.from, c.to, Data(-1), Data(1), context, observer);
        else
            nail.ProbeInterval(c.from, c.to, Data(1).normal, Data(-1).normal, context, observer);
        EXPECT_EQ(c.called ? 1 : 0, calls);
        if (c.called)
        {
            EXPECT_EQ(c.range, seen);
        }
    }
}

// ApplyInterval takes its templates by pointer and writes the tilted normals back, so the caller
// sees 1e-5 and -1e-5 after passing 0. The first argument chooses between a probe (false) and a
// cut (true).
TEST(SurfaceElementList, ApplyIntervalNormalisesTheTemplatesInPlace)
{
    qnvIntervalContext context;
    stocktest::RecordingNailCallback recorder;
    context.nailCallback.SetTarget(&recorder);

    qnvSurfaceElementList probed = Nail({0, 2});
    qnvVertexData lower = Data(0.0f), upper = Data(0.0f);
    EXPECT_TRUE(probed.ApplyInterval(false, 0.5f, 1.0f, &lower, &upper, context));
    EXPECT_FLOAT_EQ(1e-5f, lower.normal[2]);
    EXPECT_FLOAT_EQ(-1e-5f, upper.normal[2]);
    EXPECT_EQ(std::vector<float>({0, 2}), Heights(probed));
    ASSERT_EQ(1u, recorder.reports.size());
    // The same kind that ProbeInterval reports for a range inside one interval.
    EXPECT_EQ(7, recorder.reports[0].first.kind);

    qnvSurfaceElementList cut = Nail({0, 2});
    // The probe has already tilted both normals, so they are made flat again; otherwise the cut
    // would not meet a flat normal.
    lower = Data(0.0f);
    upper = Data(0.0f);
    EXPECT_TRUE(cut.ApplyInterval(true, 0.5f, 1.0f, &lower, &upper, context));
    EXPECT_EQ(std::vector<float>({0, 0.5f, 1.0f, 2}), Heights(cut));
    EXPECT_FLOAT_EQ(1e-5f, cut[1].vertexData.normal[2]);

    qnvVertexData wrong = Data(-0.5f);
    // Three reasons to refuse: a lower normal facing down, bounds reversed by 0.5, and a null
    // template. The heights are checked once after them, which covers all three calls.
    EXPECT_FALSE(cut.ApplyInterval(true, 0.5f, 1.0f, &wrong, &upper, context));
    EXPECT_FALSE(cut.ApplyInterval(true, 1.5f, 1.0f, &lower, &upper, context));
    EXPECT_FALSE(cut.ApplyInterval(true, 0.5f, 1.0f, nullptr, &upper, context));
    EXPECT_EQ(std::vector<float>({0, 0.5f, 1.0f, 2}), Heights(cut));
}

// FindOverlappingPoints gives the half-open range of ends within the bounds. For one interval from
// 0 to 1 and the bounds 0.5 to 0.5 that is {1, 1}: no end is hit, but the odd index says that an
// entry lies below. ExpandToIntervals rounds first down and last up to even numbers, giving {0,
// 2}, the whole interval.
TEST(SurfaceElementList, OverlappingPointsAndTheirIntervals)
{
    struct RangeCase
    {
        int intervals;
        float from;
        float to;
        qnvElementRange points;
        qnvElementRange expanded;
    };
    const RangeCase cases[] = {
        {0, 0, 1, {0, 0}, {0, 0}},       {1, 0.5f, 0.5f, {1, 1}, {0, 2}},  {1, -0.5f, 0.5f, {0, 1}, {0, 2}},
        {1, 0.5f, 1.5f, {1, 2}, {0, 2}}, {1, -0.5f, 1.5f, {0, 2}, {0, 2}}, {1, -1.5f, -0.5f, {0, 0}, {0, 0}},
        {1, 1.5f, 2.5f, {2, 2}, {2, 2}}, {2, 1.5f, 1.5f, {2, 2}, {2, 2}},  {2, -0.5f, 3.5f, {0, 4}, {0, 4}},
    };
    for (const RangeCase& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.intervals) + " intervals, [" + std::to_string(c.from) + ", " +
                     std::to_string(c.to) + "]");
        qnvSurfaceElementList nail;
        for (int k = 0; k < c.intervals; ++k)
        {
            // Interval k runs from 2k to 2k + 1, so 1.5 falls into the gap between the first two.
            nail.emplace_back(2.0f * k, Data(-1));
            nail.emplace_back(2.0f * k + 1, Data(1));
        }
        const qnvElementRange points = nail.FindOverlappingPoints(c.from, c.to, 0.0f);
        EXPECT_EQ(c.points, points);
        EXPECT_EQ(c.expanded, qnvSurfaceElementList::ExpandToIntervals(points));
        // Material is met if an end lies in the range or if the range starts at an odd index, that
        // is, inside an interval.
        EXPECT_EQ(c.points.first % 2 != 0 || c.points.first != c.points.last,
                  qnvSurfaceElementList::RangeTouchesMaterial(points));
    }
}

// A stamp is 4 * (move + 1) plus two kind bits: move 0 with bits 2 gives 6, and move -1 leaves the
// bits alone and means no move.
TEST(SurfaceElementList, MoveStampEncoding)
{
    struct StampCase
    {
        std::int32_t kindBits;
        std::int32_t move;
        std::int32_t stamp;
    };
    const StampCase cases[] = {
        {2, 0, 6},
        {2, -1, 2},
        {1, 1073741822, static_cast<std::int32_t>(0xFFFFFFFDu)},
        {0, 3, 16},
    };
    for (const StampCase& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.move));
        qnvVertexData data;
        // The 0x40 is an older move, number 15. SetMoveIndex has to replace it completely and
        // still leave the two low bits as they are.
        data.stamp = 0x40 | c.kindBits;
        data.SetMoveIndex(c.move);
        EXPECT_EQ(c.stamp, data.stamp);
        EXPECT_EQ(c.move, data.GetMoveIndex());
        EXPECT_EQ(c.kindBits + 1, data.GetToolElementKind());
        EXPECT_EQ(c.move >= 0, data.IsStampedByMove());
    }
    qnvVertexData data;
    data.stamp = 6;
    try
    {
        // One move more would need 4 * 1073741824 = 2^32, which no longer fits into 32 bits.
        data.SetMoveIndex(1073741823);
        ADD_FAILURE() << "no exception";
    }
    catch (const misc::qnException& e)
    {
        EXPECT_EQ(std::wstring(L"Cannot handle more than 1073741822 moves!"), std::wstring(e.GetMessage()));
    }
    // The limit has to be tested before the stamp is written, so that a caught exception leaves
    // the old stamp intact.
    EXPECT_EQ(6, data.stamp);
}

TEST(SurfaceElementList, DefaultsAndClipping)
{
    const Ardeval::qnvSurfaceElement element;
    // This is -2^31, which a float holds exactly, so an exact comparison is right.
    EXPECT_EQ(-2147483648.0f, element.height);
    EXPECT_EQ(1, element.vertexData.flag1);
    EXPECT_EQ(-1, element.vertexData.deviation);
    EXPECT_EQ(-1, element.vertexData.auxId);
    EXPECT_EQ(0u, element.GetUserValue());

    struct ClipCase
    {
        const char* name;
        float lo;
        float hi;
        std::vector<float> after;
    };
    // The two borders differ: an interval ending exactly at lo disappears instead of remaining as
    // a point, whereas an exit exactly at hi stays. NaN bounds leave the nail alone.
    const ClipCase cases[] = {
        {"inside both intervals", 0.5f, 2.5f, {0.5f, 1, 2, 2.5f}},
        {"an end exactly at hi stays", 0.5f, 3.0f, {0.5f, 1, 2, 3}},
        {"an interval ending exactly at lo goes", 1.0f, 3.0f, {2, 3}},
        {"in a gap", 1.2f, 1.8f, {}},
        {"around everything", -1, 4, {0, 1, 2, 3}},
        {"NaN changes nothing", std::nanf(""), std::nanf(""), {0, 1, 2, 3}},
    };
    for (const ClipCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        qnvSurfaceElementList nail = Nail({0, 1, 2, 3});
        nail[3].vertexData.stamp = 21;
        nail.ClipToRange(c.lo, c.hi);
        EXPECT_EQ(c.after, Heights(nail));
        // True when the top exit was really shortened, here to 2.5. Comparisons with NaN are
        // false, so the NaN case passes by both of these checks.
        if (!nail.empty() && c.hi < 3.0f)
        {
            // A clipped end lies on a level plane, so its normal points straight along the nail.
            EXPECT_EQ(1.0f, nail.back().vertexData.normal[2]);
            EXPECT_EQ(21, nail.back().vertexData.stamp) << "a clipped end keeps its other fields";
        }
        if (!nail.empty() && c.lo > 0.0f && c.lo < 1.0f)
        {
            EXPECT_EQ(-1.0f, nail.front().vertexData.normal[2]);
        }
    }
}

// Random nails against the interval-set model: after every operation the
// material agrees up to the snap tolerance, the invariants hold, and a false
// result left the nail byte for byte as it was.
TEST(SurfaceElementList, RandomOperationsAgreeWithTheIntervalModel)
{
    std::mt19937 random(20260526u);
    std::uniform_int_distribution<int> grid(0, 160);
    std::uniform_int_distribution<int> coin(0, 99);
    const auto height = [&]
    {
        // Mostly on a coarse grid so that ends meet exactly, sometimes just off it.
        float h = grid(random) * 0.0625f;
        if (coin(random) < 20)
            h += (coin(random) - 50) * 0.0002f;
        return h;
    };
    const auto normalZ = [&](bool up)
    {
        const int r = coin(random);
        if (r < 5)
            return 0.0f;
        if (r < 8)
            return up ? -0.5f : 0.5f; // wrong way: the operation must refuse it
        return up ? 0.5f + r * 0.005f : -0.5f - r * 0.005f;
    };
    int operations = 0, changed = 0;
    for (int trial = 0; trial < 2000; ++trial)
    {
        const float snap = coin(random) < 50 ? 0.0f : 0.01f;
        qnvIntervalContext context(snap, coin(random) < 50 ? 0.0f : snap);
        // The nail starts empty and lives through 60 steps, so later operations meet whatever the
        // earlier ones left behind.
        qnvSurfaceElementList nail;
        // The counter stands in the loop header so that steps ending in continue are counted too.
        for (int step = 0; step < 60; ++step, ++operations)
        {
            float from = height(), to = height();
            // Some pairs stay in reverse order, to exercise the refusal.
            if (coin(random) < 85 && from > to)
                std::swap(from, to);
            const qnvSurfaceElementList before = nail;
            // The model is made anew from the nail at each step. Differences allowed by snapping
            // therefore cannot add up from step to step.
            oracle::NailIntervalOracle model(nail);
            const int op = coin(random) % 3;
            bool result = false;
            if (op == 0)
            {
                const qnvVertexData entry = Data(normalZ(false)), exit = Data(normalZ(true));
                result = nail.AddInterval(from, to, entry, exit, context);
                // Slightly reversed bounds can be accepted as an empty interval at from; max gives
                // the model the same reading.
                if (result)
                    model.Add(from, std::max(from, to));
            }
            else if (op == 1)
            {
                const qnvVertexData lower = Data(normalZ(true)), upper = Data(normalZ(false));
                result = nail.SubtractInterval(from, to, lower, upper, context);
                if (result)
                    model.Subtract(from, std::max(from, to));
                else if (from <= to && lower.normal[2] >= 0.0f && upper.normal[2] <= 0.0f)
                {
                    // With ordered bounds and no normal facing the wrong way, missing the material
                    // is the one reason left for a cut to return false.
                    EXPECT_FALSE(model.Touches(from, to)) << "a refused cut met material";
                }
            }
            else
            {
                // A probe here has ordered bounds and proper normals, so its result must equal the
                // model's answer in both directions.
                if (from > to)
                    std::swap(from, to);
                result = nail.ProbeInterval(from, to, Data(1).normal, Data(-1).normal, context);
                EXPECT_EQ(model.Touches(from, to), result) << "probe of [" << from << ", " << to << "]";
            }
            changed += result ? 1 : 0;
            const std::string broken = oracle::NailInvariantViolation(nail);
            ASSERT_EQ("", broken) << "trial " << trial << " step " << step;
            if (!result || op == 2)
            {
                ASSERT_TRUE(SameBytes(before, nail)) << "trial " << trial << " step " << step;
                continue;
            }
            // Snapping may drop or fill slivers up to snap long; the extra 1e-5 covers float
            // rounding and is all that remains when snap is 0.
            ASSERT_EQ("", model.MaterialDiffersBeyond(nail, snap + 1e-5f))
                << "trial " << trial << " step " << step << " op " << op << " [" << from << ", " << to << "]";
        }
    }
    // 2000 trials of 60 steps make 120000 operations. The second limit makes sure that enough of
    // them found something to do.
    EXPECT_GE(operations, 100000);
    EXPECT_GT(changed, operations / 4);
}

bool SameData(const qnvVertexData& a, const qnvVertexData& b)
{
    return a.deviation == b.deviation && std::memcmp(a.normal, b.normal, sizeof a.normal) == 0 &&
           a.stamp == b.stamp && a.chunkId == b.chunkId && a.flag0 == b.flag0 && a.flag1 == b.flag1 &&
           a.flag2 == b.flag2 && a.auxId == b.auxId;
}

bool SameGroup(const stocktest::ReportGroup& a, const stocktest::ReportGroup& b)
{
    return std::memcmp(&a.from, &b.from, sizeof a.from) == 0 && std::memcmp(&a.to, &b.to, sizeof a.to) == 0 &&
           a.kind == b.kind && a.fromIsDefault == b.fromIsDefault && a.toIsDefault == b.toIsDefault &&
           SameData(a.fromData, b.fromData) && SameData(a.toData, b.toData);
}

// A nail of one interval is searched on its own: a cut of it must end as the
// same cut of that interval inside a longer nail (an interval far below it,
// searched the general way) ends, with the same result and reports.
TEST(SurfaceElementList, OneIntervalNailsCutAsTheSameIntervalInALongerNail)
{
    std::mt19937 random(20270101u);
    std::uniform_int_distribution<int> grid(0, 40);
    std::uniform_int_distribution<int> coin(0, 99);
    // Shifts from -0.02 to 0.0196 put ends within the snap tolerance of 0.01 and beyond it.
    const auto height = [&]
    {
        float h = grid(random) * 0.25f;
        if (coin(random) < 30)
            h += (coin(random) - 50) * 0.0004f;
        return h;
    };
    int changed = 0;
    for (int trial = 0; trial < 20000; ++trial)
    {
        SCOPED_TRACE(trial);
        float a = height(), b = height();
        if (a > b)
            std::swap(a, b);
        float from = height(), to = height();
        if (coin(random) < 90 && from > to)
            std::swap(from, to);
        const float snap = coin(random) < 40 ? 0.0f : 0.01f;
        const float keep = coin(random) < 50 ? 0.0f : snap;
        // Half of the ends have no move in their stamp (0 and 2), so both the keeping and the
        // replacing of stamps come up.
        const std::int32_t stampA = coin(random) < 50 ? 0 : 4 * (1 + coin(random)) + 1;
        const std::int32_t stampB = coin(random) < 50 ? 2 : 4 * (1 + coin(random));
        qnvSurfaceElementList one;
        one.emplace_back(a, Data(-1.0f, stampA, 11));
        one.emplace_back(b, Data(1.0f, stampB, 12));
        qnvSurfaceElementList longer;
        // The drawn heights do not go below -0.02, so no cut comes near this interval. It is there
        // to make the list longer and send the search the general way.
        longer.emplace_back(-20.0f, Data(-1.0f, 8, 13));
        longer.emplace_back(-15.0f, Data(1.0f, 9, 14));
        longer.insert(longer.end(), one.begin(), one.end());
        const qnvVertexData lower = Data(coin(random) < 10 ? 0.0f : 0.7f, 4 * trial + 1, 7);
        const qnvVertexData upper = Data(coin(random) < 10 ? 0.0f : -0.7f, 4 * trial + 2, 8);
        stocktest::RecordingNailCallback heardOne, heardLonger;
        qnvIntervalContext contextOne(snap, keep), contextLonger(snap, keep);
        contextOne.nailCallback.SetTarget(&heardOne);
        contextLonger.nailCallback.SetTarget(&heardLonger);
        const bool resultOne = one.SubtractInterval(from, to, lower, upper, contextOne);
        const bool resultLonger = longer.SubtractInterval(from, to, lower, upper, contextLonger);
        ASSERT_EQ(resultLonger, resultOne) << "[" << from << ", " << to << "] from [" << a << ", " << b << "]";
        changed += resultOne ? 1 : 0;
        // Stepping two elements past begin is undefined on a shorter list, so this has to hold
        // before tail is built.
        ASSERT_GE(longer.size(), 2u);
        // Without the two far elements the rest must equal the short nail, element by element.
        const qnvSurfaceElementList tail(longer.begin() + 2, longer.end());
        ASSERT_EQ(tail.size(), one.size());
        for (std::size_t k = 0; k < one.size(); ++k)
        {
            EXPECT_EQ(0, std::memcmp(&one[k].height, &tail[k].height, sizeof(float))) << "element " << k;
            EXPECT_TRUE(SameData(one[k].vertexData, tail[k].vertexData)) << "element " << k;
        }
        ASSERT_EQ(heardLonger.reports.size(), heardOne.reports.size());
        for (std::size_t k = 0; k < heardOne.reports.size(); ++k)
        {
            EXPECT_TRUE(SameGroup(heardOne.reports[k].first, heardLonger.reports[k].first)) << "report " << k;
            EXPECT_TRUE(SameGroup(heardOne.reports[k].second, heardLonger.reports[k].second)) << "report " << k;
        }
    }
    // A quarter of the trials must really cut; two refusals would agree without showing anything.
    EXPECT_GT(changed, 5000);
}

TEST(SurfaceElementList, ChangedRangesReachTheRenderProxyInWorldCoordinates)
{
    Ardeval::qnvExtFieldRenderManager manager;
    qnvIntervalContext context;
    // A reference into the context, so the settings below and the later reset act on the proxy
    // that the operations use.
    Ardeval::qnvExtFieldRenderUpdateProxy& proxy = context.renderProxy;
    proxy.directionCode = 1; // nails along Z: grid axes X, Y
    proxy.renderManager = &manager;
    proxy.scalingA = ArdevalUtil::qnFieldCoordinateScaling(10, 1.0f, 9.0f, 0.0f);
    // Origin 10 and spacing 2 put nail 3 at y = 16; with the margin of 0.2 the box runs from 15.8
    // to 16.2.
    proxy.scalingB = ArdevalUtil::qnFieldCoordinateScaling(10, 2.0f, 18.0f, 10.0f);
    proxy.marginA = 0.1f;
    proxy.marginB = 0.2f;
    proxy.marginNail = 0.1f;
    proxy.baseOffset = 100.0f;
    proxy.nailA = 2;
    proxy.nailB = 3;

    qnvSurfaceElementList nail = Nail({0, 1, 2, 3});
    nail.ProbeInterval(0.5f, 2.5f, Data(1).normal, Data(-1).normal, context);
    EXPECT_EQ(0u, manager.GetInvalidationCount()) << "a probe marks nothing";

    ASSERT_TRUE(nail.SubtractInterval(0.5f, 2.5f, Data(1), Data(-1), context));
    // One mark for each moved end: exit 1 down to 0.5 and entry 2 up to 2.5.
    EXPECT_EQ(2u, manager.GetInvalidationCount());
    const cadcam::qn3dBoundingBox<float>& box = manager.GetInvalidatedBox();
    EXPECT_FLOAT_EQ(1.9f, box.min.x);
    EXPECT_FLOAT_EQ(2.1f, box.max.x);
    EXPECT_FLOAT_EQ(15.8f, box.min.y);
    EXPECT_FLOAT_EQ(16.2f, box.max.y);
    // The box joins both marks: 100 + 0.5 - 0.1 at the bottom and 100 + 2.5 + 0.1 at the top, with
    // baseOffset turning nail heights into world z.
    EXPECT_FLOAT_EQ(100.4f, box.min.z);
    EXPECT_FLOAT_EQ(102.6f, box.max.z);

    Ardeval::qnvExtFieldRenderUpdateProxy::CreateEmpty(proxy);
    EXPECT_TRUE(proxy.IsEmpty());
    // This add closes the gap and so changes the nail; the unchanged count is due to the empty
    // proxy and not to a refused operation.
    ASSERT_TRUE(nail.AddInterval(0.0f, 3.0f, Data(-1), Data(1), context));
    EXPECT_EQ(2u, manager.GetInvalidationCount()) << "the empty proxy marks nothing";
}
} // namespace surface_element_list_test
