// The surface sweepers over the intermediate field's four nail setters and
// the one-sided intersector's workpiece adapter.
#include "SolidIntersection/Intersectors/qnvOneSideSolidSweepers.h"
#include "SolidIntersection/Sweepers/internal/qnvSurfaceSweepersImpl.h"
#include "SolidIntersection/Sweepers/qnvTwoViewSurfaceSweepers.h"

namespace Ardeval
{
namespace SI
{
namespace Solid
{
// The # operator turns the arguments into text as written, so (1, 0) puts the digits 1 and 0 into
// the name. They must be plain digits, since a macro or constant would appear under its own name.
// The specializations stand before the instantiations below because C++ wants them declared ahead
// of a use that would instantiate the primary template.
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

#define QN_SURFACE_SWEEPERS(isLow, mirrored)                                                                 \
    template class qnvCylinderSurfaceSweeper<qnvFieldScanner<isLow, mirrored>>;                              \
    template class qnvRingSurfaceSweeper<qnvFieldScanner<isLow, mirrored>>;
// In MakeSurfacePair the first and last of these four serve solid type 1, the middle two serve
// type 2.
QN_SURFACE_SWEEPERS(1, 0)
QN_SURFACE_SWEEPERS(0, 1)
QN_SURFACE_SWEEPERS(1, 1)
QN_SURFACE_SWEEPERS(0, 0)
#undef QN_SURFACE_SWEEPERS
template class qnvProfileFiller<qnvFieldScanner<1, 0>>;
// Just the two unmirrored setters get a profile filler, which matches the scanners that
// CreateProfileFiller passes.
template class qnvProfileFiller<qnvFieldScanner<0, 0>>;
// The one-sided creators use the adapter with the cylinder and ring surface sweepers and build no
// profile filler on it.
template class qnvCylinderSurfaceSweeper<qnvAdapterScanner>;
template class qnvRingSurfaceSweeper<qnvAdapterScanner>;
} // namespace Solid
} // namespace SI
} // namespace Ardeval
