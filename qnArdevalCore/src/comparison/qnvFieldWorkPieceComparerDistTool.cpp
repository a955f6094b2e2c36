/*
 * Measures how far the top of each nail of a field workpiece lies from the target meshes, and
 * turns the results into a list of gouges or excess regions. The constructor starts a worker that
 * builds the distance mesh and the vertical hit test, so each public query joins that worker
 * before it uses them. CalculateDeviations stores one packed word per nail, holding deviation and
 * target id. GetGougeReport runs that pass first, then decodes the words and joins neighbouring
 * nails into regions with one record each. The flag m_outdated links the two: it is cleared only
 * by a pass that ran to its end.
 */
#include <qnArdevalCore/comparison/qnvFieldWorkPieceComparerDistTool.h>

#include <qnArdevalCore/diagnostics/qnvBenchmarkTimers.h>
#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/diagnostics/qnvEngineLog.h>
#include <qnArdevalCore/engine/EncodeGougeExcessValue.h>
#include <qnArdevalCore/engine/qnAbortedOperationException.h>
#include <qnArdevalCore/engine/qnvPullDownMesh.h>
#include <qnArdevalCore/simulation/qnvCompactFloat.h>
#include <qnArdevalCore/simulation/qnvMultipleMoveSimulation.h>
#include <qnArdevalCore/simulation/qnvSimulationList.h>
#include <qnArdevalCore/stock/qnvFieldWorkpiece.h>

#include <misc/qnException.h>
#include <misc/qnNullPointer.h>
#include <misc/qnOmpExceptionCollector.h>
#include <misc/qnThreadParams.h>
#include <misc/qnTimer.h>

#include <omp.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>
#include <memory>
#include <utility>

