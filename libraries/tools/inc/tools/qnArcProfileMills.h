#pragma once
// Typed mills whose flanks are built from arcs: the lollipop mill (a ball on
// a thinner neck), the convex-tip mill, and the barrel mills, whose barrel
// flank is given by diameters and a profile radius or by three switchable
// definitions. Failed checks surface as the kind's own error with the cause.
#include "tools/qnTypedRevolvedTool.h"

#include <measures/qnMeasurable.h>

namespace cadcam
{
class qnLolMill : public qnTypedRevolvedTool
{
public:
    // Only revolved arbors give a diameter: twice the x of the profile's
    // start, qncadcamException 2138 for an empty profile; other kinds give 0.
    class ArborFirstDiameterGetter : public qnSolidDefinitionVisitorGetter<double>
    {
    public:
        void Visit(const qnWireSolidDefinition<double>&) override {}
        void Visit(const qnTurningSolidDefinition<double>&) override {}
        void Visit(const qnMeshSolidDefinition<double>&) override {}
        void Visit(const qnExtrudedSolidDefinition<double>&) override {}
        void Visit(const qnRevolvedSolidDefinition<double>& solid) override;
        void Visit(const qnSolidDefinition<double>&) override {}

        double GetDiameter() const { return m_diameter; }

    private:
        double m_diameter = 0.0;
    };

    // A placeholder in millimetres, for readers that fill in the values later.
    qnLolMill();
    qnLolMill(const double& diameter, const qnHolderDefinition<double>& holder, const double& shoulderLength,
              const double& fluteLength, const qnArborDefinition<double>& arbor,
              const double& outsideDiameter, const qnShoulderDefinitionExtender& extender, Units units);
    // The default shoulder has the outside diameter and starts at the flute length.
    qnLolMill(const double& diameter, const qnHolderDefinition<double>& holder, const double& shoulderLength,
              const double& fluteLength, const qnArborDefinition<double>& arbor,
              const double& outsideDiameter, Units units);
    // The outside diameter is the arbor's first diameter.
    qnLolMill(const double& diameter, const qnHolderDefinition<double>& holder, const double& shoulderLength,
              const double& fluteLength, const qnArborDefinition<double>& arbor, Units units);
    qnLolMill(const qnLolMill& other) = default;
    qnLolMill& operator=(const qnLolMill& other) = default;
    ~qnLolMill() override;

    void Scale(const Units& newUnits, const double& factor) override;
    void AcceptVisitor(qnToolVisitor& visitor) const override;
    // The shoulder diameter differs from the outside diameter.
    bool HasExtendedShoulder() const override;

    double GetOutsideDiameter() const { return m_outsideDiameter; }
    double GetCornerRadius() const { return GetToolDiameter() / 2.0; }
    int GetCornerRadiusType() const { return FullCornerRadius; }

private:
    double m_outsideDiameter;
};

class qnConvexTipMill : public qnTypedRevolvedTool
{
public:
    // A placeholder in millimetres, for readers that fill in the values later.
    qnConvexTipMill();
    qnConvexTipMill(const double& diameter, const qnHolderDefinition<double>& holder,
                    const double& shoulderLength, const double& fluteLength,
                    const qnArborDefinition<double>& arbor, const double& cornerRadius,
                    const double& convexTipRadius, const double& flatnessRadius,
                    const qnShoulderDefinitionExtender& extender, Units units);
    qnConvexTipMill(const qnConvexTipMill& other) = default;
    qnConvexTipMill& operator=(const qnConvexTipMill& other) = default;
    ~qnConvexTipMill() override;

    void Scale(const Units& newUnits, const double& factor) override;
    void AcceptVisitor(qnToolVisitor& visitor) const override;

