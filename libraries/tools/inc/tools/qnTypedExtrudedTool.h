#pragma once
// Base of the parameterised turning inserts: an insert of given thickness in
// a holder whose solid is a turning solid definition of the matching insert
// type. Angles are in degrees; everything else is a length in the tool's units.
#include "tools/qnExtrudedTool.h"

namespace cadcam
{
class qnTypedExtrudedTool : public qnExtrudedTool
{
public:
    // An empty arbor in these units; a thickness of 1e-12 or less gives
    // qncadcamException 2325 carrying 2338.
    qnTypedExtrudedTool(const qnHolderDefinition<double>& holder, double thickness, Units units);
    // The default thickness for the units.
    qnTypedExtrudedTool(const qnHolderDefinition<double>& holder, Units units);
    explicit qnTypedExtrudedTool(Units units);
    qnTypedExtrudedTool(const qnTypedExtrudedTool& other) = default;
    qnTypedExtrudedTool& operator=(const qnTypedExtrudedTool& other) = default;
    ~qnTypedExtrudedTool() override;

    // Parts, thickness, then the kind's lengths.
    void Scale(const Units& newUnits, const double& factor) override;
    double GetShoulderLength() const override { return 0.0; }
    double GetOverallLength() const override { return 0.0; }
    double GetFluteLength() const override { return 0.0; }
    void AcceptVisitor(qnToolVisitor& visitor) const override = 0;
    // Multiplies the kind's lengths, never its angles.
    virtual void ScaleParameters(double factor) = 0;

    double GetThickness() const { return m_thickness; }

    static double DefaultThickness(Units units);

protected:
    // qncadcamException 2337 unless the holder is a turning solid of this insert type.
    void CheckHolderType(int insertType) const;
    // The insert-size check of the holder's turning solid.
    void CheckHolderInsertSize(double diameter) const;

private:
    double m_thickness;
};

// Whether a corner radius fits the insert; inputs out of range throw a
// plain library exception.
class qnTurningToolHelper
{
public:
    // Polygon inserts: up to half the inscribed circle diameter.
    static bool IsCornerRadiusValid(double cornerRadius, double inscribedCircleDiameter);
    // Parallelogram inserts.
    static bool IsCornerRadiusValid(double cornerRadius, double formAngle, double width,
                                    double cuttingEdgeDistance);
    // Groove inserts.
    static bool IsCornerRadiusValid(double cornerRadius, int grooveType, double a, double b, double c,
                                    double d, double angleE);
};
} // namespace cadcam
