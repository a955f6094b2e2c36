#pragma once
// Set-up and cutting patterns the test cases share. They drive the engine
// through its public interface only and catch nothing: whatever the engine
// throws reaches the calling test.
#include <misc/qnAutoPointer.h>

#include <qnArdevalMath/Quaternion.h>

#include <cadcam/qnTPoint.h>
#include <tools/qnTool.h>

#include <cstdint>
#include <vector>

class qnDravikArdeval;

namespace Ardeval
{
struct qnvMoveReport;
} // namespace Ardeval

namespace ArdevalTesting
{
using ToolPointer = misc::qnAutoPointer<cadcam::qnTool>;
using Vector3 = cadcam::qnTPoint3d<float>;
using Orientation = MATH::Quaternion<float>;
using ResultList = std::vector<Ardeval::qnvMoveReport>;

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

// One buffered move from `from` to `to`, then the simulation into the list,
// which is not cleared first.
void BufferedCutAndSimulate(qnDravikArdeval& engine, const Vector3& from, const Vector3& to,
                            const Orientation& orientation, ResultList& results);
// Clears the list, buffers `steps` equal moves from `from` to exactly `to`
// and simulates them; no move for steps <= 0.
void BufferedCutInSteps(qnDravikArdeval& engine, const Vector3& from, const Vector3& to,
                        const Orientation& orientation, int steps, ResultList& results);
// One cut with the tool along GetAxis3d(axisFrom) at the start and along
// GetAxis3d(axisTo) at the end; axisTo -1 keeps axisFrom.
void CutBetweenAxes(qnDravikArdeval& engine, const Vector3& from, const Vector3& to, std::uint32_t axisFrom,
                    std::int32_t axisTo = -1);
// Straight slots through the stock across the slicing axis (the third of the
// tool and cut axes), one per relative position in ascending order, with
// move ids 1, 2, ...; the boundaries get 0, each slot's height and the
// stock's extent along the slicing axis.
void CutSlicesAlongAxis(qnDravikArdeval& engine, const StockGridDefinition& grid,
                        const std::vector<float>& relativePositions, std::vector<float>& boundaries,
                        std::uint32_t toolAxis, std::uint32_t cutAxis);
// Any result with collision flags.
bool HasCollisions(const ResultList& results);
} // namespace ArdevalTesting
