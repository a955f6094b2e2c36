#pragma once
// Double-precision models for the scan of faces of revolution, written from
// the geometry and not from the scanning code:
//
// - a closed outline of straight pieces and circular arcs in the grid plane,
//   tessellated finely, with an even-odd inside test and the distance to its
//   boundary;
// - the face swept by one profile segment (x along the unit axis from the
//   point, y the radius) revolved about the axis: where a nail line
//   (x, y, z), z free, meets it.
#include <vector>

namespace sioracle
{
class TessellatedOutline
{
public:
    struct V
    {
        double x, y;
    };

    void MoveTo(double x, double y);
    void LineTo(double x, double y);
    // From the current point around (cx, cy), sweeping `angle` radians
    // (positive counterclockwise).
    void ArcTo(double cx, double cy, double angle);

    // Even-odd over the closed polyline (the last point joins the first).
    bool Contains(double x, double y) const;
    double DistanceToBoundary(double x, double y) const;
    // No two non-neighbouring edges cross or touch.
    bool IsSimple() const;
    const std::vector<V>& Points() const { return points; }

private:
    std::vector<V> points;
};

struct RevolvedFace
{
    double point[3];
    double axis[3]; // unit
    double x0, r0, x1, r1;

    // Heights z at which the nail line meets the face, nearest to the ends
    // extended by `slack` along the axis and in radius.
    std::vector<double> Crossings(double x, double y, double slack) const;
    // The outward normal at the point (x, y, z) of the face, unit length:
    // away from the axis for the side; for an annulus along the axis when
    // the radius shrinks along the profile (the ring tops the wider part),
    // against it when it grows.
    void OutwardNormal(double x, double y, double z, double (&n)[3]) const;
    // Whether the nail line passes through one of the two end discs.
    bool CrossesEndDisc(double x, double y, double slack) const;
    // The highest crossing of the side when it lies at least `margin` inside
    // the segment, the solid lies right below it and a second crossing is at
    // least `margin` away; for an annulus its crossing at least `margin`
    // inside the radii: a nail the face covers from above without ambiguity.
    bool CleanTop(double x, double y, double margin, double& z) const;
    // The nail line crosses the side twice, both crossings at least `margin`
    // inside the segment and apart.
    bool PassesThrough(double x, double y, double margin) const;
};
} // namespace sioracle
