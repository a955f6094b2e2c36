#pragma once
// A convex shape in world coordinates for one query, built on the stack:
// seen through its placement and, when the margin is positive, widened by a
// sphere of that radius. It refers to the shape and the placement.
#include "collision/shapes/CompoundShapes.h"
#include "collision/shapes/ConvexShapes.h"

class DT_PlacedConvex
{
public:
    DT_PlacedConvex(const DT_Xform& xform, const DT_Convex& shape, double margin)
        : m_placed(xform, shape), m_sphere(margin), m_widened(m_placed, m_sphere), m_hasMargin(margin > 0.0)
    {
    }
    DT_PlacedConvex(const DT_PlacedConvex&) = delete;
    DT_PlacedConvex& operator=(const DT_PlacedConvex&) = delete;

    // Placed and widened.
    const DT_Convex& Get() const { return m_hasMargin ? static_cast<const DT_Convex&>(m_widened) : m_placed; }
    // Placed only.
    const DT_Transform& Placed() const { return m_placed; }

private:
    DT_Transform m_placed;
    DT_Sphere m_sphere;
    DT_Minkowski m_widened;
    bool m_hasMargin;
};
