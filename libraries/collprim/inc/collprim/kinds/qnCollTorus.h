#pragma once
// A torus with its central hole filled (a bull-nose corner): tube radius r
// about the circle of radius R at height h0 + r, spanning h0 to h0 + 2r,
// outer radius R + r. A point at rest is decided in closed form and answers
// {inside, [0, 1]}; every other check goes to the swept-profile library with
// an equivalent prof::Torus after the slab or base-plane rejection. The
// torus never splits its motion.
#include "collprim/swept/qnCollSweptPrimitive.h"

namespace cc
{
class qnCollTorusParamsPP : public qnCollSweptParams
{
public:
    // R = outer radius - tube radius; nothing is validated.
    qnCollTorusParamsPP(double offset, double outerRadius, double tubeRadius, const qnTolerance& tolerance);
    qnCollTorusParamsPP(const qnCollTorusParamsPP& other);
    ~qnCollTorusParamsPP() override;

    double GetMajorRadius() const { return m_R; }
    double GetTubeRadius() const { return m_r; }
    double GetOuterRadius() const { return m_R + m_r; }
    double GetSlabHalfHeight() const { return m_r; }

private:
    double m_R;
    double m_r;
};

class qnCollTorus : public qnCollSweptPrimitive<qnCollTorusParamsPP>
{
public:
    qnCollTorus(double offset, double outerRadius, double tubeRadius, const qnTolerance& tolerance);
    qnCollTorus(const qnCollTorus& other);
    qnCollTorus& operator=(const qnCollTorus&) = delete;
    ~qnCollTorus() override;

    void AcceptVisitor(qnCollPrimitiveGeoConstVisitor& visitor) const override;
    void AcceptVisitor(qnCollPrimitiveGeoVisitor& visitor) override;
    std::unique_ptr<qnCollPrimitiveGeo> Clone() const override;
    // sqrt((2r + h0)^2 + (R + r)^2).
    double GetBoundingRadius() const override;
    // 2r + h0.
    double GetHeight() const override;
    using qnCollPrimitiveGeo::CheckMain;
    // At rest the filled-torus test, {inside, [0, 1]}; moving, the base
    // plane first.
    qnCheckRes CheckMain(const cadcam::qnTPoint3d<double>& point) override;
    // Throws "Check for qnCollTorus with a line not implemented yet".
    qnCheckRes CheckMain(const cadcam::qn3dLine<double>& line) override;
};
} // namespace cc
