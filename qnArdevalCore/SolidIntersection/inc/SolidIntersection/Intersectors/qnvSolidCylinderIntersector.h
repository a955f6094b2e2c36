#pragma once
// A flat-bottomed cylinder of a tool element with a vertical axis on the
// 3-axis field. Only its bottom disc shapes the stock: every nail under the
// swept disc is lowered to the bottom face at the lowest moment it passes
// over the nail. The body of a move is its sloped side (between the facing
// halves of the bottom circle at the lower and the higher end), its level
// rectangle or its run along the column axis; the disc at the lower end
// comes from a start disc (rising or level moves that do not continue a
// rising chain) or from the owed end disc (falling or level moves), cut by
// the next move's start disc or when the base writes the chain. The height
// and the second size limit nothing. No buffers: a move allocates nothing.
#include "SolidIntersection/FaceScanning/qnvSolidIntersector.h"

namespace Ardeval
{
class qnvSolidCylinderIntersector final : public qnvSolidIntersector
{
public:
    qnvSolidCylinderIntersector(qnvFieldWorkpiece& workpiece, const qnvSolidIntersectorStaticOptions& options,
                                float diameter, float secondSize, float height, float distanceToTip);

    // The last scanned move went down or was level: its end disc is still owed.
    bool IsEndDiscOwed() const { return m_endDiscOwed; }

protected:
    void ScanMove(bool swapped, bool blockMaxima, bool chainingOff, qnvSIMoveLine& line) override;
    void FlushBuffers(bool blockMaxima, bool chainingOff) override;
    void ResetBuffers() override {}
    void OnSwapChange(bool, qnvSIMoveLine&) override {}
    // The positions already are the centre of the bottom face.
    void AdjustEndPoints(Point3&, Point3&) override {}

private:
    struct Scans;

    bool m_endDiscOwed = true;
};
} // namespace Ardeval
