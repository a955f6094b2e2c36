/*
 * Adds to the common turning insert base the dimensions that describe each insert shape. A tool is
 * filled by its constructor and then mostly read through getters; scaling and assignment change it
 * later, and the groove insert can also be reset to the defaults of another groove type. Scaling
 * enters through the base class, which handles parts and thickness and leaves the kind's own
 * lengths to ScaleParameters. Visitors learn the shape from the class alone, which is why kinds
 * with identical fields remain separate types.
 */
#pragma once
// The nine parameterised turning inserts. Each checks its dimensions when it
// is built; a failure surfaces as the kind's own catalogue error carrying the
// failed check. The default constructors build a valid insert in
// millimetres without running the checks.
#include "tools/qnTypedExtrudedTool.h"

namespace cadcam
{
// Triangular insert.
class qnTriangleTurningTool : public qnTypedExtrudedTool
{
public:
    qnTriangleTurningTool();
    // Four doubles follow the holder, so a swapped pair compiles without complaint. The order is
    // thickness, clearance angle, corner radius, diameter.
    qnTriangleTurningTool(const qnHolderDefinition<double>& holder, double thickness, double clearanceAngle,
                          double cornerRadius, double inscribedCircleDiameter);
    qnTriangleTurningTool(const qnTriangleTurningTool& other) = default;
    // Copies memberwise, including the base part with holder and thickness, and runs no dimension
    // check.
    qnTriangleTurningTool& operator=(const qnTriangleTurningTool& other) = default;
    ~qnTriangleTurningTool() override;

    // Must be overridden in each concrete kind: only here is the object typed as
    // qnTriangleTurningTool, which selects the visitor's triangle overload. The base declares it
    // pure, so a kind without its own version cannot be instantiated.
    void AcceptVisitor(qnToolVisitor& visitor) const override;
    // Covers only this class's lengths. With a factor of 25.4 a corner radius of 0.5 becomes 12.7,
    // while a clearance angle of 7 stays 7. Called on its own, it would leave thickness and parts
    // at the old scale, so convert a tool through Scale.
    void ScaleParameters(double factor) override;

    double GetClearanceAngle() const { return m_clearanceAngle; }
    double GetCornerRadius() const { return m_cornerRadius; }
    double GetInscribedCircleDiameter() const { return m_inscribedCircleDiameter; }

private:
    double m_clearanceAngle;
    double m_cornerRadius;
    // Bounds the corner radius: by the polygon rule of qnTurningToolHelper, a diameter of 12
    // allows a radius of up to 6.
    double m_inscribedCircleDiameter;
};

// Rhombic insert with a form angle.
class qnDiamondTurningTool : public qnTypedExtrudedTool
{
public:
    qnDiamondTurningTool();
    // The form angle comes last, after the diameter, unlike in the parallelogram insert.
    qnDiamondTurningTool(const qnHolderDefinition<double>& holder, double thickness, double clearanceAngle,
                         double cornerRadius, double inscribedCircleDiameter, double formAngle);
    qnDiamondTurningTool(const qnDiamondTurningTool& other) = default;
    qnDiamondTurningTool& operator=(const qnDiamondTurningTool& other) = default;
    ~qnDiamondTurningTool() override;

    void AcceptVisitor(qnToolVisitor& visitor) const override;
    // Scales the corner radius and the diameter. Both angles stay, so the rhombus keeps its shape
    // and only its size changes.
    void ScaleParameters(double factor) override;

    double GetClearanceAngle() const { return m_clearanceAngle; }
    double GetCornerRadius() const { return m_cornerRadius; }
    double GetInscribedCircleDiameter() const { return m_inscribedCircleDiameter; }
    double GetFormAngle() const { return m_formAngle; }

private:
    double m_clearanceAngle;
    double m_cornerRadius;
    double m_inscribedCircleDiameter;
    double m_formAngle;
};

// Parallelogram insert.
class qnParallelogramTurningTool : public qnTypedExtrudedTool
{
public:
    qnParallelogramTurningTool();
    // The fifth argument is the form angle, where the diamond insert expects its inscribed circle
    // diameter. Both are doubles, so a call adapted from one kind to the other needs its order
    // checked.
    qnParallelogramTurningTool(const qnHolderDefinition<double>& holder, double thickness,
                               double clearanceAngle, double cornerRadius, double formAngle, double width,
                               double cuttingEdgeDistance);
    qnParallelogramTurningTool(const qnParallelogramTurningTool& other) = default;
    qnParallelogramTurningTool& operator=(const qnParallelogramTurningTool& other) = default;
    ~qnParallelogramTurningTool() override;

