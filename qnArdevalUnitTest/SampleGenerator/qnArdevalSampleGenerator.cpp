// Writes the samples the test program reads under its samples folder (the
// first argument), each made through the engine's public interface as a
// user makes it, and checks each one as the tests will read it, in a fresh
// engine through the tests' own loading path. A property that does not hold
// ends the run with the sample's name and the property, so a fault here is
// never taken for one of the library.
#include "DecimatorTestSamples.h"
#include "GLTestSamples.h"
#include "MeshDecompositionSamples.h"
#include "ProgressHandlerTestSamples.h"
#include "SampleFloodFill.h"
#include "TriangulatorTestSamples.h"

#include <qnvChunkDetectionTestHelpers.h>

#include <qnArdevalCore/engine/qnvEngine.h>

#include <cadcam/qn2dContour.h>
#include <mesh/qnTMesh.h>
#include <misc/qnException.h>
#include <misc/qnFastTrig.h>
#include <misc/qnFileName.h>
#include <tools/qnToolPartBuilders.h>
#include <tools/qnTurningSolidDefinition.h>
#include <tools/qnTypedExtrudedTools.h>
#include <tools/qnTypedRevolvedTools.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;
using Ardeval::qnvEngine;
using P3 = cadcam::qnTPoint3d<float>;
using Frame = MATH::Frame<float>;

struct SampleFailure : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

constexpr int kMillimetres = 1;

void SetEndMill(qnvEngine& engine, double d, double length)
{
    cadcam::qnHolderDefinition<double> holder(measures::qnUnitsFactory::Millimeters);
    cadcam::MakeCylinderHolder(holder, 2 * d, 4 * d, kMillimetres);
    cadcam::qnArborDefinition<double> arbor(measures::qnUnitsFactory::Millimeters);
    cadcam::MakeCylinderArbor(arbor, d, d, kMillimetres);
    engine.SetTool(misc::qnAutoPointer<cadcam::qnTool>(
                       new cadcam::qnEndMill(d, holder, length, length, arbor, measures::qnUnitsFactory::Millimeters)),
                   0);
}

// A cut along +Z; numbered only outside a recording, which has no record of
// the move number yet.
struct Cutter
{
    qnvEngine& engine;
    bool numbered = true;
    float nextId = 0;

    void operator()(const P3& from, const P3& to)
    {
        if (numbered)
            engine.SetMoveID(nextId++);
        const MATH::Quaternion<float> axis = MATH::QuaternionFromDirectionAndSpin(P3(0, 0, 1), 0.0f);
        engine.Cut(Frame(from, axis), Frame(to, axis));
    }
};

void SetBox(qnvEngine& engine, float precision, const P3& size)
{
    engine.ForceDataModel(3);
    engine.SetPrecision(precision);
    engine.SetStockCube(P3(0, 0, 0), size, P3(0, 0, 0), P3(0, 0, 0));
}

// The 5 x 2 x 1 box cut through by two slots along y, either side of x = 3.
void ThreeChunksSetUp(qnvEngine& engine)
{
    SetBox(engine, 0.05f, P3(5, 2, 1));
    SetEndMill(engine, 0.6, 3);
}
void ThreeChunksCuts(Cutter& cut)
{
    cut(P3(1.5f, -1, -0.5f), P3(1.5f, 3, -0.5f));
    cut(P3(4.2f, -1, -0.5f), P3(4.2f, 3, -0.5f));
}

void CutPathSetUp(qnvEngine& engine)
{
    SetBox(engine, 0.05f, P3(5, 2, 1));
    SetEndMill(engine, 0.2, 3);
}

// The multiple-cut sample: the first ten cuts of the fourteen of the test
// that makes it. Its last four cut three corner pieces off at x < 1, which
// would leave nine chunks where the tests read six, one in each of the
// chunks 1 to 6 at the path's first six positions.
void MultipleCuts(Cutter& cut)
{
    const std::vector<P3> corners = {P3(1, -3, -0.2f),  P3(1, 3, 0.5f),   P3(4.5f, -1, -0.5f), P3(1.5f, -1, -0.5f),
                                     P3(6, 3, -0.5f),   P3(6, 1, -0.5f),  P3(2.6f, 1, -0.5f),  P3(6, 1, -0.5f),
                                     P3(6, -1, -0.5f),  P3(3, -1, -0.5f), P3(3, 0.3f, -0.5f)};
    for (std::size_t j = 0; j + 1 < corners.size(); ++j)
        cut(corners[j], corners[j + 1]);
}

