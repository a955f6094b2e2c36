#pragma once
// Every approximation class of the revolved tool kinds.
#include "toolapprox/qnBasicMillApproximations.h"
