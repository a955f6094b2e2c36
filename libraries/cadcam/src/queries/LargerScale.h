#pragma once
// The larger of two scales as a contour takes the largest of its members':
// a NaN on either side wins.
namespace cadcam
{
namespace detail
{
double LargerScale(double a, double b);
} // namespace detail
} // namespace cadcam
