#pragma once
// The parameter block every kind derives its parameters from: offset,
// tolerance, the position and the motion, which of the two the checks use,
// and a changed flag for each, which tells a kind to rebuild what it derived
// from that placement (the kind clears it). A motion that keeps the point
// within a sixteenth of the fine tolerance and the axis within a sine of 1e-6,
// in the same direction, is a standstill: it becomes a position and the
// stored motion stays as it was.
#include "collprim/model/qnCollPlacement.h"
#include "collprim/model/qnCollTolerance.h"

namespace cc
{
class qnCollPrimitiveGeoParams
{
public:
    // Static at the origin with axis (0, 0, 1); the motion from (0, 0, 0) to
    // (10, 0, 0) with both axes (1, 0, 0); both changed flags set.
    qnCollPrimitiveGeoParams(double offset, const qnTolerance& tolerance);
    qnCollPrimitiveGeoParams(const qnCollPrimitiveGeoParams& other) = default;
    qnCollPrimitiveGeoParams& operator=(const qnCollPrimitiveGeoParams& other) = default;
    virtual ~qnCollPrimitiveGeoParams();

    virtual void SetPosition(const qnCollPosition& position);
    // Throws qncadcamException 2189 when an end axis cannot be normalised.
    virtual void SetMotion(const qnCollMotion& motion);

    bool IsMoving() const { return m_moving; }
    double GetOffset() const { return m_offset; }
    const qnTolerance& GetTolerance() const { return m_tolerance; }
    const qnCollTolerances& GetTolerances() const { return m_tolerances; }
    const qnCollMotion& GetMotion() const { return m_motion; }
    const qnCollPosition& GetPosition() const { return m_position; }
    bool IsPositionChanged() const { return m_positionChanged; }
    bool IsMotionChanged() const { return m_motionChanged; }
    void ClearPositionChanged() { m_positionChanged = false; }
    void ClearMotionChanged() { m_motionChanged = false; }

    // Whether P stays on or below the moving base plane (through the axis point
    // at the offset, perpendicular to the axis) for the whole motion.
    bool IsBelowBaseDuringMotion(const cadcam::qnTPoint3d<double>& P) const;
    // At the position: 1 below the heights offset to offset + 2h along the
    // axis, 2 above them, 0 within (each end widened by 1e-12).
    int ClassifyAlongAxis(const cadcam::qnTPoint3d<double>& P, double h) const;

protected:
    // For copies whose derived values start out empty.
    void MarkChanged()
    {
        m_positionChanged = true;
        m_motionChanged = true;
    }

private:
    double m_offset;
    bool m_moving;
    qnTolerance m_tolerance;
    qnCollTolerances m_tolerances;
    qnCollMotion m_motion;
    qnCollPosition m_position;
    bool m_positionChanged;
    bool m_motionChanged;
};

// The base-plane test shared with the precalculated values: the height of P
// over the plane through S + t D with the normal a0 + t dA stays <= 0 (within
// 1e-12) for t in [0, 1].
bool IsBelowMovingPlane(const cadcam::qnTPoint3d<double>& P, const cadcam::qnTPoint3d<double>& S,
                        const cadcam::qnTPoint3d<double>& D, const cadcam::qnTPoint3d<double>& a0,
                        const cadcam::qnTPoint3d<double>& dA);
} // namespace cc
