#pragma once
// The scanner type names of the surface sweepers' drawing error, for the
// intermediate field's four nail setters and the one-sided intersector's
// workpiece adapter. Included by every unit that instantiates surface
// sweepers, so all of them see the same specialisations.
#include "SolidIntersection/Intersectors/qnvOneSideSolidSweepers.h"
#include "SolidIntersection/Sweepers/internal/qnvSurfaceSweepersImpl.h"
#include "SolidIntersection/Sweepers/qnvTwoViewSurfaceSweepers.h"

namespace Ardeval
{
namespace SI
{
namespace Solid
{
#define QN_FIELD_SCANNER_NAME(isLow, mirrored)                                                               \
    template <> struct qnvScannerTypeName<qnvFieldScanner<isLow, mirrored>>                                  \
    {                                                                                                        \
        static constexpr const char* text =                                                                  \
            "class Ardeval::qnvTFieldCoordinateScanner_RangeAndBounding<"                                    \
            "class Ardeval::SI::qnvIntermediateDexelField::NailSetter<" #isLow "," #mirrored "> >";          \
    };
QN_FIELD_SCANNER_NAME(1, 0)
QN_FIELD_SCANNER_NAME(0, 1)
QN_FIELD_SCANNER_NAME(1, 1)
QN_FIELD_SCANNER_NAME(0, 0)
#undef QN_FIELD_SCANNER_NAME

template <> struct qnvScannerTypeName<qnvAdapterScanner>
{
    static constexpr const char* text =
        "class Ardeval::qnvTFieldCoordinateScanner_RangeAndBounding<class "
        "Ardeval::qnvTFieldWorkpiece_NailSetAdapter<class Ardeval::qnvTDimensionalContainer2d<class "
        "ArdevalUtil::qnFieldCoordinateScaling,class Ardeval::qnvFieldCoordinateInterleavedScaling<class "
        "ArdevalUtil::qnFieldCoordinateScaling> >,struct Ardeval::qnvSwappingPolicyXY<0> > >";
};
} // namespace Solid
} // namespace SI
} // namespace Ardeval
