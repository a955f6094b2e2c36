#pragma once
// Reads the origin and all three axes from any coordinate system that can
// provide them; a plane frame's third axis is i x j (not normalised).
#include <geoDef/qnGeoDef.h>

namespace geoDef
{
template <typename T> class qnTCSijkGetter : public qnTCSGetter3dIntf<T>
{
public:
    using V = mathdef::qnTVector3<T>;

    qnTCSijkGetter() = default;
    ~qnTCSijkGetter() override = default;

    void Visit(const qnTijkCoordSystem3d<T>& frame) override;
    void Visit(const qnTijCoordSystem3d<T>& frame) override;
    // Frames without three axes: misc::qnException, code 0; the vectors keep their values.
    void Visit(const qnTiCoordSystem3d<T>& frame) override;
    void Visit(const qnTCoordSystem3d<T>& frame) override;
    void Visit(const qnTAbstractCoordSystem3d<T>& frame) override;

    // Read directly after a visit.
    V origin;
    V i;
    V j;
    V k;
};

extern template class qnTCSijkGetter<double>;
} // namespace geoDef
