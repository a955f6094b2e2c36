#pragma once
// A tool assembled from placed parts: any number of holder, arbor,
// non-cutting and cutting parts, each with its own rigid placement. It has
// no single holder or arbor. Copies share the parts and the matrices.
#include "tools/qnHomogeneousMatrix.h"
#include "tools/qnTool.h"
#include "tools/qnToolPartDefinition.h"

#include <misc/qnAutoPointer.h>

#include <utility>
#include <vector>

namespace cadcam
{
class qnGenericTool : public qnTool
{
public:
    using PartPointer = misc::qnAutoPointer<qnToolPartDefinition<double>>;
    using MatrixPointer = misc::qnAutoPointer<qnHomogeneousMatrix<double>>;
    using PartElement = std::pair<PartPointer, MatrixPointer>;
    using PartsList = std::vector<PartElement>;

    // No parts, millimetres.
    qnGenericTool();
    // Every placement must be a rigid motion, else "Non isometric matrix
    // passed to qnGenericTool".
    qnGenericTool(const PartsList& holderParts, const PartsList& arborParts, const PartsList& nonCuttingParts,
                  const PartsList& cuttingParts, Units units);
    qnGenericTool(const qnGenericTool& other) = default;
    qnGenericTool& operator=(const qnGenericTool& other) = default;
    ~qnGenericTool() override;

    // Converts the parts from their own units and moves every placement by
    // the factor; the placements become new matrices, so tools sharing the
    // old ones keep them.
    void Scale(const Units& newUnits, const double& factor) override;
    // Both throw: a generic tool has no single holder or arbor.
    const qnHolderDefinition<double>& GetHolder() const override;
    const qnArborDefinition<double>& GetArbor() const override;
    double GetShoulderLength() const override { return 0.0; }
    // Axial extent of the arbor, non-cutting and cutting parts; 0 without any.
    double GetOverallLength() const override;
    double GetFluteLength() const override { return 0.0; }
    void AcceptBranchVisitor(qnToolBranchVisitor& visitor) const override;
    void AcceptVisitor(qnToolVisitor& visitor) const override;

    // Holder parts.
    virtual const PartsList& GetFirstPartsList() const { return m_holderParts; }
    // Arbor parts.
    virtual const PartsList& GetSecondPartsList() const { return m_arborParts; }
    // Cutting parts.
    virtual const PartsList& GetFourthPartsList() const { return m_cuttingParts; }
    // Non-cutting parts.
    virtual const PartsList& GetThirdPartsList() const { return m_nonCuttingParts; }
    // Axial extent of the holder parts; 0 without any.
    virtual double GetHolderLength() const;

private:
    PartsList m_holderParts;
    PartsList m_arborParts;
    PartsList m_nonCuttingParts;
    PartsList m_cuttingParts;
};
} // namespace cadcam
