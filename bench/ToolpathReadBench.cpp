// Reading a tool path of 10^4 moves (3- and 5-axis moves in polyline and
// helix fits, current-version bytes from the test builder) and 10^4 checked
// insertions into a helix fit: the two costs of tool paths that grow with
// their length.
#include <moves/qnBinCadcamTypes.h>
#include <moves/qnMoveUtilities.h>
#include <moves/qnTPHelixFit.h>
#include <moves/qnToolpath.h>

#include <misc/qnMemoryIOStream.h>
#include <testsupport/MoveRecordBuilder.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <vector>

namespace
{
using testsupport::MoveAt;
using testsupport::MoveSpec;
// Lays out the tool path bytes once with the test builders, then rewinds one memory stream and
// parses it with a new reader in each round. The insertion half builds a helix fit untimed in each
// round and feeds it moves prepared beforehand. Both halves use a quarter helix of radius 10 whose
// height equals the angle in radians, so the moves lie on the curve their fit declares. The
// version goes to the fit builders and to the reader, which must agree on it.
constexpr std::uint32_t kVersion = 882;
constexpr double kPi = 3.141592653589793;
constexpr int kSections = 100;
constexpr int kPolyLineMoves = 80;
constexpr int kHelixMoves = 20;
constexpr int kMoves = kSections * (kPolyLineMoves + kHelixMoves);

// Even i give three-axis moves and odd i five-axis ones. The auxiliary flag is set for i = 1, 5, 9
// and so on, so only five-axis moves carry it, and only every second one of those.
MoveSpec PolyLineMove(int i)
{
    MoveSpec move = MoveAt(i * 0.1, std::sin(i * 0.01), 5, i,
                           i % 2 == 0 ? testsupport::kThreeAxisTag : testsupport::kFiveAxisTag);
    move.hasAuxiliary = i % 4 == 1;
    move.auxiliaryId = static_cast<std::uint64_t>(i);
    return move;
}

MoveSpec HelixMove(int i, double angle)
{
    return MoveAt(10 * std::cos(angle), 10 * std::sin(angle), angle, i, testsupport::kFiveAxisTag);
}

// One pass and slice of contours, each a polyline fit and a helix fit.
std::vector<std::uint8_t> ToolpathBytes()
{
    testsupport::ByteBuilder b;
    b.Int32(1).UInt32(1).UInt32(1).UInt32(kSections);
    int stamp = 0;
    for (int s = 0; s < kSections; ++s)
    {
        testsupport::AppendContourHeader(b, 2);
        std::vector<MoveSpec> polyLine;
        for (int i = 0; i < kPolyLineMoves; ++i)
            polyLine.push_back(PolyLineMove(stamp++));
        testsupport::AppendPolyLineFit(b, kVersion, polyLine);
        std::vector<MoveSpec> helix;
        for (int i = 1; i <= kHelixMoves; ++i)
            helix.push_back(HelixMove(stamp++, i * (kPi / 2) / kHelixMoves));
        testsupport::HelixSpec spec;
        spec.radius = 10;
        spec.pitch = 1;
        spec.sweep = kPi / 2;
        // The start at angle 0 is passed apart from the 20 moves, which end at the quarter turn.
        // It does not use up its number: in the first section the helix moves take 80 to 99, and
        // the start shares 100 with the next section's first polyline move.
        testsupport::AppendHelixFit(b, kVersion, helix, HelixMove(stamp, 0), spec);
        b.Size(1).Int32(3).Size(1).Bool(true);
    }
    return b.Size(0).Get();
}

void BM_ReadToolpath(benchmark::State& state)
{
    const std::vector<std::uint8_t> bytes = ToolpathBytes();
    misc::qnMemoryIOStream stream;
    stream.Write(bytes.data(), bytes.size());
    std::vector<cadcam::qnLostDataNote> notes;
    for (auto _ : state)
    {
        // Without the rewind, a round would start reading where the previous one stopped.
        stream.SetPosition(0);
        cadcam::qnBICadcamTypes2 reader(&stream, kVersion, false, &notes, true, true);
        cadcam::qnToolpath toolpath;
        reader.ReadToolpath(toolpath);
        benchmark::DoNotOptimize(toolpath.GetSize());
    }
    state.SetItemsProcessed(state.iterations() * kMoves);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
}
BENCHMARK(BM_ReadToolpath)->Unit(benchmark::kMillisecond);

cadcam::qnMovePointer OnQuarterHelix(double angle)
{
    cadcam::qn3axMove* move = new cadcam::qn3axMove();
    move->SetPosition(cadcam::qnTPoint3d<double>(10 * std::cos(angle), 10 * std::sin(angle), angle));
    return cadcam::qnMovePointer(move);
}

// A fit of 10^4 + 1 moves along a quarter turn; every insertion goes halfway
// between two of them, so both neighbours are tested.
void BM_HelixFitInsertions(benchmark::State& state)
{
    constexpr int kInsertions = 10000;
    // Listed moves sit at i * step, up to the quarter turn. Insertion i lies at (i + 0.5) * step,
    // between moves i and i + 1.
    const double step = (kPi / 2) / (kInsertions + 1);
    const misc::qnAutoPointer<geoDef::qnTAbstractCoordSystem3d<double>> frame(
        new geoDef::qnTijkCoordSystem3d<double>(
            mathdef::qnTVector3<double>(), mathdef::qnTVector3<double>(1, 0, 0),
            mathdef::qnTVector3<double>(0, 1, 0), mathdef::qnTVector3<double>(0, 0, 1)));
    const cadcam::qnHelixPointer helix(new cadcam::qnHelix(geoDef::qnTHelixBase<double>(10, kPi / 2, 1),
                                                           frame, cadcam::qnHelix::LinkPointer()));
    cadcam::qnMoveList moves;
    for (int i = 1; i <= kInsertions + 1; ++i)
        moves.push_back(OnQuarterHelix(i * step));
    std::vector<cadcam::qnMovePointer> inserted;
    for (int i = 1; i <= kInsertions; ++i)
        inserted.push_back(OnQuarterHelix((i + 0.5) * step));

    for (auto _ : state)
    {
        state.PauseTiming();
        // Insertions grow the fit, so each round needs a fresh one; its construction is kept out
        // of the time.
        cadcam::qnTPHelixFit fit(OnQuarterHelix(0), helix, 0.01, 1, moves.begin(), moves.end());
        state.ResumeTiming();
        // Points at move 2, before which the first insertion belongs. The iterator must survive
        // each insertion, so that one increment reaches the next gap.
        auto next = std::next(fit.begin());
        for (const cadcam::qnMovePointer& move : inserted)
        {
            fit.InsertMove(next, move);
            ++next;
        }
        // 10,001 + 10,000 moves are expected; a refused insertion would make the time meaningless.
        if (fit.size() != moves.size() + inserted.size())
            std::abort();
    }
    state.SetItemsProcessed(state.iterations() * kInsertions);
}
BENCHMARK(BM_HelixFitInsertions)->Unit(benchmark::kMillisecond);
} // namespace
