#pragma once
// Exact geometric equality of two double 2D geometries: the same concrete
// kind and the same defining values; optionally also the same path run backwards.
#include "cadcam/qn2dGeometryVisitorParam.h"

namespace cadcam
{
namespace qnIsEqual
{
bool Check(const qn2dGeometry<double>& a, const qn2dGeometry<double>& b, bool reverseAllowed = false);

// Holds the first geometry as a K; visiting the second runs the typed Check.
// K = qn2dGeometry means the first kind is still unknown.
template <typename K> class qn2dIsEqualVisitor : public qn2dGeometryConstVisitorParam<double>
{
public:
    qn2dIsEqualVisitor(const K& first, bool kindKnown, bool reverseAllowed);
    ~qn2dIsEqualVisitor() override = default;

    using qn2dGeometryConstVisitorParam<double>::Visit;
    void Visit(const qn2dPolyLine<double>& second) override;
    void Visit(const qn2dClosedContour<double>& second) override;
    void Visit(const qn2dContour<double>& second) override;
    void Visit(const qn2dArc<double>& second) override;
    void Visit(const qn2dLine<double>& second) override;
    void Visit(const qn2dPoint<double>& second) override;

    bool GetResult() const { return m_result; }

private:
    bool m_kindKnown;
    const K* m_first;
    bool m_reverseAllowed;
    bool m_result = false;
};

extern template class qn2dIsEqualVisitor<qn2dArc<double>>;
extern template class qn2dIsEqualVisitor<qn2dClosedContour<double>>;
extern template class qn2dIsEqualVisitor<qn2dContour<double>>;
extern template class qn2dIsEqualVisitor<qn2dGeometry<double>>;
extern template class qn2dIsEqualVisitor<qn2dLine<double>>;
extern template class qn2dIsEqualVisitor<qn2dPoint<double>>;
extern template class qn2dIsEqualVisitor<qn2dPolyLine<double>>;
} // namespace qnIsEqual
} // namespace cadcam
