#pragma once
// Drilling tools: the drill's cone (closing through the upper profile), the
// countersink's cone with a rounded point, the centre drill's pilot cone,
// pilot and shoulder cone, and the flat counterbore (these three close
// vertically up to the shoulder length). Tip angles are included angles.
#include "toolapprox/qnKindApproximation.h"

#include <tools/qnTypedRevolvedTools.h>

namespace cadcam
{
template <typename T> class qnDrillApproximation;

template <> class qnDrillApproximation<double> : public qnKindApproximation<qnDrill>
{
public:
    qnDrillApproximation(const qnDrill& tool, double chordTolerance, double profileTolerance);
    ~qnDrillApproximation() override;

protected:
    void BuildProfile() override;
};

template <typename T> class qnCSinkApproximation;

template <> class qnCSinkApproximation<double> : public qnKindApproximation<qnCSink>
{
public:
    qnCSinkApproximation(const qnCSink& tool, double chordTolerance, double profileTolerance);
    ~qnCSinkApproximation() override;

protected:
    void BuildProfile() override;
};

template <typename T> class qnCtrDrillApproximation;

template <> class qnCtrDrillApproximation<double> : public qnKindApproximation<qnCtrDrill>
{
public:
    qnCtrDrillApproximation(const qnCtrDrill& tool, double chordTolerance, double profileTolerance);
    ~qnCtrDrillApproximation() override;

protected:
    void BuildProfile() override;
};

template <typename T> class qnCntrBoreApproximation;

template <> class qnCntrBoreApproximation<double> : public qnKindApproximation<qnCntrBore>
{
public:
    qnCntrBoreApproximation(const qnCntrBore& tool, double chordTolerance, double profileTolerance);
    ~qnCntrBoreApproximation() override;

protected:
    void BuildProfile() override;
};
} // namespace cadcam
