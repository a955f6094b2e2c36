/*
 * Turns a three-axis dexel stock into the radial and axial nails of a rotational field.
 * UpdateRotationalField first tests whether the stock is a body of revolution. If so, or if full
 * conversion is switched off, it tries to copy just the nails through the axis; otherwise, or when
 * the grids do not line up, ConvertFully works through all the views. The checks and copies are
 * templates over a plain and a transposed view, so one routine serves both orientations. The
 * conversion state carries slice flags, ranges and progress between the steps.
 */
#include <qnArdevalCore/turning/qnvConvert3dToRotational.h>

#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/diagnostics/qnvEngineLog.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvIntervalContext.h>
#include <qnArdevalCore/turning/qnvRotationalField.h>

#include <misc/qnException.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

namespace Ardeval
{
namespace
{
void CheckTurningAxis(int axis)
{
    if (axis < 0 || axis > 2)
        throw misc::qnException(0, L"Unknown turning axis in IsRotational!");
}

// Counts deviations from concentric circles in each slice and accepts the stock while the total
// stays within a budget proportional to the grid size. The k-th outermost pair of elements on each
// nail is followed across the slice as one circle, whose reference radius is the one first seen.
template <class View> bool IsRotationalView(const View& view, float tolerance)
{
    const ArdevalUtil::qnFieldCoordinateScaling& s1 = view.first;
    const ArdevalUtil::qnFieldCoordinateScaling& s2 = view.second;
    // The tolerance is at least a thousandth of the extent across the nails, so a very small input
    // tolerance cannot reject a large stock by itself.
    const float tol = std::max(tolerance, 0.001f * s2.length);
    // The product of the counts is formed in 64 bits, since large grids could overflow an int.
    const std::int64_t cells = (static_cast<std::int64_t>(s2.count) + 1) * (static_cast<std::int64_t>(s1.count) + 1);
    const std::int64_t budget = static_cast<std::int64_t>(
        static_cast<float>(cells) * qnvEngineDebug::GetInstance()->m_RotationalFailingNails.value);
    const float twoSpacings = 2.0f * s2.spacing;
    std::int64_t errors = 0;
    bool sawMaterial = false;
    std::vector<float> radii;
    std::vector<int> lastNail;
    for (int i = 0; i < s1.count; ++i)
    {
        radii.clear();
        lastNail.clear();
        for (int j = 0; j < s2.count; ++j)
        {
            const qnvSurfaceElementList& nail = View::GetDexelListOrThrow(view, i, j);
            const std::size_t n = nail.size();
            if (n % 2 != 0)
            {
                // A nail with an odd number of elements has no complete pairs. It is skipped
                // without an error of its own, but the gap it leaves counts when the circle is met
                // again.
                QNV_DEBUG_LINE(L"Invalid element in dexelfield while in qnvConvert3dToRotational::IsRotational");
                continue;
            }
            if (n == 0)
                continue;
            sawMaterial = true;
            const float y = s2.origin + static_cast<float>(j) * s2.spacing;
            for (std::size_t k = 0; k < n / 2; ++k)
            {
                // Elements are paired from the outside inwards, and on a circle about the axis
                // both ends have the same radius. At y = 8, heights -6 and 6 both give 10.
                const float h1 = view.baseOffset + nail[k].height;
                const float h2 = view.baseOffset + nail[n - 1 - k].height;
                const float r1 = std::sqrt(h1 * h1 + y * y);
                const float r2 = std::sqrt(h2 * h2 + y * y);
                if (std::fabs(r1 - r2) > tol)
                    ++errors;
                if (k == radii.size())
                {
                    radii.push_back(r1);
                    lastNail.push_back(j);
                    // A circle should first appear on a nail close to its rim, where y is about as
                    // large as the radius. With radius 10, y = -7 and spacing 1 the distance is 3,
                    // more than two spacings, and adds 3 errors.
                    const float d = std::fabs(r1 - std::fabs(y));
                    if (d > twoSpacings)
                        errors += static_cast<std::int64_t>(d / s2.spacing);
                }
                else
                {
                    // Neighbouring nails that agree add 0. A mismatch on the next nail adds 1, and
                    // a matching radius after a step of 3 nails adds 2 for the nails missed.
                    errors += (j - lastNail[k]) - (std::fabs(r1 - radii[k]) <= tol ? 1 : 0);
                    lastNail[k] = j;
                }
            }
            if (errors > budget)
                return false;
        }
        // The same rim test for the side on which each circle was last seen, possible only once
        // the slice is finished.
        for (std::size_t k = 0; k < radii.size(); ++k)
        {
            const float d = std::fabs(radii[k] - std::fabs(s2.origin + static_cast<float>(lastNail[k]) * s2.spacing));
            if (d > twoSpacings)
                errors += static_cast<std::int64_t>(d / s2.spacing);
        }
        if (errors > budget)
            return false;
    }
    // A stock without any material is not reported as rotational.
    return sawMaterial;
}
// The primary template has no definition, so a view type without a specialisation fails to compile
// instead of getting a wrong orientation.
template <class View> struct ViewTraits;
template <> struct ViewTraits<qnvDexelFieldView>
{
    static constexpr bool kTransposed = false;
};
template <> struct ViewTraits<qnvTransposedDexelFieldView>
{
    static constexpr bool kTransposed = true;
};

// The element's values for a 1-D end, its normal in the view's frame.
template <class View> qnvVertexData ViewVertexData(const qnvSurfaceElement& element)
{
    qnvVertexData data = element.vertexData;
    // The transposed view exchanges the first two axes, so the normal has to follow: (a, b, c)
    // becomes (b, a, c).
    if (ViewTraits<View>::kTransposed)
        std::swap(data.normal[0], data.normal[1]);
    return data;
}

void MarkFieldChanged(qnvTDexelField1d& field)
{
    if (field.groupTable != nullptr)
        field.groupTable->MarkAllChanged();
}

// Whether every grid line of the stock's axis lies on a nail of the 1-D
// field: the same spacing and an origin whole spacings away, up to float
// rounding of the coordinates.
bool GridLinesOnFieldNails(const ArdevalUtil::qnFieldCoordinateScaling& stock,
                           const ArdevalUtil::qnFieldCoordinateScaling& field)
{
    const double s = field.spacing;
    const double far = std::max({std::fabs(double(stock.origin)), std::fabs(double(field.origin)),
                                 std::fabs(double(stock.origin) + double(stock.length))});
    // The slack is a thousandth of a spacing plus a few float rounding steps at the largest
    // coordinate, because coordinates far from zero are stored more coarsely.
    const double slack = 1e-3 * s + 8.0 * far * double(std::numeric_limits<float>::epsilon());
    // A small difference in spacing adds up along the grid, so it is multiplied by the count. With
    // 100 lines, a difference of 0.0001 drifts by 0.01, too much for a spacing of 1.
    if (std::fabs(double(stock.spacing) - s) * double(std::max(stock.count, 1)) > slack)
        return false;
    const double t = (double(stock.origin) - double(field.origin)) / s;
    // The origins must be a whole number of spacings apart. At spacing 0.5 an offset of 2.5 is 5
    // spacings and passes, while 2.6 leaves a remainder of 0.1 and fails.
    return std::fabs(t - std::round(t)) * s <= slack;
}

// Copies one nail per slice, the one nearest the axis, into the 1-D field. Intervals are added to
// what the nails already hold, so the caller clears them first for a fresh result. Throws when the
// view has no central nail and returns false, with the field untouched, when the grids do not line
// up.
template <class View> bool SimpleUpdateView(const View& view, qnvTDexelField1d& field)
{
    const int g = FindCentralNailIndex(view.second);
    const ArdevalUtil::qnFieldCoordinateScaling& s1 = view.first;
    const ArdevalUtil::qnFieldCoordinateScaling& sp = field.scaling;
    // Off the field's nails the nearest nail would take the material of
    // another place: the caller converts fully instead.
    if (!GridLinesOnFieldNails(s1, sp))
        return false;
    const qnvIntervalContext context;
    for (int i = 0; i < s1.count; ++i)
    {
        const qnvSurfaceElementList& nail = View::GetDexelListOrThrow(view, i, g);
        const float x = s1.origin + static_cast<float>(i) * s1.spacing;
        // Adding half a spacing before the floor rounds to the nearest nail. With spacing 0.5,
        // origin 0 and x = 1 the quotient is 2.5 and the index 2.
        const int l = static_cast<int>(std::floor((sp.spacing * 0.5f + x - sp.origin) / sp.spacing));
        if (l < 0)
            continue;
        qnvSurfaceElementList& target = field.GetNail(l);
        // Elements are taken in pairs as the start and end of an interval; a last one without a
        // partner is left out.
        for (std::size_t k = 0; k + 1 < nail.size(); k += 2)
        {
            // Heights move from the view's base offset to that of the field, so both ends describe
            // the same place as before.
            target.AddInterval(view.baseOffset + nail[k].height - field.baseOffset,
                               view.baseOffset + nail[k + 1].height - field.baseOffset,
                               ViewVertexData<View>(nail[k]), ViewVertexData<View>(nail[k + 1]), context);
        }
        // Clipping follows once all intervals of the slice are in, so that nothing just added
        // remains beyond the range of the field's policy.
        target.ClipToRange(field.policy.min, field.policy.max);
    }
    MarkFieldChanged(field);
    return true;
}
} // namespace

// True when zero lies on the grid or less than one spacing outside it. For a grid with at least
// one line this is the condition under which FindCentralNailIndex finds an index instead of
// throwing.
bool HasCentralNailLine(const ArdevalUtil::qnFieldCoordinateScaling& scaling)
{
    const float t = (0.0f - scaling.origin) / scaling.spacing;
    return t > -1.0f && t < static_cast<float>(scaling.count);
}

int FindCentralNailIndex(const ArdevalUtil::qnFieldCoordinateScaling& scaling)
{
    const float t = (0.0f - scaling.origin) / scaling.spacing;
    const double f = std::floor(static_cast<double>(t)), c = std::ceil(static_cast<double>(t));
    const auto valid = [&](double k) { return k >= 0.0 && k < static_cast<double>(scaling.count); };
    const auto distance = [&](double k) { return std::fabs(scaling.origin + static_cast<float>(k) * scaling.spacing); };
    if (valid(f) && valid(c))
        return static_cast<int>(distance(f) < distance(c) ? f : c);
    // With zero just before the first line or just after the last, one of the two candidates is
    // off the grid and the other is taken.
    if (valid(c))
        return static_cast<int>(c);
    if (valid(f))
        return static_cast<int>(f);
    throw misc::qnException(0, L"Cannot convert without central nail-line!");
}

// The plain test view takes the surface two steps on from the axis and the transposed one the
// surface one step on, counted modulo 3. For axis 2 these are surfaces 1 and 0.
qnvDexelFieldView CreateRotationalTestView(qnvExtFieldWorkpiece& stock, int axis)
{
    CheckTurningAxis(axis);
    return qnvDexelFieldView::Create(stock.GetSurface((axis + 2) % 3));
}

qnvTransposedDexelFieldView CreateRotationalTestTransposedView(qnvExtFieldWorkpiece& stock, int axis)
{
    CheckTurningAxis(axis);
    return qnvTransposedDexelFieldView::Create(stock.GetSurface((axis + 1) % 3));
}

bool IsRotational(qnvExtFieldWorkpiece& stock, int axis)
{
    const qnvDexelFieldView plain = CreateRotationalTestView(stock, axis);
    const qnvTransposedDexelFieldView transposed = CreateRotationalTestTransposedView(stock, axis);
    const float tolerance = stock.GetTolerance();
    const bool result = qnvConvert3dToRotational::IsRotational(plain, tolerance);
    // For its log lines only: a stock rotational in one view is taken as it is.
    qnvConvert3dToRotational::IsRotational(transposed, tolerance);
    return result;
}

bool qnvConvert3dToRotational::IsRotational(const qnvDexelFieldView& view, float tolerance)
{
    return IsRotationalView(view, tolerance);
}

bool qnvConvert3dToRotational::IsRotational(const qnvTransposedDexelFieldView& view, float tolerance)
{
    return IsRotationalView(view, tolerance);
}

bool qnvConvert3dToRotational::SimpleUpdate(const qnvDexelFieldView& view, qnvTDexelField1d& field)
{
    return SimpleUpdateView(view, field);
}

bool qnvConvert3dToRotational::SimpleUpdate(const qnvTransposedDexelFieldView& view, qnvTDexelField1d& field)
{
    return SimpleUpdateView(view, field);
}
} // namespace Ardeval

