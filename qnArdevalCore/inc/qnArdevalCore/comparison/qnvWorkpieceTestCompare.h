#pragma once
// Diagnostic comparison of two stocks of the same model, field by field and
// nail by nail, with tolerances. Compare stops at the first difference beyond
// tolerance and explains it; CompareDraw walks every nail of a three-direction
// stock (or its rotational field while the turning spindle is on), draws the
// differences into the debug group "StockCompare" (layer 3) and counts them.
// Single-threaded; texts are built only where something differs.
#include <qnArdevalCore/comparison/qnvStockCompareTypes.h>
#include <qnArdevalCore/comparison/qnvTestCompareResult.h>
#include <qnArdevalCore/stock/qnFieldCoordinateScaling.h>

#include <cstdint>

namespace Ardeval
{
class qnvWorkpiece;
class qnvFieldWorkpiece;
class qnvExtFieldWorkpiece;
class qnvListSurface;
class qnvSurfaceElementList;
class qnvRotationalField;
class qnvTDexelField1d;
class qnvDebugDrawGroup;
struct qnvSurfaceElement;

namespace qnvWorkpieceTestCompare
{
using Result = qnvTestCompare::Result;
using Settings = ArdevalUtil::DebugCompareStockSettings;
using Scaling = ArdevalUtil::qnFieldCoordinateScaling;

// The nails of one direction that differ within and beyond tolerance.
struct DifferenceCount
{
    std::uint64_t withinTolerance = 0;
    std::uint64_t beyondTolerance = 0;
};

float ComputeAbsoluteTolerance(const qnvWorkpiece& stock, const Settings& settings);
// The settings with the absolute tolerance of the stock.
Settings WithAbsoluteTolerance(const qnvWorkpiece& stock, const Settings& settings);
Result CompareScalings(const Scaling& a, const Scaling& b);
Result CompareGrids(const Scaling& ax, const Scaling& ay, const Scaling& bx, const Scaling& by);
Result CompareNailGrids(const qnvWorkpiece& a, const qnvWorkpiece& b);
// Settings with the absolute tolerance already set.
Result CompareSurfaceElements(const qnvSurfaceElement& a, const qnvSurfaceElement& b, const Settings& settings);
Result CompareNails(const qnvSurfaceElementList& a, const qnvSurfaceElementList& b, const Settings& settings);
Result CompareListSurfaces(const qnvListSurface& a, const qnvListSurface& b, const Settings& settings);
Result Compare3AxisModel(const qnvFieldWorkpiece& a, const qnvFieldWorkpiece& b, const Settings& settings);
Result Compare5AxisModel(const qnvExtFieldWorkpiece& a, const qnvExtFieldWorkpiece& b, const Settings& settings);
// Never throws for differences; the stock accessors' exceptions pass.
Result Compare(const qnvWorkpiece& a, const qnvWorkpiece& b, const Settings& settings);

// Throws misc::qnException for stocks of different kinds, a 3-axis stock,
// different turning spindle states and a rotational field on one side only.
Result CompareDraw(const qnvWorkpiece& a, const qnvWorkpiece& b, const Settings& settings);
[[noreturn]] void CompareDraw3AxisModel(const qnvFieldWorkpiece& a, const qnvFieldWorkpiece& b,
                                        const Settings& settings);
// counts: X, Y, Z (may be null).
Result CompareDraw5AxisModel(const qnvExtFieldWorkpiece& a, const qnvExtFieldWorkpiece& b, const Settings& settings,
                             DifferenceCount* counts = nullptr);
// Settings with the absolute tolerance set; counts: ortho, parallel (may be null).
Result CompareDrawRotationalModel(const qnvRotationalField& a, const qnvRotationalField& b, const Settings& settings,
                                  DifferenceCount* counts = nullptr);
void CompareDrawOrthoNails(const qnvTDexelField1d& a, const qnvTDexelField1d& b, const Settings& settings,
                           qnvDebugDrawGroup& group, Result& result, DifferenceCount& count);
void CompareDrawParallelNails(const qnvTDexelField1d& a, const qnvTDexelField1d& b, const Settings& settings,
                              qnvDebugDrawGroup& group, Result& result, DifferenceCount& count);
} // namespace qnvWorkpieceTestCompare
} // namespace Ardeval
