#pragma once
// The parameterised mills and drills. Each kind stores its own dimensions and
// checks them in a fixed order when it is built; a failed check surfaces as
// the kind's own catalogue error with the failed check as its cause, while
// failures of the base checks leave before that guard and keep their codes.
// Angles are in degrees; every other dimension is a length in the tool's units.
#include "tools/qnTypedRevolvedTool.h"

namespace cadcam
{
// Flat end mill.
class qnEndMill : public qnTypedRevolvedTool
{
public:
    // A placeholder in millimetres, for readers that fill in the values later.
    qnEndMill();
    qnEndMill(const double& diameter, const qnHolderDefinition<double>& holder, const double& shoulderLength,
              const double& fluteLength, const qnArborDefinition<double>& arbor,
              const qnShoulderDefinitionExtender& extender, Units units);
    // With the kind's default shoulder.
    qnEndMill(const double& diameter, const qnHolderDefinition<double>& holder, const double& shoulderLength,
              const double& fluteLength, const qnArborDefinition<double>& arbor, Units units);
    qnEndMill(const qnEndMill& other) = default;
    qnEndMill& operator=(const qnEndMill& other) = default;
    ~qnEndMill() override;

    void AcceptVisitor(qnToolVisitor& visitor) const override;
};

// Ball end mill: the corner is the full half diameter.
class qnSpherMill : public qnTypedRevolvedTool
{
public:
    // A placeholder in millimetres, for readers that fill in the values later.
    qnSpherMill();
    qnSpherMill(const double& diameter, const qnHolderDefinition<double>& holder, const double& shoulderLength,
                const double& fluteLength, const qnArborDefinition<double>& arbor,
                const qnShoulderDefinitionExtender& extender, Units units);
    // With the kind's default shoulder.
    qnSpherMill(const double& diameter, const qnHolderDefinition<double>& holder, const double& shoulderLength,
                const double& fluteLength, const qnArborDefinition<double>& arbor, Units units);
    qnSpherMill(const qnSpherMill& other) = default;
    qnSpherMill& operator=(const qnSpherMill& other) = default;
    ~qnSpherMill() override;

    void AcceptVisitor(qnToolVisitor& visitor) const override;

    double GetCornerRadius() const { return GetToolDiameter() / 2.0; }
    int GetCornerRadiusType() const { return FullCornerRadius; }
};

// Counterbore.
class qnCntrBore : public qnTypedRevolvedTool
{
public:
    // A placeholder in millimetres, for readers that fill in the values later.
    qnCntrBore();
    qnCntrBore(const double& diameter, const qnHolderDefinition<double>& holder, const double& shoulderLength,
               const double& fluteLength, const qnArborDefinition<double>& arbor,
               const qnShoulderDefinitionExtender& extender, Units units);
    qnCntrBore(const qnCntrBore& other) = default;
    qnCntrBore& operator=(const qnCntrBore& other) = default;
    ~qnCntrBore() override;

    void AcceptVisitor(qnToolVisitor& visitor) const override;
};

// Reamer; the tip chamfer is a fraction of the radius.
class qnReamer : public qnTypedRevolvedTool
{
public:
    // A placeholder in millimetres, for readers that fill in the values later.
    qnReamer();
    qnReamer(const double& diameter, const qnHolderDefinition<double>& holder, const double& shoulderLength,
             const double& fluteLength, const qnArborDefinition<double>& arbor,
             const qnShoulderDefinitionExtender& extender, Units units, double tipChamferRatio);
    qnReamer(const qnReamer& other) = default;
    qnReamer& operator=(const qnReamer& other) = default;
    ~qnReamer() override;

    void AcceptVisitor(qnToolVisitor& visitor) const override;

    double GetTipChamferRatio() const { return m_tipChamferRatio; }

private:
    double m_tipChamferRatio;
};

// Radius mill; its corner radius is not checked.
class qnRadMill : public qnTypedRevolvedTool
{
public:
    // A placeholder in millimetres, for readers that fill in the values later.
    qnRadMill();
    qnRadMill(const double& diameter, const qnHolderDefinition<double>& holder, const double& shoulderLength,
              const double& fluteLength, const qnArborDefinition<double>& arbor, const double& cornerRadius,
              const qnShoulderDefinitionExtender& extender, Units units);
    qnRadMill(const qnRadMill& other) = default;
    qnRadMill& operator=(const qnRadMill& other) = default;
    ~qnRadMill() override;

