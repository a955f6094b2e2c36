#pragma once
// Tells an arc from a line: after a geometry accepted it, exactly one of the
// two pointers is set. Every other kind throws "Not implemented".
#include "cadcam/qn2dGeometryVisitorParam.h"

namespace cadcam
{
template <typename T> class qn2dArcOrLineVisitor : public qn2dGeometryConstVisitorParam<T>
{
public:
    qn2dArcOrLineVisitor();
    ~qn2dArcOrLineVisitor() override;

    using qn2dGeometryConstVisitorParam<T>::Visit;
    void Visit(const qn2dArc<T>& arc) override;
    void Visit(const qn2dLine<T>& line) override;

    // The geometry visited last; it must outlive the use of these pointers.
    const qn2dLine<T>* GetLine() const { return m_line; }
    const qn2dArc<T>* GetArc() const { return m_arc; }

private:
    const qn2dLine<T>* m_line = nullptr;
    const qn2dArc<T>* m_arc = nullptr;
};

extern template class qn2dArcOrLineVisitor<float>;
extern template class qn2dArcOrLineVisitor<double>;
} // namespace cadcam
