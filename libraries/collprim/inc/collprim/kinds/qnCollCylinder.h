#pragma once
// A solid cylinder of radius r and height H on the tool axis, its bottom at
// the offset h0: every point whose height over the bottom centre lies in
// [0, H] and whose distance from the axis is at most r. Checked in closed
// form against points and triangles, at rest and moving; a moving cylinder's
// bottom and top centres move on straight lines and its axis is the linear
// interpolation of the end axes, split into sub-motions where the top's chord
// would leave the tolerance. Moving triangle checks may carry an error
// (7000) for the robust check to resolve; point checks never do.
#include "collprim/kinds/qnCollCylinderParams.h"
#include "collprim/model/qnCollPrimitiveWithParams.h"

namespace cc
{
class qnCollCylinder : public qnCollPrimitiveWithParams<qnCollCylinderParams>
{
public:
    qnCollCylinder(double offset, double radius, double height, int mode, const qnTolerance& tolerance);
    qnCollCylinder(const qnCollCylinder& other);
    qnCollCylinder& operator=(const qnCollCylinder&) = delete;
    ~qnCollCylinder() override;

    void AcceptVisitor(qnCollPrimitiveGeoConstVisitor& visitor) const override;
    void AcceptVisitor(qnCollPrimitiveGeoVisitor& visitor) override;
    std::unique_ptr<qnCollPrimitiveGeo> Clone() const override;
    // sqrt(r^2 + (h0 + H)^2).
    double GetBoundingRadius() const override;
    // h0 + H.
    double GetHeight() const override;
    bool UpdatePreCalc(int steps) override;
    const qnDynamicPosVector& GetPreCalc() override;
    qnCheckRes CheckMain(const cadcam::qnTPoint3d<double>& point) override;
    // Throws "Check for qnCollCylinder with a line not implemented yet".
    qnCheckRes CheckMain(const cadcam::qn3dLine<double>& line) override;
    qnCheckRes CheckMain(const CollTriangle& triangle) override;
    virtual void AssignParams(const qnCollCylinderParams& params);

protected:
    // The cylinder at the position, placed again after it changed.
    const PlacedCylinder& Placed();

private:
    qnCheckRes MovingPointInterval(const cadcam::qnTPoint3d<double>& X) const;
};

// The quick rejection of the static triangle test: every vertex below the
// bottom or every one above the top, or the triangle's sphere out of reach.
bool RejectedAtRest(const PlacedCylinder& cylinder, const CollTriangle& triangle);
// The static triangle test of a placed cylinder.
bool TouchesAtRest(const PlacedCylinder& cylinder, const CollTriangle& triangle);
} // namespace cc
