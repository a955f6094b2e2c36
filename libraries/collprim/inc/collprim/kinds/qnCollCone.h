#pragma once
// A solid truncated cone on the tool axis: radius R1 at its bottom (offset
// h0), R2 at its top (h0 + H); the radii must differ by at least 1e-6 (equal
// radii are a cylinder). At rest points and triangles are decided exactly
// (a point without tolerance, a triangle after the slab rejection answers
// {flag, [0, 1]}); moving, the motion is split where the cone precalculation
// asks for it, points and triangles below the base plane are free, and the
// rest goes to the swept-profile library. The swept-cone computation gives
// the side planes of the volume an enlarged cone sweeps under a translation.
#include "collprim/model/qnCollPrimitiveGeoParams.h"
#include "collprim/model/qnCollPrimitiveWithParams.h"
#include "collprim/motion/qnPreCalcCone.h"

#include <memory>

namespace prof
{
class Werkzeug;
}

namespace cc
{
struct qnSweptConeValues
{
    bool stationary = false;
    bool alongAxis = false;
    double d = 0;
    double Rt = 0;
    double Rb = 0;
    double He = 0;
    cadcam::qnTPoint3d<double> S, E, u, N1, N2, B1, B2;
};

class qnCollConeParams : public qnCollPrimitiveGeoParams
{
public:
    // 0 <= H < 1e-9 becomes 1e-9; a radius or H below 1e-9 then throws
    // prof::WerkzeugFehler from the swept-profile tool.
    qnCollConeParams(double offset, double R1, double R2, double H, const qnTolerance& tolerance, int mode);
    // A new swept-profile tool; the swept-cone values start zeroed.
    qnCollConeParams(const qnCollConeParams& other);
    qnCollConeParams& operator=(const qnCollConeParams&) = delete;
    ~qnCollConeParams() override;

    // Every value but the swept-cone values, with a new tool; nothing for itself.
    void Assign(const qnCollConeParams& other);

    double GetBottomRadius() const { return m_R1; }
    double GetTopRadius() const { return m_R2; }
    double GetConeHeight() const { return m_H; }
    int GetMode() const { return m_mode; }
    // atan((R2 - R1) / H) in radians.
    double GetHalfAngle() const;
    qnPreCalcCone& GetPreCalc() { return m_preCalc; }
    const qnPreCalcCone& GetPreCalc() const { return m_preCalc; }
    const prof::Werkzeug& GetProfTool() const { return *m_tool; }
    qnSweptConeValues& GetSwept() { return m_swept; }
    const qnSweptConeValues& GetSwept() const { return m_swept; }
    // The base point and axis at the position, placed again after it changed.
    void PlaceStatic(cadcam::qnTPoint3d<double>& basePoint, cadcam::qnTPoint3d<double>& axis);

private:
    double m_R1;
    double m_R2;
    double m_H;
    int m_mode;
    qnPreCalcCone m_preCalc;
    cadcam::qnTPoint3d<double> m_basePoint;
    cadcam::qnTPoint3d<double> m_axis;
    qnSweptConeValues m_swept;
    std::unique_ptr<prof::Werkzeug> m_tool;
};

class qnCollCone : public qnCollPrimitiveWithParams<qnCollConeParams>
{
public:
    qnCollCone(double offset, double R1, double R2, double H, const qnTolerance& tolerance, int mode);
    qnCollCone(const qnCollCone& other);
    qnCollCone& operator=(const qnCollCone&) = delete;
    ~qnCollCone() override;

    void AcceptVisitor(qnCollPrimitiveGeoConstVisitor& visitor) const override;
    void AcceptVisitor(qnCollPrimitiveGeoVisitor& visitor) override;
    std::unique_ptr<qnCollPrimitiveGeo> Clone() const override;
    // sqrt(R2^2 + (H + h0)^2).
    double GetBoundingRadius() const override;
    // H + h0.
    double GetHeight() const override;
    bool UpdatePreCalc(int steps) override;
    const qnDynamicPosVector& GetPreCalc() override;
    qnCheckRes CheckMain(const cadcam::qnTPoint3d<double>& point) override;
    // Throws "Check for qnCollCone with a line not implemented yet".
    qnCheckRes CheckMain(const cadcam::qn3dLine<double>& line) override;
    qnCheckRes CheckMain(const CollTriangle& triangle) override;

    virtual void AssignParams(const qnCollConeParams& params);
    // The side planes of the volume that the cone enlarged by x times its
    // bounding radius sweeps along the motion, the cone's axis being v; the
    // return value as the values' flags say (see the getters).
    virtual double ComputeSweptCone(double x, const qnCollMotion& motion,
                                    const cadcam::qnTPoint3d<double>& v);
    virtual double GetSweptEnlargement() const { return m_params.GetSwept().d; }
    virtual cadcam::qnTPoint3d<double> GetSweptStart() const { return m_params.GetSwept().S; }
    virtual cadcam::qnTPoint3d<double> GetSweptEnd() const { return m_params.GetSwept().E; }
    virtual cadcam::qnTPoint3d<double> GetSweptDirection() const { return m_params.GetSwept().u; }
    virtual cadcam::qnTPoint3d<double> GetSidePlaneNormal1() const { return m_params.GetSwept().N1; }
    virtual cadcam::qnTPoint3d<double> GetSidePlaneNormal2() const { return m_params.GetSwept().N2; }
    virtual cadcam::qnTPoint3d<double> GetSidePoint1() const { return m_params.GetSwept().B1; }
    virtual cadcam::qnTPoint3d<double> GetSidePoint2() const { return m_params.GetSwept().B2; }
    virtual double GetEnlargedTopRadius() const { return m_params.GetSwept().Rt; }
    virtual double GetEnlargedBottomRadius() const { return m_params.GetSwept().Rb; }
    virtual double GetEnlargedHeight() const { return m_params.GetSwept().He; }
    virtual bool IsSweptStationary() const { return m_params.GetSwept().stationary; }
    virtual bool IsSweptAlongAxis() const { return m_params.GetSwept().alongAxis; }
};

// The exact test of a triangle against the solid truncated cone with bottom
// radius r1 at Bp, top radius r2 at Bp + H A (A a unit vector, r1 != r2).
bool ConeTouchesTriangle(const cadcam::qnTPoint3d<double>& Bp, const cadcam::qnTPoint3d<double>& A, double r1,
                         double r2, double H, const CollTriangle& triangle);
} // namespace cc
