#pragma once
// CNC moves: one tool location of a tool path (stamp, tip position, tool
// axis, feed rate, rapid flag, move code) in four kinds: the base kind, 3-axis
// (no data of its own), 5-axis (optional auxiliary point, direction and id)
// and 6-axis (a 5-axis move with the side direction's angle about the axis).
// Moves are shared through misc::qnAutoPointer and hold no locks.
//
// Interpolation w1 m1 + w2 m2 uses the weights as given; the orientation is
// normalised (an exactly zero sum throws qncadcamException 2189), a rapid
// move lends its partner's feed, the result is rapid only when both are, and
// the move code comes from m2. The base SetOrientation stores what it is
// given; the 6-axis one normalises and keeps the side direction, and a call
// it refuses leaves the move as it was.
//
// Visitors dispatch on the kind; the base visitor routes every Visit to
// Default, which throws qncadcamException 2022.
#include <cadcam/qnTPoint.h>
#include <misc/qnAutoPointer.h>

#include <cstdint>

namespace cadcam
{
class qnCNCMoveVisitor;

class qnCNCMove;
using qnMovePointer = misc::qnAutoPointer<qnCNCMove>;

// The 6-axis angle value that means "no angle", compared exactly.
constexpr double NoRotationAngle = -1e308;

class qnCNCMove
{
public:
    qnCNCMove() = default;
    qnCNCMove(const qnCNCMove& other) = default;
    qnCNCMove& operator=(const qnCNCMove& other) = default;
    // w1 m1 + w2 m2; ReservedCount 1.
    qnCNCMove(double w1, const qnCNCMove& m1, double w2, const qnCNCMove& m2);
    virtual ~qnCNCMove();

    virtual void SetPosition(const qnTPoint3d<double>& position);
    virtual void SetOrientation(const qnTPoint3d<double>& orientation);
    virtual const qnTPoint3d<double>& GetPosition() const;
    virtual const qnTPoint3d<double>& GetOrientation() const;
    virtual void AcceptVisitor(qnCNCMoveVisitor& visitor);
    virtual void AcceptVisitor(qnCNCMoveVisitor& visitor) const;

    void SetStamp(double stamp) { m_stamp = stamp; }
    double GetStamp() const { return m_stamp; }
    void SetFeedRate(double feedRate) { m_feedRate = feedRate; }
    double GetFeedRate() const { return m_feedRate; }
    void SetRapid(bool rapid) { m_rapid = rapid; }
    bool IsRapid() const { return m_rapid; }
    void SetMoveCode(std::int32_t code) { m_moveCode = code; }
    std::int32_t GetMoveCode() const { return m_moveCode; }
    std::int32_t GetReservedCount() const { return m_reservedCount; }

private:
    double m_stamp = 0;
    qnTPoint3d<double> m_position;
    qnTPoint3d<double> m_orientation{0, 0, 1};
    double m_feedRate = 0;
    std::int32_t m_reservedCount = 1;
    bool m_rapid = false;
    std::int32_t m_moveCode = 0;
};

class qn3axMove : public qnCNCMove
{
public:
    qn3axMove() = default;
    qn3axMove(const qn3axMove& other) = default;
    qn3axMove& operator=(const qn3axMove& other) = default;
    qn3axMove(double w1, const qnCNCMove& m1, double w2, const qnCNCMove& m2);
    ~qn3axMove() override;

    void AcceptVisitor(qnCNCMoveVisitor& visitor) override;
    void AcceptVisitor(qnCNCMoveVisitor& visitor) const override;
};

class qn5axMove : public qnCNCMove
{
public:
    qn5axMove() = default;
    qn5axMove(const qn5axMove& other) = default;
    qn5axMove& operator=(const qn5axMove& other) = default;
    // Auxiliary data only when both moves have it (vectors interpolated, the
    // id kept when both agree, else 0); otherwise point (0, 0, 0), direction
    // (0, 0, 1), id 0 and no data.
    qn5axMove(double w1, const qn5axMove& m1, double w2, const qn5axMove& m2);
    ~qn5axMove() override;

