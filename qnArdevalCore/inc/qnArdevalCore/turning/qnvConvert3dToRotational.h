#pragma once
// From milling to turning: whether a three-direction stock is a body of
// revolution about a turning axis (0 X, 1 Y, 2 Z; the coordinate axis
// through the origin), and the conversion of its material into the
// rotational field. The stock is read through dexel-field views whose first
// grid axis runs along the turning axis; it is only read, never written.
#include <qnArdevalCore/stock/qnvDexelFieldView.h>
#include <qnArdevalCore/turning/qnvCellPointPairing.h>
#include <qnArdevalCore/turning/qnvCollectedPoints.h>

#include <qnArdevalGeom/RangeF.h>

#include <cadcam/qnTPoint.h>

#include <cstdint>
#include <set>
#include <utility>
#include <vector>

class qnIProgressHandlerBase;

namespace Ardeval
{
class qnvExtFieldWorkpiece;
class qnvTDexelField1d;
class qnvRotationalField;

// The plain view of the rotational test for an axis (nails along axis + 2,
// grid (axis, axis + 1)) and the transposed one (nails along axis + 1, grid
// (axis, axis + 2)). Another axis throws misc::qnException "Unknown turning
// axis in IsRotational!".
qnvDexelFieldView CreateRotationalTestView(qnvExtFieldWorkpiece& stock, int axis);
qnvTransposedDexelFieldView CreateRotationalTestTransposedView(qnvExtFieldWorkpiece& stock, int axis);

// The larger of 0.001 x spacing and 1e-5 x the largest absolute corner
// coordinate of the box.
float ComputeFieldTolerance(const cadcam::qn3dBoundingBox<float>& box, float spacing);

// Whether c lies in the first of the ascending ranges whose end is >= c.
bool IsInChangedRanges(const std::vector<RangeF>& ranges, float c);
// The first range is (-3.4028235e38, 3.4028235e38).
bool IsWholeStock(const std::vector<RangeF>& ranges);

// The point collection's first-axis indices [first, last) of chunk m of 30:
// count / 30 each, the last chunk running to the end (so with fewer than 30
// indices the last chunk holds them all).
std::pair<int, int> CollectionChunkRange(int m, int count);

// -1 < (0 - origin) / spacing < count: a grid line lies within one spacing
// of the axis.
bool HasCentralNailLine(const ArdevalUtil::qnFieldCoordinateScaling& scaling);
// The valid one of floor and ceiling of (0 - origin) / spacing, of two the
// one nearer to the axis (the ceiling on ties); neither throws
// misc::qnException "Cannot convert without central nail-line!".
int FindCentralNailIndex(const ArdevalUtil::qnFieldCoordinateScaling& scaling);

// The per-view test on both views with the stock's tolerance; only the
// plain view's answer counts, the transposed view is tested for its log
// lines. An empty stock is not rotational.
bool IsRotational(qnvExtFieldWorkpiece& stock, int axis);

// One line of a stock surface's nails in a conversion plane: nail k of the
// row is the surface's cell (k, fixed) when the row runs along the surface's
// first grid axis, else (fixed, k). Read only; a cell outside the grid reads
// as no nail.
struct qnvConversionRow
{
    ArdevalUtil::qnFieldCoordinateScaling scaling;
    float baseOffset = 0.0f;
    int fixedIndex = 0;
    bool alongSurfaceFirst = true;
    const qnvListSurface* surface = nullptr;

    const qnvSurfaceElementList* Nail(int k) const;
    float Coordinate(int k) const { return scaling.origin + static_cast<float>(k) * scaling.spacing; }

