#pragma once
// A body of revolution about the tool axis, given by its profile in the
// half-plane X >= 0 (X the distance from the axis, Y the position along it).
// Setting a profile orients it and cuts away whatever lies left of the axis,
// so every consumer can rely on a profile in X >= 0; setting the stored
// profile again keeps it as it is. Profiles holding a value that is not
// finite or above 1e150 in size are refused.
#include "tools/qnSolidDefinition.h"

#include <cadcam/qn2dContour.h>
#include <cadcam/qn2dPolyLine.h>

namespace cadcam
{
template <typename T> class qnRevolvedSolidDefinition : public qnSolidDefinition<T>
{
public:
    using typename qnSolidDefinition<T>::ContourPointer;
    using typename qnSolidDefinition<T>::Units;

    // The single-precision 0.01 used for every size query and the orientation test.
    static constexpr T kDefaultTolerance = static_cast<T>(0.01f);

    explicit qnRevolvedSolidDefinition(Units units);
    qnRevolvedSolidDefinition(const qn2dContour<T>& profile, Units units);
    qnRevolvedSolidDefinition(const qn2dPolyLine<T>& profile, Units units);
    // The profile is taken as stored, not normalised again; the copy shares its
    // geometry elements, which no definition changes in place.
    qnRevolvedSolidDefinition(const qnRevolvedSolidDefinition& other) = default;
    qnRevolvedSolidDefinition& operator=(const qnRevolvedSolidDefinition& other) = default;
    ~qnRevolvedSolidDefinition() override = default;

    // Scales the profile about the origin.
    void Scale(const Units& newUnits, const double& factor) override;
    T GetHeight() const override;
    qn2dBoundingBox<T> GetPlanarBoundingBox() const override;
    qn3dBoundingBox<T> GetBoundingBox3d() const override;
    ContourPointer GetPlanarContour() const override { return ContourPointer(); }
    void AcceptVisitor(qnSolidDefinitionVisitorGetter<T>& visitor) override { visitor.Visit(*this); }
    void AcceptVisitor(qnSolidDefinitionVisitorGetter<T>& visitor) const override { visitor.Visit(*this); }

    // One line per segment, then as the contour form.
    virtual void SetProfile(const qn2dPolyLine<T>& profile);
    virtual qn2dPolyLine<T> GetPolyline(T tolerance) const;
    virtual qn2dPolyLine<T> GetPolyline() const;
    // Closed profiles are turned counter-clockwise, open ones from axis to axis
    // run as if closed along the axis; only the part right of the axis is kept,
    // oriented by the same rule once more when something was cut away. A value
    // that is not finite or above 1e150 in size throws qncadcamException 2143
    // (an X or a radius) or 2144 (a Y) and keeps the stored profile. The
    // caller's contour and its geometries are left untouched.
    virtual void SetProfile(const qn2dContour<T>& profile);
    virtual const qn2dContour<T>& GetProfile() const { return m_profile; }
    // The largest X of the profile, at least 0.
    virtual T GetMaxRadius() const;
    // 0 for an empty profile.
    virtual T GetMinY() const;

private:
    qn2dContour<T> m_profile;
};

// The value check of SetProfile, for profiles built elsewhere before they are
// split: a value that is not finite or above 1e150 in size, in any member
// (nested ones included), throws qncadcamException 2143 (an X or a radius)
// or 2144 (a Y).
template <typename T> void CheckProfileValues(const qn2dContour<T>& profile);
// The same for a height alone: 2144.
template <typename T> void CheckProfileHeight(T y);

extern template class qnRevolvedSolidDefinition<double>;
extern template void CheckProfileValues(const qn2dContour<double>&);
extern template void CheckProfileHeight(double);
} // namespace cadcam
