#pragma once
// Tells whether a geometry met while cutting is one of a cutter's own boundary
// pieces: arcs on the same circle (angles ignored), lines with the same end
// points in either order. All comparisons are exact.
#include "cadcam/qn2dGeometryVisitorParam.h"

#include <type_traits>

namespace intersect
{
// G is cadcam::qn2dArc<T> const or cadcam::qn2dLine<T> const.
template <typename G>
class qn2dGeometryEqualityChecker
    : public cadcam::qn2dGeometryConstVisitorParam<typename std::remove_const_t<G>::value_type>
{
public:
    using Reference = std::remove_const_t<G>;
    using T = typename Reference::value_type;
    using Base = cadcam::qn2dGeometryConstVisitorParam<T>;

    explicit qn2dGeometryEqualityChecker(const Reference& reference);
    ~qn2dGeometryEqualityChecker() override;

    using Base::Visit;
    void Visit(const cadcam::qn2dArc<T>& arc) override;
    void Visit(const cadcam::qn2dLine<T>& line) override;

    // The result of the last visit.
    bool IsEqual() const { return m_isEqual; }

private:
    Reference m_reference;
    bool m_isEqual = false;
};

// Same end points, in the same or in the reversed order.
bool IsSameLine(const cadcam::qn2dLine<float>& a, const cadcam::qn2dLine<float>& b);
bool IsSameLine(const cadcam::qn2dLine<double>& a, const cadcam::qn2dLine<double>& b);

extern template class qn2dGeometryEqualityChecker<const cadcam::qn2dArc<float>>;
extern template class qn2dGeometryEqualityChecker<const cadcam::qn2dArc<double>>;
extern template class qn2dGeometryEqualityChecker<const cadcam::qn2dLine<float>>;
extern template class qn2dGeometryEqualityChecker<const cadcam::qn2dLine<double>>;
} // namespace intersect
