#pragma once
// A two-dimensional nail field's grid: its two axes and the base offset of
// its nails along the nail direction.
namespace Ardeval
{
template <class Container> struct qnvTField2d
{
    Container grid;
    float baseOffset = 0.0f;

    qnvTField2d() = default;
    qnvTField2d(const Container& grid_, float baseOffset_) : grid(grid_), baseOffset(baseOffset_) {}
};
} // namespace Ardeval