void NineChunksCuts(Cutter& cut)
{
    Ardeval::CutPathSample path;
    path.FillCutPath();
    for (; path.nextCut + 1 < path.cutPath.size(); ++path.nextCut)
        cut(path.cutPath[path.nextCut], path.cutPath[path.nextCut + 1]);
}

void CircleSetUp(qnvEngine& engine)
{
    SetBox(engine, 0.02f, P3(2, 2, 1));
    SetEndMill(engine, 0.3, 3);
}
void CircleCuts(Cutter& cut)
{
    std::vector<P3> circle;
    for (int i = 0; i <= 20; ++i)
    {
        const float angle = static_cast<float>(i + 10) / 20.0f * 360.0f;
        circle.emplace_back(misc::CosDeg(angle) + 0.9f, misc::SinDeg(angle) + 0.87f, -0.2f);
    }
    for (std::size_t j = 0; j + 1 < circle.size(); ++j)
        cut(circle[j], circle[j + 1]);
}

// A cylinder of radius sqrt(13) about x, so that (5, 2, 3) lies on its
// surface. The chunks of a stock turned with the spindle on are not counted
// by the library yet, so the spindle is off and the bar is parted by two
// milled slices across it.
void TurningSetUp(qnvEngine& engine)
{
    engine.ForceDataModel(3);
    engine.SetPrecision(0.05f);
    engine.SetStockCylinder(12.0f, std::sqrt(13.0f), P3(0, 0, 0), P3(1, 0, 0), P3(0, 0, 0), P3(0, 0, 0));
    // Automatic would turn the rotational bar.
    engine.SetTurningSpindleMode(0);
    SetEndMill(engine, 0.6, 12);
}
// Two slices through the whole bar, at x = 3.5 and x = 8.5.
void TurningCuts(Cutter& cut)
{
    for (const float x : {3.5f, 8.5f})
        cut(P3(x, -5, -4.5f), P3(x, 5, -4.5f));
}

std::string Native(const fs::path& path) { return path.string(); }

void Save(qnvEngine& engine, const fs::path& file) { engine.SerializeCurrentStock(misc::qnstring(Native(file))); }

void Record(qnvEngine& engine, const fs::path& file, bool flush, const std::function<void()>& calls)
{
    engine.SetRecordFlush(flush);
    engine.StartRecord(misc::qnstring(Native(file)));
    calls();
    engine.StopRecord();
}

// What a test reads of a sample.
struct Expectations
{
    int chunksAtOpening = -1;
    int chunks = 0;
    // Each alone in its own chunk within the tolerance, all in different chunks.
    std::vector<P3> separate;
    float tolerance = 0.1f;
    // Ids that must answer at given positions.
    std::vector<std::pair<int, P3>> ids;
};

void Require(bool condition, const std::string& sample, const std::string& property)
{
    if (!condition)
        throw SampleFailure(sample + ": " + property);
}

std::string Text(const P3& p)
{
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, "(%g, %g, %g)", p.x, p.y, p.z);
    return buffer;
}

void Check(const fs::path& file, const Expectations& expected)
{
    const std::string name = file.filename().string();
    qnvEngine engine;
    const misc::qnstring path(Native(file));
    if (file.extension() == ".vlb")
    {
        Ardeval::OpenRecordFromFile(engine, path);
        if (expected.chunksAtOpening >= 0)
            Require(engine.GetNumberOfChunks() == expected.chunksAtOpening, name,
                    std::to_string(expected.chunksAtOpening) + " chunk(s) at opening, found " +
                        std::to_string(engine.GetNumberOfChunks()));
        Ardeval::PlayAllRecordSteps(engine);
    }
    else
        engine.DeserializeCurrentStock(path);
    const int chunks = engine.GetNumberOfChunks();
    const std::int64_t pieces = Ardeval::CountPiecesByFloodFill(*engine.GetStockHolder());
    std::cout << name << ": " << chunks << " chunks by the engine, " << pieces << " by the flood fill" << std::endl;
    Require(chunks == expected.chunks, name,
            std::to_string(expected.chunks) + " chunks expected, found " + std::to_string(chunks));
    Require(pieces == chunks, name, "the flood fill counts " + std::to_string(pieces) + " pieces");
    std::vector<int> seen;
    for (const P3& p : expected.separate)
    {
        const int id = Ardeval::FindExactlyOneChunkAtPosition(engine, p, expected.tolerance);
        Require(id != Ardeval::INVALID_CHUNK_ID, name, "not exactly one chunk near " + Text(p));
        for (const int other : seen)
            Require(other != id, name, "the chunk near " + Text(p) + " is shared with another position");
        seen.push_back(id);
    }
    for (const auto& entry : expected.ids)
        Require(Ardeval::FindExactlyOneChunkAtPosition(engine, entry.second, 0.1f) == entry.first, name,
                "chunk " + std::to_string(entry.first) + " is not alone at " + Text(entry.second));
}

