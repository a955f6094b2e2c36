#include "SolidIntersection/FaceScanning/qnvSIFieldScanner.h"

#include <qnArdevalCore/stock/qnvFieldWorkpiece.h>

namespace Ardeval
{
FieldScanner::FieldScanner(qnvFieldWorkpiece& workpiece, const FieldInterleaving& interleaving,
                           qnvNailGroupField2d<HeightGroup>* groups, bool swapped)
    : step(interleaving.divisionCount), offset(interleaving.divisionNumber), nailGroups(groups)
{
    qnvHeightField2d& field = workpiece.GetHeightField();
    const ArdevalUtil::qnFieldCoordinateScaling& x = field.GetScalingX();
    const ArdevalUtil::qnFieldCoordinateScaling& y = field.GetScalingY();
    const std::int32_t interleavedCount = y.count / step + (offset < y.count % step ? 1 : 0);
    if (!swapped)
    {
        rowCount = x.count;
        columnCount = interleavedCount;
        rowSpacing = x.spacing;
        columnSpacing = y.spacing;
        rowOrigin = x.origin;
        columnOrigin = y.origin;
        columnStep = step;
        columnOffset = offset;
    }
    else
    {
        rowCount = interleavedCount;
        columnCount = x.count;
        rowSpacing = y.spacing;
        columnSpacing = x.spacing;
        rowOrigin = y.origin;
        columnOrigin = x.origin;
        rowStep = step;
        rowOffset = offset;
    }
    elementStride = x.count;
    rowInverseSpacing = 1.0f / rowSpacing;
    columnInverseSpacing = 1.0f / columnSpacing;
    zOrigin = field.GetBaseHeight();
    elements = field.GetElements().data();
}
} // namespace Ardeval
