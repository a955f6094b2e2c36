/*
 * Computes the lowest height a three-axis tool's underside reaches over a point (x, y), and
 * supplies move lists to try it on. MoveEnvelope first narrows a move to the stretch where the
 * tool's radius covers the point, then minimises the underside over it: at the ends for a flat
 * end, by ternary search for a ball, by dense samples with local refinement for a torus.
 * SequenceEnvelope takes the minimum over the moves, with kNoCover standing for no contact. The
 * tables build their moves from M, Along and Corner, and no state is kept between calls.
 */
#include "Oracles/ThreeAxisEnvelopeOracle.h"

#include "Oracles/GoldenSection.h"

#include <algorithm>
#include <cmath>

namespace sioracle
{
namespace
{
constexpr double kPi = 3.14159265358979323846;

// The t in [0, 1] where the horizontal distance of the axis from (x, y) is
// at most R: false when there is none.
bool CoveredInterval(const OracleMove& m, double r, double x, double y, double& t0, double& t1)
{
    const double px = m.start.x - x, py = m.start.y - y;
    const double dx = m.end.x - m.start.x, dy = m.end.y - m.start.y;
    // Coefficients of |p + t d|^2 = r^2 in plan view; z plays no part in which positions cover the
    // point.
    const double a = dx * dx + dy * dy;
    const double b = 2.0 * (px * dx + py * dy);
    const double c = px * px + py * py - r * r;
    // A vertical or zero-length move keeps its plan distance, so either the whole move covers the
    // point or none of it does. It also has to leave here before the divisions by a.
    if (a == 0.0)
    {
        if (c > 0.0)
            return false;
        t0 = 0.0;
        t1 = 1.0;
        return true;
    }
    const double disc = b * b - 4.0 * a * c;
    if (disc < 0.0)
        return false;
    const double root = std::sqrt(disc);
    // Clamping can cross the ends over, which means the point is covered only beyond the move.
    // From (0, 0) to (10, 0) with r = 1, the point (12, 0) has roots 1.1 and 1.3, giving t0 = 1.1
    // and t1 = 1, hence false.
    t0 = std::max(0.0, (-b - root) / (2.0 * a));
    t1 = std::min(1.0, (-b + root) / (2.0 * a));
    return t0 <= t1;
}

Point3d At(const OracleMove& m, double t)
{
    return {m.start.x + t * (m.end.x - m.start.x), m.start.y + t * (m.end.y - m.start.y),
            m.start.z + t * (m.end.z - m.start.z)};
}

double BallUnderside(const OracleMove& m, double r, double offset, double x, double y, double t)
{
    const Point3d c = At(m, t);
    const double d2 = (c.x - x) * (c.x - x) + (c.y - y) * (c.y - y);
    // The ball's centre sits r above its tip. With r = 5 and a plan distance of 3 the underside is
    // 5 - 4 = 1 above the tip. The clamp to zero catches rounding at the ends of the covered
    // interval, where d2 can slightly exceed r * r.
    return c.z + offset + r - std::sqrt(std::max(0.0, r * r - d2));
}
// The torus's lower surface over (x, y) with the tool at t; +inf beyond R.
double TorusUnderside(const OracleMove& m, double R, double r, double offset, double x, double y, double t)
{
    const Point3d c = At(m, t);
    const double d = std::sqrt((c.x - x) * (c.x - x) + (c.y - y) * (c.y - y));
    // How far the point lies outside the flat bottom of radius R - r. With R = 5, r = 1 and d =
    // 4.6 this is 0.6, and the underside there is 1 - 0.8 = 0.2 above the tip.
    const double beyond = d - (R - r);
    if (beyond <= 0.0)
        return c.z + offset;
    if (beyond > r)
        return kNoCover;
    return c.z + offset + r - std::sqrt(std::max(0.0, r * r - beyond * beyond));
}

// Slides a window of three neighbouring samples over the covered stretch and refines at every
// local low, since the flat bottom and the rounded corner together need not give a single minimum.
double TorusEnvelope(const EnvelopeTool& tool, const OracleMove& m, double x, double y, double t0, double t1)
{
    const auto f = [&](double t)
    { return TorusUnderside(m, tool.radius, tool.cornerRadius, tool.tipOffset, x, y, t); };
    const double dx = m.end.x - m.start.x, dy = m.end.y - m.start.y, dz = m.end.z - m.start.z;
    // Uses the length in space of the covered part only, so steep moves also get enough samples.
    // The minimum of two steps gives the loop one full window even when the length is zero.
    const double length = std::sqrt(dx * dx + dy * dy + dz * dz) * (t1 - t0);
    const int n = std::max(2, int(std::ceil(length / kTorusSampleStep)));
    const auto tAt = [&](int k) { return t0 + (t1 - t0) * double(k) / double(n); };
    double previous = f(t0), current = f(tAt(1));
    double best = previous;
    for (int k = 1; k < n; ++k)
    {
        const double next = f(tAt(k + 1));
        best = std::min(best, current);
        // A plateau (the flat bottom passing level) has nothing to refine.
        if (current <= previous && current <= next && (current < previous || current < next))
        {
            best = std::min(best, GoldenMinimum(f, tAt(k - 1), tAt(k + 1)));
        }
        previous = current;
        current = next;
    }
    // The last sample, at t1, has only been a right-hand neighbour so far and is still to be
    // compared.
    best = std::min(best, current);
    return best;
}
} // namespace

double MoveEnvelope(const EnvelopeTool& tool, const OracleMove& move, double x, double y)
{
    double t0, t1;
    if (!move.cut || !CoveredInterval(move, tool.radius, x, y, t0, t1))
        return kNoCover;
    // The flat bottom is at tip height wherever it covers the point, and that height is linear in
    // t, so the lowest position is at one end of the interval.
    if (tool.shape == ToolShape::FlatEnd)
        return std::min(At(move, t0).z, At(move, t1).z) + tool.tipOffset;
    if (tool.shape == ToolShape::Torus)
        return TorusEnvelope(tool, move, x, y, t0, t1);
    const auto f = [&](double t) { return BallUnderside(move, tool.radius, tool.tipOffset, x, y, t); };
    // The ball's underside is convex in t: a linear height minus the root of a concave function.
    // It therefore has one minimum, and dropping the outer third on the higher side cannot lose
    // it. A full interval of 1 shrinks below 1e-7 in about 40 passes.
    double lo = t0, hi = t1;
    while (hi - lo > 1e-7)
    {
        const double m1 = lo + (hi - lo) / 3.0, m2 = hi - (hi - lo) / 3.0;
        if (f(m1) < f(m2))
            hi = m2;
        else
            lo = m1;
    }
    // The midpoint never quite reaches t0 or t1, so both ends are evaluated for a minimum lying
    // there.
    return std::min(std::min(f(t0), f(t1)), f(0.5 * (lo + hi)));
}

// Stays kNoCover for an empty list or when no cutting move covers the point. The order of the
// moves has no influence.
double SequenceEnvelope(const EnvelopeTool& tool, const std::vector<OracleMove>& moves, double x, double y)
{
    double z = kNoCover;
    for (const OracleMove& m : moves)
        z = std::min(z, MoveEnvelope(tool, m, x, y));
    return z;
}

// Plan distance from (x, y) to the nearest cutting move, clamped to that move's ends; kNoCover
// when no move cuts. A vertical move counts as its start point.
double FootprintDistance(const std::vector<OracleMove>& moves, double x, double y)
{
    double best = kNoCover;
    for (const OracleMove& m : moves)
    {
        if (!m.cut)
            continue;
        const double dx = m.end.x - m.start.x, dy = m.end.y - m.start.y;
        const double a = dx * dx + dy * dy;
        double t = a > 0.0 ? ((x - m.start.x) * dx + (y - m.start.y) * dy) / a : 0.0;
        t = std::min(1.0, std::max(0.0, t));
        const Point3d p = At(m, t);
        best = std::min(best, std::hypot(p.x - x, p.y - y));
    }
    return best;
}

// Waves between 9.6 and 10.4, so in the tables below a height of 8.5 is under the surface
// everywhere and 12 or 13 is above it everywhere.
double TableStockHeight(double x, double y)
{
    return 10.0 + 0.4 * std::sin(0.9 * x) * std::cos(0.6 * y);
}

namespace
{
// Marks the move as cutting, so even the table moves high above the stock take part in the
// envelope.
OracleMove M(double x0, double y0, double z0, double x1, double y1, double z1)
{
    return {{x0, y0, z0}, {x1, y1, z1}, true};
}

// A move from p along the plan angle (degrees) over lengthXY, rising by
// lengthXY tan(elevation).
OracleMove Along(const Point3d& p, double planDegrees, double lengthXY, double elevationDegrees)
{
    const double a = planDegrees * kPi / 180.0;
    // The length is measured in plan, not along the slope: 2 at 60 degrees climbs about 3.46.
    // Vertical moves therefore cannot come from here and are written with M.
    const double dz = lengthXY * std::tan(elevationDegrees * kPi / 180.0);
    return M(p.x, p.y, p.z, p.x + lengthXY * std::cos(a), p.y + lengthXY * std::sin(a), p.z + dz);
}

// Two chained moves turning by `corner` degrees at the joint; steep moves
// are kept short so that they stay near the stock.
MoveSequence Corner(const std::string& name, double corner, double rise, double fall, double plan = 10.0)
{
    const auto length = [](double elevation) { return std::fabs(elevation) >= 45.0 ? 2.0 : 5.0; };
    const OracleMove first = Along({7.0, 5.0, 7.5}, plan, length(rise), rise);
    // Starts at the first move's end, so the pair has no gap. The signs of rise and fall shape the
    // joint: 30 and -30 make a peak, -5 and 5 a valley.
    const OracleMove second = Along(first.end, plan + corner, length(fall), fall);
    return {name, {first, second}};
}
} // namespace

// Single moves come first, then corners, then longer or broken chains.
std::vector<MoveSequence> ThreeAxisMoveTable()
{
    std::vector<MoveSequence> table;
    table.push_back({"plunge", {M(10, 10, 12, 10, 10, 8)}});
    table.push_back({"retract", {M(10, 10, 8, 10, 10, 12)}});
    table.push_back({"zero length", {M(10, 10, 8.5, 10, 10, 8.5)}});
    table.push_back({"level along X", {M(4, 10, 8.5, 16, 10, 8.5)}});
    table.push_back({"level along -X", {M(16, 9.95, 8.5, 4, 9.95, 8.5)}});
    table.push_back({"level along Y", {M(10, 4, 8.5, 10, 16, 8.5)}});
    table.push_back({"level along -Y", {M(10.05, 16, 8.5, 10.05, 4, 8.5)}});
    table.push_back({"diagonal", {M(5, 6, 8.5, 15, 13, 8.5)}});
    // The name gives the sideways drift per unit along Y: 0.06 over 12 is 0.005, and 0.18 over 12
    // is 0.015. For the falling one, which runs towards -Y, it is the magnitude.
    table.push_back({"dx/dy 0.005", {M(10, 4, 8.5, 10.06, 16, 8.5)}});
    table.push_back({"dx/dy 0.015", {M(10, 4, 8.5, 10.18, 16, 8.5)}});
    table.push_back({"dx/dy 0.005 rising", {M(10, 4, 8, 10.05, 14, 10)}});
    table.push_back({"dx/dy 0.015 falling", {M(10, 14, 10, 10.15, 4, 8)}});
    // Paired by index, shorter as the slope steepens: the climbs are about 0.87, 3.46 and 4.33,
    // which keeps the moves near the stock.
    const double lengths[3] = {10.0, 6.0, 2.5};
    const double angles[3] = {5.0, 30.0, 60.0};
    for (int k = 0; k < 3; ++k)
    {
        const std::string a = std::to_string(int(angles[k]));
        const OracleMove up = Along({5.0, 6.0, 7.5}, 20.0, lengths[k], angles[k]);
        table.push_back({"rising " + a, {up}});
        table.push_back(
            {"falling " + a, {M(up.end.x, up.end.y, up.end.z, up.start.x, up.start.y, up.start.z)}});
        table.push_back({"rising " + a + " at 110", {Along({12.0, 5.0, 7.5}, 110.0, lengths[k], angles[k])}});
        // Starts higher by the whole drop, so that the move ends at 7.5.
        const OracleMove down = Along({15.0, 15.0, 7.5 + lengths[k] * std::tan(angles[k] * kPi / 180.0)},
                                      225.0, lengths[k], -angles[k]);
        table.push_back({"falling " + a + " at 225", {down}});
    }
    // The height gain is the plan length times the tangent of the named angle, with pi / 6 for 30
    // degrees and, below, pi / 36 for 5.
    table.push_back({"rising 30 along Y", {M(10, 5, 7.5, 10, 11, 7.5 + 6 * std::tan(kPi / 6))}});
    table.push_back({"falling 30 along -X", {M(15, 10, 7.5 + 6 * std::tan(kPi / 6), 9, 10, 7.5)}});
    table.push_back({"rising 5 along -Y", {M(10, 15, 8, 10, 5, 8 + 10 * std::tan(kPi / 36))}});
    for (double corner : {30.0, 90.0, 150.0, 170.0})
    {
        const std::string c = std::to_string(int(corner));
        table.push_back(Corner("corner " + c + " level", corner, 0.0, 0.0));
        table.push_back(Corner("corner " + c + " peak", corner, 30.0, -30.0));
        table.push_back(Corner("corner " + c + " valley", corner, -5.0, 5.0));
        table.push_back(Corner("corner " + c + " peak 60/5", corner, 60.0, -5.0));
        table.push_back(Corner("corner " + c + " peak 5/60", corner, 5.0, -60.0));
        // Rows nearly across both moves: the caps cross many rows twice.
        for (double plan : {80.0, 100.0})
        {
            const std::string p = " at " + std::to_string(int(plan));
            table.push_back(Corner("corner " + c + " peak" + p, corner, 30.0, -30.0, plan));
            table.push_back(Corner("corner " + c + " peak 60/5" + p, corner, 60.0, -5.0, plan));
            table.push_back(Corner("corner " + c + " peak 5/60" + p, corner, 5.0, -60.0, plan));
        }
    }
    {
        // A peak whose two caps cut the joint ball's rows twice each, apart.
        const OracleMove up = Along({10.0, 10.0, 8.0}, 121.0, 3.0, 22.0);
        table.push_back({"peak with two cap holes in a row", {up, Along(up.end, 246.5, 3.6, -34.5)}});
    }
    table.push_back({"corner 90 along the axes", {M(4, 6, 8.5, 10, 6, 8.5), M(10, 6, 8.5, 10, 14, 8.5)}});
    table.push_back({"corner 90 along the axes, peak", {M(4, 6, 8, 10, 6, 9.5), M(10, 6, 9.5, 10, 14, 8)}});
    // The fourth move drops straight down from 9 to 8 at (16, 9), putting a vertical move inside
    // the chain.
    table.push_back({"zigzag",
                     {M(4, 5, 8.5, 8, 9, 9.5), M(8, 9, 9.5, 12, 5, 8), M(12, 5, 8, 16, 9, 9),
                      M(16, 9, 9, 16, 9, 8), M(16, 9, 8, 12, 14, 8.5)}});
    // In each of the three reversals the second move retraces the first exactly, heights included,
    // so both have the same envelope.
    table.push_back({"reversal", {M(6, 10, 8.5, 14, 11, 8.5), M(14, 11, 8.5, 6, 10, 8.5)}});
    table.push_back({"reversal peak", {M(6, 10, 8, 14, 11, 9.5), M(14, 11, 9.5, 6, 10, 8)}});
    table.push_back({"reversal valley", {M(6, 10, 9.5, 14, 11, 8), M(14, 11, 8, 6, 10, 9.5)}});
    // The second move starts 0.5 and 1 away in X and Y from the first one's end, and nothing
    // covers the space between except the tool's own radius.
    table.push_back({"chain with a gap", {M(4, 8, 8.5, 10, 8, 8.5), M(10.5, 9, 8.5, 16, 12, 8.5)}});
    table.push_back({"plunge, level, retract",
                     {M(6, 6, 12, 6, 6, 8.5), M(6, 6, 8.5, 14, 12, 8.5), M(14, 12, 8.5, 14, 12, 12)}});
    table.push_back(
        {"cut, then a move above the stock", {M(4, 10, 9, 12, 10, 8.5), M(14, 14, 13, 16, 16, 13)}});
    // Neighbouring moves share their plan position at each joint but jump in height, from 9 to 13
    // and from 13 to 8.5, without a move in between.
    table.push_back({"cut, move above the stock, cut",
                     {M(4, 10, 8.5, 12, 10, 9), M(12, 10, 13, 6, 15, 13), M(6, 15, 8.5, 14, 16, 8.5)}});
    return table;
}

std::vector<MoveSequence> TorusMoveTable()
{
    std::vector<MoveSequence> table;
    // Corners at several angles, each rising into falling and falling into rising.
    for (double corner : {20.0, 45.0, 75.0, 120.0, 160.0})
    {
        const std::string c = std::to_string(int(corner));
        for (double plan : {0.0, 35.0, 90.0, 200.0})
        {
            const std::string p = " at " + std::to_string(int(plan));
            table.push_back(Corner("torus corner " + c + " peak 20/-20" + p, corner, 20.0, -20.0, plan));
            table.push_back(Corner("torus corner " + c + " valley -20/20" + p, corner, -20.0, 20.0, plan));
        }
        // Both moves climb here, so the joint is a change of slope and direction rather than a
        // peak or a valley.
        table.push_back(Corner("torus corner " + c + " rising 10/40", corner, 10.0, 40.0, 15.0));
        table.push_back(Corner("torus corner " + c + " level/falling 30", corner, 0.0, -30.0, 60.0));
    }
    // One path taken rising and falling, and the same way back.
    for (double plan : {0.0, 30.0, 90.0, 135.0, 250.0})
    {
        const std::string p = " at " + std::to_string(int(plan));
        const OracleMove up = Along({8.0, 8.0, 7.5}, plan, 4.0, 25.0);
        // Swaps the end points of up, so the two pass through the same positions and all three
        // entries describe one envelope.
        const OracleMove down{up.end, up.start, true};
        table.push_back({"torus rising 25" + p, {up}});
        table.push_back({"torus falling 25" + p, {down}});
        table.push_back({"torus there and back 25" + p, {up, down}});
    }
    // Along X (not swapped) into along Y (swapped) and back.
    table.push_back({"torus X then Y level", {M(4, 8, 8.5, 10, 8, 8.5), M(10, 8, 8.5, 10, 14, 8.5)}});
    table.push_back({"torus Y then X level", {M(6, 4, 8.5, 6, 10, 8.5), M(6, 10, 8.5, 13, 10, 8.5)}});
    table.push_back({"torus X then Y sloped", {M(4, 8, 8, 10, 8, 9.5), M(10, 8, 9.5, 10, 14, 8)}});
    table.push_back({"torus Y then X sloped", {M(6, 4, 9.5, 6, 10, 8), M(6, 10, 8, 13, 10, 9.5)}});
    // The first move drifts only 0.02 over 6, so it is almost but not exactly parallel to Y.
    table.push_back({"torus Y sloped then diagonal",
                     {M(6, 4, 8, 6.02, 10, 9.5), M(6.02, 10, 9.5, 12, 14, 8), M(12, 14, 8, 12, 8, 8.5)}});
    table.push_back({"torus diagonal then Y then X",
                     {M(4, 4, 8.5, 9, 7, 9), M(9, 7, 9, 9, 13, 8), M(9, 13, 8, 15, 13, 8.5)}});
    // Tiny moves, vertical moves inside chains, zero-length moves between cuts.
    table.push_back({"torus tiny moves",
                     {M(8, 8, 8.5, 8.003, 8.001, 8.5), M(8.003, 8.001, 8.5, 8.004, 8.005, 8.501),
                      M(8.004, 8.005, 8.501, 8.004, 8.005, 8.499), M(8.004, 8.005, 8.499, 12, 9, 8.5)}});
    table.push_back({"torus plunge, slope, retract",
                     {M(6, 6, 12, 6, 6, 8.2), M(6, 6, 8.2, 12, 10, 9.2), M(12, 10, 9.2, 12, 10, 12)}});
    // The vertical drop at (10, 8) lets the second slope begin 1 lower than the first one ended.
    table.push_back({"torus slope, plunge, slope",
                     {M(5, 6, 9.5, 10, 8, 9), M(10, 8, 9, 10, 8, 8), M(10, 8, 8, 15, 9, 9.2)}});
    // The middle move has equal end points; CoveredInterval gives it the whole of [0, 1] or
    // nothing.
    table.push_back({"torus zero length between cuts",
                     {M(5, 10, 8.5, 10, 10, 9), M(10, 10, 9, 10, 10, 9), M(10, 10, 9, 14, 12, 8.2)}});
    table.push_back({"torus sloped along X", {M(4, 10, 8, 16, 10, 9.5)}});
    table.push_back({"torus sloped along -Y", {M(10, 16, 9.5, 10, 4, 8)}});
    // Only 0.5 long in plan, yet it climbs about 2.84, from 7.5 to about 10.34.
    table.push_back({"torus steep 80", {Along({8.0, 8.0, 7.5}, 40.0, 0.5, 80.0)}});
    return table;
}
} // namespace sioracle
