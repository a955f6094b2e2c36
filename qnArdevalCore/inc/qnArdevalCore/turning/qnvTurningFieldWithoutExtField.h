#pragma once
// A rotational field of its own, followed by no milling model: always up to
// date, never converted, turning axis 2 (the Z axis of the frame it lives
// in). It is built full over its two grids and clipped at radius 0, with
// all changed-nail bits clear. The eccentric-spindle buffers are of this kind.
#include <qnArdevalCore/turning/qnvRotationalField.h>
#include <qnArdevalCore/turning/qnvUpdatebleTurningField.h>

namespace Ardeval
{
class qnvTurningFieldWithoutExtField final : public qnvUpdatebleTurningField
{
public:
    // radialNails over the axial scaling, axialNails over the radial one,
    // both with base offset 0.
    qnvTurningFieldWithoutExtField(const ArdevalUtil::qnFieldCoordinateScaling& axialScaling,
                                   const ArdevalUtil::qnFieldCoordinateScaling& radialScaling);
    ~qnvTurningFieldWithoutExtField() override;

    bool IsUpToDate(std::int32_t) override { return true; }
    qnvRotationalField& GetOrCreateField() override { return field; }
    std::int32_t GetTurningAxis() const override { return 2; }
    qnvRotationalField& GetUpdatedField() override { return field; }
    std::vector<bool>& GetChangedOrthoNails() override { return changedOrthoNails; }
    std::vector<bool>& GetChangedParallelNails() override { return changedParallelNails; }

    qnvRotationalField field;
    std::vector<bool> changedOrthoNails;
    std::vector<bool> changedParallelNails;
};
} // namespace Ardeval
