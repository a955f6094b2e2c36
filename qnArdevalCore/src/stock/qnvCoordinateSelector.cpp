/*
 * Selects one of the axes x, y and z, held as index 0, 1 or 2, from an index or a unit vector;
 * other input throws, so a constructed selector has a valid index.
 */
#include <qnArdevalCore/stock/qnvCoordinateSelector.h>

#include <misc/qnException.h>

namespace Ardeval
{
qnvCoordinateSelector::qnvCoordinateSelector(std::uint32_t index) : coordIndex(index)
{
    if (index >= 3)
        throw misc::qnException(
            0, L"Cannot create qnvCoordinateSelector with invalid coordIndex! Must be either X, "
               L"Y or Z!");
}

qnvCoordinateSelector::qnvCoordinateSelector(float x, float y, float z) : coordIndex(0)
{
    const float squared = x * x + y * y + z * z;
    if (squared != 1.0f)
        throw misc::qnException(
            0, L"Cannot create qnvCoordinateSelector with invalid coordVector! Must be a unit "
               L"vector!");
    // The comparison is exact and signed: (0, -1, 0) passes the length test yet matches no branch
    // and throws.
    if (x == 1.0f)
        coordIndex = 0;
    else if (y == 1.0f)
        coordIndex = 1;
    else if (z == 1.0f)
        coordIndex = 2;
    else
        throw misc::qnException(
            0, L"Cannot create qnvCoordinateSelector with invalid coordVector!  Must be a unit "
               L"vector with only one component!");
}
} // namespace Ardeval