    void Scale(const Units& newUnits, const double& factor) override;
    void AcceptVisitor(qnToolVisitor& visitor) const override;

    double GetCornerRadius() const { return m_cornerRadius; }
    int GetCornerRadiusType() const { return CornerRadius; }

private:
    double m_cornerRadius;
};

// Bull-nose mill.
class qnBullMill : public qnTypedRevolvedTool
{
public:
    // A placeholder in millimetres, for readers that fill in the values later.
    qnBullMill();
    qnBullMill(const double& diameter, const qnHolderDefinition<double>& holder, const double& shoulderLength,
               const double& fluteLength, const qnArborDefinition<double>& arbor, const double& cornerRadius,
               const qnShoulderDefinitionExtender& extender, Units units);
    qnBullMill(const qnBullMill& other) = default;
    qnBullMill& operator=(const qnBullMill& other) = default;
    ~qnBullMill() override;

    void Scale(const Units& newUnits, const double& factor) override;
    void AcceptVisitor(qnToolVisitor& visitor) const override;

    double GetCornerRadius() const { return m_cornerRadius; }
    int GetCornerRadiusType() const { return CornerRadius; }

private:
    double m_cornerRadius;
};

// Drill; the tip angle may reach 180 degrees, not 0.
class qnDrill : public qnTypedRevolvedTool
{
public:
    // A placeholder in millimetres, for readers that fill in the values later.
    qnDrill();
    qnDrill(const double& diameter, const qnHolderDefinition<double>& holder, const double& shoulderLength,
            const double& fluteLength, const qnArborDefinition<double>& arbor, const double& tipAngle,
            const qnShoulderDefinitionExtender& extender, Units units);
    // With the kind's default shoulder.
    qnDrill(const double& diameter, const qnHolderDefinition<double>& holder, const double& shoulderLength,
            const double& fluteLength, const qnArborDefinition<double>& arbor, const double& tipAngle, Units units);
    qnDrill(const qnDrill& other) = default;
    qnDrill& operator=(const qnDrill& other) = default;
    ~qnDrill() override;

    void AcceptVisitor(qnToolVisitor& visitor) const override;

    double GetTipAngle() const { return m_tipAngle; }

private:
    double m_tipAngle;
};

// Spot drill.
class qnSpotDrill : public qnTypedRevolvedTool
{
public:
    // A placeholder in millimetres, for readers that fill in the values later.
    qnSpotDrill();
    qnSpotDrill(const double& diameter, const qnHolderDefinition<double>& holder, const double& shoulderLength,
                const double& fluteLength, const qnArborDefinition<double>& arbor, const double& tipAngle,
                const qnShoulderDefinitionExtender& extender, Units units);
    qnSpotDrill(const qnSpotDrill& other) = default;
    qnSpotDrill& operator=(const qnSpotDrill& other) = default;
    ~qnSpotDrill() override;

    void AcceptVisitor(qnToolVisitor& visitor) const override;

    double GetTipAngle() const { return m_tipAngle; }

private:
    double m_tipAngle;
};

// Centre drill with its pilot.
class qnCtrDrill : public qnTypedRevolvedTool
{
public:
    // A placeholder in millimetres, for readers that fill in the values later.
    qnCtrDrill();
    qnCtrDrill(const double& diameter, const qnHolderDefinition<double>& holder, const double& shoulderLength,
               const double& fluteLength, const qnArborDefinition<double>& arbor, const double& tipAngle,
               const double& shoulderAngle, const double& pilotDiameter, double pilotLength,
               const qnShoulderDefinitionExtender& extender, Units units);
    // Pilot diameter 2/3 and pilot length 1/2 of the diameter.
    qnCtrDrill(const double& diameter, const qnHolderDefinition<double>& holder, const double& shoulderLength,
               const double& fluteLength, const qnArborDefinition<double>& arbor, const double& tipAngle,
               const double& shoulderAngle, const qnShoulderDefinitionExtender& extender, Units units);
    qnCtrDrill(const qnCtrDrill& other) = default;
    qnCtrDrill& operator=(const qnCtrDrill& other) = default;
    ~qnCtrDrill() override;

