#pragma once
// One functor applied to every surface element of a stock, whatever its
// model, in storage order: the three-direction stock's list surfaces X, Y,
// Z (nails in vector order, elements in nail order; in Z-only mode only Z
// holds nails), the 3-axis stock's height field one element per nail. The
// functor's answer never stops the walk. With the turning spindle on, the
// three-direction stock's elements live in its rotational field; there is
// none yet, so that case throws the missing-field error. Other stock
// classes throw "Ardeval::NailIteration::Iterate: Can not iterate over
// workpiece - unsupported type". No lock: run it while nothing else uses the
// stock.
#include <cstdint>

namespace Ardeval
{
class qnvWorkpiece;
class qnvExtFieldWorkpiece;
struct qnvSurfaceElement;

class SurfaceElementFunctor
{
public:
    virtual ~SurfaceElementFunctor() = default;
    virtual bool operator()(qnvSurfaceElement& element) = 0;
};

namespace NailIteration
{
// The number of functor calls.
std::uint64_t Iterate(qnvWorkpiece& workpiece, SurfaceElementFunctor& functor);
// The elements of the three-direction stock's list surfaces, whatever the
// spindle: where a turned stock keeps them while it has no rotational field.
std::uint64_t IterateSurfaces(qnvExtFieldWorkpiece& workpiece, SurfaceElementFunctor& functor);
} // namespace NailIteration

namespace serialization
{
// A loaded stock's per-element data back to "never cut": stamp 0,
// deviation unknown, chunk id -1, the three flags and the spare byte 0.
class SurfaceElementDataReset final : public SurfaceElementFunctor
{
public:
    bool operator()(qnvSurfaceElement& element) override;
};
} // namespace serialization
} // namespace Ardeval
