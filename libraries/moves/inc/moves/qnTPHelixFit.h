#pragma once
// A section fit whose moves lie on a helix: the fit keeps the helix (radius,
// rise per radian, sweep over its own coordinate system), the move where it
// starts, its moves and two tolerances (a distance, and an angle in degrees).
//
// The first and the last move stay in place; a new move goes between them
// and only when it, and the midpoints to its neighbours, lie on the helix:
// the start and last moves are interpolated at the move's helix angle (taken
// in [0, 2 pi), so a later turn compares with the first), put onto the helix,
// and compared exactly within the tolerances. At the end position (a fit of
// one move asked to add at its beginning) only the previous neighbour is
// tested. Refusals are misc::qnException (code 0) whose message starts with
// "cadcam::qnTPHelixFit::<operation>: "; a refused insertion leaves the fit
// as it was. Start and last moves of different kinds, or 6-axis ones, make
// the test throw the interpolation errors.
#include "moves/qnToolpath.h"

#include <geoDef/qnGeoDef.h>

namespace cadcam
{
using qnHelix = geoDef::qnTHelix<double, geoDef::qnTAbstractCoordSystem3d<double>>;
using qnHelixPointer = misc::qnAutoPointer<qnHelix>;

class qnTPHelixFit : public qnTPSectionFit
{
public:
    // Shares the moves, the start move and the helix.
    qnTPHelixFit(const qnTPHelixFit& other);
    // Takes the helix as it is; an empty move range is refused.
    qnTPHelixFit(const qnMovePointer& startMove, const qnHelixPointer& helix, double tolerance,
                 double angleTolerance, qnMoveList::const_iterator first, qnMoveList::const_iterator last);
    // Fits the helix through the start move and the last move of the range:
    // the arc of bulge `bulge` about `axis` (of unit length) from the start
    // to the last position projected onto the start's plane, rising by the
    // axial distance over the arc's sweep.
    qnTPHelixFit(const qnMovePointer& startMove, const qnTPoint3d<double>& axis, double bulge,
                 double tolerance, double angleTolerance, qnMoveList::const_iterator first,
                 qnMoveList::const_iterator last);
    ~qnTPHelixFit() override;

    // Before the last move.
    void AddMove(const qnMovePointer& move) override;
    // Before the second move.
    void AddMoveAtBegin(const qnMovePointer& move) override;
    void AcceptVisitor(qnTPSFitVisitor& visitor) const override;
    // Before the position, when the move fits there; the position of the new move.
    iterator InsertMove(iterator position, const qnMovePointer& move);

    // Deep copies of the other's start move, helix and moves, and its tolerances.
    void CopyFrom(const qnTPHelixFit& other);

    const qnMovePointer& GetStartMove() const { return m_startMove; }
    const qnHelixPointer& GetHelix() const { return m_helix; }
    double GetTolerance() const { return m_tolerance; }
    double GetAngleTolerance() const { return m_angleTolerance; }

private:
    qnMovePointer m_startMove;
    qnHelixPointer m_helix;
    double m_tolerance;
    double m_angleTolerance;
};
} // namespace cadcam
