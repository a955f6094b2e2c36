/*
 * Keeps a list of point matching records and presents one of them as the current page, both as 3D
 * debug drawing and as a PNG image in the log directory. Show stores the records and resets the
 * page, RefreshLocked then rebuilds the two debug draw groups and, while visible, paints the page
 * on a software Canvas that WritePage saves. Keys and buttons reach StepPage or SetMinimumPairs,
 * which pick another page and refresh again. The public window methods that touch this state take
 * m_mutex once and call private helpers that expect it to be held; the mutex is not recursive, so
 * those helpers must not call the locking methods.
 */
#include <qnArdevalCore/rendering/qnvPointMatchingWindow.h>

#include <qnArdevalCore/diagnostics/qnvDebugDrawGroup.h>
#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/diagnostics/qnvEngineLog.h>

#include <qnArdevalUtil/qnGLTextFont.h>

#include <cadcam/qnBoundingBox.h>
#include <misc/qnstring.h>
#include <platform/PngFile.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>
#include <map>

namespace Ardeval
{
const std::uint32_t qnvPointMatchingWindow::kPalette[12] = {
    0xFFFF0000u, 0xFF0FAD00u, 0xFFFEC500u, 0xFF0010A5u, 0xFFFF6600u, 0xFF00A3C7u,
    0xFFFFFF00u, 0xFF6300A5u, 0xFFFF9400u, 0xFF0064B5u, 0xFF8CC700u, 0xFFC5007Cu};

namespace
{
using Canvas = qnvPointMatchingWindow::Canvas;
using CanvasPoint = Canvas::Point;

const wchar_t* const kGroupName = L"pointMatching";
constexpr int kLineStep = 15;
constexpr std::uint32_t kGreyOutline = 0xFF808080u;
constexpr std::uint32_t kGreyFill = 0xFFA0A0A0u;

bool Finite(CanvasPoint p)
{
    return std::isfinite(p.x) && std::isfinite(p.y);
}

// The alpha must fit in eight bits, since higher bits would be shifted out. The value 0x40 used
// for the thin lines is 64 of 255, about a quarter opaque.
std::uint32_t WithAlpha(std::uint32_t argb, std::uint32_t alpha)
{
    return (argb & 0x00FFFFFFu) | alpha << 24;
}

// R, G and B times the factor, truncated; opaque.
std::uint32_t ScaledPointMatchingColour(std::uint32_t argb, float factor)
{
    std::uint32_t out = 0xFF000000u;
    // The factor has to lie between 0 and 1, otherwise a channel would spill into its neighbour.
    // Example: 0xFFFEC500 times 0.5 gives 127 and, truncated from 98.5, 98, so 0xFF7F6200.
    for (int shift : {16, 8, 0})
        out |= std::uint32_t(float((argb >> shift) & 0xFFu) * factor) << shift;
    return out;
}

// The palette entry of every group id of the record: numbered by first
// appearance over the points (ids 0 and up), then over the strips.
std::map<std::int32_t, std::uint32_t> GroupColours(const qnvPointMatchingRecord& record)
{
    std::map<std::int32_t, std::uint32_t> colours;
    // Numbers a new id by the current map size and ignores one already present, so the colour
    // depends on first appearance and not on the id. Point ids 7, 7, 3 give entry 0 to 7 and entry
    // 1 to 3; the thirteenth id starts the palette again.
    const auto add = [&colours](std::int32_t id)
    {
        if (colours.count(id) == 0)
            colours.emplace(id, qnvPointMatchingWindow::kPalette[colours.size() % 12]);
    };
    for (const qnvMatchingPoint& p : record.points)
        if (p.moveIndex >= 0)
            add(p.moveIndex);
    // Strip ids are added without a sign test, so looking up a strip's colour with at() on the
    // same record cannot miss.
    for (const qnvPointMatchingStrip& s : record.strips)
        add(s.moveIndex);
    return colours;
}

// Wraps the array so that Lerp can return it by value.
struct Vec3
{
    float v[3];
};

Vec3 Lerp(const float (&a)[3], const float (&b)[3], float t)
{
    return {{a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t, a[2] + (b[2] - a[2]) * t}};
}

// The face seen along the record's axis: u the horizontal, v the vertical
// view axis; the plane lies at the first point's coordinate on the axis.
struct Face
{
    // The double modulo maps any axis number to 0, 1 or 2, negatives included: -1 becomes 2. Then
    // u and v are the next two axes in cyclic order, so axis 2 gives u = 0 and v = 1. The box
    // holds the three minima, then the three maxima, hence the 3 + u.
    explicit Face(const qnvPointMatchingRecord& r)
        : axis(((r.axis % 3) + 3) % 3), u((axis + 1) % 3), v((axis + 2) % 3), umin(r.box[u]),
          umax(r.box[3 + u]), vmin(r.box[v]), vmax(r.box[3 + v]),
          plane(r.points.empty() ? 0.0f : r.points[0].position[axis])
    {
        const float dx = r.box[3] - r.box[0], dy = r.box[4] - r.box[1], dz = r.box[5] - r.box[2];
        diagonal = std::sqrt(dx * dx + dy * dy + dz * dz);
    }
    // Members are initialised in declaration order: axis must stay before u and v, and these
    // before the bounds and the plane that use them as indices.
    int axis, u, v;
    float umin, umax, vmin, vmax, plane;
    float diagonal = 0.0f;
};

// Model (u, v) to pixels: (E u, -E v) in world units, then the view matrix (k, 0, 0, k, dx, dy).
struct View
{
    // The shorter canvas side stands for 1024 world units, and the face is fitted into 80 percent
    // of that. A face of 100 by 50 on a 1024 pixel square has k = 1 and E = 0.8 * 10.24 = 8.192,
    // so it is about 819 pixels wide. The 1e-6 avoids a division by zero for a flat box, and dx
    // and dy put the face's centre in the middle of the canvas.
    View(const Face& f, int width, int height)
    {
        k = double(std::min(width, height)) / 1024.0;
        const double du = double(f.umax) - double(f.umin), dv = double(f.vmax) - double(f.vmin);
        E = 0.8 * std::min(1024.0 / (dv + 1e-6), 1024.0 / (du + 1e-6));
        dx = width / 2.0 - k * E * (double(f.umin) + double(f.umax)) / 2.0;
        dy = height / 2.0 + k * E * (double(f.vmin) + double(f.vmax)) / 2.0;
    }
    CanvasPoint operator()(double u, double v) const
    {
        // The sign of v is flipped because pixel rows count downwards.
        return {float(k * E * u + dx), float(-k * E * v + dy)};
    }
    // A pen width in world units.
    float Width(float w) const { return float(k * w); }
    double k, E, dx, dy;
};

struct PagePoint
{
    double u, v;
};

PagePoint operator+(PagePoint a, PagePoint b)
{
    return {a.u + b.u, a.v + b.v};
}
PagePoint operator-(PagePoint a, PagePoint b)
{
    return {a.u - b.u, a.v - b.v};
}
PagePoint operator*(double s, PagePoint a)
{
    return {s * a.u, s * a.v};
}

// Unit length; a length of 1e-6 or less gives the diagonal (1/sqrt 2, 1/sqrt 2).
PagePoint NormalisedRay(double u, double v)
{
    const double length = std::sqrt(u * u + v * v);
    // Written as a negated comparison so that a NaN length also takes the fallback.
    if (!(length > 1e-6))
        return {1.0 / std::sqrt(2.0), 1.0 / std::sqrt(2.0)};
    return {u / length, v / length};
}

// Where the rays a + s ra and b + t rb (s, t >= 0) meet; false when they are
// parallel within the tolerance or meet behind a start.
bool IntersectRays(PagePoint a, PagePoint ra, PagePoint b, PagePoint rb, double tolerance, PagePoint& meet)
{
    // Cross product of the two directions. Example: a = (0, 0) with ra = (1, 0) and b = (2, -3)
    // with rb = (0, 1) give denominator 1, s = 2, t = 3 and the meeting point (2, 0).
    const double denominator = ra.u * rb.v - ra.v * rb.u;
    if (std::fabs(denominator) <= tolerance)
        return false;
    const PagePoint ab = b - a;
    const double s = (ab.u * rb.v - ab.v * rb.u) / denominator;
    const double t = (ab.u * ra.v - ab.v * ra.u) / denominator;
    // A meeting point up to the tolerance behind a start still counts. On a false return meet is
    // left as it was.
    if (s < -tolerance || t < -tolerance)
        return false;
    meet = a + s * ra;
    return true;
}

// The cardinal spline of tension 0.5 through the points (tangent 0.5 times
// the chord of the neighbours, one-sided at the ends) as one cubic Bezier
// piece per span, each flattened into 16 segments.
std::vector<PagePoint> CardinalCurve(const std::vector<PagePoint>& p)
{
    const double tension = 0.5;
    const std::size_t n = p.size();
    std::vector<PagePoint> tangents(n);
    // At both ends the neighbour index is clamped to the point itself, which makes the tangent
    // one-sided. With n = 0 the loop does not run, so n - 1 is not evaluated.
    for (std::size_t i = 0; i < n; ++i)
        tangents[i] = tension * (p[std::min(i + 1, n - 1)] - p[i == 0 ? 0 : i - 1]);
    std::vector<PagePoint> out;
    if (n == 0)
        return out;
    out.push_back(p[0]);
    for (std::size_t i = 0; i + 1 < n; ++i)
    {
        // The inner control points lie a third of the tangent away from the ends, the usual
        // conversion from Hermite to Bezier form. The curve passes through all input points, and
        // four of them give 3 * 16 + 1 = 49 output points.
        const PagePoint c0 = p[i], c1 = p[i] + (1.0 / 3.0) * tangents[i];
        const PagePoint c2 = p[i + 1] - (1.0 / 3.0) * tangents[i + 1], c3 = p[i + 1];
        for (int s = 1; s <= 16; ++s)
        {
            const double t = s / 16.0, r = 1.0 - t;
            out.push_back((r * r * r) * c0 + (3.0 * r * r * t) * c1 + (3.0 * r * t * t) * c2 +
                          (t * t * t) * c3);
        }
    }
    return out;
}

} // namespace

// --- canvas ---

qnvPointMatchingWindow::Canvas::Canvas(int width, int height)
    : m_width(std::max(width, 0)), m_height(std::max(height, 0)),
      m_pixels(std::size_t(m_width) * std::size_t(m_height), kWhite),
      m_stamp(std::size_t(m_width) * std::size_t(m_height), 0u)
{
}

void qnvPointMatchingWindow::Canvas::Fill(std::uint32_t argb)
{
    std::fill(m_pixels.begin(), m_pixels.end(), argb);
}

// Source-over blending on an opaque canvas: alpha 255 replaces the pixel, anything less mixes with
// it, and the result is opaque again. The 127 rounds to the nearest value: black at alpha 64 over
// white gives (255 * 191 + 127) / 255 = 191. The index is not checked, so callers clip first.
void qnvPointMatchingWindow::Canvas::Blend(std::size_t index, std::uint32_t argb)
{
    const std::uint32_t a = argb >> 24;
    if (a == 255)
    {
        m_pixels[index] = argb;
        return;
    }
    const std::uint32_t d = m_pixels[index];
    std::uint32_t out = 0xFF000000u;
    for (int shift : {16, 8, 0})
    {
        const std::uint32_t s = (argb >> shift) & 0xFFu, t = (d >> shift) & 0xFFu;
        out |= ((s * a + t * (255 - a) + 127) / 255) << shift;
    }
    m_pixels[index] = out;
}

// Shared rasteriser: visits the pixels of a bounding box, cut to the canvas, and blends those for
// which inside returns true. A covered pixel is stamped with the current m_shape, so overlapping
// pieces of one shape blend it once. Callers must raise m_shape before a new shape, or pixels
// stamped by the previous one would be left out.
template <typename Inside>
void qnvPointMatchingWindow::Canvas::Cover(float x0, float y0, float x1, float y1, std::uint32_t argb,
                                           Inside&& inside)
{
    // The negated comparisons also reject a box with NaN bounds.
    if (!(x0 <= x1) || !(y0 <= y1) || x1 < 0.0f || y1 < 0.0f || x0 > float(m_width) || y0 > float(m_height))
        return;
    const int px0 = std::max(0, int(std::floor(x0))), px1 = std::min(m_width - 1, int(std::ceil(x1)));
    const int py0 = std::max(0, int(std::floor(y0))), py1 = std::min(m_height - 1, int(std::ceil(y1)));
    for (int y = py0; y <= py1; ++y)
        for (int x = px0; x <= px1; ++x)
        {
            const std::size_t index = std::size_t(y) * std::size_t(m_width) + std::size_t(x);
            if (m_stamp[index] != m_shape && inside(float(x), float(y)))
            {
                m_stamp[index] = m_shape;
                Blend(index, argb);
            }
        }
}

// Draws all pieces as one shape: m_shape is raised once, so a translucent line does not get darker
// where its segments overlap at a joint.
void qnvPointMatchingWindow::Canvas::Capsules(const std::vector<std::pair<Point, Point>>& pieces, float width,
                                              bool round, std::uint32_t argb)
{
    ++m_shape;
    const float r = width / 2.0f, r2 = r * r;
    for (const auto& piece : pieces)
    {
        const Point a = piece.first, b = piece.second;
        if (!Finite(a) || !Finite(b))
            continue;
        const float ex = b.x - a.x, ey = b.y - a.y, length2 = ex * ex + ey * ey;
        // A piece of zero length has no direction: with round caps it becomes a dot of the pen's
        // width, with flat ends it draws nothing.
        if (length2 == 0.0f && !round)
            continue;
        Cover(std::min(a.x, b.x) - r, std::min(a.y, b.y) - r, std::max(a.x, b.x) + r, std::max(a.y, b.y) + r,
              argb,
              [&](float x, float y)
              {
                  // Position of the pixel's projection along the piece. Round caps clamp it, so
                  // distance is measured to the nearest end; flat ends reject pixels beyond 0 or
                  // 1.
                  float t = length2 > 0.0f ? ((x - a.x) * ex + (y - a.y) * ey) / length2 : 0.0f;
                  if (round)
                      t = std::clamp(t, 0.0f, 1.0f);
                  else if (t < 0.0f || t > 1.0f)
                      return false;
                  const float qx = a.x + t * ex - x, qy = a.y + t * ey - y;
                  return qx * qx + qy * qy <= r2;
              });
    }
}

// Without dashes the segments go to Capsules directly. With dashes the entries are multiples of
// the pen width, alternately on and off, and the pattern runs on across vertices: {3, 1} at width
// 2 means 6 pixels drawn, 2 left out, period 8.
void qnvPointMatchingWindow::Canvas::Polyline(const std::vector<Point>& points, const Pen& pen)
{
    std::vector<std::pair<Point, Point>> pieces;
    if (pen.dashes.empty())
    {
        for (std::size_t i = 0; i + 1 < points.size(); ++i)
            pieces.emplace_back(points[i], points[i + 1]);
        Capsules(pieces, pen.width, pen.roundCaps, pen.argb);
        return;
    }
    // Dashes follow the arc length; a dash that passes a vertex is split
    // there. Only the part of a segment near the canvas is cut into dashes;
    // the pattern advances over the rest.
    double period = 0.0;
    for (float d : pen.dashes)
        period += double(std::max(d, 0.0f)) * pen.width;
    // An odd pattern swaps on and off in its second round.
    if (pen.dashes.size() % 2 == 1)
        period *= 2.0;
    // A pattern without any positive length would not move forward, and the dash loops below would
    // not end.
    if (!(period > 0.0))
        return;
    std::size_t dash = 0;
    double left = double(pen.dashes[0]) * pen.width;
    bool on = true;
    const auto next = [&]
    {
        dash = (dash + 1) % pen.dashes.size();
        left = double(pen.dashes[dash]) * pen.width;
        on = !on;
    };
    // Whole periods at once, then dash by dash.
    const auto advance = [&](double distance)
    {
        // Whole periods leave both the dash index and the on state unchanged, so they can be
        // dropped; this keeps the cost small for very long segments. It holds for odd patterns
        // only because their period was doubled.
        distance = std::fmod(distance, period);
        while (distance > 0.0)
        {
            const double step = std::min(left, distance);
            distance -= step;
            left -= step;
            if (left <= 0.0)
                next();
        }
    };
    // Keeps dashes whose centre line lies just outside the canvas but whose width still reaches
    // into it.
    const double margin = pen.width + 1.0;
    for (std::size_t i = 0; i + 1 < points.size(); ++i)
    {
        const Point a = points[i], b = points[i + 1];
        if (!Finite(a) || !Finite(b))
            continue;
        const double ex = double(b.x) - a.x, ey = double(b.y) - a.y, length = std::hypot(ex, ey);
        if (!(length > 0.0) || !std::isfinite(length))
            continue;
        // The parameter range inside the canvas grown by the margin.
        double t0 = 0.0, t1 = 1.0;
        const double lows[2] = {-margin, -margin}, highs[2] = {m_width + margin, m_height + margin};
        const double starts[2] = {a.x, a.y}, deltas[2] = {ex, ey};
        for (int k = 0; k < 2 && t0 <= t1; ++k)
        {
            // A segment parallel to this pair of borders is either wholly between them or wholly
            // outside. Handling it apart avoids a division by zero, and t1 = -1 marks it as
            // outside.
            if (deltas[k] == 0.0)
            {
                if (starts[k] < lows[k] || starts[k] > highs[k])
                    t1 = -1.0;
                continue;
            }
            double enter = (lows[k] - starts[k]) / deltas[k], leave = (highs[k] - starts[k]) / deltas[k];
            if (enter > leave)
                std::swap(enter, leave);
            // Narrows the range border by border. On a 100 pixel wide canvas with pen width 2 the
            // margin is 3: a horizontal segment from x = -1000 to 1000 keeps 0.4985 to 0.5515, so
            // 106 of its 2000 pixels are cut into dashes.
            t0 = std::max(t0, enter);
            t1 = std::min(t1, leave);
        }
        if (t0 > t1)
        {
            // The hidden segment still consumes its length of the pattern, so the dashes of the
            // next one start where they would on an unclipped line.
            advance(length);
            continue;
        }
        advance(t0 * length);
        double done = t0 * length;
        const double end = t1 * length;
        while (done < end)
        {
            const double step = std::min(left, end - done);
            if (on)
            {
                const double s0 = done / length, s1 = (done + step) / length;
                pieces.emplace_back(Point{float(a.x + ex * s0), float(a.y + ey * s0)},
                                    Point{float(a.x + ex * s1), float(a.y + ey * s1)});
            }
            done += step;
            left -= step;
            if (left <= 0.0)
                next();
        }
        advance(length - end);
    }
    // Flat ends whatever the pen asks for: round caps add half a pen width at both ends and would
    // close the gaps of a {1, 1} pattern.
    Capsules(pieces, pen.width, false, pen.argb);
}

void qnvPointMatchingWindow::Canvas::FillTriangle(Point a, Point b, Point c, std::uint32_t argb)
{
    if (!Finite(a) || !Finite(b) || !Finite(c))
        return;
    ++m_shape;
    // The cross product tells on which side of an edge the pixel lies. Accepting all signs
    // non-negative or all non-positive makes the test independent of the winding, and pixels
    // exactly on an edge belong to the triangle.
    const auto edge = [](Point p, Point q, float x, float y)
    { return (q.x - p.x) * (y - p.y) - (q.y - p.y) * (x - p.x); };
    Cover(std::min({a.x, b.x, c.x}), std::min({a.y, b.y, c.y}), std::max({a.x, b.x, c.x}),
          std::max({a.y, b.y, c.y}), argb,
          [&](float x, float y)
          {
              const float e0 = edge(a, b, x, y), e1 = edge(b, c, x, y), e2 = edge(c, a, x, y);
              return (e0 >= 0.0f && e1 >= 0.0f && e2 >= 0.0f) || (e0 <= 0.0f && e1 <= 0.0f && e2 <= 0.0f);
          });
}

void qnvPointMatchingWindow::Canvas::FillCircle(Point centre, float radius, std::uint32_t argb)
{
    if (!Finite(centre) || !(radius > 0.0f))
        return;
    ++m_shape;
    const float r2 = radius * radius;
    Cover(centre.x - radius, centre.y - radius, centre.x + radius, centre.y + radius, argb,
          [&](float x, float y)
          { return (x - centre.x) * (x - centre.x) + (y - centre.y) * (y - centre.y) <= r2; });
}

void qnvPointMatchingWindow::Canvas::Circle(Point centre, float radius, const Pen& pen)
{
    if (!Finite(centre) || !(radius > 0.0f))
        return;
    ++m_shape;
    // The inner radius is clamped because it is squared later: radius 2 with pen width 6 would
    // give -1, and its square 1 would leave a hole where the ring should be solid.
    const float outer = radius + pen.width / 2.0f, inner = std::max(0.0f, radius - pen.width / 2.0f);
    Cover(centre.x - outer, centre.y - outer, centre.x + outer, centre.y + outer, pen.argb,
          [&](float x, float y)
          {
              const float d2 = (x - centre.x) * (x - centre.x) + (y - centre.y) * (y - centre.y);
              return d2 <= outer * outer && d2 >= inner * inner;
          });
}

// Draws with the fixed font, x and y being the top left corner, or with bottom set the lower left
// corner of the whole block. Pixels outside the canvas are clipped one by one, so text may start
// outside it.
void qnvPointMatchingWindow::Canvas::Text(int x, int y, const std::string& text, std::uint32_t argb,
                                          bool bottom)
{
    std::vector<std::string> lines(1);
    for (char c : text)
        if (c == '\n')
            lines.emplace_back();
        else
            lines.back() += c;
    // A closing line break starts no line of its own.
    if (lines.size() > 1 && lines.back().empty())
        lines.pop_back();
    // Moves y up to the top of the first line: one kLineStep for each further line plus one glyph
    // height, so two lines move it by 15 + kGlyphHeight.
    if (bottom)
        y -= int(lines.size() - 1) * kLineStep + ArdevalUtil::kGlyphHeight;
    for (const std::string& line : lines)
    {
        int column = x;
        for (char c : line)
        {
            // The cast keeps bytes above 127 from turning into negative numbers where char is
            // signed. Codes outside 32 to 127 draw nothing but still take up a column.
            const unsigned code = static_cast<unsigned char>(c);
            if (code >= 32 && code < 128)
            {
                const std::uint8_t* glyph = ArdevalUtil::kFixedFont8x13[code - 32];
                for (int row = 0; row < ArdevalUtil::kGlyphHeight; ++row)
                {
                    const int py = y + row;
                    // Glyph rows are stored bottom row first, hence the reversed index; the
                    // highest bit of a row is its leftmost pixel.
                    const std::uint8_t bits = glyph[ArdevalUtil::kGlyphHeight - 1 - row];
                    for (int b = 0; b < ArdevalUtil::kGlyphWidth; ++b)
                        if ((bits & (0x80u >> b)) != 0 && column + b >= 0 && column + b < m_width &&
                            py >= 0 && py < m_height)
                            Blend(std::size_t(py) * std::size_t(m_width) + std::size_t(column + b), argb);
                }
            }
            column += ArdevalUtil::kGlyphWidth;
        }
        y += kLineStep;
    }
}

void qnvPointMatchingWindow::Canvas::CentredText(float x, float y, const std::string& text,
                                                 std::uint32_t argb)
{
    // The limit keeps the rounded positions well inside the range of int, and the finite test
    // comes first since rounding NaN has no usable result.
    if (!std::isfinite(x) || !std::isfinite(y) || std::fabs(x) > 1e7f || std::fabs(y) > 1e7f)
        return;
    const int width = int(text.size()) * ArdevalUtil::kGlyphWidth;
    Text(int(std::lround(x - width / 2.0f)), int(std::lround(y - ArdevalUtil::kGlyphHeight / 2.0f)), text,
         argb);
}

std::vector<std::uint8_t> qnvPointMatchingWindow::Canvas::ToRgba() const
{
    return platform::ArgbToRgba(m_pixels.data(), m_pixels.size());
}

// --- window ---

qnvPointMatchingWindow& qnvPointMatchingWindow::GetInstance()
{
    // Destroyed at program exit.
    static qnvPointMatchingWindow window;
    return window;
}

// Resets paging and the pair filter but neither shows nor paints anything, and records from an
// earlier Show stay in place. The argument is not used.
bool qnvPointMatchingWindow::Open(const void*)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_page = 0;
    m_minimumPairs = 0;
    m_open = true;
    return true;
}

