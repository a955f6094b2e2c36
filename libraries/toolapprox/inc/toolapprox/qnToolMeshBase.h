#pragma once
// The common face of the tool family mesh creators: one operation builds the
// mesh of the elements the creator was asked for, and a flag tells whether
// the offset was applied to the part meshed last (a mesh solid is taken over
// unchanged, which clears it). The flag is false until a part is meshed.
// Creators are owned and released through this base.
#include "toolapprox/qnToolElementFlags.h"

#include <mesh/qnTMesh.h>

#include <misc/qnAutoPointer.h>

namespace cadcam
{
// Data a caller may attach to the meshers; they keep it and never read it.
class qnToolMeshAuxiliary
{
public:
    virtual ~qnToolMeshAuxiliary();
};
using qnToolMeshAuxiliaryPointer = misc::qnAutoPointer<qnToolMeshAuxiliary>;

// The element mask of the tool meshers, in the order of the engine's tool
// element types 1 to 4.
enum qnToolMeshElement : int
{
    qnMeshCuttingPart = 1,
    qnMeshShaft = 2,
    qnMeshArbor = 4,
    qnMeshHolder = 8
};

inline qnToolElementFlags ElementFlagsFromMask(int mask)
{
    qnToolElementFlags flags;
    flags.flute = (mask & qnMeshCuttingPart) != 0;
    flags.shaft = (mask & qnMeshShaft) != 0;
    flags.arbor = (mask & qnMeshArbor) != 0;
    flags.holder = (mask & qnMeshHolder) != 0;
    return flags;
}

template <typename T> class qnToolMeshBase;

template <> class qnToolMeshBase<double>
{
public:
    using MeshPointer = misc::qnAutoPointer<qnTMesh<double>>;

    qnToolMeshBase() = default;
    qnToolMeshBase(const qnToolMeshBase&) = delete;
    qnToolMeshBase& operator=(const qnToolMeshBase&) = delete;
    virtual ~qnToolMeshBase();

    // Called once per creator. Only the revolved creator reads `reverse`: it
    // turns the winding of the revolved surface.
    virtual MeshPointer CreateMesh(bool reverse) = 0;

    bool IsOffsetApplied() const { return m_offsetApplied; }

protected:
    void SetOffsetApplied(bool applied) { m_offsetApplied = applied; }

private:
    bool m_offsetApplied = false;
};
} // namespace cadcam
