#pragma once
// Set-up and cutting patterns the test cases share. They drive the engine
// through its public interface only and catch nothing: whatever the engine
// throws reaches the calling test.
#include <misc/qnAutoPointer.h>

#include <cadcam/qnTPoint.h>

#include <cstdint>
#include <vector>

namespace cadcam
{
class qnTool;
} // namespace cadcam

class qnDravikArdeval;

namespace ArdevalTesting
{
using ToolPointer = misc::qnAutoPointer<cadcam::qnTool>;
using Vector3 = cadcam::qnTPoint3d<float>;

// A stock grid from the origin to (sizeX, sizeY, sizeZ). Built from counts,
// each size is (count + 2) x spacing; built from sizes, each count is
// size / spacing - 1: the two are not inverse to each other.
struct StockGridDefinition
{
    std::int32_t countX = 0;
    std::int32_t countY = 0;
    std::int32_t countZ = 0;
    float spacing = 0.0f;
    float sizeX = 0.0f;
    float sizeY = 0.0f;
    float sizeZ = 0.0f;

    // countY -1 copies countX, countZ -1 copies countY.
    StockGridDefinition(std::int32_t countX, std::int32_t countY, std::int32_t countZ, float spacing);
    // sizeY -1 copies sizeX, sizeZ -1 copies sizeY.
    StockGridDefinition(float sizeX, float sizeY, float sizeZ, float spacing);
};

struct EndMillDefinition
{
    float diameter = 0.0f;
    float length = 0.0f;
};

// Throws "ArdevalTesting::GetAxis3d: Invalid axis - must be in [0 .. 5]" past 5:
// 0..2 are +X, +Y, +Z and 3..5 their negatives.
Vector3 GetAxis3d(std::uint32_t axis);

// Mills and the drill in millimetres with an empty holder and arbor; both
// length parameters of the tool get the one length.
ToolPointer MakeEndMill(float diameter, float length);
ToolPointer MakeBallMill(float diameter, float length);
void SetEndMill(qnDravikArdeval& engine, float diameter, float length);
void SetDrill(qnDravikArdeval& engine, float diameter, float tipHeight, float shaftLength);
void SetWireTool(qnDravikArdeval& engine, float diameter);
void SetToolFromDefinition(qnDravikArdeval& engine, const EndMillDefinition& definition);

// Each sets the precision, the three-direction stock model and a box stock
// without additive workspace.
// Precision edge / nailsPerEdge, the cube centred on the origin.
void SetCubeStock(qnDravikArdeval& engine, float edge, int nailsPerEdge);
// Precision width / nailsPerWidth, width along X and Y and height along Z, centred.
void SetBoxStock(qnDravikArdeval& engine, float width, float height, int nailsPerWidth);
// Precision spacing, from the origin to the grid's sizes.
void SetStockFromDefinition(qnDravikArdeval& engine, const StockGridDefinition& grid);
} // namespace ArdevalTesting