bool qnvPointMatchingWindow::IsOpen() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_open;
}

// Replaces the records with copies and starts at the first page without a filter. Returns 1 when
// the page image was written and 0 when writing failed or there was nothing to show; in the latter
// case the window is hidden and the old records are kept.
int qnvPointMatchingWindow::Show(const qnvPointMatchingRecord* records, std::size_t count)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    if (count == 0 || records == nullptr)
    {
        HideLocked();
        return 0;
    }
    m_records.assign(records, records + count);
    m_page = 0;
    m_minimumPairs = 0;
    // Set before the refresh, since RefreshLocked writes an image only for a visible window.
    m_visible = true;
    return RefreshLocked() ? 1 : 0;
}

void qnvPointMatchingWindow::Hide()
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    HideLocked();
}

// Expects m_mutex to be held. It clears only the drawing and the visible flag; records, page and
// filter survive.
void qnvPointMatchingWindow::HideLocked()
{
    if (!m_visible)
        return;
    ClearDebugDrawGroup(kGroupName, 0);
    ClearDebugDrawGroup(kGroupName, 1);
    m_visible = false;
}

void qnvPointMatchingWindow::Refresh()
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    RefreshLocked();
}

// Expects m_mutex to be held. The debug drawing is rebuilt even for a hidden window; the result is
// false only when an image had to be written and that failed.
bool qnvPointMatchingWindow::RefreshLocked()
{
    UpdateDebugDrawingLocked();
    // A hidden window paints nothing.
    return !m_visible || WritePage();
}

