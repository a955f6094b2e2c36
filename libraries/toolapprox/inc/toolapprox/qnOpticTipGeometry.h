#pragma once
// The tip frame and the bounding planes from which the optic diamond tool's
// mesh is cut. Angles are in radians. The mesh creator turns the frame by an
// angle x as R = cos x * v + sin x * (u x v): point p + s * R, first direction
// u + k * R, second direction R - k * u.
#include <cadcam/qnPointSegmentHelpers.h>
#include <cadcam/qnTPoint.h>

#include <array>

namespace cadcam
{
struct qnOpticTipFrame
{
    qnTPoint3d<double> p;
    qnTPoint3d<double> u;
    qnTPoint3d<double> v;
    double s = 0.0;
    double k = 0.0;
};

// The tip point is also the frame's origin.
void ComputeOpticTipFrame(double radius, bool flag, double c, double d, qnOpticTipFrame& frame,
                          qnTPoint3d<double>& tipPoint);
// The ten planes in the order the mesh creator reads them; a degenerate normal
// throws misc::qnException "Can't build plane.".
void ComputeOpticFacePlanes(double a, double height, double width, double depth, double delta,
                            const qnOpticTipFrame& frame, const qnTPoint3d<double>& tipPoint,
                            std::array<qnPlane, 10>& planes);
} // namespace cadcam
