#pragma once
// The two grid axes of a nail field, first axis then second. The intersectors
// hold a field's grid as a plain scaling over an interleaved row scaling; the
// 3-axis height field and the list surfaces as two plain scalings.
namespace Ardeval
{
template <class TXScaling, class TYScaling> struct qnvTDimensionalContainer2d
{
    TXScaling xScaling;
    TYScaling yScaling;

    qnvTDimensionalContainer2d() = default;
    qnvTDimensionalContainer2d(const TXScaling& x, const TYScaling& y) : xScaling(x), yScaling(y) {}
};
} // namespace Ardeval
