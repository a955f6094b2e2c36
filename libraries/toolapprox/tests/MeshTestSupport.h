#pragma once
// Oracles of the tool mesh tests, kept apart from the meshers: closedness by
// edge counting, signed volume and normal agreement of a triangle mesh; the
// volume of revolution of a half profile integrated exactly over its lines
// and arcs; exact distances from points to half profiles and an inside test
// of the solid a half profile bounds with the axis.
#include "ApproximationTestSupport.h"

#include <cadcam/qn2dArc.h>
#include <mesh/qnTMesh.h>
#include <tools/qnExtrudedSolidDefinition.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace meshtest
{
using approxtest::Contour;
using approxtest::P2;
using P3 = cadcam::qnTPoint3d<double>;
using Mesh = cadcam::qnTMesh<double>;
using approxtest::kPi;

// Every undirected edge used by exactly two triangles, in opposite
// directions, no triangle repeating a corner; an empty string when closed.
inline std::string OpenEdgeReport(const Mesh& mesh)
{
    std::vector<std::uint64_t> edges;
    edges.reserve(mesh.GetNumberOfTriangles() * 3);
    for (const Mesh::triangle_type& t : mesh.GetTriangles())
    {
        for (int c = 0; c < 3; ++c)
        {
            const std::uint64_t a = t.indices[c];
            const std::uint64_t b = t.indices[(c + 1) % 3];
            if (a == b)
                return "a triangle repeats a corner";
            edges.push_back((a << 32) | b);
        }
    }
    std::sort(edges.begin(), edges.end());
    if (std::adjacent_find(edges.begin(), edges.end()) != edges.end())
        return "an edge is used twice in one direction";
    for (const std::uint64_t e : edges)
    {
        const std::uint64_t reversed = (e << 32) | (e >> 32);
        if (!std::binary_search(edges.begin(), edges.end(), reversed))
            return "edge " + std::to_string(e >> 32) + "-" + std::to_string(e & 0xFFFFFFFFu) + " has no twin";
    }
    return std::string();
}

inline P3 Corner(const Mesh& mesh, const Mesh::triangle_type& t, int c)
{
    return mesh.GetPoints()[t.indices[c]];
}

inline double SignedVolume(const Mesh& mesh)
{
    double volume = 0.0;
    for (const Mesh::triangle_type& t : mesh.GetTriangles())
        volume += Corner(mesh, t, 0).Dot(Corner(mesh, t, 1).Cross(Corner(mesh, t, 2)));
    return volume / 6.0;
}

// Triangles whose stored normal does not point along the right-hand normal of
// their corner order (zero normals count as disagreeing).
inline std::size_t NormalDisagreements(const Mesh& mesh)
{
    std::size_t count = 0;
    for (const Mesh::triangle_type& t : mesh.GetTriangles())
    {
        const P3 a = Corner(mesh, t, 0);
        const P3 winding = (Corner(mesh, t, 1) - a).Cross(Corner(mesh, t, 2) - a);
        if (!(winding.Dot(t.normal) > 0.0))
            ++count;
    }
    return count;
}

// One line or arc of a half profile, read from its defining values.
struct Piece
{
    bool arc = false;
    P2 a;      // line start
    P2 b;      // line end
    P2 centre; // arc
    double radius = 0.0;
    double start = 0.0; // radians, counter-clockwise from +x
    double sweep = 0.0; // radians, signed

    P2 At(double s) const
    {
        if (!arc)
            return a + (b - a) * s;
        const double angle = start + sweep * s;
        return P2(centre.x + radius * std::cos(angle), centre.y + radius * std::sin(angle));
    }
};

class PieceReader : public cadcam::qn2dGeometryConstVisitor<double>
{
public:
    void Visit(const cadcam::qn2dCurve<double>&) override { ADD_FAILURE() << "curve in a profile"; }
    void Visit(const cadcam::qn2dPolyLine<double>& polyLine) override
    {
        for (std::size_t i = 0; i + 1 < polyLine.size(); ++i)
            AddLine(polyLine.GetPoints()[i], polyLine.GetPoints()[i + 1]);
    }
    void Visit(const cadcam::qn2dClosedContour<double>& contour) override { VisitMembers(contour); }
    void Visit(const Contour& contour) override { VisitMembers(contour); }
    void Visit(const cadcam::qn2dArc<double>& arc) override
    {
        Piece piece;
        piece.arc = true;
        piece.centre = arc.GetCenter();
        piece.radius = arc.GetRadius();
        double start = arc.GetStoredStartAngle();
        double sweep = arc.GetStoredSweepAngle();
        if (arc.IsReversed())
        {
            start += sweep;
            sweep = -sweep;
        }
        piece.start = approxtest::Deg(start);
        piece.sweep = approxtest::Deg(sweep);
        piece.a = piece.At(0.0);
        piece.b = piece.At(1.0);
        pieces.push_back(piece);
    }
    void Visit(const cadcam::qn2dLine<double>& line) override
    {
        AddLine(line.GetStartPoint(), line.GetEndPoint());
    }
    void Visit(const cadcam::qn2dPoint<double>&) override {}

    void AddLine(const P2& a, const P2& b)
    {
        Piece piece;
        piece.a = a;
        piece.b = b;
        pieces.push_back(piece);
    }

    std::vector<Piece> pieces;

private:
    void VisitMembers(const Contour& contour)
    {
        for (const approxtest::GeometryPointer& g : contour)
            g->AcceptVisitor(*this);
    }
};

inline std::vector<Piece> PiecesOf(const Contour& contour)
{
    PieceReader reader;
    contour.AcceptVisitor(reader);
    return reader.pieces;
}

// The pieces as a chain: a line bridges every gap between one piece's end and
// the next one's start, as a polygonisation of the contour runs.
inline std::vector<Piece> ChainOf(const Contour& contour)
{
    const std::vector<Piece> pieces = PiecesOf(contour);
    PieceReader chain;
    for (const Piece& p : pieces)
    {
        if (!chain.pieces.empty() && approxtest::Distance(chain.pieces.back().b, p.a) > 1e-12)
            chain.AddLine(chain.pieces.back().b, p.a);
        chain.pieces.push_back(p);
    }
    return chain.pieces;
}

// pi * integral of x^2 dy along the pieces: the volume the profile sweeps
// about the y axis, closed along the axis (whose closing lines add nothing).
inline double VolumeOfRevolution(const std::vector<Piece>& pieces)
{
    double integral = 0.0;
    for (const Piece& p : pieces)
    {
        if (!p.arc)
        {
            integral += (p.b.y - p.a.y) * (p.a.x * p.a.x + p.a.x * p.b.x + p.b.x * p.b.x) / 3.0;
            continue;
        }
        // x = c + R cos u, dy = R cos u du.
        const double c = p.centre.x;
        const double r = p.radius;
        const auto antiderivative = [c, r](double u)
        {
            const double s = std::sin(u);
            return r * (c * c * s + 2.0 * c * r * (u / 2.0 + std::sin(2.0 * u) / 4.0) +
                        r * r * (s - s * s * s / 3.0));
        };
        integral += antiderivative(p.start + p.sweep) - antiderivative(p.start);
    }
    return kPi * integral;
}

inline double Length(const std::vector<Piece>& pieces)
{
    double length = 0.0;
    for (const Piece& p : pieces)
        length += p.arc ? std::fabs(p.sweep) * p.radius : approxtest::Distance(p.a, p.b);
    return length;
}

inline double MaxRadius(const std::vector<Piece>& pieces)
{
    double radius = 0.0;
    for (const Piece& p : pieces)
        for (int i = 0; i <= 64; ++i)
            radius = std::max(radius, p.At(i / 64.0).x);
    return radius;
}

inline double DistanceToPiece(const P2& q, const Piece& p)
{
    if (!p.arc)
        return approxtest::DistanceToSegment(q, p.a, p.b);
    const P2 d = q - p.centre;
    const double low = std::min(p.start, p.start + p.sweep);
    // The point's angle measured counter-clockwise from the sweep's lower end.
    double u = std::fmod(std::atan2(d.y, d.x) - low, 2.0 * kPi);
    if (u < 0.0)
        u += 2.0 * kPi;
    if (u <= std::fabs(p.sweep))
        return std::fabs(d.GetLength() - p.radius);
    return std::min(approxtest::Distance(q, p.a), approxtest::Distance(q, p.b));
}

inline double DistanceToPieces(const P2& q, const std::vector<Piece>& pieces)
{
    double best = 1e300;
    for (const Piece& p : pieces)
        best = std::min(best, DistanceToPiece(q, p));
    return best;
}

// The faces of the solid a half profile bounds with the axis: its pieces that
// do not lie on the axis, and the lines from its ends to the axis.
inline std::vector<Piece> BoundaryOf(const std::vector<Piece>& pieces)
{
    std::vector<Piece> boundary;
    if (pieces.empty())
        return boundary;
    for (const Piece& p : pieces)
        if (p.arc || std::fabs(p.a.x) > 1e-9 || std::fabs(p.b.x) > 1e-9)
            boundary.push_back(p);
    PieceReader ends;
    ends.AddLine(P2(0.0, pieces.front().a.y), pieces.front().a);
    ends.AddLine(pieces.back().b, P2(0.0, pieces.back().b.y));
    boundary.insert(boundary.end(), ends.pieces.begin(), ends.pieces.end());
    return boundary;
}

// Crossing test of the closed polygon through the points.
inline bool Inside(const P2& q, const std::vector<P2>& polygon)
{
    bool inside = false;
    for (std::size_t i = 0, j = polygon.size() - 1; i < polygon.size(); j = i++)
    {
        const P2& a = polygon[i];
        const P2& b = polygon[j];
        if ((a.y > q.y) != (b.y > q.y) && q.x < (b.x - a.x) * (q.y - a.y) / (b.y - a.y) + a.x)
            inside = !inside;
    }
    return inside;
}

// The solid of a half profile closed by the axis: its exact faces, and a
// polygon within 1e-5 of them for the inside test.
class RevolvedSolid
{
public:
    explicit RevolvedSolid(const Contour& profile)
        : m_pieces(PiecesOf(profile)), m_boundary(BoundaryOf(m_pieces))
    {
        for (const Piece& p : m_pieces)
        {
            int samples = 1;
            if (p.arc && p.radius > 0.0)
                samples = std::max(
                    8, static_cast<int>(std::ceil(std::fabs(p.sweep) / (2.0 * std::sqrt(2e-5 / p.radius)))));
            for (int i = 0; i < samples; ++i)
                m_polygon.push_back(p.At(static_cast<double>(i) / samples));
        }
        if (!m_pieces.empty())
        {
            m_polygon.push_back(m_pieces.back().b);
            m_polygon = approxtest::ClosedByAxis(m_polygon);
        }
    }

    // How far the point lies outside the solid, 0 inside (misjudged only
    // within 1e-5 of a face).
    double Outside(const P2& q) const
    {
        if (m_polygon.size() >= 3 && Inside(q, m_polygon))
            return 0.0;
        return Depth(q);
    }
    // Distance to the nearest face.
    double Depth(const P2& q) const { return DistanceToPieces(q, m_boundary); }
    const std::vector<Piece>& GetPieces() const { return m_pieces; }

private:
    std::vector<Piece> m_pieces;
    std::vector<Piece> m_boundary;
    std::vector<P2> m_polygon;
};

// Crossing test of the closed polygon through the points, and the distance
// from a point outside it (0 inside).
inline double OutsidePolygon(const P2& q, const std::vector<P2>& polygon)
{
    if (Inside(q, polygon))
        return 0.0;
    double best = 1e300;
    for (std::size_t i = 0, j = polygon.size() - 1; i < polygon.size(); j = i++)
        best = std::min(best, approxtest::DistanceToSegment(q, polygon[j], polygon[i]));
    return best;
}

// One extruded part as a prism: its section polygon, its height range and
// the mapping of its plane onto the world axes.
struct Prism
{
    std::vector<std::vector<P2>> sections;
    double low = 0.0;
    double high = 0.0;
    int axisType = 1;
    double volume = 0.0;

    // (plane x, plane y, height) of a world point.
    P3 Local(const P3& p) const
    {
        switch (axisType)
        {
        case 0:
            return P3(p.x, p.y, p.z);
        case 2:
            return P3(p.y, p.z, p.x);
        default:
            return P3(p.x, p.z, p.y);
        }
    }

    double Outside(const P3& p) const
    {
        const P3 q = Local(p);
        const double along = std::max({0.0, low - q.z, q.z - high});
        double best = 1e300;
        for (const std::vector<P2>& section : sections)
            best = std::min(best, std::max(OutsidePolygon(P2(q.x, q.y), section), along));
        return best;
    }
};

inline Prism PrismOf(const cadcam::qnSolidDefinition<double>& solid)
{
    const auto& extruded = dynamic_cast<const cadcam::qnExtrudedSolidDefinition<double>&>(solid);
    const cadcam::qnPlanarProfile& profile = extruded.GetPlanarProfile();
    const P3& n = profile.normal.GetPosition();
    const P3& e = extruded.GetExtrusionData().GetPosition();
    Prism prism;
    prism.axisType = n == P3(0, 0, 1) ? 0 : (n == P3(1, 0, 0) ? 2 : 1);
    prism.low = std::min(profile.offset, profile.offset + e.z);
    prism.high = std::max(profile.offset, profile.offset + e.z);
    for (const Contour& contour : profile.contours)
    {
        std::vector<P2> section;
        for (const Piece& piece : ChainOf(contour))
        {
            const int samples = piece.arc ? 500 : 1;
            for (int i = 0; i < samples; ++i)
                section.push_back(piece.At(static_cast<double>(i) / samples));
        }
        double twice = 0.0;
        for (std::size_t i = 0, j = section.size() - 1; i < section.size(); j = i++)
            twice += section[j].Cross(section[i]);
        prism.volume += std::fabs(twice / 2.0) * (prism.high - prism.low);
        prism.sections.push_back(section);
    }
    return prism;
}

// The distinct (radius, height) pairs of a mesh revolved about z, within 1e-9.
inline std::vector<P2> RadialVertices(const Mesh& mesh)
{
    std::vector<P2> result;
    result.reserve(mesh.GetNumberOfPoints());
    for (const P3& p : mesh.GetPoints())
        result.push_back(P2(std::sqrt(p.x * p.x + p.y * p.y), p.z));
    std::sort(result.begin(), result.end(),
              [](const P2& a, const P2& b) { return a.y < b.y || (a.y == b.y && a.x < b.x); });
    std::vector<P2> distinct;
    for (const P2& p : result)
        if (distinct.empty() || approxtest::Distance(distinct.back(), p) > 1e-9)
            distinct.push_back(p);
    return distinct;
}
} // namespace meshtest
