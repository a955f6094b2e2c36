// The gouge and excess lists through the engine on the pocket of the engine
// cut bench (100 x 100 x 20 mm at 0.1 mm, the 1,000 level moves of the 10 mm
// ball), data model 1 (1001 x 1001 nails) and data model 3 (1001 x 1001 x
// 201), against the closed height field target of about 202,000 triangles.
//
// Every case runs five turns, its variants alternating, and prints medians,
// so that one run of this binary gives every figure the speed goals are
// judged by:
//   - the 3-axis pass on 1 and 8 threads, beside a stripped pass (plain nail
//     tops, the same deviation rule and the same hand-out: groups of four
//     rows, chunks of 16, Hilbert blocks), with the words hashed on both
//     thread counts and compared with the stripped pass's;
//   - the first list after the cuts (the worker done) on 1 and 8 threads,
//     the cached list, the list after a tolerance change, the excess list
//     after the gouge list and the list after one more plunge, per model.
// Run pinned, e.g. `taskset -c 0-7 bench/GougeListBench`, once with the
// default wait policy and once with OMP_WAIT_POLICY=passive.
#include "PocketEngine.h"
#include "TargetComparisonJob.h"

#include <qnArdevalCore/comparison/qnvDistToolComparer.h>
#include <qnArdevalCore/comparison/qnvFieldWorkPieceComparerDistTool.h>
#include <qnArdevalCore/comparison/qnvTargetComparisonHandler.h>
#include <qnArdevalCore/engine/EncodeGougeExcessValue.h>
#include <qnArdevalCore/engine/qnvEngine.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvListSurface.h>
#include <qnArdevalCore/stock/qnvSurfaceElementList.h>

#include <misc/qnIProgressHandlerBase.h>

#include <benchmark/benchmark.h>