    void AcceptVisitor(qnCNCMoveVisitor& visitor) override;
    void AcceptVisitor(qnCNCMoveVisitor& visitor) const override;

    // Also marks the move as having auxiliary data.
    void SetAuxiliaryPoint(const qnTPoint3d<double>& point)
    {
        m_auxiliaryPoint = point;
        m_hasAuxiliaryData = true;
    }
    void SetAuxiliaryDirection(const qnTPoint3d<double>& direction) { m_auxiliaryDirection = direction; }
    void SetAuxiliaryId(std::uint64_t id) { m_auxiliaryId = id; }
    const qnTPoint3d<double>& GetAuxiliaryPoint() const { return m_auxiliaryPoint; }
    const qnTPoint3d<double>& GetAuxiliaryDirection() const { return m_auxiliaryDirection; }
    std::uint64_t GetAuxiliaryId() const { return m_auxiliaryId; }
    bool HasAuxiliaryData() const { return m_hasAuxiliaryData; }

private:
    qnTPoint3d<double> m_auxiliaryPoint;
    qnTPoint3d<double> m_auxiliaryDirection;
    std::uint64_t m_auxiliaryId = 0;
    bool m_hasAuxiliaryData = false;
};

class qn6axMove : public qn5axMove
{
public:
    qn6axMove() = default;
    qn6axMove(const qn6axMove& other) = default;
    qn6axMove& operator=(const qn6axMove& other) = default;
    ~qn6axMove() override;

    // Normalises the new axis and turns the side direction with it: the old
    // side projected into the plane normal to the new axis gives the new
    // angle. A zero axis, or one parallel to the old side, throws 2189 and
    // changes nothing; a move without an angle keeps none.
    void SetOrientation(const qnTPoint3d<double>& orientation) override;
    void AcceptVisitor(qnCNCMoveVisitor& visitor) override;
    void AcceptVisitor(qnCNCMoveVisitor& visitor) const override;

    // Stored as given.
    void SetRotationAngle(double angle) { m_rotationAngle = angle; }
    double GetRotationAngle() const { return m_rotationAngle; }
    bool HasRotationAngle() const { return m_rotationAngle != NoRotationAngle; }

private:
    double m_rotationAngle = NoRotationAngle;
};

// A move kind that has a visitor slot but no class in this library.
class qnCNCMoveOtherKind;

class qnCNCMoveVisitor
{
public:
    virtual ~qnCNCMoveVisitor();
    virtual void Visit(const qn6axMove& move);
    virtual void Visit(const qn5axMove& move);
    virtual void Visit(const qn3axMove& move);
    virtual void Visit(const qnCNCMoveOtherKind& move);
    virtual void Visit(const qnCNCMove& move);
    // qncadcamException 2022 "Visitor's method 'Visit' is not implemented.".
    virtual void Default();
};

// The unit side vector of a 6-axis move with tool axis `up` (of unit length
// within 1e-12) and `angle` in [-pi - 1e-12, pi + 1e-12]: (cos angle,
// sin angle, 0) carried along the shortest rotation from z to `up`, made
// exactly perpendicular to `up`. Bad input throws misc::qnException (code 0)
// "up not normalized", "angle smaller than -pi" or "angle bigger than pi".
qnTPoint3d<double> SideFromUpAndAngle(const qnTPoint3d<double>& up, double angle);
// The inverse: the angle that SideFromUpAndAngle maps to `side`, or
// NoRotationAngle for a side within 1e-12 of zero length (up unchecked then).
// Throws "up not normalized", "side not normalized" or "up and side don't
// have right angle" (code 0), checked in that order.
double AngleFromUpAndSide(const qnTPoint3d<double>& up, const qnTPoint3d<double>& side);
} // namespace cadcam