// The split, cut and merge run of the recording test across four engines;
// only the last one records.
void SplitMergeRecording(const fs::path& file)
{
    const auto mesh = [](qnvEngine& e) { e.GetMesh(misc::qnstring(), 0); };
    int step = 0;
    const auto require = [&file, &step](std::int64_t expected, std::int64_t found) {
        ++step;
        Require(expected == found, file.filename().string(),
                "marking " + std::to_string(step) + " of the run finds " + std::to_string(found) +
                    " chunks where " + std::to_string(expected) + " are expected");
    };
    qnvEngine engine;
    CutPathSetUp(engine);
    Cutter cut{engine};
    mesh(engine);
    require(1, engine.MarkChunks());
    cut(P3(1, 3, 0.5f), P3(4.5f, -1, -0.5f));
    cut(P3(4.5f, -1, -0.5f), P3(1.5f, -1, -0.5f));
    cut(P3(1.5f, -1, -0.5f), P3(6, 3, -0.5f));
    mesh(engine);
    require(3, engine.MarkChunks());
    qnvEngine engine2;
    engine.SplitOffClampedChunks(std::vector<P3>{P3(3, 0, 0)}, 0.2f, &engine2);
    mesh(engine);
    mesh(engine2);
    require(2, engine.MarkChunks());
    require(1, engine2.MarkChunks());
    cut(P3(6, 1, -0.5f), P3(2.6f, 1, -0.5f));
    mesh(engine);
    require(4, engine.MarkChunks());
    qnvEngine engine3;
    engine.SplitOffClampedChunks(std::vector<P3>{P3(3, 1, 0), P3(3, 2, 0)}, 0.2f, &engine3);
    mesh(engine);
    mesh(engine3);
    Cutter cut2{engine2, true, cut.nextId};
    cut2(P3(6, -1, -0.5f), P3(3, -1, -0.5f));
    cut2(P3(3, -1, -0.5f), P3(3, 0.3f, -0.5f));
    mesh(engine2);
    require(2, engine2.MarkChunks());
    qnvEngine engine2a;
    engine2a.SetRecordFlush(true);
    engine2a.StartRecord(misc::qnstring(Native(file)));
    try
    {
        engine2.SplitOffClampedChunks(std::vector<P3>{P3(3.2f, 0, 0)}, 0.15f, &engine2a);
        mesh(engine2);
        mesh(engine2a);
        require(1, engine2.MarkChunks());
        require(1, engine2a.MarkChunks());
        engine2a.MergeChunksAfterSplit(&engine);
        mesh(engine2a);
        require(3, engine2a.MarkChunks());
    }
    catch (...)
    {
        engine2a.StopRecord();
        throw;
    }
    engine2a.StopRecord();
}

