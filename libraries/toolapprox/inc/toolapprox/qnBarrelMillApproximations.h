#pragma once
// Barrel mills: a bottom line, the corner arc and the large profile arc (the
// barrel) up to the upper diameter at the flute length, then the upper
// profile. The fillet of the corner is computed from the shrunk radii with
// the corner centre at the height of the shrunk corner radius, so with t > 0
// the corner arc starts t below the bottom line, and the profile arc ends on
// its own circle in the direction of the upper point. Uncomputable fillets
// throw qncadcamException 2294 (barrel mill) or 2295 (advanced barrel mill).
#include "toolapprox/qnKindApproximation.h"

#include <tools/qnArcProfileMills.h>

namespace cadcam
{
template <typename T> class qnBarrelMillApproximation;

template <> class qnBarrelMillApproximation<double> : public qnKindApproximation<qnBarrelMill>
{
public:
    qnBarrelMillApproximation(const qnBarrelMill& tool, double chordTolerance, double profileTolerance);
    ~qnBarrelMillApproximation() override;

protected:
    void BuildProfile() override;
};

template <typename T> class qnBarrelAdvancedMillApproximation;

template <> class qnBarrelAdvancedMillApproximation<double> : public qnKindApproximation<qnBarrelAdvancedMill>
{
public:
    qnBarrelAdvancedMillApproximation(const qnBarrelAdvancedMill& tool, double chordTolerance,
                                      double profileTolerance);
    ~qnBarrelAdvancedMillApproximation() override;

protected:
    void BuildProfile() override;
};
} // namespace cadcam