namespace Ardeval
{
namespace
{
using Point = qnvWorkpieceComparer::Point;

// Copies the bit pattern instead of converting the number, so the integer marker for no material
// can travel through a float result unchanged. The memcpy avoids breaking the aliasing rules.
float FloatOfBits(std::uint32_t bits)
{
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// The low 7 bits of a word hold the target id and the bits above them the packed deviation: 1283
// is id 3 with packed value 10.
float Decode(std::int32_t word)
{
    return UnpackCompactFloat(word >> 7);
}

// States of a cell during region growth: a candidate not yet taken, a cell that can never be taken
// (no candidate, or part of the frame), and a cell that already belongs to a region.
constexpr std::uint8_t kUnvisited = 254;
constexpr std::uint8_t kDone = 255;
constexpr std::uint8_t kInRegion = 1;
} // namespace

// Before C++17 a static constexpr array needs this definition outside the class, because the range
// loop over it binds a reference to it.
constexpr int qnvFieldWorkPieceComparerDistTool::kHilbertOrder[16][2];

qnvFieldWorkPieceComparerDistTool::qnvFieldWorkPieceComparerDistTool(const Targets* targets, bool tryToCloseBorders)
    : qnvFieldWorkPieceComparerDistTool(targets, tryToCloseBorders, &PrepareTargets)
{
}

qnvFieldWorkPieceComparerDistTool::qnvFieldWorkPieceComparerDistTool(const Targets* targets, bool tryToCloseBorders,
                                                                     WorkerBody body)
    : qnvWorkpieceComparer(targets), m_tryToCloseBorders(tryToCloseBorders)
{
    // The worker may run at once and reads m_tryToCloseBorders, so it is started only after the
    // members are initialised.
    StartWorker(std::move(body));
    Update();
}

qnvFieldWorkPieceComparerDistTool::~qnvFieldWorkPieceComparerDistTool()
{
    // The worker writes the members below: it ends before they go.
    try
    {
        // Rethrows nothing to the outside: an exception that left the destructor would end the
        // program.
        JoinWorker();
    }
    catch (...)
    {
    }
    m_pulledDownMeshes.clear();
    m_nearestHit = misc::qnAutoPointer<NearestHit>();
}

// Runs as the worker body and fills the members that the queries read after joining. Null targets
// give an empty mesh map, from which both search structures are still built.
void qnvFieldWorkPieceComparerDistTool::PrepareTargets(qnvWorkpieceComparer& comparer, const Targets* targets)
{
    auto& self = static_cast<qnvFieldWorkPieceComparerDistTool&>(comparer);
    MeshMap meshes = targets != nullptr ? ReadTargetMeshes(*targets, self.m_keptMeshes) : MeshMap();
    if (self.m_tryToCloseBorders)
        for (auto& entry : meshes)
        {
            QNV_DEBUG_LINE(L"Starting pulldown for target mesh " << entry.first);
            const qnvDurationLogger duration("Pulldown");
            auto parameters = qnvPullDownMeshCreator<cadcam::qnTMesh<float>>::ReadEngineSettings();
            // Close parallel curtains of a target are always merged for the comparison.
            parameters.eliminateMatchingCloseParallelCurtains = true;
            qnvFloatMeshPointer pulled = CreatePullDownMesh(*entry.second, parameters);
            if (pulled.IsNull())
                misc::ThrowNullPointerAccess();
            // The member keeps the new mesh alive after this iteration, when the local pointer
            // goes out of scope.
            self.m_pulledDownMeshes.push_back(pulled);
            entry.second = pulled.Get();
        }
    // Both structures are built from the same map after the replacement above, so the distance and
    // the inside test refer to the same surfaces.
    self.CreateDistCalcMesh(meshes);
    self.m_nearestHit = misc::qnAutoPointer<NearestHit>(new NearestHit(meshes));
}

// Callers read a negative result as inside the target and anything else as outside. The start
// value is huge and positive, so a point for which no hit is stored counts as outside.
float qnvFieldWorkPieceComparerDistTool::VerticalTest(const Point& point, std::int32_t& targetId) const
{
    if (m_nearestHit.IsNull())
        misc::ThrowNullPointerAccess();
    float s = 3e38f;
    Point normal;
    m_nearestHit->GetNearestHit(point, s, normal, targetId);
    return s;
}

float qnvFieldWorkPieceComparerDistTool::GetPointDeviation(qnvWorkpiece& stock, const Point& point, Point& closest,
                                                           Point& closestNormal, std::int32_t& targetId)
{
    JoinWorker();
    // A point at or below the field origin gets the marker bits, and the output arguments stay
    // untouched. The sum is done in double because floats near 100 are about 7.6e-6 apart and
    // would swallow the 1e-6.
    if (static_cast<double>(point.z) <= static_cast<double>(stock.GetFieldOrigin().z) + 1e-6)
        return FloatOfBits(static_cast<std::uint32_t>(kNoMaterial));
    return ComputeDeviation(point, stock.GetPrecision(), closest, closestNormal, targetId);
}

// Takes the size from the distance query and the sign from the vertical test, negative being
// inside. The two can name different targets: idDist owns the nearest surface, idIn comes from the
// vertical test. Most branches below only decide which id is reported, and h is the spacing at
// which neighbouring columns are probed.
float qnvFieldWorkPieceComparerDistTool::ComputeDeviation(const Point& p, float h, Point& closest,
                                                          Point& closestNormal, std::int32_t& targetId) const
{
    std::int32_t idDist = 0;
    const float d = QueryDistance(p, closest, closestNormal, idDist);
    std::int32_t idIn = 0;
    const bool inside = VerticalTest(p, idIn) < 0.0f;
    Point v;
    // v is the unit vector from the point to the nearest surface. On the surface itself it would
    // be 0 divided by 0, so the surface normal takes its place.
    if (d != 0.0f)
        v = Point((closest.x - p.x) / d, (closest.y - p.y) / d, (closest.z - p.z) / d);
    else
    {
        v = closestNormal;
        v.Normalize();
    }
    float result;
    if (v.z == 0.0f && h > d)
    {
        // A wall closer than one spacing: the columns one spacing either side decide.
        std::int32_t idA = 0, idB = 0;
        // A lies towards the wall and B away from it.
        const float sA = VerticalTest(p + v * h, idA);
        const float sB = VerticalTest(p - v * h, idB);
        const bool aIn = sA < 0.0f, bIn = sB < 0.0f;
        if (inside)
        {
            result = -d;
            targetId = idIn;
            if (aIn != bIn)
            {
                std::int32_t idC = 0;
                // Exactly one side is inside, so this probes two spacings out on the other side.
                // Only if that point is outside as well does the nearest surface give the id; if
                // it is inside again the gap is narrow, and idIn stays.
                const float k = aIn ? -2.0f : 2.0f;
                if (!(VerticalTest(p + v * (k * h), idC) < 0.0f))
                    targetId = idDist;
            }
        }
        else if (aIn && bIn)
        {
            // The point is outside, but both neighbouring columns are inside, so it sits in a
            // narrow gap and is rated as a gouge. With sA -0.2 and sB -0.4 the result is -0.3, and
            // the deeper side B gives the id.
            result = (sA + sB) * 0.5f;
            targetId = sA < sB ? idA : idB;
        }
        else
        {
            result = d;
            targetId = idDist;
        }
    }
    else if (!inside)
    {
        result = d;
        targetId = idDist;
    }
    else if (h <= d)
    {
        // The nearest surface is at least one spacing away, so no edge is close enough to question
        // the vertical test.
        result = -d;
        targetId = idIn;
    }
    else if (v.z > 0.0f)
    {
        // The nearest surface lies above the point, so its owner is reported.
        result = -d;
        targetId = idDist;
    }
    else if (static_cast<double>(v.z) > kSteepDown)
    {
        // The surface slopes down, but not steeply. The direction is flattened to compare the
        // columns on either side: if just one of them is inside, the point is next to an edge and
        // the nearest surface gives the id.
        Point across(v.x, v.y, 0.0f);
        across.Normalize();
        std::int32_t idA = 0, idB = 0;
        const bool aIn = VerticalTest(p + across * h, idA) < 0.0f;
        const bool bIn = VerticalTest(p - across * h, idB) < 0.0f;
        result = -d;
        targetId = aIn != bIn ? idDist : idIn;
    }
    else
    {
        result = -d;
        targetId = idIn;
    }
    return result;
}

// Writes only the word of its own nail, which is what lets CalculateDeviations call it from
// several threads at once.
void qnvFieldWorkPieceComparerDistTool::MeasureNail(qnvFieldWorkpiece& stock, int i, int j, bool again) const
{
    std::int32_t& word = *stock.GetNailDeviation(i, j);
    const float height = stock.GetNailHeight(i, j);
    // This test comes before the one for a finished word, so a nail without height is marked even
    // if it already holds a deviation.
    if (height <= 0.0f)
    {
        word = kNoMaterial;
        return;
    }
    // A word that is already there is kept unless a new measurement is forced.
    if (word != kNotComputed && !again)
        return;
    const auto& xy = stock.GetXYScalings();
    const float z0 = stock.GetFieldOrigin().z;
    // Nail 4 with spacing 0.5 and origin 10 stands at 12.
    const Point p(static_cast<float>(i) * xy[0].spacing + xy[0].origin,
                  static_cast<float>(j) * xy[1].spacing + xy[1].origin, z0 + height);
    // A nail whose top is within 1e-6 of the origin keeps this marker and id 0 for the encoding
    // below.
    float deviation = FloatOfBits(static_cast<std::uint32_t>(kNoMaterial));
    std::int32_t targetId = 0;
    if (static_cast<double>(p.z) > static_cast<double>(z0) + 1e-6)
    {
        Point closest, closestNormal;
        deviation = ComputeDeviation(p, stock.GetPrecision(), closest, closestNormal, targetId);
    }
    EncodeGougeExcessValue(word, deviation, targetId);
}

void qnvFieldWorkPieceComparerDistTool::CalculateDeviations(qnvFieldWorkpiece& stock, qnIProgressHandlerBase* handler)
{
    JoinWorker();
    qnPerformanceTimer timer;
    timer.Start();
    QNV_LOG_LINE(L"CalculateDeviations...");
    // When nothing is outdated the words in the nails still hold, and the call only logs its time.
    if (m_outdated)
    {
        PrepareWorkpiece(stock);
        // Cuts still waiting must reach the nails before their heights are read.
        stock.FlushPendingCuts();
        const int nx = stock.GetNailCountX();
        const int ny = stock.GetNailCountY();
        // The last group may be incomplete: 10 rows make 3 groups.
        const int groups = (ny + 3) / 4;
        // Stands in when there is no handler, so the loop can report progress without a test.
        qnvLoopProgress inactive;
        std::unique_ptr<qnvLoopProgress> active;
        if (handler != nullptr)
            active.reset(new qnvLoopProgress(handler, 1, groups, 0));
        qnvLoopProgress& progress = active ? *active : inactive;
        std::atomic<bool> keepGoing(true);
        misc::qnOpenMPExceptionCollector collector;
        const bool again = qnvEngineDebug::GetInstance()->m_3xGEShowDebug.value;
        const std::int32_t threads = ConfiguredThreadCount();
        QNV_DEBUG_LINE(L"omp_set_num_threads(" << threads << L")");
#pragma omp parallel num_threads(threads)
        {
            const qnThreadPriorityGuard priority(true);
#pragma omp for schedule(dynamic, 16)
            for (int g = 0; g < groups; ++g)
            {
                // An OpenMP loop cannot be left with break, so after a cancel the remaining groups
                // are passed over one by one.
                if (!keepGoing.load(std::memory_order_relaxed))
                    continue;
                // An exception must not leave a parallel region; it is collected here and thrown
                // again after the region.
                try
                {
                    const int row = 4 * g;
                    for (int bx = 0; bx < nx; bx += 4)
                        for (const auto& offset : kHilbertOrder)
                        {
                            // Nails are visited in blocks of 4 by 4. Blocks at the border reach
                            // past the grid: with nx 10 the last block covers 8 to 11, and the
                            // test below drops 10 and 11.
                            const int i = bx + offset[0], j = row + offset[1];
                            if (i < nx && j < ny)
                                MeasureNail(stock, i, j, again);
                        }
                }
                catch (...)
                {
                    collector.CollectCurrent();
                }
                progress.Update(g);
                if (progress.IsAborted() && keepGoing.load(std::memory_order_relaxed))
                    keepGoing.store(false, std::memory_order_relaxed);
            }
        }
        // Throwing here skips the code that clears m_outdated, so a failed pass counts as
        // unfinished, just like a cancelled one.
        collector.RethrowCollected();
        progress.Finish();
        if (keepGoing.load())
            m_outdated = false;
    }
    const double seconds = timer.Stop();
    QNV_LOG_LINE(L"CalculateDeviations done in: " << seconds << L"sec.");
}

// For each target, marks the nails that break its tolerance, joins touching ones into regions and
// reports the worst nail of each. Targets are handled one after another on the same arrays.
void qnvFieldWorkPieceComparerDistTool::GetGougeReport(qnvFieldWorkpiece& stock, const qnvSimulationList& list,
                                                       float deviationOffset,
                                                       std::vector<ArdevalUtil::GougeReport>& report,
                                                       qnIProgressHandlerBase* handler, bool isGouge)
{
    JoinWorker();
    QNV_DEBUG_LINE(L"void GetGougeReport(float deviationOffset=" << deviationOffset << L", isGouge "
                                                                 << (isGouge ? L"true" : L"false"));
    qnPerformanceTimer timer;
    timer.Start();
    CalculateDeviations(stock, handler);
    // A cancelled pass leaves nails unmeasured: no list is built from them.
    if (m_outdated)
        throw qnAbortedOperationException();
    // Cleared only now, so a cancelled or failed pass leaves the caller's list as it was.
    report.clear();
    const int nx = stock.GetNailCountX(), ny = stock.GetNailCountY();
    // The grid gets a frame one cell wide, so each nail has four neighbours within the arrays.
    // With nx 3 a row has 5 cells, and nail (0, 0) is cell 6 with neighbours 1, 5, 11 and 7.
    const int w = nx + 2, hgt = ny + 2;
    const auto& xy = stock.GetXYScalings();
    // A single column has no gap to divide by, so the spacing is used instead.
    const float px = nx > 1 ? xy[0].length / static_cast<float>(nx - 1) : xy[0].spacing;
    const float py = ny > 1 ? xy[1].length / static_cast<float>(ny - 1) : xy[1].spacing;
    const Point origin = stock.GetFieldOrigin();
    const float precision = stock.GetPrecision();
    const bool cluster = qnvEngineDebug::GetInstance()->m_ClusterOnlyEqualOperationsInGougeList.value;
    // Inside a parallel region of the caller the fill stays on one thread, so that threads do not
    // multiply.
    const int threads = omp_in_parallel() ? 1 : std::max<int>(1, ConfiguredThreadCount());
    // One sequential read of the nails per target fills compact arrays; the
    // region growth touches only those (its front spans many rows, and on
    // the nails themselves nearly every step was a cache miss).
    const std::size_t cells = static_cast<std::size_t>(w) * static_cast<std::size_t>(hgt);
    std::vector<std::uint8_t> mask(cells);
    // These two arrays start uninitialised. They are read only where the mask says kUnvisited, and
    // the fill writes both for those cells.
    std::unique_ptr<float[]> value(new float[cells]);
    std::unique_ptr<std::int32_t[]> operationOf(new std::int32_t[cells]);
    std::vector<std::uint32_t> queue;
    const Targets* targets = GetTargets();
    if (targets != nullptr)
        for (const auto& target : *targets)
        {
            const std::int32_t id = target.first;
            const float tolerance = isGouge ? target.second.gougeTolerance : target.second.excessTolerance;
            // A tolerance of 0.1 with offset 0 and precision 0.05 gives 0.10005.
            const float threshold = tolerance + deviationOffset + precision / 1000.0f;
            std::fill(mask.begin(), mask.begin() + w, kDone);
            std::fill(mask.end() - w, mask.end(), kDone);
            // The fill is independent row by row and runs on the configured
            // threads; the region growth below keeps the scan order. Of
            // failing rows the first one's error is passed on, as a scan
            // row by row would.
            const std::int64_t rows = static_cast<std::int64_t>(hgt) - 2;
            // Starts one past the last row, so the first failure is always lower and gets stored.
            std::int64_t failedRow = rows;
            std::exception_ptr failure;
#pragma omp parallel num_threads(threads) if (threads > 1 && cells >= 65536)
            {
                // Each thread remembers its own last lookup; -1 means that there is none yet.
                std::uint32_t lastStamp = 0;
                std::int32_t lastOperation = -1;
#pragma omp for schedule(dynamic, 16)
                for (std::int64_t row0 = 0; row0 < rows; ++row0)
                {
                    const int r = static_cast<int>(row0) + 1;
                    const std::size_t row = static_cast<std::size_t>(r) * static_cast<std::size_t>(w);
                    mask[row] = kDone;
                    mask[row + static_cast<std::size_t>(w) - 1] = kDone;
                    try
                    {
                        for (int c = 1; c < w - 1; ++c)
                        {
                            const qnvVertexData& data = stock.GetNail(c - 1, r - 1).vertexData;
                            const std::int32_t word = data.deviation;
                            const std::uint32_t stamp = static_cast<std::uint32_t>(data.stamp);
                            bool candidate = false;
                            float deviation = 0.0f;
                            // The markers are excluded first, because their low 7 bits could
                            // happen to equal a target id.
                            if (word != kNotComputed && word != kNoMaterial && (word & 127) == id)
                            {
                                deviation = Decode(word);
                                // A gouge also needs a stamp of at least 4, the lowest that leads
                                // to a move index of 0 or more below. A value equal to the
                                // threshold counts as a gouge but not as excess.
                                candidate = isGouge ? stamp >= 4 && deviation <= threshold : deviation > threshold;
                            }
                            const std::size_t k = row + static_cast<std::size_t>(c);
                            mask[k] = candidate ? kUnvisited : kDone;
                            if (!candidate)
                                continue;
                            // The operation depends on the stamp alone; neighbouring nails mostly share it.
                            if (stamp != lastStamp || lastOperation == -1)
                            {
                                lastOperation = GetOperationId(&data, list);
                                lastStamp = stamp;
                            }
                            value[k] = deviation;
                            operationOf[k] = lastOperation;
                        }
                    }
                    catch (...)
                    {
                        // Forces a new lookup in the next row, so no operation from before the
                        // failure is reused.
                        lastOperation = -1;
#pragma omp critical(qnvFieldReportFill)
                        if (row0 < failedRow)
                        {
                            failedRow = row0;
                            failure = std::current_exception();
                        }
                    }
                }
            }
            if (failure)
                std::rethrow_exception(failure);
            // Needs no bounds test, because only candidates pass their index here and the frame
            // around them is never a candidate.
            const auto queueNeighbours = [&queue, w](std::uint32_t k)
            {
                queue.push_back(k - static_cast<std::uint32_t>(w));
                queue.push_back(k - 1);
                queue.push_back(k + static_cast<std::uint32_t>(w));
                queue.push_back(k + 1);
            };
            // Seeds are taken in row order, which fixes the order of the records within a target.
            for (std::uint32_t seed = 0; seed < cells; ++seed)
            {
                if (mask[seed] != kUnvisited)
                    continue;
                mask[seed] = kInRegion;
                std::uint32_t best = seed;
                std::int32_t bestOperation = operationOf[seed];
                float bestValue = value[seed];
                queue.clear();
                queueNeighbours(seed);
                // The queue grows inside this loop, so it is walked by index; an iterator would
                // become invalid. A cell can be queued by several neighbours, and the mask test
                // drops the repeats.
                for (std::size_t head = 0; head < queue.size(); ++head)
                {
                    const std::uint32_t k = queue[head];
                    if (mask[k] != kUnvisited)
                        continue;
                    const std::int32_t op = operationOf[k];
                    // The comparison is with the operation of the worst nail so far, which can
                    // change as the region grows. For excess, operation 0 mixes with any other: a
                    // region that starts at 0 and meets a worse nail of operation 5 becomes a
                    // region of 5, and a nail of 7 then no longer fits.
                    const bool mayJoin =
                        isGouge ? op == bestOperation : op == 0 || bestOperation == 0 || op == bestOperation;
                    // Another operation's nail waits for a region of its own.
                    if (!mayJoin && cluster)
                        continue;
                    mask[k] = kInRegion;
                    // Worst means lowest for a gouge and highest for excess. Of equal values the
                    // first one found stays.
                    if (isGouge ? value[k] < bestValue : value[k] > bestValue)
                    {
                        best = k;
                        bestValue = value[k];
                        bestOperation = op;
                    }
                    queueNeighbours(k);
                }
                // Turns the cell index back into column and row, where the frame accounts for the
                // 1 subtracted from both below.
                const int c = static_cast<int>(best % static_cast<std::uint32_t>(w));
                const int r = static_cast<int>(best / static_cast<std::uint32_t>(w));
                const qnvSurfaceElement& nail = stock.GetNail(c - 1, r - 1);
                ArdevalUtil::GougeReport record;
                record.targetId = id;
                record.deviation = bestValue;
                // The stamp holds the move number in steps of 4, starting at 4 for move 0: a stamp
                // of 9 gives move 1, and one below 4 gives -1.
                record.moveIndex = static_cast<std::int32_t>(static_cast<std::uint32_t>(nail.vertexData.stamp) / 4) - 1;
                record.position[0] = origin.x + static_cast<float>(c - 1) * px;
                record.position[1] = origin.y + static_cast<float>(r - 1) * py;
                record.position[2] = origin.z + nail.height;
                record.operationId = bestOperation;
                report.push_back(record);
            }
        }
    const double seconds = timer.Stop();
    QNV_DEBUG_LINE(L"void GetGougeReport() - done in " << seconds << L"sec.");
}
} // namespace Ardeval
