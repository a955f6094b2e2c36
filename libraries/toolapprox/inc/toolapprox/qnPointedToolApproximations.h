#pragma once
// Tools ending in a chamfer or a cone: the reamer's tip chamfer (a fraction of
// the shrunk radius, closing through the upper profile), the spot drill's cone
// and the taps' rounded cone (the countersink's construction), the last three
// closing vertically up to the shoulder length.
#include "toolapprox/qnKindApproximation.h"

#include <tools/qnTypedRevolvedTools.h>

namespace cadcam
{
template <typename T> class qnReamerApproximation;

template <> class qnReamerApproximation<double> : public qnKindApproximation<qnReamer>
{
public:
    qnReamerApproximation(const qnReamer& tool, double chordTolerance, double profileTolerance);
    ~qnReamerApproximation() override;

protected:
    void BuildProfile() override;
};

template <typename T> class qnSpotDrillApproximation;

template <> class qnSpotDrillApproximation<double> : public qnKindApproximation<qnSpotDrill>
{
public:
    qnSpotDrillApproximation(const qnSpotDrill& tool, double chordTolerance, double profileTolerance);
    ~qnSpotDrillApproximation() override;

protected:
    void BuildProfile() override;
};

template <typename T> class qnTapLHApproximation;

template <> class qnTapLHApproximation<double> : public qnKindApproximation<qnTapLH>
{
public:
    qnTapLHApproximation(const qnTapLH& tool, double chordTolerance, double profileTolerance);
    ~qnTapLHApproximation() override;

protected:
    void BuildProfile() override;
};

template <typename T> class qnTapRHApproximation;

template <> class qnTapRHApproximation<double> : public qnKindApproximation<qnTapRH>
{
public:
    qnTapRHApproximation(const qnTapRH& tool, double chordTolerance, double profileTolerance);
    ~qnTapRHApproximation() override;

protected:
    void BuildProfile() override;
};
} // namespace cadcam