    // The rows of a view along its first axis (fixed second index) and
    // along its second axis (fixed first index).
    static qnvConversionRow AlongFirst(const qnvDexelFieldView& view, int secondIndex);
    static qnvConversionRow AlongSecond(const qnvDexelFieldView& view, int firstIndex);
    static qnvConversionRow AlongFirst(const qnvTransposedDexelFieldView& view, int secondIndex);
    static qnvConversionRow AlongSecond(const qnvTransposedDexelFieldView& view, int firstIndex);
};

// How a normal search reads stored normals into the frame of its plane
// (component 0 along the axis on which the row is fixed, 1 along the row,
// 2 along the row's nails): row nails, then cross-row nails.
//   plain                (x, y, z)   (y, z, x)
//   transposed ortho     (y, x, z)   (x, z, y)
//   transposed parallel  (y, x, z)   (x, z, y)
// The two transposed readings differ only in where the caller takes the
// row's fixed coordinate from.
enum class qnvNormalReading
{
    Plain,
    TransposedOrtho,
    TransposedParallel
};

// A boundary link that ends at the searched element: the tangent meeting
// point (both 3e38 without one), the other end (along the row, along the
// nail) and its stored normal, and whether that end lies on a cross-row nail.
struct qnvNormalCandidate
{
    float intersection[2] = {3e38f, 3e38f};
    float linked[2] = {0.0f, 0.0f};
    float normal[3] = {0.0f, 0.0f, 0.0f};
    bool onCrossRow = false;
};

// One per row and thread, reused for every element of the row.
struct qnvNormalSearchContext
{
    qnvConversionRow row;
    qnvConversionRow crossRow;
    // The coordinate of the row's fixed index on its own axis.
    float fixedCoordinate = 0.0f;
    std::vector<qnvNormalCandidate> candidates;
    qnvCellPointQueue queue;
    // One cell diagonal.
    float distanceLimit = 0.0f;
    bool skipIntersections = false;
    float searchedAlongRow = 0.0f;
    float searchedAlongNail = 0.0f;
    float searchedNormal[3] = {0.0f, 0.0f, 0.0f};
    // Cells collected so far, for diagnostics.
    std::int64_t cellsCollected = 0;

    qnvNormalSearchContext() = default;
    qnvNormalSearchContext(const qnvConversionRow& row_, const qnvConversionRow& crossRow_, float fixedCoordinate_);
    // Another pair of rows; the containers keep their capacity.
    void SetRows(const qnvConversionRow& row_, const qnvConversionRow& crossRow_, float fixedCoordinate_);
};

struct qnvRotationalNormalResult
{
    float normal[3] = {0.0f, 0.0f, 0.0f};
    bool found = false;
    // In the plane's frame with the axial component 0.
    float point[3] = {0.0f, 0.0f, 0.0f};
    float radius = 0.0f;
    float nailCoordinate = 0.0f;
};

// The six views of a conversion for a turning axis a: A (nails along
// a + 2, grid (a, a + 1)) with its cross view A' (nails along a + 1, grid
// (a + 2, a)); B (A''s surface transposed, grid (a, a + 2)) with B' (A's
// surface transposed); P (nails along a, grid (a + 1, a + 2)) and P'.
struct qnvRotationalConversionViews
{
    qnvDexelFieldView orthoFirstView;
    qnvDexelFieldView orthoSecondView;
    qnvTransposedDexelFieldView orthoSecondSwappedView;
    qnvTransposedDexelFieldView orthoFirstSwappedView;
    qnvDexelFieldView parallelView;
    qnvTransposedDexelFieldView parallelSwappedView;

    // Another axis throws misc::qnException "Unknown turning axis in IsRotational!".
    static qnvRotationalConversionViews Create(qnvExtFieldWorkpiece& stock, int axis);
};

// What the caller keeps between updates: the changed rows of A and of B
// over their axial indices, the rows emptied during this update, the
// ascending changed axial ranges (first range (-3.4028235e38, 3.4028235e38)
// for the whole stock), the collected points and the debug points, the
// refine factor of the radial grid and the progress handler.
struct qnvRotationalConversionState
{
    std::vector<bool> orthoFirstSliceFlags;
    std::vector<bool> orthoSecondSliceFlags;
    std::set<int> emptiedRows;
    std::vector<RangeF> ranges;
    qnvCollectedPointMap reconstructionStore;
    std::vector<qnvCollectedPoint> conversionPoints;
    int refineFactor = 1;
    qnIProgressHandlerBase* progress = nullptr;

