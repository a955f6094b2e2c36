// The NC text log's cost: the cutting benchmark's pocket with the log off
// and on; the logger's lines against C stdio writing the same UTF-16 bytes
// (append-open, write and close per operation, and one file kept open);
// a 200,000-triangle target dumped through the mesh file cache against a
// plain STL write.
#include "EngineToolTestSupport.h"
#include "PocketJob.h"
#include "TargetMeshTestSupport.h"
#include "simulation/ThreeAxisRoadSetup.h"

#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/engine/qnvEngine.h>
#include <qnArdevalCore/recording/qnvNcLogger.h>
#include <qnArdevalCore/tooltrace/qnvToolMove.h>
#include <qnArdevalCore/tooltrace/qnvToolTrace.h>

#include <qnArdevalUtil/qnvNcMeshFileCache.h>

#include <mesh/qnSTLWriter.h>
#include <misc/qnFileName.h>

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>

namespace
{
using namespace pocketjob;
using Ardeval::qnvEngineDebug;
using Frame = MATH::Frame<float>;

// An empty TMPDIR counts as unset, so both cases fall back to /tmp. With TMPDIR=/var/tmp and
// process 1234 the result is /var/tmp/NcLogBench-1234; the process id keeps two simultaneous runs
// out of each other's files.
std::string TempFolder()
{
    const char* tmp = std::getenv("TMPDIR");
    std::string folder = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/NcLogBench-" +
                         std::to_string(::getpid());
    misc::qnFileSystem::CreateDirectories(misc::qnstring(misc::AnsiToWide(folder.c_str())));
    return folder;
}

// The function-local static creates the directory on first use and hands the same path to every
// later caller.
const std::string& Folder()
{
    static const std::string folder = TempFolder();
    return folder;
}

misc::qnstring Wide(const std::string& text)
{
    return misc::qnstring(misc::AnsiToWide(text.c_str()));
}

// All frames share this one orientation, which is why the yardstick text can print TX 0 TY 0 TZ 1
// ROLL 0 as constants.
Frame At(const Point& p)
{
    return Frame(p, MATH::Quaternion<float>(1, 0, 0, 0));
}

// Changes only the process-wide settings object. A logger picks the change up when
// StartFromSettings is called afterwards, so callers must keep that order.
void SetLogging(bool on)
{
    qnvEngineDebug* settings = qnvEngineDebug::GetInstance();
    settings->m_NCLogEnabled.value = on;
    settings->m_LogFilesLocation.value = Wide(Folder());
}

void BM_Pocket(benchmark::State& state, bool logged)
{
    // Set before the engine is constructed, and aimed at a folder this code never creates, so that
    // no settings file on the machine decides the outcome.
    qnvEngineDebug::SetDefaultSettingsFilePath(Wide(Folder() + "/no-such-folder/ArdevalEngine.ini"));
    Ardeval::qnvEngine engine;
    SetLogging(logged);
    engine.GetNcLogger().StartFromSettings();
    engine.SetPrecision(kSpacing);
    engine.SetTool(enginetooltest::ToolPointer(roadtest::OneFluteTool(enginetooltest::BallEnd(kRadius, 30.0))), 1);
    const std::vector<Move> moves = ZigZag(kTop - kDepth);
    // The minimum lies above the maximum, which makes an inverted box, meaning an empty one.
    const Point none(3e38f, 3e38f, 3e38f), noneMax(-3e38f, -3e38f, -3e38f);
    for (auto _ : state)
    {
        // Each pass needs full stock again, otherwise later passes would cut through air.
        // Rebuilding it is kept out of the measured time.
        state.PauseTiming();
        engine.SetStockCube(Point(0, 0, 0), Point(kSide, kSide, kTop), none, noneMax);
        state.ResumeTiming();
        for (const Move& m : moves)
            engine.Cut(At(m.start), At(m.end));
    }
    // The settings object outlives this engine, so logging is switched off again before the next
    // benchmark, and the logger is restarted to take that in while the engine still exists.
    SetLogging(false);
    engine.GetNcLogger().StartFromSettings();
    // The moves of one pass are multiplied by the iteration count and divided by the elapsed time:
    // 100 moves over 3 passes in 2 s would give 150 moves/s.
    state.counters["moves/s"] = benchmark::Counter(double(moves.size()), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_PocketNcLogOff(benchmark::State& state)
{
    BM_Pocket(state, false);
}
void BM_PocketNcLogOn(benchmark::State& state)
{
    BM_Pocket(state, true);
}
BENCHMARK(BM_PocketNcLogOff)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_PocketNcLogOn)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

constexpr int kLines = 100000;

// Move i of the line bench: every tenth starts elsewhere.
Ardeval::qnvGeneralLinearToolTrace LineTrace(int i)
{
    // Points run along rows of 100 in X, with Y rising by one per row. Move 11 goes from (10, 0,
    // 2) to (11, 0, 2), starting where move 10 ended. Move 10 instead starts at (10, 0, 5) and
    // plunges, so it does not continue move 9. A row change falls on a multiple of ten, so no
    // continuing move spans two rows.
    const float x = float(i % 100), y = float(i / 100);
    const Point start = i % 10 == 0 ? Point(x, y, 5) : Point(x - 1, y, 2);
    return Ardeval::qnvGeneralLinearToolTrace(At(start), At(Point(x, y, 2)));
}

// The UTF-16LE bytes the logger writes for move i, for the yardsticks.
std::string Utf16Of(const std::wstring& text)
{
    std::string bytes;
    for (wchar_t c : text)
    {
        if (c == L'\n')
        {
            // The explicit length 4 is required: without it the string would end at the first zero
            // byte. A newline becomes the bytes 0D 00 0A 00.
            bytes += std::string("\r\0\n\0", 4);
            continue;
        }
        // Low byte first, so 'C' becomes 43 00. Only the low 16 bits are kept, which is enough for
        // the ASCII text built here.
        bytes += char(c & 0xFF);
        bytes += char((c >> 8) & 0xFF);
    }
    return bytes;
}

// Formats all the text ahead of time, so the two stdio modes measure file writing alone. One entry
// holds a whole operation: a heading, a MOVE line for every tenth move, and a CUT line. The
// literal Z 5 and Z 2 must stay in step with the heights in LineTrace.
std::vector<std::string> YardstickOperations()
{
    std::vector<std::string> operations;
    operations.reserve(kLines);
    for (int i = 0; i < kLines; ++i)
    {
        const Ardeval::qnvGeneralLinearToolTrace t = LineTrace(i);
        std::wostringstream out;
        out.precision(8);
        out << L"# " << i << L", id: " << float(i) << L":\n";
        if (i % 10 == 0)
            out << L"MOVE  X " << t.GetStartFrame().position.x << L" Y " << t.GetStartFrame().position.y
                << L" Z 5 TX 0 TY 0 TZ 1 ROLL 0 ;\n";
        out << L"CUT  X " << t.GetEndFrame().position.x << L" Y " << t.GetEndFrame().position.y
            << L" Z 2 TX 0 TY 0 TZ 1 ROLL 0 ;\n";
        operations.push_back(Utf16Of(out.str()));
    }
    return operations;
}

void BM_NcLogLines(benchmark::State& state)
{
    const int mode = int(state.range(0));
    const std::vector<std::string> operations = YardstickOperations();
    // Summed from the yardstick text and used for bytes/s in all three modes, the logger included.
    std::size_t bytes = 0;
    for (const std::string& op : operations)
        bytes += op.size();
    int run = 0;
    for (auto _ : state)
    {
        const std::string path = Folder() + "/lines_" + std::to_string(mode) + "_" + std::to_string(run++) + ".nc";
        if (mode == 0)
        {
            // The logger lives inside this block, so its destruction falls within the measured
            // time, as fclose does in the other modes.
            Ardeval::qnvNcLogger logger;
            logger.Open(Wide(path));
            Ardeval::qnvAdditionalMoveParameters move;
            for (int i = 0; i < kLines; ++i)
            {
                // These two values correspond to the number and id in the yardstick's heading
                // line.
                move.sequenceNumber = i;
                move.moveId = float(i);
                logger.Cut(LineTrace(i), move);
            }
        }
        else if (mode == 1)
        {
            for (const std::string& op : operations)
            {
                std::FILE* file = std::fopen(path.c_str(), "ab");
                std::fwrite(op.data(), 1, op.size(), file);
                std::fclose(file);
            }
        }
        else
        {
            std::FILE* file = std::fopen(path.c_str(), "ab");
            for (const std::string& op : operations)
                std::fwrite(op.data(), 1, op.size(), file);
            std::fclose(file);
        }
        state.PauseTiming();
        std::remove(path.c_str());
        state.ResumeTiming();
    }
    static const char* const names[] = {"logger", "fopen-append-fclose per operation", "one FILE kept open"};
    state.SetLabel(names[mode]);
    // Counts motion lines, not headings: 100,000 CUT lines plus 10,000 MOVE lines make 110,000 per
    // iteration.
    state.counters["lines/s"] = benchmark::Counter(double(kLines) * 1.1, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["bytes/s"] = benchmark::Counter(double(bytes), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_NcLogLines)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// About 200,000 triangles: a box of 6 faces split 129 x 129.
const targetmeshtest::MeshF& BigTarget()
{
    // Two triangles per cell give 6 x 129 x 129 x 2 = 199,692. Being static, the mesh is built
    // once and shared by all modes.
    static const targetmeshtest::MeshF mesh =
        targetmeshtest::MakeBox(targetmeshtest::P3d(0, 0, 0), targetmeshtest::P3d(50, 40, 30), 129);
    return mesh;
}

void BM_NcMeshDump(benchmark::State& state)
{
    const int mode = int(state.range(0));
    const targetmeshtest::MeshF& mesh = BigTarget();
    int run = 0;
    const std::string cached = Folder() + "/dump_cached.stl";
    // Primes the cache before timing starts, so the loop below measures only repeated requests for
    // a mesh already dumped.
    if (mode == 2)
        ArdevalUtil::qnvNcMeshFileCache::GetInstance().GetMeshFileName(Wide(cached), mesh);
    for (auto _ : state)
    {
        if (mode == 2)
        {
            // Asks under a different file name but with the same mesh. DoNotOptimize keeps the
            // otherwise unused result alive.
            benchmark::DoNotOptimize(ArdevalUtil::qnvNcMeshFileCache::GetInstance().GetMeshFileName(
                Wide(Folder() + "/dump_again.stl"), mesh));
            continue;
        }
        const std::string path = Folder() + "/dump_" + std::to_string(mode) + "_" + std::to_string(run++) + ".stl";
        // A first dump: a mesh the cache has not seen (one point moved per run).
        state.PauseTiming();
        // Works on a copy because the shared mesh must stay unchanged for the other modes. Copying
        // and shifting are untimed. The counter was already raised while building the path, so the
        // first pass shifts the point by 0.001 and the second by 0.002.
        targetmeshtest::MeshF fresh(mesh);
        fresh.GetPoints()[0].x += 1e-3f * float(run);
        state.ResumeTiming();
        if (mode == 0)
            ArdevalUtil::qnvNcMeshFileCache::GetInstance().GetMeshFileName(Wide(path), fresh);
        else
            cadcam::WriteMeshToSTLFile(qnFileName(Wide(path)), fresh, false, false, false);
        state.PauseTiming();
        std::remove(path.c_str());
        state.ResumeTiming();
    }
    static const char* const names[] = {"first dump through the cache", "plain ASCII STL write",
                                        "repeated dump (cache hit)"};
    state.SetLabel(names[mode]);
    state.counters["triangles"] = double(mesh.GetNumberOfTriangles());
}
BENCHMARK(BM_NcMeshDump)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace
