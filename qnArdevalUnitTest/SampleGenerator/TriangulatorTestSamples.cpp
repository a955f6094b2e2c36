// The stocks of the triangulator check and of the nail-neighbour check,
// each a different surface at a precision that keeps one run short: made
// through the engine's public interface, written with SerializeCurrentStock
// and read back once to confirm the stock kind. Neither check runs here, so
// that a fault of the library shows in the test program.
#include "TriangulatorTestSamples.h"

#include <ArdevalTesting/ArdevalTestHelpers.h>

#include <qnArdevalCore/engine/qnvEngine.h>

#include <cadcam/qn2dContour.h>
#include <cadcam/qn2dLine.h>
#include <misc/qnException.h>
#include <misc/qnStdStreams.h>
#include <tools/qnTypedExtrudedTools.h>

#include <cmath>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace TriangulatorSamples
{
namespace
{
namespace fs = std::filesystem;
using Ardeval::qnvEngine;
using P3 = cadcam::qnTPoint3d<float>;
using P2 = cadcam::qnTPoint2d<float>;
using Frame = MATH::Frame<float>;
using Orientation = MATH::Quaternion<float>;

constexpr std::int32_t kHeightFieldModel = 1;
constexpr std::int32_t kThreeDirectionModel = 3;

const P3 kNone(0, 0, 0);

void Box(qnvEngine& engine, std::int32_t model, float precision, const P3& low, const P3& high)
{
    engine.SetPrecision(precision);
    engine.ForceDataModel(model);
    engine.SetStockCube(low, high, kNone, kNone);
}

Orientation Along(const P3& direction)
{
    return MATH::QuaternionFromDirectionAndSpin(direction, 0.0f);
}

void CutAlong(qnvEngine& engine, const std::vector<P3>& path, const Orientation& axis)
{
    for (std::size_t i = 1; i < path.size(); ++i)
        engine.Cut(Frame(path[i - 1], axis), Frame(path[i], axis));
}

const Orientation kUp = Along(P3(0, 0, 1));

// The 20 x 20 x 10 mm block at 0.25 mm.
void Block(qnvEngine& engine, std::int32_t model)
{
    Box(engine, model, 0.25f, P3(0, 0, 0), P3(20, 20, 10));
}

void BlockUncut(qnvEngine& engine)
{
    Block(engine, kThreeDirectionModel);
}

// A 3-axis pocket of a 6 mm ball end mill: zig-zag lanes 4 mm deep.
void PocketBallEndMill(qnvEngine& engine)
{
    Block(engine, kThreeDirectionModel);
    engine.SetTool(ArdevalTesting::MakeBallMill(6, 30), 1);
    std::vector<P3> path = {P3(6, 6, 12), P3(6, 6, 6)};
    for (int lane = 0; lane < 4; ++lane)
    {
        const float y = 6 + 2.5f * float(lane);
        const bool forward = lane % 2 == 0;
        if (lane > 0)
            path.push_back(P3(forward ? 6 : 14, y, 6));
        path.push_back(P3(forward ? 14 : 6, y, 6));
    }
    path.push_back(P3(path.back().x, path.back().y, 12));
    CutAlong(engine, path, kUp);
}

// An 8 mm hole through the block's middle.
void DrilledThroughHole(qnvEngine& engine)
{
    Block(engine, kThreeDirectionModel);
    engine.SetTool(ArdevalTesting::MakeEndMill(8, 30), 1);
    CutAlong(engine, {P3(10, 10, 15), P3(10, 10, -5)}, kUp);
}

// A slot of a 4 mm end mill whose axis leans 30 degrees towards -y.
void FiveAxisTilted(qnvEngine& engine)
{
    Block(engine, kThreeDirectionModel);
    engine.SetTool(ArdevalTesting::MakeEndMill(4, 30), 1);
    const float angle = 30.0f * 3.14159265f / 180.0f;
    const Orientation tilted = Along(P3(0, -std::sin(angle), std::cos(angle)));
    CutAlong(engine, {P3(-5, 12, 7), P3(25, 12, 7)}, tilted);
}

// A stepped profile about z made a three-direction stock.
void RevolvedProfile(qnvEngine& engine)
{
    engine.SetPrecision(0.25f);
    engine.ForceDataModel(kThreeDirectionModel);
    cadcam::qn2dContour<float> profile;
    const std::vector<P2> corners = {P2(0, 0), P2(0, 6), P2(5, 6), P2(5, 4), P2(10, 4), P2(10, 0)};
    for (std::size_t i = 1; i < corners.size(); ++i)
        profile.AddGeometry(cadcam::qn2dContour<float>::GeometryPointer(
            new cadcam::qn2dLine<float>(corners[i - 1], corners[i])));
    engine.SetStockRevolved(profile, 2, kNone, kNone);
}

// Two slots of a 4 mm end mill leaving a 0.6 mm wall at x = 10.
void ThinWall(qnvEngine& engine)
{
    Box(engine, kThreeDirectionModel, 0.2f, P3(0, 0, 0), P3(20, 20, 10));
    engine.SetTool(ArdevalTesting::MakeEndMill(4, 30), 1);
    CutAlong(engine, {P3(7.7f, -5, 4), P3(7.7f, 25, 4)}, kUp);
    CutAlong(engine, {P3(12.3f, -5, 4), P3(12.3f, 25, 4)}, kUp);
}

// Two slots through the whole height part a bar into three pieces.
void ThreeChunks(qnvEngine& engine)
{
    Box(engine, kThreeDirectionModel, 0.25f, P3(0, 0, 0), P3(30, 10, 5));
    engine.SetTool(ArdevalTesting::MakeEndMill(2, 30), 1);
    CutAlong(engine, {P3(10, -5, -1), P3(10, 15, -1)}, kUp);
    CutAlong(engine, {P3(20, -5, -1), P3(20, 15, -1)}, kUp);
}

// A 3-axis height-field stock, which the check loads and skips.
void ThreeAxisHeightField(qnvEngine& engine)
{
    Block(engine, kHeightFieldModel);
    engine.SetTool(ArdevalTesting::MakeBallMill(6, 30), 1);
    CutAlong(engine, {P3(3, 10, 12), P3(3, 10, 7), P3(17, 10, 7), P3(17, 10, 12)}, kUp);
}

// A cylinder of radius 5 about x turned with the spindle on: a round
// insert plunged to radius 1 and fed along the axis leaves a groove.
void TurnedCylinder(qnvEngine& engine)
{
    engine.SetPrecision(0.25f);
    engine.ForceDataModel(kThreeDirectionModel);
    engine.SetStockCylinder(20, 5, kNone, P3(1, 0, 0), kNone, kNone);
    engine.SetTurningSpindleMode(1);
    engine.SetTool(misc::qnAutoPointer<cadcam::qnTool>(new cadcam::qnRoundTurningTool()), 1);
    const auto at = [](float x, float z)
    {
        Frame f;
        f.position = P3(x, 0, z);
        return f;
    };
    engine.Cut(at(10, 9), at(10, 6));
    engine.Cut(at(10, 6), at(12, 6));
}

struct Recipe
{
    const char* fileName;
    std::function<void(qnvEngine&)> make;
    bool threeDirection;
    // Written as a plain stream instead of a compressed block file.
    bool plain = false;
};

void Write(const fs::path& file, const Recipe& recipe)
{
    {
        qnvEngine engine;
        recipe.make(engine);
        if (recipe.plain)
        {
            misc::qnStdOutputStream stream{misc::qnstring(file.string())};
            engine.SerializeCurrentStock(stream);
        }
        else
        {
            engine.SerializeCurrentStock(misc::qnstring(file.string()));
        }
    }
    qnvEngine check;
    check.DeserializeCurrentStock(misc::qnstring(file.string()));
    if (!check.HasWorkpiece() || (check.GetExtFieldWorkpiece() != nullptr) != recipe.threeDirection)
        throw std::runtime_error("the stock read back from " + file.string() + " is not of the intended kind");
}
} // namespace

void WriteTriangulatorTestSamples(const fs::path& samples)
{
    const fs::path folder = samples / "TriangulatorTest";
    fs::create_directories(folder);
    const Recipe recipes[] = {
        {"Block_Uncut.wp", BlockUncut, true},
        {"Pocket_BallEndMill.wp", PocketBallEndMill, true},
        {"drilled_through_hole.wp", DrilledThroughHole, true},
        {"five_axis_tilted.wp", FiveAxisTilted, true},
        {"revolved_profile.wp", RevolvedProfile, true},
        {"thin_wall.wp", ThinWall, true},
        {"three_chunks.wp", ThreeChunks, true},
        {"three_axis_height_field.wp", ThreeAxisHeightField, false},
    };
    for (const Recipe& recipe : recipes)
        Write(folder / recipe.fileName, recipe);
}

void WriteNailNeighbourTestSamples(const fs::path& samples)
{
    const fs::path folder = samples / "NailNeighbourTest";
    fs::create_directories(folder);
    const Recipe recipes[] = {
        {"Block_Uncut.wp", BlockUncut, true, true},
        {"Pocket_BallEndMill.wp", PocketBallEndMill, true},
        {"drilled_through_hole.wp", DrilledThroughHole, true},
        {"five_axis_tilted.wp", FiveAxisTilted, true},
        {"thin_wall.wp", ThinWall, true},
        {"three_chunks.wp", ThreeChunks, true},
        {"turned_cylinder.wp", TurnedCylinder, true},
    };
    for (const Recipe& recipe : recipes)
        Write(folder / recipe.fileName, recipe);
}
} // namespace TriangulatorSamples
