// Finite moves that run far beyond the stock, through the facade. On the
// three-direction stock each removes what the same move stopped a short way
// past the stock removes. On the 3-axis stock, where the tool clears
// everything above its lower envelope, a move down through the stock to any
// depth leaves every nail where a brute-force envelope of the whole move in
// double puts it, so the removed volume grows with the depth up to the slot
// cleared to the bottom. No cut leaves a 3-axis nail below the stock's
// bottom.
#include "engine/EngineCutTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace engine_far_move_test
{

using namespace enginecuttest;

namespace
{
class EngineFarMove : public CutEngineTest
{
protected:
    // What the move removes from a fresh 20 x 20 x 10 box of the data model.
    float Removed(std::int32_t dataModel, const std::function<void()>& move,
                  const std::string& settings = std::string())
    {
        MakeEngine("UseParallelSolidIntersection=0\n" + settings, false, true);
        PlaceStock(dataModel);
        const float before = engine->GetCurrentStockVolume();
        move();
        return before - engine->GetCurrentStockVolume();
    }
    // The lowest nail of the 3-axis stock.
    float LowestNail() const
    {
        const int count = static_cast<int>(kSize / kSpacing) + 1;
        float lowest = kTop;
        for (int j = 0; j < count; ++j)
            for (int i = 0; i < count; ++i)
                lowest = std::min(lowest, stock->GetNailHeight(i, j));
        return lowest;
    }
    // The lowest point of the three-direction stock's material.
    float LowestMaterial() const
    {
        Ardeval::qnvWorkpiece::Point min, max;
        engine->GetWorkpiece()->GetStockBoundingBox(min, max);
        return min.z;
    }
};

// 2^100, so that the diagonals below pass exactly through the stock.
const float kFar = std::ldexp(1.0f, 100);

struct FarMove
{
    std::string name;
    std::function<void(Ardeval::qnvEngine&)> far;
    std::function<void(Ardeval::qnvEngine&)> near;
    // What the 3-axis stock compares with, where it differs.
    std::function<void(Ardeval::qnvEngine&)> nearOnHeightField;
};

TEST_F(EngineFarMove, FarMoveCutsAsItsPartNearTheStock)
{
    const Point up(0, 0, 1), centre(10, 10, 8);
    const std::vector<FarMove> moves = {
        {"slot to x 1e30", [](Ardeval::qnvEngine& e) { e.Cut(At(5, 10, 8), At(1e30f, 10, 8)); },
         [](Ardeval::qnvEngine& e) { e.Cut(At(5, 10, 8), At(30, 10, 8)); }, nullptr},
        {"slot from x -1e30", [](Ardeval::qnvEngine& e) { e.Cut(At(-1e30f, 10, 8), At(15, 10, 8)); },
         [](Ardeval::qnvEngine& e) { e.Cut(At(-30, 10, 8), At(15, 10, 8)); }, nullptr},
        {"slot from x -1e30 to x 1e30",
         [](Ardeval::qnvEngine& e) { e.Cut(At(-1e30f, 10, 8), At(1e30f, 10, 8)); },
         [](Ardeval::qnvEngine& e) { e.Cut(At(-30, 10, 8), At(50, 10, 8)); }, nullptr},
        {"diagonal through the stock",
         [](Ardeval::qnvEngine& e) { e.Cut(At(-1e30f, -1e30f, 8), At(1e30f, 1e30f, 8)); },
         [](Ardeval::qnvEngine& e) { e.Cut(At(-30, -30, 8), At(50, 50, 8)); }, nullptr},
        {"diagonal off the middle",
         [](Ardeval::qnvEngine& e) { e.Cut(At(-kFar, -kFar / 2, 8), At(kFar / 4, kFar / 8, 8)); },
         [](Ardeval::qnvEngine& e) { e.Cut(At(-30, -15, 8), At(50, 25, 8)); }, nullptr},
        {"plunge to z -1e30", [](Ardeval::qnvEngine& e) { e.Cut(At(5, 10, 8), At(5, 10, -1e30f)); },
         [](Ardeval::qnvEngine& e) { e.Cut(At(5, 10, 8), At(5, 10, -100)); }, nullptr},
        {"buffered plunge to z -1e30",
         [](Ardeval::qnvEngine& e)
         {
             e.BufferedCut(At(5, 10, 8), At(5, 10, -1e30f));
             std::vector<Ardeval::qnvMoveReport> reports;
             e.SimulateBufferedCuts(reports);
         },
         [](Ardeval::qnvEngine& e) { e.Cut(At(5, 10, 8), At(5, 10, -100)); }, nullptr},
        // The first chord goes deep below the stock at once; the 3-axis stock
        // clears its footprint, the later chords lie below the stock.
        {"sweep down by 1e30",
         [&](Ardeval::qnvEngine& e) { e.CircularSweepCut(At(10, 5, 8), 360.0f, centre, up, -1e30f, 0.0f); },
         [](Ardeval::qnvEngine& e) { e.Cut(At(10, 5, 8), At(10, 5, -100)); },
         [&](Ardeval::qnvEngine& e) { e.CircularSweepCut(At(10, 5, 8), 360.0f, centre, up, -1e4f, 0.0f); }},
        {"sweep up by 1e30",
         [&](Ardeval::qnvEngine& e) { e.CircularSweepCut(At(10, 5, 8), 360.0f, centre, up, 1e30f, 0.0f); },
         [](Ardeval::qnvEngine& e) { e.Cut(At(10, 5, 8), At(10, 5, 100)); }, nullptr},
    };
    for (const std::int32_t dataModel : {1, 3})
        for (const FarMove& move : moves)
        {
            SCOPED_TRACE(move.name + ", data model " + std::to_string(dataModel));
            const auto& reference =
                dataModel == 1 && move.nearOnHeightField ? move.nearOnHeightField : move.near;
            const float near = Removed(dataModel, [&] { reference(*engine); });
            const float far = Removed(dataModel, [&] { move.far(*engine); });
            ASSERT_GT(near, 100.0f);
            EXPECT_NEAR(far, near, 0.01f * near);
            if (dataModel == 1)
            {
                EXPECT_GE(LowestNail(), 0.0f);
            }
        }
}

TEST_F(EngineFarMove, StockCutsOnAfterAFarMove)
{
    for (const std::int32_t dataModel : {1, 3})
    {
        SCOPED_TRACE("data model " + std::to_string(dataModel));
        const float fresh = Removed(dataModel, [&] { engine->Cut(At(5, 15, 8), At(15, 15, 8)); });
        const float after =
            Removed(dataModel,
                    [&]
                    {
                        engine->Cut(At(5, 5, 8), At(5, 5, -1e30f));
                        const float between = engine->GetCurrentStockVolume();
                        engine->Cut(At(5, 15, 8), At(15, 15, 8));
                        EXPECT_NEAR(between - engine->GetCurrentStockVolume(), fresh, 0.01f * fresh);
                    });
        EXPECT_GT(after, fresh);
        if (dataModel == 1)
        {
            EXPECT_GE(LowestNail(), 0.0f);
        }
    }
}

// ---------------------------------------------------------------- slopes

struct D3
{
    double x, y, z;
};

// The lowest tip of a flat end of radius r moving straight between a and b
// that covers the nail at (x, y), in double; +inf where none covers it. The
// distances are taken from the end nearer the nail, where they keep their
// precision however far the other end lies.
double FlatEndEnvelope(const D3& a, const D3& b, double r, double x, double y)
{
    const bool fromA = std::hypot(a.x - x, a.y - y) <= std::hypot(b.x - x, b.y - y);
    const D3& o = fromA ? a : b;
    const D3& f = fromA ? b : a;
    const double ux = f.x - o.x, uy = f.y - o.y, px = x - o.x, py = y - o.y;
    const double length = std::hypot(ux, uy);
    if (length == 0.0)
        return std::hypot(px, py) <= r ? std::min(o.z, f.z) : std::numeric_limits<double>::infinity();
    const double ex = ux / length, ey = uy / length;
    const double along = px * ex + py * ey, across = px * ey - py * ex;
    if (std::fabs(across) > r)
        return std::numeric_limits<double>::infinity();
    const double half = std::sqrt(r * r - across * across);
    const double s0 = std::max(0.0, along - half), s1 = std::min(length, along + half);
    if (s0 > s1)
        return std::numeric_limits<double>::infinity();
    const double dz = f.z - o.z;
    return std::min(o.z + s0 / length * dz, o.z + s1 / length * dz);
}

struct Slope
{
    std::string name;
    D3 from;
    D3 to;
};

Frame AtPoint(const D3& p)
{
    return At(float(p.x), float(p.y), float(p.z));
}

// The slot from (5, 10) to (15, 10) sloping from z 8 down to each depth.
const std::vector<double> kDepths = {-20.0, -400.0, -1000.0, -1e10, -1e30};

Slope Down(double depth)
{
    std::ostringstream name;
    name << "down to z " << depth;
    return {name.str(), {5, 10, 8}, {15, 10, depth}};
}
Slope Up(double depth)
{
    std::ostringstream name;
    name << "up from z " << depth;
    return {name.str(), {15, 10, depth}, {5, 10, 8}};
}

// Down to z -1e30 as it runs to x or y +-1e30, and back.
std::vector<Slope> FarSideways()
{
    std::vector<Slope> slopes;
    const D3 start{10, 10, 8};
    const std::pair<const char*, D3> ends[] = {{"x 1e30", {1e30, 10, -1e30}},
                                               {"x -1e30", {-1e30, 10, -1e30}},
                                               {"y 1e30", {10, 1e30, -1e30}},
                                               {"y -1e30", {10, -1e30, -1e30}},
                                               {"x 1e30 rising", {1e30, 10, 1e30}}};
    for (const auto& end : ends)
    {
        slopes.push_back({std::string("to ") + end.first, start, end.second});
        slopes.push_back({std::string("from ") + end.first, end.second, start});
    }
    return slopes;
}

// Every nail of the 3-axis stock against the envelope of the move, with the
// radius 1e-3 smaller and larger for the nails on the footprint's rim.
void ExpectNailsOnTheEnvelope(const Ardeval::qnvFieldWorkpiece& stock, const Slope& slope, double radius,
                              double top)
{
    const Ardeval::qnvHeightField2d& field = stock.GetHeightField();
    const auto& sx = field.GetScalingX();
    const auto& sy = field.GetScalingY();
    const auto height = [&](double r, double x, double y)
    { return std::clamp(FlatEndEnvelope(slope.from, slope.to, r, x, y), 0.0, top); };
    int off = 0, lowered = 0;
    std::ostringstream detail;
    for (int j = 0; j < sy.count; ++j)
        for (int i = 0; i < sx.count; ++i)
        {
            const double x = sx.GetCoordinate(i), y = sy.GetCoordinate(j);
            const double h = field.GetHeight(i, j);
            const double high = height(radius - 1e-3, x, y) + 1e-3;
            const double low = height(radius + 1e-3, x, y) - 1e-3;
            lowered += h < top ? 1 : 0;
            if (h < 0.0 || h < low || h > high)
            {
                if (++off <= 5)
                    detail << " (" << x << ", " << y << ") " << h << " not in [" << low << ", " << high
                           << "]";
            }
        }
    EXPECT_EQ(0, off) << off << " nails off the envelope:" << detail.str();
    EXPECT_GT(lowered, 100);
}

TEST_F(EngineFarMove, SlopesDownThroughTheHeightFieldClearTheirEnvelope)
{
    // The slot cleared to the bottom.
    const float slot = Removed(1, [&] { engine->Cut(At(5, 10, -5), At(15, 10, -5)); });
    std::vector<Slope> slopes;
    for (const double depth : kDepths)
    {
        slopes.push_back(Down(depth));
        slopes.push_back(Up(depth));
    }
    for (const Slope& slope : FarSideways())
        slopes.push_back(slope);
    float previous = 0.0f;
    for (const Slope& slope : slopes)
    {
        SCOPED_TRACE(slope.name);
        const float removed = Removed(1, [&] { engine->Cut(AtPoint(slope.from), AtPoint(slope.to)); });
        ExpectNailsOnTheEnvelope(*stock, slope, kRadius, kTop);
        EXPECT_GE(LowestNail(), 0.0f);
        if (slope.name.rfind("down", 0) == 0)
        {
            EXPECT_GE(removed, previous);
            EXPECT_LE(removed, slot + 0.01f);
            if (slope.to.z <= -1e10)
            {
                // Past the bottom within a hair of the start.
                EXPECT_NEAR(removed, slot, 0.01f);
            }
            previous = removed;
        }
        else if (slope.name.rfind("up", 0) == 0)
        {
            // The same swept tool as the move down.
            EXPECT_NEAR(removed, previous, 0.01f);
        }
    }
}

// Where the move from a (near the stock) to b leaves the box [0, size] x
// [0, size] x [0, top] grown by the margin, in double.
D3 Stopped(const D3& a, const D3& b, double size, double top, double margin)
{
    const double lo[3] = {-margin, -margin, -margin}, hi[3] = {size + margin, size + margin, top + margin};
    const double pa[3] = {a.x, a.y, a.z}, pb[3] = {b.x, b.y, b.z};
    double t = 1.0;
    for (int k = 0; k < 3; ++k)
    {
        const double d = pb[k] - pa[k];
        if (d > 0.0)
            t = std::min(t, (hi[k] - pa[k]) / d);
        else if (d < 0.0)
            t = std::min(t, (lo[k] - pa[k]) / d);
    }
    return {a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), a.z + t * (b.z - a.z)};
}

TEST_F(EngineFarMove, SlopesThroughTheThreeDirectionStockCutAsTheirPartNearIt)
{
    float previous = std::numeric_limits<float>::max();
    std::vector<Slope> slopes;
    for (const double depth : kDepths)
        slopes.push_back(Down(depth));
    for (const Slope& slope : FarSideways())
        if (slope.name.rfind("to", 0) == 0)
            slopes.push_back(slope);
    for (const Slope& slope : slopes)
    {
        SCOPED_TRACE(slope.name);
        const float removed = Removed(3, [&] { engine->Cut(AtPoint(slope.from), AtPoint(slope.to)); });
        EXPECT_GE(LowestMaterial(), 0.0f);
        // The element is 20 mm long: 60 mm past the stock nothing reaches it.
        const D3 stop = Stopped(slope.from, slope.to, kSize, kTop, 60.0);
        const float stopped = Removed(3, [&] { engine->Cut(AtPoint(slope.from), AtPoint(stop)); });
        ASSERT_GT(stopped, 100.0f);
        EXPECT_NEAR(removed, stopped, 0.005f * stopped);
        if (slope.name.rfind("down", 0) == 0)
        {
            // Steeper, so closer to the plunge.
            EXPECT_LE(removed, previous + 0.01f);
            previous = removed;
        }
    }
}

// ---------------------------------------------------------------- the bottom

TEST_F(EngineFarMove, ThroughCutsLeaveNailsAtTheBottom)
{
    // The primitive intersectors and the general ones.
    for (const std::string settings : {"", "UseNew5xSolidsOnly=1\n"})
    {
        SCOPED_TRACE(settings.empty() ? "primitive" : "general");
        const auto through = [&](const Frame& from, const Frame& to)
        {
            const auto cut = [&] { engine->Cut(from, to); };
            Removed(1, cut, settings);
            EXPECT_EQ(0.0f, LowestNail());
            // Nothing is left to remove where the first move went through.
            std::vector<float> heights;
            for (int i = 0; i < stock->GetNailCountX(); ++i)
                heights.push_back(stock->GetNailHeight(i, 40));
            const float before = engine->GetCurrentStockVolume();
            engine->Cut(from, enginecuttest::At(to.position.x, to.position.y, to.position.z - 200.0f));
            EXPECT_EQ(before, engine->GetCurrentStockVolume());
            for (int i = 0; i < stock->GetNailCountX(); ++i)
                EXPECT_EQ(heights[std::size_t(i)], stock->GetNailHeight(i, 40)) << "nail " << i;
        };
        {
            SCOPED_TRACE("plunge");
            through(At(5, 10, 8), At(5, 10, -100));
        }
        {
            SCOPED_TRACE("slot under the bottom");
            through(At(5, 10, -5), At(15, 10, -5));
        }
    }
}
} // namespace
} // namespace engine_far_move_test
