#pragma once
// Single moves of the engine's cut operations, as small values: linear
// (start and end frame), circular (start, end, arc centre, plane normal) and
// circular sweep (start, sweep angle in degrees, centre, normal, height change,
// radius change). Constructors copy their arguments unchanged. Kinds are told
// apart by qnMoveVisitor; a move of no known kind reaches its plain slot.
#include <qnArdevalMath/Quaternion.h>

#include <cadcam/qnTPoint.h>

namespace ArdevalUtil
{
class qnMove;
class qnLinearMove;
class qnCircularMove;
class qnCircularSweepMove;

class qnMoveVisitor
{
public:
    virtual void Visit(const qnCircularSweepMove& move) = 0;
    virtual void Visit(const qnCircularMove& move) = 0;
    virtual void Visit(const qnLinearMove& move) = 0;
    virtual void Visit(const qnMove& move) = 0;

protected:
    ~qnMoveVisitor() = default;
};

class qnMove
{
public:
    using Frame = MATH::Frame<float>;
    using Point = cadcam::qnTPoint3d<float>;

    virtual ~qnMove() = default;
    // The plain slot; every kind calls its own.
    virtual void Accept(qnMoveVisitor& visitor) const;

protected:
    qnMove() = default;
    qnMove(const qnMove&) = default;
    qnMove& operator=(const qnMove&) = default;
};

class qnLinearMove : public qnMove
{
public:
    qnLinearMove() = default;
    qnLinearMove(const Frame& start, const Frame& end) : m_start(start), m_end(end) {}

    void Accept(qnMoveVisitor& visitor) const override;
    const Frame& GetStart() const { return m_start; }
    const Frame& GetEnd() const { return m_end; }

private:
    Frame m_start;
    Frame m_end;
};

class qnCircularMove : public qnMove
{
public:
    qnCircularMove() = default;
    qnCircularMove(const Frame& start, const Frame& end, const Point& center, const Point& normal)
        : m_start(start), m_end(end), m_center(center), m_normal(normal)
    {
    }

    void Accept(qnMoveVisitor& visitor) const override;
    const Frame& GetStart() const { return m_start; }
    const Frame& GetEnd() const { return m_end; }
    const Point& GetCenter() const { return m_center; }
    const Point& GetNormal() const { return m_normal; }

private:
    Frame m_start;
    Frame m_end;
    Point m_center;
    Point m_normal;
};

class qnCircularSweepMove : public qnMove
{
public:
    qnCircularSweepMove() = default;
    qnCircularSweepMove(const Frame& start, float sweepAngle, const Point& center, const Point& normal,
                        float heightChange, float radiusChange)
        : m_start(start), m_sweepAngle(sweepAngle), m_center(center), m_normal(normal),
          m_heightChange(heightChange), m_radiusChange(radiusChange)
    {
    }

    void Accept(qnMoveVisitor& visitor) const override;
    const Frame& GetStart() const { return m_start; }
    float GetSweepAngle() const { return m_sweepAngle; }
    const Point& GetCenter() const { return m_center; }
    const Point& GetNormal() const { return m_normal; }
    float GetHeightChange() const { return m_heightChange; }
    float GetRadiusChange() const { return m_radiusChange; }

private:
    Frame m_start;
    float m_sweepAngle = 0.0f;
    Point m_center;
    Point m_normal;
    float m_heightChange = 0.0f;
    float m_radiusChange = 0.0f;
};
} // namespace ArdevalUtil
