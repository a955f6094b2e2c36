#pragma once
// The holder of a turning insert given by parameters instead of a drawn
// profile: an insert type (0 to 8), a parameter scheme allowed for it, a
// shank, a hand, a height and the parameters A to I, lengths or angles (in
// degrees) as the scheme says. Every record is validated when it is set.
#include "tools/qnSolidDefinition.h"
#include "tools/qnToolPartDefinition.h"

namespace cadcam
{
struct qnTurningSolidRecord
{
    int insertType = 0;
    int type = 0;
    int shank = 0;
    int hand = 1;
    double height = 10.0;
    double a = 0.0;
    double b = 0.0;
    double c = 0.0;
    double d = 0.0;
    double e = 0.0;
    double f = 0.0;
    double g = 0.0;
    double h = 0.0;
    double i = 0.0;
    // The units the defaults were chosen for: 1 millimetres, else inches.
    int units = 1;

    // Zeroes insert type and type, applies their defaults for the units and
    // validates the result.
    void Initialize(int defaultUnits);
    // Defaults of the current insert type and type; a pair outside the
    // allowed ones throws 2264 or 2267.
    void ApplyDefaults();
    // The first failing check's qncadcamException.
    void Validate() const;
};

template <> class qnTurningSolidDefinition<double> : public qnSolidDefinition<double>
{
public:
    enum Shank : int
    {
        SK_RECTANGULAR = 0,
        // Reserved: refused with 2259.
        SK_CYLINDRICAL = 1
    };
    enum Hand : int
    {
        HAND_LEFT = 0,
        HAND_RIGHT = 1
    };

    // Units from the record.
    explicit qnTurningSolidDefinition(const qnTurningSolidRecord& record);
    // Insert type 0, type 0 and their defaults.
    explicit qnTurningSolidDefinition(Units units);
    // Type 0 of the insert type, with its defaults.
    qnTurningSolidDefinition(Units units, int insertType);
    qnTurningSolidDefinition(const qnTurningSolidDefinition& other) = default;
    qnTurningSolidDefinition& operator=(const qnTurningSolidDefinition& other) = default;
    ~qnTurningSolidDefinition() override;

    // Scales the height and the length parameters of the scheme; angles stay.
    void Scale(const Units& newUnits, const double& factor) override;
    double GetHeight() const override { return m_record.height; }
    // The holder outline is drawn elsewhere: these three throw.
    qn2dBoundingBox<double> GetPlanarBoundingBox() const override;
    qn3dBoundingBox<double> GetBoundingBox3d() const override;
    ContourPointer GetPlanarContour() const override;
    void AcceptVisitor(qnSolidDefinitionVisitorGetter<double>& visitor) override { visitor.Visit(*this); }
    void AcceptVisitor(qnSolidDefinitionVisitorGetter<double>& visitor) const override
    {
        visitor.Visit(*this);
    }

    const qnTurningSolidRecord& GetRecord() const { return m_record; }
    int GetInsertType() const { return m_record.insertType; }
    int GetType() const { return m_record.type; }
    int GetShank() const { return m_record.shank; }
    int GetHand() const { return m_record.hand; }
    double GetParameterA() const { return m_record.a; }
    double GetParameterB() const { return m_record.b; }
    double GetParameterC() const { return m_record.c; }
    double GetParameterD() const { return m_record.d; }
    double GetParameterE() const { return m_record.e; }
    double GetParameterF() const { return m_record.f; }
    double GetParameterG() const { return m_record.g; }
    double GetParameterH() const { return m_record.h; }
    double GetParameterI() const { return m_record.i; }

    // For inserts with a diameter (insert types 4 to 7, else 2264); scheme 8
    // needs G and H below half the diameter (2050, 2051). Returns the type.
    int CheckInsertSize(double diameter) const;

private:
    qnTurningSolidRecord m_record;
};

// A holder part whose solid is the defaulted turning solid of the insert type.
qnHolderDefinition<double> MakeTurningHolder(int insertType, measures::qnUnitsFactory::Units units);

// Copies the turning solid out of a solid reference; every other kind throws
// its own catalogue error.
template <typename T> class qnTurningSolidDefinitionExtractor : public qnSolidDefinitionVisitorGetter<T>
{
public:
    qnTurningSolidDefinitionExtractor();
    ~qnTurningSolidDefinitionExtractor() override = default;

    void Visit(const qnWireSolidDefinition<T>& solid) override;
    void Visit(const qnTurningSolidDefinition<T>& solid) override;
    void Visit(const qnMeshSolidDefinition<T>& solid) override;
    void Visit(const qnExtrudedSolidDefinition<T>& solid) override;
    void Visit(const qnRevolvedSolidDefinition<T>& solid) override;
    void Visit(const qnSolidDefinition<T>& solid) override;

    const qnTurningSolidDefinition<T>& GetResult() const { return m_result; }

private:
    qnTurningSolidDefinition<T> m_result;
};

extern template class qnTurningSolidDefinitionExtractor<double>;
} // namespace cadcam
