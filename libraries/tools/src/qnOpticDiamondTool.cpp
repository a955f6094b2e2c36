/*
 * Plain value holder for a diamond tool with its holder and arbor, plus the two dispatch methods
 * through which visitors reach its concrete type.
 */
#include "tools/qnOpticDiamondTool.h"

namespace cadcam
{
namespace
{
constexpr measures::qnUnitsFactory::Units kDiamondMm = measures::qnUnitsFactory::Millimeters;
} // namespace

// The defaults are in millimetres, and the tool, holder and arbor are all set up in that unit.
qnOpticDiamondTool::qnOpticDiamondTool()
    : qnTool(kDiamondMm), m_holder(kDiamondMm), m_arbor(kDiamondMm), m_noseRadius(0.5), m_noseHalfAngle(60.0), m_frameMode(0),
      m_clearanceAngle(25.0), m_rakeAngle(-15.0), m_secondaryMode(0), m_height(4.0), m_width(2.0),
      m_depth(1.0)
{
}

// Values are stored as given, with no range check; lengths are expected in the units passed last.
qnOpticDiamondTool::qnOpticDiamondTool(const qnHolderDefinition<double>& holder,
                                       const qnArborDefinition<double>& arbor, double noseRadius,
                                       double noseHalfAngle, int frameMode, double clearanceAngle,
                                       double rakeAngle, int secondaryMode, double height, double width,
                                       double depth, Units units)
    : qnTool(units), m_holder(holder), m_arbor(arbor), m_noseRadius(noseRadius),
      m_noseHalfAngle(noseHalfAngle), m_frameMode(frameMode), m_clearanceAngle(clearanceAngle),
      m_rakeAngle(rakeAngle), m_secondaryMode(secondaryMode), m_height(height), m_width(width), m_depth(depth)
{
}

qnOpticDiamondTool::~qnOpticDiamondTool() = default;

void qnOpticDiamondTool::Scale(const Units&, const double& factor)
{
    // Only lengths are multiplied. Angles and mode numbers do not change with the unit.
    m_noseRadius *= factor;
    m_height *= factor;
    m_width *= factor;
    m_depth *= factor;
}

void qnOpticDiamondTool::AcceptBranchVisitor(qnToolBranchVisitor& visitor) const
{
    // The overload is chosen by the static type of *this, so both dispatch methods have to be
    // defined in this class itself.
    visitor.Visit(*this);
}

void qnOpticDiamondTool::AcceptVisitor(qnToolVisitor& visitor) const
{
    visitor.Visit(*this);
}
} // namespace cadcam
