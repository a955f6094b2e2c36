#pragma once
// Checks that a revolved part profile describes a body of revolution: it must
// end on the axis at both ends or close on itself, and its open ends must not
// fold back across the profile. The part kinds differ only in their errors.
#include <cadcam/qn2dContour.h>
#include <cadcam/qn2dPolyLine.h>
#include <cadcam/qnTPoint.h>

#include <misc/qnException.h>

namespace cadcam
{
// Walks a profile segment by segment, sorting the rising segments into
// vertical and sloped ones.
template <typename T> class qnProfileToShapeIf
{
public:
    qnProfileToShapeIf() = default;
    // Horizontal pairs (within the single-precision 1e-6) are skipped.
    virtual void ProcessProfile(const qn2dPolyLine<T>& profile) const;
    virtual void OnVerticalSegment(const T& x, const T& dy, const T& y) const = 0;
    virtual void OnSlopedSegment(const T& x0, const T& x1, const T& dy, const T& y0) const = 0;
    virtual ~qnProfileToShapeIf() = default;
};

class qnProfileValidation : public qnProfileToShapeIf<double>
{
public:
    // A segment running downwards is refused through OnInvalidHeight.
    void OnVerticalSegment(const double& x, const double& dy, const double& y) const override;
    void OnSlopedSegment(const double& x0, const double& x1, const double& dy, const double& y0) const override;

    virtual void Validate(const qn2dContour<double>& profile) const = 0;
    virtual void OnInvalidRadius() const = 0;
    virtual void OnInvalidHeight() const = 0;
    virtual void CheckEnds(const qn2dPolyLine<double>& profile) const = 0;
    virtual void OnDescendingMiddleSegment() const = 0;
    virtual void OnProfileNotReachingHeight(const double& height) const = 0;
    virtual void OnNegativeX() const = 0;
    virtual void OnInvalidContour(const misc::qnException& cause) const = 0;
    virtual void OnInvalidPartContour(const misc::qnException& cause) const = 0;
};

class qnToolPartProfileValidation : public qnProfileValidation
{
public:
    // Empty profiles and profiles of fewer than two distinct points pass.
    void Validate(const qn2dContour<double>& profile) const override;
    // qncadcamException 2144.
    void OnInvalidHeight() const override;
    // The end-shape rules, errors 2319 to 2322.
    void CheckEnds(const qn2dPolyLine<double>& profile) const override;
    void OnDescendingMiddleSegment() const override {}
    void OnProfileNotReachingHeight(const double&) const override {}
    // qncadcamException 2243 with the cause.
    void OnInvalidContour(const misc::qnException& cause) const override;
};

class qnArborValidation : public qnToolPartProfileValidation
{
public:
    void OnInvalidRadius() const override;
    void OnNegativeX() const override;
    void OnInvalidPartContour(const misc::qnException& cause) const override;
};

class qnHolderValidation : public qnToolPartProfileValidation
{
public:
    void OnInvalidRadius() const override;
    void OnNegativeX() const override;
    void OnInvalidPartContour(const misc::qnException& cause) const override;
};

// Shaft parts of generic revolved tools. Cutting parts must lie right of the
// axis; non-cutting parts may reach across it.
class qnCuttingPartValidation : public qnToolPartProfileValidation
{
public:
    void OnInvalidRadius() const override;
    void OnNegativeX() const override;
    void OnInvalidPartContour(const misc::qnException& cause) const override;
};

class qnNonCuttingPartValidation : public qnToolPartProfileValidation
{
public:
    void OnInvalidRadius() const override;
    void OnNegativeX() const override {}
    void OnInvalidPartContour(const misc::qnException& cause) const override;
};

// Whether the segments A-B and C-D meet, each range widened by 1e-12;
// parallel and degenerate segments never meet.
bool SegmentsIntersect(const qnTPoint2d<double>& a, const qnTPoint2d<double>& b, const qnTPoint2d<double>& c,
                       const qnTPoint2d<double>& d);

extern template class qnProfileToShapeIf<double>;
} // namespace cadcam
