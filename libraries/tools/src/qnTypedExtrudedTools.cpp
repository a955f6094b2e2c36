#include "tools/qnTypedExtrudedTools.h"
#include "tools/qnTypedExtrudedTool.h"

#include "tools/qnTurningSolidDefinition.h"

#include <cadcam/qncadcamException.h>

#include <misc/qnConstants.h>
#include <misc/qnException.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace cadcam
{
namespace
{
using Units = measures::qnUnitsFactory::Units;

constexpr double kExtrudedEps = 1e-12;
constexpr Units kTypedMm = measures::qnUnitsFactory::Millimeters;

// Holder insert types of the kinds.
enum InsertType : int
{
    TriangleInsert = 0,
    DiamondInsert = 1,
    ParallelogramInsert = 2,
    SquareInsert = 3,
    OctagonalInsert = 4,
    PentagonalInsert = 5,
    RoundInsert = 6,
    HexagonalInsert = 7,
    GrooveInsert = 8
};

// Runs a kind's checks; the first failure becomes the kind's own error with
// the failure as its cause.
template <typename Checks> void GuardExtrudedChecks(std::int32_t code, Checks checks)
{
    try
    {
        checks();
    }
    catch (const misc::qnException& e)
    {
        throw qncadcamException(code, &e);
    }
}

void CheckExtrudedPositive(double value, std::int32_t code)
{
    if (value <= kExtrudedEps)
        throw qncadcamException(code);
}

void CheckClearanceAngle(double angle)
{
    if (!(angle + kExtrudedEps >= 0.0 && angle < 90.0 - kExtrudedEps))
        throw qncadcamException(kClearanceAngleMustBeBetween0And90Degrees);
}

void CheckFormAngle(double angle)
{
    if (!(angle - kExtrudedEps > 0.0 && angle <= 90.0 + kExtrudedEps))
        throw qncadcamException(kFormAngleMustBeBetween0And90Degrees);
}

// The checks shared by the inserts with an inscribed circle.
void CheckPolygonInsert(double clearanceAngle, double cornerRadius, double inscribedCircleDiameter)
{
    CheckClearanceAngle(clearanceAngle);
    CheckExtrudedPositive(cornerRadius, kCornerRadiusMustBeGreaterThan0);
    CheckExtrudedPositive(inscribedCircleDiameter, kInscribedCircleDiameterMustBeGreaterThan0);
}

void CheckPolygonCorner(double cornerRadius, double inscribedCircleDiameter)
{
    if (!qnTurningToolHelper::IsCornerRadiusValid(cornerRadius, inscribedCircleDiameter))
        throw qncadcamException(kCornerRadiusMustBeLessThanHalfOfInscribedCircleDiameter);
}

[[noreturn]] void ThrowValidate(const char* text)
{
    throw misc::qnException(0, misc::MakeErrorMessage("`anonymous-namespace'::Validate", text));
}

void ValidateExtruded(double cornerRadius)
{
    if (cornerRadius < -kExtrudedEps)
        ThrowValidate("Corner radius must be greater than zero.");
}

void ValidateExtruded(double cornerRadius, double inscribedCircleDiameter)
{
    ValidateExtruded(cornerRadius);
    if (inscribedCircleDiameter < -kExtrudedEps)
        ThrowValidate("Inscribed circle diameter must be greater than zero.");
}

void ValidateExtruded(double cornerRadius, double formAngle, double width, double cuttingEdgeDistance)
{
    ValidateExtruded(cornerRadius);
    const double angle = formAngle * misc::kDegToRad;
    if (angle < -kExtrudedEps || angle > misc::kHalfPi + kExtrudedEps)
        ThrowValidate("Form angle must be within (0..90] range");
    if (width < -kExtrudedEps)
        ThrowValidate("Width must be greater than zero.");
    if (cuttingEdgeDistance < -kExtrudedEps)
        ThrowValidate("Length must be greater than zero.");
}

void ValidateExtruded(double cornerRadius, int grooveType, double a, double b, double c, double d, double angleE)
{
    ValidateExtruded(cornerRadius);
    if (a < -kExtrudedEps || b < -kExtrudedEps || c < -kExtrudedEps || d < -kExtrudedEps)
        ThrowValidate("Groove linear value must be greater than zero.");
    const double angle = angleE * misc::kDegToRad;
    if (angle < -kExtrudedEps || angle >= misc::kHalfPi - kExtrudedEps)
        ThrowValidate("Groove angle value must be within (0..90] range");
    if (a <= c + kExtrudedEps)
        ThrowValidate("A size must be greater than C size");
    switch (grooveType)
    {
    case 0:
    case 2:
        if (d < b - kExtrudedEps)
            ThrowValidate("D size must be greater than B size");
        break;
    case 1:
        if (d <= b + kExtrudedEps)
            ThrowValidate("D size must be greater than B size");
        break;
    case 3:
    case 4:
        if (d >= b - kExtrudedEps)
            ThrowValidate("D size must be less than B size");
        break;
    default:
        ThrowValidate("Invalid groove type.");
    }
}

// Inradius of the triangle with these sides; a negative product counts as 0.
double Inradius(double p, double q, double r)
{
    const double s = (p + q + r) / 2.0;
    const double product = (s - p) * (s - q) * (s - r) / s;
    return std::sqrt(std::max(product, 0.0));
}

bool FitsBound(double radius, double bound)
{
    return radius <= bound + kExtrudedEps;
}

// Defaults of a groove type: corner radius, A, B, C, D, angle E.
struct GrooveDefaults
{
    double cornerRadius;
    double a;
    double b;
    double c;
    double d;
    double angleE;
};

GrooveDefaults GetGrooveDefaults(int grooveType, bool metric)
{
    static const GrooveDefaults kMetric[5] = {{0.5, 8.0, 4.0, 5.0, 6.0, 0.0},
                                              {0.5, 8.0, 1.0, 3.0, 6.0, 10.0},
                                              {0.5, 7.0, 2.0, 5.0, 6.0, 50.0},
                                              {0.5, 10.0, 4.0, 5.0, 2.0, 0.0},
                                              {0.5, 10.0, 4.0, 5.0, 2.0, 20.0}};
    static const GrooveDefaults kInch[5] = {{0.02, 0.32, 0.16, 0.2, 0.24, 0.0},
                                            {0.02, 0.32, 0.04, 0.12, 0.24, 10.0},
                                            {0.02, 0.28, 0.08, 0.2, 0.24, 50.0},
                                            {0.02, 0.39, 0.16, 0.2, 0.08, 0.0},
                                            {0.02, 0.39, 0.16, 0.2, 0.08, 20.0}};
    if (static_cast<std::uint32_t>(grooveType) > 4u)
        throw qncadcamException(kInvalidGrooveTurningToolType);
    return metric ? kMetric[grooveType] : kInch[grooveType];
}

void CheckGrooveGeometry(double cornerRadius, int grooveType, double a, double b, double c, double d,
                         double angleE)
{
    if (a <= c + kExtrudedEps)
        throw qncadcamException(kParameterAMustBeGreaterThanC);
    auto checkAngle = [&]
    {
        if (!(std::tan(angleE * misc::kDegToRad) * b < a - kExtrudedEps))
            throw qncadcamException(kInvalidAngleEWithGivenParameters);
    };
    switch (grooveType)
    {
    case 0:
        if (d < b - kExtrudedEps)
            throw qncadcamException(kParameterDMustBeGreaterOrEqualToB);
        break;
    case 1:
        if (d <= b + kExtrudedEps)
            throw qncadcamException(kParameterDMustBeGreaterThanB);
        break;
    case 2:
        if (d < b - kExtrudedEps)
            throw qncadcamException(kParameterDMustBeGreaterOrEqualToB);
        checkAngle();
        break;
    case 3:
        if (d >= b - kExtrudedEps)
            throw qncadcamException(kParameterBMustBeGreaterThanD);
        break;
    case 4:
        if (d >= b - kExtrudedEps)
            throw qncadcamException(kParameterBMustBeGreaterThanD);
        checkAngle();
        break;
    default:
        break;
    }
    if (!qnTurningToolHelper::IsCornerRadiusValid(cornerRadius, grooveType, a, b, c, d, angleE))
        throw qncadcamException(kInvalidToolCornerRadiusWithGivenParameters);
}
} // namespace

// ---- base ----
qnTypedExtrudedTool::qnTypedExtrudedTool(const qnHolderDefinition<double>& holder, double thickness,
                                         Units units)
    : qnExtrudedTool(holder, qnArborDefinition<double>(units), units), m_thickness(thickness)
{
    try
    {
        CheckExtrudedPositive(m_thickness, kThicknessMustBeGreaterThan0);
    }
    catch (const misc::qnException& e)
    {
        throw qncadcamException(kCouldntConstructQnTypedExtrudedToolObject, &e);
    }
}

qnTypedExtrudedTool::qnTypedExtrudedTool(const qnHolderDefinition<double>& holder, Units units)
    : qnExtrudedTool(holder, qnArborDefinition<double>(units), units), m_thickness(DefaultThickness(units))
{
}

qnTypedExtrudedTool::qnTypedExtrudedTool(Units units)
    : qnExtrudedTool(units), m_thickness(DefaultThickness(units))
{
}

qnTypedExtrudedTool::~qnTypedExtrudedTool() = default;

double qnTypedExtrudedTool::DefaultThickness(Units units)
{
    return units == kTypedMm ? 3.0 : 0.11;
}

void qnTypedExtrudedTool::Scale(const Units& newUnits, const double& factor)
{
    qnExtrudedTool::Scale(newUnits, factor);
    m_thickness *= factor;
    ScaleParameters(factor);
}

void qnTypedExtrudedTool::CheckHolderType(int insertType) const
{
    qnTurningSolidDefinitionExtractor<double> extractor;
    GetHolder().GetSolidDefinition().AcceptVisitor(extractor);
    if (extractor.GetResult().GetInsertType() != insertType)
        throw qncadcamException(kInvalidHolderDefinition);
}

void qnTypedExtrudedTool::CheckHolderInsertSize(double diameter) const
{
    qnTurningSolidDefinitionExtractor<double> extractor;
    GetHolder().GetSolidDefinition().AcceptVisitor(extractor);
    extractor.GetResult().CheckInsertSize(diameter);
}

// ---- corner radius checks ----
bool qnTurningToolHelper::IsCornerRadiusValid(double cornerRadius, double inscribedCircleDiameter)
{
    ValidateExtruded(cornerRadius, inscribedCircleDiameter);
    return FitsBound(cornerRadius, inscribedCircleDiameter / 2.0);
}

bool qnTurningToolHelper::IsCornerRadiusValid(double cornerRadius, double formAngle, double width,
                                              double cuttingEdgeDistance)
{
    ValidateExtruded(cornerRadius, formAngle, width, cuttingEdgeDistance);
    const double bound =
        std::min(std::sin(formAngle * misc::kDegToRad) * cuttingEdgeDistance / 2.0, width / 2.0);
    return FitsBound(cornerRadius, bound);
}

bool qnTurningToolHelper::IsCornerRadiusValid(double cornerRadius, int grooveType, double a, double b,
                                              double c, double d, double angleE)
{
    ValidateExtruded(cornerRadius, grooveType, a, b, c, d, angleE);
    const double e = angleE * misc::kDegToRad;
    double bound = 0.0;
    switch (grooveType)
    {
    case 0:
        bound = std::min({a, b, c}) / 2.0;
        break;
    case 1:
    case 3:
        bound = std::min(b / 2.0, (a - c) / 2.0);
        break;
    case 2:
    {
        const double u = b / std::cos(e);
        const double side = c - u * std::sin(e);
        const double o = std::sqrt(std::max(side * side + b * b, 0.0));
        bound = Inradius(o, u, c);
        break;
    }
    case 4:
    {
        const double w = std::sqrt(((b - d) / 2.0) * ((b - d) / 2.0) + (a - c) * (a - c));
        const double u = b / std::cos(e);
        const double side = c - u * std::sin(e);
        const double t = std::sqrt(side * side + ((b + d) / 2.0) * ((b + d) / 2.0));
        bound = Inradius(w, u, t);
        break;
    }
    default:
        throw misc::qnException(0, misc::MakeErrorMessage("cadcam::qnTurningToolHelper::IsCornerRadiusValid",
                                                          "Invalid groove type."));
    }
    return FitsBound(cornerRadius, bound);
}

// ---- triangle ----
qnTriangleTurningTool::qnTriangleTurningTool()
    : qnTypedExtrudedTool(MakeTurningHolder(TriangleInsert, kTypedMm), kTypedMm), m_clearanceAngle(5.0),
      m_cornerRadius(1.0), m_inscribedCircleDiameter(10.0)
{
}

qnTriangleTurningTool::qnTriangleTurningTool(const qnHolderDefinition<double>& holder, double thickness,
                                             double clearanceAngle, double cornerRadius,
                                             double inscribedCircleDiameter)
    : qnTypedExtrudedTool(holder, thickness, holder.GetUnits()), m_clearanceAngle(clearanceAngle),
      m_cornerRadius(cornerRadius), m_inscribedCircleDiameter(inscribedCircleDiameter)
{
    GuardExtrudedChecks(kCouldntConstructQnTriangleTurningToolObject,
                [&]
                {
                    CheckHolderType(TriangleInsert);
                    CheckPolygonInsert(m_clearanceAngle, m_cornerRadius, m_inscribedCircleDiameter);
                    CheckPolygonCorner(m_cornerRadius, m_inscribedCircleDiameter);
                });
}

qnTriangleTurningTool::~qnTriangleTurningTool() = default;
void qnTriangleTurningTool::AcceptVisitor(qnToolVisitor& visitor) const
{
    visitor.Visit(*this);
}

void qnTriangleTurningTool::ScaleParameters(double factor)
{
    m_cornerRadius *= factor;
    m_inscribedCircleDiameter *= factor;
}

// ---- diamond ----
qnDiamondTurningTool::qnDiamondTurningTool()
    : qnTypedExtrudedTool(MakeTurningHolder(DiamondInsert, kTypedMm), kTypedMm), m_clearanceAngle(5.0),
      m_cornerRadius(1.0), m_inscribedCircleDiameter(10.0), m_formAngle(55.0)
{
}

qnDiamondTurningTool::qnDiamondTurningTool(const qnHolderDefinition<double>& holder, double thickness,
                                           double clearanceAngle, double cornerRadius,
                                           double inscribedCircleDiameter, double formAngle)
    : qnTypedExtrudedTool(holder, thickness, holder.GetUnits()), m_clearanceAngle(clearanceAngle),
      m_cornerRadius(cornerRadius), m_inscribedCircleDiameter(inscribedCircleDiameter), m_formAngle(formAngle)
{
    GuardExtrudedChecks(kCouldntConstructQnDiamondTurningToolObject,
                [&]
                {
                    CheckHolderType(DiamondInsert);
                    CheckPolygonInsert(m_clearanceAngle, m_cornerRadius, m_inscribedCircleDiameter);
                    CheckFormAngle(m_formAngle);
                    CheckPolygonCorner(m_cornerRadius, m_inscribedCircleDiameter);
                });
}

qnDiamondTurningTool::~qnDiamondTurningTool() = default;
void qnDiamondTurningTool::AcceptVisitor(qnToolVisitor& visitor) const
{
    visitor.Visit(*this);
}

void qnDiamondTurningTool::ScaleParameters(double factor)
{
    m_cornerRadius *= factor;
    m_inscribedCircleDiameter *= factor;
}

// ---- parallelogram ----
qnParallelogramTurningTool::qnParallelogramTurningTool()
    : qnTypedExtrudedTool(MakeTurningHolder(ParallelogramInsert, kTypedMm), kTypedMm), m_clearanceAngle(5.0),
      m_cornerRadius(1.0), m_formAngle(85.0), m_width(10.0), m_cuttingEdgeDistance(12.0)
{
}

qnParallelogramTurningTool::qnParallelogramTurningTool(const qnHolderDefinition<double>& holder,
                                                       double thickness, double clearanceAngle,
                                                       double cornerRadius, double formAngle, double width,
                                                       double cuttingEdgeDistance)
    : qnTypedExtrudedTool(holder, thickness, holder.GetUnits()), m_clearanceAngle(clearanceAngle),
      m_cornerRadius(cornerRadius), m_formAngle(formAngle), m_width(width),
      m_cuttingEdgeDistance(cuttingEdgeDistance)
{
    GuardExtrudedChecks(kCouldntConstructQnParallelogramTurningToolObject,
                [&]
                {
                    CheckHolderType(ParallelogramInsert);
                    CheckClearanceAngle(m_clearanceAngle);
                    CheckExtrudedPositive(m_cornerRadius, kCornerRadiusMustBeGreaterThan0);
                    CheckFormAngle(m_formAngle);
                    CheckExtrudedPositive(m_width, kWidthMustBeGreaterThan0);
                    CheckExtrudedPositive(m_cuttingEdgeDistance, kCuttingEdgeDistanceMustBeGreaterThan0);
                    if (!qnTurningToolHelper::IsCornerRadiusValid(m_cornerRadius, m_formAngle, m_width,
                                                                  m_cuttingEdgeDistance))
                        throw qncadcamException(kInvalidToolCornerRadiusWithGivenParameters);
                });
}

qnParallelogramTurningTool::~qnParallelogramTurningTool() = default;
void qnParallelogramTurningTool::AcceptVisitor(qnToolVisitor& visitor) const
{
    visitor.Visit(*this);
}

void qnParallelogramTurningTool::ScaleParameters(double factor)
{
    m_cornerRadius *= factor;
    m_width *= factor;
    m_cuttingEdgeDistance *= factor;
}

// ---- square ----
qnSquareTurningTool::qnSquareTurningTool()
    : qnTypedExtrudedTool(MakeTurningHolder(SquareInsert, kTypedMm), kTypedMm), m_clearanceAngle(5.0),
      m_inscribedCircleDiameter(10.0), m_cornerRadius(1.0)
{
}

qnSquareTurningTool::qnSquareTurningTool(const qnHolderDefinition<double>& holder, double thickness,
                                         double clearanceAngle, double cornerRadius,
                                         double inscribedCircleDiameter)
    : qnTypedExtrudedTool(holder, thickness, holder.GetUnits()), m_clearanceAngle(clearanceAngle),
      m_inscribedCircleDiameter(inscribedCircleDiameter), m_cornerRadius(cornerRadius)
{
    GuardExtrudedChecks(kCouldntConstructQnSquareTurningToolObject,
                [&]
                {
                    CheckHolderType(SquareInsert);
                    CheckPolygonInsert(m_clearanceAngle, m_cornerRadius, m_inscribedCircleDiameter);
                    CheckPolygonCorner(m_cornerRadius, m_inscribedCircleDiameter);
                });
}

qnSquareTurningTool::~qnSquareTurningTool() = default;
void qnSquareTurningTool::AcceptVisitor(qnToolVisitor& visitor) const
{
    visitor.Visit(*this);
}

void qnSquareTurningTool::ScaleParameters(double factor)
{
    m_inscribedCircleDiameter *= factor;
    m_cornerRadius *= factor;
}

// ---- octagonal, pentagonal, hexagonal ----
qnOctagonalTurningTool::qnOctagonalTurningTool()
    : qnTypedExtrudedTool(MakeTurningHolder(OctagonalInsert, kTypedMm), kTypedMm), m_clearanceAngle(5.0),
      m_cornerRadius(1.0), m_inscribedCircleDiameter(10.0)
{
}

qnOctagonalTurningTool::qnOctagonalTurningTool(const qnHolderDefinition<double>& holder, double thickness,
                                               double clearanceAngle, double cornerRadius,
                                               double inscribedCircleDiameter)
    : qnTypedExtrudedTool(holder, thickness, holder.GetUnits()), m_clearanceAngle(clearanceAngle),
      m_cornerRadius(cornerRadius), m_inscribedCircleDiameter(inscribedCircleDiameter)
{
    GuardExtrudedChecks(kCouldntConstructQnOctagonalTurningToolObject,
                [&]
                {
                    CheckHolderType(OctagonalInsert);
                    CheckPolygonInsert(m_clearanceAngle, m_cornerRadius, m_inscribedCircleDiameter);
                    CheckPolygonCorner(m_cornerRadius, m_inscribedCircleDiameter);
                    CheckHolderInsertSize(m_inscribedCircleDiameter);
                });
}

qnOctagonalTurningTool::~qnOctagonalTurningTool() = default;
void qnOctagonalTurningTool::AcceptVisitor(qnToolVisitor& visitor) const
{
    visitor.Visit(*this);
}

void qnOctagonalTurningTool::ScaleParameters(double factor)
{
    m_cornerRadius *= factor;
    m_inscribedCircleDiameter *= factor;
}

qnPentagonalTurningTool::qnPentagonalTurningTool()
    : qnTypedExtrudedTool(MakeTurningHolder(PentagonalInsert, kTypedMm), kTypedMm), m_clearanceAngle(5.0),
      m_cornerRadius(1.0), m_inscribedCircleDiameter(10.0)
{
}

qnPentagonalTurningTool::qnPentagonalTurningTool(const qnHolderDefinition<double>& holder, double thickness,
                                                 double clearanceAngle, double cornerRadius,
                                                 double inscribedCircleDiameter)
    : qnTypedExtrudedTool(holder, thickness, holder.GetUnits()), m_clearanceAngle(clearanceAngle),
      m_cornerRadius(cornerRadius), m_inscribedCircleDiameter(inscribedCircleDiameter)
{
    GuardExtrudedChecks(kCouldntConstructQnPentagonalTurningToolObject,
                [&]
                {
                    CheckHolderType(PentagonalInsert);
                    CheckPolygonInsert(m_clearanceAngle, m_cornerRadius, m_inscribedCircleDiameter);
                    CheckPolygonCorner(m_cornerRadius, m_inscribedCircleDiameter);
                    CheckHolderInsertSize(m_inscribedCircleDiameter);
                });
}

qnPentagonalTurningTool::~qnPentagonalTurningTool() = default;
void qnPentagonalTurningTool::AcceptVisitor(qnToolVisitor& visitor) const
{
    visitor.Visit(*this);
}

void qnPentagonalTurningTool::ScaleParameters(double factor)
{
    m_cornerRadius *= factor;
    m_inscribedCircleDiameter *= factor;
}

qnHexagonalTurningTool::qnHexagonalTurningTool()
    : qnTypedExtrudedTool(MakeTurningHolder(HexagonalInsert, kTypedMm), kTypedMm), m_clearanceAngle(5.0),
      m_cornerRadius(1.0), m_inscribedCircleDiameter(10.0)
{
}

qnHexagonalTurningTool::qnHexagonalTurningTool(const qnHolderDefinition<double>& holder, double thickness,
                                               double clearanceAngle, double cornerRadius,
                                               double inscribedCircleDiameter)
    : qnTypedExtrudedTool(holder, thickness, holder.GetUnits()), m_clearanceAngle(clearanceAngle),
      m_cornerRadius(cornerRadius), m_inscribedCircleDiameter(inscribedCircleDiameter)
{
    GuardExtrudedChecks(kCouldntConstructQnHexagonalTurningToolObject,
                [&]
                {
                    CheckHolderType(HexagonalInsert);
                    CheckPolygonInsert(m_clearanceAngle, m_cornerRadius, m_inscribedCircleDiameter);
                    CheckPolygonCorner(m_cornerRadius, m_inscribedCircleDiameter);
                    CheckHolderInsertSize(m_inscribedCircleDiameter);
                });
}

qnHexagonalTurningTool::~qnHexagonalTurningTool() = default;
void qnHexagonalTurningTool::AcceptVisitor(qnToolVisitor& visitor) const
{
    visitor.Visit(*this);
}

void qnHexagonalTurningTool::ScaleParameters(double factor)
{
    m_cornerRadius *= factor;
    m_inscribedCircleDiameter *= factor;
}

// ---- round ----
qnRoundTurningTool::qnRoundTurningTool()
    : qnTypedExtrudedTool(MakeTurningHolder(RoundInsert, kTypedMm), kTypedMm), m_clearanceAngle(5.0), m_diameter(10.0)
{
}

qnRoundTurningTool::qnRoundTurningTool(const qnHolderDefinition<double>& holder, double thickness,
                                       double clearanceAngle, double diameter)
    : qnTypedExtrudedTool(holder, thickness, holder.GetUnits()), m_clearanceAngle(clearanceAngle),
      m_diameter(diameter)
{
    GuardExtrudedChecks(kCouldntConstructQnRoundTurningToolObject,
                [&]
                {
                    CheckHolderType(RoundInsert);
                    CheckClearanceAngle(m_clearanceAngle);
                    CheckExtrudedPositive(m_diameter, kRoundTurningToolDiameterMustBeGreaterThan0);
                    CheckHolderInsertSize(m_diameter);
                });
}

qnRoundTurningTool::~qnRoundTurningTool() = default;
void qnRoundTurningTool::AcceptVisitor(qnToolVisitor& visitor) const
{
    visitor.Visit(*this);
}

void qnRoundTurningTool::ScaleParameters(double factor)
{
    m_diameter *= factor;
}

// ---- groove ----
qnGrooveTurningTool::qnGrooveTurningTool()
    : qnTypedExtrudedTool(MakeTurningHolder(GrooveInsert, kTypedMm), kTypedMm), m_grooveType(0), m_cornerRadius(0.0),
      m_aSize(0.0), m_bSize(0.0), m_cSize(0.0), m_dSize(0.0), m_angleE(0.0)
{
    SetDefaultsForGrooveType(0);
}

qnGrooveTurningTool::qnGrooveTurningTool(const qnHolderDefinition<double>& holder, double thickness,
                                         int grooveType, double cornerRadius, double aSize, double bSize,
                                         double cSize, double dSize, double angleE)
    : qnTypedExtrudedTool(holder, thickness, holder.GetUnits()), m_grooveType(grooveType),
      m_cornerRadius(cornerRadius), m_aSize(aSize), m_bSize(bSize), m_cSize(cSize), m_dSize(dSize),
      m_angleE(angleE)
{
    GuardExtrudedChecks(kCouldntConstructQnGrooveTurningToolObject,
                [&]
                {
                    CheckHolderType(GrooveInsert);
                    if (static_cast<std::uint32_t>(m_grooveType) > 4u)
                        throw qncadcamException(kInvalidGrooveTurningToolType);
                    CheckExtrudedPositive(m_cornerRadius, kCornerRadiusMustBeGreaterThan0);
                    CheckExtrudedPositive(m_aSize, kParameterMustBeGreaterThan0);
                    CheckExtrudedPositive(m_bSize, kParameterMustBeGreaterThan0);
                    CheckExtrudedPositive(m_cSize, kParameterMustBeGreaterThan0);
                    CheckExtrudedPositive(m_dSize, kParameterMustBeGreaterThan0);
                    if (!(m_angleE + kExtrudedEps >= 0.0 && m_angleE < 90.0 - kExtrudedEps))
                        throw qncadcamException(kAngleEMustBeBetween0And90Degrees);
                    CheckGrooveGeometry(m_cornerRadius, m_grooveType, m_aSize, m_bSize, m_cSize, m_dSize,
                                        m_angleE);
                });
}

qnGrooveTurningTool::~qnGrooveTurningTool() = default;
void qnGrooveTurningTool::AcceptVisitor(qnToolVisitor& visitor) const
{
    visitor.Visit(*this);
}

void qnGrooveTurningTool::ScaleParameters(double factor)
{
    m_cornerRadius *= factor;
    m_aSize *= factor;
    m_bSize *= factor;
    m_cSize *= factor;
    m_dSize *= factor;
}

void qnGrooveTurningTool::SetDefaultsForGrooveType(int grooveType)
{
    const GrooveDefaults defaults = GetGrooveDefaults(grooveType, GetUnits() == kTypedMm);
    m_grooveType = grooveType;
    m_cornerRadius = defaults.cornerRadius;
    m_aSize = defaults.a;
    m_bSize = defaults.b;
    m_cSize = defaults.c;
    m_dSize = defaults.d;
    m_angleE = defaults.angleE;
}
} // namespace cadcam
