// GetFloorIndex is defined inline in the header.
#include <qnArdevalCore/stock/qnFieldCoordinateScaling.h>
