#pragma once
// Every approximation class of the revolved tool kinds.
#include "toolapprox/qnBarrelMillApproximations.h"
#include "toolapprox/qnBasicMillApproximations.h"
#include "toolapprox/qnDrillingToolApproximations.h"
#include "toolapprox/qnGenericRevolvedApproximation.h"
#include "toolapprox/qnPointedToolApproximations.h"
#include "toolapprox/qnRadiusMillApproximations.h"
#include "toolapprox/qnTaperSlotMillApproximations.h"
#include "toolapprox/qnTaperedCornerMillApproximations.h"
