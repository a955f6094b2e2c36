#pragma once
// Tells mesh solids from the others: each visit sets or clears the flag, and a
// mesh solid also leaves a copy of its mesh behind.
#include <mesh/qnTMesh.h>
#include <tools/qnSolidDefinition.h>

#include <misc/qnAutoPointer.h>

namespace cadcam
{
template <typename T> class qnSolidDefMeshVisitorGetter;

template <> class qnSolidDefMeshVisitorGetter<double> : public qnSolidDefinitionVisitorGetter<double>
{
public:
    using MeshPointer = misc::qnAutoPointer<qnTMesh<double>>;

    qnSolidDefMeshVisitorGetter() = default;
    ~qnSolidDefMeshVisitorGetter() override;

    void Visit(const qnWireSolidDefinition<double>& solid) override;
    void Visit(const qnTurningSolidDefinition<double>& solid) override;
    // The mesh of the last mesh solid visited stays until the next one.
    void Visit(const qnMeshSolidDefinition<double>& solid) override;
    void Visit(const qnExtrudedSolidDefinition<double>& solid) override;
    void Visit(const qnRevolvedSolidDefinition<double>& solid) override;
    void Visit(const qnSolidDefinition<double>& solid) override;

    bool IsMesh() const { return m_isMesh; }
    const MeshPointer& GetMesh() const { return m_mesh; }

private:
    bool m_isMesh = false;
    MeshPointer m_mesh;
};
} // namespace cadcam
