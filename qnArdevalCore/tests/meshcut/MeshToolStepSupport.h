#pragma once
// Tool meshes, stocks and the swept-volume oracle of the five-axis mesh-tool
// tests and benches. Tool meshes are closed and outward, built as float
// triangles and converted into the element record as the engine does
// (ConvertToOpenMesh, face and corner normals). The oracle casts every nail
// line of the three directions through the placed tool mesh at many poses of
// each move (position linear, orientation by slerp) and keeps, per nail, the
// union of the inside intervals by ray parity with the steepness of the
// surface at each of their ends.
#include <qnArdevalMath/Quaternion.h>

#include <misc/qnAutoPointer.h>

#include <array>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include <qnArdevalCore/simulation/qnvMoveIntersection.h>

namespace Ardeval
{
struct qnvMeshToolElementMesh;
struct MillingMapEntry;
class qnvExtFieldWorkpiece;
} // namespace Ardeval

namespace meshtoolstep
{
using Point = cadcam::qnTPoint3d<float>;
using Frame = MATH::Frame<float>;
using Quat = MATH::Quaternion<float>;
using ToolMesh = misc::qnAutoPointer<Ardeval::qnvMeshToolElementMesh>;

struct Triangles
{
    std::vector<Point> points;
    std::vector<std::array<std::uint32_t, 3>> faces;
};

// A closed profile (radius, z) from the axis at its lowest point round to the
// axis at its highest, revolved about z in `segments` steps.
Triangles Revolve(const std::vector<std::pair<float, float>>& profile, int segments);
// Ball end of radius r, its centre at z = r, cylinder up to z = length.
Triangles BallEnd(float radius, float length, int segments, int arcSteps);
// Torus end: corner radius c, tool radius r, flat tip, up to z = length.
Triangles TorusEnd(float radius, float corner, float length, int segments, int arcSteps);
// A T-slot cutter: a disc of radius r and height h on a neck of radius n up to z = length.
Triangles TSlotCutter(float radius, float height, float neck, float length, int segments);
// A cube of half side h centred at the origin.
Triangles Cube(float half);
// An axis-parallel box.
Triangles BoxTool(const Point& lo, const Point& hi);

ToolMesh MakeToolMesh(const Triangles& triangles, bool createdWithTolerance = true, float tolerance = 0.01f);

// A three-direction stock over the box at the spacing, filled with the box.
std::unique_ptr<Ardeval::qnvExtFieldWorkpiece> MakeBlockStock(const Point& lo, const Point& hi, float spacing);

// The tool at the frame subtracted from the stock (the mesh volume road and
// the segment appliers), as the chain's first position.
void SubtractToolAt(Ardeval::qnvExtFieldWorkpiece& stock, const Ardeval::qnvMeshToolElementMesh& tool,
                    const Frame& frame);

// AddMove on every thread of a team of `threads` with its own interleaving
// division; the merged result. The region it reports is marked for the
// stock's volume, as the engine does.
Ardeval::qnvMoveIntersection::Result AddMoveOnTeam(Ardeval::qnvExtFieldWorkpiece& stock, Ardeval::MillingMapEntry& entry,
                                                  const Frame& start, const Frame& end, int threads, bool track,
                                                  std::int32_t moveIndex, bool noBuffering, float applyTolerance = 1e-5f);
// Flush by a team of one, the stock then reading the region the steps reported.
bool FlushEntry(Ardeval::qnvExtFieldWorkpiece& stock, Ardeval::MillingMapEntry& entry);

struct Interval
{
    float from, to;
    // |nail component| of the unit surface normal at each end.
    float steepFrom, steepTo;
};
using NailIntervals = std::vector<Interval>;

// The union of the tool's inside intervals over the poses of every move,
// per direction and nail (index i + j countU of the direction's surface).
struct SweptNails
{
    std::array<std::vector<NailIntervals>, 3> nails;
};
SweptNails CastSweep(const Ardeval::qnvExtFieldWorkpiece& stock, const Ardeval::qnvMeshToolElementMesh& tool,
                     const std::vector<std::pair<Frame, Frame>>& moves, int posesPerMove);

// The stock's nails against initial minus swept: a point where they disagree
// counts unless it lies within slack of an end of a swept interval; nails
// whose nearest end meets the surface at less than 10 degrees are left out
// and counted. Removed lengths summed per direction, times the cell area.
struct Comparison
{
    std::int64_t nailsChecked = 0;
    std::int64_t nailsFailed = 0;
    std::int64_t nailsGrazing = 0;
    float worstMiss = 0.0f;
    double removedOracle = 0.0;
    double removedStock = 0.0;
};
// Intervals of every nail, absolute along the nail, per direction.
using StockNails = std::array<std::vector<std::vector<std::pair<float, float>>>, 3>;
StockNails ReadNails(const Ardeval::qnvExtFieldWorkpiece& stock);
Comparison Compare(const StockNails& initial, const StockNails& cut, const SweptNails& swept, float slack);
} // namespace meshtoolstep
