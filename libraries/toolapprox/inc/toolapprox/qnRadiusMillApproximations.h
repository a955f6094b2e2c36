#pragma once
// Radius, spherical and convex-tip mills:
// - radius mill: the flat bottom, then a concave corner arc of radius r - t
//   bulging into the tool; the flank stands at x = D/2 - t + (r - t) up to the
//   shoulder length;
// - spherical mill: the quarter ball arc, then the upper profile;
// - convex-tip mill: a flat centre of the scaled flatness radius, the convex
//   tip arc and the corner arc touching it from inside, then the upper
//   profile. Where the shrunk corner circle no longer reaches the tip circle
//   the tip arc ends a quarter turn round and leaves a gap before the corner.
#include "toolapprox/qnKindApproximation.h"

#include <tools/qnArcProfileMills.h>
#include <tools/qnTypedRevolvedTools.h>

namespace cadcam
{
template <typename T> class qnRadMillApproximation;

template <> class qnRadMillApproximation<double> : public qnKindApproximation<qnRadMill>
{
public:
    qnRadMillApproximation(const qnRadMill& tool, double chordTolerance, double profileTolerance);
    ~qnRadMillApproximation() override;

protected:
    void BuildProfile() override;
};

template <typename T> class qnSpherMillApproximation;

template <> class qnSpherMillApproximation<double> : public qnKindApproximation<qnSpherMill>
{
public:
    qnSpherMillApproximation(const qnSpherMill& tool, double chordTolerance, double profileTolerance);
    ~qnSpherMillApproximation() override;

protected:
    void BuildProfile() override;
};

template <typename T> class qnConvexTipMillApproximation;

template <> class qnConvexTipMillApproximation<double> : public qnKindApproximation<qnConvexTipMill>
{
public:
    qnConvexTipMillApproximation(const qnConvexTipMill& tool, double chordTolerance, double profileTolerance);
    ~qnConvexTipMillApproximation() override;

protected:
    void BuildProfile() override;
};
} // namespace cadcam
