/*
 * Each Accept passes *this with its own static type, so overload resolution selects the Visit for
 * that kind of move.
 */
#include <qnArdevalUtil/qnMove.h>

namespace ArdevalUtil
{
void qnMove::Accept(qnMoveVisitor& visitor) const
{
    visitor.Visit(*this);
}
void qnLinearMove::Accept(qnMoveVisitor& visitor) const
{
    visitor.Visit(*this);
}
void qnCircularMove::Accept(qnMoveVisitor& visitor) const
{
    visitor.Visit(*this);
}
void qnCircularSweepMove::Accept(qnMoveVisitor& visitor) const
{
    visitor.Visit(*this);
}
} // namespace ArdevalUtil