    double GetCornerRadius() const { return m_cornerRadius; }
    double GetConvexTipRadius() const { return m_convexTipRadius; }
    double GetFlatnessRadius() const { return m_flatnessRadius; }
    int GetCornerRadiusType() const;

private:
    double m_cornerRadius;
    double m_convexTipRadius;
    double m_flatnessRadius;
};

class qnBarrelMill : public qnTypedRevolvedTool
{
public:
    // Every arbor kind is accepted.
    class ArborSolidValidator : public qnSolidDefinitionVisitorGetter<double>
    {
    public:
        void Visit(const qnWireSolidDefinition<double>&) override {}
        void Visit(const qnTurningSolidDefinition<double>&) override {}
        void Visit(const qnMeshSolidDefinition<double>&) override {}
        void Visit(const qnExtrudedSolidDefinition<double>&) override {}
        void Visit(const qnRevolvedSolidDefinition<double>&) override {}
        void Visit(const qnSolidDefinition<double>&) override {}
    };

    // A placeholder in millimetres, for readers that fill in the values later.
    qnBarrelMill();
    qnBarrelMill(const double& upperDiameter, const double& diameter,
                 const qnHolderDefinition<double>& holder, const double& shoulderLength,
                 const double& fluteLength, const qnArborDefinition<double>& arbor,
                 const double& cornerRadius, const double& profileRadius,
                 const qnShoulderDefinitionExtender& extender, Units units);
    // The default shoulder has the upper diameter and starts at the flute length.
    qnBarrelMill(const double& upperDiameter, const double& diameter,
                 const qnHolderDefinition<double>& holder, const double& shoulderLength,
                 const double& fluteLength, const qnArborDefinition<double>& arbor,
                 const double& cornerRadius, const double& profileRadius, Units units);
    qnBarrelMill(const qnBarrelMill& other) = default;
    qnBarrelMill& operator=(const qnBarrelMill& other) = default;
    ~qnBarrelMill() override;

    void Scale(const Units& newUnits, const double& factor) override;
    void AcceptVisitor(qnToolVisitor& visitor) const override;
    bool HasExtendedShoulder() const override;

    double GetUpperDiameter() const { return 2.0 * m_d2; }
    double GetProfileRadius() const { return m_r1; }
    double GetCornerRadius() const { return m_r2; }
    int GetCornerRadiusType() const;
    // Half upper diameter, half tool diameter, profile and corner radius,
    // flute length and the rest of the shoulder, as stored.
    double GetD2() const { return m_d2; }
    double GetD3() const { return m_d3; }
    double GetR1() const { return m_r1; }
    double GetR2() const { return m_r2; }
    double GetH1() const { return m_h1; }
    double GetH2() const { return m_h2; }
    // Height of the flute's upper end above the profile arc's centre.
    double GetHU() const;
    // Height of the profile arc's centre above the tip.
    double GetHL() const { return m_h1 - GetHU(); }

private:
    double m_d2;
    double m_d3;
    double m_r1;
    double m_r2;
    double m_h1;
    double m_h2;
};

class qnBarrelAdvancedMill : public qnTypedRevolvedTool
{
public:
    // Type 0: the value is the upper diameter; type 1: the flute length.
    class FluteHeightDefinition : public measures::qnMeasurable
    {
    public:
        FluteHeightDefinition();
        FluteHeightDefinition(int type, double value, Units units);
        FluteHeightDefinition(const FluteHeightDefinition& other) = default;
        FluteHeightDefinition& operator=(const FluteHeightDefinition& other) = default;
        ~FluteHeightDefinition() override;

        void Scale(const Units& newUnits, const double& factor) override;
        int GetType() const { return m_type; }
        double GetValue() const { return m_value; }
        // A type above 1 throws 2289.
        void SetType(int type);
        // 1e-12 or less throws 2290.
        void SetValue(double value);

    private:
        int m_type;
        double m_value;
    };

    // Type 0: the value is the axial distance of the profile arc's centre;
    // type 1: the reference diameter at the tip.
    class AxialPositionDefinition : public measures::qnMeasurable
    {
    public:
        AxialPositionDefinition();
        AxialPositionDefinition(int type, double value, Units units);
        AxialPositionDefinition(const AxialPositionDefinition& other) = default;
        AxialPositionDefinition& operator=(const AxialPositionDefinition& other) = default;
        ~AxialPositionDefinition() override;

        void Scale(const Units& newUnits, const double& factor) override;
        int GetType() const { return m_type; }
        double GetValue() const { return m_value; }
        // A type above 1 throws 2286.
        void SetType(int type);
        // 1e-12 or less throws 2291.
        void SetValue(double value);