bool qnvPointMatchingWindow::WritePage()
{
    std::string folder = misc::WideToAnsi(qnvEngineDebug::GetInstance()->GetLogDirectory());
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    // The name is the same for all pages, so each written page takes the place of the last one.
    // The path is stored before writing, so after a failure GetLastPath tells where the attempt
    // went. An empty log directory leaves a relative path.
    m_lastPath = folder + kFileName;
    std::string error;
    try
    {
        Canvas canvas(kClientSize, kClientSize);
        PaintLocked(canvas);
        const std::vector<std::uint8_t> rgba = canvas.ToRgba();
        if (platform::WritePngFile(m_lastPath, canvas.GetWidth(), canvas.GetHeight(), rgba.data(), error))
            return true;
    }
    catch (const std::exception& e)
    {
        error = e.what();
    }
    QNV_DEBUG_LINE(L"Point matching page not written: " << misc::qnstring(error));
    return false;
}

void qnvPointMatchingWindow::UpdateDebugDrawing()
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    UpdateDebugDrawingLocked();
}

void qnvPointMatchingWindow::ClearDebugDrawing()
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    ClearDebugDrawGroup(kGroupName, 0);
    ClearDebugDrawGroup(kGroupName, 1);
}

// Draws the current record into two groups: 0 for lines, boxes and points, 1 for the filled faces.
// Both are cleared first, so a page out of range or a record without points leaves them empty
// instead of showing the previous page. Expects m_mutex to be held.
void qnvPointMatchingWindow::UpdateDebugDrawingLocked()
{
    ClearDebugDrawGroup(kGroupName, 0);
    ClearDebugDrawGroup(kGroupName, 1);
    if (m_page < 0 || std::size_t(m_page) >= m_records.size() ||
        m_records[std::size_t(m_page)].points.empty())
        return;
    const qnvPointMatchingRecord& record = m_records[std::size_t(m_page)];
    const Face face(record);
    const std::map<std::int32_t, std::uint32_t> colours = GroupColours(record);
    const auto bytes = [](std::uint32_t argb)
    {
        return std::array<unsigned char, 3>{std::uint8_t(argb >> 16), std::uint8_t(argb >> 8),
                                            std::uint8_t(argb)};
    };
    using Point = qnvDebugDrawGroup::Point;
    qnvDebugDrawGroup& lines = GetDebugDrawGroup(kGroupName, 0);
    qnvDebugDrawGroup& faces = GetDebugDrawGroup(kGroupName, 1);

    const cadcam::qn3dBoundingBox<float> box(Point(record.box[0], record.box[1], record.box[2]),
                                             Point(record.box[3], record.box[4], record.box[5]));
    lines.SetColor(0.0f, 1.0f, 1.0f);
    lines.AddBox(box, true);
    // Two more boxes, larger and smaller by a thousandth of the diagonal: 0.1 for a diagonal of
    // 100.
    const float grow = 0.001f * face.diagonal;
    for (const float g : {grow, -grow})
        lines.AddBox(cadcam::qn3dBoundingBox<float>(box.min - Point(g, g, g), box.max + Point(g, g, g)),
                     true);

    const auto inPlane = [&face](float u, float v)
    {
        float p[3];
        // The three indices are different, so the whole point gets written.
        p[face.axis] = face.plane;
        p[face.u] = u;
        p[face.v] = v;
        return Point(p[0], p[1], p[2]);
    };
    faces.SetColor(1.0f, 1.0f, 0.0f);
    faces.SetAlpha(0.5f);
    // Corners in order around the rectangle; the two triangles share the diagonal from c0 to c2.
    const Point c0 = inPlane(face.umin, face.vmin), c1 = inPlane(face.umax, face.vmin);
    const Point c2 = inPlane(face.umax, face.vmax), c3 = inPlane(face.umin, face.vmax);
    faces.AddFilledTriangle(c0, c1, c2);
    faces.AddFilledTriangle(c2, c3, c0);

    const auto toPoint = [](const Vec3& p) { return Point(p.v[0], p.v[1], p.v[2]); };
    for (const qnvPointMatchingStrip& strip : record.strips)
    {
        const std::uint32_t colour = colours.at(strip.moveIndex);
        faces.SetColorBytes(bytes(colour).data());
        faces.SetAlpha(0.5f);
        // A strip is the surface between the edge from point 0 to 1 and the edge from 3 to 2. It
        // is cut into 100 quads of two triangles each, which follows the surface even when the
        // four corners are not in one plane.
        for (int j = 0; j < 100; ++j)
        {
            const float t = float(j) / 100.0f;
            const Point a = toPoint(Lerp(strip.points[0], strip.points[1], t));
            const Point b = toPoint(Lerp(strip.points[0], strip.points[1], t + 0.01f));
            const Point c = toPoint(Lerp(strip.points[3], strip.points[2], t + 0.01f));
            const Point d = toPoint(Lerp(strip.points[3], strip.points[2], t));
            faces.AddFilledTriangle(a, b, c);
            faces.AddFilledTriangle(c, d, a);
        }
        const float* p5 = strip.points[4];
        const float* p6 = strip.points[5];
        // Points 4 and 5 are marked and joined only when they differ by more than 1e-6 in some
        // coordinate, which avoids a line without length.
        bool apart = false;
        for (int c = 0; c < 3; ++c)
            apart = apart || std::fabs(p5[c] - p6[c]) > 1e-6f;
        if (apart)
        {
            lines.SetColorBytes(bytes(ScaledPointMatchingColour(colour, 0.5f)).data());
            lines.AddPoint(Point(p5[0], p5[1], p5[2]), 3.0f);
            lines.AddPoint(Point(p6[0], p6[1], p6[2]), 3.0f);
            lines.AddLine(Point(p5[0], p5[1], p5[2]), Point(p6[0], p6[1], p6[2]));
        }
    }

    // Half the edge of a marker cube, so the cubes measure one percent of the box diagonal.
    const float half = 0.005f * face.diagonal;
    for (const qnvMatchingPoint& point : record.points)
    {
        // The sign is tested before the lookup because a strip may have put a negative id into the
        // map; such points stay grey regardless.
        const auto found = point.moveIndex >= 0 ? colours.find(point.moveIndex) : colours.end();
        const std::uint32_t colour =
            found == colours.end() ? kGreyFill : ScaledPointMatchingColour(found->second, 0.65f);
        lines.SetColorBytes(bytes(colour).data());
        lines.SetAlpha(0.999f);
        const Point at(point.position[0], point.position[1], point.position[2]);
        lines.AddBox(
            cadcam::qn3dBoundingBox<float>(at - Point(half, half, half), at + Point(half, half, half)),
            false);
    }
}