    void AcceptVisitor(qnToolVisitor& visitor) const override;
    // Three lengths change here: corner radius, width and cutting edge distance. The clearance and
    // form angles do not.
    void ScaleParameters(double factor) override;

    double GetClearanceAngle() const { return m_clearanceAngle; }
    double GetCornerRadius() const { return m_cornerRadius; }
    double GetFormAngle() const { return m_formAngle; }
    double GetWidth() const { return m_width; }
    double GetCuttingEdgeDistance() const { return m_cuttingEdgeDistance; }

private:
    double m_clearanceAngle;
    double m_cornerRadius;
    double m_formAngle;
    double m_width;
    // Together with width and form angle this replaces the inscribed circle as the input to the
    // corner radius check, so a change to one of the three can make an existing radius too large.
    double m_cuttingEdgeDistance;
};

// Square insert; the constructor takes the corner radius before the diameter.
class qnSquareTurningTool : public qnTypedExtrudedTool
{
public:
    qnSquareTurningTool();
    qnSquareTurningTool(const qnHolderDefinition<double>& holder, double thickness, double clearanceAngle,
                        double cornerRadius, double inscribedCircleDiameter);
    qnSquareTurningTool(const qnSquareTurningTool& other) = default;
    qnSquareTurningTool& operator=(const qnSquareTurningTool& other) = default;
    ~qnSquareTurningTool() override;

    void AcceptVisitor(qnToolVisitor& visitor) const override;
    // Both lengths take the same factor, so their ratio, and with it the half-diameter limit on
    // the radius, is preserved.
    void ScaleParameters(double factor) override;

    double GetClearanceAngle() const { return m_clearanceAngle; }
    double GetInscribedCircleDiameter() const { return m_inscribedCircleDiameter; }
    double GetCornerRadius() const { return m_cornerRadius; }

private:
    double m_clearanceAngle;
    // Declared before the corner radius although the constructor takes it after. Members are
    // initialised in declaration order, whatever order an initialiser list uses.
    double m_inscribedCircleDiameter;
    double m_cornerRadius;
};

// Octagonal insert.
class qnOctagonalTurningTool : public qnTypedExtrudedTool
{
public:
    qnOctagonalTurningTool();
    // Same parameter list as the triangle, pentagon and hexagon inserts, so only the class name in
    // the call decides which shape is built.
    qnOctagonalTurningTool(const qnHolderDefinition<double>& holder, double thickness, double clearanceAngle,
                           double cornerRadius, double inscribedCircleDiameter);
    qnOctagonalTurningTool(const qnOctagonalTurningTool& other) = default;
    qnOctagonalTurningTool& operator=(const qnOctagonalTurningTool& other) = default;
    ~qnOctagonalTurningTool() override;

    void AcceptVisitor(qnToolVisitor& visitor) const override;
    void ScaleParameters(double factor) override;

    double GetClearanceAngle() const { return m_clearanceAngle; }
    double GetCornerRadius() const { return m_cornerRadius; }
    double GetInscribedCircleDiameter() const { return m_inscribedCircleDiameter; }

private:
    double m_clearanceAngle;
    double m_cornerRadius;
    // No number of sides is stored; code that holds only these dimensions cannot tell an octagon
    // from the other polygon inserts.
    double m_inscribedCircleDiameter;
};

// Pentagonal insert.
class qnPentagonalTurningTool : public qnTypedExtrudedTool
{
public:
    qnPentagonalTurningTool();
    qnPentagonalTurningTool(const qnHolderDefinition<double>& holder, double thickness, double clearanceAngle,
                            double cornerRadius, double inscribedCircleDiameter);
    qnPentagonalTurningTool(const qnPentagonalTurningTool& other) = default;
    qnPentagonalTurningTool& operator=(const qnPentagonalTurningTool& other) = default;
    ~qnPentagonalTurningTool() override;

    void AcceptVisitor(qnToolVisitor& visitor) const override;
    // A length added to this class must be multiplied here too, or it would keep its old value
    // after a change of units.
    void ScaleParameters(double factor) override;

