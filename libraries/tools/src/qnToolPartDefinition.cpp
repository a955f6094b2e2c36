/*
 * Holds the solid of a tool part and copies it by sending a cloner through the source solid, which
 * refills m_solid whatever the concrete solid type is. Units are kept in the part and in its
 * solid, so both have to follow a unit change.
 */
#include "tools/qnToolPartDefinition.h"

#include "tools/qnRevolvedSolidDefinition.h"
#include "tools/qnSolidDefinitionCloner.h"

namespace cadcam
{
template <typename T>
qnToolPartDefinition<T>::qnToolPartDefinition(const qnSolidDefinition<T>& solid)
    : measures::qnMeasurable(solid.GetUnits())
{
    qnSolidDefinitionCloner<T> cloner(m_solid);
    solid.AcceptVisitor(cloner);
}

template <typename T>
qnToolPartDefinition<T>::qnToolPartDefinition(Units units)
    : measures::qnMeasurable(units), m_solid(new qnRevolvedSolidDefinition<T>(units))
{
}

template <typename T>
qnToolPartDefinition<T>::qnToolPartDefinition(const qnToolPartDefinition& other) : measures::qnMeasurable(other)
{
    qnSolidDefinitionCloner<T> cloner(m_solid);
    (*other.m_solid).AcceptVisitor(cloner);
}

template <typename T> qnToolPartDefinition<T>& qnToolPartDefinition<T>::operator=(const qnToolPartDefinition& other)
{
    // The cloner fills m_solid while it reads the other part's solid, so self-assignment would
    // read the object being replaced.
    if (this == &other)
        return *this;
    measures::qnMeasurable::operator=(other);
    qnSolidDefinitionCloner<T> cloner(m_solid);
    (*other.m_solid).AcceptVisitor(cloner);
    return *this;
}

template <typename T> qnToolPartDefinition<T>::~qnToolPartDefinition() = default;

// Of the factor, only whether it equals 1.0 reaches the solid.
template <typename T> void qnToolPartDefinition<T>::Scale(const Units& newUnits, const double& factor)
{
    // The solid computes its own factor from its own units.
    m_solid->ChangeUnits(newUnits, factor == 1.0);
}

template class qnToolPartDefinition<double>;
} // namespace cadcam
