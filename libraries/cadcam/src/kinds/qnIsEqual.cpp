#include "cadcam/qnIsEqual.h"

#include "cadcam/qnGeometryCopy.h"

#include <type_traits>

namespace cadcam
{
namespace qnIsEqual
{
namespace
{
// The comparison rules, plain form: every value compared with ==.
bool Same(const qn2dPoint<double>& a, const qn2dPoint<double>& b)
{
    return a.GetPosition() == b.GetPosition();
}

bool Same(const qn2dLine<double>& a, const qn2dLine<double>& b)
{
    return a.GetStartPoint() == b.GetStartPoint() && a.GetEndPoint() == b.GetEndPoint();
}

// Through the reversed views, so an arc and the same arc reversed differ.
bool Same(const qn2dArc<double>& a, const qn2dArc<double>& b)
{
    return a.GetStartAngle() == b.GetStartAngle() && a.GetSweepAngle() == b.GetSweepAngle() &&
           a.GetRadius() == b.GetRadius() && a.GetCenter().x == b.GetCenter().x &&
           a.GetCenter().y == b.GetCenter().y;
}

bool Same(const qn2dPolyLine<double>& a, const qn2dPolyLine<double>& b)
{
    return a.GetPoints() == b.GetPoints();
}

bool Same(const qn2dContour<double>& a, const qn2dContour<double>& b)
{
    if (a.size() != b.size())
        return false;
    auto ib = b.begin();
    for (auto ia = a.begin(); ia != a.end(); ++ia, ++ib)
        if (!Check(**ia, **ib, false))
            return false;
    return true;
}

// The reversed copies leave both operands untouched.
template <typename K> K ReversedCopy(const K& g)
{
    K copy(g);
    copy.Reverse();
    return copy;
}

// Contours share their members on plain copy, so they are reversed as deep copies.
qn2dContour<double> ReversedCopy(const qn2dContour<double>& g)
{
    qn2dContour<double> copy = qnGeometryCopy::CopyContour(g);
    copy.Reverse();
    return copy;
}

qn2dContour<double> ReversedCopy(const qn2dClosedContour<double>& g)
{
    return ReversedCopy(static_cast<const qn2dContour<double>&>(g));
}

bool Compare(const qn2dPoint<double>& a, const qn2dPoint<double>& b, bool)
{
    return Same(a, b);
}

bool Compare(const qn2dLine<double>& a, const qn2dLine<double>& b, bool reverseAllowed)
{
    if (Same(a, b))
        return true;
    return reverseAllowed && a.GetStartPoint() == b.GetEndPoint() && a.GetEndPoint() == b.GetStartPoint();
}

template <typename K> bool Compare(const K& a, const K& b, bool reverseAllowed)
{
    if (Same(a, b))
        return true;
    return reverseAllowed && Same(a, ReversedCopy(b));
}

template <typename A, typename B> bool TypedCheck(const A& a, const B& b, bool kindKnown, bool reverseAllowed)
{
    if (kindKnown)
    {
        if constexpr (std::is_same<A, B>::value && !std::is_same<A, qn2dGeometry<double>>::value)
            return Compare(a, b, reverseAllowed);
        else
            return false;
    }
    // The first kind is not known yet: let it be found by dispatch on a.
    qn2dIsEqualVisitor<B> visitor(b, true, reverseAllowed);
    a.AcceptVisitor(visitor);
    return visitor.GetResult();
}
} // namespace

bool Check(const qn2dGeometry<double>& a, const qn2dGeometry<double>& b, bool reverseAllowed)
{
    qn2dIsEqualVisitor<qn2dGeometry<double>> visitor(a, false, reverseAllowed);
    b.AcceptVisitor(visitor);
    return visitor.GetResult();
}

template <typename K>
qn2dIsEqualVisitor<K>::qn2dIsEqualVisitor(const K& first, bool kindKnown, bool reverseAllowed)
    : qn2dGeometryConstVisitorParam<double>([](const qn2dGeometry<double>&)
                                            { detail::ThrowNotImplemented(); }),
      m_kindKnown(kindKnown), m_first(&first), m_reverseAllowed(reverseAllowed)
{
}

template <typename K> void qn2dIsEqualVisitor<K>::Visit(const qn2dPolyLine<double>& second)
{
    m_result = TypedCheck(*m_first, second, m_kindKnown, m_reverseAllowed);
}

template <typename K> void qn2dIsEqualVisitor<K>::Visit(const qn2dClosedContour<double>& second)
{
    m_result = TypedCheck(*m_first, second, m_kindKnown, m_reverseAllowed);
}

template <typename K> void qn2dIsEqualVisitor<K>::Visit(const qn2dContour<double>& second)
{
    m_result = TypedCheck(*m_first, second, m_kindKnown, m_reverseAllowed);
}

template <typename K> void qn2dIsEqualVisitor<K>::Visit(const qn2dArc<double>& second)
{
    m_result = TypedCheck(*m_first, second, m_kindKnown, m_reverseAllowed);
}

template <typename K> void qn2dIsEqualVisitor<K>::Visit(const qn2dLine<double>& second)
{
    m_result = TypedCheck(*m_first, second, m_kindKnown, m_reverseAllowed);
}

template <typename K> void qn2dIsEqualVisitor<K>::Visit(const qn2dPoint<double>& second)
{
    m_result = TypedCheck(*m_first, second, m_kindKnown, m_reverseAllowed);
}

template class qn2dIsEqualVisitor<qn2dArc<double>>;
template class qn2dIsEqualVisitor<qn2dClosedContour<double>>;
template class qn2dIsEqualVisitor<qn2dContour<double>>;
template class qn2dIsEqualVisitor<qn2dGeometry<double>>;
template class qn2dIsEqualVisitor<qn2dLine<double>>;
template class qn2dIsEqualVisitor<qn2dPoint<double>>;
template class qn2dIsEqualVisitor<qn2dPolyLine<double>>;
} // namespace qnIsEqual
} // namespace cadcam
