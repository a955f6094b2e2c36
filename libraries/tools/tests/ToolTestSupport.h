#pragma once
// Shared helpers of the tool library tests: error chains as code lists,
// parts from point lists, profile point extraction.
#include <testsupport/GeometryBuilders.h>

#include <tools/qnRevolvedSolidDefinition.h>
#include <tools/qnToolPartBuilders.h>
#include <tools/qnToolPartDefinition.h>

#include <cadcam/qn2dContour.h>
#include <cadcam/qn2dLine.h>
#include <cadcam/qnTPoint.h>

#include <misc/qnException.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace tooltest
{
using geometry_test::ErrorMessage;
using geometry_test::LinesThrough;
using P2 = cadcam::qnTPoint2d<double>;
using Units = measures::qnUnitsFactory::Units;
constexpr Units kMm = measures::qnUnitsFactory::Millimeters;
constexpr Units kInch = measures::qnUnitsFactory::Inches;

// The codes of the thrown error and of its causes, outermost first; empty
// when the call returns normally.
template <typename F> std::vector<int> ErrorCodes(F&& call)
{
    try
    {
        call();
    }
    catch (const misc::qnException& e)
    {
        std::vector<int> codes{e.GetCode()};
        for (const misc::qnException::ChainEntry& entry : e.GetChain())
            codes.push_back(entry.first);
        return codes;
    }
    return {};
}

inline cadcam::qnHolderDefinition<double> HolderFromPoints(std::initializer_list<P2> points, Units units = kMm)
{
    const std::vector<P2> p(points);
    cadcam::qnHolderDefinition<double> holder(units);
    cadcam::MakeHolderFromPoints(holder, p.data(), p.size(), units);
    return holder;
}

inline cadcam::qnArborDefinition<double> ArborFromPoints(std::initializer_list<P2> points, Units units = kMm)
{
    const std::vector<P2> p(points);
    cadcam::qnArborDefinition<double> arbor(units);
    cadcam::MakeArborFromPoints(arbor, p.data(), p.size(), units);
    return arbor;
}

inline cadcam::qnArborDefinition<double> CylinderArbor(double diameter, double height, Units units = kMm)
{
    cadcam::qnArborDefinition<double> arbor(units);
    cadcam::MakeCylinderArbor(arbor, diameter, height, units);
    return arbor;
}

inline cadcam::qnHolderDefinition<double> CylinderHolder(double diameter, double height, Units units = kMm)
{
    cadcam::qnHolderDefinition<double> holder(units);
    cadcam::MakeCylinderHolder(holder, diameter, height, units);
    return holder;
}

// Start and end point of every member, in order.
inline std::vector<std::pair<P2, P2>> Pieces(const cadcam::qn2dContour<double>& contour)
{
    std::vector<std::pair<P2, P2>> pieces;
    for (const auto& g : contour)
        pieces.emplace_back(g->GetStartPoint(), g->GetEndPoint());
    return pieces;
}
} // namespace tooltest
