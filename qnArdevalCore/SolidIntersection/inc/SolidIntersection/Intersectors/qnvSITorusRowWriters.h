#pragma once
// The row writers of the torus, beside the ball's and the flat shapes' (same
// lowering step, variants and failure): the lower half of the tube of the
// torus standing at a point (the ring of a junction cap) and the lower
// envelope of the torus on a sloped move, read from its profile table.
// Coordinates are the scan frame's: x the row coordinate of row a, y a
// nail's column coordinate; normals are not normalised.
//
// Ring: at horizontal distance rho from the axis, d = rho - Rc; the height
// is z - r for d < 0, z for d > r, else z - sqrt(r^2 - d^2); the normal
// points from the surface point to the nearest point of the tube-centre
// circle: ((dA / rho) Rc - dA, (dB / rho) Rc - dB, z - height). A nail on the
// axis (rho = 0, only when Rc = 0) gets the horizontal part (0, 0).
// Swept profile: along and across the move from its start, the profile pair
// around the across offset interpolated (extrapolated beyond the table's
// ends) on z0 + slope along; the normals interpolated the same way.
#include "SolidIntersection/FaceScanning/qnvSITorusRowRecords.h"
#include "SolidIntersection/Intersectors/qnvSIRowWriters.h"

namespace Ardeval
{
namespace SI
{
template <bool Swapped, bool BlockMaxima, bool ChainingOff>
void WriteRingRow(FieldScanner& scanner, TorusRingRecord& ring, std::int32_t a, float x, float lo, float hi,
                  const NailWindow& window);
template <bool Swapped, bool BlockMaxima, bool ChainingOff>
void WriteSweptProfileRow(FieldScanner& scanner, SweptProfileHeightFunction& side, std::int32_t a, float x,
                          float lo, float hi, const NailWindow& window);
} // namespace SI
} // namespace Ardeval
