#pragma once
// Base of the parameterised mills and drills: diameter, flute length,
// shoulder length and the shoulder definition, with the checks the kinds
// call while they are built.
#include "tools/qnRevolvedTool.h"

#include <measures/qnMeasurable.h>

namespace cadcam
{
class qnTypedRevolvedTool : public qnRevolvedTool
{
public:
    enum CornerRadiusType : int
    {
        NoCornerRadius = 0,
        CornerRadius = 1,
        FullCornerRadius = 2
    };

    // The shoulder above the flutes; both lengths must exceed 1e-12.
    class qnShoulderDefinitionExtender : public measures::qnMeasurable
    {
    public:
        // 2185 for a diameter, 2186 for a base length of 1e-12 or less.
        qnShoulderDefinitionExtender(const double& shoulderDiameter, const double& shoulderBaseLength,
                                     const Units& units);
        qnShoulderDefinitionExtender(const qnShoulderDefinitionExtender& other) = default;
        qnShoulderDefinitionExtender& operator=(const qnShoulderDefinitionExtender& other) = default;
        ~qnShoulderDefinitionExtender() override;

        void Scale(const Units& newUnits, const double& factor) override;

        void SetShoulderDiameter(const double& diameter);
        void SetShoulderBaseLength(const double& length);
        double GetShoulderDiameter() const { return m_shoulderDiameter; }
        double GetShoulderBaseLength() const { return m_shoulderBaseLength; }

    private:
        double m_shoulderDiameter;
        double m_shoulderBaseLength;
    };

    // The shoulder starts at the flute length with the tool diameter.
    qnTypedRevolvedTool(const double& diameter, const qnHolderDefinition<double>& holder, const double& fluteLength,
                        const qnArborDefinition<double>& arbor, const double& shoulderLength, Units units);
    qnTypedRevolvedTool(const double& diameter, const qnHolderDefinition<double>& holder, const double& fluteLength,
                        const qnArborDefinition<double>& arbor, const double& shoulderLength,
                        const qnShoulderDefinitionExtender& extender, Units units);
    qnTypedRevolvedTool(const qnTypedRevolvedTool& other) = default;
    qnTypedRevolvedTool& operator=(const qnTypedRevolvedTool& other) = default;
    ~qnTypedRevolvedTool() override;

    void Scale(const Units& newUnits, const double& factor) override;
    double GetShoulderLength() const override { return m_shoulderLength; }
    // Shoulder length plus the arbor's height.
    double GetOverallLength() const override;
    double GetFluteLength() const override { return m_fluteLength; }
    double GetToolDiameter() const override { return m_diameter; }
    // The shoulder differs from the default one in both base length and diameter.
    virtual bool HasExtendedShoulder() const;
    virtual void ValidateNonZeroDiameter(double diameter) const;
    virtual void ValidateDiameter(double diameter) const;
    virtual void ValidateFluteLength(double fluteLength) const;
    virtual void ValidateShoulderLength(double shoulderLength) const;

    const qnShoulderDefinitionExtender& GetShoulderDefinitionExtender() const { return m_shoulder; }

    // A corner type whose radius is within 1e-6 of 0 counts as no corner.
    static int NormalizeCornerRadiusType(const int& type, const double& radius);
    // qncadcamException 2336 when the radius exceeds half the diameter.
    static void ValidateCornerRadius(const double& radius, const double& diameter);

protected:
    // Stores the three values, then checks them; failures become 2158.
    void SetDimensions(const double& diameter, const double& fluteLength, const double& shoulderLength);

private:
    void CheckShoulderBaseRange() const;

    double m_diameter = 0.0;
    double m_fluteLength = 0.0;
    double m_shoulderLength = 0.0;
    qnShoulderDefinitionExtender m_shoulder;
};
} // namespace cadcam
