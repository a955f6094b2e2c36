#pragma once
// The direction in which the swept volume of a moving shape faces a point,
// at the parameter where the shape comes closest, and the touching point of
// the shape (both in world coordinates). For a shape moving along its own
// surface that is the envelope normal, perpendicular to the velocity v of the
// nearest point. Results: 2 at an end of the motion (am_ende), 0 the shape's
// own normal (already perpendicular to v, or v zero), 3 the envelope normal
// or a fallback. The normal has unit length whenever the shape normal has
// (a bare rim answered alone has none): where the preferred direction cannot
// orient it (vorzugsrichtung may be zero) the shape normal serves.
#include "sweepdist/SweepDist/Lage.h"
#include "sweepdist/SweepDist/Werkzeug.h"

namespace SweepDist
{
int kontakt_normale(const double* vorzugsrichtung, const Lage& lage, const Fusspunkt& fusspunkt,
                    const double* v, bool am_ende, double* normale_out, double* punkt_out);
} // namespace SweepDist
