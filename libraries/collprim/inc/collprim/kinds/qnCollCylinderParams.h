#pragma once
// The cylinder's parameters: radius r and height H over the base parameters,
// the precalculated values of its motion, the cylinder placed at its static
// position, and its offset mode (carried along, read only by the offset
// factory). Copies re-apply the placement and come with both changed flags
// set, so their caches are rebuilt before use.
#include "collprim/model/qnCollPrimitiveGeoParams.h"
#include "collprim/motion/qnPreCalcValues.h"

namespace cc
{
struct PlacedCylinder
{
    cadcam::qnTPoint3d<double> bottom;
    cadcam::qnTPoint3d<double> top;
    double radius;
    double height;
    cadcam::qnTPoint3d<double> axis;

    // Bottom and top centre at offset and offset + height along the position's axis.
    void Place(const qnCollPosition& position, double offset);
};

class qnCollCylinderParams : public qnCollPrimitiveGeoParams
{
public:
    qnCollCylinderParams(double offset, double radius, double height, const qnTolerance& tolerance, int mode);
    qnCollCylinderParams(const qnCollCylinderParams& other);
    qnCollCylinderParams& operator=(const qnCollCylinderParams&) = delete;
    ~qnCollCylinderParams() override;

    void Assign(const qnCollCylinderParams& other);

    double GetRadius() const { return m_radius; }
    double GetHeight() const { return m_height; }
    int GetMode() const { return m_mode; }
    qnPreCalcCylinder& GetPreCalc() { return m_preCalc; }
    const qnPreCalcCylinder& GetPreCalc() const { return m_preCalc; }
    PlacedCylinder& GetPlaced() { return m_placed; }
    const PlacedCylinder& GetPlaced() const { return m_placed; }

private:
    void Reapply(bool moving, const qnCollPosition& position, const qnCollMotion& motion, bool virtualCalls);

    double m_radius;
    double m_height;
    qnPreCalcCylinder m_preCalc;
    PlacedCylinder m_placed;
    int m_mode;
};
} // namespace cc
