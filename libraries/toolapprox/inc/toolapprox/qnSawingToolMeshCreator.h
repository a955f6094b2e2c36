#pragma once
// The mesh of a chain saw: a flat blade (z along the blade from its free end,
// x across its width, y through its thickness, symmetric in x and y) with
// rounded lower corners, a straight part and an upper part that either tapers
// to the upper width (side mode 0) or leaves the corner arc tangentially,
// built face by face as a closed polyhedron and shrunk on every side by the
// offset; and the saw's holder, meshed by the part mesh creator and stood on
// the blade's z extent. The blade is built in the constructor, which throws
// misc::qnException with the blade messages (leading and trailing blanks
// kept): a tolerance of 1e-12 or less, an upper width too small for the
// blade height, an offset that leaves no thickness, no corner radius or no
// width. Each corner gets at least one chord, so the blade is always closed.
// Any tool but a chain saw throws "qnSawingToolMeshCreator: Not implemented!".
#include "toolapprox/qnToolElementFlags.h"
#include "toolapprox/qnToolMeshBase.h"

#include <tools/qnToolVisitor.h>

namespace cadcam
{
class qnSawingTool;

// The blade section, in the order the blade is built from.
struct qnSawBladeSection
{
    double z0 = 0.0; // bottom height
    double r = 0.0;  // corner radius
    double zA = 0.0; // arc end height
    double zS = 0.0; // straight end height
    double zU = 0.0; // taper end height
    double zE = 0.0; // top height
    double t = 0.0;  // half thickness
    double xU = 0.0; // upper half width
    double xA = 0.0; // side half width
    double xB = 0.0; // bottom half width
    double xL = 0.0; // lower half width
};

template <typename T> class qnSawingToolMeshCreator;

template <> class qnSawingToolMeshCreator<double> : public qnToolVisitor, public qnToolMeshBase<double>
{
public:
    // The extension lengthens the blade by a block above its top.
    qnSawingToolMeshCreator(const qnSawingTool& tool, double tolerance, double offset, int elementMask,
                            double extension, const qnToolMeshAuxiliaryPointer& auxiliary);
    ~qnSawingToolMeshCreator() override;

    using qnToolVisitor::Visit;
    void Visit(const qnChainSawTool& tool) override;
    void Default(const qnTool& tool) override;

    // The flag is not used.
    MeshPointer CreateMesh(bool reverse) override;

    const qnSawBladeSection& GetSection() const { return m_section; }
    const qnTMesh<double>& GetBladeMesh() const { return *m_bladeMesh; }

private:
    double m_offset;
    double m_tolerance;
    const qnSawingTool& m_tool;
    MeshPointer m_bladeMesh;
    MeshPointer m_holderMesh;
    // As given; the flags made from it are what the creator reads.
    [[maybe_unused]] int m_elementMask;
    qnToolElementFlags m_flags;
    measures::qnUnitsFactory::Units m_units;
    qnToolMeshAuxiliaryPointer m_auxiliary;
    double m_extension;
    qnSawBladeSection m_section;
};
} // namespace cadcam
