#pragma once
// All 2D geometry kinds.
#include "cadcam/qn2dArc.h"
#include "cadcam/qn2dContour.h"
#include "cadcam/qn2dGeometry.h"
#include "cadcam/qn2dLine.h"
#include "cadcam/qn2dPoint.h"
#include "cadcam/qn2dPolyLine.h"
