/*
 * Copies, classifies, interpolates and compares moves whose concrete kind is known only at run
 * time, by letting each move call back a visitor with its own type. InterpolateMoves records both
 * ends with a visitor and goes on only when their kinds agree. CompareExact dispatches twice: the
 * first move selects a comparator for its kind, then the second move visits that comparator.
 * Failures are reported as misc::qnException with code 0.
 */
#include "moves/qnMoveUtilities.h"

#include <misc/qnException.h>

#include <type_traits>

namespace cadcam
{
namespace
{
using P = qnTPoint3d<double>;

// The noreturn mark lets InterpolateMoves end in a failing default branch without returning a
// value.
[[noreturn]] void FailUtility(const wchar_t* text)
{
    throw misc::qnException(0, misc::qnstring(text));
}

// Guards the getters of qnMoveTypeAndDataVisitor. The returned reference points into the visitor,
// so it must not outlive it.
template <typename Move> const Move& Checked(std::int32_t type, std::int32_t wanted, const Move& move)
{
    if (type != wanted)
        FailUtility(L"Invalid Move Type");
    return move;
}

// Equal positions need a squared distance strictly below the squared tolerance.
bool BaseTest(const qnCNCMove& first, const qnCNCMove& second, double distanceTolerance, double cosTolerance)
{
    // Comparing squares avoids a square root: a tolerance of 0.1 and a gap of 0.05 compare 0.01 >
    // 0.0025. The negated test also rejects a NaN distance, and a zero tolerance rejects even
    // identical positions because 0 > 0 is false.
    const double distance2 = (first.GetPosition() - second.GetPosition()).GetLength2();
    if (!(distanceTolerance * distanceTolerance > distance2))
        return false;
    return P::HasSameDirection(first.GetOrientation(), second.GetOrientation(), cosTolerance);
}

P SideOf(const qn6axMove& move)
{
    // Without a rotation angle the side is a default-constructed point, not a direction.
    return move.HasRotationAngle() ? SideFromUpAndAngle(move.GetOrientation(), move.GetRotationAngle()) : P();
}

// Overload resolution in Match chooses between the two tests: a kind that is not a qn6axMove lands
// here and has no side to compare.
bool ExactTest(const qnCNCMove& first, const qnCNCMove& second, double distanceTolerance, double cosTolerance)
{
    return BaseTest(first, second, distanceTolerance, cosTolerance);
}

// The sides are compared even when the base test failed, so a missing angle always throws.
bool ExactTest(const qn6axMove& first, const qn6axMove& second, double distanceTolerance, double cosTolerance)
{
    const bool base = BaseTest(first, second, distanceTolerance, cosTolerance);
    const P firstSide = SideOf(first);
    const P secondSide = SideOf(second);
    const bool side = P::HasSameDirection(firstSide, secondSide, cosTolerance);
    return base && side;
}
} // namespace

// ---------------------------------------------------------------- deep copy

qnMoveDeepCopy::qnMoveDeepCopy(qnMovePointer& output) : m_output(output)
{
    // m_output refers to the caller's pointer. Clearing it first means that an old value cannot be
    // mistaken for the copy if no Visit runs.
    m_output = qnMovePointer();
}

void qnMoveDeepCopy::Visit(const qn6axMove& move)
{
    // Each overload constructs the class it was visited with, so the copy keeps its kind; copying
    // through qnCNCMove would slice off the rest.
    m_output = qnMovePointer(new qn6axMove(move));
}

void qnMoveDeepCopy::Visit(const qn5axMove& move)
{
    m_output = qnMovePointer(new qn5axMove(move));
}

void qnMoveDeepCopy::Visit(const qn3axMove& move)
{
    m_output = qnMovePointer(new qn3axMove(move));
}

void qnMoveDeepCopy::Visit(const qnCNCMove& move)
{
    m_output = qnMovePointer(new qnCNCMove(move));
}

// The pointer is dereferenced at once, so it must refer to a move.
qnMovePointer DeepCopyMove(const qnMovePointer& move)
{
    qnMovePointer copy;
    qnMoveDeepCopy visitor(copy);
    move->AcceptVisitor(visitor);
    return copy;
}

// ---------------------------------------------------------------- typing

void qnMoveTypeVisitor::Visit(const qn6axMove&)
{
    m_type = qnMoveType6ax;
}

void qnMoveTypeVisitor::Visit(const qn5axMove&)
{
    m_type = qnMoveType5ax;
}

void qnMoveTypeVisitor::Visit(const qn3axMove&)
{
    m_type = qnMoveType3ax;
}

void qnMoveTypeVisitor::Visit(const qnCNCMove&)
{
    m_type = qnMoveTypeCNC;
}

void qnMoveTypeAndDataVisitor::Visit(const qn6axMove& move)
{
    // The base call records the kind and the assignment fills the matching member. The other
    // members keep whatever they held before, which is why the getters check m_type first.
    qnMoveTypeVisitor::Visit(move);
    m_6axMove = move;
}

void qnMoveTypeAndDataVisitor::Visit(const qn5axMove& move)
{
    qnMoveTypeVisitor::Visit(move);
    m_5axMove = move;
}

void qnMoveTypeAndDataVisitor::Visit(const qn3axMove& move)
{
    qnMoveTypeVisitor::Visit(move);
    m_3axMove = move;
}

void qnMoveTypeAndDataVisitor::Visit(const qnCNCMove& move)
{
    qnMoveTypeVisitor::Visit(move);
    m_cncMove = move;
}

// The kind must match exactly. After visiting a 5-axis move this getter throws; it does not hand
// out the move's common part.
const qnCNCMove& qnMoveTypeAndDataVisitor::GetCNCMove() const
{
    return Checked(m_type, qnMoveTypeCNC, m_cncMove);
}

const qn3axMove& qnMoveTypeAndDataVisitor::Get3axMove() const
{
    return Checked(m_type, qnMoveType3ax, m_3axMove);
}

const qn5axMove& qnMoveTypeAndDataVisitor::Get5axMove() const
{
    return Checked(m_type, qnMoveType5ax, m_5axMove);
}

// ---------------------------------------------------------------- interpolation

qnMovePointer InterpolateMoves(const qnMovePair& pair, double w1, double w2)
{
    // The weights go to the move constructors as given; nothing here requires that they add up to
    // 1.
    qnMoveTypeAndDataVisitor first;
    pair.first->AcceptVisitor(first);
    qnMoveTypeAndDataVisitor second;
    pair.second->AcceptVisitor(second);
    // The interpolating constructors take two moves of one kind, so a 3-axis and a 5-axis move
    // cannot be blended.
    if (first.GetMoveType() != second.GetMoveType())
        FailUtility(L"Mixed move type defined");
    switch (first.GetMoveType())
    {
    case qnMoveTypeCNC:
        return qnMovePointer(new qnCNCMove(w1, first.GetCNCMove(), w2, second.GetCNCMove()));
    case qnMoveType3ax:
        return qnMovePointer(new qn3axMove(w1, first.Get3axMove(), w2, second.Get3axMove()));
    case qnMoveType5ax:
        return qnMovePointer(new qn5axMove(w1, first.Get5axMove(), w2, second.Get5axMove()));
    // Two 6-axis moves also end here, since that kind has no case, and so does a type that was not
    // set.
    default:
        FailUtility(L"Undefined move type");
    }
}

qnMovePointer InterpolateMovesAt(const qnMovePair& pair, double value, double total)
{
    // A value of 1 in a total of 4 gives t = 0.25 and the weights 0.75 and 0.25. t is not clamped,
    // so a value beyond the total extrapolates, and the total must not be zero.
    const double t = value / total;
    return InterpolateMoves(pair, 1.0 - t, t);
}

// ---------------------------------------------------------------- comparison

namespace qnMovesCompMethods
{
namespace
{
// Second half of the double dispatch: the comparator already knows the first move's kind and
// learns the second's through AcceptVisitor.
template <typename Comparator, typename Kind>
bool CompareWith(const Kind& first, const qnCNCMove& second, double distanceTolerance, double cosTolerance)
{
    Comparator comparator(first, distanceTolerance, cosTolerance);
    second.AcceptVisitor(comparator);
    return comparator.GetResult();
}
} // namespace

void qnMoveExactCompare::Visit(const qn6axMove& move)
{
    m_result = CompareWith<qn6axMoveExactCompare>(move, m_other, m_distanceTolerance, m_cosTolerance);
}

void qnMoveExactCompare::Visit(const qn5axMove& move)
{
    m_result = CompareWith<qn5axMoveExactCompare>(move, m_other, m_distanceTolerance, m_cosTolerance);
}

void qnMoveExactCompare::Visit(const qn3axMove& move)
{
    m_result = CompareWith<qn3axMoveExactCompare>(move, m_other, m_distanceTolerance, m_cosTolerance);
}

void qnMoveExactCompare::Visit(const qnCNCMove& move)
{
    m_result = CompareWith<qnCNCMoveExactCompare>(move, m_other, m_distanceTolerance, m_cosTolerance);
}

template <typename Kind>
template <typename Visited>
void qnTypedMoveExactCompare<Kind>::Match(const Visited& second)
{
    // Moves of different kinds are unequal even at the same position and orientation. The
    // constexpr branch also keeps ExactTest from being instantiated for mixed pairs.
    if constexpr (std::is_same<Kind, Visited>::value)
        m_result = ExactTest(m_first, second, m_distanceTolerance, m_cosTolerance);
    else
        m_result = false;
}

template <typename Kind> void qnTypedMoveExactCompare<Kind>::Visit(const qn6axMove& move)
{
    Match(move);
}

template <typename Kind> void qnTypedMoveExactCompare<Kind>::Visit(const qn5axMove& move)
{
    Match(move);
}

template <typename Kind> void qnTypedMoveExactCompare<Kind>::Visit(const qn3axMove& move)
{
    Match(move);
}

template <typename Kind> void qnTypedMoveExactCompare<Kind>::Visit(const qnCNCMove& move)
{
    Match(move);
}

// The member templates are defined in this source file, so these instantiations provide the code
// that other translation units link against.
template class qnTypedMoveExactCompare<qnCNCMove>;
template class qnTypedMoveExactCompare<qn3axMove>;
template class qnTypedMoveExactCompare<qn5axMove>;
template class qnTypedMoveExactCompare<qn6axMove>;

bool CompareExact(const qnCNCMove& first, const qnCNCMove& second, double distanceTolerance,
                  double cosTolerance)
{
    // The dispatcher holds the second move and visits the first. For two 5-axis moves the path is
    // Visit(qn5axMove), then CompareWith, then Match, and the result is passed back up.
    qnMoveExactCompare dispatcher(second, distanceTolerance, cosTolerance);
    first.AcceptVisitor(dispatcher);
    return dispatcher.GetResult();
}
} // namespace qnMovesCompMethods
} // namespace cadcam