void qnvPointMatchingWindow::Paint(Canvas& canvas) const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    PaintLocked(canvas);
}

// Paints the page back to front: border, strip crossings, pair connections, points, then text.
// Without a valid page or points it leaves a plain white canvas with no text. Expects m_mutex to
// be held.
void qnvPointMatchingWindow::PaintLocked(Canvas& canvas) const
{
    canvas.Fill(kWhite);
    if (m_page < 0 || std::size_t(m_page) >= m_records.size() ||
        m_records[std::size_t(m_page)].points.empty())
        return;
    const qnvPointMatchingRecord& record = m_records[std::size_t(m_page)];
    const Face f(record);
    const View view(f, canvas.GetWidth(), canvas.GetHeight());
    const std::map<std::int32_t, std::uint32_t> colours = GroupColours(record);
    const std::vector<qnvMatchingPoint>& points = record.points;
    const auto uvOf = [&f](const float* p) { return PagePoint{p[f.u], p[f.v]}; };
    const auto px = [&view](PagePoint p) { return view(p.u, p.v); };

    // The border, corners and points by their place along it.
    struct Entry
    {
        float s, u, v;
        int point;
    };
    const float du = f.umax - f.umin, dv = f.vmax - f.vmin;
    // The place s runs along the border from (umin, vmin) up to vmax, across to umax, down to vmin
    // and back. For du = 4 and dv = 2 the corners lie at 0, 2, 6 and 8 of a perimeter of 12. A
    // point index of -1 marks a corner.
    std::vector<Entry> border = {{0.0f, f.umin, f.vmin, -1},
                                 {dv, f.umin, f.vmax, -1},
                                 {dv + du, f.umax, f.vmax, -1},
                                 {2.0f * dv + du, f.umax, f.vmin, -1}};
    for (std::size_t i = 0; i < points.size(); ++i)
    {
        const float u = points[i].position[f.u], v = points[i].position[f.v];
        float s;
        // Compares exactly, so only points whose coordinates equal a bound take part in the
        // border. With the sizes above and both minima 0, a point at u = 4, v = 0.5 gets 2 + 4 + 2
        // - 0.5 = 7.5, between the corners at 6 and 8.
        if (u == f.umin)
            s = v - f.vmin;
        else if (v == f.vmax)
            s = dv + u - f.umin;
        else if (u == f.umax)
            s = dv + du + f.vmax - v;
        else if (v == f.vmin)
            s = 2.0f * dv + du + f.umax - u;
        else
            continue;
        border.push_back({s, u, v, int(i)});
    }
    // The stable sort keeps a corner ahead of points at the same place, since the corners were
    // entered first, and keeps such points in index order.
    std::stable_sort(border.begin(), border.end(), [](const Entry& a, const Entry& b) { return a.s < b.s; });
    // Starts at the number of corners ahead of the first point, or at 0 when the border has no
    // points.
    std::size_t counter = 0;
    while (counter < border.size() && border[counter].point < 0)
        ++counter;
    if (counter == border.size())
        counter = 0;
    Canvas::Pen boundary;
    boundary.width = view.Width(20.0f);
    boundary.roundCaps = true;
    for (std::size_t i = 0; i < border.size(); ++i)
    {
        // The first round starts from the last entry, which closes the loop. The colour changes
        // after a point but not at a corner, so one stretch can run round a corner.
        const Entry& from = border[i == 0 ? border.size() - 1 : i - 1];
        boundary.argb = counter % 2 == 1 ? kBoundaryOdd : kBoundaryEven;
        canvas.Line(view(from.u, from.v), view(border[i].u, border[i].v), boundary);
        if (border[i].point >= 0)
            ++counter;
    }

    // Where each strip crosses the face plane, step by step.
    for (const qnvPointMatchingStrip& strip : record.strips)
    {
        Canvas::Pen dashed;
        dashed.width = view.Width(2.0f);
        dashed.argb = WithAlpha(colours.at(strip.moveIndex), 0x40);
        dashed.dashes = {3.0f, 1.0f};
        for (int j = 0; j < 100; ++j)
        {
            const float t = float(j) / 100.0f;
            const Vec3 q[4] = {
                Lerp(strip.points[0], strip.points[1], t), Lerp(strip.points[0], strip.points[1], t + 0.01f),
                Lerp(strip.points[3], strip.points[2], t + 0.01f), Lerp(strip.points[3], strip.points[2], t)};
            float d[4];
            // Signed distance of the four quad corners from the face plane; a change of sign along
            // an edge means that the edge crosses the plane.
            for (int c = 0; c < 4; ++c)
                d[c] = q[c].v[f.axis] - f.plane;
            PagePoint crossing[2];
            int found = 0;
            static const int kEdges[4][2] = {{3, 0}, {0, 1}, {1, 2}, {2, 3}};
            for (const auto& e : kEdges)
            {
                const float da = d[e[0]], db = d[e[1]];
                // A product of zero counts too, so an edge that just touches the plane is found.
                // The second condition leaves out edges that lie in the plane or run almost
                // parallel to it, where the division below would be unstable.
                if (da * db <= 0.0f && std::fabs(da - db) > 1e-6f)
                {
                    // Share of the edge up to the plane: distances 2 and -1 give 2 / 3.
                    const float r = da / (da - db);
                    const Vec3 x = Lerp(q[e[0]].v, q[e[1]].v, r);
                    crossing[found++] = uvOf(x.v);
                    // Two crossings make a line, and the break also keeps found within the array.
                    if (found == 2)
                        break;
                }
            }
            if (found == 2)
                canvas.Line(px(crossing[0]), px(crossing[1]), dashed);
        }
    }

    // The pairs: rays into the face from both points, met or bent into a curve.
    if (points.size() >= 2)
    {
        Canvas::Pen dotted;
        dotted.width = view.Width(2.0f);
        dotted.argb = WithAlpha(kConnection, 0x40);
        dotted.dashes = {1.0f, 1.0f};
        Canvas::Pen connection;
        connection.width = view.Width(8.0f);
        connection.argb = kConnection;
        connection.roundCaps = true;
        const double diagonal = f.diagonal;
        // Pairs are read from the even indices only; partners holds the index of the matching
        // point, and an entry out of range means that no connection is drawn.
        for (std::size_t m = 0; m < points.size(); m += 2)
        {
            if (m >= record.partners.size())
                break;
            const std::int32_t partner = record.partners[m];
            if (partner < 0 || std::size_t(partner) >= points.size())
                continue;
            const qnvMatchingPoint& pa = points[m];
            const qnvMatchingPoint& pb = points[std::size_t(partner)];
            const PagePoint a = uvOf(pa.position), b = uvOf(pb.position);
            // The two normals are turned by a quarter in opposite directions within the face. With
            // both normals along +v, ra points along +u and rb along -u.
            const PagePoint ra = NormalisedRay(pa.normal[f.v], -pa.normal[f.u]);
            const PagePoint rb = NormalisedRay(-pb.normal[f.v], pb.normal[f.u]);
            PagePoint meet{0.0, 0.0};
            // meet is read only after IntersectRays returned true, and a meeting point outside the
            // face counts as not met.
            const bool met = IntersectRays(a, ra, b, rb, 1e-6, meet) && meet.u >= f.umin &&
                             meet.u <= f.umax && meet.v >= f.vmin && meet.v <= f.vmax;
            if (!met)
            {
                canvas.Line(px(a), px(a + diagonal * ra), dotted);
                canvas.Line(px(b), px(b + diagonal * rb), dotted);
            }
            if (met)
            {
                // Both lines start one box diagonal behind their points and run through them to
                // the meeting point.
                canvas.Line(px(a - diagonal * ra), px(meet), connection);
                canvas.Line(px(b - diagonal * rb), px(meet), connection);
            }
            else
            {
                const double d = std::hypot(b.u - a.u, b.v - a.v);
                std::vector<CanvasPoint> curve;
                // The outer points lie 1.5 times the pair distance behind a and b. This steers the
                // curve along the rays: the tangent at a is half of b - a plus 0.75 d times ra.
                for (const PagePoint& p : CardinalCurve({a - 1.5 * d * ra, a, b, b - 1.5 * d * rb}))
                    curve.push_back(px(p));
                canvas.Polyline(curve, connection);
            }
        }
    }

    // The points: an arrow along the projected direction, a disc, the index.
    for (std::size_t i = 0; i < points.size(); ++i)
    {
        const qnvMatchingPoint& p = points[i];
        const auto found = p.moveIndex >= 0 ? colours.find(p.moveIndex) : colours.end();
        const std::uint32_t outline =
            found == colours.end() ? kGreyOutline : ScaledPointMatchingColour(found->second, 0.5f);
        const std::uint32_t fill =
            found == colours.end() ? kGreyFill : ScaledPointMatchingColour(found->second, 0.65f);
        const CanvasPoint at = px(uvOf(p.position));
        const double du2 = p.normal[f.u], dv2 = p.normal[f.v], length = std::hypot(du2, dv2);
        // A normal along the view axis has no direction in the face; it gets no arrow, which also
        // avoids dividing by nearly zero.
        if (length > 1e-6)
        {
            // The view turns v downwards, the local frame with it.
            const float ex = float(du2 / length * view.k), ey = float(-dv2 / length * view.k);
            // Maps a local frame to pixels, x along the normal and y across it. The scale k is
            // already in ex and ey, so local lengths are world units like the pen widths.
            const auto local = [&](float x, float y) {
                return CanvasPoint{at.x + x * ex - y * ey, at.y + x * ey + y * ex};
            };
            Canvas::Pen arrow;
            arrow.width = view.Width(3.0f);
            arrow.argb = outline;
            // The shaft ends at 48, inside the head that spans 45 to 60, so no gap shows between
            // them. The disc of radius 20 painted next covers the start of the shaft.
            canvas.Line(local(0.0f, 0.0f), local(48.0f, 0.0f), arrow);
            canvas.FillTriangle(local(60.0f, 0.0f), local(45.0f, 12.0f), local(45.0f, -12.0f), outline);
        }
        canvas.FillCircle(at, view.Width(20.0f), fill);
        Canvas::Pen ring;
        ring.width = view.Width(2.0f);
        ring.argb = outline;
        canvas.Circle(at, view.Width(20.0f), ring);
        canvas.CentredText(at.x, at.y, std::to_string(i), kWhite);
    }

    const char axisLetter = "XYZ"[f.axis];
    std::string status = "Number: " + std::to_string(m_page + 1) + " / " + std::to_string(m_records.size()) +
                         "\nOrientation: " + std::string(1, axisLetter) + "\n";
    // SetMinimumPairs stores 2 at the least, and that lowest step is not mentioned on the page.
    if (m_minimumPairs > 2)
        status += "\nMinimum number of point pairs: " + std::to_string(m_minimumPairs);
    canvas.Text(10, 10, status, kTextColor);
    std::string help = "[LEFT] Previous\n[RIGHT] Next";
    // The same limit as in SetMinimumPairs, so the digit keys are advertised only when they work.
    if (m_records.size() >= 7)
        help += "\n[1-9] Minimum number of point pairs\n";
    canvas.Text(10, canvas.GetHeight() - 10, help, kTextColor, true);
}

