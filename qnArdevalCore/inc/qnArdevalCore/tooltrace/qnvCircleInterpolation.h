#pragma once
// Steps an arc or helix as chords: set up once by Init (two end frames) or
// InitSweep (a start, its true end and a sweep angle), then GetNextStep hands
// out one chord at a time until all are out, the last ending at the end frame
// exactly. The arc turns counter-clockwise about the plane normal (clockwise
// about local +Z, the negated unit normal); radius and height along the
// normal change linearly with the step, orientations slerp at 0.98481.
//
// The step angle is the one whose chord deviates from the arc by the
// tolerance, or the given degrees when the tolerance is 0; a minimum segment
// length above 1e-6 caps the count so no chord is much shorter than it.
// A count beyond what one move may become is refused at set-up, before any
// step (ToolTraceUtil::CheckLinearPieceCount). Failures throw
// misc::qnException with code 0.
#include <qnArdevalUtil/qnvCutInterpolator.h>

#include <qnArdevalMath/Quaternion.h>

#include <cadcam/qnTPoint.h>

namespace Ardeval
{
class qnvCutInterpolation
{
public:
    using Frame = MATH::Frame<float>;
    using Point = cadcam::qnTPoint3d<float>;

    virtual ~qnvCutInterpolation() = default;
    // A two-point arc; returns the step count.
    virtual int Init(float minimumLength, const Frame& start, const Frame& end, const Point& center,
                     const Point& normal, float tolerance, float degrees) = 0;
    // The next chord; false once all are handed out.
    virtual bool GetNextStep(Frame& from, Frame& to) = 0;
};

class qnvCircleInterpolation : public qnvCutInterpolation
{
public:
    // The common set-up: throws "CirclePlaneNormal must not be zero in
    // qnvCircleInterpolation::InitCut()!" for a normal of squared length at
    // most 1e-12.
    void InitCut(const Frame& start, const Frame& end, const Point& center, const Point& normal);
    // One step when the ends coincide (chord below 1e-5 of the radius);
    // throws "Can't simulate arcmove with endpoint on rotation-axis!" for an
    // end within 1e-6 of the axis.
    int Init(float minimumLength, const Frame& start, const Frame& end, const Point& center,
             const Point& normal, float tolerance, float degrees) override;
    // end must be the sweep's true end; more than one turn is allowed. A
    // negative sweep turns positive and negates the caller's normal.
    int InitSweep(float minimumLength, const Frame& start, const Frame& end, float sweepAngle,
                  const Point& center, Point& normal, float tolerance, float degrees);
    // Throws "Could not get interpolation-step without initialization!"
    // before any set-up.
    bool GetNextStep(Frame& from, Frame& to) override;

    int GetStepCount() const { return m_stepCount; }

private:
    // The radii, unit directions and arc angle of the set-up, with the axis check.
    void SetUpRadii();
    void SetSteps(double arcAngle, float minimumLength, float tolerance, float degrees,
                  bool smallArcIsOneStep);

    bool m_initialised = false;
    int m_step = 0;
    int m_stepCount = 0;
    Frame m_startFrame;
    Frame m_endFrame;
    Frame m_currentFrame;
    Point m_center;
    ArdevalUtil::qnvArcLocalSystem m_local;
    float m_stepSine = 0.0f;
    float m_stepCosine = 1.0f;
    float m_radialX = 1.0f;
    float m_radialY = 0.0f;
    float m_endDirectionX = 1.0f;
    float m_endDirectionY = 0.0f;
};
} // namespace Ardeval
