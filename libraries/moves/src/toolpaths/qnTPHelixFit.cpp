/*
 * Represents a run of moves by a helix that leads from a start move to the last move of the list.
 * The constructors take their moves without testing them; later moves go through InsertMove, which
 * checks them against the helix before the list changes. That check interpolates between the start
 * move and the current last move, so the list must not be empty. AddMove and AddMoveAtBegin only
 * choose the position.
 */
#include "moves/qnTPHelixFit.h"

#include "moves/qnMoveUtilities.h"
#include "moves/qnTCSijkGetter.h"

#include <misc/qnException.h>
#include <misc/qnFastTrig.h>

#include <cmath>
#include <iterator>

namespace cadcam
{
namespace
{
using P = qnTPoint3d<double>;
using V = mathdef::qnTVector3<double>;
using CoordSystem = geoDef::qnTAbstractCoordSystem3d<double>;
using Link = misc::qnAutoPointer<geoDef::qnTCoordSystemLink<CoordSystem>>;

constexpr double kTwoPi = 6.283185307179586;
// Angles just below zero stay as they are, so a move at the start is not sent a full turn on.
constexpr double kAngleWrapTolerance = 1e-12;

const char* const kConstructor = "cadcam::qnTPHelixFit::qnTPHelixFit";
const char* const kInsertMove = "cadcam::qnTPHelixFit::InsertMove";

[[noreturn]] void Fail(const char* operation, const wchar_t* text)
{
    throw misc::qnException(0, misc::MakeErrorMessage(operation, misc::qnstring(text)));
}

void CheckRange(qnMoveList::const_iterator first, qnMoveList::const_iterator last)
{
    // Both constructors call this before they use the range; the one that fits a helix reads the
    // element before last.
    if (first == last)
        Fail(kConstructor, L"Invalid helix fit parameters, empty list of points is not allowed");
}

V ToVector(const P& p)
{
    return V(p.x, p.y, p.z);
}

P ToPoint(const V& v)
{
    return P(v.x, v.y, v.z);
}

double Sign(double value)
{
    return value > 0 ? 1.0 : (value < 0 ? -1.0 : 0.0);
}

// The arc from the start to the last position projected onto the start's
// plane, and the rise per radian that reaches the last position.
qnHelixPointer FitHelix(const P& start, const P& last, const P& axis, double bulge)
{
    // The plane passes through start with axis as its normal. For start (1,0,0), axis (0,0,1) and
    // last (0,1,5) the projection is (0,1,0).
    const P projected = P::ProjectOnPlane(last, axis, axis.Dot(start));
    const geoDef::qnTArcCircle<double, CoordSystem> arc =
        geoDef::CreateArcFromBulge(ToVector(start), ToVector(projected), ToVector(axis), bulge, Link());
    const double sweep = arc.GetBaseGeometry().GetSweepAngle();
    // The length carries no sign, so Sign adds the direction along the axis. A last position 5
    // below the plane with a sweep of 2 gives -2.5 per radian; one in the plane gives 0. The sweep
    // must not be zero.
    const double pitch = Sign((last - start).Dot(axis)) * (last - projected).GetLength() / sweep;
    return qnHelixPointer(new qnHelix(geoDef::CreateHelixFromArc(arc, pitch, Link())));
}

// The on-helix test of one insertion.
class qnHelixFitChecker
{
public:
    // angleTolerance is in degrees and is turned into a cosine once, the form the comparison
    // takes.
    qnHelixFitChecker(const qnHelix& helix, const qnMovePointer& startMove, const qnMovePointer& lastMove,
                      double tolerance, double angleTolerance)
        : m_helix(helix), m_ends(startMove, lastMove), m_tolerance(tolerance),
          m_cosTolerance(std::cos(angleTolerance * misc::trig::kDegToRad))
    {
        m_frame.origin = m_frame.i = m_frame.j = m_frame.k = V();
        // Accept fills m_frame through the getter, which throws for a coordinate system without i
        // and j axes.
        helix.GetCoordSystem()->Accept(m_frame);
    }

