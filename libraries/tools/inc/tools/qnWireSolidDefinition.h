#pragma once
// A wire of given diameter along the tool axis; the height is signed, and an
// infinite wire has no extent to report.
#include "tools/qnSolidDefinition.h"

namespace cadcam
{
template <typename T> class qnWireSolidDefinition : public qnSolidDefinition<T>
{
public:
    using typename qnSolidDefinition<T>::ContourPointer;
    using typename qnSolidDefinition<T>::Units;

    qnWireSolidDefinition(T diameter, T height, int units, int infinite);
    qnWireSolidDefinition(const qnWireSolidDefinition& other) = default;
    qnWireSolidDefinition& operator=(const qnWireSolidDefinition& other) = default;
    ~qnWireSolidDefinition() override = default;

    void Scale(const Units& newUnits, const double& factor) override;
    // These three throw qncadcamException 2174 for an infinite wire.
    T GetHeight() const override;
    qn2dBoundingBox<T> GetPlanarBoundingBox() const override;
    qn3dBoundingBox<T> GetBoundingBox3d() const override;
    ContourPointer GetPlanarContour() const override { return ContourPointer(); }
    void AcceptVisitor(qnSolidDefinitionVisitorGetter<T>& visitor) override { visitor.Visit(*this); }
    void AcceptVisitor(qnSolidDefinitionVisitorGetter<T>& visitor) const override { visitor.Visit(*this); }

    T GetDiameter() const { return m_diameter; }
    // The stored signed height, also for an infinite wire.
    T GetWireHeight() const { return m_height; }
    int IsInfinite() const { return m_infinite; }

private:
    void CheckFinite() const;

    T m_diameter;
    T m_height;
    int m_infinite;
};

extern template class qnWireSolidDefinition<double>;
} // namespace cadcam
