/*
 * Writes rows of nails into a FieldScanner for three kinds of surface: one constant height, a
 * tilted plane and the swept side of a cylinder. The flat and plane row writers turn the span from
 * lo to hi into nail indices with RowNails, then hand LowerRow a small shape object that answers
 * for height and normal. The swept side goes through WriteRecordRow instead, with SweptSide as its
 * shape type. The flags S, B and C are only passed through here.
 */
#include "SolidIntersection/Intersectors/qnvSICylinderRowWriters.h"

#include "qnvSINailLowering.h"

#include <cmath>

namespace Ardeval
{
namespace SI
{
// Adds a sideways unit, signed against b, to the slope direction (-sinE * u, cosE) weighted by f.
// With u = (1, 0), p = (0, 2), sinE = 0.6, cosE = 0.8 and halfChord = 1.2, b is -2, g is 1, f is
// 0.5 and n is (-0.3, -1, 0.4).
void ComputeSweptSideNormal(const CylinderSideRecord& s, float n[3])
{
    const float b = s.uy * s.px - s.ux * s.py;
    float f = 1.0f, g = 0.0f;
    // Either factor at zero would make the divisor of f zero; the defaults then leave the pure
    // slope direction.
    if (s.sinE != 0.0f && b != 0.0f)
    {
        f = s.halfChord / (2.0f * std::fabs(s.sinE * b));
        g = b >= 0.0f ? -1.0f : 1.0f;
    }
    n[0] = g * s.uy - f * s.sinE * s.ux;
    n[1] = -g * s.ux - f * s.sinE * s.uy;
    n[2] = f * s.cosE;
}

namespace
{
struct Flat
{
    // Not owned: the height must outlive the shape.
    const float* z;

    static constexpr bool kOneHeight = true;
    static constexpr bool kBoundsAcross = true;
    float OneHeight() const { return *z; }
    float Height(std::int32_t, float) const { return *z; }
    void Normal(float n[3]) const
    {
        n[0] = 0.0f;
        n[1] = 0.0f;
        n[2] = 1.0f;
    }
};

struct Plane : GivenNormal
{
    float distance;
    float x;

    float Height(std::int32_t, float y) const
    {
        // The plane equation solved for z, so normal[2] must not be zero. Normal (0.6, 0, 0.8),
        // distance 4 and x = 2 give 3.5.
        return (distance - x * normal[0] - y * normal[1]) / normal[2];
    }
};

// A copy of the record, so that the nail stores cannot alias it.
struct SweptSide
{
    CylinderSideRecord s;
    float x;

    float Height(std::int32_t, float y)
    {
        const float along = SplitAlong(x - s.x, y - s.y, s.ux, s.uy, s.px, s.py);
        // Kept in the record because Normal reads it: a normal belongs to the nail of the latest
        // Height call.
        s.halfChord = HalfChord(s.px, s.py, s.r, s.rSquared);
        return s.z + s.slopeMagnitude * (float(s.slopeSign) * along - s.halfChord);
    }
    void Normal(float n[3]) const { ComputeSweptSideNormal(s, n); }
};
} // namespace

template <bool S, bool B, bool C>
void WriteFlatNails(FieldScanner& sc, float z, std::int32_t a, std::int32_t first, std::int32_t last)
{
    Flat shape{&z};
    LowerRow<S, B, C>(sc, a, first, last, shape);
}

// The flat and the plane shapes keep one height over the row: their ranges
// are closed, so that a rim nail they share with a neighbouring scan is kept.
template <bool S, bool B, bool C>
void WriteFlatRow(FieldScanner& sc, const float* z, std::int32_t a, float, float lo, float hi,
                  const NailWindow& window)
{
    const std::pair<std::int32_t, std::int32_t> nails = RowNails(sc, lo, hi, window, Bounds::Closed);
    // Both ends are inclusive, and z is read only when the range holds a nail.
    if (nails.first <= nails.second)
        WriteFlatNails<S, B, C>(sc, *z, a, nails.first, nails.second);
}

template <bool S, bool B, bool C>
void WritePlaneRow(FieldScanner& sc, const qnvSIPlane& plane, std::int32_t a, float x, float lo, float hi,
                   const NailWindow& window)
{
    const std::pair<std::int32_t, std::int32_t> nails = RowNails(sc, lo, hi, window, Bounds::Closed);
    Plane shape{{{plane.normal[0], plane.normal[1], plane.normal[2]}}, plane.distance, x};
    LowerRow<S, B, C>(sc, a, nails.first, nails.second, shape);
}

template <bool S, bool B, bool C>
void WriteSweptSideRow(FieldScanner& sc, CylinderSideRecord& side, std::int32_t a, float x, float lo,
                       float hi, const NailWindow& window)
{
    WriteRecordRow<S, B, C, SweptSide>(sc, side, a, x, lo, hi, window);
}

// The templates are defined in this source file, so a new writer needs a line here to be linked
// from elsewhere.
#define QN_SI_INSTANTIATE_FLAT_WRITERS(S, B, C)                                                              \
    template void WriteFlatRow<S, B, C>(FieldScanner&, const float*, std::int32_t, float, float, float,      \
                                        const NailWindow&);                                                  \
    template void WriteFlatNails<S, B, C>(FieldScanner&, float, std::int32_t, std::int32_t, std::int32_t);   \
    template void WritePlaneRow<S, B, C>(FieldScanner&, const qnvSIPlane&, std::int32_t, float, float,       \
                                         float, const NailWindow&);                                          \
    template void WriteSweptSideRow<S, B, C>(FieldScanner&, CylinderSideRecord&, std::int32_t, float, float, \
                                             float, const NailWindow&);
QN_SI_FOR_EACH_SCAN_VARIANT(QN_SI_INSTANTIATE_FLAT_WRITERS)
#undef QN_SI_INSTANTIATE_FLAT_WRITERS
} // namespace SI
} // namespace Ardeval
