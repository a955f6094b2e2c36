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
    const float interleavedSpacing = float(step) * y.spacing;
    const float interleavedOrigin = y.origin + float(offset) * y.spacing;
    if (!swapped)
    {
        rowCount = x.count;
        columnCount = interleavedCount;
        rowSpacing = x.spacing;
        columnSpacing = interleavedSpacing;
        rowOrigin = x.origin;
        columnOrigin = interleavedOrigin;
    }
    else
    {
        rowCount = interleavedCount;
        columnCount = x.count;
        rowSpacing = interleavedSpacing;
        columnSpacing = x.spacing;
        rowOrigin = interleavedOrigin;
        columnOrigin = x.origin;
    }
    elementStride = x.count;
    rowInverseSpacing = 1.0f / rowSpacing;
    columnInverseSpacing = 1.0f / columnSpacing;
    zOrigin = field.GetBaseHeight();
    elements = field.GetElements().data();
}
} // namespace Ardeval