    void Scale(const Units& newUnits, const double& factor) override;
    void AcceptVisitor(qnToolVisitor& visitor) const override;

    double GetTipAngle() const { return m_tipAngle; }
    double GetShoulderAngle() const { return m_shoulderAngle; }
    double GetPilotDiameter() const { return m_pilotDiameter; }
    double GetPilotLength() const { return m_pilotLength; }

private:
    double m_tipAngle;
    double m_shoulderAngle;
    double m_pilotDiameter;
    double m_pilotLength;
};

// Right-hand tap.
class qnTapRH : public qnTypedRevolvedTool
{
public:
    // A placeholder in millimetres, for readers that fill in the values later.
    qnTapRH();
    qnTapRH(const double& diameter, const qnHolderDefinition<double>& holder, const double& shoulderLength,
            const double& fluteLength, const qnArborDefinition<double>& arbor, const double& cornerRadius,
            const int& cornerRadiusType, const double& tipAngle, int threadsNumber,
            const qnShoulderDefinitionExtender& extender, Units units);
    qnTapRH(const qnTapRH& other) = default;
    qnTapRH& operator=(const qnTapRH& other) = default;
    ~qnTapRH() override;

    void Scale(const Units& newUnits, const double& factor) override;
    void AcceptVisitor(qnToolVisitor& visitor) const override;

    double GetCornerRadius() const { return m_cornerRadius; }
    int GetCornerRadiusType() const { return m_cornerRadiusType; }
    double GetTipAngle() const { return m_tipAngle; }
    int GetThreadsNumber() const { return m_threadsNumber; }

private:
    double m_cornerRadius;
    int m_cornerRadiusType;
    double m_tipAngle;
    int m_threadsNumber;
};

// Left-hand tap.
class qnTapLH : public qnTypedRevolvedTool
{
public:
    // A placeholder in millimetres, for readers that fill in the values later.
    qnTapLH();
    qnTapLH(const double& diameter, const qnHolderDefinition<double>& holder, const double& shoulderLength,
            const double& fluteLength, const qnArborDefinition<double>& arbor, const double& cornerRadius,
            const int& cornerRadiusType, const double& tipAngle, int threadsNumber,
            const qnShoulderDefinitionExtender& extender, Units units);
    qnTapLH(const qnTapLH& other) = default;
    qnTapLH& operator=(const qnTapLH& other) = default;
    ~qnTapLH() override;

    void Scale(const Units& newUnits, const double& factor) override;
    void AcceptVisitor(qnToolVisitor& visitor) const override;

    double GetCornerRadius() const { return m_cornerRadius; }
    int GetCornerRadiusType() const { return m_cornerRadiusType; }
    double GetTipAngle() const { return m_tipAngle; }
    int GetThreadsNumber() const { return m_threadsNumber; }

private:
    double m_cornerRadius;
    int m_cornerRadiusType;
    double m_tipAngle;
    int m_threadsNumber;
};

// Countersink.
class qnCSink : public qnTypedRevolvedTool
{
public:
    // A placeholder in millimetres, for readers that fill in the values later.
    qnCSink();
    qnCSink(const double& diameter, const qnHolderDefinition<double>& holder, const double& shoulderLength,
            const double& fluteLength, const qnArborDefinition<double>& arbor, const double& cornerRadius,
            const int& cornerRadiusType, const double& tipAngle, const qnShoulderDefinitionExtender& extender,
            Units units);
    qnCSink(const qnCSink& other) = default;
    qnCSink& operator=(const qnCSink& other) = default;
    ~qnCSink() override;

    void Scale(const Units& newUnits, const double& factor) override;
    void AcceptVisitor(qnToolVisitor& visitor) const override;

