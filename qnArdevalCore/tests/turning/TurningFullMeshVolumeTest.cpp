// The whole-mesh pass of tools that reach the turning axis, against the
// exact revolved tool: prisms about the axis (drills) whose revolved volume
// is a cylinder of their circumradius, cut from stocks of exact solids; the
// pass's guards, its check-only answer and its wiring into a trace.
#include "MillTurnStockSupport.h"
#include "SettingsTestSupport.h"
#include "TurningIntersectorTestSupport.h"

#include <qnArdevalCore/stock/qnvListSurface.h>
#include <qnArdevalCore/turning/qnvRotationalField.h>
#include <qnArdevalCore/turning/qnvUpdatedRotationalFieldInstance.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace TurningFullMeshVolumeTest
{
using namespace Ardeval;
using millturn::MessageOf;
using settingstest::ScopedSetting;
using turningtest::At;
using turningtest::Intervals;
using turningtest::NailIntervals;
using turningtest::Tri;
using Point = qnvTurningIntersector::Point;
using Triangles = std::vector<qnvTurningTriangle>;

constexpr double kPi = 3.14159265358979323846;

// A 16-sided prism about the line y = y0, z = 0 over [a, b], outward.
void AddDrill(Triangles& out, float a, float b, float radius, float y0 = 0.0f)
{
    constexpr int n = 16;
    auto at = [&](int k, float x)
    {
        const double t = 2.0 * kPi * (k % n) / n;
        return Point(x, y0 + static_cast<float>(radius * std::cos(t)),
                     static_cast<float>(radius * std::sin(t)));
    };
    const Point ca(a, y0, 0.0f), cb(b, y0, 0.0f);
    for (int k = 0; k < n; ++k)
    {
        out.push_back(Tri(at(k, a), at(k + 1, a), at(k + 1, b)));
        out.push_back(Tri(at(k, a), at(k + 1, b), at(k, b)));
        out.push_back(Tri(ca, at(k + 1, a), at(k, a)));
        out.push_back(Tri(cb, at(k, b), at(k + 1, b)));
    }
}

Triangles Drill(float a, float b, float radius, float y0 = 0.0f)
{
    Triangles t;
    AddDrill(t, a, b, radius, y0);
    return t;
}

qnvTurningIntersectorParams MeshKey(qnvUpdatebleTurningField* field, const Triangles& triangles)
{
    qnvTurningIntersectorParams key;
    key.rotationalField = field;
    key.toolMesh = turningtest::MeshOf(triangles);
    key.rotationalMode = 0;
    key.collisionTolerance = 0.01f;
    key.size = 40.0f;
    key.mergeTolerance = 1e-4f;
    return key;
}

constexpr float kSpacing = 0.25f;
// The conversion and the rasterisation each place an end within a cell.
constexpr double kSlack = 0.36;

std::unique_ptr<qnvExtFieldWorkpiece> Stock(const millturn::Solid& solid)
{
    return millturn::MakeStock({0.0, -3.0, -3.0}, {8.0, 3.0, 3.0}, kSpacing, solid);
}

std::unique_ptr<qnvExtFieldWorkpiece> Cylinder()
{
    return Stock(millturn::AxisCylinder(0, 2.6, 0.6, 7.4));
}

// The material of a solid of revolution as axial ranges at a radius, and a
// tool of revolution's ranges; every nail away from the ends by the slack
// must hold material minus the tool.
struct Revolved
{
    // (lo, hi, radius) pieces: the body is the union of cylinders.
    std::vector<std::array<double, 3>> pieces;
    Intervals At(double r) const
    {
        Intervals out;
        for (const auto& p : pieces)
            if (r < p[2])
                out.emplace_back(static_cast<float>(p[0]), static_cast<float>(p[1]));
        return out;
    }
};

// Material [lo, hi] minus the holes, in order.
Intervals Minus(const Intervals& material, const Intervals& holes)
{
    Intervals out;
    for (const auto& m : material)
    {
        double from = m.first;
        for (const auto& h : holes)
        {
            if (h.second <= from || h.first >= m.second)
                continue;
            if (h.first > from)
                out.emplace_back(static_cast<float>(from), h.first);
            from = std::max<double>(from, h.second);
        }
        if (from < m.second)
            out.emplace_back(static_cast<float>(from), m.second);
    }
    return out;
}

// Whether a value lies within the slack of any of the edges.
bool NearAny(double v, const std::vector<double>& edges)
{
    for (const double e : edges)
        if (std::fabs(v - e) <= kSlack)
            return true;
    return false;
}

void ExpectSame(const Intervals& expected, const Intervals& actual)
{
    ASSERT_EQ(expected.size(), actual.size());
    for (std::size_t k = 0; k < expected.size(); ++k)
    {
        EXPECT_NEAR(expected[k].first, actual[k].first, kSlack);
        EXPECT_NEAR(expected[k].second, actual[k].second, kSlack);
    }
}

// Every nail of both fields of the stock's field against stock minus tool,
// away from the edges of either.
void ExpectFieldIs(const qnvRotationalField& field, const Revolved& stock, const Revolved& tool)
{
    std::vector<double> axialEdges, radii;
    for (const Revolved* body : {&stock, &tool})
        for (const auto& p : body->pieces)
        {
            axialEdges.push_back(p[0]);
            axialEdges.push_back(p[1]);
            radii.push_back(p[2]);
        }
    const qnvTDexelField1d& radial = *field.radialNails;
    for (std::int32_t i = 0; i < radial.GetCount(); ++i)
    {
        const double x = radial.scaling.origin + i * double(radial.scaling.spacing);
        if (NearAny(x, axialEdges))
            continue;
        SCOPED_TRACE("radial nail at x " + std::to_string(x));
        // Along the radius: the bodies' radii at x.
        Intervals material, holes;
        for (const auto& p : stock.pieces)
            if (x > p[0] && x < p[1])
                material.emplace_back(0.0f, static_cast<float>(p[2]));
        for (const auto& p : tool.pieces)
            if (x > p[0] && x < p[1])
                holes.emplace_back(0.0f, static_cast<float>(p[2]));
        ExpectSame(Minus(material, holes), NailIntervals(radial, i));
    }
    const qnvTDexelField1d& axial = *field.axialNails;
    for (std::int32_t j = 0; j < axial.GetCount(); ++j)
    {
        const double r = axial.scaling.origin + j * double(axial.scaling.spacing);
        if (r <= 0.0 || NearAny(r, radii))
            continue;
        SCOPED_TRACE("axial nail at radius " + std::to_string(r));
        ExpectSame(Minus(stock.At(r), tool.At(r)), NailIntervals(axial, j));
    }
}

bool Rasterize(qnvTurningIntersector& in, qnvExtFieldWorkpiece& stock, bool cut)
{
    return in.RasterizeFullMeshVolume(At(0, 0, 0), cut, turningtest::Stamp(), stock);
}

TEST(TurningFullMeshVolume, RevolvedToolsLeaveTheExactRemainder)
{
    struct Case
    {
        const char* name;
        std::vector<std::array<float, 3>> drills; // a, b, radius
    } cases[] = {
        {"one drill", {{2.1f, 5.9f, 1.1f}}},
        // Two drills with a gap: the material in the gap stays.
        {"inner gap", {{1.6f, 3.1f, 1.1f}, {4.4f, 5.9f, 1.1f}}},
        // Through both ends of the stock.
        {"through", {{-1.0f, 9.0f, 0.9f}}},
    };
    const Revolved stock{{{0.6, 7.4, 2.6}}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto s = Cylinder();
        qnvUpdatedRenderable_RotationalFieldInstance& instance = s->GetRotationalFieldInstance();
        Triangles mesh;
        Revolved tool;
        for (const auto& d : c.drills)
        {
            AddDrill(mesh, d[0], d[1], d[2]);
            tool.pieces.push_back({double(d[0]), double(d[1]), double(d[2])});
        }
        qnvTurningIntersector in(MeshKey(&instance, mesh));
        const qnvRotationalField& field = instance.GetUpdatedField();
        instance.SetAllNailsChanged(false);
        ASSERT_TRUE(Rasterize(in, *s, true));
        ExpectFieldIs(field, stock, tool);
        // The changed nails are flagged for the write-back.
        const auto& bits = instance.GetChangedOrthoNails();
        EXPECT_TRUE(bits[static_cast<std::size_t>(std::lround(2.5 / kSpacing))]);
        EXPECT_FALSE(bits[0]);
        EXPECT_TRUE(instance.GetChangedParallelNails()[1]);
        // Again: nothing is left to remove.
        EXPECT_FALSE(Rasterize(in, *s, true));
    }
}

TEST(TurningFullMeshVolume, CheckOnlyAnswersAndChangesNothing)
{
    struct Case
    {
        float radius;
        bool touches;
    } cases[] = {{1.1f, false}, {1.9f, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.radius);
        // A bore of radius 1.6: the smaller drill turns in the air.
        auto s = Stock(millturn::AxisTube(0, 1.6, 2.6, 0.6, 7.4));
        qnvUpdatedRenderable_RotationalFieldInstance& instance = s->GetRotationalFieldInstance();
        qnvTurningIntersector in(MeshKey(&instance, Drill(2.1f, 5.9f, c.radius)));
        const std::vector<Intervals> before = turningtest::AllNails(instance.GetUpdatedField());
        EXPECT_EQ(c.touches, Rasterize(in, *s, false));
        EXPECT_EQ(before, turningtest::AllNails(instance.GetUpdatedField()));
        EXPECT_EQ(c.touches, Rasterize(in, *s, true));
    }
}

TEST(TurningFullMeshVolume, GuardsAndErrors)
{
    auto s = Cylinder();
    qnvUpdatedRenderable_RotationalFieldInstance& instance = s->GetRotationalFieldInstance();
    const std::vector<Intervals> before = turningtest::AllNails(instance.GetUpdatedField());
    // Three triangles, and four of which two collapse: too few to be a solid.
    Triangles three = Drill(2.0f, 5.0f, 1.0f);
    three.resize(3);
    Triangles collapsed = three;
    collapsed.push_back(Tri(Point(3, 0, 0), Point(3, 0, 0), Point(4, 0, 0)));
    collapsed.push_back(Tri(Point(3, 0, 0), Point(3, 1e-8f, 0), Point(4, 0, 0)));
    for (const Triangles* mesh : {&three, &collapsed})
    {
        qnvTurningIntersector in(MeshKey(&instance, *mesh));
        EXPECT_FALSE(Rasterize(in, *s, true));
    }
    EXPECT_EQ(before, turningtest::AllNails(instance.GetField()));

    // Beyond the stock's end along the axis.
    qnvTurningIntersector beyond(MeshKey(&instance, Drill(8.5f, 10.0f, 1.0f)));
    EXPECT_EQ(L"Mesh-stock overlap problem!", MessageOf([&] { Rasterize(beyond, *s, true); }));
    // A move beyond the stamp's range.
    qnvTurningIntersector drill(MeshKey(&instance, Drill(2.0f, 5.0f, 1.0f)));
    EXPECT_NE(
        std::wstring::npos,
        MessageOf([&]
                  { drill.RasterizeFullMeshVolume(At(0, 0, 0), true, turningtest::Stamp(1073741823), *s); })
            .find(L"Cannot handle more than 1073741822 moves!"));
    EXPECT_EQ(before, turningtest::AllNails(instance.GetField()));
}

TEST(TurningFullMeshVolume, ThinNailsAreEmptied)
{
    auto s = Cylinder();
    qnvListSurface& surface = s->GetSurface(0);
    const float m = s->GetNailPointMergeTolerance();
    // Centre nail: one interval shorter than m; its neighbour m long; the
    // next one two short intervals.
    const int c = 12;
    qnvSurfaceElementList& thin = *surface.GetNailForWrite(c, c);
    thin[1].height = thin[0].height + 0.5f * m;
    qnvSurfaceElementList& kept = *surface.GetNailForWrite(c + 1, c);
    kept[1].height = kept[0].height + 2.0f * m;
    qnvSurfaceElementList& twice = *surface.GetNailForWrite(c + 2, c);
    const qnvSurfaceElementList copy = twice;
    twice.push_back(copy[0]);
    twice.push_back(copy[1]);
    twice[1].height = twice[0].height + 0.5f * m;
    twice[2].height = twice[0].height + 2.0f;
    twice[3].height = twice[2].height + 0.5f * m;
    const std::size_t full = surface.GetNail(c, c + 1)->size();
    qnvTurningIntersector::RemoveThinNails(surface, m);
    EXPECT_TRUE(surface.GetNail(c, c)->empty());
    EXPECT_EQ(2u, surface.GetNail(c + 1, c)->size());
    EXPECT_EQ(4u, surface.GetNail(c + 2, c)->size());
    EXPECT_EQ(full, surface.GetNail(c, c + 1)->size());
}

// The trace runs the pass only for a tool near the axis over material, not
// after a cut start and not when switched off.
TEST(TurningFullMeshVolume, TraceRunsThePassWhereItIsDue)
{
    ScopedSetting<bool> show(&qnvEngineDebug::m_ShowDebugMessages, true);
    ScopedSetting<bool> debug(&qnvEngineDebug::m_DebugMoveIntersection, true);
    struct Case
    {
        const char* name;
        float y0;
        bool alreadyCut, disabled, runs;
    } cases[] = {
        {"on the axis", 0.0f, false, false, true},
        {"already cut", 0.0f, true, false, false},
        {"switched off", 0.0f, false, true, false},
        {"off the axis", 1.5f, false, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ScopedSetting<bool> off(&qnvEngineDebug::m_DisableTurningFullMeshes, c.disabled);
        auto s = Cylinder();
        qnvUpdatedRenderable_RotationalFieldInstance& instance = s->GetRotationalFieldInstance();
        qnvTurningIntersector in(MeshKey(&instance, Drill(2.1f, 5.9f, 0.5f, c.y0)));
        instance.GetUpdatedField();
        settingstest::DebugCapture capture;
        TurningCutResult result;
        in.IntersectTrace(result, turningtest::Trace(At(0, 0, 0), At(0, 0, 0)), true, c.alreadyCut,
                          turningtest::Stamp(), qnvNailCallbackCaller());
        EXPECT_EQ(c.runs, capture.Text().find("RasterizeFullMeshVolume in turning") != std::string::npos)
            << capture.Text();
        if (c.runs)
        {
            // Nothing of the drill's revolved volume is left.
            EXPECT_TRUE(result.changed);
            const Intervals nail = NailIntervals(*instance.GetField().radialNails, 16);
            ASSERT_EQ(1u, nail.size());
            EXPECT_NEAR(0.5, nail[0].first, kSlack);
            EXPECT_LE(result.box.min.y, 0.0f + kSpacing);
        }
    }
}

// With the automatic refine factor the stock's field and the scratch
// stock's would choose different factors (a wide radial range against the
// drill's narrow one); the drill's radii must land where they are.
TEST(TurningFullMeshVolume, AutomaticRefineFactorKeepsTheRadii)
{
    ScopedSetting<std::int32_t> factor(&qnvEngineDebug::m_refineFactorParallelNails, 0);
    millturn::Solid slab;
    slab.material.push_back(millturn::Primitive::MakeBox({0.05, -4.45, -0.25}, {0.95, 4.45, 0.25}));
    auto s = millturn::MakeStock({0.0, -4.5, -0.3}, {1.0, 4.5, 0.3}, 0.01f, slab);
    qnvUpdatedRenderable_RotationalFieldInstance& instance = s->GetRotationalFieldInstance();
    const qnvRotationalField& field = instance.GetUpdatedField();
    ASSERT_EQ(4, instance.GetRefineFactor());
    const std::vector<Intervals> before = turningtest::AllNails(field);
    qnvTurningIntersector in(MeshKey(&instance, Drill(0.3f, 0.7f, 0.2f)));
    ASSERT_TRUE(Rasterize(in, *s, true));
    const qnvTDexelField1d& axial = *field.axialNails;
    const std::int32_t offset = field.radialNails->GetCount();
    for (std::int32_t j = 1; j < axial.GetCount(); ++j)
    {
        const double r = axial.scaling.origin + j * double(axial.scaling.spacing);
        if (std::fabs(r - 0.2) <= 0.02)
            continue;
        SCOPED_TRACE(r);
        const Intervals nail = NailIntervals(axial, j);
        if (r > 0.2)
            EXPECT_EQ(before[static_cast<std::size_t>(offset + j)], nail);
        else
        {
            ASSERT_EQ(2u, nail.size());
            EXPECT_NEAR(0.3, nail[0].second, 0.02);
            EXPECT_NEAR(0.7, nail[1].first, 0.02);
        }
    }
}
} // namespace TurningFullMeshVolumeTest
