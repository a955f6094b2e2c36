#pragma once
// Prismatic tool bodies (turning inserts and shanks): planar contours in a
// plane perpendicular to one coordinate axis, pushed along an extrusion
// vector. The closed polygonisations of the contours are kept beside them
// for the meshing and the turning simulation.
#include "tools/qnSolidDefinition.h"

#include <cadcam/qn2dContour.h>
#include <cadcam/qn2dPolyLine.h>
#include <cadcam/qn3dPoint.h>

#include <vector>

namespace cadcam
{
// The plane's 2D axes map to world axes by the normal: (1,0,0) gives X->Y,
// Y->Z; (0,1,0) gives X->X, Y->Z; (0,0,1) gives X->X, Y->Y.
struct qnPlanarProfile
{
    std::vector<qn2dContour<double>> contours;
    // Position of the plane along its normal axis.
    double offset = 0.0;
    qn3dPoint<double> normal = qn3dPoint<double>(qnTPoint3d<double>(0.0, 1.0, 0.0));

    // Union of the contours' boxes; the empty box when there is none.
    qn2dBoundingBox<double> GetBoundingBox() const;
};

struct qnPlanarPolyLineProfile
{
    std::vector<qn2dPolyLine<double>> polyLines;
    double offset = 0.0;
    qn3dPoint<double> normal = qn3dPoint<double>(qnTPoint3d<double>(0.0, 1.0, 0.0));
};

template <> class qnExtrudedSolidDefinition<double> : public qnSolidDefinition<double>
{
public:
    // Derives the polylines from the contours.
    qnExtrudedSolidDefinition(const qnPlanarProfile& profile, const qn3dPoint<double>& extrusion,
                              Units units);
    // Each polyline becomes a contour of lines; the polylines are kept as given.
    qnExtrudedSolidDefinition(const qnPlanarPolyLineProfile& profile, const qn3dPoint<double>& extrusion,
                              Units units);
    explicit qnExtrudedSolidDefinition(Units units);
    qnExtrudedSolidDefinition(const qnExtrudedSolidDefinition& other) = default;
    qnExtrudedSolidDefinition& operator=(const qnExtrudedSolidDefinition& other) = default;
    ~qnExtrudedSolidDefinition() override;

    // Scales contours, offset, extrusion and the derived polylines; the
    // normals are directions and stay as they are.
    void Scale(const Units& newUnits, const double& factor) override;
    // The extrusion's component along the normal.
    double GetHeight() const override { return m_extrusion.GetPosition().z; }
    qn2dBoundingBox<double> GetPlanarBoundingBox() const override { return m_profile.GetBoundingBox(); }
    // All zeros when the normal is not one of the three unit axes.
    qn3dBoundingBox<double> GetBoundingBox3d() const override;
    ContourPointer GetPlanarContour() const override { return ContourPointer(); }
    void AcceptVisitor(qnSolidDefinitionVisitorGetter<double>& visitor) override { visitor.Visit(*this); }
    void AcceptVisitor(qnSolidDefinitionVisitorGetter<double>& visitor) const override
    {
        visitor.Visit(*this);
    }

    const qnPlanarProfile& GetPlanarProfile() const { return m_profile; }
    // Replaces the profile and derives the polylines again in its frame.
    void SetPlanarProfile(const qnPlanarProfile& profile);
    const qn3dPoint<double>& GetExtrusionData() const { return m_extrusion; }
    void SetExtrusion(const qn3dPoint<double>& extrusion) { m_extrusion = extrusion; }

    const std::vector<qn2dPolyLine<double>>& GetPolyLines() const { return m_polyLines; }
    double GetPolyLineOffset() const { return m_polyLineOffset; }
    const qn3dPoint<double>& GetPolyLineNormal() const { return m_polyLineNormal; }

private:
    void DerivePolyLines();

    qnPlanarProfile m_profile;
    std::vector<qn2dPolyLine<double>> m_polyLines;
    double m_polyLineOffset = 0.0;
    qn3dPoint<double> m_polyLineNormal = qn3dPoint<double>(qnTPoint3d<double>(0.0, 1.0, 0.0));
    qn3dPoint<double> m_extrusion;
};

// Closes every non-empty contour and keeps those of more than one element,
// in the plane y = offset, extruded by (0, 0, height).
qnExtrudedSolidDefinition<double> MakeExtrudedSolid(const std::vector<qn2dContour<double>>& contours,
                                                    double height, double offset,
                                                    measures::qnUnitsFactory::Units units);
} // namespace cadcam
