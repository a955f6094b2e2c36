/*
 * Compares two workpieces nail by nail and reports whether they are identical, equal within
 * tolerance or different, with text for what was found. Compare finds the concrete kind of both
 * through a visitor, derives the absolute height tolerance from the first workpiece and passes on
 * to the height-field or the dexel-field comparison. Both check the grids first, because nails are
 * paired purely by index, and then work down to single surface elements. Tolerances are applied at
 * element level and the outcome is merged upwards. The walk over a field ends at the first nail
 * beyond tolerance.
 */
#include <qnArdevalCore/comparison/qnvWorkpieceTestCompare.h>
#include <qnArdevalCore/comparison/qnvWorkpieceTestCompareText.h>

#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvListSurface.h>
#include <qnArdevalCore/stock/qnvSurfaceElementList.h>
#include <qnArdevalCore/stock/qnvWorkpiece.h>

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

namespace Ardeval
{
namespace qnvWorkpieceTestCompare
{
namespace text
{
// Text longer than 511 characters is cut: vsnprintf returns the length it would have needed, so
// that count is capped before the buffer is read. A negative count is a formatting error and gives
// an empty string. Each char is widened on its own, which is enough for the plain ASCII formats
// used here.
misc::qnstring Format(const char* format, ...)
{
    char buffer[512];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (n < 0)
        return misc::qnstring();
    return misc::qnstring(std::wstring(buffer, buffer + std::min<std::size_t>(std::size_t(n), sizeof buffer - 1)));
}

// %f prints six decimals, so floats that were found unequal can still print alike: 0.0000001 and
// 0.0000002 give "0.000000 != 0.000000".
misc::qnstring Pair(float a, float b) { return Format("%f != %f", double(a), double(b)); }
misc::qnstring Pair(std::int32_t a, std::int32_t b) { return Format("%d != %d", a, b); }
misc::qnstring CountPair(std::uint64_t a, std::uint64_t b) { return Format("%" PRIu64 " != %" PRIu64, a, b); }

misc::qnstring Point(const float (&p)[3])
{
    misc::qnstring out(L"[");
    for (int c = 0; c < 3; ++c)
    {
        if (c > 0)
            out += L",";
        out += misc::DoubleToTrimmedString(double(p[c]), 9);
    }
    out += L"]";
    return out;
}

misc::qnstring PointPair(const float (&a)[3], const float (&b)[3])
{
    // The differences are taken in double, so nearly equal points still get a usable distance. For
    // [0,0,0] and [3,4,0] the text ends in "dist 5.000000".
    const double dx = double(a[0]) - b[0], dy = double(a[1]) - b[1], dz = double(a[2]) - b[2];
    return Point(a) + L" != " + Point(b) + Format(" dist %f", std::sqrt(dx * dx + dy * dy + dz * dz));
}
} // namespace text

namespace
{
using text::Format;
using text::Pair;

std::uint32_t Bits(std::int32_t word)
{
    // memcpy takes over the bit pattern unchanged; reading the word through a cast pointer would
    // break the aliasing rules. AsFloat does the same in the other direction.
    std::uint32_t bits;
    std::memcpy(&bits, &word, sizeof bits);
    return bits;
}

float AsFloat(std::int32_t word)
{
    float value;
    std::memcpy(&value, &word, sizeof value);
    return value;
}

// Every compared field equal: the element is identical whatever the
// settings, and no result needs to be built (the walk's common case).
inline bool SameFields(const qnvSurfaceElement& a, const qnvSurfaceElement& b)
{
    // A false answer is not yet a difference. Deviations of +0.0 and -0.0, or stamps that differ
    // in their low two bits alone, fail here but are equal to CompareSurfaceElements, so callers
    // must ask that function before they report anything.
    const qnvVertexData& x = a.vertexData;
    const qnvVertexData& y = b.vertexData;
    // A NaN deviation other than the two markers is unequal to itself.
    const float deviation = AsFloat(x.deviation);
    return a.height == b.height && x.deviation == y.deviation &&
           (deviation == deviation || x.deviation == -1 || x.deviation == 0x7FFFFFFF) && x.normal[0] == y.normal[0] &&
           x.normal[1] == y.normal[1] && x.normal[2] == y.normal[2] && x.stamp == y.stamp &&
           x.chunkId == y.chunkId && x.flag0 == y.flag0;
}

// The number sits above the low two bits and is stored plus one: stamps 8 and 11 both give 1, and
// stamp 0 gives -1. The shift is done unsigned so that a stamp with its top bit set is not
// sign-extended.
std::int32_t MoveNumber(std::int32_t stamp) { return std::int32_t(Bits(stamp) >> 2) - 1; }

double Length(const float (&n)[3]) { return std::sqrt(double(n[0]) * n[0] + double(n[1]) * n[1] + double(n[2]) * n[2]); }

// Equal components return at once, which also covers two zero normals. After that something is
// recorded in either case: normals that differ in length alone have angle 0 and are noted as
// within tolerance, not as identical.
void CompareNormals(const float (&a)[3], const float (&b)[3], const Settings& settings, Result& result)
{
    if (a[0] == b[0] && a[1] == b[1] && a[2] == b[2])
        return;
    const double la = Length(a), lb = Length(b);
    // Written as a negated "greater than" so that a NaN length is caught as well. It also keeps
    // the divisions below away from zero.
    if (!(la > 1e-6) || !(lb > 1e-6))
    {
        result.AddDifference(L"different nail-normals (one normal is zero): " + text::PointPair(a, b));
        return;
    }
    const float na[3] = {float(a[0] / la), float(a[1] / la), float(a[2] / la)};
    const float nb[3] = {float(b[0] / lb), float(b[1] / lb), float(b[2] / lb)};
    const float d = na[0] * nb[0] + na[1] * nb[1] + na[2] * nb[2];
    double angle;
    // Rounding can push the dot product of unit vectors past 1, where acos would return NaN. The
    // two limit cases take over values at or beyond 1 and -1. The nearest float below 1 already
    // gives an angle of about 0.000345.
    if (d > 1.000000000001 || std::fabs(double(d) - 1.0) <= 1e-10)
        angle = 0.0;
    else if (d < -1.000000000001 || std::fabs(double(d) + 1.0) <= 1e-10)
        angle = 3.14159265358979323846;
    else
        angle = std::acos(double(d));
    const misc::qnstring message = Format("different nail-normals, angle: %f", angle) +
                                   L", normalized normals: " + text::PointPair(na, nb) + L", normals: " +
                                   text::PointPair(a, b);
    // The angle is in radians, and so must the tolerance be. The small slack keeps an angle equal
    // to the tolerance from failing through rounding.
    if (angle > double(settings.normalAngleTolerance) + 1e-12)
        result.AddDifference(message);
    else
        result.AddWithinTolerance(message);
}

// Accept calls the overload for the concrete type, which sets one pointer and leaves the other
// null. The pointers do not own the workpiece and must not outlive it.
class KindOf final : public qnvWorkpieceConstVisitor
{
public:
    void Visit(const qnvExtFieldWorkpiece& workpiece) override { three = &workpiece; }
    void Visit(const qnvFieldWorkpiece& workpiece) override { height = &workpiece; }
    const qnvExtFieldWorkpiece* three = nullptr;
    const qnvFieldWorkpiece* height = nullptr;
};
} // namespace

// Scales the relative tolerance by the box coordinate farthest from zero, not by the size of the
// box. With corners (-50,0,0) and (100,80,30) and a relative tolerance of 0.000001 the result is
// 0.0001.
float ComputeAbsoluteTolerance(const qnvWorkpiece& stock, const Settings& settings)
{
    const qnvWorkpiece::Box& box = stock.GetFieldBox();
    const float corners[6] = {box.min.x, box.min.y, box.min.z, box.max.x, box.max.y, box.max.z};
    float largest = 0.0f;
    for (float c : corners)
        largest = std::max(largest, std::fabs(c));
    return largest * settings.relativeTolerance;
}

// Works on a copy, so the caller's settings stay as they were. An absolute tolerance already set
// by the caller is replaced in that copy.
Settings WithAbsoluteTolerance(const qnvWorkpiece& stock, const Settings& settings)
{
    Settings copy = settings;
    copy.absoluteTolerance = ComputeAbsoluteTolerance(stock, settings);
    return copy;
}

// Exact on purpose: nails are paired by index, so a slightly different spacing would set nails at
// different positions against each other. The negated equality makes a NaN count as different.
Result CompareScalings(const Scaling& a, const Scaling& b)
{
    if (a.count != b.count)
        return Result(L"Different index-count: " + Pair(a.count, b.count));
    if (!(a.spacing == b.spacing))
        return Result(L"Different grid-precision: " + Pair(a.spacing, b.spacing));
    if (!(a.origin == b.origin))
        return Result(L"Different grid-origin: " + Pair(a.origin, b.origin));
    return Result();
}

Result CompareGrids(const Scaling& ax, const Scaling& ay, const Scaling& bx, const Scaling& by)
{
    Result x = CompareScalings(ax, bx);
    if (!x.identical)
        return Result(L"different at X: " + x.message);
    Result y = CompareScalings(ay, by);
    if (!y.identical)
        return Result(L"different at Y: " + y.message);
    return Result();
}

// Everything here must match exactly; the settings and their tolerances play no part. Callers rely
// on it before they use the first workpiece's indices on the second.
Result CompareNailGrids(const qnvWorkpiece& a, const qnvWorkpiece& b)
{
    const Scaling(&ga)[2] = a.GetXYScalings();
    const Scaling(&gb)[2] = b.GetXYScalings();
    const Result grids = CompareGrids(ga[0], ga[1], gb[0], gb[1]);
    if (!grids.identical)
        return Result(L"Workpiece-nail-grids have different transformations: " + grids.message);
    const qnvWorkpiece::Box& boxA = a.GetFieldBox();
    const qnvWorkpiece::Box& boxB = b.GetFieldBox();
    const float heightA = boxA.max.z - boxA.min.z;
    const float heightB = boxB.max.z - boxB.min.z;
    if (!(heightA == heightB))
        return Result(L"Workpiece-nail-grids have different z-heights: " + Pair(heightA, heightB));
    // Every height is relative to the field's base: equal relative heights
    // on different bases are material at different places.
    if (!(boxA.min.z == boxB.min.z))
        return Result(L"Workpiece-nail-grids have different z-origins: " + Pair(boxA.min.z, boxB.min.z));
    return Result();
}

// Does not stop at the first mismatch: height, normal and the fields not ignored by the settings
// are all checked, so the message lists each one. Height and normal have a tolerance; the other
// fields are either equal or different.
Result CompareSurfaceElements(const qnvSurfaceElement& a, const qnvSurfaceElement& b, const Settings& settings)
{
    Result result;
    if (!(a.height == b.height))
    {
        const misc::qnstring message = L" different heights: " + Pair(a.height, b.height);
        // The limit itself still passes. A NaN height fails the test and is reported as a
        // difference.
        if (settings.absoluteTolerance >= std::fabs(a.height - b.height))
            result.AddWithinTolerance(message);
        else
            result.AddDifference(message);
    }
    const qnvVertexData& da = a.vertexData;
    const qnvVertexData& db = b.vertexData;
    CompareNormals(da.normal, db.normal, settings, result);
    if (!settings.ignoreMoveNumbers && MoveNumber(da.stamp) != MoveNumber(db.stamp))
        result.AddDifference(L"Different move-numbers: " + Pair(MoveNumber(da.stamp), MoveNumber(db.stamp)));
    if (!settings.ignoreCollisionStatus && da.flag0 != db.flag0)
        result.AddDifference(L"Different move-collision-status: " + Pair(std::int32_t(da.flag0), std::int32_t(db.flag0)));
    if (!settings.ignoreAdditionalValue)
    {
        // Both markers are NaN when read as floats and would never equal themselves, so they are
        // matched by their bits. One marker against the other is a difference, and so is a pair of
        // any other NaNs, even with the same bits.
        const std::uint32_t ba = Bits(da.deviation), bb = Bits(db.deviation);
        const bool equal = AsFloat(da.deviation) == AsFloat(db.deviation) ||
                           (ba == 0xFFFFFFFFu && bb == 0xFFFFFFFFu) || (ba == 0x7FFFFFFFu && bb == 0x7FFFFFFFu);
        if (!equal)
            result.AddDifference(L"Different additional value: " +
                                 Pair(AsFloat(da.deviation), AsFloat(db.deviation)));
    }
    if (!settings.ignoreChunkIds && da.chunkId != db.chunkId)
        result.AddDifference(L"Different chunk id: " + Pair(da.chunkId, db.chunkId));
    return result;
}

// Intersections are paired by position in the list, so lists of different length are reported at
// once without searching for the extra one. Two empty nails are identical. With equal lengths the
// whole list is checked and the message gathers each deviating intersection.
Result CompareNails(const qnvSurfaceElementList& a, const qnvSurfaceElementList& b, const Settings& settings)
{
    if (a.size() != b.size())
        return Result(L"Different number of dexel-intersections: " + text::CountPair(a.size(), b.size()));
    Result result;
    for (std::size_t k = 0; k < a.size(); ++k)
    {
        if (SameFields(a[k], b[k]))
            continue;
        const Result element = CompareSurfaceElements(a[k], b[k], settings);
        if (element.identical)
            continue;
        const std::int64_t index = std::int64_t(k);
        if (!element.withinTolerance)
            result.AddDifference(Format("intersection number %" PRId64 " different: ", index) + element.message);
        else
            result.AddWithinTolerance(Format("intersection number %" PRId64 " in tolerance: ", index) +
                                      element.message);
    }
    return result;
}

Result CompareListSurfaces(const qnvListSurface& a, const qnvListSurface& b, const Settings& settings)
{
    const Result grids = CompareGrids(a.GetScalingU(), a.GetScalingV(), b.GetScalingU(), b.GetScalingV());
    if (!grids.identical)
        return Result(L"ListSurface has different scaling: " + grids.message);
    // Widened before multiplying: 70000 by 70000 nails is 4900000000, more than 32 bits can hold.
    const std::uint64_t nailsA = std::uint64_t(a.GetCountU()) * std::uint64_t(a.GetCountV());
    const std::uint64_t nailsB = std::uint64_t(b.GetCountU()) * std::uint64_t(b.GetCountV());
    if (nailsA != nailsB)
        return Result(L"Different number of nails: " + text::CountPair(nailsA, nailsB));
    Result result;
    const Scaling& u = a.GetScalingU();
    const Scaling& v = a.GetScalingV();
    for (int i = 0; i < a.GetCountU(); ++i)
        for (int j = 0; j < a.GetCountV(); ++j)
        {
            const Result nail = CompareNails(*a.GetNail(i, j), *b.GetNail(i, j), settings);
            if (nail.identical)
                continue;
            if (nail.withinTolerance)
            {
                // Notes that the surface is no longer identical but adds no text, since the walk
                // goes on and many nails may be slightly off.
                result.AddWithinTolerance(misc::qnstring());
                continue;
            }
            // The first nail beyond tolerance settles the outcome and ends the walk. Its
            // coordinates come from the first surface's scalings, which were found equal to the
            // second's above.
            result.AddDifference(Format("Nail at (%d,%d) -> (%f, %f) different: ", i, j, double(u.GetCoordinate(i)),
                                        double(v.GetCoordinate(j))) +
                                 nail.message);
            return result;
        }
    return result;
}

Result Compare3AxisModel(const qnvFieldWorkpiece& a, const qnvFieldWorkpiece& b, const Settings& settings)
{
    const Result grids = CompareNailGrids(a, b);
    if (!grids.identical)
        return grids;
    const std::uint64_t countA = a.GetHeightField().GetElements().size();
    const std::uint64_t countB = b.GetHeightField().GetElements().size();
    if (countA != countB)
        return Result(L"Different number of nails: " + text::CountPair(countA, countB));
    // Memory order first: equal stocks are found without the strided walk,
    // which only has to name the first nail that differs.
    const std::vector<qnvSurfaceElement>& ea = a.GetHeightField().GetElements();
    const std::vector<qnvSurfaceElement>& eb = b.GetHeightField().GetElements();
    std::size_t k = 0;
    // The equal element counts checked above keep eb[k] in range. Stopping early proves nothing
    // yet, as the fields that differ may be ignored by the settings; the walk by index decides.
    while (k < ea.size() && SameFields(ea[k], eb[k]))
        ++k;
    if (k == ea.size())
        return Result();
    Result result;
    const Scaling(&grid)[2] = a.GetXYScalings();
    for (int i = 0; i < grid[0].count; ++i)
        for (int j = 0; j < grid[1].count; ++j)
        {
            if (SameFields(a.GetNail(i, j), b.GetNail(i, j)))
                continue;
            const Result element = CompareSurfaceElements(a.GetNail(i, j), b.GetNail(i, j), settings);
            if (element.identical)
                continue;
            // Returns a fresh result, so notes on nails within tolerance seen earlier are dropped
            // in favour of the one real difference.
            if (!element.withinTolerance)
                return Result(Format("Nail at world (%f, %f) index (%d, %d) different: ",
                                     double(grid[0].GetCoordinate(i)), double(grid[1].GetCoordinate(j)), i, j) +
                              element.message);
            result.AddWithinTolerance(misc::qnstring());
        }
    return result;
}

Result Compare5AxisModel(const qnvExtFieldWorkpiece& a, const qnvExtFieldWorkpiece& b, const Settings& settings)
{
    const Result grids = CompareNailGrids(a, b);
    if (!grids.identical)
        return grids;
    if (a.IsAllDirections() != b.IsAllDirections())
        return Result(L"One workpiece is 3ortho, other has only one dexel-field!");
    // Surface 2 is compared for both layouts, while surfaces 0 and 1 are read just when all
    // directions are present. The test relies on an identical result also counting as within
    // tolerance.
    Result z = CompareListSurfaces(a.GetSurface(2), b.GetSurface(2), settings);
    if (!z.withinTolerance)
        return Result(L"Z-Nails different: " + z.message);
    if (a.IsAllDirections())
    {
        const wchar_t* names[2] = {L"X-Nails different: ", L"Y-Nails different: "};
        for (int d = 0; d < 2; ++d)
        {
            const Result r = CompareListSurfaces(a.GetSurface(d), b.GetSurface(d), settings);
            if (!r.withinTolerance)
                return Result(names[d] + r.message);
            // Carries a small deviation in X or Y over into the result that is returned; otherwise
            // identical Z nails would hide it.
            if (!r.identical)
                z.AddWithinTolerance(misc::qnstring());
        }
    }
    return z;
}

Result Compare(const qnvWorkpiece& a, const qnvWorkpiece& b, const Settings& settings)
{
    KindOf kindA, kindB;
    a.Accept(kindA);
    b.Accept(kindB);
    // After this test both pointers of the chosen kind are set or neither is, so the branches
    // below can dereference the pair without checking each side.
    if ((kindA.three != nullptr) != (kindB.three != nullptr))
        return Result(L"Different workpiece-types!");
    const Settings withTolerance = WithAbsoluteTolerance(a, settings);
    if (kindA.three != nullptr)
        return Compare5AxisModel(*kindA.three, *kindB.three, withTolerance);
    return Compare3AxisModel(*kindA.height, *kindB.height, withTolerance);
}
} // namespace qnvWorkpieceTestCompare
} // namespace Ardeval
