#pragma once
// Revolves a profile polyline about an axis into one 3D polyline per angular
// step; the step count follows from a chord tolerance.
#include <cadcam/qn2dPolyLine.h>
#include <cadcam/qn3dPolyLine.h>

#include <misc/qnAutoPointer.h>

#include <list>

namespace cadcam
{
template <typename T> class qnRevolveProfileSrv
{
public:
    using PolyLinePointer = misc::qnAutoPointer<qn3dPolyLine<T>>;
    using PolyLineList = std::list<PolyLinePointer>;

    // The axis the profile turns about.
    enum AxisMode
    {
        AxisX = 0, // (x, y cos a, y sin a)
        AxisY = 1, // (x cos a, y, x sin a)
        AxisZ = 2  // (x cos a, x sin a, y or z)
    };

    explicit qnRevolveProfileSrv(const T& tolerance) : m_tolerance(tolerance) {}
    virtual ~qnRevolveProfileSrv() = default;

    // Between 10 and 360; a profile on the axis or a tolerance of zero is refused.
    int GetStepCount(const PolyLinePointer& profile) const;
    // Appends one rotated copy per step at angles i 2 pi / n. With
    // sameCount, copies that lost coincident points are left out. Axis
    // modes other than 1 and 2 act as mode 0.
    void RevolveProfile(const PolyLinePointer& profile, PolyLineList& result, bool sameCount, int axisMode,
                        bool useZ) const;

    // (x, y, 0) per point, dropping points that repeat the last kept one.
    static PolyLinePointer To3dPolyLine(const qn2dPolyLine<T>& polyLine);

private:
    T m_tolerance;
};

extern template class qnRevolveProfileSrv<float>;
extern template class qnRevolveProfileSrv<double>;
} // namespace cadcam
