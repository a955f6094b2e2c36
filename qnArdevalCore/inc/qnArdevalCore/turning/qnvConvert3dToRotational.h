#pragma once
// From milling to turning: whether a three-direction stock is a body of
// revolution about a turning axis (0 X, 1 Y, 2 Z; the coordinate axis
// through the origin), and the conversion of its material into the
// rotational field. The stock is read through dexel-field views whose first
// grid axis runs along the turning axis; it is only read, never written.
#include <qnArdevalCore/stock/qnvDexelFieldView.h>

namespace Ardeval
{
class qnvExtFieldWorkpiece;
class qnvTDexelField1d;

// The plain view of the rotational test for an axis (nails along axis + 2,
// grid (axis, axis + 1)) and the transposed one (nails along axis + 1, grid
// (axis, axis + 2)). Another axis throws misc::qnException "Unknown turning
// axis in IsRotational!".
qnvDexelFieldView CreateRotationalTestView(qnvExtFieldWorkpiece& stock, int axis);
qnvTransposedDexelFieldView CreateRotationalTestTransposedView(qnvExtFieldWorkpiece& stock, int axis);

// The per-view test on both views with the stock's tolerance; only the
// plain view's answer counts, the transposed view is tested for its log
// lines. An empty stock is not rotational.
bool IsRotational(qnvExtFieldWorkpiece& stock, int axis);

struct qnvConvert3dToRotational
{
    // Every layer of a nail (its elements paired from the outside in) has
    // both ends at one radius, keeps it from nail to nail of its row, is met
    // by consecutive nails and first and last about its radius away from the
    // axis; errors against the budget "RotationalFailingNails" x the cells.
    // Returns as soon as the budget is exceeded.
    static bool IsRotational(const qnvDexelFieldView& view, float tolerance);
    static bool IsRotational(const qnvTransposedDexelFieldView& view, float tolerance);
};
} // namespace Ardeval
