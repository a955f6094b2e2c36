#pragma once
// The taper mill (corner arc, flank at the taper angle from the axis, upper
// profile; no tolerance error, a shrunk radius below 0 becomes 0) and the slot
// mill, a disc with rounded corners below and above and a neck over it. The
// slot mill writes its two contours directly: the cutting part closed by the
// axis at its top, and the neck, a rectangle standing on it up to three
// tolerances below the shoulder base length (none when that leaves no height).
#include "toolapprox/qnKindApproximation.h"

#include <tools/qnTypedRevolvedTools.h>

namespace cadcam
{
template <typename T> class qnTaperMillApproximation;

template <> class qnTaperMillApproximation<double> : public qnKindApproximation<qnTaperMill>
{
public:
    qnTaperMillApproximation(const qnTaperMill& tool, double chordTolerance, double profileTolerance);
    ~qnTaperMillApproximation() override;

protected:
    void BuildProfile() override;
};

template <typename T> class qnSlotMillApproximation;

template <> class qnSlotMillApproximation<double> : public qnKindApproximation<qnSlotMill>
{
public:
    qnSlotMillApproximation(const qnSlotMill& tool, double chordTolerance, double profileTolerance);
    ~qnSlotMillApproximation() override;

protected:
    void BuildProfile() override;

private:
    void BuildCuttingPart();
    void BuildNeck();
};
} // namespace cadcam