    double GetCornerRadius() const { return m_cornerRadius; }
    int GetCornerRadiusType() const { return m_cornerRadiusType; }
    double GetTipAngle() const { return m_tipAngle; }

private:
    double m_cornerRadius;
    int m_cornerRadiusType;
    double m_tipAngle;
};

// Bore bar; its tapered flank must stay clear of the axis.
class qnBoreBar : public qnTypedRevolvedTool
{
public:
    // A placeholder in millimetres, for readers that fill in the values later.
    qnBoreBar();
    qnBoreBar(const double& diameter, const qnHolderDefinition<double>& holder, const double& shoulderLength,
              const double& fluteLength, const qnArborDefinition<double>& arbor, const double& cornerRadius,
              const double& taperAngle, const int& cornerRadiusType, const qnShoulderDefinitionExtender& extender,
              Units units);
    qnBoreBar(const qnBoreBar& other) = default;
    qnBoreBar& operator=(const qnBoreBar& other) = default;
    ~qnBoreBar() override;

    void Scale(const Units& newUnits, const double& factor) override;
    void AcceptVisitor(qnToolVisitor& visitor) const override;

    double GetCornerRadius() const { return m_cornerRadius; }
    double GetTaperAngle() const { return m_taperAngle; }
    int GetCornerRadiusType() const { return m_cornerRadiusType; }

private:
    double m_cornerRadius;
    double m_taperAngle;
    int m_cornerRadiusType;
};

// Dovetail mill: widest at the tip, narrowing towards the shoulder.
class qnDoveMill : public qnTypedRevolvedTool
{
public:
    // A placeholder in millimetres, for readers that fill in the values later.
    qnDoveMill();
    qnDoveMill(const double& diameter, const qnHolderDefinition<double>& holder, const double& shoulderLength,
               const double& fluteLength, const qnArborDefinition<double>& arbor, const double& cornerRadius,
               const double& taperAngle, const int& cornerRadiusType, const qnShoulderDefinitionExtender& extender,
               Units units);
    // With the kind's default shoulder.
    qnDoveMill(const double& diameter, const qnHolderDefinition<double>& holder, const double& shoulderLength,
               const double& fluteLength, const qnArborDefinition<double>& arbor, const double& cornerRadius,
               const double& taperAngle, const int& cornerRadiusType, Units units);
    qnDoveMill(const qnDoveMill& other) = default;
    qnDoveMill& operator=(const qnDoveMill& other) = default;
    ~qnDoveMill() override;

    void Scale(const Units& newUnits, const double& factor) override;
    void AcceptVisitor(qnToolVisitor& visitor) const override;
    bool HasExtendedShoulder() const override;

    double GetCornerRadius() const { return m_cornerRadius; }
    double GetTaperAngle() const { return m_taperAngle; }
    int GetCornerRadiusType() const { return m_cornerRadiusType; }
    // The diameter at the top of the flutes.
    double GetUpperDiameter() const;

private:
    double m_cornerRadius;
    double m_taperAngle;
    int m_cornerRadiusType;
};

// Taper mill: widening from the tip towards the shoulder.
class qnTaperMill : public qnTypedRevolvedTool
{
public:
    // A placeholder in millimetres, for readers that fill in the values later.
    qnTaperMill();
    qnTaperMill(const double& diameter, const qnHolderDefinition<double>& holder, const double& shoulderLength,
                const double& fluteLength, const qnArborDefinition<double>& arbor, const double& cornerRadius,
                const double& taperAngle, const int& cornerRadiusType,
                const qnShoulderDefinitionExtender& extender, Units units);
    // With the kind's default shoulder.
    qnTaperMill(const double& diameter, const qnHolderDefinition<double>& holder, const double& shoulderLength,
                const double& fluteLength, const qnArborDefinition<double>& arbor, const double& cornerRadius,
                const double& taperAngle, const int& cornerRadiusType, Units units);
    qnTaperMill(const qnTaperMill& other) = default;
    qnTaperMill& operator=(const qnTaperMill& other) = default;
    ~qnTaperMill() override;

    void Scale(const Units& newUnits, const double& factor) override;
    void AcceptVisitor(qnToolVisitor& visitor) const override;
    bool HasExtendedShoulder() const override;

