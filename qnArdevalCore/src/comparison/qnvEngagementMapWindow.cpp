/*
 * Paints two maps of angular engagement intervals and stores them as a PNG image in the log
 * directory. Update copies its arguments into the members first and then calls Paint, which reads
 * nothing but those members and the canvas it is given. The height map lays each level out as bars
 * over 0 to 360 degrees, while the radial map draws each level as a ring around a centre. Both
 * draw through Canvas, a plain pixel array whose primitives clip at its edges. The canvas is made
 * on demand and kept between updates until Destroy drops it.
 */
#include <qnArdevalCore/comparison/qnvEngagementMapWindow.h>

#include <qnArdevalCore/diagnostics/qnvDebugDrawGroup.h>
#include <qnArdevalCore/diagnostics/qnvEngineLog.h>

#include <qnArdevalUtil/qnGLTextFont.h>

#include <misc/qnstring.h>
#include <platform/PngFile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <set>
#include <sstream>

namespace Ardeval
{
namespace
{
constexpr double kPi = 3.14159265358979323846;

double ToDegrees(float radians) { return double(radians) * 180.0 / kPi; }

// A float as a wide stream writes it by default (90 shows as "90").
std::string Label(float value)
{
    // The default stream format keeps six significant digits, so 12.3456789 shows as 12.3457.
    std::wostringstream out;
    out << value;
    const std::wstring wide = out.str();
    return std::string(wide.begin(), wide.end());
}

std::string Fixed(const char* prefix, float value)
{
    // The longest float takes 47 characters with %f (sign, 39 digits, point, 6 decimals), which
    // leaves 48 for the prefix; snprintf cuts off anything longer.
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, "%s%f", prefix, double(value));
    return buffer;
}

// The engaged intervals of a level; one that wraps past 2 pi is split at the 0 edge.
template <typename F> void ForEachInterval(const qnvEngagementMapWindow::IntervalList& list, F&& draw)
{
    for (const auto& interval : list)
    {
        // In radians, (6.0, 0.5) wraps and is drawn as (6.0, 6.2832) and (0, 0.5). Equal ends do
        // not count as a wrap and give one interval of zero length.
        if (interval.second < interval.first)
        {
            draw(interval.first, float(2.0 * kPi));
            draw(0.0f, interval.second);
        }
        else
            draw(interval.first, interval.second);
    }
}

// Returns true only for the first call with a given path, as insert reports whether the path was
// new. The set lasts until the program exits, so a path that failed once stays silent from then
// on. The mutex lets several threads ask at once.
bool LogFailureOnce(const std::string& path)
{
    static std::mutex mutex;
    static std::set<std::string> failed;
    std::lock_guard<std::mutex> hold(mutex);
    return failed.insert(path).second;
}
} // namespace

// Negative sizes become 0, which gives an empty canvas. The pixel array is sized from the two
// clamped members, so the class must declare those before it.
qnvEngagementMapWindow::Canvas::Canvas(int width, int height)
    : m_width(std::max(width, 0)), m_height(std::max(height, 0)),
      m_pixels(std::size_t(m_width) * std::size_t(m_height), kWhite)
{
}

void qnvEngagementMapWindow::Canvas::Fill(std::uint32_t argb) { std::fill(m_pixels.begin(), m_pixels.end(), argb); }

// Points outside the canvas are dropped here, so callers may pass any coordinates.
void qnvEngagementMapWindow::Canvas::Plot(int x, int y, std::uint32_t argb)
{
    if (x >= 0 && y >= 0 && x < m_width && y < m_height)
        m_pixels[std::size_t(y) * std::size_t(m_width) + std::size_t(x)] = argb;
}

void qnvEngagementMapWindow::Canvas::Disc(float x, float y, float radius, std::uint32_t argb)
{
    // A disc this small could fall between pixel centres and cover none, so it becomes the nearest
    // pixel. This is also what makes a line of width 1 one pixel thick.
    if (radius <= 0.5f)
    {
        Plot(int(std::lround(x)), int(std::lround(y)), argb);
        return;
    }
    const int x0 = int(std::floor(x - radius)), x1 = int(std::ceil(x + radius));
    const int y0 = int(std::floor(y - radius)), y1 = int(std::ceil(y + radius));
    const float r2 = radius * radius;
    // The bounding box is cut to the canvas before the loops, so a large disc costs no more than
    // the pixels it can reach.
    for (int py = std::max(y0, 0); py <= std::min(y1, m_height - 1); ++py)
        for (int px = std::max(x0, 0); px <= std::min(x1, m_width - 1); ++px)
        {
            const float dx = float(px) - x, dy = float(py) - y;
            if (dx * dx + dy * dy <= r2)
                Plot(px, py, argb);
        }
}

