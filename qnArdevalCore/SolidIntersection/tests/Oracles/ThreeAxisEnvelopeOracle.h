#pragma once
// A brute-force reference of what a tool element with a vertical axis leaves
// of a 3-axis height field after linear moves, written from the geometry and
// not from the row code: per nail the lowest point of the tool's underside
// over the nail along every move, in double precision.
//   ball:      min over t of c(t).z - sqrt(R^2 - d(t)^2), c the centre and d
//              its horizontal distance from the nail; convex in t on the
//              interval where d <= R, so a ternary search to 1e-7 plus the
//              interval's ends;
//   flat end:  min of the bottom's z(t) over the t-interval where the disc
//              covers the nail, solved exactly;
//   torus:     the lower surface at horizontal distance d from the axis (the
//              tip for d <= R - r, tip + r - sqrt(r^2 - (d - R + r)^2) up to
//              R) minimised over t by dense sampling (steps of at most
//              kTorusSampleStep along the move) and golden-section refinement
//              around every local minimum of the samples.
// Moves are tool tip positions; the element's reference lies tipOffset above
// the tip (the ball's lowest point, the disc's centre).
//
// The move table holds named sequences of moves over the field
// [0, 20] x [0, 20] with a stock top near z = 10; every sequence is cut on a
// fresh stock. Other tool shapes extend the table with their own cases.
#include <limits>
#include <string>
#include <vector>

namespace sioracle
{
struct Point3d
{
    double x = 0.0, y = 0.0, z = 0.0;
};

enum class ToolShape
{
    Ball,
    FlatEnd,
    Torus
};

struct EnvelopeTool
{
    ToolShape shape = ToolShape::Ball;
    double radius = 2.0;
    double tipOffset = 0.0;
    // The torus's corner radius r.
    double cornerRadius = 0.0;
};

// The torus's sampling step along a move: a twentieth of the table's spacing.
constexpr double kTorusSampleStep = 0.005;

struct OracleMove
{
    Point3d start;
    Point3d end;
    // False: a report-only move; it leaves the field as it is.
    bool cut = true;
};

struct MoveSequence
{
    std::string name;
    std::vector<OracleMove> moves;
};

constexpr double kNoCover = std::numeric_limits<double>::infinity();

// The lowest underside height over (x, y) along one move; kNoCover when the
// tool never covers the nail.
double MoveEnvelope(const EnvelopeTool& tool, const OracleMove& move, double x, double y);
// The same over the cutting moves of a sequence.
double SequenceEnvelope(const EnvelopeTool& tool, const std::vector<OracleMove>& moves, double x, double y);

// The smallest horizontal distance from (x, y) to the axis path of any
// cutting move of the sequence (the footprint is where it is <= R).
double FootprintDistance(const std::vector<OracleMove>& moves, double x, double y);

// The table of move sequences the three-axis intersectors are checked on:
// plunge, retract, zero length, level along X and Y, diagonal, the swap-rule
// ratios 0.005 and 0.015, rising and falling at 5, 30 and 60 degrees, chains
// with corners of 30, 90 and 150 degrees (level, peaks and valleys), a
// reversal, a chain with a gap and a cut interrupted by a move above the stock.
std::vector<MoveSequence> ThreeAxisMoveTable();
// The torus's further sequences: corners at several plan angles rising and
// falling (opposite halves of its silhouette on one path), chains that turn
// between moves along X and along Y (the scan orientation changes), tiny
// moves, vertical moves within chains, zero-length moves between cuts, and
// sloped moves along the axes.
std::vector<MoveSequence> TorusMoveTable();
// The stock top the table is cut from, at field coordinates (x, y).
double TableStockHeight(double x, double y);
} // namespace sioracle