    double GetClearanceAngle() const { return m_clearanceAngle; }
    double GetCornerRadius() const { return m_cornerRadius; }
    double GetInscribedCircleDiameter() const { return m_inscribedCircleDiameter; }

private:
    double m_clearanceAngle;
    double m_cornerRadius;
    double m_inscribedCircleDiameter;
};

// Round insert.
class qnRoundTurningTool : public qnTypedExtrudedTool
{
public:
    qnRoundTurningTool();
    // Has no corner radius argument, so the fourth argument, a corner radius in the polygon
    // inserts, is the diameter here.
    qnRoundTurningTool(const qnHolderDefinition<double>& holder, double thickness, double clearanceAngle,
                       double diameter);
    qnRoundTurningTool(const qnRoundTurningTool& other) = default;
    qnRoundTurningTool& operator=(const qnRoundTurningTool& other) = default;
    ~qnRoundTurningTool() override;

    void AcceptVisitor(qnToolVisitor& visitor) const override;
    // The diameter is the only length this class adds; a factor of 2 turns 10 into 20 and leaves
    // the clearance angle alone.
    void ScaleParameters(double factor) override;

    double GetClearanceAngle() const { return m_clearanceAngle; }
    double GetDiameter() const { return m_diameter; }

private:
    double m_clearanceAngle;
    double m_diameter;
};

// Hexagonal insert.
class qnHexagonalTurningTool : public qnTypedExtrudedTool
{
public:
    qnHexagonalTurningTool();
    qnHexagonalTurningTool(const qnHolderDefinition<double>& holder, double thickness, double clearanceAngle,
                           double cornerRadius, double inscribedCircleDiameter);
    qnHexagonalTurningTool(const qnHexagonalTurningTool& other) = default;
    qnHexagonalTurningTool& operator=(const qnHexagonalTurningTool& other) = default;
    ~qnHexagonalTurningTool() override;

    // Leads to the hexagon overload of the visitor; without its own AcceptVisitor this kind could
    // not be told from its siblings.
    void AcceptVisitor(qnToolVisitor& visitor) const override;
    void ScaleParameters(double factor) override;

    double GetClearanceAngle() const { return m_clearanceAngle; }
    double GetCornerRadius() const { return m_cornerRadius; }
    double GetInscribedCircleDiameter() const { return m_inscribedCircleDiameter; }

private:
    double m_clearanceAngle;
    double m_cornerRadius;
    // Measured across the inscribed circle, so halve it before comparing it with a radius.
    double m_inscribedCircleDiameter;
};

// Grooving insert of groove type 0 to 4.
class qnGrooveTurningTool : public qnTypedExtrudedTool
{
public:
    qnGrooveTurningTool();
    // The third argument is an int groove type where the other kinds take a clearance angle. A
    // double passed there by mistake is converted: 7.5 would arrive as type 7, outside the range 0
    // to 4.
    qnGrooveTurningTool(const qnHolderDefinition<double>& holder, double thickness, int grooveType,
                        double cornerRadius, double aSize, double bSize, double cSize, double dSize,
                        double angleE);
    qnGrooveTurningTool(const qnGrooveTurningTool& other) = default;
    qnGrooveTurningTool& operator=(const qnGrooveTurningTool& other) = default;
    ~qnGrooveTurningTool() override;

    void AcceptVisitor(qnToolVisitor& visitor) const override;
    // Applies to the corner radius and the sizes A to D. The groove type is a selector and angle E
    // is in degrees, so neither may be multiplied.
    void ScaleParameters(double factor) override;

    // The groove type and its default sizes in the tool's units; a type
    // above 4 throws qncadcamException 2276 and changes nothing.
    void SetDefaultsForGrooveType(int grooveType);

    int GetGrooveType() const { return m_grooveType; }
    double GetCornerRadius() const { return m_cornerRadius; }
    double GetASize() const { return m_aSize; }
    double GetBSize() const { return m_bSize; }
    double GetCSize() const { return m_cSize; }
    double GetDSize() const { return m_dSize; }
    double GetAngleE() const { return m_angleE; }

private:
    // Belongs together with the sizes below: the groove overload of the corner radius check takes
    // the type, A to D and angle E as one set, so changing the type alone can invalidate the
    // radius.
    int m_grooveType;
    double m_cornerRadius;
    double m_aSize;
    double m_bSize;
    double m_cSize;
    double m_dSize;
    double m_angleE;
};
} // namespace cadcam