    // Every row and the whole stock changed.
    static qnvRotationalConversionState WholeStock(const qnvRotationalConversionViews& views);
};

// The values of an end the conversion makes from nothing: the deviation
// given, normal (0, 0, normalZ), stamp 0, no chunk, flag bytes 0, last word -1.
inline qnvVertexData MakeConversionEnd(float normalZ, std::int32_t deviation)
{
    qnvVertexData d;
    d.deviation = deviation;
    d.normal[0] = d.normal[1] = 0.0f;
    d.normal[2] = normalZ;
    d.stamp = 0;
    d.chunkId = -1;
    d.flag0 = d.flag1 = d.flag2 = 0;
    d.auxId = -1;
    return d;
}

struct qnvConvert3dToRotational
{
    // The full conversion: the unification of A and of B into the radial
    // nails, then the reconstruction of the axial nails from them.
    static void ConvertFully(const qnvRotationalConversionViews& views, qnvRotationalConversionState& state,
                             qnvRotationalField& field);
    // One update of the field from the stock: through the central plane
    // when the stock is rotational about the axis and has a central nail
    // line (or "FullRotationalConversion" is off) at refine factor 1, with
    // both fields emptied first; else the unification of A and of B and the
    // reconstruction of the axial nails. True when the central plane was
    // taken.
    static bool UpdateRotationalField(qnvExtFieldWorkpiece& stock, int axis, qnvRotationalField& field,
                                      qnvRotationalConversionState& state);

    // Refines the element at nail index a of the context's row into the
    // boundary point of its cross-section that is best by the criteria
    // (farther down or up the nail, nearer to or farther from the axis;
    // axisComponent names the frame component along the turning axis),
    // from the boundary links of the two or four cells next to it and the
    // meeting points of their tangents within one cell diagonal. No
    // criterion throws misc::qnException "Criterium for better normal
    // missing in qnvConvert3dToRotational::FindRotationalNormal!"; a zero
    // candidate normal qncadcamException 2189.
    // Rebuilds the radial nails as the volume the stock sweeps when turned:
    // rows whose bit is set in changedRows are emptied (once per update:
    // `emptied` remembers them), then every material interval of every
    // nail of such a row of the ortho view is turned into the radius range
    // its refined ends span and united into the row's radial nail; every row
    // gets the axis fill where the central nails hold the axis. The first
    // axis count must be the radial nails' count, else misc::qnException
    // "Dexelfield and rotational-field have different numbers of X-nails in
    // UnifyRotational_With_OrthoDexels!" before anything changes. Rows run
    // in parallel under "ParallelTurning"; a worker's exception is raised
    // again here, carrying its text, rows already done keep their material.
    static void UnifyRotational_With_OrthoDexels(const std::vector<bool>& changedRows, std::set<int>& emptied,
                                                 const qnvDexelFieldView& ortho, const qnvDexelFieldView& cross,
                                                 qnvTDexelField1d& radialNails, qnIProgressHandlerBase* progress);
    static void UnifyRotational_With_OrthoDexels(const std::vector<bool>& changedRows, std::set<int>& emptied,
                                                 const qnvTransposedDexelFieldView& ortho,
                                                 const qnvTransposedDexelFieldView& cross,
                                                 qnvTDexelField1d& radialNails, qnIProgressHandlerBase* progress);