void qnvEngagementMapWindow::Canvas::Line(float x0, float y0, float x1, float y1, std::uint32_t argb, float width)
{
    // NaN and infinity must go before the step count and the pixel positions are converted to int,
    // where they would be undefined behaviour.
    if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1) ||
        !std::isfinite(width))
        return;
    // Clamped so that a line far outside costs no more than one across the canvas.
    const float limit = float(4 * (m_width + m_height) + 16);
    // For a canvas of 400 by 300 the limit is 2816.
    x0 = std::clamp(x0, -limit, limit);
    x1 = std::clamp(x1, -limit, limit);
    y0 = std::clamp(y0, -limit, limit);
    y1 = std::clamp(y1, -limit, limit);
    const float radius = std::min(width, limit) / 2.0f;
    const float dx = x1 - x0, dy = y1 - y0;
    // Discs overlap enough when they are at most half a radius apart.
    const float stride = std::max(1.0f, radius / 2.0f);
    // At least one step keeps the division below valid, and a line of zero length still leaves a
    // dot. With dx 10, dy 0 and width 8, the radius is 4, the stride 2, and 5 steps place 6 discs.
    const int steps = std::max(1, int(std::ceil(std::max(std::fabs(dx), std::fabs(dy)) / stride)));
    for (int s = 0; s <= steps; ++s)
    {
        const float t = float(s) / float(steps);
        Disc(x0 + t * dx, y0 + t * dy, radius, argb);
    }
}

// The corners may come in any order. The larger x and y are excluded, so rectangles that share an
// edge do not overlap and one with equal edges paints nothing.
void qnvEngagementMapWindow::Canvas::FillRect(int x0, int y0, int x1, int y1, std::uint32_t argb)
{
    for (int y = std::max(std::min(y0, y1), 0); y < std::min(std::max(y0, y1), m_height); ++y)
        for (int x = std::max(std::min(x0, x1), 0); x < std::min(std::max(x0, x1), m_width); ++x)
            m_pixels[std::size_t(y) * std::size_t(m_width) + std::size_t(x)] = argb;
}

void qnvEngagementMapWindow::Canvas::Arc(float cx, float cy, float radius, float startDegrees, float sweepDegrees,
                                         std::uint32_t argb, float width)
{
    if (!std::isfinite(radius) || !std::isfinite(startDegrees) || !std::isfinite(sweepDegrees) ||
        !(radius < float(4 * (m_width + m_height))))
        return;
    // One chord is used per degree of sweep, rounded up: 90 degrees take 90 chords and 0.4 degrees
    // take one. The cap at 3600 bounds the work for huge sweeps.
    const int segments = std::max(1, int(std::ceil(std::min(std::fabs(double(sweepDegrees)), 3600.0))));
    double previousX = cx + radius * std::cos(double(startDegrees) * kPi / 180.0);
    double previousY = cy + radius * std::sin(double(startDegrees) * kPi / 180.0);
    for (int s = 1; s <= segments; ++s)
    {
        // Each angle is worked out from the start, not added up, so rounding errors do not grow
        // along the arc. Rows grow downward, so 90 degrees lies below the centre and a positive
        // sweep turns clockwise.
        const double a = (double(startDegrees) + double(sweepDegrees) * s / segments) * kPi / 180.0;
        const double x = cx + radius * std::cos(a), y = cy + radius * std::sin(a);
        Line(float(previousX), float(previousY), float(x), float(y), argb, width);
        previousX = x;
        previousY = y;
    }
}

// The given y is the top row of the first line, and a newline goes back to the given x. Characters
// without a glyph draw nothing but still take up one column.
void qnvEngagementMapWindow::Canvas::Text(int x, int y, const std::string& text, std::uint32_t argb)
{
    int column = x;
    for (char c : text)
    {
        if (c == '\n')
        {
            column = x;
            y += ArdevalUtil::kGlyphHeight + 2;
            continue;
        }
        // The cast makes bytes from 128 up positive, and the range test below then keeps the glyph
        // index within 0 to 95.
        const unsigned code = static_cast<unsigned char>(c);
        if (code >= 32 && code < 128)
        {
            const std::uint8_t* glyph = ArdevalUtil::kFixedFont8x13[code - 32];
            for (int row = 0; row < ArdevalUtil::kGlyphHeight; ++row)
            {
                // The glyph rows are stored from the bottom up, so they are read in reverse to
                // draw from the top down.
                const std::uint8_t bits = glyph[ArdevalUtil::kGlyphHeight - 1 - row];
                for (int b = 0; b < ArdevalUtil::kGlyphWidth; ++b)
                    if (bits & (0x80u >> b))
                        Plot(column + b, y + row, argb);
            }
        }
        column += ArdevalUtil::kGlyphWidth;
    }
}