// --- paging ---

bool qnvPointMatchingWindow::Qualifies(int page) const
{
    // A pair takes two points: a minimum of 3 asks for at least 6. The page is not checked here;
    // Search passes only valid ones.
    return m_records[std::size_t(page)].points.size() >= 2 * std::size_t(std::max(m_minimumPairs, 0));
}

// Tests from itself first, then moves by step until the list ends. A start outside the list gives
// -1 at once, so callers may pass m_page + step without checking it; step must not be zero.
int qnvPointMatchingWindow::Search(int from, int step) const
{
    for (int page = from; page >= 0 && std::size_t(page) < m_records.size(); page += step)
        if (Qualifies(page))
            return page;
    return -1;
}

// With a pair filter of 2 or more the next qualifying page is searched and wrap has no effect.
// Otherwise wrap joins the ends: with 5 pages, a step of -1 from page 0 gives (-1 + 5) % 5 = 4.
// When there is no target it beeps and changes nothing.
void qnvPointMatchingWindow::StepPage(int step, bool wrap)
{
    const int count = int(m_records.size());
    int target = -1;
    if (m_minimumPairs >= 2)
        target = Search(m_page + step, step);
    else if (wrap)
        target = count == 0 ? -1 : ((m_page + step) % count + count) % count;
    else if (m_page + step >= 0 && m_page + step < count)
        target = m_page + step;
    if (target < 0)
    {
        Beep();
        return;
    }
    m_page = target;
    RefreshLocked();
}

