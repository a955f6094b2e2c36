#pragma once
// A three-direction stock holding a cylinder about X and the rotational
// field of the same cylinder on the stock's axial grid, turned by contour
// cuts and written back; and the nail oracle of the turned solid (a union
// of coaxial cylinders minus coaxial cylinders, intersected exactly per
// nail line).
#include "MillTurnStockSupport.h"

#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvIntervalContext.h>
#include <qnArdevalCore/turning/qnvConvertRotationalTo3d.h>
#include <qnArdevalCore/turning/qnvListSurfaceNailSetAdapter.h>
#include <qnArdevalCore/turning/qnvRotationalField.h>
#include <qnArdevalCore/turning/qnvRotationalFieldContourCuts.h>

#include <cadcam/qn2dLine.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace turnedwriteback
{
using Scaling = ArdevalUtil::qnFieldCoordinateScaling;

struct TurnedSetup
{
    std::unique_ptr<Ardeval::qnvExtFieldWorkpiece> stock;
    std::unique_ptr<Ardeval::qnvRotationalField> field;
    std::vector<bool> changedOrtho, changedParallel;
};

// The stock over x in [0, 10], y and z in [-5, 5] at the spacing, holding
// the cylinder of the radius over [x0, x1]; the field on the stock's X grid
// with radii 0 to 7.5 at the spacing (beyond the stock's corners), holding
// the same cylinder.
// halfWidth other than 5 moves the y and z grids to [-halfWidth, halfWidth];
// a given stock solid replaces the cylinder in the stock.
inline TurnedSetup MakeTurnedSetup(float spacing, double radius, double x0, double x1, double halfWidth = 5.0,
                                   const millturn::Solid* stockSolid = nullptr)
{
    TurnedSetup s;
    s.stock = millturn::MakeStock({0.0, -halfWidth, -halfWidth}, {10.0, halfWidth, halfWidth}, spacing,
                                  stockSolid != nullptr ? *stockSolid : millturn::AxisCylinder(0, radius, x0, x1));
    const Ardeval::qnvListSurface& z = s.stock->GetSurface(2);
    const Scaling axial = z.GetScalingU();
    const int radialCount = static_cast<int>(std::lround(7.5 / spacing)) + 1;
    s.field = std::make_unique<Ardeval::qnvRotationalField>(
        axial, 0.0f, Scaling(radialCount, spacing, float(radialCount - 1) * spacing, 0.0f), 0.0f);
    for (int i = 0; i < s.field->radialNails->GetCount(); ++i)
    {
        const double x = axial.origin + double(i) * axial.spacing;
        Ardeval::qnvSurfaceElementList& nail = s.field->radialNails->GetNail(i);
        if (x <= x0 || x >= x1)
            nail.clear();
        else
            nail.ClipToRange(0.0f, float(radius));
    }
    for (int j = 0; j < s.field->axialNails->GetCount(); ++j)
    {
        const double r = double(j) * spacing;
        Ardeval::qnvSurfaceElementList& nail = s.field->axialNails->GetNail(j);
        if (r >= radius)
            nail.clear();
        else
            nail.ClipToRange(float(x0), float(x1));
    }
    s.changedOrtho.assign(std::size_t(s.field->radialNails->GetCount()), false);
    s.changedParallel.assign(std::size_t(s.field->axialNails->GetCount()), false);
    return s;
}

// Cuts the closed polygon (x, r) of the move from the field.
inline bool Turn(TurnedSetup& s, const std::vector<std::pair<double, double>>& polygon, std::int32_t move)
{
    cadcam::qn2dContour<double> contour;
    for (std::size_t k = 0; k < polygon.size(); ++k)
    {
        const auto& a = polygon[k];
        const auto& b = polygon[(k + 1) % polygon.size()];
        contour.AddGeometry(cadcam::qn2dContour<double>::GeometryPointer(
            new cadcam::qn2dLine<double>(cadcam::qnTPoint2d<double>(a.first, a.second),
                                         cadcam::qnTPoint2d<double>(b.first, b.second))));
    }
    Ardeval::MoveStampInfo stamp;
    stamp.move = move;
    stamp.code = 2;
    return Ardeval::CutRotationalFieldWithContour(contour, stamp, *s.field, false, Ardeval::qnvIntervalContext(),
                                                  s.changedOrtho, s.changedParallel);
}

// The transfer for turning axis X: the two ortho surfaces, then the
// parallel one; whether any nail changed.
inline bool WriteBack(TurnedSetup& s)
{
    Ardeval::qnvTransferAdapters adapters = Ardeval::qnvTransferAdapters::Create(*s.stock, 0);
    const float tolerance = s.stock->GetTolerance();
    bool a = false, b = false, c = false;
    Ardeval::SubtractInvertedRotational_From3d_YorZNails(a, *s.field->radialNails, adapters.orthoFirst, tolerance,
                                                         s.changedOrtho);
    Ardeval::SubtractInvertedRotational_From3d_YorZNails(b, *s.field->radialNails, adapters.orthoSecond, tolerance,
                                                         s.changedOrtho);
    Ardeval::SubtractInvertedRotational_From3d_XNails(c, *s.field->radialNails, *s.field->axialNails,
                                                      adapters.parallel, tolerance);
    return a || b || c;
}

// The nail (i, j) of direction d as world intervals.
inline std::vector<std::pair<double, double>> NailIntervals(const Ardeval::qnvListSurface& s, int i, int j)
{
    std::vector<std::pair<double, double>> out;
    const Ardeval::qnvSurfaceElementList* nail = s.GetNail(i, j);
    if (nail == nullptr)
        return out;
    for (std::size_t k = 0; k + 1 < nail->size(); k += 2)
        out.emplace_back(double((*nail)[k].height) + s.GetBaseOffset(),
                         double((*nail)[k + 1].height) + s.GetBaseOffset());
    return out;
}

// A body of revolution about X: the union of rings {x0, x1, r0, r1}.
struct Ring
{
    double x0, x1, r0, r1;
};
using RevolvedBody = std::vector<Ring>;

inline std::vector<std::pair<double, double>> UniteIntervals(std::vector<std::pair<double, double>> v)
{
    std::sort(v.begin(), v.end());
    std::vector<std::pair<double, double>> out;
    for (const auto& iv : v)
    {
        if (!out.empty() && iv.first <= out.back().second)
            out.back().second = std::max(out.back().second, iv.second);
        else
            out.push_back(iv);
    }
    return out;
}

// The body along the line through q in direction d (0: along the axis).
inline std::vector<std::pair<double, double>> BodyAlong(const RevolvedBody& body, const millturn::V3& q, int d)
{
    std::vector<std::pair<double, double>> v;
    for (const Ring& ring : body)
    {
        if (d == 0)
        {
            const double R = std::hypot(q[1], q[2]);
            if (ring.r0 <= R && R < ring.r1)
                v.emplace_back(ring.x0, ring.x1);
            continue;
        }
        if (!(q[0] > ring.x0 && q[0] < ring.x1))
            continue;
        const double e = q[3 - d];
        if (std::fabs(e) >= ring.r1)
            continue;
        const double outer = std::sqrt(ring.r1 * ring.r1 - e * e);
        if (std::fabs(e) >= ring.r0)
        {
            v.emplace_back(-outer, outer);
            continue;
        }
        const double inner = std::sqrt(ring.r0 * ring.r0 - e * e);
        v.emplace_back(-outer, -inner);
        v.emplace_back(inner, outer);
    }
    return UniteIntervals(v);
}

// Counts the nails of all three directions whose intervals differ from the
// body's by more than the slack at some end (or in number, ignoring
// intervals not longer than the slack on either side).
inline int CountNailsOffTheBody(const Ardeval::qnvExtFieldWorkpiece& stock, const RevolvedBody& body, double slack,
                                int report = 5)
{
    int bad = 0;
    for (int d = 0; d < 3; ++d)
    {
        const Ardeval::qnvListSurface& s = stock.GetSurface(d);
        const int u = (d + 1) % 3, v = (d + 2) % 3;
        for (int j = 0; j < s.GetCountV(); ++j)
            for (int i = 0; i < s.GetCountU(); ++i)
            {
                millturn::V3 q{0.0, 0.0, 0.0};
                q[u] = double(s.GetScalingU().origin) + i * double(s.GetScalingU().spacing);
                q[v] = double(s.GetScalingV().origin) + j * double(s.GetScalingV().spacing);
                std::vector<std::pair<double, double>> want;
                for (const auto& iv : BodyAlong(body, q, d))
                    if (iv.second - iv.first > slack)
                        want.push_back(iv);
                std::vector<std::pair<double, double>> have;
                for (const auto& iv : NailIntervals(s, i, j))
                    if (iv.second - iv.first > slack)
                        have.push_back(iv);
                bool ok = want.size() == have.size();
                for (std::size_t k = 0; ok && k < want.size(); ++k)
                    ok = std::fabs(want[k].first - have[k].first) <= slack &&
                         std::fabs(want[k].second - have[k].second) <= slack;
                if (!ok && ++bad <= report)
                {
                    std::string text;
                    for (const auto& w : want)
                        text += " [" + std::to_string(w.first) + ", " + std::to_string(w.second) + "]";
                    text += " / have";
                    for (const auto& h : have)
                        text += " [" + std::to_string(h.first) + ", " + std::to_string(h.second) + "]";
                    ADD_FAILURE() << "direction " << d << " nail (" << i << ", " << j << "): want" << text;
                }
            }
    }
    return bad;
}
} // namespace turnedwriteback
