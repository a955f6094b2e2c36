#pragma once
// The frame every kind's approximation shares: the kind's tool (not owned),
// the cutting-part contour (the flute element, from the tip up to the flute
// length) and the non-cutting-part contour (the shaft element, above it), and
// the steps most builders run: the tolerance check on the shrunk tool radius
// R = D/2 - t, the closing through the upper profile and the cut at the flute
// length.
#include "toolapprox/qnRevolvedToolApproximation.h"

namespace cadcam
{
template <typename Tool> class qnKindApproximation : public qnRevolvedToolApproximation<double>
{
public:
    ~qnKindApproximation() override;

    const Contour& GetCuttingPartContour() const override { return m_cuttingPart; }
    const Contour& GetNonCuttingPartContour() const override { return m_nonCuttingPart; }
    const Tool& GetTool() const override { return m_kindTool; }

protected:
    qnKindApproximation(const Tool& tool, double chordTolerance, double profileTolerance);

    // D/2 - t; misc::qnException with the message when that is 1e-12 or less.
    double GetShrunkToolRadius(const wchar_t* message = kToolRadiusMessage) const;
    // Appends the upper profile from the tip's end point e.
    void AppendUpperProfile(Contour& profile, const Point& e) const;
    // Fills both member contours from the whole profile.
    void CutAtFluteLength(const Contour& profile);

    Contour& CuttingPart() { return m_cuttingPart; }
    Contour& NonCuttingPart() { return m_nonCuttingPart; }

    static constexpr const wchar_t* kToolRadiusMessage = L"profile tolerance larger than toolRadius";
    static constexpr const wchar_t* kToolOrCornerRadiusMessage =
        L"profile tolerance larger than toolRadius or cornerRadius";

private:
    const Tool& m_kindTool;
    Contour m_cuttingPart;
    Contour m_nonCuttingPart;
};
} // namespace cadcam
