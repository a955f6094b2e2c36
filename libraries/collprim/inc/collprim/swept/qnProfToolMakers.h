#pragma once
// The swept-profile shapes of a cone and of a cylinder chosen to fit their
// dimensions (flat or tall, widening or narrowing), with the bottom at the
// prof offset. The caller owns the shape. A height or radius below 1e-9
// throws prof::WerkzeugFehler before anything is made.
#include <memory>

namespace prof
{
class Werkzeug;
}

namespace cc
{
// Radii within 1e-9 of each other make a cylinder of the bottom radius.
std::unique_ptr<prof::Werkzeug> MakeProfConeTool(double height, double bottomRadius, double topRadius,
                                                 double profOffset);
std::unique_ptr<prof::Werkzeug> MakeProfCylinderTool(double height, double radius, double profOffset);
// The barrel whose side is the arc of radius R, bulging outwards, from radius
// a at height e to radius b at e + c: a cone or cylinder tool when the arc is
// straight within 1e-9 of R. prof::WerkzeugFehler for a dimension below
// 1e-9, an arc shorter than its chord, or an arc centre outside the height
// range or beyond an end radius.
// The lens of height H and diameter D, with flat faces of radius flatRadius
// when it is not 0; H or D below 1e-9 throws prof::WerkzeugFehler.
std::unique_ptr<prof::Werkzeug> MakeProfLensTool(double H, double D, double flatRadius, double profOffset);
std::unique_ptr<prof::Werkzeug> MakeProfBarrelTool(double a, double b, double c, double R, double e);
} // namespace cc