namespace Ardeval
{
qnvRotationalConversionViews qnvRotationalConversionViews::Create(qnvExtFieldWorkpiece& stock, int axis)
{
    CheckTurningAxis(axis);
    qnvListSurface& first = stock.GetSurface((axis + 2) % 3);
    qnvListSurface& second = stock.GetSurface((axis + 1) % 3);
    qnvListSurface& parallel = stock.GetSurface(axis);
    // The views are listed in the member order of the struct, so a change of order there has to be
    // repeated here.
    return {qnvDexelFieldView::Create(first),           qnvDexelFieldView::Create(second),
            qnvTransposedDexelFieldView::Create(second), qnvTransposedDexelFieldView::Create(first),
            qnvDexelFieldView::Create(parallel),         qnvTransposedDexelFieldView::Create(parallel)};
}

// Prepares a conversion of the entire stock: all slices are flagged and one range covers all
// finite float values. Each flag list is sized by the view that ConvertFully later passes along
// with it.
qnvRotationalConversionState qnvRotationalConversionState::WholeStock(const qnvRotationalConversionViews& views)
{
    qnvRotationalConversionState state;
    state.orthoFirstSliceFlags.assign(static_cast<std::size_t>(views.orthoFirstView.first.count), true);
    state.orthoSecondSliceFlags.assign(static_cast<std::size_t>(views.orthoSecondSwappedView.first.count), true);
    state.ranges.push_back(RangeF(-3.4028235e38f, 3.4028235e38f));
    return state;
}

// Returns true when the nails near the axis could be copied directly and false after a full
// conversion.
bool qnvConvert3dToRotational::UpdateRotationalField(qnvExtFieldWorkpiece& stock, int axis,
                                                     qnvRotationalField& field,
                                                     qnvRotationalConversionState& state)
{
    const qnvRotationalConversionViews v = qnvRotationalConversionViews::Create(stock, axis);
    const bool rotational = Ardeval::IsRotational(stock, axis) && HasCentralNailLine(v.orthoFirstView.second);
    // The direct copy creates no refined nails, so it is limited to a refine factor of 1. With
    // m_FullRotationalConversion off it is tried even for a stock that failed the rotational test.
    if ((rotational || !qnvEngineDebug::GetInstance()->m_FullRotationalConversion.value) && state.refineFactor == 1)
    {
        field.ClearNails();
        // Radial nails come from a view across the axis and axial nails from the parallel one. The
        // second copy runs only if the first succeeded, and both must succeed to avoid the full
        // conversion.
        if (SimpleUpdate(v.orthoFirstView, *field.radialNails) &&
            SimpleUpdate(v.parallelSwappedView, *field.axialNails))
            return true;
    }
    ConvertFully(v, state, field);
    return false;
}

// Both orthogonal passes write to the radial nails, each leading with the other direction's view,
// and share emptiedRows and progress. The reconstruction from the parallel view comes last and
// receives the whole field, including the radial nails those passes have filled.
void qnvConvert3dToRotational::ConvertFully(const qnvRotationalConversionViews& v,
                                            qnvRotationalConversionState& state, qnvRotationalField& field)
{
    UnifyRotational_With_OrthoDexels(state.orthoFirstSliceFlags, state.emptiedRows, v.orthoFirstView,
                                     v.orthoSecondView, *field.radialNails, state.progress);
    UnifyRotational_With_OrthoDexels(state.orthoSecondSliceFlags, state.emptiedRows, v.orthoSecondSwappedView,
                                     v.orthoFirstSwappedView, *field.radialNails, state.progress);
    Reconstruct_ParallelDexels(state.ranges, state.reconstructionStore, v.parallelView, v.orthoFirstView,
                               v.orthoSecondView, field, state.refineFactor, state.conversionPoints, state.progress);
}
} // namespace Ardeval
