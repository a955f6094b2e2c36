/*
 * Copies a solid known only by its base type, or extracts a revolved solid from one, by letting
 * the solid pick the matching Visit overload. The cloner writes a new object of the visited type
 * through m_target, while the extractor keeps a copy by value in m_result. Kinds that can't be
 * handled end in an exception.
 */
#include "tools/qnSolidDefinitionCloner.h"

#include "tools/qnMeshSolidDefinition.h"
#include "tools/qnRevolvedSolidDefinition.h"
#include "tools/qnWireSolidDefinition.h"

#include <cadcam/qncadcamException.h>

namespace cadcam
{
template <typename T> void qnSolidDefinitionCloner<T>::Visit(const qnWireSolidDefinition<T>& solid)
{
    *m_target = SolidPointer(new qnWireSolidDefinition<T>(solid));
}

template <typename T> void qnSolidDefinitionCloner<T>::Visit(const qnMeshSolidDefinition<T>& solid)
{
    *m_target = SolidPointer(new qnMeshSolidDefinition<T>(solid));
}

template <typename T> void qnSolidDefinitionCloner<T>::Visit(const qnRevolvedSolidDefinition<T>& solid)
{
    *m_target = SolidPointer(new qnRevolvedSolidDefinition<T>(solid));
}

template <typename T> void qnSolidDefinitionCloner<T>::Visit(const qnSolidDefinition<T>&)
{
    // Refusing here keeps a kind without its own slot from being copied as a bare base object.
    throw qncadcamException(kUnknownSolidDefinition);
}

misc::qnAutoPointer<qnSolidDefinition<double>> CloneSolidDefinition(const qnSolidDefinition<double>& solid)
{
    misc::qnAutoPointer<qnSolidDefinition<double>> result;
    // The cloner fills result during the visit, so result has to be declared first and outlive it.
    qnSolidDefinitionCloner<double> cloner(result);
    solid.AcceptVisitor(cloner);
    return result;
}

// Millimeters is only a starting value: visiting a revolved solid replaces the units together with
// the profile.
template <typename T> qnRevolvedSolidExtractor<T>::qnRevolvedSolidExtractor() : m_result(measures::qnUnitsFactory::Millimeters)
{
}

template <typename T> void qnRevolvedSolidExtractor<T>::Visit(const qnWireSolidDefinition<T>&)
{
    // Throws before m_result is touched, as the other refusing slots do, so an earlier extraction
    // stays readable.
    throw qncadcamException(kCouldntHandleWireSolidDefinition);
}

template <typename T> void qnRevolvedSolidExtractor<T>::Visit(const qnTurningSolidDefinition<T>&)
{
    throw qncadcamException(kCouldntHandleTypedExtrudedSolidDefinition);
}

template <typename T> void qnRevolvedSolidExtractor<T>::Visit(const qnMeshSolidDefinition<T>&)
{
    throw qncadcamException(kCouldntHandleMeshSolidDefinition);
}

template <typename T> void qnRevolvedSolidExtractor<T>::Visit(const qnExtrudedSolidDefinition<T>&)
{
    throw qncadcamException(kCouldntHandleExtrudedSolidDefinition);
}

template <typename T> void qnRevolvedSolidExtractor<T>::Visit(const qnRevolvedSolidDefinition<T>& solid)
{
    // Units and profile as they are: no rescaling, no second normalisation.
    m_result = solid;
}

template <typename T> void qnRevolvedSolidExtractor<T>::Visit(const qnSolidDefinition<T>&)
{
    throw qncadcamException(kCouldntHandleSolidDefinition);
}

// The member bodies live in this source file, so another value type needs its own instantiation
// here.
template class qnRevolvedSolidExtractor<double>;

// The extruded and turning slots are defined with those kinds; this
// instantiates every slot defined here and the interface.
template class qnSolidDefinitionCloner<double>;
} // namespace cadcam
