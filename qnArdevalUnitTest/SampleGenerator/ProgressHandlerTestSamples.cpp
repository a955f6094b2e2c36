// The three-chunk stock of the round-trip cases with the closed box of the
// uncut cube as its target. Each check runs in a fresh engine with the
// cases' own handlers and do-nothing renderer.
#include "ProgressHandlerTestSamples.h"

#include <qnvArdevalAPITestFixture.h>
#include <qnvProgressTestHandlers.h>
#include <qnvThreeChunkSample.h>

#include <qnArdevalCore/engine/qnvEngine.h>

#include <mesh/qnTMesh.h>
#include <misc/qnFileName.h>

#include <cstdint>
#include <stdexcept>
#include <string>

namespace ProgressHandlerTestSamples
{
namespace
{
namespace fs = std::filesystem;
using P3 = cadcam::qnTPoint3d<float>;
using Mesh = cadcam::qnTMesh<float>;

// Used for both the target's extent and its corner coordinates, so changing it resizes the whole
// cube.
constexpr float kEdge = 10.0f;

// The cube (0, 0, 0)-(10, 10, 10), two outward triangles per face.
misc::qnAutoPointer<Mesh> UncutCube()
{
    misc::qnAutoPointer<Mesh> mesh(new Mesh(measures::qnUnitsFactory::Millimeters));
    auto& points = mesh->GetPoints();
    // Bits 0, 1 and 2 of the index choose the high x, y and z side: corner 5, binary 101, is (10,
    // 0, 10). The face table below depends on this numbering.
    for (int i = 0; i < 8; ++i)
        points.push_back(P3((i & 1) ? kEdge : 0.0f, (i & 2) ? kEdge : 0.0f, (i & 4) ? kEdge : 0.0f));
    // Corner quads in counter-clockwise order seen from outside.
    const std::uint32_t faces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                                       {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    for (const auto& f : faces)
    {
        // Both triangles share the diagonal from f[0] to f[2] and keep the quad's winding, so they
        // face the same way.
        mesh->GetTriangles().emplace_back(f[0], f[1], f[2], P3());
        mesh->GetTriangles().emplace_back(f[0], f[2], f[3], P3());
    }
    // The triangles were added with default-constructed normals; the real ones follow from the
    // winding and can be computed only once all faces are in.
    mesh->RecalculateNormals();
    return mesh;
}

// The caller builds the message before the condition is tested, so a call made inside a message
// runs even when the check holds.
void Require(bool condition, const std::string& sample, const std::string& property)
{
    if (!condition)
        throw std::runtime_error(sample + ": " + property);
}

// Positions 0 and 5 of a 5-step job read "2 position(s) ( 0 5 ) of 5 steps".
std::string Positions(const MemorizingProgressHandler& handler)
{
    std::string text = std::to_string(handler.m_memorizedPos.size()) + " position(s) (";
    for (const std::uint32_t p : handler.m_memorizedPos)
        text += " " + std::to_string(p);
    return text + " ) of " + std::to_string(handler.m_stepCount) + " steps";
}

// A job reported a step count above 0 and ended at it.
void RequireFinished(const SampleProgressHandler& handler, const std::string& sample, const std::string& job)
{
    // The count must be above 0 because 0 of 0 would otherwise pass for a finished job; 39 of 40
    // fails as well.
    Require(!handler.m_aborted && handler.m_stepCount > 0 && handler.m_pos == handler.m_stepCount, sample,
            job + " reports " + std::to_string(handler.m_pos) + " of " + std::to_string(handler.m_stepCount) +
                " steps" + (handler.m_aborted ? ", aborted" : ""));
}

// Loads the file, then compares, renders and saves with one engine, in that order, as each later
// job works on the loaded stock and target. The scratch file exists only for the second save.
void CheckSimulation(const fs::path& file, const fs::path& scratch)
{
    const std::string name = file.filename().string();
    Ardeval::qnvEngine engine;
    MemorizingProgressHandler loading;
    engine.SetProgressHandler(&loading);
    engine.LoadSimulation(misc::qnstring(file.string()));
    // Exactly two positions are accepted, the last equal to the step count: with 5 steps, 3 and 5
    // pass, while 5 alone or 3 and 4 fail.
    Require(loading.m_stepCount > 0 && loading.m_memorizedPos.size() == 2 &&
                loading.m_memorizedPos.back() == loading.m_stepCount,
            name, "loading reports " + Positions(loading) + ", not two ending at the count");
    Require(engine.MarkChunks() == 3, name,
            "marks " + std::to_string(engine.MarkChunks()) + " chunks, not 3");

    // Each job gets its own handler, so the end position of an earlier job cannot satisfy the
    // check of a later one.
    SampleProgressHandler comparing;
    engine.SetProgressHandler(&comparing);
    engine.CalculateGougeExcess();
    RequireFinished(comparing, name, "the gouge and excess calculation");

    SampleProgressHandler rendering;
    MinimalAbstractRenderer renderer;
    engine.SetProgressHandler(&rendering);
    engine.Render(&renderer);
    RequireFinished(rendering, name, "the render");

    MemorizingProgressHandler saving;
    engine.SetProgressHandler(&saving);
    engine.SaveSimulation(misc::qnstring(scratch.string()));
    // Removed before the check, so that a failing one does not leave the scratch file among the
    // samples.
    fs::remove(scratch);
    Require(saving.m_memorizedPos.size() == 2, name, "saving again reports " + Positions(saving));
    // The handlers are declared after the engine and are destroyed before it on return, so the
    // engine must let go of the last one here.
    engine.SetProgressHandler(nullptr);
}

void CheckRecording(const fs::path& file)
{
    Ardeval::qnvEngine engine;
    Ardeval::OpenRecordFromFile(engine, misc::qnstring(file.string()));
    Ardeval::PlayAllRecordSteps(engine);
    // A record still open after all steps were played counts as a replay that stopped early.
    Require(!engine.IsRecordOpen(), file.filename().string(), "does not replay to its end");
    Require(engine.MarkChunks() == 3, file.filename().string(), "the replayed stock has not 3 chunks");
}
} // namespace

void WriteProgressHandlerTestSamples(const fs::path& samples)
{
    const fs::path folder = samples / "ProgressHandlerTest";
    fs::create_directories(folder);
    const fs::path simulation = folder / "three_chunks.bin";
    const fs::path recording = folder / "qn71600_render_sample.vlb";
    {
        Ardeval::qnvEngine engine;
        ArdevalTesting::CreateSampleWithThreeChunksOnZAxis(engine);
        // Set before saving so that the file carries a target for the gouge and excess
        // calculation.
        engine.SetTarget(UncutCube(), false);
        engine.SaveSimulation(misc::qnstring(simulation.string()));
    }
    // Checked before the recording is made, since that starts from this file.
    CheckSimulation(simulation, folder / "three_chunks.check.bin");
    {
        Ardeval::qnvEngine engine;
        // Loaded before StartRecord, so the load is not among the recorded calls; the replay must
        // still end with the three chunks in a fresh engine.
        engine.LoadSimulation(misc::qnstring(simulation.string()));
        MinimalAbstractRenderer renderer;
        engine.StartRecord(misc::qnstring(recording.string()));
        engine.Render(&renderer);
        // The record has to be closed before CheckRecording opens the same file.
        engine.StopRecord();
    }
    CheckRecording(recording);
}
} // namespace ProgressHandlerTestSamples
