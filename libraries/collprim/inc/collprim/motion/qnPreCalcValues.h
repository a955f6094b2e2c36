#pragma once
// The quantities of a primitive's motion that do not change from check to
// check: the axis points at the offset at the start and the end, their
// difference, the change of the axis, and the sub-motions when one linear
// step turns the axis too far for the tolerance. A point at the lever
// (extra length + offset) on the axis may leave the chord of its arc by at
// most a quarter of the tolerance within one step; more than 150 steps throw
// 7002, and an axis that passes through zero while the steps are counted or
// made throws 2843 with the 2189 as its previous error. A failed count
// changes nothing; a failure while the sub-motions are made leaves split set,
// the sub-motions made so far and the other values of the previous update.
#include "collprim/core/qnDynamicPosVector.h"
#include "collprim/model/qnCollPlacement.h"
#include "collprim/model/qnCollTolerance.h"

namespace cc
{
struct qnPreCalcValues
{
    cadcam::qnTPoint3d<double> S;
    cadcam::qnTPoint3d<double> E;
    cadcam::qnTPoint3d<double> a0;
    cadcam::qnTPoint3d<double> a1;
    cadcam::qnTPoint3d<double> D;
    cadcam::qnTPoint3d<double> dA;
    double dA2;
    double a0dA2;
    double parameterTolerance;
    qnCollTolerances tolerances;
    double extraLength;
    qnDynamicPosVector subMotions;
    bool split;

    qnPreCalcValues(const qnCollTolerances& tolerances, double extraLength);
    // The sub-motions are not copied: a copy starts without them, not split.
    qnPreCalcValues(const qnPreCalcValues& other);
    // Leaves the sub-motions and split alone.
    qnPreCalcValues& operator=(const qnPreCalcValues& other);
    virtual ~qnPreCalcValues();

    virtual void Update(double offset, const cadcam::qnTPoint3d<double>& startPoint,
                        const cadcam::qnTPoint3d<double>& endPoint,
                        const cadcam::qnTPoint3d<double>& startAxis,
                        const cadcam::qnTPoint3d<double>& endAxis, int steps);
    virtual void Update(const qnCollMotion& motion, double offset, int steps);

    bool IsBelowBaseDuringMotion(const cadcam::qnTPoint3d<double>& P) const;
    cadcam::qnTPoint3d<double> GetBasePointAt(double t) const { return S + D * t; }
    // Not normalised.
    cadcam::qnTPoint3d<double> GetAxisVectorAt(double t) const { return a0 + dA * t; }
};

// The number of equal steps (at most 150, else 7002) after which a point at
// distance `lever` on the axis leaves the chord by at most `tolerance`; an
// axis sum of exactly zero throws qncadcamException 2189.
int CountAngleSteps(const cadcam::qnTPoint3d<double>& a0, const cadcam::qnTPoint3d<double>& a1, double lever,
                    double tolerance);

// Adds the top centre: radius r and height H. The lever reaches the top
// (extra length H), whose chord strays furthest while the axis turns.
struct qnPreCalcCylinder : qnPreCalcValues
{
    double r;
    double H;
    double r2;
    cadcam::qnTPoint3d<double> Q0;
    cadcam::qnTPoint3d<double> Q1;
    cadcam::qnTPoint3d<double> DQ;

    qnPreCalcCylinder(double r, double H, const qnCollTolerances& tolerances);

    using qnPreCalcValues::Update;
    void Update(const qnCollMotion& motion, double offset, int steps) override;
};

// The sphere's lever reaches its centre.
struct qnPreCalcSphere : qnPreCalcValues
{
    double r;
    double r2;

    qnPreCalcSphere(double r, const qnCollTolerances& tolerances);
};
} // namespace cc