void qnvPointMatchingWindow::SetMinimumPairs(int digit)
{
    if (m_records.size() < 7)
        return;
    // Digits 0 and 1 count as 2. No filter is also treated as 2 in the comparison below, so
    // pressing 2 on an unfiltered window does nothing and paging can still wrap.
    const int minimum = std::max(digit, 2);
    if (minimum == std::max(m_minimumPairs, 2))
        return;
    const int previous = m_minimumPairs;
    // Set before the search because Qualifies reads it; the old value is put back when no page
    // meets the new minimum.
    m_minimumPairs = minimum;
    // Keeps the current page if it qualifies, then prefers later pages, and only then looks
    // backwards from the one before.
    int page = Search(m_page, 1);
    if (page < 0)
        page = Search(m_page - 1, -1);
    if (page < 0)
    {
        m_minimumPairs = previous;
        Beep();
        return;
    }
    m_page = page;
    RefreshLocked();
}

void qnvPointMatchingWindow::OnKeyDown(Key key, char digit)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    // A hidden window receives no input.
    if (!m_visible)
        return;
    switch (key)
    {
    case Key::Escape:
        HideLocked();
        break;
    case Key::Left:
        StepPage(-1, false);
        break;
    case Key::Right:
        StepPage(1, false);
        break;
    case Key::Digit:
        // Other characters are dropped, so the subtraction yields 0 to 9.
        if (digit >= '0' && digit <= '9')
            SetMinimumPairs(digit - '0');
        break;
    case Key::Other:
        break;
    }
}

void qnvPointMatchingWindow::OnButtonDown(Button button)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_visible)
        return;
    // The left button goes forward and any other button back. Unlike the arrow keys, buttons wrap
    // at the ends while no filter is set.
    StepPage(button == Button::Left ? 1 : -1, true);
}

bool qnvPointMatchingWindow::IsVisible() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_visible;
}

// Returns a copy made under the lock, so the caller can read it while another thread calls Show.
std::vector<qnvPointMatchingRecord> qnvPointMatchingWindow::GetRecords() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_records;
}

int qnvPointMatchingWindow::GetCurrentPage() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_page;
}

int qnvPointMatchingWindow::GetMinimumPairs() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_minimumPairs;
}

std::uint64_t qnvPointMatchingWindow::GetBeepCount() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_beeps;
}

std::string qnvPointMatchingWindow::GetLastPath() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_lastPath;
}
} // namespace Ardeval
