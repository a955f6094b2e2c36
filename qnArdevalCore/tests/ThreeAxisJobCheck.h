#pragma once
// The first end-to-end cutting jobs and their checks against the 3-axis
// envelope oracle: a table of linear move sequences (tip positions, axis up)
// over a 20 x 20 stock whose top is at 10, and per nail of a cut stock the
// oracle's height (the uncut top or the lowest point of the swept tool over
// the nail, whichever is lower), with the removed volume the oracle's heights
// give under the stock's own weights (border nails count half).
//
// A nail passes when its height lies within the oracle's heights over the
// nail and four points kSideways beside it, widened by kHeightTolerance: the
// engine places nails and tools in float, so a rim nail may fall either way.
#include "EngineToolTestSupport.h"
#include "Oracles/ThreeAxisEnvelopeOracle.h"

#include <qnArdevalCore/stock/qnvFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvHeightField2d.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace jobtest
{
constexpr double kSideways = 1e-4;
constexpr double kHeightTolerance = 1e-4;

// The table: plunge, retract, level, sloped (falling and rising), zero
// length, corners turning by 30 and 150 degrees (level and over a peak) and a
// zig-zag of 50 moves over the whole stock.
inline std::vector<sioracle::MoveSequence> JobTable()
{
    const auto M = [](double x0, double y0, double z0, double x1, double y1, double z1) {
        return sioracle::OracleMove{{x0, y0, z0}, {x1, y1, z1}, true};
    };
    const double pi = 3.14159265358979323846;
    // From (3, 7) 8 along X, then 6 more after turning by `corner` degrees.
    const auto corner = [&](double degrees, double z0, double z1, double z2)
    {
        const double a = degrees * pi / 180.0;
        return std::vector<sioracle::OracleMove>{M(3, 7, z0, 11, 7, z1),
                                                 M(11, 7, z1, 11 + 6 * std::cos(a), 7 + 6 * std::sin(a), z2)};
    };
    std::vector<sioracle::MoveSequence> table;
    table.push_back({"plunge", {M(10, 10, 13, 10, 10, 7.5)}});
    table.push_back({"retract", {M(10, 10, 7.5, 10, 10, 13)}});
    table.push_back({"level", {M(2, 10, 8, 18, 10, 8)}});
    table.push_back({"sloped falling", {M(3, 5, 9.5, 17, 15, 7)}});
    table.push_back({"sloped rising", {M(4, 14, 7.5, 16, 6, 9.8)}});
    table.push_back({"zero length", {M(10, 10, 8, 10, 10, 8)}});
    table.push_back({"corner 30", corner(30, 8, 8, 8)});
    table.push_back({"corner 150", corner(150, 8, 8, 8)});
    table.push_back({"corner 150 over a peak", corner(150, 7.8, 9.2, 8.1)});
    // Off the nail grid, so that no nail lies on the rim of a joint's disc
    // (the flat end's rim case has a test of its own).
    sioracle::MoveSequence zigzag{"zig-zag of 50 moves", {}};
    for (int pass = 0; pass < 25; ++pass)
    {
        const double y = 1.53 + 0.7 * pass, z = 8.6 - 0.03 * pass;
        const double from = pass % 2 == 0 ? 2.04 : 17.96, to = 20.0 - from;
        zigzag.moves.push_back(M(from, y, z, to, y, z));
        zigzag.moves.push_back(M(to, y, z, to, y + 0.7, z - 0.03));
    }
    table.push_back(zigzag);
    return table;
}

// The jobs' tools: 10 mm ball and flat end mills, as the oracle sees them
// and as revolved cutting parts.
constexpr double kJobToolRadius = 5.0;
struct JobTool
{
    const char* name;
    sioracle::ToolShape shape;

    sioracle::EnvelopeTool Oracle() const { return {shape, kJobToolRadius, 0.0, 0.0}; }
    cadcam::qnRevolvedSolidDefinition<double> Cutter() const
    {
        return shape == sioracle::ToolShape::Ball ? enginetooltest::BallEnd(kJobToolRadius, 30.0)
                                                  : enginetooltest::Cylinder(kJobToolRadius, 0.0, 30.0);
    }
};
inline const JobTool kJobTools[] = {{"ball D10", sioracle::ToolShape::Ball},
                                    {"flat end D10", sioracle::ToolShape::FlatEnd}};

inline double NailCoordinate(const ArdevalUtil::qnFieldCoordinateScaling& s, int i)
{
    return double(s.GetCoordinate(i));
}

// The tops of the stock in world heights, row by row.
inline std::vector<double> Tops(const Ardeval::qnvFieldWorkpiece& stock)
{
    const Ardeval::qnvHeightField2d& field = stock.GetHeightField();
    const double z0 = double(stock.GetFieldOrigin().z);
    std::vector<double> tops;
    tops.reserve(std::size_t(field.GetCountX()) * std::size_t(field.GetCountY()));
    for (int j = 0; j < field.GetCountY(); ++j)
        for (int i = 0; i < field.GetCountX(); ++i)
            tops.push_back(z0 + double(field.GetHeight(i, j)));
    return tops;
}

struct OracleReport
{
    int offNails = 0;
    int loweredNails = 0;
    std::string firstOff;
    // The oracle's removed volume and the summed weighted distance of the
    // stock's heights from the oracle's, times the nail area.
    double removedVolume = 0.0;
    double heightDeviation = 0.0;
};

// `uncut` holds the tops before the cut (Tops); nails without material (top
// at or below the field base) must stay without.
inline OracleReport CompareWithOracle(const Ardeval::qnvFieldWorkpiece& stock,
                                      const std::vector<double>& uncut, const sioracle::EnvelopeTool& tool,
                                      const std::vector<sioracle::OracleMove>& moves)
{
    const Ardeval::qnvHeightField2d& field = stock.GetHeightField();
    const auto& sx = field.GetScalingX();
    const auto& sy = field.GetScalingY();
    const double z0 = double(stock.GetFieldOrigin().z);
    const int nx = field.GetCountX(), ny = field.GetCountY();
    OracleReport report;
    double weighted = 0.0, deviation = 0.0;
    for (int j = 0; j < ny; ++j)
    {
        for (int i = 0; i < nx; ++i)
        {
            const double u = uncut[std::size_t(j) * std::size_t(nx) + std::size_t(i)];
            const double h = z0 + double(field.GetHeight(i, j));
            const double x = NailCoordinate(sx, i), y = NailCoordinate(sy, j);
            const bool empty = !(u > z0);
            const auto oracle = [&](double px, double py)
            { return empty ? u : std::min(u, sioracle::SequenceEnvelope(tool, moves, px, py)); };
            const double expected = oracle(x, y);
            bool ok = std::fabs(h - expected) <= kHeightTolerance;
            if (!ok && !empty)
            {
                double lo = expected, hi = expected;
                const double ox[4] = {kSideways, -kSideways, 0.0, 0.0},
                             oy[4] = {0.0, 0.0, kSideways, -kSideways};
                for (int k = 0; k < 4; ++k)
                {
                    const double z = oracle(x + ox[k], y + oy[k]);
                    lo = std::min(lo, z);
                    hi = std::max(hi, z);
                }
                ok = lo - kHeightTolerance <= h && h <= hi + kHeightTolerance;
            }
            const double w = (i == 0 || j == 0 || i == nx - 1 || j == ny - 1) ? 0.5 : 1.0;
            if (!empty)
            {
                weighted += w * (u - expected);
                deviation += w * std::fabs(h - expected);
            }
            if (h < u - kHeightTolerance)
                ++report.loweredNails;
            if (!ok && report.offNails++ == 0)
            {
                std::ostringstream text;
                text.precision(9);
                text << "nail " << i << ", " << j << " at (" << x << ", " << y << "): " << h << ", oracle "
                     << expected << ", uncut " << u;
                report.firstOff = text.str();
            }
        }
    }
    const double area = double(sx.spacing) * double(sy.spacing);
    report.removedVolume = weighted * area;
    report.heightDeviation = deviation * area;
    return report;
}

// How far two volumes of the stock may differ by rounding alone: each is a
// float sum of tiles of 10 x 10 nails, every addition rounded at the
// magnitude of the whole.
inline double VolumeRounding(const Ardeval::qnvFieldWorkpiece& stock, double volume)
{
    const Ardeval::qnvHeightField2d& field = stock.GetHeightField();
    const double tiles = std::ceil(field.GetCountX() / 10.0) * std::ceil(field.GetCountY() / 10.0);
    return 2.0 * (tiles + 1.0) * volume * 0x1p-24;
}

// Whether two stocks hold the same nails bit for bit: heights and every
// field of the surface data; the first difference in `where`.
using Nails = std::vector<Ardeval::qnvSurfaceElement>;
inline const Nails& NailsOf(const Ardeval::qnvFieldWorkpiece& stock)
{
    return stock.GetHeightField().GetElements();
}
inline bool SameNails(const Nails& na, const Nails& nb, std::string& where, bool withSurfaceData = true)
{
    if (na.size() != nb.size())
    {
        where = "different nail counts";
        return false;
    }
    for (std::size_t k = 0; k < na.size(); ++k)
    {
        const Ardeval::qnvSurfaceElement &ea = na[k], &eb = nb[k];
        const Ardeval::qnvVertexData &da = ea.vertexData, &db = eb.vertexData;
        bool same = std::memcmp(&ea.height, &eb.height, sizeof(float)) == 0;
        if (withSurfaceData)
            same = same && std::memcmp(da.normal, db.normal, sizeof da.normal) == 0 && da.stamp == db.stamp &&
                   da.deviation == db.deviation && da.chunkId == db.chunkId && da.flag0 == db.flag0 &&
                   da.flag1 == db.flag1 && da.flag2 == db.flag2 && da.auxId == db.auxId;
        if (!same)
        {
            std::ostringstream text;
            text.precision(9);
            text << "nail " << k << ": height " << ea.height << " / " << eb.height << ", stamp " << da.stamp
                 << " / " << db.stamp << ", normal z " << da.normal[2] << " / " << db.normal[2];
            where = text.str();
            return false;
        }
    }
    return true;
}
} // namespace jobtest
