#pragma once
// The ball of a tool element with a vertical axis on the 3-axis field. A ball
// swept along a move is a capsule: every move lowers the nails under its
// cylinder side, bounded by the half-ellipses of its end circles, and the
// ball at its start wherever neither the previous move's side nor its own
// forms the underside; that joint ball carries the previous move's stamp.
// The ball at the end of a chain is cut when the base writes the chain.
// Four row buffers carry the cap regions of a move over to the next one
// (pair i: start buffer i, end buffer i + 2); they are sized once, for
// every cap of the ball in either orientation, so a move allocates nothing.
#include "SolidIntersection/FaceScanning/qnvSolidIntersector.h"
#include "SolidIntersection/Intersectors/qnvSIRowWriters.h"

namespace Ardeval
{
class qnvSolidBallIntersector final : public qnvSolidIntersector
{
public:
    // The second and third sizes are not read. A failed allocation propagates.
    qnvSolidBallIntersector(qnvFieldWorkpiece& workpiece, const qnvSolidIntersectorStaticOptions& options,
                            float diameter, float secondSize, float thirdSize, float distanceToTip);
    ~qnvSolidBallIntersector() override;

    const SI::RowBuffer& GetBuffer(int k) const { return m_buffers[k]; }
    int GetPairIndex() const { return m_pairIndex; }

protected:
    void ScanMove(bool swapped, bool blockMaxima, bool chainingOff, qnvSIMoveLine& line) override;
    void FlushBuffers(bool blockMaxima, bool chainingOff) override;
    void ResetBuffers() override;
    void OnSwapChange(bool swapped, qnvSIMoveLine& line) override;
    // Both points rise by R: the scans work with the centre.
    void AdjustEndPoints(Point3& start, Point3& end) override;

private:
    struct Scans;
    friend struct Scans;

    std::int32_t m_pairIndex = 0;
    SI::RowBuffer m_buffers[4];
};
} // namespace Ardeval
