#pragma once
// One vertical line of a revolved tool profile as a solid cylinder (radius R
// about the tool axis, axial heights zBottom..zTop) cut along a move whose
// reference point travels straight while the axis turns at a constant rate
// in one plane. Per nail (a line along world axis D through P) it finds the
// lowest entry and highest exit over t in [0, 1]: a domain from five fixed
// frames, samples classified by how the nail meets the frozen cylinder, root
// searches for stationary points and shell/cap change-overs, then a check at
// eleven fixed parameters. Normals are corrected for the moving surface.
//
// All computation is in double; one object serves one thread at a time
// (per-nail scratch lives in the object). Intersectors are copied member by
// member.
#include <cstdint>
#include <vector>

namespace Ardeval
{
class qnvRevolvedLinearToolTrace;

namespace Iterative5x
{
// The result for one nail, relative to the nail point, world normals: the
// entry normal points along +D, the exit normal along -D.
struct NailInterval
{
    float sMin = 0.0f;
    float normalMin[3] = {0.0f, 0.0f, 0.0f};
    float sMax = 0.0f;
    float normalMax[3] = {0.0f, 0.0f, 0.0f};
};

struct AxisFrame
{
    double t = 0.0;
    double u[3] = {0.0, 0.0, 0.0};
    double a[3] = {0.0, 0.0, 0.0};
};

// The moving frame: axis a(t), sweep direction u(t) (a' = K u, u' = -K a),
// plane normal n and reference point c(t) = p0 + t m.
class qnvIterative5xIntersectorBase
{
public:
    // Throws qncadcamException 2189 for a trace that does not translate, and
    // misc::qnException for axes that are equal or opposite (no plane).
    void SetFrames(const double (&p0)[3], const double (&a0)[3], const double (&p1)[3],
                   const double (&a1)[3]);

    void FrameAt(double t, AxisFrame& frame) const;
    double GetAngle() const { return m_K; }
    const double (&GetPlaneNormal() const)[3] { return m_n; }
    const AxisFrame (&GetFrames() const)[5] { return m_frames; }

protected:
    double m_a0[3] = {0, 0, 0}, m_a1[3] = {0, 0, 0};
    double m_p0[3] = {0, 0, 0}, m_p1[3] = {0, 0, 0};
    double m_n[3] = {0, 0, 0};
    double m_sinK = 0.0, m_invSinK = 0.0, m_K = 0.0;
    // sin K and cos K of the angle itself, for the frames' angle sums.
    double m_sinOfK = 0.0, m_cosOfK = 1.0;
    double m_d[3] = {0, 0, 0}, m_dn = 0.0;
    double m_m[3] = {0, 0, 0};
    double m_w[3] = {0, 0, 0}, m_wn = 0.0;
    AxisFrame m_frames[5];
    // Discrete5x as read at SetTrace: 42 picks the cap tangent from the contact point.
    bool m_capTangentFromContact = false;
};

class qnvIterative5xCylinderIntersector : public qnvIterative5xIntersectorBase
{
public:
    enum HitType : std::int32_t
    {
        SHELL = 2,
        ABOVE = 4,
        BELOW = 8,
        TOP_CAP = 16,
        BOTTOM_CAP = 32,
        // A sample whose nail runs parallel to the axis and misses the disk:
        // no shell root exists, so no combined type uses it.
        NO_SHELL = 64
    };

    struct ParameterSample
    {
        double t = 0.0;
        double u[3] = {0, 0, 0};
        double a[3] = {0, 0, 0};
        double alpha = 0.0, beta = 0.0, gamma = 0.0;
        double sEntry = 0.0, sExit = 0.0;
        std::int32_t entryType = 0, exitType = 0;
        double root = 0.0;
        double A = 0.0, g = 0.0, f = 0.0;
    };

    // Both ends of a running evaluation: parameters, world normals, local contact points.
    struct Extremes
    {
        double sMin = 1e308, sMax = -1e308;
        double normalMin[3] = {0, 0, 0}, normalMax[3] = {0, 0, 0};
        double contactMin[3] = {0, 0, 0}, contactMax[3] = {0, 0, 0};
        double localNormalMin[3] = {0, 0, 0}, localNormalMax[3] = {0, 0, 0};
        // The parameters at which the ends were last improved.
        double tAtMin = -1.0, tAtMax = -1.0;
    };

    qnvIterative5xCylinderIntersector(double radius, double zBottom, double zTop);

    void SetTrace(const qnvRevolvedLinearToolTrace& trace);

    // The nail of direction D (0 X, 1 Y, 2 Z) through P. On a hit, out (passed
    // empty) holds one interval and the result is true; else out is untouched.
    template <int D> bool Intersect(const float (&P)[3], std::vector<NailInterval>& out);
    bool Intersect(int direction, const float (&P)[3], std::vector<NailInterval>& out);

    // The frozen cylinder: L, e the local nail point and direction. Bit 1 when
    // sMin was updated, bit 2 when sMax was.
    int IntersectAtFrame(const double (&L)[3], const double (&e)[3], Extremes& ext, bool interior) const;
    // Needs the nail point set (SetNailPoint).
    template <int D> void EvaluateAt(double t, Extremes& ext) const;
    void SetNailPoint(const float (&P)[3]);
    // The frozen chord's low (maximum: high) end at t, without normals; +-1e308 on a miss.
    template <int D> double ChordEndAt(double t, bool maximum) const;

    double GetRadius() const { return m_R; }
    double GetBottom() const { return m_zBottom; }
    double GetTop() const { return m_zTop; }

private:
    template <int D> friend struct CylinderNailSearch;

    // The frozen cylinder at t against the nail; the frame is returned.
    template <int D> int FrozenAt(double t, AxisFrame& frame, Extremes& ext) const;

    double m_R, m_R2, m_zBottom, m_zTop;
    double m_P[3] = {0, 0, 0};
    double m_domain[5] = {0, 0, 0, 0, 0};
    std::vector<ParameterSample> m_samples;
};

// The bracketed secant search with Anderson-Bjoerck weighting, at most 20
// evaluations; the bracket is not checked.
template <typename F> double FindRoot(const F& fn, double xa, double fa, double xb, double fb)
{
    double x0 = xa, f0 = fa, x1 = xb, f1 = fb, x2 = xb;
    for (int round = 0; round < 20; ++round)
    {
        x2 = x1 - (x1 - x0) * f1 / (f1 - f0);
        const double f2 = fn(x2);
        if (f2 < 1e-9 && f2 > -1e-9)
            return x2;
        if (f2 * f1 < 0.0)
        {
            x0 = x1;
            f0 = f1;
        }
        else
        {
            double mu = 1.0 - f2 / f1;
            if (!(mu > 0.0))
                mu = 0.5;
            f0 *= mu;
        }
        x1 = x2;
        f1 = f2;
        const double gap = x2 - x0;
        if ((gap < 0 ? -gap : gap) <= 1e-9 * (x2 < 0 ? -x2 : x2))
            return ((f2 < 0 ? -f2 : f2) <= (f0 < 0 ? -f0 : f0)) ? x2 : x0;
    }
    return x2;
}
} // namespace Iterative5x
} // namespace Ardeval
