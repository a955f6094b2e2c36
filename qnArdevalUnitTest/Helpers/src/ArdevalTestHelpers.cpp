/*
 * Builds the tools, stocks and cuts that the engine tests share. The stock helpers all end in one
 * function that fixes precision and data model before the block is created, and the tool helpers
 * end in a call to SetTool. The cut helpers turn points and axis numbers into frames, so a test
 * sets a stock and a tool first and then cuts. Grid definitions describe a block with one corner
 * at the origin, which the slicing helper depends on, while the cube and box helpers centre theirs
 * there.
 */
#include <ArdevalTesting/ArdevalTestHelpers.h>

#include <qnArdevalCore/engine/qnDravikArdeval.h>
#include <qnArdevalCore/engine/qnvMoveReport.h>

#include <misc/qnException.h>

#include <tools/qnTypedRevolvedTools.h>
#include <tools/qnWireTool.h>

#include <algorithm>
#include <cmath>

namespace ArdevalTesting
{
namespace
{
constexpr measures::qnUnitsFactory::Units kMillimeters = measures::qnUnitsFactory::Millimeters;
constexpr double kDegreesPerRadian = 57.29577951308232;

cadcam::qnHolderDefinition<double> NoHolder()
{
    return cadcam::qnHolderDefinition<double>(kMillimeters);
}
cadcam::qnArborDefinition<double> NoArbor()
{
    return cadcam::qnArborDefinition<double>(kMillimeters);
}

using Frame = MATH::Frame<float>;

// The three-direction dexel field.
constexpr std::int32_t kDexelBlockModel = 3;

// The engine is given precision and data model first, so both are already in place when the cube
// is requested.
void SetStock(qnDravikArdeval& engine, float precision, const Vector3& minCorner, const Vector3& maxCorner)
{
    const Vector3 zero(0, 0, 0);
    engine.SetPrecision(precision);
    engine.ForceDataModel(kDexelBlockModel);
    engine.SetStockCube(minCorner, maxCorner, zero, zero);
}

// Axis numbers are those of GetAxis3d, so a value above 5 throws here as well.
Orientation AxisOrientation(std::uint32_t axis)
{
    return MATH::QuaternionFromDirectionAndSpin(GetAxis3d(axis), 0.0f);
}

float Dot(const Vector3& a, const Vector3& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

std::int32_t CountFromSize(float size, float spacing)
{
    // The cast drops the fraction: size 10.5 at spacing 1 gives 9.5 and so a count of 9.
    return static_cast<std::int32_t>(static_cast<std::uint64_t>(size / spacing - 1.0f));
}
} // namespace

// A count of -1 copies the one before it, so (8, -1, -1) means 8 in each direction; with spacing
// 0.5 each side is then (8 + 2) * 0.5 = 5. countZ reads the member countY, not the argument, so
// countY has to be declared ahead of countZ in the class.
StockGridDefinition::StockGridDefinition(std::int32_t countX_, std::int32_t countY_, std::int32_t countZ_,
                                         float spacing_)
    : countX(countX_), countY(countY_ == -1 ? countX_ : countY_), countZ(countZ_ == -1 ? countY : countZ_),
      spacing(spacing_)
{
    sizeX = static_cast<float>(countX + 2) * spacing;
    sizeY = static_cast<float>(countY + 2) * spacing;
    sizeZ = static_cast<float>(countZ + 2) * spacing;
}

// Same fallback as for counts, with -1.0f as the marker: sizeZ takes the already resolved sizeY,
// which must therefore be declared before it. The counts are derived last, from the final sizes.
StockGridDefinition::StockGridDefinition(float sizeX_, float sizeY_, float sizeZ_, float spacing_)
    : spacing(spacing_), sizeX(sizeX_), sizeY(sizeY_ == -1.0f ? sizeX_ : sizeY_),
      sizeZ(sizeZ_ == -1.0f ? sizeY : sizeZ_)
{
    countX = CountFromSize(sizeX, spacing);
    countY = CountFromSize(sizeY, spacing);
    countZ = CountFromSize(sizeZ, spacing);
}

// Numbers 0 to 2 are +x, +y, +z and 3 to 5 their opposites, so axis + 3 reverses a positive axis
// and axis % 3 gives the coordinate. CutSlicesAlongAxis builds on this numbering.
Vector3 GetAxis3d(std::uint32_t axis)
{
    static const Vector3 kAxes[6] = {Vector3(1, 0, 0),  Vector3(0, 1, 0),  Vector3(0, 0, 1),
                                     Vector3(-1, 0, 0), Vector3(0, -1, 0), Vector3(0, 0, -1)};
    if (axis > 5)
        throw misc::qnException(
            0, misc::MakeErrorMessage("ArdevalTesting::GetAxis3d",
                                      misc::qnstring(L"Invalid axis - must be in [0 .. 5]")));
    return kAxes[axis];
}

ToolPointer MakeEndMill(float diameter, float length)
{
    return ToolPointer(new cadcam::qnEndMill(diameter, NoHolder(), length, length, NoArbor(), kMillimeters));
}

ToolPointer MakeBallMill(float diameter, float length)
{
    return ToolPointer(
        new cadcam::qnSpherMill(diameter, NoHolder(), length, length, NoArbor(), kMillimeters));
}

void SetEndMill(qnDravikArdeval& engine, float diameter, float length)
{
    engine.SetTool(MakeEndMill(diameter, length), 0);
}

void SetDrill(qnDravikArdeval& engine, float diameter, float tipHeight, float shaftLength)
{
    // Half the point angle has the radius as its opposite side and the tip height as its adjacent
    // one. Diameter 10 with tip height 5 gives atan(1), 45 degrees, hence a point angle of 90.
    const float halfAngle = std::atan((diameter * 0.5f) / tipHeight);
    const float pointAngle = static_cast<float>(2.0 * static_cast<double>(halfAngle) * kDegreesPerRadian);
    const float length = tipHeight + shaftLength;
    engine.SetTool(ToolPointer(new cadcam::qnDrill(diameter, NoHolder(), length, length, NoArbor(),
                                                   pointAngle, kMillimeters)),
                   0);
}

void SetWireTool(qnDravikArdeval& engine, float diameter)
{
    // The wire is made 1000 times as long as it is thick: diameter 0.25 gives length 250.
    engine.SetTool(ToolPointer(new cadcam::qnWireTool(diameter, diameter * 1000.0f, kMillimeters, true)), 0);
}

void SetToolFromDefinition(qnDravikArdeval& engine, const EndMillDefinition& definition)
{
    SetEndMill(engine, definition.diameter, definition.length);
}
// Edge 10 with 20 nails gives a precision of 0.5 and a cube from -5 to 5 on each axis.
// nailsPerEdge must not be zero.
void SetCubeStock(qnDravikArdeval& engine, float edge, int nailsPerEdge)
{
    const float h = edge / 2;
    SetStock(engine, edge / static_cast<float>(nailsPerEdge), Vector3(-h, -h, -h), Vector3(h, h, h));
}

void SetBoxStock(qnDravikArdeval& engine, float width, float height, int nailsPerWidth)
{
    const float w = width / 2;
    const float h = height / 2;
    // The width alone sets the precision; the height gets the same spacing whatever its ratio to
    // the width.
    SetStock(engine, width / static_cast<float>(nailsPerWidth), Vector3(-w, -w, -h), Vector3(w, w, h));
}

// The block spans from the origin to the grid's sizes. CutSlicesAlongAxis measures its positions
// from that corner, so moving the block would shift its slices.
void SetStockFromDefinition(qnDravikArdeval& engine, const StockGridDefinition& grid)
{
    SetStock(engine, grid.spacing, Vector3(0, 0, 0), Vector3(grid.sizeX, grid.sizeY, grid.sizeZ));
}

void BufferedCutAndSimulate(qnDravikArdeval& engine, const Vector3& from, const Vector3& to,
                            const Orientation& orientation, ResultList& results)
{
    engine.BufferedCut(Frame(from, orientation), Frame(to, orientation));
    engine.SimulateBufferedCuts(results);
}

// Splits the straight move into equal buffered cuts and simulates them in one go, with the
// orientation unchanged. From 0 to 10 in 4 steps the cuts end at 2.5, 5, 7.5 and 10. With steps of
// zero or less nothing is queued here, yet the simulation call still runs.
void BufferedCutInSteps(qnDravikArdeval& engine, const Vector3& from, const Vector3& to,
                        const Orientation& orientation, int steps, ResultList& results)
{
    results.clear();
    Vector3 previous = from;
    for (int i = 0; i < steps; ++i)
    {
        // The last step takes the target itself, so rounding in the interpolation can't leave the
        // path short of it.
        const Vector3 next =
            i < steps - 1 ? from + (to - from) * (static_cast<float>(i + 1) / static_cast<float>(steps)) : to;
        engine.BufferedCut(Frame(previous, orientation), Frame(next, orientation));
        previous = next;
    }
    engine.SimulateBufferedCuts(results);
}

void CutBetweenAxes(qnDravikArdeval& engine, const Vector3& from, const Vector3& to, std::uint32_t axisFrom,
                    std::int32_t axisTo)
{
    // An axisTo of -1 keeps the starting axis. Other negative values become large unsigned
    // numbers, which GetAxis3d rejects.
    const std::uint32_t endAxis = axisTo == -1 ? axisFrom : static_cast<std::uint32_t>(axisTo);
    engine.Cut(Frame(from, AxisOrientation(axisFrom)), Frame(to, AxisOrientation(endAxis)));
}

// Cuts one straight pass across the block per relative position and reports where the slices begin
// and end. Positions are fractions of the block's size along the slice axis: {0.7, 0.2} on a size
// of 10 appends 0, 2, 7 and 10. The boundaries are appended, so the caller passes an empty vector
// to get just these.
void CutSlicesAlongAxis(qnDravikArdeval& engine, const StockGridDefinition& grid,
                        const std::vector<float>& relativePositions, std::vector<float>& boundaries,
                        std::uint32_t toolAxis, std::uint32_t cutAxis)
{
    // Sorting a copy leaves the caller's order alone and makes the boundaries ascend, given
    // fractions from 0 to 1; move IDs 1, 2 and so on follow the sorted order.
    std::vector<float> sorted = relativePositions;
    std::sort(sorted.begin(), sorted.end());
    boundaries.push_back(0.0f);
    // Picks the coordinate that neither axis uses: tool 2 (z) and cut 0 (x) give (3 - 2) % 3 = 1,
    // y. Tool and cut must lie on different coordinates, otherwise the result is that same
    // coordinate again.
    const std::uint32_t sliceAxis = (3 - (toolAxis + cutAxis) % 3) % 3;
    const Vector3 size(grid.sizeX, grid.sizeY, grid.sizeZ);
    const Vector3 s = GetAxis3d(sliceAxis);
    const Vector3 u = GetAxis3d(cutAxis);
    const float h = Dot(s, size);
    // For a negative cut axis this length is negative too, and the signs cancel in u * length, so
    // the pass still ends on the block's far side.
    const float length = Dot(u, size);
    const Orientation orientation = AxisOrientation(toolAxis);
    int k = 1;
    for (float p : sorted)
    {
        const float v = p * h;
        boundaries.push_back(v);
        engine.SetMoveID(static_cast<float>(k++));
        engine.Cut(Frame(s * v, orientation), Frame(u * length + s * v, orientation));
    }
    boundaries.push_back(h);
}

bool HasCollisions(const ResultList& results)
{
    // An empty result list counts as free of collisions.
    return std::any_of(results.begin(), results.end(),
                       [](const Ardeval::qnvMoveReport& r) { return r.collisionFlags != 0; });
}
} // namespace ArdevalTesting