    bool FitsBetween(const qnMovePointer& move, const qnMovePointer& neighbour) const
    {
        if (!IsOnHelix(*move))
            return false;
        // Two moves can both lie on the helix while the straight path between them leaves it. On a
        // radius of 10, points 90 degrees apart have their midpoint about 7.07 from the axis, 2.93
        // off the curve. Interpolation throws instead of returning false when the kinds differ or
        // have no interpolation.
        const qnMovePointer midpoint = InterpolateMoves(qnMovePair(neighbour, move), 0.5, 0.5);
        return IsOnHelix(*midpoint);
    }

private:
    bool IsOnHelix(const qnCNCMove& move) const
    {
        const P k = ToPoint(m_frame.k);
        const P position = move.GetPosition();
        // Removes the height above the start's plane: with k = (0,0,1), a start at z = 2 and a
        // position at z = 7, it subtracts 5 along k.
        const P inPlane = position - k * (k.Dot(position) - k.Dot(m_ends.first->GetPosition()));
        const P d = inPlane - ToPoint(m_frame.origin);
        // atan2 yields -pi to pi, while the sweep is measured from 0 upwards, so -pi/2 becomes
        // 3pi/2.
        double angle = std::atan2(ToPoint(m_frame.j).Dot(d), ToPoint(m_frame.i).Dot(d));
        if (angle < -kAngleWrapTolerance)
            angle += kTwoPi;
        const qnMovePointer ideal =
            InterpolateMovesAt(m_ends, angle, m_helix.GetBaseGeometry().GetSweepAngle());
        // Interpolation puts the ideal move on the straight line between the ends. Only its
        // remaining data is wanted, so the position is replaced by the helix point at this angle.
        ideal->SetPosition(ToPoint(m_helix.GetPoint(angle)));
        return qnMovesCompMethods::CompareExact(move, *ideal, m_tolerance, m_cosTolerance);
    }

    // Held by reference, so the helix must outlive the checker.
    const qnHelix& m_helix;
    qnMovePair m_ends;
    double m_tolerance;
    double m_cosTolerance;
    geoDef::qnTCSijkGetter<double> m_frame;
};
} // namespace

qnTPHelixFit::qnTPHelixFit(const qnTPHelixFit& other) = default;

qnTPHelixFit::qnTPHelixFit(const qnMovePointer& startMove, const qnHelixPointer& helix, double tolerance,
                           double angleTolerance, qnMoveList::const_iterator first,
                           qnMoveList::const_iterator last)
    : m_startMove(startMove), m_helix(helix), m_tolerance(tolerance), m_angleTolerance(angleTolerance)
{
    CheckRange(first, last);
    insert(end(), first, last);
}

qnTPHelixFit::qnTPHelixFit(const qnMovePointer& startMove, const qnTPoint3d<double>& axis, double bulge,
                           double tolerance, double angleTolerance, qnMoveList::const_iterator first,
                           qnMoveList::const_iterator last)
    : m_startMove(startMove), m_tolerance(tolerance), m_angleTolerance(angleTolerance)
{
    CheckRange(first, last);
    // The last move of the range fixes where the helix ends.
    m_helix = FitHelix(startMove->GetPosition(), (*std::prev(last))->GetPosition(), axis, bulge);
    insert(end(), first, last);
}

qnTPHelixFit::~qnTPHelixFit() = default;

void qnTPHelixFit::AddMove(const qnMovePointer& move)
{
    // Inserting before the last move keeps the helix end: A, B, C becomes A, B, M, C. With fewer
    // than two moves the position equals begin() and InsertMove throws.
    InsertMove(empty() ? end() : std::prev(end()), move);
}

void qnTPHelixFit::AddMoveAtBegin(const qnMovePointer& move)
{
    // Steps past the first move, which stays in front: A, B, C becomes A, M, B, C.
    iterator second = begin();
    if (second != end())
        ++second;
    InsertMove(second, move);
}

void qnTPHelixFit::AcceptVisitor(qnTPSFitVisitor& visitor) const
{
    visitor.Visit(*this);
}

qnTPHelixFit::iterator qnTPHelixFit::InsertMove(iterator position, const qnMovePointer& move)
{
    // An empty list is refused here too, as its begin() equals its end(). The calls to back() and
    // std::prev(position) below rely on this.
    if (position == begin())
        Fail(kInsertMove, L"Moves can not be inserted before the first move of the helix");
    const qnHelixFitChecker checker(*m_helix, m_startMove, back(), m_tolerance, m_angleTolerance);
    // At the end there is no next move: only the previous one is tested.
    const bool fits = checker.FitsBetween(move, *std::prev(position)) &&
                      (position == end() || checker.FitsBetween(move, *position));
    if (!fits)
        Fail(kInsertMove, L"Move insertion does not approximate anymore to the helix parameters");
    // Reached only after the test has passed, so a refused move leaves the fit unchanged.
    PrepareInsertion();
    return insert(position, move);
}

void qnTPHelixFit::CopyFrom(const qnTPHelixFit& other)
{
    // The copies are made before any member is assigned, so a copy that throws leaves this fit as
    // it was.
    const qnMovePointer startMove = DeepCopyMove(other.m_startMove);
    const qnHelixPointer helix(new qnHelix(*other.m_helix));
    CopyMovesFrom(other);
    m_startMove = startMove;
    m_helix = helix;
    m_tolerance = other.m_tolerance;
    m_angleTolerance = other.m_angleTolerance;
}
} // namespace cadcam
