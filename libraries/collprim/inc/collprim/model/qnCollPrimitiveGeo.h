#pragma once
// A tool element as an analytic primitive: a solid of revolution about its
// axis (or a mesh carrier), placed at a position or along a motion, checked
// against points, lines and triangles. Heights run along the axis from the
// reference point; the primitive occupies GetOffset to GetHeight. At rest a
// check answers {collides, [0, 1]}; along a motion the range of t in which it
// touches. Every kind refuses line checks. A primitive is used by one thread
// at a time: its checks rebuild cached values in place.
#include "collprim/core/qnCheckRes.h"
#include "collprim/model/CollTriangle.h"
#include "collprim/model/qnCollPlacement.h"
#include "collprim/model/qnCollTolerance.h"

#include <memory>

namespace cadcam
{
template <typename T> class qn3dLine;
}

namespace cc
{
class qnCollPrimitiveGeoVisitor;
class qnCollPrimitiveGeoConstVisitor;
class qnDynamicPosVector;

class qnCollPrimitiveGeo
{
public:
    virtual ~qnCollPrimitiveGeo();
    virtual void AcceptVisitor(qnCollPrimitiveGeoConstVisitor& visitor) const = 0;
    virtual void AcceptVisitor(qnCollPrimitiveGeoVisitor& visitor) = 0;
    virtual void SetMotion(const qnCollMotion& motion) = 0;
    virtual void SetPosition(const qnCollPosition& position) = 0;
    // A new primitive of the same kind, parameters and placement.
    virtual std::unique_ptr<qnCollPrimitiveGeo> Clone() const = 0;
    // About the reference point.
    virtual double GetBoundingRadius() const = 0;
    virtual double GetOffset() const = 0;
    virtual double GetHeight() const = 0;
    virtual const qnCollMotion& GetMotion() const = 0;
    virtual const qnCollPosition& GetPosition() const = 0;
    virtual bool IsMoving() const = 0;
    virtual const qnCollTolerances& GetTolerances() const = 0;
    virtual const qnTolerance& GetTolerance() const = 0;
    // Brings the precalculated values of the motion up to date with at least
    // `steps` sub-motions; true when the motion is split.
    virtual bool UpdatePreCalc(int steps) = 0;
    // The sub-motions of the current motion, refreshed first when it changed.
    virtual const qnDynamicPosVector& GetPreCalc() = 0;
    virtual qnCheckRes CheckMain(const cadcam::qnTPoint3d<double>& point) = 0;
    virtual qnCheckRes CheckMain(const cadcam::qn3dLine<double>& line) = 0;
    virtual qnCheckRes CheckMain(const CollTriangle& triangle) = 0;

    // The triangle check that recovers from a kernel failure: at rest the
    // recorded error is thrown; a moving result keeps its error for now, the
    // recovery over offset copies and finer sub-motions is not built yet.
    qnCheckRes Check(const CollTriangle& triangle);
};
} // namespace cc
