/*
 * Supplies height and normal formulas for two surfaces, a torus ring and a profile swept along a
 * line, and hands them to WriteRecordRow as its record type. In both, Height leaves intermediate
 * results in the record copy and Normal reads them, so Normal is valid only for the point last
 * given to Height.
 */
#include "SolidIntersection/Intersectors/qnvSITorusRowWriters.h"

#include "qnvSINailLowering.h"

#include <cmath>

namespace Ardeval
{
namespace SI
{
namespace
{
// Copies of the records (WriteRecordRow), so that the nail stores cannot alias them.
struct Ring
{
    TorusRingRecord s;
    float x;

    float Height(std::int32_t, float y)
    {
        s.dA = x - s.x;
        s.dB = y - s.y;
        s.rho = std::sqrt(s.dA * s.dA + s.dB * s.dB);
        // Distance beyond the tube's centre circle. With Rc 10, r 5 and s.z 5, a point at rho 13
        // has d = 3, z = 5 - 4 = 1 and vertical 4.
        const float d = s.rho - s.Rc;
        float z;
        if (d < 0.0f)
            z = s.z - s.r;
        else if (d > s.r)
            z = s.z;
        else
            z = s.z - std::sqrt(s.rSquared - d * d);
        s.vertical = s.z - z;
        return z;
    }
    void Normal(float n[3]) const
    {
        // On the round part this is the vector from the surface point to the tube centre, of
        // length r rather than 1: (-3, 0, 4) in the example above. On the axis rho is 0 and there
        // is no direction to divide out.
        if (s.rho > 0.0f)
        {
            n[0] = s.dA / s.rho * s.Rc - s.dA;
            n[1] = s.dB / s.rho * s.Rc - s.dB;
        }
        else
        {
            n[0] = 0.0f;
            n[1] = 0.0f;
        }
        n[2] = s.vertical;
    }
};

struct SweptProfile
{
    SweptProfileHeightFunction s;
    float x;

    float Height(std::int32_t, float y)
    {
        const float dA = x - s.x0, dB = y - s.y0;
        // Splits the offset into a part along the sweep direction, which only adds slope, and a
        // part across it, which selects the profile segment.
        const float along = dA * s.uA + dB * s.uB;
        const float across = dB * s.uA - dA * s.uB;
        s.profile->Lookup(across, s.segment, s.segmentNormals);
        const SweptProfileHeightFunction::Point3& p0 = s.segment[0];
        const SweptProfileHeightFunction::Point3& p1 = s.segment[1];
        // The segment ends must differ in y. From y 2 to 4, across = 2.5 gives t = 0.25.
        s.t = (across - p0.y) / (p1.y - p0.y);
        return s.z0 + s.slope * along + p0.z + s.t * (p1.z - p0.z);
    }
    void Normal(float n[3]) const
    {
        const float t = s.t, w = 1.0f - t;
        const SweptProfileHeightFunction::Point3& n0 = s.segmentNormals[0];
        const SweptProfileHeightFunction::Point3& n1 = s.segmentNormals[1];
        const float along = w * n0.x + t * n1.x;
        const float across = w * n0.y + t * n1.y;
        // Turns the blended normal back from along and across to the A and B axes, the inverse of
        // the split in Height. The blend is not rescaled to unit length.
        n[0] = along * s.uA - across * s.uB;
        n[1] = along * s.uB + across * s.uA;
        n[2] = w * n0.z + t * n1.z;
    }
};
} // namespace

template <bool S, bool B, bool C>
void WriteRingRow(FieldScanner& sc, TorusRingRecord& ring, std::int32_t a, float x, float lo, float hi,
                  const NailWindow& window)
{
    WriteRecordRow<S, B, C, Ring>(sc, ring, a, x, lo, hi, window);
}

template <bool S, bool B, bool C>
void WriteSweptProfileRow(FieldScanner& sc, SweptProfileHeightFunction& side, std::int32_t a, float x,
                          float lo, float hi, const NailWindow& window)
{
    WriteRecordRow<S, B, C, SweptProfile>(sc, side, a, x, lo, hi, window);
}

#define QN_SI_INSTANTIATE_TORUS_WRITERS(S, B, C)                                                             \
    template void WriteRingRow<S, B, C>(FieldScanner&, TorusRingRecord&, std::int32_t, float, float, float,  \
                                        const NailWindow&);                                                  \
    template void WriteSweptProfileRow<S, B, C>(FieldScanner&, SweptProfileHeightFunction&, std::int32_t,    \
                                                float, float, float, const NailWindow&);
// The template bodies are in this source file, so other sources can link only to the variants
// instantiated here.
QN_SI_FOR_EACH_SCAN_VARIANT(QN_SI_INSTANTIATE_TORUS_WRITERS)
#undef QN_SI_INSTANTIATE_TORUS_WRITERS
} // namespace SI
} // namespace Ardeval