int Run(const fs::path& root)
{
    const fs::path folder = root / "ChunkDetectionTest";
    fs::create_directories(folder);

    {
        qnvEngine engine;
        ThreeChunksSetUp(engine);
        Cutter cut{engine};
        ThreeChunksCuts(cut);
        Save(engine, folder / "three_chunks_milling.wp");
    }
    Expectations threeChunks;
    threeChunks.chunks = 3;
    threeChunks.separate = {P3(0, 0, 0), P3(3, 0, 0), P3(5, 0, 1)};
    Check(folder / "three_chunks_milling.wp", threeChunks);
    threeChunks.tolerance = 0.2f;
    Check(folder / "three_chunks_milling.wp", threeChunks);
    {
        qnvEngine engine;
        ThreeChunksSetUp(engine);
        Cutter cut{engine, false};
        Record(engine, folder / "three_chunks_milling.vlb", true, [&] { ThreeChunksCuts(cut); });
    }
    threeChunks.chunksAtOpening = 1;
    Check(folder / "three_chunks_milling.vlb", threeChunks);

    {
        qnvEngine engine;
        TurningSetUp(engine);
        Cutter cut{engine, false};
        Record(engine, folder / "chunk_simple_turning.vlb", false, [&] { TurningCuts(cut); });
    }
    Expectations turning;
    turning.chunksAtOpening = 1;
    turning.chunks = 3;
    turning.separate = {P3(5, 2, 3)};
    Check(folder / "chunk_simple_turning.vlb", turning);
    turning.tolerance = 0.2f;
    Check(folder / "chunk_simple_turning.vlb", turning);

    {
        qnvEngine engine;
        CutPathSetUp(engine);
        Cutter cut{engine, false};
        Record(engine, folder / "multiple_cuts_milling.vlb", false, [&] { MultipleCuts(cut); });
    }
    Expectations multiple;
    multiple.chunks = 6;
    multiple.separate = {P3(3.2f, 0.9f, 0), P3(3.25f, 0.1f, -0.05f), P3(4.6f, 1.2f, 0.5f)};
    // The six positions of the split-and-merge test, one in each of the chunks 1 to 6.
    const std::vector<P3> six = {P3(1.6f, 1.2f, 1), P3(4.6f, 1.4f, 1), P3(3.2f, 0.8f, 1),
                                 P3(3.5f, 0.5f, 1), P3(3.2f, 0.04f, 1), P3(2.85f, 0, 1)};
    Check(folder / "multiple_cuts_milling.vlb", multiple);
    multiple.separate = six;
    Check(folder / "multiple_cuts_milling.vlb", multiple);

    {
        qnvEngine engine;
        CutPathSetUp(engine);
        Cutter cut{engine, false};
        Record(engine, folder / "nine_chunks_milling.vlb", true, [&] { NineChunksCuts(cut); });
    }
    Expectations nine;
    nine.chunks = 9;
    nine.separate = {P3(3.2f, 0.9f, 0), P3(3.25f, 0.1f, -0.05f), P3(4.6f, 1.2f, 0.5f), P3(0, 0, 0)};
    Check(folder / "nine_chunks_milling.vlb", nine);

    {
        qnvEngine engine;
        CircleSetUp(engine);
        Cutter cut{engine};
        CircleCuts(cut);
        Save(engine, folder / "sample-circle-with-five-chunks.wp");
    }
    Expectations circle;
    circle.chunks = 5;
    for (const auto& entry : Ardeval::MakeCircleSample().expectedChunkPositions)
        circle.ids.emplace_back(entry.first, entry.second);
    Check(folder / "sample-circle-with-five-chunks.wp", circle);
    {
        qnvEngine engine;
        CircleSetUp(engine);
        Cutter cut{engine, false};
        Record(engine, folder / "sample-circle-with-five-chunks-starting-with-stock.vlb", false,
               [&] { CircleCuts(cut); });
    }
    Expectations circleLog;
    circleLog.chunksAtOpening = 1;
    circleLog.chunks = 5;
    Check(folder / "sample-circle-with-five-chunks-starting-with-stock.vlb", circleLog);

    // The split and merge log replays the split-off target's snapshot.
    const fs::path splitMerge = folder / "ChunkSplitMergeRecording.vlb";
    SplitMergeRecording(splitMerge);
    Expectations three;
    three.chunks = 3;
    Check(splitMerge, three);
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: qnArdevalSampleGenerator <samples folder>" << std::endl;
        return 2;
    }
    try
    {
        TriangulatorSamples::WriteTriangulatorTestSamples(fs::path(argv[1]));
        TriangulatorSamples::WriteNailNeighbourTestSamples(fs::path(argv[1]));
        GLTestSamples::WriteGLTestSamples(fs::path(argv[1]));
        DecimatorSamples::WriteDecimatorTestSamples(fs::path(argv[1]));
        MeshDecompositionSamples::WriteMeshDecompositionSamples(fs::path(argv[1]));
        ProgressHandlerTestSamples::WriteProgressHandlerTestSamples(fs::path(argv[1]));
        return Run(fs::path(argv[1]));
    }
    catch (const SampleFailure& failure)
    {
        std::cerr << "sample failed: " << failure.what() << std::endl;
    }
    catch (const misc::qnException& e)
    {
        std::cerr << "sample generation failed: " << e.GetMessage().ToStdString() << std::endl;
    }
    catch (const std::exception& e)
    {
        std::cerr << "sample generation failed: " << e.what() << std::endl;
    }
    return 1;
}
