/*
 * Two process-wide tolerances, atomic so threads can read and set them concurrently.
 */
#include "collision/shapes/Accuracy.h"

#include <cfloat>

std::atomic<double> DT_RelError2{1e-6};
std::atomic<double> DT_TolError{DBL_EPSILON};
