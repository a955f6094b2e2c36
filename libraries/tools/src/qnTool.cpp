/*
 * Implements the shared behaviour of revolved and extruded tools, both of which own an arbor and a
 * holder. A revolved tool validates the two profiles while it is constructed, by sending a small
 * visitor into the part's solid; an extruded tool stores its parts without such a check. Scaling
 * passes the new units on to the parts, and the visitor entry points choose an overload by static
 * type.
 */
#include "tools/qnExtrudedTool.h"
#include "tools/qnRevolvedTool.h"
#include "tools/qnTool.h"

#include "tools/qnRevolvedSolidDefinition.h"
#include "tools/qnToolPartProfileValidation.h"

#include <cadcam/qncadcamException.h>

namespace cadcam
{
qnTool::~qnTool() = default;

void qnRevolvedTool::HolderValidator::Visit(const qnRevolvedSolidDefinition<double>& solid)
{
    qnHolderValidation validation;
    validation.Validate(solid.GetProfile());
}

void qnRevolvedTool::ArborValidator::Visit(const qnRevolvedSolidDefinition<double>& solid)
{
    qnArborValidation validation;
    validation.Validate(solid.GetProfile());
}

qnRevolvedTool::qnRevolvedTool(const qnHolderDefinition<double>& holder, const qnArborDefinition<double>& arbor,
                               Units units)
    : qnTool(units), m_arbor(arbor), m_holder(holder)
{
    try
    {
        // Validation stops at the first failure, so a bad holder hides a bad arbor; the cause is
        // handed on inside the tool's own error.
        ValidateHolder(holder);
        ValidateArbor(arbor);
    }
    catch (const misc::qnException& e)
    {
        throw qncadcamException(kCouldntConstructQnRevolvedToolObject, &e);
    }
}

qnRevolvedTool::~qnRevolvedTool() = default;

void qnRevolvedTool::Scale(const Units& newUnits, const double& factor)
{
    // Each part computes its own factor from its own units.
    const bool keepValues = factor == 1.0;
    m_arbor.ChangeUnits(newUnits, keepValues);
    m_holder.ChangeUnits(newUnits, keepValues);
}

void qnRevolvedTool::AcceptBranchVisitor(qnToolBranchVisitor& visitor) const
{
    // The cast fixes the overload to the revolved branch, whatever the concrete tool is.
    visitor.Visit(static_cast<const qnRevolvedTool&>(*this));
}

void qnRevolvedTool::AcceptVisitor(qnToolVisitor& visitor) const { visitor.Visit(static_cast<const qnTool&>(*this)); }

void qnRevolvedTool::ValidateHolder(const qnToolPartDefinition<double>& holder) const
{
    // The solid calls back the Visit overload for its own kind, so the profile rules apply without
    // a type test here.
    HolderValidator validator;
    holder.GetSolidDefinition().AcceptVisitor(validator);
}

void qnRevolvedTool::ValidateArbor(const qnToolPartDefinition<double>& arbor) const
{
    ArborValidator validator;
    arbor.GetSolidDefinition().AcceptVisitor(validator);
}

qnExtrudedTool::qnExtrudedTool(const qnHolderDefinition<double>& holder, const qnArborDefinition<double>& arbor,
                               Units units)
    : qnTool(units), m_arbor(arbor), m_holder(holder)
{
}

// Both parts start in the tool's units, with no geometry passed to them.
qnExtrudedTool::qnExtrudedTool(Units units) : qnTool(units), m_arbor(units), m_holder(units) {}

qnExtrudedTool::~qnExtrudedTool() = default;

void qnExtrudedTool::Scale(const Units& newUnits, const double& factor)
{
    // The factor is used only for this exact comparison; a value such as 25.4 just tells the parts
    // to convert their numbers.
    const bool keepValues = factor == 1.0;
    m_arbor.ChangeUnits(newUnits, keepValues);
    m_holder.ChangeUnits(newUnits, keepValues);
}

void qnExtrudedTool::AcceptBranchVisitor(qnToolBranchVisitor& visitor) const
{
    visitor.Visit(static_cast<const qnExtrudedTool&>(*this));
}

void qnExtrudedTool::AcceptVisitor(qnToolVisitor& visitor) const { visitor.Visit(static_cast<const qnTool&>(*this)); }
} // namespace cadcam
