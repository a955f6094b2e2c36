#pragma once
// End, bull-nose and lollipop mills. Profiles start on the axis at (0, t) and
// end through the upper profile at the shoulder length:
// - end mill: the flat bottom out to R = D/2 - t;
// - bull-nose mill: the flat bottom, then the corner arc of radius c - t
//   (none when that is 1e-12 or less) centred at (R - r, c);
// - lollipop mill: the ball arc of radius R about (0, D/2) up to where it
//   meets the neck of diameter Do; the neck runs towards the shoulder base
//   (its own flute side). The shrunk neck radius is kept within [0, R]: Do may
//   exceed D by the tool validation's 1e-6, and a tolerance of at least Do/2
//   leaves no neck.
#include "toolapprox/qnKindApproximation.h"

#include <tools/qnArcProfileMills.h>
#include <tools/qnTypedRevolvedTools.h>

namespace cadcam
{
template <typename T> class qnEndMillApproximation;

template <> class qnEndMillApproximation<double> : public qnKindApproximation<qnEndMill>
{
public:
    qnEndMillApproximation(const qnEndMill& tool, double chordTolerance, double profileTolerance);
    ~qnEndMillApproximation() override;

protected:
    void BuildProfile() override;
};

template <typename T> class qnBullMillApproximation;

template <> class qnBullMillApproximation<double> : public qnKindApproximation<qnBullMill>
{
public:
    qnBullMillApproximation(const qnBullMill& tool, double chordTolerance, double profileTolerance);
    ~qnBullMillApproximation() override;

protected:
    void BuildProfile() override;
};

template <typename T> class qnLolMillApproximation;

template <> class qnLolMillApproximation<double> : public qnKindApproximation<qnLolMill>
{
public:
    qnLolMillApproximation(const qnLolMill& tool, double chordTolerance, double profileTolerance);
    ~qnLolMillApproximation() override;

    // The neck from the ball's end point towards (shoulder radius, shoulder
    // base length), up to the flute length; nothing when the point lies above
    // the height still left to the shoulder base.
    Point BuildFluteSide(Contour& contour, const Point& start,
                         const qnTypedRevolvedTool& tool) const override;

protected:
    void BuildProfile() override;
};
} // namespace cadcam
