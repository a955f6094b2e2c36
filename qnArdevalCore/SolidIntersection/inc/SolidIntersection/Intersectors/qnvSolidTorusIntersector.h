#pragma once
// The torus corner of a bull-nose tool element with a vertical axis on the
// 3-axis field: outer radius R, corner radius r, flat bottom of radius
// Rc = R - r. Over a point at horizontal distance d from the axis the lower
// surface lies r below the tube-centre plane for d <= Rc and
// sqrt(r^2 - (d - Rc)^2) below it up to R; the scans work in that plane.
//
// Every move lowers the nails under its middle region (the side sweep: the
// torus's cross-section carried along the move) and then the torus standing
// at its start wherever neither the previous move's side nor its own covered
// the footprint; that junction cap carries the previous move's stamp. The
// middle region of a sloped move is bounded at both ends by the torus
// silhouette cast on the scan plane (the connection curve) and cut against
// the profile table built once per move from the silhouette; a level move's
// middle is bounded by the chords across its ends, a vertical or zero-length
// move has none. The torus at the end of a chain is cut when the base writes
// the chain. Four row buffers carry the covered rows around each end of a
// move over to the next one (pair i: start buffer i, end buffer i + 2); they
// are sized once (D over the smaller spacing, plus 3 rows) and a row holds
// a list only when it has three or more pieces.
#include "SolidIntersection/FaceScanning/qnvSIBordersTorusConnection.h"
#include "SolidIntersection/FaceScanning/qnvSIExtendedInterval.h"
#include "SolidIntersection/FaceScanning/qnvSITorusSilhouette.h"
#include "SolidIntersection/FaceScanning/qnvSolidIntersector.h"
#include "SolidIntersection/Intersectors/qnvSIRowWriters.h"

#include <vector>

namespace Ardeval
{
class qnvSolidTorusIntersector final : public qnvSolidIntersector
{
public:
    using TorusRowBuffer = SI::RowBufferOf<SI::qnvSIExtInterval>;

    // The third size is not read. A failed allocation propagates.
    qnvSolidTorusIntersector(qnvFieldWorkpiece& workpiece, const qnvSolidIntersectorStaticOptions& options,
                             float diameter, float cornerRadius, float thirdSize, float distanceToTip);
    ~qnvSolidTorusIntersector() override;

    const TorusRowBuffer& GetBuffer(int k) const { return m_rowBuffers[k]; }
    int GetBufferIndex() const { return m_bufferIndex; }
    float GetTubeCentreRadius() const { return m_tubeCentreRadius; }
    const SI::qnvSITorusProfile& GetProfileTable() const { return m_profileTable; }
    const SI::qnvSITorusConnectionCurve& GetConnectionOutline() const { return m_connectionOutline; }
    const std::vector<SI::qnvSIPoint3>& GetGrazingPoints() const { return m_grazingPoints; }

protected:
    void ScanMove(bool swapped, bool blockMaxima, bool chainingOff, qnvSIMoveLine& line) override;
    void FlushBuffers(bool blockMaxima, bool chainingOff) override;
    void ResetBuffers() override;
    // Rebuilds the previous move's end rows in the new orientation.
    void OnSwapChange(bool swapped, qnvSIMoveLine& line) override;
    // Both points rise by r: the scans work in the tube-centre plane.
    void AdjustEndPoints(Point3& start, Point3& end) override;

private:
    struct Scans;
    friend struct Scans;

    float m_tubeCentreRadius;
    float m_tubeCentreRadiusSquared;
    std::int32_t m_bufferIndex = 0;
    TorusRowBuffer m_rowBuffers[4];
    SI::qnvSITorusProfile m_profileTable;
    SI::qnvSITorusConnectionCurve m_connectionOutline;
    std::vector<SI::qnvSIPoint3> m_grazingPoints;
    std::vector<SI::qnvSIPoint3> m_grazingNormals;
};
} // namespace Ardeval
