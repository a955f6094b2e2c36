#pragma once
// The turning job of the turning benches: a cylinder of 100 mm diameter and
// 200 mm length about X (x from 0 to 200) as a rotational field of its own
// at 0.1 mm (2,001 nails along the axis, 501 or 2,501 at the radii), and an
// 80 degree diamond insert with a 0.8 mm corner radius (converted to an
// extruded tool) turned 45 degrees in its plane, so that one flank stands
// upright beside the corner and the other lies along the axis behind it:
//
//   facing    two passes of 1 mm across the end face, each down from radius
//             52 to the axis in six moves, with a retract of 1 mm along the
//             axis, up and back over the stock (18 moves);
//   roughing  ten passes of 2 mm from radius 50 to 30, each a plunge in air,
//             an approach onto the face and 170 mm in 10 mm moves, with a
//             retract and a return (210 moves).
//
// 228 linear moves in one orientation, every one a single straight step.
#include "turning/TurningIntersectorTestSupport.h"

#include <qnArdevalCore/turning/qnvTurningFieldWithoutExtField.h>
#include <qnArdevalCore/turning/qnvTurningIntersector.h>

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

namespace turningbench
{
using Frame = turningtest::Frame;
using Point = turningtest::Point;
using Move = std::pair<Frame, Frame>;

constexpr float kLength = 200.0f;
constexpr float kRadius = 50.0f;
constexpr float kSpacing = 0.1f;
constexpr float kCorner = 0.8f;
// The insert's turn in its plane.
constexpr float kTurn = 45.0f;

// The stock, radialCount nails at the radii.
inline std::unique_ptr<Ardeval::qnvTurningFieldWithoutExtField> Stock(std::int32_t radialCount)
{
    return std::unique_ptr<Ardeval::qnvTurningFieldWithoutExtField>(new Ardeval::qnvTurningFieldWithoutExtField(
        turningtest::Grid(2001, kSpacing),
        turningtest::Grid(radialCount, kRadius / float(radialCount - 1))));
}

// The tool origin (the corner's centre) for the corner's lowest point at
// radius r and its leftmost at x.
inline Frame Tool(float x, float r)
{
    return turningtest::At(x + kCorner, 0.0f, r + kCorner, kTurn);
}

inline const std::vector<Move>& Job()
{
    static const std::vector<Move> moves = []
    {
        std::vector<Move> m;
        const auto add = [&m](const Frame& a, const Frame& b) { m.emplace_back(a, b); };
        // Facing: the face from x = 200 to 199, then to 198.
        for (int pass = 0; pass < 2; ++pass)
        {
            const float x = kLength - 1.0f - float(pass);
            const float top = kRadius + 2.0f;
            for (int k = 0; k < 6; ++k)
                add(Tool(x, top - top * float(k) / 6.0f), Tool(x, top - top * float(k + 1) / 6.0f));
            add(Tool(x, 0.0f), Tool(x + 1.0f, 0.0f));
            add(Tool(x + 1.0f, 0.0f), Tool(x + 1.0f, top));
            add(Tool(x + 1.0f, top), Tool(x - 1.0f, top));
        }
        // Roughing: from x = 208 in air over the face at 198 to x = 28.
        const float face = kLength - 2.0f;
        for (int pass = 0; pass < 10; ++pass)
        {
            const float r = kRadius - 2.0f * float(pass + 1);
            add(Tool(face + 10.0f, r + 3.0f), Tool(face + 10.0f, r));
            add(Tool(face + 10.0f, r), Tool(face, r));
            for (int k = 0; k < 17; ++k)
                add(Tool(face - 10.0f * float(k), r), Tool(face - 10.0f * float(k + 1), r));
            add(Tool(face - 170.0f, r), Tool(face - 170.0f, r + 3.0f));
            add(Tool(face - 170.0f, r + 3.0f), Tool(face + 10.0f, r + 1.0f));
        }
        return m;
    }();
    return moves;
}

// The insert and the keys of its intersectors.
struct Insert
{
    Insert() : tool(turningtest::DiamondInsert()) {}

    // The contour road: the insert's contour, no mesh.
    Ardeval::qnvTurningIntersectorParams ContourKey(Ardeval::qnvUpdatebleTurningField* field) const
    {
        Ardeval::qnvTurningIntersectorParams key = turningtest::KeyFor(field, tool);
        key.size = kLength;
        return key;
    }

    turningtest::OneElementTool tool;
};

// The insert's convex parts as a mesh: each part between the profile plane
// and the insert's thickness behind it, caps as fans, sides as two triangles.
inline std::vector<Ardeval::qnvTurningTriangle> ExtrudedParts(const Ardeval::qnvTurningIntersector& in)
{
    const float depth = in.GetExtrusionLength();
    std::vector<Ardeval::qnvTurningTriangle> triangles;
    const auto tri = [&triangles](const Point& a, const Point& b, const Point& c)
    {
        Ardeval::qnvTurningTriangle t;
        t.p[0] = a;
        t.p[1] = b;
        t.p[2] = c;
        triangles.push_back(t);
    };
    for (const auto& part : in.GetConvexParts())
    {
        const std::size_t n = part.points.size();
        const auto at = [&](std::size_t i, float y) { return Point(part.points[i % n].x, y, part.points[i % n].z); };
        for (std::size_t i = 1; i + 1 < n; ++i)
        {
            tri(at(0, 0), at(i, 0), at(i + 1, 0));
            tri(at(0, depth), at(i + 1, depth), at(i, depth));
        }
        for (std::size_t i = 0; i < n; ++i)
        {
            tri(at(i, 0), at(i, depth), at(i + 1, depth));
            tri(at(i, 0), at(i + 1, depth), at(i + 1, 0));
        }
    }
    return triangles;
}

// The whole job through the intersector; whether anything changed.
inline bool RunJob(Ardeval::qnvTurningIntersector& in, bool cut)
{
    bool changed = false;
    for (std::size_t k = 0; k < Job().size(); ++k)
        changed = turningtest::Cut(in, Job()[k].first, Job()[k].second, cut, std::int32_t(k)).changed || changed;
    return changed;
}
} // namespace turningbench