#include <omp.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace
{
using namespace Ardeval;
using namespace targetcomparisonjob;
using Point = qnvFieldWorkPieceComparerDistTool::Point;

// The count is odd, so Median returns a turn that was really measured: of five samples it picks
// index 5 / 2 = 2, the third smallest. The turns run inside the benchmark loop, because the
// library cannot alternate two variants of one case by itself.
constexpr int kTurns = 5;

// Adds up how far the per-thread clocks moved between two readings, which gives the work of the
// whole team. The loop stops at the shorter vector, so a slot found in one reading alone adds
// nothing.
double Total(const std::vector<double>& before, const std::vector<double>& after)
{
    double sum = 0.0;
    for (std::size_t t = 0; t < before.size() && t < after.size(); ++t)
        sum += after[t] - before[t];
    return sum;
}

using Samples = std::map<std::string, std::vector<double>>;

// Sorts a copy, so the samples keep the order of the turns. A key that was never written gives 0
// instead of an error, so a misspelt key shows up as a zero in the printed table. With an even
// number of samples it returns the upper of the two middle ones.
double Median(const Samples& samples, const std::string& key)
{
    const auto it = samples.find(key);
    if (it == samples.end() || it->second.empty())
        return 0.0;
    std::vector<double> v = it->second;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Gives 0 for a zero or negative divisor, so a missing sample prints as 0.00 and not as infinity
// or NaN.
double Ratio(double a, double b)
{
    return b > 0.0 ? a / b : 0.0;
}

// Folds the deviation words in row order, one 32-bit word per step. The walk is serial and in a
// fixed order, so the hash depends on the words alone and not on which thread wrote them.
std::uint64_t WordHash(qnvFieldWorkpiece& stock)
{
    std::uint64_t hash = 1469598103934665603ull;
    for (int j = 0; j < stock.GetNailCountY(); ++j)
        for (int i = 0; i < stock.GetNailCountX(); ++i)
            hash = (hash ^ static_cast<std::uint32_t>(*stock.GetNailDeviation(i, j))) * 1099511628211ull;
    return hash;
}

// Hashes the records field by field, so padding bytes between the fields cannot make equal records
// differ. Floats enter by their bits, and the order of the records counts. The number of records
// is not mixed in. An empty report gives the start value, which is not 0, and BM_FieldSerialParts
// relies on that when it takes 0 for a hash not yet taken.
std::uint64_t ReportHash(const std::vector<ArdevalUtil::GougeReport>& report)
{
    std::uint64_t hash = 1469598103934665603ull;
    const auto mix = [&hash](const void* bytes, std::size_t n)
    {
        for (std::size_t b = 0; b < n; ++b)
            hash = (hash ^ static_cast<const unsigned char*>(bytes)[b]) * 1099511628211ull;
    };
    for (const ArdevalUtil::GougeReport& r : report)
    {
        mix(&r.deviation, sizeof r.deviation);
        mix(r.position, sizeof r.position);
        mix(&r.moveIndex, sizeof r.moveIndex);
        mix(&r.operationId, sizeof r.operationId);
        mix(&r.targetId, sizeof r.targetId);
    }
    return hash;
}

// The stripped 3-axis pass: the same signed deviation of every nail top
// from plain arrays (heights copied out once), through the comparer's own
// calculator and vertical test, handed out as the pass must (groups of four
// rows, dynamic chunks of 16, 4 x 4 Hilbert blocks), with no stock, no
// settings, no progress, no exception collection.
namespace stripped
{
// A flat copy of what the stripped pass needs. Nail (i, j) sits at index j * nx + i, its position
// is (i * sx + ox, j * sy + oy), and its top is z0 + height, so the heights are relative to the
// field's origin.
struct Field
{
    int nx = 0, ny = 0;
    float sx = 0, ox = 0, sy = 0, oy = 0, z0 = 0, h = 0;
    std::vector<float> height;
    std::vector<std::int32_t> words;
};

// Takes a snapshot of the stock. Cuts made afterwards do not reach the copy, so it has to be read
// again before it is compared with a stock that has changed.
Field Read(qnvFieldWorkpiece& stock)
{
    Field f;
    f.nx = stock.GetNailCountX();
    f.ny = stock.GetNailCountY();
    const auto& xy = stock.GetXYScalings();
    f.sx = xy[0].spacing;
    f.ox = xy[0].origin;
    f.sy = xy[1].spacing;
    f.oy = xy[1].origin;
    f.z0 = stock.GetFieldOrigin().z;
    f.h = stock.GetPrecision();
    f.height.resize(static_cast<std::size_t>(f.nx) * static_cast<std::size_t>(f.ny));
    for (int j = 0; j < f.ny; ++j)
        for (int i = 0; i < f.nx; ++i)
            f.height[static_cast<std::size_t>(j) * static_cast<std::size_t>(f.nx) + static_cast<std::size_t>(i)] =
                stock.GetNailHeight(i, j);
    f.words.assign(f.height.size(), -1);
    return f;
}

// Returns the distance to the nearest surface, positive outside the target and negative inside,
// and sets id to the target it is charged to. The step h decides when the point is so near a
// surface that probes beside it are needed. These rules must stay in step with the comparer's own,
// or the word comparison in BM_FieldPassInTurn counts differences.
float Deviation(const qnvFieldWorkPieceComparerDistTool& comparer, const Point& p, float h, std::int32_t& id)
{
    Point q, n;
    std::int32_t idDist = 0;
    const float d = comparer.GetDistCalcMesh()->FindNearestWithMeshKey(p, q, n, idDist);
    std::int32_t idIn = 0;
    const bool inside = comparer.VerticalTest(p, idIn) < 0.0f;
    // v is the unit vector from the nail top to the nearest surface point. At distance 0 there is
    // no such direction and the division would fail, so the surface normal stands in and is
    // normalised below.
    Point v = d != 0.0f ? Point((q.x - p.x) / d, (q.y - p.y) / d, (q.z - p.z) / d) : n;
    if (d == 0.0f)
        v.Normalize();
    const auto in = [&](const Point& x, std::int32_t& k) { return comparer.VerticalTest(x, k); };
    if (!inside)
    {
        // An outside point beside an exactly vertical wall, less than one step away, is probed one
        // step to both sides. If both probes lie inside, the point counts as inside too and gets
        // the mean of the two probe values. With sA = -0.04 and sB = -0.02 the result is -0.03,
        // charged to the target of sA, the deeper one.
        if (v.z == 0.0f && h > d)
        {
            std::int32_t idA = 0, idB = 0;
            const float sA = in(p + v * h, idA), sB = in(p - v * h, idB);
            if (sA < 0.0f && sB < 0.0f)
            {
                id = sA < sB ? idA : idB;
                return (sA + sB) * 0.5f;
            }
        }
        id = idDist;
        return d;
    }
    // From here on the point is inside and the value returned is -d on each path. The remaining
    // branches decide just whether the id comes from the vertical test or from the nearest
    // surface.
    id = idIn;
    if (h <= d)
        return -d;
    // Near a vertical wall the nearest target takes the id if exactly one of the two side probes
    // is inside and the point two steps out on the open side is not inside either. With h = 0.1
    // and the probe at +0.1 along v inside, the third probe lies at -0.2.
    if (v.z == 0.0f)
    {
        std::int32_t idA = 0, idB = 0, idC = 0;
        const bool aIn = in(p + v * h, idA) < 0.0f, bIn = in(p - v * h, idB) < 0.0f;
        if (aIn != bIn && !(in(p + v * ((aIn ? -2.0f : 2.0f) * h), idC) < 0.0f))
            id = idDist;
    }
    else if (v.z > 0.0f)
        id = idDist;
    else if (static_cast<double>(v.z) > qnvFieldWorkPieceComparerDistTool::kSteepDown)
    {
        // The nearest surface lies below the point here, but not as steeply as kSteepDown. The
        // probes go along the horizontal part of v, which has to be normalised again to reach a
        // full step h to either side.
        Point across(v.x, v.y, 0.0f);
        across.Normalize();
        std::int32_t idA = 0, idB = 0;
        if ((in(p + across * h, idA) < 0.0f) != (in(p - across * h, idB) < 0.0f))
            id = idDist;
    }
    return -d;
}

void Pass(const qnvFieldWorkPieceComparerDistTool& comparer, Field& f, int threads)
{
    std::fill(f.words.begin(), f.words.end(), -1);
    // Rounds up, so a last group with fewer than four rows is still visited. 1001 rows give 1004 /
    // 4 = 251 groups, and the last one holds row 1000 alone.
    const int groups = (f.ny + 3) / 4;
#pragma omp parallel for schedule(dynamic, 16) num_threads(threads)
    // A group writes the words of its own four rows and no others, so the threads need no lock,
    // and the order in which chunks are handed out cannot change the result.
    for (int g = 0; g < groups; ++g)
        for (int bx = 0; bx < f.nx; bx += 4)
            for (const auto& offset : qnvFieldWorkPieceComparerDistTool::kHilbertOrder)
            {
                const int i = bx + offset[0], j = 4 * g + offset[1];
                // Blocks at the right and upper edge reach past the field. With 1001 columns the
                // last block starts at column 1000, and three of its four columns are skipped
                // here.
                if (i >= f.nx || j >= f.ny)
                    continue;
                const std::size_t k = static_cast<std::size_t>(j) * static_cast<std::size_t>(f.nx) +
                                      static_cast<std::size_t>(i);
                const float height = f.height[k];
                // A nail with no height left has no top to measure. It gets this fixed word
                // directly, without going through the encoder.
                if (height <= 0.0f)
                {
                    f.words[k] = 2147483647;
                    continue;
                }
                const Point p(static_cast<float>(i) * f.sx + f.ox, static_cast<float>(j) * f.sy + f.oy,
                              f.z0 + height);
                float d;
                std::int32_t id = 0;
                // A top that is not more than 1e-6 above the field's origin is not measured. The
                // comparison is done in double, because in float the small term could vanish
                // beside a large z0.
                if (static_cast<double>(p.z) > static_cast<double>(f.z0) + 1e-6)
                    d = Deviation(comparer, p, f.h, id);
                else
                {
                    // The bits are copied instead of the number being converted. As an IEEE float
                    // this pattern is a NaN, while a conversion would give 2147483648.0, an
                    // ordinary value that the encoder would take for a distance.
                    const std::uint32_t bits = 2147483647u;
                    std::memcpy(&d, &bits, sizeof d);
                }
                EncodeGougeExcessValue(f.words[k], d, id);
            }
}
} // namespace stripped

// From a one-thread pass that reports every four-row group: the best 8-thread
// speed-up the pass's hand-out (chunks of 16 groups) allows.
double HandOutBound(qnvFieldWorkPieceComparerDistTool& comparer, qnvFieldWorkpiece& stock)
{
    // With one thread the groups run one after another, so the time between two progress reports
    // is the cost of the groups that lie between them. With more threads the reports would overlap
    // and say nothing about a single group.
    const ThreadCountScope scope(1);
    TimingProgress progress;
    comparer.Update();
    const auto start = std::chrono::steady_clock::now();
    comparer.CalculateDeviations(stock, &progress);
    // The same rounding up as in the stripped pass. If the comparer's group size changed, this
    // count and the 16 handed to Makespan below would have to follow.
    const std::uint32_t groups = static_cast<std::uint32_t>((stock.GetNailCountY() + 3) / 4);
    std::vector<double> group;
    auto last = start;
    for (const auto& t : progress.times)
    {
        // The closing report names the step count, past the last group.
        if (t.first >= groups)
            break;
        const double seconds = std::chrono::duration<double>(t.second - last).count();
        // Groups not reported on their own share the time evenly.
        const std::size_t n = t.first + 1 > group.size() ? t.first + 1 - group.size() : 0;
        for (std::size_t k = 0; k < n; ++k)
            group.push_back(seconds / static_cast<double>(n));
        last = t.second;
    }
    double total = 0.0;
    for (const double g : group)
        total += g;
    // Total time over the time 8 threads need for chunks of 16 groups. If the 251 groups cost the
    // same, they make 16 chunks, two for each thread, and the longest thread does 32 groups, so
    // the bound is 251 / 32 = 7.84 and not 8.
    return Ratio(total, Makespan(group, 16, 8));
}

// The 3-axis pass and the stripped pass in turn on 1 and 8 threads.
void BM_FieldPassInTurn(benchmark::State& state)
{
    FieldJob& job = TheFieldJob();
    qnvFieldWorkpiece& stock = job.Stock();
    // One snapshot serves all turns, because this case makes no cuts.
    stripped::Field field = stripped::Read(stock);
    Samples s;
    std::map<int, std::uint64_t> hashes;
    std::size_t differ = 0;
    for (auto _ : state)
        for (int turn = 0; turn < kTurns; ++turn)
            for (const int threads : {1, 8})
            {
                const ThreadCountScope scope(threads);
                // A new comparer for each turn and thread count, so no run profits from slots that
                // an earlier thread count has warmed. Both passes below share it and so query the
                // same calculator.
                qnvFieldWorkPieceComparerDistTool comparer(&job.targets);
                {
                    // The worker's preparation is not the pass's.
                    P3f closest, normal;
                    std::int32_t id = 0;
                    // The result is thrown away. The call is made to get the preparation done
                    // before the clock starts, and without it the variant that goes first would
                    // pay for it.
                    comparer.GetPointDeviation(stock, P3f(0, 0, -1e30f), closest, normal, id);
                }
                const std::string t = "/" + std::to_string(threads);
                const auto ours = [&]
                {
                    // Update and the thread clock readings stay outside the timed call.
                    // LastProcessorSeconds is read straight after Time, before another timed run
                    // can replace its value.
                    comparer.Update();
                    const std::vector<double> before = TeamSeconds(threads);
                    s["ours" + t].push_back(Time([&] { comparer.CalculateDeviations(stock, nullptr); }));
                    s["ours cpu" + t].push_back(LastProcessorSeconds());
                    const std::vector<double> after = TeamSeconds(threads);
                    s["ours busiest" + t].push_back(Busiest(before, after));
                    s["ours work" + t].push_back(Total(before, after));
                };
                const auto floor = [&]
                {
                    const std::vector<double> before = TeamSeconds(threads);
                    s["floor" + t].push_back(Time([&] { stripped::Pass(comparer, field, threads); }));
                    const std::vector<double> after = TeamSeconds(threads);
                    s["floor busiest" + t].push_back(Busiest(before, after));
                    s["floor work" + t].push_back(Total(before, after));
                };
                // Each goes first in turn: the first pass over a new calculator warms its per-thread slots.
                if (turn % 2 == 0)
                {
                    ours();
                    floor();
                }
                else
                {
                    floor();
                    ours();
                }
                // Needed at one thread only, as the bound is worked out from one-thread times. It
                // runs the comparer's pass once more, so at one thread the words hashed and
                // compared below come from that run.
                if (threads == 1)
                    s["bound"].push_back(HandOutBound(comparer, stock));
                const std::uint64_t hash = WordHash(stock);
                // The first turn stores the hash and later turns must repeat it. Once a turn
                // differs the entry becomes 0, which no longer matches an ordinary hash, so it
                // stays 0 and the printed line shows that the words varied.
                if (hashes.count(threads) != 0 && hashes[threads] != hash)
                    hashes[threads] = 0;
                else
                    hashes[threads] = hash;
                std::size_t n = 0;
                for (int j = 0; j < field.ny; ++j)
                    for (int i = 0; i < field.nx; ++i)
                        n += *stock.GetNailDeviation(i, j) !=
                                     field.words[static_cast<std::size_t>(j) * static_cast<std::size_t>(field.nx) +
                                                 static_cast<std::size_t>(i)]
                                 ? 1
                                 : 0;
                // Keeps the worst count over all turns and both thread counts, so a difference in
                // a single turn is not hidden by the turns after it.
                differ = std::max(differ, n);
            }
    std::printf("3-axis pass, %d turns in turn, medians (load %s):\n", kTurns, LoadAverage(2).c_str());
    // The speed-up is the one-thread median over the eight-thread median: 0.80 s and 0.10 s would
    // give 8.00. The processor time ratio is the other way round, so a value above 1 means that
    // eight threads spent more work in total on the same result.
    std::printf("  ours    1 / 8 threads %.3f s / %.3f s = %.2f (goal >= 6); processor time 8 / 1 threads %.2f\n",
                Median(s, "ours/1"), Median(s, "ours/8"), Ratio(Median(s, "ours/1"), Median(s, "ours/8")),
                Ratio(Median(s, "ours cpu/8"), Median(s, "ours cpu/1")));
    std::printf("  stripped 1 / 8 threads %.3f s / %.3f s = %.2f; ours / stripped: 1 thread %.2f, 8 threads %.2f\n",
                Median(s, "floor/1"), Median(s, "floor/8"), Ratio(Median(s, "floor/1"), Median(s, "floor/8")),
                Ratio(Median(s, "ours/1"), Median(s, "floor/1")), Ratio(Median(s, "ours/8"), Median(s, "floor/8")));
    std::printf("  the hand-out's bound on 8 threads (one-thread group times, chunks of 16 groups): %.2f\n",
                Median(s, "bound"));
    std::printf("  busiest thread's processor time 1 / 8 threads: ours %.3f s / %.3f s = %.2f, stripped %.3f s / "
                "%.3f s = %.2f\n",
                Median(s, "ours busiest/1"), Median(s, "ours busiest/8"),
                Ratio(Median(s, "ours busiest/1"), Median(s, "ours busiest/8")), Median(s, "floor busiest/1"),
                Median(s, "floor busiest/8"), Ratio(Median(s, "floor busiest/1"), Median(s, "floor busiest/8")));
    std::printf("  the team's processor time 1 / 8 threads: ours %.3f s / %.3f s, stripped %.3f s / %.3f s\n",
                Median(s, "ours work/1"), Median(s, "ours work/8"), Median(s, "floor work/1"), Median(s, "floor work/8"));
    std::printf("  words hash 1 thread %016llx, 8 threads %016llx (0: varied between turns); words unlike the "
                "stripped pass's: at most %zu\n",
                static_cast<unsigned long long>(hashes[1]), static_cast<unsigned long long>(hashes[8]), differ);
}

// The 3-axis first list's parts outside the pass's region, on 1 and 8
// threads in turn: the word reset that opens a pass after Update, the flush
// of pending cuts, and the gouge and excess reports from the stored words.
void BM_FieldSerialParts(benchmark::State& state)
{
    FieldJob& job = TheFieldJob();
    qnvFieldWorkpiece& stock = job.Stock();
    qnvFieldWorkPieceComparerDistTool comparer(&job.targets);
    {
        const ThreadCountScope scope(8);
        // Fills the stock's words once, so that the first turn has something to report from.
        comparer.CalculateDeviations(stock, nullptr);
    }
    Samples s;
    std::vector<ArdevalUtil::GougeReport> report;
    // The first index is the thread count (0 for one thread, 1 for eight), the second the kind of
    // report (1 for gouge, 0 for excess). A value of 0 means that no report has been hashed there
    // yet.
    std::uint64_t hashes[2][2] = {};
    bool same = true;
    for (auto _ : state)
        for (int turn = 0; turn < kTurns; ++turn)
            for (const int threads : {1, 8})
            {
                const ThreadCountScope scope(threads);
                const std::string t = "/" + std::to_string(threads);
                s["flush" + t].push_back(Time([&] { stock.FlushPendingCuts(); }));
                for (const bool gouge : {true, false})
                {
                    s[(gouge ? "gouge" : "excess") + t].push_back(
                        Time([&] { comparer.GetGougeReport(stock, job.List(), 0.0f, report, nullptr, gouge); }));
                    std::uint64_t& h = hashes[threads == 1 ? 0 : 1][gouge ? 1 : 0];
                    const std::uint64_t now = ReportHash(report);
                    same = same && (h == 0 || h == now);
                    h = now;
                }
                // The words reset last: the next pass of the other cases measures them anew.
                s["reset" + t].push_back(Time([&] { stock.ResetDeviation(); }));
                // Measures the words again, untimed, after the reset above has cleared them.
                // Without this the reports of the next turn would be built from cleared words and
                // their hashes would not match.
                comparer.Update();
                comparer.CalculateDeviations(stock, nullptr);
            }
    // The loop compares turns of the same thread count with one another. This adds the comparison
    // between one and eight threads, gouge with gouge and excess with excess.
    same = same && hashes[0][0] == hashes[1][0] && hashes[0][1] == hashes[1][1];
    std::printf("3-axis parts outside the pass, %d turns in turn, medians in ms, 1 / 8 threads (load %s):\n", kTurns,
                LoadAverage(2).c_str());
    for (const char* part : {"reset", "flush", "gouge", "excess"})
        std::printf("  %-8s %8.3f / %8.3f\n", part, 1e3 * Median(s, std::string(part) + "/1"),
                    1e3 * Median(s, std::string(part) + "/8"));
    std::printf("  reports hashed: gouge %016llx, excess %016llx, %s on 1 and 8 threads and in every turn\n",
                static_cast<unsigned long long>(hashes[0][1]), static_cast<unsigned long long>(hashes[0][0]),
                same ? "equal" : "NOT EQUAL");
}

// Per model, five turns of: the first list after the cuts on 1 and on 8
// threads, the cached list, the list after a tolerance change, the excess
// list after it, then one more plunge and the list measured again (8
// threads).
void BM_FacadeListsInTurn(benchmark::State& state)
{
    const std::int32_t model = static_cast<std::int32_t>(state.range(0));
    qnvEngine& engine = FacadeEngine(model);
    std::vector<ArdevalUtil::GougeReport> list;
    Samples s;
    int agree = 0;
    const auto timed = [&](const std::string& key, auto&& f)
    {
        s[key].push_back(Time(f));
        s["cpu " + key].push_back(LastProcessorSeconds());
    };
    int plunges = 0;
    for (auto _ : state)
        for (int turn = 0; turn < kTurns; ++turn)
        {
            // Made anew in each turn, because the plunge at the end of a turn changes the stock.
            // Lists can be compared between thread counts within one turn, but not from one turn
            // to the next.
            std::map<int, std::uint64_t> hashes;
            // The order alternates, so neither thread count has the advantage of going second in
            // most turns: one thread goes first in turns 0, 2 and 4, eight threads in turns 1 and
            // 3.
            for (const int threads : turn % 2 == 0 ? std::vector<int>{1, 8} : std::vector<int>{8, 1})
            {
                const ThreadCountScope scope(threads);
                qnvTargetComparisonHandler& handler = *engine.GetTargetComparisonHandler();
                // The handler's comparer's pass alone, then the whole first list.
                handler.Reset();
                timed("pass/" + std::to_string(threads),
                      [&]
                      {
                          // The comparer's type follows the data model, so the cast finds which
                          // pass to run. If neither cast matched, nothing would run and the key
                          // would hold a time near 0.
                          if (auto* field = dynamic_cast<qnvFieldWorkPieceComparerDistTool*>(handler.GetComparer().Get()))
                              field->CalculateDeviations(dynamic_cast<qnvFieldWorkpiece&>(*engine.GetWorkpiece()), nullptr);
                          else if (auto* ext = dynamic_cast<qnvDistToolComparer*>(handler.GetComparer().Get()))
                              ext->CalculateDeviations(dynamic_cast<qnvExtFieldWorkpiece&>(*engine.GetWorkpiece()),
                                                       *engine.GetSimulationList(), nullptr);
                      });
                // The pass just timed has left its words behind. A second reset makes the first
                // list measure them itself, so its time covers the whole way from cut stock to
                // list.
                handler.Reset();
                timed("first/" + std::to_string(threads), [&] { engine.GetGougeList(list); });
                hashes[threads] = ReportHash(list);
            }
            agree += hashes[1] == hashes[8] ? 1 : 0;
            const ThreadCountScope scope(8);
            // Nothing has changed since the last list, so this times a repeated request.
            timed("cached", [&] { engine.GetGougeList(list); });
            // Switches between -0.05 and -0.06, so the tolerance differs from the one before in
            // each turn. Setting the same value again would time the cached list once more. The
            // exact float comparison works because both values are set from the same literals.
            engine.SetGougeTolerance(engine.GetGougeTolerance(-1) == -0.05f ? -0.06f : -0.05f, -1);
            timed("tolerance", [&] { engine.GetGougeList(list); });
            timed("excess", [&] { engine.GetExcessList(list); });
            // Each plunge goes to a new place, x = 20, 25, 30, 35 and 40 over five turns, and ends
            // 3 mm below kTop. A repeated plunge in the same place would remove nothing more.
            const float x = 20.0f + 5.0f * static_cast<float>(plunges++);
            engine.Cut(pocketengine::At(cadcam::qnTPoint3d<float>(x, 50, 30)),
                       pocketengine::At(cadcam::qnTPoint3d<float>(x, 50, pocketjob::kTop - 3.0f)));
            timed("plunge", [&] { engine.GetGougeList(list); });
        }
    // Back to the tolerance the other cases of this process expect.
    engine.SetGougeTolerance(-0.05f, -1);
    std::printf("facade model %d, %d turns in turn, medians (load %s):\n", model, kTurns, LoadAverage(2).c_str());
    std::printf("  first list 1 / 8 threads %.3f s / %.3f s = %.2f (goal >= 6); processor time 8 / 1 threads %.2f\n",
                Median(s, "first/1"), Median(s, "first/8"), Ratio(Median(s, "first/1"), Median(s, "first/8")),
                Ratio(Median(s, "cpu first/8"), Median(s, "cpu first/1")));
    // The rest is the difference of two medians and is not timed by itself. The two may come from
    // different turns, so a small value carries the noise of both and can even be negative.
    std::printf("  of it the comparer's pass alone %.3f s / %.3f s = %.2f; the rest of the first list %.1f ms / %.1f ms\n",
                Median(s, "pass/1"), Median(s, "pass/8"), Ratio(Median(s, "pass/1"), Median(s, "pass/8")),
                1e3 * (Median(s, "first/1") - Median(s, "pass/1")), 1e3 * (Median(s, "first/8") - Median(s, "pass/8")));
    std::printf("  cached list %.4f ms (goal < 1); after a tolerance change %.2f ms = %.3f of the first list on 8 "
                "threads (goal <= 0.1)\n",
                1e3 * Median(s, "cached"), 1e3 * Median(s, "tolerance"),
                Ratio(Median(s, "tolerance"), Median(s, "first/8")));
    std::printf("  excess list after the gouge list %.2f ms; after one more plunge %.3f s\n",
                1e3 * Median(s, "excess"), Median(s, "plunge"));
    std::printf("  first gouge list equal on 1 and 8 threads (records hashed) in %d of %d turns\n", agree, kTurns);
}

// The floor of the three-direction report from stored words: the least
// code that gives the comparer's records in its order (the words
// classified against tolerance + offset, the cells beyond it sorted in
// (x, y, z) order, each remaining cell in that order a seed, 26-connected
// growth with the comparer's neighbour order and join rules through its own
// FindWorstElement and IsReportable), on a flat sorted cell list and a bit
// per cell of the cells' box instead of the ordered cell maps. Gouge
// reports of one target only.
namespace flatreport
{
using Cell = std::array<int, 3>;

struct Timing
{
    double classify = 0.0, grow = 0.0;
};

// Collects the cells whose stored deviation lies beyond the tolerance, for gouges or for excess,
// in ascending (x, y, z) order and without duplicates. Grow depends on both properties. It reads
// the stored words and measures nothing.
std::vector<Cell> Classify(qnvExtFieldWorkpiece& stock, const Targets& targets, float offset, bool gouge, int threads)
{
    float edges[3];
    qnvDistToolComparer::GetCellEdges(stock, edges);
    std::vector<Cell> all;
    for (const int d : {2, 0, 1})
    {
        if (d != 2 && !stock.IsAllDirections())
            continue;
        const qnvListSurface& s = stock.GetSurface(d);
        const int rows = s.GetCountV(), columns = s.GetCountU();
        // The two axes across direction d, taken in cyclic order: nails along z (d = 2) have
        // columns in x and rows in y, nails along x have columns in y and rows in z, and nails
        // along y have columns in z and rows in x.
        const int u = (d + 1) % 3, v = (d + 2) % 3;
        // One list per row, so the threads append without a lock. The lists are joined after the
        // parallel loop.
        std::vector<std::vector<Cell>> perRow(static_cast<std::size_t>(rows));
#pragma omp parallel for schedule(dynamic, 4) num_threads(threads)
        for (int r = 0; r < rows; ++r)
        {
            std::vector<Cell>& out = perRow[static_cast<std::size_t>(r)];
            for (int c = 0; c < columns; ++c)
            {
                const qnvSurfaceElementList* nail = s.GetNail(c, r);
                if (nail == nullptr)
                    continue;
                for (const qnvSurfaceElement& e : *nail)
                {
                    const std::int32_t word = e.vertexData.deviation;
                    // A word whose target id is not among the targets has no tolerance to be
                    // judged by, so its element is left out.
                    const auto t = targets.find(qnvDistToolComparer::DecodeTargetId(word));
                    if (t == targets.end())
                        continue;
                    const float dev = qnvDistToolComparer::DecodeDeviation(word);
                    // Both limits are strict. With a gouge tolerance of -0.05 and no offset, -0.08
                    // is a gouge and -0.05 itself is not. An element that counts as a gouge is not
                    // tested for excess.
                    const bool isGouge = dev < t->second.gougeTolerance + offset;
                    const bool isExcess = !isGouge && dev > t->second.excessTolerance + offset;
                    if (gouge ? !isGouge : !isExcess)
                        continue;
                    Cell cell;
                    // Along the nail the cell comes from the height, across it from the nail's own
                    // indices. With an edge of 0.1 a height of 0.37 falls into cell 3. floor also
                    // rounds negative heights down, where a plain cast would put both sides of 0
                    // into one cell.
                    cell[d] = static_cast<int>(std::floor(e.height / edges[d]));
                    cell[u] = c;
                    cell[v] = r;
                    out.push_back(cell);
                }
            }
        }
        for (const auto& row : perRow)
            all.insert(all.end(), row.begin(), row.end());
    }
    // A cell can be found from up to three directions, and more than once along one nail. Sorting
    // brings equal cells together for unique and also sets the order of the seeds, and with it the
    // order of the records.
    std::sort(all.begin(), all.end());
    all.erase(std::unique(all.begin(), all.end()), all.end());
    return all;
}

// Joins neighbouring cells into regions and appends one record per region, holding the worst
// deviation and its place. cells must be sorted and free of duplicates. report is not cleared
// here, so the caller has to empty it.
void Grow(const qnvDistToolComparer& comparer, qnvExtFieldWorkpiece& stock, const qnvSimulationList& list,
          const std::vector<Cell>& cells, std::int32_t targetId, float threshold,
          std::vector<ArdevalUtil::GougeReport>& report)
{
    if (cells.empty())
        return;
    float edges[3];
    qnvDistToolComparer::GetCellEdges(stock, edges);
    // The box is one cell wider than the cells on each side, so the neighbours of a listed cell
    // still lie within it.
    Cell lo = cells.front(), hi = cells.front();
    for (const Cell& c : cells)
        for (int a = 0; a < 3; ++a)
        {
            lo[a] = std::min(lo[a], c[a] - 1);
            hi[a] = std::max(hi[a], c[a] + 1);
        }
    const std::size_t ny = static_cast<std::size_t>(hi[1] - lo[1] + 1), nz = static_cast<std::size_t>(hi[2] - lo[2] + 1);
    const auto index = [&](int x, int y, int z)
    {
        return (static_cast<std::size_t>(x - lo[0]) * ny + static_cast<std::size_t>(y - lo[1])) * nz +
               static_cast<std::size_t>(z - lo[2]);
    };
    // One bit per cell of the box, rounded up to whole 64-bit words: 200 cells need (200 + 63) /
    // 64 = 4 words. A set bit means that the cell has not been used yet.
    std::vector<std::uint64_t> present((static_cast<std::size_t>(hi[0] - lo[0] + 1) * ny * nz + 63) / 64, 0);
    const auto has = [&](int x, int y, int z)
    {
        if (x < lo[0] || y < lo[1] || z < lo[2] || x > hi[0] || y > hi[1] || z > hi[2])
            return false;
        const std::size_t k = index(x, y, z);
        return ((present[k / 64] >> (k % 64)) & 1u) != 0;
    };
    const auto remove = [&](const Cell& c)
    {
        const std::size_t k = index(c[0], c[1], c[2]);
        present[k / 64] &= ~(std::uint64_t(1) << (k % 64));
    };
    for (const Cell& c : cells)
    {
        const std::size_t k = index(c[0], c[1], c[2]);
        present[k / 64] |= std::uint64_t(1) << (k % 64);
    }
    // The eight neighbours within a layer. Their order is part of the result: of two cells with
    // equal deviations the one reached first gives the record its position and move.
    static constexpr int plane[8][2] = {{0, -1}, {-1, 0}, {0, 1}, {1, 0}, {1, -1}, {-1, 1}, {1, 1}, {-1, -1}};
    std::vector<Cell> queue;
    const auto queueNeighbours = [&](const Cell& c)
    {
        // Own layer first, then the one below, then the one above: 8 + 9 + 9 = 26 neighbours. The
        // cell straight below or above follows its eight neighbours. Bits are not cleared here, so
        // one cell can enter the queue several times.
        for (const int dz : {0, -1, 1})
        {
            for (const auto& d : plane)
                if (has(c[0] + d[0], c[1] + d[1], c[2] + dz))
                    queue.push_back({c[0] + d[0], c[1] + d[1], c[2] + dz});
            if (dz != 0 && has(c[0], c[1], c[2] + dz))
                queue.push_back({c[0], c[1], c[2] + dz});
        }
    };
    const P3f origin = stock.GetFieldOrigin();
    const bool cluster = qnvEngineDebug::GetInstance()->m_ClusterOnlyEqualOperationsInGougeList.value;
    for (const Cell& seed : cells)
    {
        if (!has(seed[0], seed[1], seed[2]))
            continue;
        const qnvSurfaceElement* worst = comparer.FindWorstElement(stock, seed[0], seed[1], seed[2], edges);
        // Cleared before the test, so a seed that is not reportable is used up as well and cannot
        // be drawn into a later region.
        remove(seed);
        if (!comparer.IsReportable(stock, list, worst, threshold) ||
            qnvDistToolComparer::DecodeTargetId(worst->vertexData.deviation) != targetId)
            continue;
        ArdevalUtil::GougeReport record;
        const auto corner = [&](const Cell& c)
        {
            // The record's position is the cell's lower corner and not the measured point itself:
            // cell 37 with an edge of 0.1 and origin 0 gives 3.7.
            for (int a = 0; a < 3; ++a)
                record.position[a] = static_cast<float>(c[a]) * edges[a] + origin[a];
        };
        record.deviation = qnvDistToolComparer::DecodeDeviation(worst->vertexData.deviation);
        corner(seed);
        record.moveIndex = worst->vertexData.GetMoveIndex();
        record.operationId = qnvDistToolComparer::GetOperationId(&worst->vertexData, list);
        record.targetId = targetId;
        queue.clear();
        queueNeighbours(seed);
        for (std::size_t head = 0; head < queue.size(); ++head)
        {
            // A copy and not a reference, because queueNeighbours appends to this vector and may
            // move its storage. The loop runs on an index for the same reason. The check below
            // drops cells that were queued more than once.
            const Cell c = queue[head];
            if (!has(c[0], c[1], c[2]))
                continue;
            const qnvSurfaceElement* e = comparer.FindWorstElement(stock, c[0], c[1], c[2], edges);
            if (e == nullptr)
            {
                remove(c);
                continue;
            }
            const std::int32_t operation = qnvDistToolComparer::GetOperationId(&e->vertexData, list);
            // The cell is used up but its neighbours are not queued, so it cannot link two regions
            // and cannot become a seed later.
            if (!comparer.IsReportable(stock, list, e, threshold) ||
                qnvDistToolComparer::DecodeTargetId(e->vertexData.deviation) != targetId)
            {
                remove(c);
                continue;
            }
            // A cell of another operation keeps its bit, unlike those dropped above. It can still
            // become a seed or join the region of its own operation.
            if (cluster && operation != record.operationId)
                continue;
            remove(c);
            const float deviation = qnvDistToolComparer::DecodeDeviation(e->vertexData.deviation);
            // Smaller means deeper, which holds for gouges alone. The comparison is strict, so
            // with equal deviations the cell found earlier keeps the record.
            if (deviation < record.deviation)
            {
                record.deviation = deviation;
                corner(c);
                record.moveIndex = e->vertexData.GetMoveIndex();
                record.operationId = operation;
            }
            queueNeighbours(c);
        }
        report.push_back(record);
    }
}
} // namespace flatreport

// Model 3, five turns: the first list on 1 and 8 threads (the pass, then
// the regions), then after a tolerance change ours (the handler's list, and
// the comparer's report alone) beside the flat floor (classification and
// growth timed apart), with the records compared.
void BM_ModelThreeToleranceFloor(benchmark::State& state)
{
    qnvEngine& engine = FacadeEngine(3);
    qnvTargetComparisonHandler& handler = *engine.GetTargetComparisonHandler();
    qnvExtFieldWorkpiece& stock = TheJob().Stock();
    const qnvSimulationList& simulation = TheJob().List();
    Samples s;
    bool equal = true;
    std::size_t records = 0;
    std::vector<ArdevalUtil::GougeReport> list, ours, floor;
    for (auto _ : state)
        for (int turn = 0; turn < kTurns; ++turn)
        {
            for (const int threads : {1, 8})
            {
                const ThreadCountScope scope(threads);
                auto* comparer = dynamic_cast<qnvDistToolComparer*>(handler.GetComparer().Get());
                // Update comes before the timed pass so that the words are measured again. The
                // handler's reset below does the same service for the first list, which must not
                // profit from the pass just timed.
                comparer->Update();
                const std::string t = "/" + std::to_string(threads);
                s["pass" + t].push_back(Time([&] { comparer->CalculateDeviations(stock, simulation, nullptr); }));
                handler.Reset();
                s["first" + t].push_back(Time([&] { engine.GetGougeList(list); }));
            }
            const ThreadCountScope scope(8);
            engine.SetGougeTolerance(engine.GetGougeTolerance(-1) == -0.05f ? -0.06f : -0.05f, -1);
            s["tolerance"].push_back(Time([&] { engine.GetGougeList(list); }));
            // Asked for again after the resets above, instead of keeping a pointer from an earlier
            // step.
            auto* comparer = dynamic_cast<qnvDistToolComparer*>(handler.GetComparer().Get());
            const float offset = handler.GetDeviationOffset();
            s["report"].push_back(
                Time([&] { comparer->GetGougeReport(stock, simulation, offset, ours, nullptr, true); }));
            // Grow takes one target id and one threshold, so the first target stands for the whole
            // map. The threshold is formed as in Classify, tolerance plus offset, and the same
            // offset goes into the comparer's report. Otherwise the records could not be compared.
            const auto& target = *handler.GetTargets().begin();
            std::vector<flatreport::Cell> cells;
            s["flat classify"].push_back(
                Time([&] { cells = flatreport::Classify(stock, handler.GetTargets(), offset, true, 8); }));
            floor.clear();
            s["flat grow"].push_back(Time(
                [&]
                {
                    flatreport::Grow(*comparer, stock, simulation, cells, target.first,
                                     target.second.gougeTolerance + offset, floor);
                }));
            // The sizes are compared too, as the hash does not include the number of records. Once
            // a turn differs, equal stays false.
            equal = equal && ReportHash(ours) == ReportHash(floor) && ours.size() == floor.size();
            records = ours.size();
        }
    engine.SetGougeTolerance(-0.05f, -1);
    const double flat = Median(s, "flat classify") + Median(s, "flat grow");
    const double first8 = Median(s, "first/8"), first1 = Median(s, "first/1");
    // What remains of the first list after the pass, again as a difference of medians.
    const double regions1 = first1 - Median(s, "pass/1"), regions8 = first8 - Median(s, "pass/8");
    std::printf("model 3 lists, %d turns, medians (load %s):\n", kTurns, LoadAverage(2).c_str());
    std::printf("  first list 1 / 8 threads %.3f s / %.3f s = %.2f: the pass %.3f s / %.3f s, the regions after it "
                "%.3f s / %.3f s\n",
                first1, first8, Ratio(first1, first8), Median(s, "pass/1"), Median(s, "pass/8"), regions1, regions8);
    std::printf("  after a tolerance change (8 threads): the list %.1f ms = %.3f of the first list (goal <= 0.1); the "
                "comparer's report alone %.1f ms\n",
                1e3 * Median(s, "tolerance"), Ratio(Median(s, "tolerance"), first8), 1e3 * Median(s, "report"));
    std::printf("  flat floor of that report: classification %.1f ms + growth %.1f ms = %.1f ms = %.3f of the first "
                "list; records %s (%zu)\n",
                1e3 * Median(s, "flat classify"), 1e3 * Median(s, "flat grow"), 1e3 * flat, Ratio(flat, first8),
                equal ? "equal to ours" : "UNLIKE OURS", records);
    // Estimates the speed-up of the first list if the flat growth, which runs on one thread, were
    // the sole work after the pass. With a pass of 8.0 s and 1.0 s and a growth of 0.5 s it would
    // be 8.5 / 1.5 = 5.67, so the serial part pulls the ratio down.
    std::printf("  with the flat growth in the first list: 1 / 8 threads %.2f\n",
                Ratio(Median(s, "pass/1") + Median(s, "flat grow"), Median(s, "pass/8") + Median(s, "flat grow")));
}

// The list after a tolerance change alone, for profiling (the words
// measured once before the loop).
void BM_FacadeToleranceChange(benchmark::State& state)
{
    const std::int32_t model = static_cast<std::int32_t>(state.range(0));
    qnvEngine& engine = FacadeEngine(model);
    const ThreadCountScope scope(8);
    std::vector<ArdevalUtil::GougeReport> list;
    // The first list measures the words before the loop starts, so the iterations time the change
    // of tolerance and the new list.
    engine.GetGougeList(list);
    for (auto _ : state)
    {
        engine.SetGougeTolerance(engine.GetGougeTolerance(-1) == -0.05f ? -0.06f : -0.05f, -1);
        engine.GetGougeList(list);
    }
    engine.SetGougeTolerance(-0.05f, -1);
    // Counts the records of the last list. The tolerance switches in each iteration, so whether
    // the number belongs to -0.05 or -0.06 depends on the iteration count being odd or even.
    state.counters["regions"] = static_cast<double>(list.size());
}
} // namespace

// One iteration is fixed, because the case runs its own turns and prints its own table. Left to
// choose, the library could call the function several times to find a count, and the tables would
// be printed again.
BENCHMARK(BM_FieldPassInTurn)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_FieldSerialParts)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_FacadeListsInTurn)->Arg(1)->Arg(3)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_ModelThreeToleranceFloor)->Iterations(1)->Unit(benchmark::kSecond);
// Here the library chooses the number of iterations. UseRealTime makes it go by elapsed time, as
// the processor time of the main thread leaves out the work of the other OpenMP threads.
BENCHMARK(BM_FacadeToleranceChange)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond)->UseRealTime();
