/*
 * Compares two workpieces and draws the nails that differ into a shared debug draw group, while it
 * returns one merged Result. CompareDraw makes sure both have the same kind and lets a visitor
 * choose between the surfaces of the dexel field and, with the turning spindle on, the rotational
 * field. Both model comparisons check the grids before they touch the group, clear their layer and
 * then draw. For each nail that is not identical the drawing loops count it, set a colour by
 * severity, draw it and fold it into the result. Mismatched kinds or spindle states throw instead
 * of giving a Result.
 */
#include <qnArdevalCore/comparison/qnvWorkpieceTestCompare.h>

#include <qnArdevalCore/diagnostics/qnvDebugDrawGroup.h>
#include <qnArdevalCore/diagnostics/qnvEngineLog.h>
#include <qnArdevalCore/simulation/qnvTurningSpindleState.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvListSurface.h>
#include <qnArdevalCore/stock/qnvSurfaceElementList.h>
#include <qnArdevalCore/turning/qnvRotationalField.h>
#include <qnArdevalCore/turning/qnvUpdatedRotationalFieldInstance.h>

#include <cadcam/qnBoundingBox.h>
#include <misc/qnException.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace Ardeval
{
namespace qnvWorkpieceTestCompare
{
namespace
{
using P3 = cadcam::qnTPoint3d<float>;
// Both model comparisons draw on this layer and remove it first, so they replace each other's
// picture.
constexpr std::int32_t kLayer = 3;

[[noreturn]] void Throw(const char* operation, const wchar_t* text)
{
    throw misc::qnException(0, misc::MakeErrorMessage(operation, misc::qnstring(text)));
}

bool ShowDebugMessages() { return qnvEngineDebug::GetInstance()->m_ShowDebugMessages.value; }

// The result is identical only when every nail is, within tolerance only
// when no nail differs beyond it.
void Fold(Result& result, const Result& nail)
{
    // Leaves the result untouched, so a model whose nails are all identical keeps the state it had
    // after the grid check.
    if (nail.identical)
        return;
    if (nail.withinTolerance)
        result.AddWithinTolerance(misc::qnstring());
    else
        result.AddDifference(misc::qnstring());
}

// Has no case for identical nails; both drawing loops skip them before they call it.
void Count(DifferenceCount& count, const Result& nail)
{
    if (nail.withinTolerance)
        ++count.withinTolerance;
    else
        ++count.beyondTolerance;
}

// Yellow, small, within tolerance; red, large, beyond.
float SetSeverity(qnvDebugDrawGroup& group, const Result& nail, float small, float large)
{
    if (nail.withinTolerance)
    {
        // Colour and alpha stay set on the group, so lines, boxes and text added afterwards take
        // them too. The return value is the point size, which the group does not keep.
        group.SetColor(1.0f, 1.0f, 0.0f).SetAlpha(1.0f);
        return small;
    }
    group.SetColor(1.0f, 0.0f, 0.0f).SetAlpha(1.0f);
    return large;
}

// Returns false and leaves the output alone for a normal that is zero, nearly zero or NaN, so the
// caller must test the answer before it uses the vector.
bool Normalised(const float (&n)[3], P3& out)
{
    const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    if (!(length > 1e-6f))
        return false;
    out = P3(n[0] / length, n[1] / length, n[2] / length);
    return true;
}

// Local (first grid axis, second grid axis, along the nail) to world.
MATH::Frame<float> DirectionFrame(int direction)
{
    // A third of a turn about the diagonal (1,1,1): the first grid axis becomes world Y, the
    // second world Z and the nail direction world X. The local point (2,3,7) lands at (7,2,3).
    if (direction == 0)
        return MATH::Frame<float>(P3(0.0f, 0.0f, 0.0f), MATH::Quaternion<float>(0.5f, 0.5f, 0.5f, 0.5f));
    // Here the nail direction becomes world Y.
    if (direction == 1)
        return MATH::Frame<float>(P3(0.0f, 0.0f, 0.0f), MATH::Quaternion<float>(0.5f, -0.5f, -0.5f, -0.5f));
    return MATH::Frame<float>();
}

std::string CountText(std::size_t a, std::size_t b) { return std::to_string(a) + "!=" + std::to_string(b); }

// Walks the first surface's grid and reads the second at the same indices, so both must have been
// found to have equal grids. The settings must already carry the absolute tolerance. The frame set
// here stays on the group after the return.
void DrawSurface(const qnvListSurface& a, const qnvListSurface& b, int direction, const Settings& settings,
                 qnvDebugDrawGroup& group, Result& result, DifferenceCount& count)
{
    group.SetFrame(DirectionFrame(direction));
    const Scaling& su = a.GetScalingU();
    const Scaling& sv = a.GetScalingV();
    // The two thresholds decide what is worth drawing and have no effect on counts or result. With
    // spacings 0.5 and 1 and a smaller absolute tolerance, heights must be more than 0.0005 apart
    // to get a second point.
    const float heightThreshold = std::max(0.001f * std::min(su.spacing, sv.spacing), settings.absoluteTolerance);
    // Compared with a dot product, so a smaller value means a larger angle. The lower bound of
    // 0.01 radians, a cosine of about 0.99995, keeps nearly parallel normals from being drawn on
    // top of each other.
    const float normalThreshold = std::cos(std::max(settings.normalAngleTolerance, 0.01f));
    const float normalLength = std::max(su.spacing, sv.spacing);
    for (int i = 0; i < su.count; ++i)
        for (int j = 0; j < sv.count; ++j)
        {
            const qnvSurfaceElementList& na = *a.GetNail(i, j);
            const qnvSurfaceElementList& nb = *b.GetNail(i, j);
            const Result r = CompareNails(na, nb, settings);
            if (r.identical)
                continue;
            Count(count, r);
            // Grid position of the nail: with origin -10 and spacing 0.5, index 4 lies at -8.
            const float x = su.origin + float(i) * su.spacing;
            const float y = sv.origin + float(j) * sv.spacing;
            QNV_DEBUG_LINE(L"(" << i << L"," << j << L") - (" << x << L"," << y << L")" << r.message);
            // With equal counts the intersections can be paired by index, and each pair that
            // differs is drawn by itself.
            if (na.size() == nb.size())
            {
                for (std::size_t k = 0; k < na.size(); ++k)
                {
                    if (CompareSurfaceElements(na[k], nb[k], settings).identical)
                        continue;
                    const float h1 = a.GetBaseOffset() + na[k].height;
                    const float h2 = b.GetBaseOffset() + nb[k].height;
                    // The arguments are evaluated before AddPoint runs, so the colour is already
                    // set when the point is added. Severity comes from the whole nail: an
                    // intersection within tolerance is still drawn red if another one on the same
                    // nail is beyond it.
                    group.AddPoint(P3(x, y, h1), SetSeverity(group, r, 1.0f, 3.0f));
                    if (std::fabs(na[k].height - nb[k].height) > heightThreshold)
                    {
                        group.AddPoint(P3(x, y, h2), SetSeverity(group, r, 1.0f, 3.0f));
                        group.AddLine(P3(x, y, h1), P3(x, y, h2));
                    }
                    P3 ua, ub;
                    // Both lines are skipped if either normal has no direction; such a pair shows
                    // up by its point alone.
                    if (Normalised(na[k].vertexData.normal, ua) && Normalised(nb[k].vertexData.normal, ub) &&
                        ua.x * ub.x + ua.y * ub.y + ua.z * ub.z < normalThreshold)
                    {
                        group.AddLine(P3(x, y, h1), P3(x + ua.x * normalLength, y + ua.y * normalLength,
                                                       h1 + ua.z * normalLength));
                        group.AddLine(P3(x, y, h2), P3(x + ub.x * normalLength, y + ub.y * normalLength,
                                                       h2 + ub.z * normalLength));
                    }
                }
            }
            else
            {
                SetSeverity(group, r, 1.0f, 3.0f);
                // The counts differ, so at least one list has entries. Falling back to the second
                // when the first is empty makes front() and back() valid.
                const qnvSurfaceElementList& from = na.empty() ? nb : na;
                const float hA = a.GetBaseOffset() + from.front().height;
                const float hB = b.GetBaseOffset() + from.back().height;
                cadcam::qn3dBoundingBox<float> box;
                // The box covers one grid cell around the nail: at x = -8 with spacing 0.5 it runs
                // from -8.25 to -7.75. Sorting the two heights keeps min below max whichever comes
                // first.
                box.min = P3(x - su.spacing / 2, y - sv.spacing / 2, std::min(hA, hB));
                box.max = P3(x + su.spacing / 2, y + sv.spacing / 2, std::max(hA, hB));
                group.AddBoxEdges(box);
                // The label gives both counts, the first workpiece's first, such as "2!=4".
                group.AddText(CountText(na.size(), nb.size()), P3(x, y, hA));
            }
            Fold(result, r);
        }
}

// parallel: heights along x, positions along y; ortho the other way round.
void DrawField1d(const qnvTDexelField1d& a, const qnvTDexelField1d& b, const Settings& settings,
                 qnvDebugDrawGroup& group, Result& result, DifferenceCount& count, bool parallel)
{
    // Puts height and position on the right axes of the plane z = 0: height 7 at position 3
    // becomes (7,3,0) when parallel and (3,7,0) otherwise.
    const auto at = [parallel](float height, float position)
    { return parallel ? P3(height, position, 0.0f) : P3(position, height, 0.0f); };
    // Runs over the first field's nails and uses the index on the second, so the caller must have
    // made sure that the scalings match.
    for (std::int32_t i = 0; i < a.GetCount(); ++i)
    {
        const qnvSurfaceElementList& na = a.GetNail(i);
        const qnvSurfaceElementList& nb = b.GetNail(i);
        const Result r = CompareNails(na, nb, settings);
        if (r.identical)
            continue;
        Count(count, r);
        Fold(result, r);
        const float p = a.scaling.origin + float(i) * a.scaling.spacing;
        QNV_DEBUG_LINE(L"(" << i << L") - (" << p << L")" << r.message);
        if (na.size() == nb.size())
        {
            for (std::size_t k = 0; k < na.size(); ++k)
            {
                if (CompareSurfaceElements(na[k], nb[k], settings).identical)
                    continue;
                // Points are drawn at the first field's height; the second height and the normals
                // appear in the message text alone.
                const float size = SetSeverity(group, r, 3.0f, 5.0f);
                group.AddPoint(at(a.baseOffset + na[k].height, p), size);
            }
            continue;
        }
        SetSeverity(group, r, 3.0f, 5.0f);
        const qnvSurfaceElementList& from = na.empty() ? nb : na;
        const float hA = a.baseOffset + from.front().height;
        const float hB = b.baseOffset + from.back().height;
        const float half = a.scaling.spacing / 2;
        cadcam::qn3dBoundingBox<float> box;
        // Sorting the heights before they are placed keeps the corners in order for both axis
        // layouts. The box is flat, as both corners have z = 0.
        box.min = at(std::min(hA, hB), p - half);
        box.max = at(std::max(hA, hB), p + half);
        group.AddBoxEdges(box);
        group.AddText(CountText(na.size(), nb.size()), at(hA, p));
    }
}

// Second half of a double dispatch: Accept on the first workpiece selects the overload, and the
// second is cast to the same type. It holds references to the second workpiece and the settings,
// so it must not outlive them.
class Dispatcher final : public qnvWorkpieceConstVisitor
{
public:
    Dispatcher(const qnvWorkpiece& second, const Settings& settings) : m_second(second), m_settings(settings) {}

    void Visit(const qnvExtFieldWorkpiece& first) override
    {
        // The reference cast throws std::bad_cast on another type. CompareDraw rules that out
        // beforehand by comparing the kinds.
        const auto& second = dynamic_cast<const qnvExtFieldWorkpiece&>(m_second);
        const bool on = first.GetTurningSpindleState().IsOn();
        if (on != second.GetTurningSpindleState().IsOn())
            Throw("Ardeval::qnvWorkpieceTestCompare::CompareDraw::Dispatcher::Visit",
                  L"Different turning spindle states!");
        if (!on)
        {
            // Gets the plain settings, because the function derives the absolute tolerance itself.
            // The rotational comparison below does not, so there the tolerance is worked out from
            // the first workpiece before the call.
            result = CompareDraw5AxisModel(first, second, m_settings);
            return;
        }
        const bool hasA = first.GetRotationalFieldInstance().HasField();
        const bool hasB = second.GetRotationalFieldInstance().HasField();
        if (hasA != hasB)
            Throw("Ardeval::qnvWorkpieceTestCompare::CompareDraw::Dispatcher::Visit",
                  L"One turning field exists, the other not!");
        // With no rotational field on either side nothing is drawn, and the result keeps its
        // initial value.
        if (!hasA)
            return;
        result = CompareDrawRotationalModel(first.GetRotationalFieldInstance().GetField(),
                                            second.GetRotationalFieldInstance().GetField(),
                                            WithAbsoluteTolerance(first, m_settings));
    }
    void Visit(const qnvFieldWorkpiece& first) override
    {
        CompareDraw3AxisModel(first, dynamic_cast<const qnvFieldWorkpiece&>(m_second), m_settings);
    }

    // Filled by the Visit that Accept selects and read by CompareDraw afterwards.
    Result result{misc::qnstring()};

private:
    const qnvWorkpiece& m_second;
    const Settings& m_settings;
};

class IsThree final : public qnvWorkpieceConstVisitor
{
public:
    void Visit(const qnvExtFieldWorkpiece&) override { three = true; }
    void Visit(const qnvFieldWorkpiece&) override { three = false; }
    bool three = false;
};

bool IsThreeDirection(const qnvWorkpiece& stock)
{
    IsThree kind;
    stock.Accept(kind);
    return kind.three;
}
} // namespace

Result CompareDraw(const qnvWorkpiece& a, const qnvWorkpiece& b, const Settings& settings)
{
    // Has to come before the dispatch, whose casts depend on equal kinds.
    if (IsThreeDirection(a) != IsThreeDirection(b))
        Throw("Ardeval::qnvWorkpieceTestCompare::CompareDraw", L"Different workpiece-types!");
    Dispatcher dispatcher(b, settings);
    a.Accept(dispatcher);
    return dispatcher.result;
}

// Throws on each call, so CompareDraw ends in an exception for two height-field workpieces.
void CompareDraw3AxisModel(const qnvFieldWorkpiece&, const qnvFieldWorkpiece&, const Settings&)
{
    Throw("Ardeval::qnvWorkpieceTestCompare::CompareDraw3AxisModel", L"Comparison of 3axis Model not supported yet!");
}

Result CompareDraw5AxisModel(const qnvExtFieldWorkpiece& a, const qnvExtFieldWorkpiece& b, const Settings& settings,
                             DifferenceCount* counts)
{
    const Settings withTolerance = WithAbsoluteTolerance(a, settings);
    // A failed grid check returns here, before the group is fetched, and so leaves an earlier
    // drawing in place. The identical result is then the starting point into which the nails are
    // folded.
    Result result = CompareNailGrids(a, b);
    if (!result.identical)
        return result;
    // The second stock's nails exist at the first one's indices only when
    // both have the same directions and grids.
    if (a.IsAllDirections() != b.IsAllDirections())
        return Result(L"One workpiece is 3ortho, other has only one dexel-field!");
    // With a single dexel field only surface 2 is compared; otherwise all three are.
    const int first = a.IsAllDirections() ? 0 : 2;
    for (int d = first; d < 3; ++d)
    {
        const qnvListSurface& sa = a.GetSurface(d);
        const qnvListSurface& sb = b.GetSurface(d);
        const Result grids = CompareGrids(sa.GetScalingU(), sa.GetScalingV(), sb.GetScalingU(), sb.GetScalingV());
        if (!grids.identical)
            return Result(L"ListSurface has different scaling: " + grids.message);
    }
    qnvDebugDrawGroup& group = GetDebugDrawGroup(L"StockCompare", 0);
    group.SetLayer(kLayer);
    group.RemoveLayer(kLayer);
    DifferenceCount local[3];
    for (int d = first; d < 3; ++d)
        DrawSurface(a.GetSurface(d), b.GetSurface(d), d, withTolerance, group, result, local[d]);
    // DrawSurface leaves the frame of its last direction on the shared group, which would turn
    // whatever is drawn next.
    group.SetFrame(MATH::Frame<float>());
    QNV_DEBUG_LINE(L"\n"
                   << L"\t\t Comparison of 5axis model done:\n"
                   << L"\t\t   inTolerance nails (X,Y,Z): " << L"[" << local[0].withinTolerance << L","
                   << local[1].withinTolerance << L"," << local[2].withinTolerance << L"]" << L"\n"
                   << L"\t\t     different nails (X,Y,Z): " << L"[" << local[0].beyondTolerance << L","
                   << local[1].beyondTolerance << L"," << local[2].beyondTolerance << L"]");
    // The caller's array must have room for three entries, in the order X, Y, Z. The early returns
    // above leave it unwritten.
    if (counts != nullptr)
        std::copy(local, local + 3, counts);
    return result;
}

Result CompareDrawRotationalModel(const qnvRotationalField& a, const qnvRotationalField& b, const Settings& settings,
                                  DifferenceCount* counts)
{
    // The radial scaling takes the X place and the axial one the Y place, so "different at X" in
    // the message means the radial nails.
    Result result =
        CompareGrids(a.radialNails->scaling, a.axialNails->scaling, b.radialNails->scaling, b.axialNails->scaling);
    if (!result.identical)
        return result;
    qnvDebugDrawGroup& group = GetDebugDrawGroup(L"StockCompare", 0);
    group.SetLayer(kLayer);
    group.RemoveLayer(kLayer);
    group.SetFrame(MATH::Frame<float>());
    DifferenceCount local[2];
    if (ShowDebugMessages())
        QNV_LOG_LINE(L"Ortho nails");
    // Radial nails are drawn with their heights along y and axial nails with theirs along x, so
    // both appear in one plane. Each call folds into the same result but has its own counter.
    CompareDrawOrthoNails(*a.radialNails, *b.radialNails, settings, group, result, local[0]);
    if (ShowDebugMessages())
        QNV_LOG_LINE(L"Parallel nails");
    CompareDrawParallelNails(*a.axialNails, *b.axialNails, settings, group, result, local[1]);
    QNV_DEBUG_LINE(L"\n"
                   << L"\t\t Comparison of rotational model done:\n"
                   << L"\t\t   inTolerance nails (ortho,parallel): " << L"[" << local[0].withinTolerance << L","
                   << local[1].withinTolerance << L"]" << L"\n"
                   << L"\t\t     different nails (ortho,parallel): " << L"[" << local[0].beyondTolerance << L","
                   << local[1].beyondTolerance << L"]");
    // Two entries here, ortho before parallel, against three for the dexel-field comparison.
    if (counts != nullptr)
        std::copy(local, local + 2, counts);
    return result;
}

void CompareDrawOrthoNails(const qnvTDexelField1d& a, const qnvTDexelField1d& b, const Settings& settings,
                           qnvDebugDrawGroup& group, Result& result, DifferenceCount& count)
{
    DrawField1d(a, b, settings, group, result, count, false);
}

void CompareDrawParallelNails(const qnvTDexelField1d& a, const qnvTDexelField1d& b, const Settings& settings,
                              qnvDebugDrawGroup& group, Result& result, DifferenceCount& count)
{
    DrawField1d(a, b, settings, group, result, count, true);
}
} // namespace qnvWorkpieceTestCompare
} // namespace Ardeval
