#pragma once
// Mills whose tip is a flat bottom, a corner arc of radius c - t and a straight
// side at the taper angle: the bore bar and the dovetail mill lean inward as
// they rise (the bore bar closes vertically up to the shoulder length, the
// dovetail mill through the upper profile), the face mill and the chamfer
// mill run outward as a cone to the outside diameter (the face mill closes
// vertically, the chamfer mill through the upper profile). The chamfer mill
// raises no tolerance error: a shrunk radius of 1e-12 or less becomes 0.
#include "toolapprox/qnKindApproximation.h"

#include <tools/qnTypedRevolvedTools.h>

namespace cadcam
{
template <typename T> class qnBoreBarApproximation;

template <> class qnBoreBarApproximation<double> : public qnKindApproximation<qnBoreBar>
{
public:
    qnBoreBarApproximation(const qnBoreBar& tool, double chordTolerance, double profileTolerance);
    ~qnBoreBarApproximation() override;

protected:
    void BuildProfile() override;
};

template <typename T> class qnDoveMillApproximation;

template <> class qnDoveMillApproximation<double> : public qnKindApproximation<qnDoveMill>
{
public:
    qnDoveMillApproximation(const qnDoveMill& tool, double chordTolerance, double profileTolerance);
    ~qnDoveMillApproximation() override;

protected:
    void BuildProfile() override;
};

template <typename T> class qnFaceMillApproximation;

template <> class qnFaceMillApproximation<double> : public qnKindApproximation<qnFaceMill>
{
public:
    qnFaceMillApproximation(const qnFaceMill& tool, double chordTolerance, double profileTolerance);
    ~qnFaceMillApproximation() override;

protected:
    void BuildProfile() override;
};

template <typename T> class qnChamferMillApproximation;

template <> class qnChamferMillApproximation<double> : public qnKindApproximation<qnChamferMill>
{
public:
    qnChamferMillApproximation(const qnChamferMill& tool, double chordTolerance, double profileTolerance);
    ~qnChamferMillApproximation() override;

protected:
    void BuildProfile() override;
};
} // namespace cadcam
