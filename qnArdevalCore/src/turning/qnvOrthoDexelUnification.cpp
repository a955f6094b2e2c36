/*
 * Turns the dexels that stand across the x axis into the radial nails of a rotational field. Unify
 * empties the nails of changed rows and then calls UnifyRow for each grid row, which fills the
 * core around the axis and unites every material interval of the row as a range of radii. Several
 * dexel fields can feed the same nails: the caller passes one set of emptied rows through all
 * calls, so that a later call adds to the earlier result instead of wiping it.
 */
#include <qnArdevalCore/turning/qnvConvert3dToRotational.h>

#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/simulation/qnvMultipleMoveSimulation.h>
#include <qnArdevalCore/stock/qnvIntervalContext.h>
#include <qnArdevalCore/stock/qnvListSurface.h>
#include <qnArdevalCore/turning/qnvConversionRegion.h>
#include <qnArdevalCore/turning/qnvRotationalField.h>

#include <misc/qnException.h>

#include <algorithm>
#include <cmath>

namespace Ardeval
{
namespace
{
using P2 = cadcam::qnTPoint2d<float>;
using P3 = cadcam::qnTPoint3d<float>;

// Ties the view type to the way FindRotationalNormal reads its normals. The general template has
// no body, so a view without its own specialization does not compile.
template <class View> struct OrthoTraits;
template <> struct OrthoTraits<qnvDexelFieldView>
{
    static constexpr qnvNormalReading kReading = qnvNormalReading::Plain;
};
template <> struct OrthoTraits<qnvTransposedDexelFieldView>
{
    static constexpr qnvNormalReading kReading = qnvNormalReading::TransposedOrtho;
};

// Turns the profile normal of a range end to face along the radius (sign
// -1 inward at the lower end, 1 outward at the upper end): a component
// against it becomes 0, and without an axial part the normal is (0, sign).
void FaceAlongRadius(P2& n, float sign)
{
    // Written as a negated comparison so that a NaN also enters the branch. Example: (0.6, 0.8)
    // with sign -1 points outward at a lower end, becomes (0.6, 0) and is normalized to (1, 0).
    if (!(n.y * sign > 0.0f))
    {
        n.y = 0.0f;
        if (n.x == 0.0f || std::isnan(n.x))
        {
            n.x = 0.0f;
            n.y = sign;
        }
    }
    n.Normalize();
}

// One end of a radial range: its radius, point, 3-D normal and the stock
// element whose attributes it takes.
struct RangeEnd
{
    // The source points into the stock nail and is not owned, so that nail must stay unchanged
    // until the range has been added.
    float radius = 0.0f;
    P3 point;
    P3 normal;
    const qnvSurfaceElement* source = nullptr;
};

RangeEnd FromResult(const qnvRotationalNormalResult& r, const qnvSurfaceElement& source)
{
    return {r.radius, P3(r.point[0], r.point[1], r.point[2]), P3(r.normal[0], r.normal[1], r.normal[2]), &source};
}

// Radial nails keep the axial part of the profile normal in slot 0 and the radial part in slot 2.
// OrthogonalPoint reads them back in this layout when the axial nails are rebuilt.
qnvVertexData EndData(const qnvSurfaceElement& source, const P2& normal)
{
    qnvVertexData d = source.vertexData;
    d.normal[0] = normal.x;
    d.normal[1] = 0.0f;
    d.normal[2] = normal.y;
    return d;
}

// Unites the material of grid row g into radial nail g and writes to no other nail. Heights on the
// nail are relative to its base offset, hence the subtraction of u from each radius.
template <class View>
void UnifyRow(int g, const std::vector<bool>& changedRows, const View& ortho, const View& cross,
              qnvTDexelField1d& radialNails, float tolerance)
{
    constexpr qnvNormalReading R = OrthoTraits<View>::kReading;
    const ArdevalUtil::qnFieldCoordinateScaling& s2 = ortho.second;
    qnvNormalSearchContext context(qnvConversionRow::AlongSecond(ortho, g), qnvConversionRow::AlongFirst(cross, g),
                                   ortho.first.origin + static_cast<float>(g) * ortho.first.spacing);
    const qnvConversionRow& row = context.row;
    qnvSurfaceElementList& target = radialNails.GetNail(g);
    const float u = radialNails.baseOffset;
    const qnvIntervalContext unite(tolerance, 0.0f);

    // The axis fill: the grid lines beside the axis hold its plane.
    const float t = (0.0f - s2.origin) / s2.spacing;
    const int beside[2] = {static_cast<int>(std::floor(t)), static_cast<int>(std::ceil(t))};
    bool anyValid = false, allInside = true;
    for (int k : beside)
    {
        // A line outside the grid has no say; if both are outside, nothing is filled.
        if (k < 0 || k >= s2.count)
            continue;
        anyValid = true;
        const qnvSurfaceElementList* nail = row.Nail(k);
        if (nail == nullptr || !nail->IsInsideMaterial(0.0f - row.baseOffset))
            allInside = false;
    }
    // No grid line may run closer to the axis than half a spacing, so the nails alone would leave
    // a hole there. In the example the lines lie at -2 and 2, their ranges start at 2.0001 at the
    // lowest, and the fill reaches just that far.
    if (anyValid && allInside)
        target.AddInterval(0.0f - u, s2.spacing * 0.5f + 1e-4f - u, MakeConversionEnd(-1.0f, -1), MakeConversionEnd(1.0f, -1), unite);

    // The axis fill above is also done for unchanged rows; only the ranges below are limited to
    // changed ones. Rows past the end of the vector count as unchanged.
    if (g >= static_cast<int>(changedRows.size()) || !changedRows[static_cast<std::size_t>(g)])
        return;
    const float band = -s2.spacing * 0.5f;
    qnvRotationalNormalResult a, b;
    for (int j = 0; j < s2.count; ++j)
    {
        const qnvSurfaceElementList* nail = row.Nail(j);
        if (nail == nullptr)
            continue;
        const float y = s2.origin + static_cast<float>(j) * s2.spacing;
        // Elements come in pairs, entry then exit.
        for (std::size_t k = 0; k + 1 < nail->size(); k += 2)
        {
            const qnvSurfaceElement& entry = (*nail)[k];
            const qnvSurfaceElement& exit = (*nail)[k + 1];
            // Exactly one of the last two flags of each search is set, depending on the side of
            // the line half a spacing below the axis on which the end lies. The slack of 1e-6 lets
            // an end on that line count as below for the entry and as above for the exit.
            const bool entryBelow = row.baseOffset + entry.height <= band + 1e-6f;
            const bool exitAbove = row.baseOffset + exit.height >= band - 1e-6f;
            qnvConvert3dToRotational::FindRotationalNormal<R>(a, 0, entry, j, context, false, false, !entryBelow,
                                                              entryBelow);
            qnvConvert3dToRotational::FindRotationalNormal<R>(b, 0, exit, j, context, false, false, !exitAbove,
                                                              exitAbove);
            RangeEnd lower, upper;
            // The interval lies wholly above the axis, so the radius grows along the nail and the
            // entry is the inner end.
            if (a.point[2] >= -1e-6f)
            {
                lower = FromResult(a, entry);
                upper = FromResult(b, exit);
            }
            else if (b.point[2] <= 1e-6f)
            {
                // Wholly below the axis the radius shrinks along the nail, so entry and exit swap
                // roles.
                lower = FromResult(b, exit);
                upper = FromResult(a, entry);
            }
            else
            {
                // The nail passes its point nearest to the axis inside material.
                const float r = std::fabs(y) + 1e-4f;
                // The smallest radius is then the distance of the nail itself, and its normal
                // points at the axis. Example: y = 3 with ends at z = -4 and z = 1 has end radii 5
                // and 3.16, so the range runs from 3.0001 to 5 and takes its outer end from the
                // entry.
                lower = {r, P3(0.0f, r, 0.0f), P3(0.0f, -r, 0.0f), &entry};
                upper = a.radius > b.radius ? FromResult(a, entry) : FromResult(b, exit);
            }
            P2 nLower = qnvConvert3dToRotational::ProjectNormalToProfile(lower.normal, lower.radius, lower.point, 0);
            P2 nUpper = qnvConvert3dToRotational::ProjectNormalToProfile(upper.normal, upper.radius, upper.point, 0);
            // Lower ends must face inward and upper ends outward, otherwise the normals would
            // contradict the material between them.
            FaceAlongRadius(nLower, -1.0f);
            FaceAlongRadius(nUpper, 1.0f);
            target.AddInterval(lower.radius - u, upper.radius - u, EndData(*lower.source, nLower),
                               EndData(*upper.source, nUpper), unite);
        }
    }
}

template <class View>
void Unify(const std::vector<bool>& changedRows, std::set<int>& emptied, const View& ortho, const View& cross,
           qnvTDexelField1d& radialNails, qnIProgressHandlerBase* handler)
{
    // Row g of the dexel field and radial nail g stand at the same place on the axis, so the
    // counts must agree.
    const int count = ortho.first.count;
    if (count != radialNails.GetCount())
        throw misc::qnException(0, L"Dexelfield and rotational-field have different numbers of X-nails in "
                                   L"UnifyRotational_With_OrthoDexels!");
    // ComputeFieldTolerance uses just the largest absolute coordinate, so it does not matter which
    // axis goes into which slot of the box.
    cadcam::qn3dBoundingBox<float> box;
    box.min.Set(ortho.first.origin, ortho.second.origin, cross.first.origin);
    box.max.Set(ortho.first.origin + ortho.first.length, ortho.second.origin + ortho.second.length,
                cross.first.origin + cross.first.length);
    const float tolerance =
        ComputeFieldTolerance(box, std::max({ortho.first.spacing, ortho.second.spacing, cross.first.spacing}));
    qnvLoopProgress progress(handler, 10, count, 0);
    const int bits = std::min(count, static_cast<int>(changedRows.size()));
    // insert reports true just for the first call that sees the row, and then alone is the nail
    // cleared. This is done before the region starts, so the set is not changed while rows are
    // being worked on.
    for (int i = 0; i < bits; ++i)
    {
        if (changedRows[static_cast<std::size_t>(i)] && emptied.insert(i).second)
            radialNails.GetNail(i).clear();
    }
    RunConversionRegion(count, [&](int g) {
        progress.Update(g);
        UnifyRow(g, changedRows, ortho, cross, radialNails, tolerance);
    });
    progress.Finish();
    if (radialNails.groupTable != nullptr)
        radialNails.groupTable->MarkAllChanged();
}
} // namespace

// The second term follows the size of the coordinates, so the tolerance stays above float rounding
// far from the origin. Example: spacing 0.5 and largest coordinate 200 give max(0.0005, 0.002) =
// 0.002.
float ComputeFieldTolerance(const cadcam::qn3dBoundingBox<float>& box, float spacing)
{
    const float largest = std::max({std::fabs(box.min.x), std::fabs(box.min.y), std::fabs(box.min.z),
                                    std::fabs(box.max.x), std::fabs(box.max.y), std::fabs(box.max.z)});
    return std::max(0.001f * spacing, 1e-5f * largest);
}

// Both overloads run the same template; the view type selects how the normals are read.
void qnvConvert3dToRotational::UnifyRotational_With_OrthoDexels(const std::vector<bool>& changedRows,
                                                                std::set<int>& emptied,
                                                                const qnvDexelFieldView& ortho,
                                                                const qnvDexelFieldView& cross,
                                                                qnvTDexelField1d& radialNails,
                                                                qnIProgressHandlerBase* progress)
{
    Unify(changedRows, emptied, ortho, cross, radialNails, progress);
}

void qnvConvert3dToRotational::UnifyRotational_With_OrthoDexels(const std::vector<bool>& changedRows,
                                                                std::set<int>& emptied,
                                                                const qnvTransposedDexelFieldView& ortho,
                                                                const qnvTransposedDexelFieldView& cross,
                                                                qnvTDexelField1d& radialNails,
                                                                qnIProgressHandlerBase* progress)
{
    Unify(changedRows, emptied, ortho, cross, radialNails, progress);
}
} // namespace Ardeval
