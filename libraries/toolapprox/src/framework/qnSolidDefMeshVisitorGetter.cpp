/*
 * Finds out whether a visited solid definition is a mesh and, if so, keeps a copy of that mesh.
 */
#include "toolapprox/qnSolidDefMeshVisitorGetter.h"

#include <tools/qnMeshSolidDefinition.h>

namespace cadcam
{
qnSolidDefMeshVisitorGetter<double>::~qnSolidDefMeshVisitorGetter() = default;

void qnSolidDefMeshVisitorGetter<double>::Visit(const qnWireSolidDefinition<double>&)
{
    // Only the flag is cleared: m_mesh may still hold the mesh of an earlier visit, so m_isMesh
    // has to be read first.
    m_isMesh = false;
}
void qnSolidDefMeshVisitorGetter<double>::Visit(const qnTurningSolidDefinition<double>&)
{
    m_isMesh = false;
}
void qnSolidDefMeshVisitorGetter<double>::Visit(const qnExtrudedSolidDefinition<double>&)
{
    m_isMesh = false;
}
void qnSolidDefMeshVisitorGetter<double>::Visit(const qnRevolvedSolidDefinition<double>&)
{
    m_isMesh = false;
}
void qnSolidDefMeshVisitorGetter<double>::Visit(const qnSolidDefinition<double>&)
{
    m_isMesh = false;
}

void qnSolidDefMeshVisitorGetter<double>::Visit(const qnMeshSolidDefinition<double>& solid)
{
    m_isMesh = true;
    // The solid must have a mesh, as the pointer is dereferenced untested.
    m_mesh = MeshPointer(new qnTMesh<double>(*solid.GetMesh()));
}
} // namespace cadcam
