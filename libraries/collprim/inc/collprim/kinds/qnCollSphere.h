#pragma once
// A solid sphere of radius r on the tool axis whose lowest point lies at the
// offset h0 (centre at h0 + r). Checked in closed form, quadratics only,
// against points and triangles at rest and moving; while the axis turns the
// centre moves on the straight line between its end positions. A moving
// point touched at one instant only throws 7003; a moving triangle check may
// carry an error (7000) for the robust check to resolve.
#include "collprim/model/qnCollPrimitiveGeoParams.h"
#include "collprim/model/qnCollPrimitiveWithParams.h"
#include "collprim/motion/qnPreCalcValues.h"

namespace cc
{
class qnCollSphereParams : public qnCollPrimitiveGeoParams
{
public:
    qnCollSphereParams(double offset, double radius, const qnTolerance& tolerance);
    // The copy's precalculated values start without their sub-motions: both
    // changed flags are set so that they are rebuilt before use.
    qnCollSphereParams(const qnCollSphereParams& other);
    qnCollSphereParams& operator=(const qnCollSphereParams&) = delete;
    ~qnCollSphereParams() override;

    double GetRadius() const { return m_radius; }
    qnPreCalcSphere& GetPreCalc() { return m_preCalc; }
    const qnPreCalcSphere& GetPreCalc() const { return m_preCalc; }
    // The centre at the position, placed again after the position changed.
    const cadcam::qnTPoint3d<double>& GetPlacedCentre();

private:
    double m_radius;
    qnPreCalcSphere m_preCalc;
    double m_placedRadius;
    cadcam::qnTPoint3d<double> m_placedCentre;
};

class qnCollSphere : public qnCollPrimitiveWithParams<qnCollSphereParams>
{
public:
    qnCollSphere(double offset, double radius, const qnTolerance& tolerance);
    qnCollSphere(const qnCollSphere& other);
    qnCollSphere& operator=(const qnCollSphere&) = delete;
    ~qnCollSphere() override;

    void AcceptVisitor(qnCollPrimitiveGeoConstVisitor& visitor) const override;
    void AcceptVisitor(qnCollPrimitiveGeoVisitor& visitor) override;
    std::unique_ptr<qnCollPrimitiveGeo> Clone() const override;
    // 2r + h0.
    double GetBoundingRadius() const override;
    // 2r + h0.
    double GetHeight() const override;
    bool UpdatePreCalc(int steps) override;
    const qnDynamicPosVector& GetPreCalc() override;
    qnCheckRes CheckMain(const cadcam::qnTPoint3d<double>& point) override;
    // Throws "Check for qnCollSphere with a line not implemented yet".
    qnCheckRes CheckMain(const cadcam::qn3dLine<double>& line) override;
    qnCheckRes CheckMain(const CollTriangle& triangle) override;

private:
    qnCheckRes MovingPointInterval(const qnPreCalcSphere& pc, const cadcam::qnTPoint3d<double>& X) const;
};
} // namespace cc
