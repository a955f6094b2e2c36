#pragma once
// The barrel kinds: solids of revolution whose side is one circular arc,
// convex outward, from the bottom radius up to the top radius r_top over the
// height H, its largest radius R_max. The plain barrel's arc centre lies rho
// beyond the axis (arc radius R_max + rho); the advanced barrel's at radius
// c_r and height c_z above the bottom (arc radius R_max - c_r). Both are
// checked by the swept-profile procedure: a moving point without a base
// plane test, a point at rest by its distance, triangles after the slab of
// half height H/2 or the base plane. A barrel the tool factory refuses
// cannot be made.
#include "collprim/swept/qnCollSweptPrimitive.h"

namespace cc
{
class qnCollBarrelParams : public qnCollSweptParams
{
public:
    qnCollBarrelParams(double H, double topRadius, double maxRadius, double rho, double offset,
                       const qnTolerance& tolerance);
    qnCollBarrelParams(const qnCollBarrelParams& other);
    ~qnCollBarrelParams() override;

    double GetBarrelHeight() const { return m_H; }
    double GetTopRadius() const { return m_rTop; }
    double GetMaxRadius() const { return m_RMax; }
    double GetRho() const { return m_rho; }
    // sqrt((rho + R_max)^2 - h_c^2) - rho, or -rho where the root's argument
    // is within 1e-6 of 0.
    double GetBottomRadius() const;
    // H - d_top.
    double GetArcCentreHeight() const;
    // sqrt((rho + R_max)^2 - (rho + r_top)^2).
    double GetArcCentreToTop() const;
    double GetSlabHalfHeight() const { return m_H / 2; }

private:
    double m_H;
    double m_rTop;
    double m_RMax;
    double m_rho;
};

class qnCollBarrelAdvancedParams : public qnCollSweptParams
{
public:
    qnCollBarrelAdvancedParams(double H, double topRadius, double maxRadius, double centreRadius,
                               double centreHeight, double offset, const qnTolerance& tolerance);
    qnCollBarrelAdvancedParams(const qnCollBarrelAdvancedParams& other);
    ~qnCollBarrelAdvancedParams() override;

    double GetBarrelHeight() const { return m_H; }
    double GetTopRadius() const { return m_rTop; }
    double GetMaxRadius() const { return m_RMax; }
    double GetCentreRadius() const { return m_cr; }
    double GetCentreHeight() const { return m_cz; }
    // sqrt((R_max - c_r)^2 - c_z^2) + c_r.
    double GetBottomRadius() const;
    // H - c_z when H >= c_z - 1e-12, else 0.
    double GetArcCentreToTop() const;
    double GetSlabHalfHeight() const { return m_H / 2; }

private:
    double m_H;
    double m_rTop;
    double m_RMax;
    double m_cr;
    double m_cz;
};

class qnCollBarrel : public qnCollSweptPrimitive<qnCollBarrelParams>
{
public:
    qnCollBarrel(double H, double topRadius, double maxRadius, double rho, double offset,
                 const qnTolerance& tolerance);
    qnCollBarrel(const qnCollBarrel& other);
    qnCollBarrel& operator=(const qnCollBarrel&) = delete;
    ~qnCollBarrel() override;

    void AcceptVisitor(qnCollPrimitiveGeoConstVisitor& visitor) const override;
    void AcceptVisitor(qnCollPrimitiveGeoVisitor& visitor) override;
    std::unique_ptr<qnCollPrimitiveGeo> Clone() const override;
    // sqrt((H + h0)^2 + R_max^2).
    double GetBoundingRadius() const override;
    // H + h0.
    double GetHeight() const override;
    using qnCollPrimitiveGeo::CheckMain;
    // Throws "Check for qnCollBarrel with a line not implemented yet".
    qnCheckRes CheckMain(const cadcam::qn3dLine<double>& line) override;
};

class qnCollBarrelAdvanced : public qnCollSweptPrimitive<qnCollBarrelAdvancedParams>
{
public:
    qnCollBarrelAdvanced(double H, double topRadius, double maxRadius, double centreRadius,
                         double centreHeight, double offset, const qnTolerance& tolerance);
    qnCollBarrelAdvanced(const qnCollBarrelAdvanced& other);
    qnCollBarrelAdvanced& operator=(const qnCollBarrelAdvanced&) = delete;
    ~qnCollBarrelAdvanced() override;

    void AcceptVisitor(qnCollPrimitiveGeoConstVisitor& visitor) const override;
    void AcceptVisitor(qnCollPrimitiveGeoVisitor& visitor) override;
    std::unique_ptr<qnCollPrimitiveGeo> Clone() const override;
    // sqrt((H + h0)^2 + R_max^2).
    double GetBoundingRadius() const override;
    // H + h0.
    double GetHeight() const override;
    using qnCollPrimitiveGeo::CheckMain;
    // Throws "Check for qnCollBarrelAdvanced with a line not implemented yet".
    qnCheckRes CheckMain(const cadcam::qn3dLine<double>& line) override;
};
} // namespace cc