std::vector<std::uint8_t> qnvEngagementMapWindow::Canvas::ToRgba() const
{
    return platform::ArgbToRgba(m_pixels.data(), m_pixels.size());
}

qnvEngagementMapWindow& qnvEngagementMapWindow::GetInstance()
{
    // Destroyed at program exit with the canvas.
    static qnvEngagementMapWindow window;
    return window;
}

// An existing canvas is kept, so repeated calls are harmless. The argument is not used.
bool qnvEngagementMapWindow::Create(void*)
{
    if (!m_canvas)
        m_canvas = std::make_unique<Canvas>(kDefaultWidth, kDefaultHeight);
    return true;
}

bool qnvEngagementMapWindow::Update(float volume, const std::vector<IntervalList>& heights,
                                    const std::vector<IntervalList>& radii, const qnvEngagementHandling& handling)
{
    // The four numbers are copied out, so painting does not need the handling object any more.
    Values values;
    values.precision = handling.GetPrecision();
    values.moveLength = handling.GetMoveLength();
    values.tipRadius = handling.GetTipRadius();
    values.profileHeight = handling.GetProfileHeight();
    return Update(volume, heights, radii, values);
}

bool qnvEngagementMapWindow::Update(float volume, const std::vector<IntervalList>& heights,
                                    const std::vector<IntervalList>& radii, const Values& values)
{
    // These must be set before Paint below, which takes its data from them.
    m_volume = volume;
    m_heights = heights;
    m_radii = radii;
    m_values = values;
    ClearDebugDrawGroup(L"engagementMaps", 0);
    // The canvas is missing before the first update and again after Destroy.
    if (!m_canvas)
        Create(nullptr);
    Paint(*m_canvas);
    // An empty log directory leaves the bare file name, which is then relative to the current
    // directory.
    std::string folder = misc::WideToAnsi(qnvEngineDebug::GetInstance()->GetLogDirectory());
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    m_lastPath = folder + kFileName;
    const std::vector<std::uint8_t> rgba = m_canvas->ToRgba();
    std::string error;
    // The path is registered only after a failed write, because the second operand is not
    // evaluated otherwise. A failure does not change the return value.
    if (!platform::WritePngFile(m_lastPath, m_canvas->GetWidth(), m_canvas->GetHeight(), rgba.data(), error) &&
        LogFailureOnce(m_lastPath))
        QNV_LOG_LINE(L"Engagement map not written: " << misc::qnstring(error));
    return true;
}

void qnvEngagementMapWindow::Hide() { ClearDebugDrawGroup(L"engagementMaps", 0); }

void qnvEngagementMapWindow::Destroy() { m_canvas.reset(); }

void qnvEngagementMapWindow::Paint(Canvas& canvas) const
{
    const int W = canvas.GetWidth();
    const int H = canvas.GetHeight();
    canvas.Fill(kWhite);
    // With a height of 400, the maps span rows 25 to 255 and the text starts at row 305. With a
    // width of 800, the left map spans columns 25 to 375 and the right one 425 to 775.
    const int y0 = H - int(0.3 * H) - 25;
    const int mapHeight = int(0.7 * H) - 50;
    const int mapWidth = W / 2 - 50;
    PaintHeightMap(canvas, 25, y0, mapWidth, mapHeight);
    PaintRadialMap(canvas, W / 2 + 25, y0, mapWidth, mapHeight);
    const std::string text = Fixed("Precision: ", m_values.precision) + "\n" + Fixed("Removed volume: ", m_volume) +
                             "\n" + Fixed("Move length: ", m_values.moveLength);
    canvas.Text(25, int(H - 0.3 * H + 25), text, kTextColor);
}