    private:
        int m_type;
        double m_value;
    };

    // Type 0: the value is the radial distance of the profile arc's centre
    // (may be negative); type 1: the maximum diameter.
    class RadialPositionDefinition : public measures::qnMeasurable
    {
    public:
        RadialPositionDefinition();
        RadialPositionDefinition(int type, double value, Units units);
        RadialPositionDefinition(const RadialPositionDefinition& other) = default;
        RadialPositionDefinition& operator=(const RadialPositionDefinition& other) = default;
        ~RadialPositionDefinition() override;

        void Scale(const Units& newUnits, const double& factor) override;
        int GetType() const { return m_type; }
        double GetValue() const { return m_value; }
        // A type above 1 throws 2283.
        void SetType(int type);
        void SetValue(double value) { m_value = value; }

    private:
        int m_type;
        double m_value;
    };

    // A placeholder in millimetres, for readers that fill in the values later.
    qnBarrelAdvancedMill();
    // The tool diameter and the flute length follow from the definitions;
    // definitions without a barrel throw before the tool is built.
    qnBarrelAdvancedMill(const FluteHeightDefinition& fluteHeight,
                         const AxialPositionDefinition& axialPosition,
                         const RadialPositionDefinition& radialPosition, const int& cornerRadiusType,
                         const double& cornerRadius, const double& shoulderLength,
                         const double& profileRadius, const qnHolderDefinition<double>& holder,
                         const qnArborDefinition<double>& arbor, const qnShoulderDefinitionExtender& extender,
                         Units units);
    qnBarrelAdvancedMill(const qnBarrelAdvancedMill& other) = default;
    qnBarrelAdvancedMill& operator=(const qnBarrelAdvancedMill& other) = default;
    ~qnBarrelAdvancedMill() override;

    void Scale(const Units& newUnits, const double& factor) override;
    void AcceptVisitor(qnToolVisitor& visitor) const override;
    bool HasExtendedShoulder() const override;

    double GetProfileRadius() const { return m_profileRadius; }
    double GetCornerRadius() const { return m_cornerRadius; }
    double GetReferenceDiameter() const { return m_referenceDiameter; }
    double GetUpperDiameter() const { return m_upperDiameter; }
    int GetCornerRadiusType() const { return m_cornerRadiusType; }
    double GetAxialDistance() const { return m_axialDistance; }
    double GetRadialDistance() const { return m_radialDistance; }
    const FluteHeightDefinition& GetFluteHeightDefinition() const { return m_fluteHeight; }
    const AxialPositionDefinition& GetAxialPositionDefinition() const { return m_axialPosition; }
    const RadialPositionDefinition& GetRadialPositionDefinition() const { return m_radialPosition; }

private:
    // The barrel resolved from the definitions.
    struct Geometry
    {
        double maxDiameter;
        double radialDistance;
        double axialDistance;
        double referenceDiameter;
        double upperDiameter;
        double fluteLength;
    };

    static Geometry ComputeGeometry(const FluteHeightDefinition& fluteHeight,
                                    const AxialPositionDefinition& axialPosition,
                                    const RadialPositionDefinition& radialPosition, double profileRadius);

    qnBarrelAdvancedMill(const Geometry& geometry, const FluteHeightDefinition& fluteHeight,
                         const AxialPositionDefinition& axialPosition,
                         const RadialPositionDefinition& radialPosition, const int& cornerRadiusType,
                         const double& cornerRadius, const double& shoulderLength,
                         const double& profileRadius, const qnHolderDefinition<double>& holder,
                         const qnArborDefinition<double>& arbor, const qnShoulderDefinitionExtender& extender,
                         Units units);

    double m_profileRadius = 0.0;
    double m_cornerRadius = 0.0;
    double m_referenceDiameter = 0.0;
    double m_upperDiameter = 0.0;
    int m_cornerRadiusType = NoCornerRadius;
    double m_axialDistance = 0.0;
    double m_radialDistance = 0.0;
    FluteHeightDefinition m_fluteHeight;
    AxialPositionDefinition m_axialPosition;
    RadialPositionDefinition m_radialPosition;
};
} // namespace cadcam