    // Phase 1 of the axial nails' rebuild: every entry and exit of the
    // parallel view's nails whose nail coordinate lies in a changed axial
    // range (every one for the whole-stock range) is refined in both planes
    // through its nail and offered to the axial nails within diag of its
    // radius, in 30 chunks of the first axis with a map each, folded into
    // `map` in chunk order.
    static void CollectParallelPoints(const std::vector<RangeF>& ranges, const qnvDexelFieldView& p,
                                      const qnvDexelFieldView& a, const qnvDexelFieldView& aCross,
                                      const qnvTDexelField1d& radialNails, const qnvTDexelField1d& axialNails,
                                      float diag, qnvCollectedPointMap& map, qnIProgressHandlerBase* progress);
    // Rebuilds the axial nails over the cells touching a changed range from
    // the radial nails (both ends in material: the whole cell; one: the
    // crossing reconstructed from the cell's collected points and the radial
    // nails' elements near the nail's radius). A's first-axis or A''s
    // second-axis count other than the radial nails' throws
    // misc::qnException "Ortho-Dexelfield and rotational-field have
    // different numbers of X-nails in Reconstruct_ParallelDexels!" before
    // the map is touched. With "RotationalConversionView" debugPoints gets
    // every collected point.
    static void Reconstruct_ParallelDexels(const std::vector<RangeF>& ranges, qnvCollectedPointMap& map,
                                           const qnvDexelFieldView& p, const qnvDexelFieldView& a,
                                           const qnvDexelFieldView& aCross, qnvRotationalField& field,
                                           int refineFactor, std::vector<qnvCollectedPoint>& debugPoints,
                                           qnIProgressHandlerBase* progress);
    // Offers a refined point to the axial nails within diag of its radius
    // in its axial cell: the above slots of the nails at or below its
    // radius, the below slots of those above.
    static void DistributeCollectedPoint(qnvCollectedPointMap& map, const qnvCollectedPoint& point, bool exit,
                                         const ArdevalUtil::qnFieldCoordinateScaling& axialScaling,
                                         const ArdevalUtil::qnFieldCoordinateScaling& radialScaling, float diag);
    static void AppendOrthogonalPointsFor(float y, float x, bool exit, float diag, bool inside,
                                          const qnvSurfaceElementList& radialNail,
                                          const qnvTDexelField1d& radialNails, float tolR,
                                          qnvCollectedPoints& points);
    static void Match_Interpolate_Unify_CollectedPoints(float y, float xm, float xm1, float diag, bool exit,
                                                        const qnvCollectedPoints& points,
                                                        qnvSurfaceElementList& axialNail,
                                                        const qnvTDexelField1d& axialNails, float tolR);
    static qnvCollectedPoint InterpolateParallelPoints(const qnvCollectedPoint& p1, const qnvCollectedPoint& p2,
                                                       float y, bool entry, float tol);
    static void UnifyCollectedCrossing(float xc, const float (&normal)[2], const qnvVertexData& attributes, float xm,
                                       float xm1, bool exit, qnvSurfaceElementList& axialNail,
                                       const qnvTDexelField1d& axialNails);

    template <qnvNormalReading R>
    static void FindRotationalNormal(qnvRotationalNormalResult& result, int axisComponent,
                                     const qnvSurfaceElement& element, int a, qnvNormalSearchContext& context,
                                     bool lowerLimit, bool upperLimit, bool preferSmaller, bool preferGreater);
    // Appends the links of cell (row nails a, a + 1; cross-row nails i,
    // i + 1) that end at the searched element.
    template <qnvNormalReading R> static void CollectCellCandidates(qnvNormalSearchContext& context, int a, int i);
    // (n[axial], e . n) with e the radial unit of p, or n without its axial
    // component, normalised, at radius 0. axialIndex above 2 throws
    // qncadcamException 2250.
    static cadcam::qnTPoint2d<float> ProjectNormalToProfile(const cadcam::qnTPoint3d<float>& n, float radius,
                                                            const cadcam::qnTPoint3d<float>& p, int axialIndex);

    // Every layer of a nail (its elements paired from the outside in) has
    // both ends at one radius, keeps it from nail to nail of its row, is met
    // by consecutive nails and first and last about its radius away from the
    // axis; errors against the budget "RotationalFailingNails" x the cells.
    // Returns as soon as the budget is exceeded.
    static bool IsRotational(const qnvDexelFieldView& view, float tolerance);
    static bool IsRotational(const qnvTransposedDexelFieldView& view, float tolerance);

    // The central-plane update: the stock nail of the grid line nearest the
    // axis (FindCentralNailIndex of the view's second axis) at each position
    // of its first axis is taken as a diameter and united into the nearest
    // 1-D nail, which is then clipped to its full-nail extent. A nearest
    // index below 0 is skipped, one at or beyond the count throws the 1-D
    // field's range error. Through a transposed view normals arrive with
    // their first two components exchanged. Returns true when done.
    static bool SimpleUpdate(const qnvDexelFieldView& view, qnvTDexelField1d& field);
    static bool SimpleUpdate(const qnvTransposedDexelFieldView& view, qnvTDexelField1d& field);
};
} // namespace Ardeval
