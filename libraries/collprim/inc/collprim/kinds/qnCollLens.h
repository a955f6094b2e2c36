#pragma once
// A lens-shaped tool piece: two spherical caps of radius R over the diameter
// D, each with a flat face of radius r_flat (0: none), of the height
// H = 2 (R - sqrt(R^2 - (D/2 - r_flat)^2)) above the offset. Impossible
// combinations are refused with messages; H or D below 1e-9 throws
// prof::WerkzeugFehler. Checked by the swept-profile procedure as the
// barrels are. The two extra lengths are kept for the offset factory.
#include "collprim/swept/qnCollSweptPrimitive.h"

namespace cc
{
class qnCollLensParams : public qnCollSweptParams
{
public:
    qnCollLensParams(double R, double D, double offset, int mode, const qnTolerance& tolerance,
                     double flatRadius);
    qnCollLensParams(const qnCollLensParams& other);
    ~qnCollLensParams() override;

    double GetLensHeight() const { return m_H; }
    double GetDiameter() const { return m_D; }
    double GetFlatRadius() const { return m_rFlat; }
    double GetSphereRadius() const { return m_R; }
    int GetMode() const { return m_mode; }
    // D / 2.
    double GetRadius() const { return m_D / 2; }
    double GetSlabHalfHeight() const { return m_H / 2; }

private:
    double m_H;
    double m_D;
    double m_rFlat;
    double m_R;
    int m_mode;
};

class qnCollLens : public qnCollSweptPrimitive<qnCollLensParams>
{
public:
    qnCollLens(double R, double D, double offset, int mode, const qnTolerance& tolerance, double flatRadius,
               double extraLength1, double extraLength2);
    qnCollLens(const qnCollLens& other);
    qnCollLens& operator=(const qnCollLens&) = delete;
    ~qnCollLens() override;

    void AcceptVisitor(qnCollPrimitiveGeoConstVisitor& visitor) const override;
    void AcceptVisitor(qnCollPrimitiveGeoVisitor& visitor) override;
    std::unique_ptr<qnCollPrimitiveGeo> Clone() const override;
    // sqrt((H + h0)^2 + (D/2)^2).
    double GetBoundingRadius() const override;
    // H + h0.
    double GetHeight() const override;
    using qnCollPrimitiveGeo::CheckMain;
    // Throws "Check for qnCollLens with a line not implemented yet".
    qnCheckRes CheckMain(const cadcam::qn3dLine<double>& line) override;

    double GetDiameter() const { return m_params.GetDiameter(); }
    double GetLensHeight() const { return m_params.GetLensHeight(); }
    double GetExtraLength1() const { return m_extraLength1; }
    double GetExtraLength2() const { return m_extraLength2; }

private:
    double m_extraLength1;
    double m_extraLength2;
};
} // namespace cc
