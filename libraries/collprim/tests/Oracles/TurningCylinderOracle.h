#pragma once
// The reference for a cylinder whose axis turns along its motion: the solid
// posed at dense steps of the motion, each pose measured against a point by
// the exact distance to a solid cylinder. It shares nothing with the kernels:
// no sub-motions and no chords, only the motion's own definition (reference
// point on the straight line, axis the normalised interpolation of the end
// axes).
#include <cadcam/qnTPoint.h>

#include <algorithm>
#include <cmath>

namespace oracle
{
using cadcam::qnTPoint3d;

class TurningCylinder
{
public:
    // Poses at most 0.1 degree of turn and `travelStep` of travel apart; the
    // turn must stay below 180 degrees.
    TurningCylinder(double offset, double r, double H, const qnTPoint3d<double>& startPoint,
                    const qnTPoint3d<double>& endPoint, const qnTPoint3d<double>& startAxis,
                    const qnTPoint3d<double>& endAxis, double travelStep = 2e-3)
        : m_offset(offset), m_r(r), m_H(H), m_startPoint(startPoint), m_endPoint(endPoint),
          m_startAxis(startAxis), m_endAxis(endAxis)
    {
        const double turn = std::acos(std::max(-1.0, std::min(1.0, startAxis.Dot(endAxis))));
        const double travel = (endPoint - startPoint).GetLength();
        const double angleStep = 0.1 * std::acos(-1.0) / 180.0;
        // The normalised interpolation turns fastest halfway, at 2 tan(turn / 2) per unit of t.
        const double fastestTurn = 2.0 * std::tan(0.5 * turn);
        m_steps = std::max(1, static_cast<int>(std::ceil(std::max(fastestTurn / angleStep, travel / travelStep))));
        // Between two poses a point of the solid moves at most this far, and
        // its depth changes at most as much.
        const double reach = std::fabs(offset) + H + r;
        m_slack = 0.5 * (travel + reach * fastestTurn) / m_steps;
    }

    qnTPoint3d<double> AxisAt(double t) const
    {
        const qnTPoint3d<double> a = m_startAxis + (m_endAxis - m_startAxis) * t;
        return a * (1.0 / a.GetLength());
    }
    qnTPoint3d<double> BottomAt(double t) const
    {
        return m_startPoint + (m_endPoint - m_startPoint) * t + AxisAt(t) * m_offset;
    }
    qnTPoint3d<double> TopAt(double t) const { return BottomAt(t) + AxisAt(t) * m_H; }

    // How deep X lies in the cylinder at t: the distance to the nearest face
    // inside, minus the distance to the solid outside.
    double SignedDepthAt(double t, const qnTPoint3d<double>& X) const
    {
        const qnTPoint3d<double> a = AxisAt(t);
        const qnTPoint3d<double> v = X - BottomAt(t);
        const double h = v.Dot(a);
        const double d = (v - a * h).GetLength();
        if (h >= 0 && h <= m_H && d <= m_r)
            return std::min({h, m_H - h, m_r - d});
        const double radial = std::max(0.0, d - m_r);
        const double axial = std::max({0.0, -h, h - m_H});
        return -std::sqrt(radial * radial + axial * axial);
    }

    // The deepest X lies in the posed cylinders: a depth some pose of the
    // motion really has, short of the deepest along the motion by at most Slack.
    double DeepestAlongMotion(const qnTPoint3d<double>& X) const
    {
        double deepest = -1e300;
        for (int i = 0; i <= m_steps; ++i)
            deepest = std::max(deepest, SignedDepthAt(static_cast<double>(i) / m_steps, X));
        return deepest;
    }
    double Slack() const { return m_slack; }

private:
    double m_offset, m_r, m_H;
    qnTPoint3d<double> m_startPoint, m_endPoint, m_startAxis, m_endAxis;
    int m_steps = 1;
    double m_slack = 0;
};
} // namespace oracle