void qnvEngagementMapWindow::PaintHeightMap(Canvas& canvas, int x0, int y0, int w, int h) const
{
    // A small canvas gives narrow or even negative map sizes; at a width below 140 both maps are
    // left out.
    if (w < 20 || h < 20)
        return;
    const int xs[5] = {x0, x0 + w / 4, x0 + w / 2, x0 + 3 * w / 4, x0 + w};
    for (int x : xs)
        canvas.Line(float(x), float(y0), float(x), float(y0 - h), kBlack);
    for (int y : {y0, y0 - h / 2, y0 - h})
        canvas.Line(float(x0), float(y), float(x0 + w), float(y), kBlack);
    const char* degrees[5] = {"0", "90", "180", "270", "360"};
    for (int k = 0; k < 5; ++k)
        canvas.Text(xs[k], y0, degrees[k], kTextColor);
    const float G = m_values.profileHeight;
    const float p = m_values.precision;
    canvas.Text(x0 + w / 2, y0 - h / 2, Label(G / 2), kTextColor);
    canvas.Text(x0 + w / 2, y0 - h, Label(G), kTextColor);
    // A profile without height (or no precision) has no level height.
    if (m_heights.empty() || !(G > 0.0f) || !(p > 0.0f) || !std::isfinite(G / p))
        return;
    // M is the height of one level in pixels. With G 10, p 0.5 and h 200 it is 10, so 20 levels
    // fill the map.
    const double M = double(h) / (double(G) / double(p));
    // Red marks levels that together reach above the profile: 21 levels of 0.5 make 10.5, more
    // than a height of 10.
    const std::uint32_t color = G < float(m_heights.size()) * p ? kRed : kBlue;
    for (std::size_t I = 0; I < m_heights.size(); ++I)
    {
        const double top = M * double(I + 1);
        // From here on the levels lie wholly above the canvas and later ones only higher, so
        // nothing visible is lost by stopping.
        if (top > double(h) * 4.0 + 64.0 && M * double(I) > double(h) * 4.0 + 64.0)
            break;
        // The cap keeps the conversion to int in range when a level is very tall.
        const int yTop = y0 - int(std::min(top, 1e6));
        const int yBottom = y0 - int(std::min(M * double(I), 1e6));
        ForEachInterval(m_heights[I],
                        [&](float start, float end)
                        {
                            // A quarter turn on a map 350 pixels wide ends at 87, as 87.5 is cut
                            // down.
                            const int xa = x0 + int(double(w) * ToDegrees(start) / 360.0);
                            const int xb = x0 + int(double(w) * ToDegrees(end) / 360.0);
                            canvas.FillRect(xa, yTop, xb, yBottom, color);
                        });
    }
}

void qnvEngagementMapWindow::PaintRadialMap(Canvas& canvas, int x0, int y0, int w, int h) const
{
    if (w < 20 || h < 20)
        return;
    const int cx = x0 + w / 2;
    const int cy = y0 - h / 2;
    canvas.Line(float(cx), float(y0), float(cx), float(y0 - h), kBlack);
    canvas.Line(float(x0), float(cy), float(x0 + w), float(cy), kBlack);
    const float R = m_values.tipRadius;
    const float p = m_values.precision;
    // A pointed or drilled tip (R 0) has no rings: the map stays a cross.
    if (!(R > p) || !(p > 0.0f) || !std::isfinite(R))
        return;
    // The shorter side sets the scale, so the outer circle for R fits into the map both ways.
    const int d = std::min(w, h);
    canvas.Text(cx, cy + d / 4, Label(R / 2), kTextColor);
    canvas.Text(cx, cy + d / 2, Label(R), kTextColor);
    canvas.Arc(float(cx), float(cy), float(d) / 2.0f, 0.0f, 360.0f, kBlack, 1.0f);
    canvas.Arc(float(cx), float(cy), float(d) / 4.0f, 0.0f, 360.0f, kBlack, 1.0f);
    if (m_radii.empty())
        return;
    // The ring width in pixels is one precision step at the scale of the outer circle: d 200, p
    // 0.5 and R 5 give 10.
    const float ring = float(d) * p / R / 2.0f;
    for (std::size_t k = 0; k < m_radii.size(); ++k)
    {
        // The stroke is as wide as the step between rings, so neighbouring rings meet without a
        // gap. Ring 0 has no radius and becomes a disc at the centre.
        const float radius = float(k) * ring;
        ForEachInterval(m_radii[k],
                        [&](float start, float end)
                        {
                            const float a = float(ToDegrees(start));
                            canvas.Arc(float(cx), float(cy), radius, a, float(ToDegrees(end)) - a, kBlue, ring);
                        });
    }
}
} // namespace Ardeval