    double GetCornerRadius() const { return m_cornerRadius; }
    double GetTaperAngle() const { return m_taperAngle; }
    int GetCornerRadiusType() const { return m_cornerRadiusType; }

private:
    double m_cornerRadius;
    double m_taperAngle;
    int m_cornerRadiusType;
};

// Slot mill; a full corner takes half the flute length as its radius.
class qnSlotMill : public qnTypedRevolvedTool
{
public:
    // A placeholder in millimetres, for readers that fill in the values later.
    qnSlotMill();
    qnSlotMill(const double& diameter, const qnHolderDefinition<double>& holder, const double& fluteLength,
               const qnArborDefinition<double>& arbor, const double& cornerRadius, const int& cornerRadiusType,
               const double& shoulderLength, const qnShoulderDefinitionExtender& extender, Units units);
    // The shoulder length is the flute length; the default shoulder.
    qnSlotMill(const double& diameter, const qnHolderDefinition<double>& holder, const double& fluteLength,
               const qnArborDefinition<double>& arbor, const double& cornerRadius, const int& cornerRadiusType,
               Units units);
    qnSlotMill(const qnSlotMill& other) = default;
    qnSlotMill& operator=(const qnSlotMill& other) = default;
    ~qnSlotMill() override;

    void Scale(const Units& newUnits, const double& factor) override;
    void AcceptVisitor(qnToolVisitor& visitor) const override;

    double GetCornerRadius() const { return m_cornerRadius; }
    int GetCornerRadiusType() const { return m_cornerRadiusType; }

private:
    double m_cornerRadius;
    int m_cornerRadiusType;
};

// Face mill.
class qnFaceMill : public qnTypedRevolvedTool
{
public:
    // A placeholder in millimetres, for readers that fill in the values later.
    qnFaceMill();
    qnFaceMill(const double& diameter, const qnHolderDefinition<double>& holder, const double& shoulderLength,
               const double& fluteLength, const qnArborDefinition<double>& arbor, const double& cornerRadius,
               const double& outsideDiameter, const double& taperAngle, const int& cornerRadiusType,
               const qnShoulderDefinitionExtender& extender, Units units);
    qnFaceMill(const qnFaceMill& other) = default;
    qnFaceMill& operator=(const qnFaceMill& other) = default;
    ~qnFaceMill() override;

    void Scale(const Units& newUnits, const double& factor) override;
    void AcceptVisitor(qnToolVisitor& visitor) const override;

    double GetCornerRadius() const { return m_cornerRadius; }
    double GetOutsideDiameter() const { return m_outsideDiameter; }
    double GetTaperAngle() const { return m_taperAngle; }
    int GetCornerRadiusType() const { return m_cornerRadiusType; }

private:
    double m_cornerRadius;
    double m_outsideDiameter;
    double m_taperAngle;
    int m_cornerRadiusType;
};

// Chamfer mill: a cone from the tip diameter out to the outside diameter.
class qnChamferMill : public qnTypedRevolvedTool
{
public:
    // A placeholder in millimetres, for readers that fill in the values later.
    qnChamferMill();
    qnChamferMill(const double& diameter, const qnHolderDefinition<double>& holder, const double& shoulderLength,
                  const double& fluteLength, const qnArborDefinition<double>& arbor, const double& cornerRadius,
                  const double& taperAngle, const double& outsideDiameter, const int& cornerRadiusType,
                  const qnShoulderDefinitionExtender& extender, Units units);
    // With the kind's default shoulder.
    qnChamferMill(const double& diameter, const qnHolderDefinition<double>& holder, const double& shoulderLength,
                  const double& fluteLength, const qnArborDefinition<double>& arbor, const double& cornerRadius,
                  const double& taperAngle, const double& outsideDiameter, const int& cornerRadiusType,
                  Units units);
    qnChamferMill(const qnChamferMill& other) = default;
    qnChamferMill& operator=(const qnChamferMill& other) = default;
    ~qnChamferMill() override;

    void Scale(const Units& newUnits, const double& factor) override;
    void AcceptVisitor(qnToolVisitor& visitor) const override;
    bool HasExtendedShoulder() const override;

    double GetCornerRadius() const { return m_cornerRadius; }
    double GetTaperAngle() const { return m_taperAngle; }
    int GetCornerRadiusType() const { return m_cornerRadiusType; }
    double GetOutsideDiameter() const { return m_outsideDiameter; }

private:
    double m_cornerRadius;
    double m_taperAngle;
    int m_cornerRadiusType;
    double m_outsideDiameter;
};
} // namespace cadcam
