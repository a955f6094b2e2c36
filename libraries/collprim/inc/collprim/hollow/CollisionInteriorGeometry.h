/*
 * Represents the hole as one of two concrete shapes behind a common base that owns the
 * swept-profile tool and reports height and end radii. Code that needs the concrete shape passes a
 * visitor to AcceptVisitor, which leads to the matching Visit overload; the const and non-const
 * visitor interfaces mirror the const and non-const objects. The dimensions have no setters, so
 * they change only by assigning a whole cone or cylinder, and the tool has to be replaced in the
 * same step.
 */
#pragma once
// The hole of a hollow tool: an interior cone or cylinder about the axis,
// open towards the top, with the swept-profile shape of the hole (owned,
// never shared; copies build their own). A dimension below 1e-9 throws
// prof::WerkzeugFehler from the constructor, copies and assignment.
#include <memory>

namespace prof
{
class Werkzeug;
}

namespace cc
{
class CollisionInteriorCone;
class CollisionInteriorCylinder;
class CollisionInteriorGeometry;

class CollisionInteriorGeometryVisitor
{
public:
    virtual void Visit(CollisionInteriorCone& interior) = 0;
    virtual void Visit(CollisionInteriorCylinder& interior) = 0;
    // No other interior kind exists; implementations refuse it.
    virtual void Visit(CollisionInteriorGeometry& other) = 0;

protected:
    // Protected and non-virtual, so a visitor cannot be deleted through this interface; whoever
    // made it keeps it.
    ~CollisionInteriorGeometryVisitor() = default;
};

class CollisionInteriorGeometryConstVisitor
{
public:
    virtual void Visit(const CollisionInteriorCone& interior) = 0;
    virtual void Visit(const CollisionInteriorCylinder& interior) = 0;
    virtual void Visit(const CollisionInteriorGeometry& other) = 0;

protected:
    ~CollisionInteriorGeometryConstVisitor() = default;
};

class CollisionInteriorGeometry
{
public:
    // Virtual because interiors are owned through base pointers, and defined out of line because
    // destroying the unique_ptr needs the complete prof::Werkzeug, which is only declared here.
    virtual ~CollisionInteriorGeometry();
    virtual std::unique_ptr<CollisionInteriorGeometry> Clone() const = 0;
    virtual void AcceptVisitor(CollisionInteriorGeometryConstVisitor& visitor) const = 0;
    virtual void AcceptVisitor(CollisionInteriorGeometryVisitor& visitor) = 0;

    // The reference lasts until the tool is replaced or the interior destroyed. ProfToolPart
    // stores such a reference, so a part built on it must not outlive that tool.
    const prof::Werkzeug& GetProfTool() const { return *m_profTool; }
    virtual double GetHeight() const = 0;
    virtual double GetBottomRadius() const = 0;
    virtual double GetTopRadius() const = 0;

protected:
    explicit CollisionInteriorGeometry(std::unique_ptr<prof::Werkzeug> tool);
    void SetProfTool(std::unique_ptr<prof::Werkzeug> tool);

private:
    // The unique_ptr makes the base non-copyable, which is why each derived class writes its own
    // copy operations.
    std::unique_ptr<prof::Werkzeug> m_profTool;
};

class CollisionInteriorCone : public CollisionInteriorGeometry
{
public:
    CollisionInteriorCone(double r1, double r2, double H);
    CollisionInteriorCone(const CollisionInteriorCone& other);
    CollisionInteriorCone& operator=(const CollisionInteriorCone& other);
    ~CollisionInteriorCone() override;

    std::unique_ptr<CollisionInteriorGeometry> Clone() const override;
    void AcceptVisitor(CollisionInteriorGeometryConstVisitor& visitor) const override;
    void AcceptVisitor(CollisionInteriorGeometryVisitor& visitor) override;
    double GetHeight() const override { return m_H; }
    double GetBottomRadius() const override { return m_r1; }
    double GetTopRadius() const override { return m_r2; }
    // (1 - h/H) r1 + (h/H) r2.
    double GetRadiusAt(double h) const;

private:
    // With r1 = 2, r2 = 4 and H = 10, the radius at h = 2.5 is 0.75 * 2 + 0.25 * 4 = 2.5.
    double m_r1;
    double m_r2;
    double m_H;
};

class CollisionInteriorCylinder : public CollisionInteriorGeometry
{
public:
    CollisionInteriorCylinder(double r, double H);
    CollisionInteriorCylinder(const CollisionInteriorCylinder& other);
    CollisionInteriorCylinder& operator=(const CollisionInteriorCylinder& other);
    ~CollisionInteriorCylinder() override;

    std::unique_ptr<CollisionInteriorGeometry> Clone() const override;
    void AcceptVisitor(CollisionInteriorGeometryConstVisitor& visitor) const override;
    void AcceptVisitor(CollisionInteriorGeometryVisitor& visitor) override;
    double GetHeight() const override { return m_H; }
    double GetBottomRadius() const override { return m_r; }
    // Equals the bottom radius, so callers working through the base can treat both shapes alike.
    double GetTopRadius() const override { return m_r; }
    double GetRadius() const { return m_r; }

private:
    double m_r;
    double m_H;
};
} // namespace cc
