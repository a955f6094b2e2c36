#pragma once
// The row axis of a dexel field as one thread of a parallel pass sees it:
// the full axis, the interleaving (division count s, division number o) and
// the scaling of the division's own rows. Local row i is field row i x s + o;
// the division has count / s rows, one more when o < count mod s, spaced
// s x spacing apart from origin + o x spacing. Row coordinates are computed
// from the field row in integers, then float(row) x spacing + origin, so they
// equal the field's own nail coordinates bit for bit.
#include <qnArdevalCore/stock/FieldInterleaving.h>
#include <qnArdevalCore/stock/qnFieldCoordinateScaling.h>

#include <cstdint>

namespace Ardeval
{
template <class TScaling> struct qnvFieldCoordinateInterleavedScaling
{
    TScaling scaling;
    FieldInterleaving interleaving;
    TScaling divisionScaling;

    // The whole axis as one division.
    qnvFieldCoordinateInterleavedScaling() = default;
    qnvFieldCoordinateInterleavedScaling(const TScaling& axis, const FieldInterleaving& division);

    std::int32_t GetFieldRow(std::int32_t localRow) const
    {
        return localRow * interleaving.divisionCount + interleaving.divisionNumber;
    }
    float GetRowCoordinate(std::int32_t localRow) const
    {
        return static_cast<float>(GetFieldRow(localRow)) * scaling.spacing + scaling.origin;
    }
};

extern template struct qnvFieldCoordinateInterleavedScaling<ArdevalUtil::qnFieldCoordinateScaling>;
} // namespace Ardeval
