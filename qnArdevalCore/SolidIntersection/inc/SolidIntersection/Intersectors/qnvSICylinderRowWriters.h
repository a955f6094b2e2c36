#pragma once
// The row writers of the flat-bottomed shapes, beside the ball's (same
// lowering step, variants and failure): a constant height with the normal
// (0, 0, 1) (the bottom disc), a plane A x + B y + C z = D with C >= 0 and the
// unnormalised normal (A, B, C) (the rectangle of a level move), and the
// surface one half of the bottom circle sweeps on a sloped move, with its
// normal evaluated only for nails that change. Coordinates are the scan
// frame's: x the row coordinate of row a, y a nail's column coordinate.
#include "SolidIntersection/Intersectors/qnvSIRowWriters.h"

namespace Ardeval
{
namespace SI
{
template <bool Swapped, bool BlockMaxima, bool ChainingOff>
void WriteFlatRow(FieldScanner& scanner, const float* z, std::int32_t a, float x, float lo, float hi,
                  const NailWindow& window);
// The flat at height z on the nails first..last of row a, within the
// window and the grid already (first <= last).
template <bool Swapped, bool BlockMaxima, bool ChainingOff>
void WriteFlatNails(FieldScanner& scanner, float z, std::int32_t a, std::int32_t first, std::int32_t last);
template <bool Swapped, bool BlockMaxima, bool ChainingOff>
void WritePlaneRow(FieldScanner& scanner, const qnvSIPlane& plane, std::int32_t a, float x, float lo,
                   float hi, const NailWindow& window);
// Leaves the last nail's perpendicular offset and half chord in the record.
template <bool Swapped, bool BlockMaxima, bool ChainingOff>
void WriteSweptSideRow(FieldScanner& scanner, CylinderSideRecord& side, std::int32_t a, float x, float lo,
                       float hi, const NailWindow& window);

// The normal at the record's last nail (scan frame, unnormalised):
// F (-sinE ux, -sinE uy, cosE) + G (uy, -ux, 0).
void ComputeSweptSideNormal(const CylinderSideRecord& side, float normal[3]);
} // namespace SI
} // namespace Ardeval
