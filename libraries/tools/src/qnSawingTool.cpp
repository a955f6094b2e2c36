/*
 * Constructs, validates and scales saw tools, with the chain saw as the concrete kind.
 * Construction runs from the base outwards: the sawing base checks the holder profile and blade
 * thickness, and then the chain saw checks its own dimensions. Scaling takes the same path, so a
 * derived kind has to call its base and then scale the lengths it adds. Visitors are dispatched by
 * the static type passed to Visit.
 */
#include "tools/qnSawingTool.h"
#include "tools/qnChainSawTool.h"

#include "tools/qnRevolvedSolidDefinition.h"
#include "tools/qnToolPartBuilders.h"
#include "tools/qnToolPartProfileValidation.h"

#include <cadcam/qncadcamException.h>

namespace cadcam
{
namespace
{
// Serves both as the smallest accepted dimension and as the slack when two blade lengths are
// compared.
constexpr double kSawingEps = 1e-12;

void CheckPositive(double value, int code)
{
    if (value <= kSawingEps)
        throw qncadcamException(code);
}

qnHolderDefinition<double> DefaultChainSawHolder()
{
    // x is the distance from the axis and y the height: the outline runs from radius 6 to 23,
    // bevels to 25 at height 2 and rises to 30. It never touches the axis, so setting the profile
    // keeps this direction.
    const qnTPoint2d<double> points[] = {{6.0, 0.0}, {23.0, 0.0}, {25.0, 2.0}, {25.0, 30.0}};
    qnHolderDefinition<double> holder(measures::qnUnitsFactory::Millimeters);
    MakeHolderFromPoints(holder, points, 4, measures::qnUnitsFactory::Millimeters);
    return holder;
}
} // namespace

void qnSawingTool::HolderValidator::Visit(const qnRevolvedSolidDefinition<double>& solid)
{
    qnHolderValidation().Validate(solid.GetProfile());
}

qnSawingTool::qnSawingTool(const qnHolderDefinition<double>& holder, double bladeThickness, Units units)
    : qnTool(units), m_holder(holder), m_arbor(holder.GetUnits()), m_bladeThickness(bladeThickness)
{
    try
    {
        // The holder goes first, so when both checks would fail the reported cause is the
        // holder's.
        ValidateHolder(holder);
        CheckPositive(m_bladeThickness, kInvalidBladeThicknessForSawingToolMustBeGreaterThan0);
    }
    catch (const misc::qnException& e)
    {
        throw qncadcamException(kCouldNotConstructQnSawingToolObject, &e);
    }
}

qnSawingTool::~qnSawingTool() = default;

void qnSawingTool::Scale(const Units& newUnits, const double& factor)
{
    // The holder converts from its own units, which may differ from the tool's; a factor of
    // exactly 1 asks it to keep its numbers.
    m_holder.ChangeUnits(newUnits, factor == 1.0);
    m_bladeThickness *= factor;
}

void qnSawingTool::AcceptBranchVisitor(qnToolBranchVisitor& visitor) const
{
    visitor.Visit(static_cast<const qnSawingTool&>(*this));
}

void qnSawingTool::AcceptVisitor(qnToolVisitor& visitor) const
{
    // Passes the tool as a plain qnTool, so a kind that doesn't override this lands in the
    // visitor's general slot, which in qnToolCloner throws.
    visitor.Visit(static_cast<const qnTool&>(*this));
}

void qnSawingTool::ValidateHolder(const qnToolPartDefinition<double>& holder) const
{
    HolderValidator validator;
    holder.GetSolidDefinition().AcceptVisitor(validator);
}

qnTypedSawingTool::~qnTypedSawingTool() = default;

// ---- chain saw ----
qnChainSawTool::qnChainSawTool()
    : qnTypedSawingTool(DefaultChainSawHolder(), 5.0, measures::qnUnitsFactory::Millimeters),
      m_cornerRadius(20.0), m_bladeTipMode(0), m_bladeLengthMode(1), m_bladeWidth(100.0),
      m_bladeLength(500.0), m_straightBladeLength(300.0), m_bladeUpperWidth(80.0)
{
}

qnChainSawTool::qnChainSawTool(const qnHolderDefinition<double>& holder, const double& cornerRadius,
                               const int& bladeTipMode, const int& bladeLengthMode, double bladeWidth,
                               double bladeThickness, double bladeLength, double straightBladeLength,
                               double bladeUpperWidth, Units units)
    : qnTypedSawingTool(holder, bladeThickness, units), m_cornerRadius(cornerRadius),
      m_bladeTipMode(bladeTipMode), m_bladeLengthMode(bladeLengthMode), m_bladeWidth(bladeWidth),
      m_bladeLength(bladeLength), m_straightBladeLength(straightBladeLength),
      m_bladeUpperWidth(bladeUpperWidth)
{
    // These run after the base constructor's try block has ended, so their codes reach the caller
    // unwrapped.
    CheckPositive(m_cornerRadius, kInvalidCornerRadiusItMustBeAtLeast0);
    CheckPositive(m_bladeWidth, kInvalidBladeWidthForSawingToolMustBeGreaterThan0);
    CheckPositive(m_bladeLength, kInvalidBladeLengthForSawingToolMustBeGreaterThan0);
    CheckPositive(m_straightBladeLength, kInvalidStraightBladeLengthForSawingToolMustBeGreaterThan0);
    // Only mode 0 ties the two lengths together: 500 with a straight length of 300 passes, 200
    // with 300 is refused.
    if (m_bladeLengthMode == 0 && m_bladeLength < m_straightBladeLength - kSawingEps)
        throw qncadcamException(kBladeLengthMustBeAtLeastStraightBladeLengthForSawingTool);
    CheckPositive(m_bladeUpperWidth, kInvalidBladeUpperWidthForSawingToolMustBeGreaterThan0);
}

qnChainSawTool::~qnChainSawTool() = default;

void qnChainSawTool::Scale(const Units& newUnits, const double& factor)
{
    qnTypedSawingTool::Scale(newUnits, factor);
    m_cornerRadius *= factor;
    m_bladeWidth *= factor;
    m_bladeLength *= factor;
    m_straightBladeLength *= factor;
    m_bladeUpperWidth *= factor;
}

void qnChainSawTool::AcceptVisitor(qnToolVisitor& visitor) const
{
    visitor.Visit(*this);
}
} // namespace cadcam
