#pragma once
// The two section planes that may cut the drawn stock open, the colour of
// the caps that close the cut and the caps and union switches. The scene
// output owns one pair; the engine's section-plane operations change it in
// place through the helpers below, the drawing only reads it.
#include <qnArdevalCore/rendering/qnvColorScheme.h>

#include <cadcam/qnTPoint.h>

namespace Ardeval
{
class qnvSectionPlane
{
public:
    using Point = cadcam::qnTPoint3d<float>;

    qnvSectionPlane() = default;
    qnvSectionPlane(const Point& normal, const Point& shiftVector, bool enabled)
        : normal(normal), shiftVector(shiftVector), enabled(enabled)
    {
    }

    // Shift vector over normal in the component of largest magnitude; a
    // tiny but non-zero normal still gives the distance it was set with.
    // A zero normal gives 1.0 (with a debug line).
    float GetShift() const;

    // Normal n as given, shift vector n times the shift.
    void Set(const Point& n, float shift, bool on);
    // The normal made unit length (a zero normal as it is), the shift, the switch.
    void Read(Point& n, float& shift, bool& on) const;

    Point normal;
    Point shiftVector;
    bool enabled = false;
};

class qnvSectionPlanePair
{
public:
    using Point = qnvSectionPlane::Point;

    // The scene output's defaults: both disabled, normals (0, -1, 0) and
    // (0, 0, -1), cap colour (230, 51, 51, 128), caps and union on.
    qnvSectionPlanePair();
    qnvSectionPlanePair(const qnvSectionPlane& primary, const qnvSectionPlane& secondary, const qnvColorData& capColor,
                        bool caps, bool unite)
        : primary(primary), secondary(secondary), capColor(capColor), caps(caps), unite(unite)
    {
    }

    // Components 0..1 through the library's byte conversion.
    void SetSectionOutput(float r, float g, float b, float a, bool withCaps, bool withUnion);
    void GetSectionOutput(float& r, float& g, float& b, float& a, bool& withCaps, bool& withUnion) const;

    qnvSectionPlane primary;
    qnvSectionPlane secondary;
    qnvColorData capColor;
    bool caps = true;
    // Both planes enabled: keep what lies on the kept side of at least one.
    bool unite = true;
};
} // namespace Ardeval
