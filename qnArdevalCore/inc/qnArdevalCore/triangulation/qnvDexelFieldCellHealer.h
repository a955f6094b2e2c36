#pragma once
// The cell healer of the three-direction stock. Its three nail fields are
// cut separately in float arithmetic, so at a grid point the nail along X
// may place the point in material while the nails along Y and Z do not,
// and a nail may end up with an odd number of points. The healer removes
// such contradictions over a box of cells (three half-open ranges X, Y, Z,
// clamped to the grids; the caller's ranges are not changed) with small
// edits to the nails, in place, through copy-on-write of shared nails:
// - HealCorners: at the grid planes just below and above every point of
//   every nail of the box, where the three nails through a corner disagree,
//   the nearest surface point of each disagreeing nail moves across the
//   corner by a relative 1e-6 (when it lies within its tolerance). Returns
//   whether every corner examined agreed or was healed; true at once while
//   the setting "Heal" is off.
// - HealNails: nails whose point count, parity or material length differs
//   from their neighbour's (every nail with "HealSafe" on) are walked plane
//   by plane and made to agree with the votes of the two crossing nails
//   (a sliver deleted, a point shifted by half a cell, a one-cell interval
//   inserted), thin crossing intervals removed, and every moved point
//   re-placed from its neighbours' tangents in two section planes. Does not
//   look at "Heal".
// Tolerances: a point no move made (stamp 3 or less) uses
// min(1e-4 magnitude, 0.4 s_min), any other min(0.4 s_min, 1e-4 max(M, L))
// (s_min the smallest spacing, M the largest absolute coordinate of the
// field, L its largest axis length); magnitude x 1e-4 not above 0 throws
// "Initial point tolerance must be bigger than 0 in
// qnvDexelFieldCellHealer::HealOn3Ortho::ComputeOptions!" before any change.
// A zero neighbour normal throws qncadcamException 2189 and a crossing nail
// the views cannot hold "Could not get dexel from dexelfield! Coordinates out
// of range!", the changes made so far staying.
//
// The passes take no lock: the stock's entry points hold its heal lock. They
// count into the process-wide heal statistics; "DebugHeal" draws the healed
// box into the debug-draw group "healing".
#include <qnArdevalCore/stock/qnvDexelFieldView.h>

#include <qnArdevalGeom/RangeI.h>

#include <array>
#include <cstdint>

namespace Ardeval
{
namespace qnvDexelFieldCellHealer
{
// Cell ranges X, Y, Z.
using CellRange = std::array<RangeI, 3>;

struct HealOptions
{
    float cutPointTolerance = 0.0f;
    float initialPointTolerance = 0.0f;
    std::uint8_t safe = 0;
};

namespace HealOn3Ortho
{
HealOptions ComputeOptions(const qnvDexelFieldView& viewZ, const qnvDexelFieldView& viewY,
                           const qnvDexelFieldView& viewX, float magnitude);
bool HealCorners(const CellRange& cells, const qnvDexelFieldView& viewZ, const qnvDexelFieldView& viewY,
                 const qnvDexelFieldView& viewX, float magnitude);
void HealNails(const CellRange& cells, const qnvDexelFieldView& viewZ, const qnvDexelFieldView& viewY,
               const qnvDexelFieldView& viewX, float magnitude);
} // namespace HealOn3Ortho

// For the tests: the nail pass reads each box's votes once and walks plane by
// plane only the nails they cannot pass (on by default); off, it walks every
// nail it visits. Counts of the nails passed by the votes and walked.
namespace Testing
{
struct BoxVoteCounts
{
    std::uint64_t passed = 0;
    std::uint64_t walked = 0;
};
void SetBoxVotes(bool on);
BoxVoteCounts GetBoxVoteCounts();
void ResetBoxVoteCounts();
} // namespace Testing

namespace Util
{
// A point of a neighbouring nail in a section plane: u across the walked
// nails, v along them, the normal's two components in the plane, and the
// element's attributes with the normal in the walked field's frame.
struct SectionPoint
{
    float u = 0.0f;
    float v = 0.0f;
    float nu = 0.0f;
    float nv = 0.0f;
    qnvVertexData attributes;
};

// The height (along v) at u between the two points, with the attributes of
// the nearer end; kind 0 an entry, 1 an exit (which end a tie keeps). False
// when u lies outside them.
bool InterpolateBetweenPoints(const SectionPoint& q1, const SectionPoint& q2, float u, int kind, float tolerance,
                              float& height, qnvVertexData& attributes);
// Where the two tangents meet, then interpolated towards the point beyond u.
bool IntersectTangents(const SectionPoint& p1, const SectionPoint& p2, float u, int kind, float tolerance,
                       float spacingAcross, float spacingAlong, float& height, qnvVertexData& attributes);
} // namespace Util
} // namespace qnvDexelFieldCellHealer

// The heal debug drawing: the nail box of the views' grid as twelve edges
// in the debug-draw group "healing", yellow after the corner pass, red after
// the nail pass.
void DrawHealedBox(const ArdevalUtil::qnFieldCoordinateScaling& x, const ArdevalUtil::qnFieldCoordinateScaling& y,
                   const ArdevalUtil::qnFieldCoordinateScaling& z, const std::array<RangeI, 3>& box,
                   bool secondMethod);
} // namespace Ardeval
