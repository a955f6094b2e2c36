#pragma once
// Hand-built move and tool-path records of files of version 7 and later, for
// the tests and benchmarks of the cadcam reader: each helper appends the
// fields in the order the file format stores them for the given version,
// written out here from the format's layout, not from any writer. Records of
// versions 3 to 6 and the threshold cases are spelled out field by field in
// the tests themselves.
#include "testsupport/ByteBuilder.h"

#include <cstdint>
#include <vector>

namespace testsupport
{
// Move kind tags of version 7 and later.
constexpr std::int32_t kFiveAxisTag = 1;
constexpr std::int32_t kThreeAxisTag = 2;
constexpr std::int32_t kSixAxisTag = 3;

struct MoveSpec
{
    std::int32_t tag = kThreeAxisTag;
    double position[3] = {0, 0, 0};
    double feedRate = 0;
    bool rapid = false;
    std::int32_t moveCode = 0;
    double orientation[3] = {0, 0, 1};
    double stamp = 0;
    // 5- and 6-axis moves.
    bool hasAuxiliary = false;
    double auxiliaryPoint[3] = {0, 0, 0};
    double auxiliaryDirection[3] = {0, 0, 0};
    std::uint64_t auxiliaryId = 0;
    // 6-axis moves.
    double rotationAngle = 0;
};

inline MoveSpec MoveAt(double x, double y, double z, double stamp = 0, std::int32_t tag = kThreeAxisTag)
{
    MoveSpec move;
    move.tag = tag;
    move.position[0] = x;
    move.position[1] = y;
    move.position[2] = z;
    move.stamp = stamp;
    return move;
}

// A tagged move: tag; position, feed rate, rapid flag, an int below version
// 80, move code, orientation, the stamp above 174; for 5- and 6-axis moves
// the has-auxiliary flag, and when set the point, the direction and above 90
// the id; for 6-axis moves the angle.
inline ByteBuilder& AppendMove(ByteBuilder& bytes, std::uint32_t version, const MoveSpec& move)
{
    bytes.Int32(move.tag)
        .Point3d(move.position[0], move.position[1], move.position[2])
        .Double(move.feedRate)
        .Bool(move.rapid);
    if (version < 80)
        bytes.Int32(0);
    bytes.Int32(move.moveCode).Point3d(move.orientation[0], move.orientation[1], move.orientation[2]);
    if (version > 174)
        bytes.Double(move.stamp);
    if (move.tag == kFiveAxisTag || move.tag == kSixAxisTag)
    {
        bytes.Bool(move.hasAuxiliary);
        if (move.hasAuxiliary)
        {
            bytes.Point3d(move.auxiliaryPoint[0], move.auxiliaryPoint[1], move.auxiliaryPoint[2])
                .Point3d(move.auxiliaryDirection[0], move.auxiliaryDirection[1], move.auxiliaryDirection[2]);
            if (version > 90)
                bytes.Size(move.auxiliaryId);
        }
    }
    if (move.tag == kSixAxisTag)
        bytes.Double(move.rotationAngle);
    return bytes;
}

// A move count (uint) and the moves.
inline ByteBuilder& AppendMoves(ByteBuilder& bytes, std::uint32_t version, const std::vector<MoveSpec>& moves)
{
    bytes.UInt32(static_cast<std::uint32_t>(moves.size()));
    for (const MoveSpec& move : moves)
        AppendMove(bytes, version, move);
    return bytes;
}

// A section fit of version 359 and later: kind 0, then the polyline's moves.
inline ByteBuilder& AppendPolyLineFit(ByteBuilder& bytes, std::uint32_t version,
                                      const std::vector<MoveSpec>& moves)
{
    return AppendMoves(bytes.Int32(0), version, moves);
}

// The full helix fit of version 536 and later: kind 1, its moves, the start
// move, radius, rise per radian, sweep, origin, i, j, k, tolerance, angle
// tolerance in degrees.
struct HelixSpec
{
    double radius = 1;
    double pitch = 0;
    double sweep = 1;
    double frame[4][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    double tolerance = 0.1;
    double angleTolerance = 1;
};

inline ByteBuilder& AppendHelixFit(ByteBuilder& bytes, std::uint32_t version,
                                   const std::vector<MoveSpec>& moves, const MoveSpec& start,
                                   const HelixSpec& helix)
{
    AppendMoves(bytes.Int32(1), version, moves);
    AppendMove(bytes, version, start);
    bytes.Double(helix.radius).Double(helix.pitch).Double(helix.sweep);
    for (const auto& vector : helix.frame)
        bytes.Point3d(vector[0], vector[1], vector[2]);
    return bytes.Double(helix.tolerance).Double(helix.angleTolerance);
}

// A contour section of version 359 and later: kind 0 and the fit count; the
// fits and, from version 280, the parameter map follow.
inline ByteBuilder& AppendContourHeader(ByteBuilder& bytes, std::uint32_t fitCount)
{
    return bytes.Int32(0).UInt32(fitCount);
}

// The same on a builder made in place; the result lives to the end of the full expression.
inline ByteBuilder& AppendMove(ByteBuilder&& bytes, std::uint32_t version, const MoveSpec& move)
{
    return AppendMove(bytes, version, move);
}
inline ByteBuilder& AppendMoves(ByteBuilder&& bytes, std::uint32_t version,
                                const std::vector<MoveSpec>& moves)
{
    return AppendMoves(bytes, version, moves);
}
inline ByteBuilder& AppendPolyLineFit(ByteBuilder&& bytes, std::uint32_t version,
                                      const std::vector<MoveSpec>& moves)
{
    return AppendPolyLineFit(bytes, version, moves);
}
inline ByteBuilder& AppendContourHeader(ByteBuilder&& bytes, std::uint32_t fitCount)
{
    return AppendContourHeader(bytes, fitCount);
}
} // namespace testsupport
