#pragma once
// The grid of one three-axis intersector in one scan orientation, as its
// writers see it: rows and, along each row, columns (the nails of the row).
// Not swapped: row a is the field's X index a and column k the interleaved
// Y index k (field row step x k + offset); swapped: the reverse. The
// interleaved axis has every step-th field row from offset on. Spacings and
// origins are the field's own: row a lies at the field index
// rowStep x a + rowOffset times rowSpacing plus rowOrigin, column k likewise
// (the other axis has step 1 and offset 0), so that every interleaving
// computes a nail's coordinate, and decides which nails a range holds,
// exactly as the single structure does. Element (X, Y) of the field sits at
// X + elementStride x Y.
//
// A scanner also carries what its writers stamp with, the nail groups they
// mark, the nail callback caller they report through (a do-nothing callback
// until a request hands over its own), its changed flag and two counters
// (nails visited, nails changed). It points into the workpiece and its
// intersection structure, which must outlive it.
//
// A division's rows along X (the swapped orientation) keep block maxima:
// per block of 32 nails of a field row (field columns 32 b ..), a height no
// nail of the block is above, valid while the row's serial is the height
// field's (qnvHeightField2d::TakeHeightBounds). The cut only lowers, so a
// bound stays valid through every cut; a block a cutting row visits whole
// is bounded by the highest height the row gives over it, one that rows
// visit in parts by the highest of the parts once they cover it. The other
// scanner reads the same bounds across the rows.
#include "SolidIntersection/FaceScanning/qnvSINailBlockMaxima.h"
#include "SolidIntersection/Intersectors/qnvNailCallback.h"
#include "SolidIntersection/Intersectors/qnvSolidIntersectorInterface.h"

#include <qnArdevalCore/stock/FieldInterleaving.h>

#include <climits>
#include <cstdint>

namespace Ardeval
{
class qnvFieldWorkpiece;
class qnvHeightField2d;
struct qnvSurfaceElement;
struct HeightGroup;
template <typename Group> class qnvNailGroupField2d;

// Inclusive row and column (nail) limits of a scan and the orientation they
// were built for; the writers read only the nail limits.
struct NailWindow
{
    std::int32_t firstRow = INT_MIN;
    std::int32_t lastRow = INT_MAX;
    std::int32_t firstNail = INT_MIN;
    std::int32_t lastNail = INT_MAX;
    bool swapped = false;
};

struct FieldScanner
{
    FieldScanner() = default;
    // With maxima, the swapped scanner lays them out for its rows.
    FieldScanner(qnvFieldWorkpiece& workpiece, const FieldInterleaving& interleaving,
                 qnvNailGroupField2d<HeightGroup>* groups, bool swapped, NailBlockMaxima* maxima = nullptr);

    std::int32_t rowCount = 0;
    std::int32_t columnCount = 0;
    std::int32_t elementStride = 0;
    float rowSpacing = 0.0f;
    float columnSpacing = 0.0f;
    float rowInverseSpacing = 0.0f;
    float columnInverseSpacing = 0.0f;
    float rowOrigin = 0.0f;
    float columnOrigin = 0.0f;
    float zOrigin = 0.0f;
    std::int32_t rowStep = 1;
    std::int32_t rowOffset = 0;
    std::int32_t columnStep = 1;
    std::int32_t columnOffset = 0;
    bool changed = false;
    std::int32_t step = 1;
    std::int32_t offset = 0;
    qnvSurfaceElement* elements = nullptr;
    MoveStampInfo stamp;
    qnvNailGroupField2d<HeightGroup>* nailGroups = nullptr;
    qnvNailCallbackCaller caller;
    // False when the caller's target is known to ignore every report (set
    // with the caller for each move), so the writers skip the calls.
    bool reportsNails = true;
    std::int32_t visitedNails = 0;
    std::int32_t changedNails = 0;
    // The field and the division's block maxima of swapped rows (null: none).
    const qnvHeightField2d* heights = nullptr;
    NailBlockMaxima* blockMaxima = nullptr;
    // The same maxima read across the rows by the scanner that is not
    // swapped: its column k is their row k (null: none).
    NailBlockMaxima* rowMaxima = nullptr;
};
} // namespace Ardeval
