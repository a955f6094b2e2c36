#pragma once
// The 2D profile of one revolved tool element (x = radius, y = height along
// the tool axis) with the measures the intersectors and meshes read from it.
#include "cadcam/qn2dContour.h"

#include <map>

namespace cadcam
{
class qnTool;

class ToolElementProfileData
{
public:
    // From the tool's profile of the part of that element type (1..4, else
    // "elementType is of unknown type!"), against its neighbours below and
    // above. A tool kind without a profile gives an empty one.
    ToolElementProfileData(const qnTool& tool, int elementType);
    // From a part's profile contour, moved by `shift` along y. There are no
    // neighbouring elements, so nothing overlaps.
    ToolElementProfileData(const qn2dContour<double>& profile, int elementType, double shift);
    ToolElementProfileData(const ToolElementProfileData& other) = default;
    ToolElementProfileData& operator=(const ToolElementProfileData& other) = default;
    ~ToolElementProfileData() = default;

    // A deep copy of the profile replaces the contour's members.
    void GetContour(qn2dContour<double>& contour) const;
    // The largest |x| of the profile's x-monotone piece ends lying below the
    // height; 0 when none does. Answers are cached per height; not thread-safe.
    float GetMaxRadiusBelow(float height);

    int GetElementType() const { return m_elementType; }
    const qn2dContour<double>& GetProfile() const { return m_profile; }
    float GetDiameter() const { return m_diameter; }
    float GetHeight() const { return m_height; }
    float GetBottom() const { return m_bottom; }
    bool OverlapsNeighbour() const { return m_overlapsNeighbour; }
    float GetFullRadiusHeight() const { return m_fullRadiusHeight; }
    bool HasHole() const { return m_hasHole; }

    // The measures of a profile against the contours of its neighbours below
    // and above (empty contours where there are none).
    void ComputeMeasures(const qn2dContour<double>& below, const qn2dContour<double>& above);

private:
    std::map<float, float> m_radiusCache;
    int m_elementType;
    qn2dContour<double> m_profile;
    float m_diameter = 0.0f;
    float m_height = 0.0f;
    float m_bottom = 0.0f;
    bool m_overlapsNeighbour = false;
    float m_fullRadiusHeight = 0.0f;
    bool m_hasHole = false;
};

// The pieces of a contour monotone in x: x and y swapped, split in y, swapped back.
qn2dContour<double> SplitIntoXMonotonePieces(const qn2dContour<double>& contour);
} // namespace cadcam
