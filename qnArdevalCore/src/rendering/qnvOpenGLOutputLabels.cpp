// The annotations of the scene output: text labels with marker and leader,
// distance dimensions and the measurement box. Labels keep their size in
// pixels, so every position is found in window coordinates under the
// matrices of the last stock drawing and turned back into the world. The
// label colours' alpha is a transparency: they blend with
// (1 - source alpha, source alpha).
#include <qnArdevalCore/rendering/qnvOpenGLOutput.h>

#include <qnArdevalCore/rendering/qnvDrawLabelsHandler.h>

#include <qnArdevalUtil/qnGLText.h>

#include <cmath>

namespace Ardeval
{
namespace
{
using GL = ArdevalUtil::qnGLFunctions;
using Point = qnv3DOutput::Point;

// Boxes are sized from character and line counts with these two values, not from measured text.
// Two lines of at most 10 characters give 80 by 2 * 13 - 5 = 21 pixels before the margin.
constexpr float kCharWidth = 8.0f;
constexpr float kLineHeight = 13.0f;

// The prologue of every annotation slot: attributes pushed, texturing and
// lighting off; lighting comes back before the attributes are popped.
class AnnotationScope
{
public:
    // m_attributes is constructed before m_lighting, so the state is pushed before the body
    // changes it, and the lighting flag is read before the body turns lighting off.
    AnnotationScope() : m_lighting(GL::glIsEnabled(GL::GL_LIGHTING) != 0)
    {
        GL::glDisable(GL::GL_TEXTURE_GEN_S);
        GL::glDisable(GL::GL_TEXTURE_GEN_T);
        GL::glDisable(GL::GL_TEXTURE_2D);
        GL::glDisable(GL::GL_LIGHTING);
    }
    ~AnnotationScope()
    {
        // A destructor's body runs before its members are destroyed, so lighting comes on first
        // and m_attributes pops afterwards.
        if (m_lighting && m_restoreLighting)
            GL::glEnable(GL::GL_LIGHTING);
    }
    // DrawLabel and DrawMeasurementDistance pass false when their text gives no box;
    // DrawMeasurementBox keeps the default.
    void SetRestoreLighting(bool on) { m_restoreLighting = on; }
    // A copy would pop the attribute stack a second time.
    AnnotationScope(const AnnotationScope&) = delete;
    AnnotationScope& operator=(const AnnotationScope&) = delete;

private:
    // Declared first: popped last.
    ScopedGLAttributes m_attributes;
    bool m_lighting;
    bool m_restoreLighting = true;
};

void LabelBlending(const qnvLabelStyle& style)
{
    if (style.blend)
    {
        // Alpha 0 is opaque here and 255 invisible. Alpha 51 is 0.2, so the pixel becomes 0.8 of
        // the label colour plus 0.2 of what was there.
        GL::glBlendFunc(GL::GL_ONE_MINUS_SRC_ALPHA, GL::GL_SRC_ALPHA);
        GL::glEnable(GL::GL_BLEND);
    }
    else
        GL::glDisable(GL::GL_BLEND);
}

// What the alpha means depends on the blend function in force: transparency after LabelBlending,
// opacity in DrawMeasurementBox.
void Colour4(const std::uint8_t c[4])
{
    GL::glColor4f(c[0] / 255.0f, c[1] / 255.0f, c[2] / 255.0f, c[3] / 255.0f);
}

void Vertex(const Point& p)
{
    GL::glVertex3f(p.x, p.y, p.z);
}

bool InDepthRange(const Point& window)
{
    // A NaN depth fails the comparison and counts as outside, which sends the callers to their
    // straight-up direction.
    return window.z >= 0.0f && window.z <= 1.0f;
}

// Unit screen direction from a to b; straight up when b lies on a.
Point ScreenDirection(const Point& a, const Point& b)
{
    // The length takes in depth as well as pixels: (100, 100, 0.5) to (103, 104, 0.5) gives (0.6,
    // 0.8, 0). Points on one pixel with different depths give (0, 0, 1) or (0, 0, -1), and
    // stepping several pixels along that leaves the depth range, so callers test the result with
    // InDepthRange.
    const Point d = b - a;
    const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    // The negated comparison also catches a NaN length, which a test for length <= 0 would let
    // through to the division.
    if (!(length > 0.0f))
        return Point(0.0f, 1.0f, 0.0f);
    return Point(d.x / length, d.y / length, d.z / length);
}

void BoxEdges(const Point& a, const Point& b)
{
    // Corners 0 to 3 lie at a.z and 4 to 7 at b.z in the same x, y order, so k and k + 4 are the
    // ends of one connecting edge. The two points may be any pair of opposite corners; neither
    // needs to be the smaller.
    const Point c[8] = {Point(a.x, a.y, a.z), Point(b.x, a.y, a.z), Point(b.x, b.y, a.z), Point(a.x, b.y, a.z),
                        Point(a.x, a.y, b.z), Point(b.x, a.y, b.z), Point(b.x, b.y, b.z), Point(a.x, b.y, b.z)};
    for (int face = 0; face < 2; ++face)
    {
        GL::glBegin(GL::GL_LINES);
        for (int k = 0; k < 4; ++k)
        {
            Vertex(c[4 * face + k]);
            // The modulo closes the face: for face 1 and k = 3 the edge runs from corner 7 back to
            // corner 4.
            Vertex(c[4 * face + (k + 1) % 4]);
        }
        GL::glEnd();
    }
    GL::glBegin(GL::GL_LINES);
    for (int k = 0; k < 4; ++k)
    {
        Vertex(c[k]);
        Vertex(c[k + 4]);
    }
    GL::glEnd();
}
} // namespace

// The matrices are the stored members, but the viewport is read from the captured context at the
// time of the call, so that context must be current first. restoreContext is declared before the
// switch and puts the caller's context back on return.
Point qnvOpenGLOutput::ProjectToWindow(const Point& world) const
{
    ScopedContextRestore restoreContext;
    SwitchToCapturedContext("ProjectToWindow");
    GL::GLint viewport[4] = {0, 0, 0, 0};
    GL::glGetIntegerv(GL::GL_VIEWPORT, viewport);
    GL::GLdouble x = 0.0, y = 0.0, z = 0.0;
    GL::CallGluProject(world.x, world.y, world.z, m_modelViewMatrix, m_projectionMatrix, viewport, &x, &y, &z);
    CheckGLError(__FILE__, __LINE__);
    return Point(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z));
}

// The inverse of ProjectToWindow. window.z has to be a depth that came from there: label corners
// take over their anchor's depth and so lie in a plane parallel to the screen.
Point qnvOpenGLOutput::UnprojectFromWindow(const Point& window) const
{
    ScopedContextRestore restoreContext;
    SwitchToCapturedContext("UnprojectFromWindow");
    GL::GLint viewport[4] = {0, 0, 0, 0};
    GL::glGetIntegerv(GL::GL_VIEWPORT, viewport);
    GL::GLdouble x = 0.0, y = 0.0, z = 0.0;
    GL::CallGluUnProject(window.x, window.y, window.z, m_modelViewMatrix, m_projectionMatrix, viewport, &x, &y,
                         &z);
    CheckGLError(__FILE__, __LINE__);
    return Point(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z));
}

// On entry b only gives a direction; its distance from a is dropped. With a at window (100, 100),
// b straight above it, farPixels 40 and nearPixels 3, b ends at (100, 140) and a at (100, 103).
// Both results start from wa, so the order of the two assignments does not matter.
void qnvOpenGLOutput::OffsetAlongScreenDirection(Point& a, float farPixels, Point& b, float nearPixels) const
{
    const Point wa = ProjectToWindow(a);
    const Point wb = ProjectToWindow(b);
    Point d = ScreenDirection(wa, wb);
    // An offset along the line of sight would leave the depth range, where
    // GL clips it: straight up instead.
    if (!InDepthRange(wa + d * farPixels) || !InDepthRange(wa + d * nearPixels))
        d = Point(0.0f, 1.0f, 0.0f);
    b = UnprojectFromWindow(wa + d * farPixels);
    a = UnprojectFromWindow(wa + d * nearPixels);
}

// Works out one shift in window pixels and gives it to the four corners, so the box keeps its
// size. In a viewport of 800 by 600 at (0, 0), a box from x = 750 to 830 gets dx = -30 and ends at
// 720 to 800.
void qnvOpenGLOutput::KeepBoxInViewport(Point& lowerLeft, Point& upperRight, Point& upperLeft, Point& lowerRight)
{
    GL::GLint viewport[4] = {0, 0, 0, 0};
    GL::glGetIntegerv(GL::GL_VIEWPORT, viewport);
    const float x = static_cast<float>(viewport[0]), y = static_cast<float>(viewport[1]);
    const float width = static_cast<float>(viewport[2]), height = static_cast<float>(viewport[3]);
    float dy = lowerLeft.y <= y ? y - lowerLeft.y : 0.0f;
    float dx = 0.0f;
    if (upperRight.x >= width)
        dx = width - upperRight.x;
    else if (lowerLeft.x <= x)
        dx = x - lowerLeft.x;
    // This overrides the shift for the lower edge: a box that is too tall for the viewport is
    // aligned at its top, where the first text line is.
    if (upperRight.y >= height)
        dy = height - upperRight.y;
    for (Point* p : {&lowerLeft, &upperRight, &upperLeft, &lowerRight})
    {
        p->x += dx;
        p->y += dy;
    }
}

// The offset gives only the direction of the label; its distance from the anchor is
// style.leaderLength in pixels, whatever the zoom.
void qnvOpenGLOutput::DrawLabel(const Point& anchor, const Point& offset, const qnvLabelStyle& style,
                                const std::wstring& text)
{
    AnnotationScope scope;
    const Point a = ProjectToWindow(anchor);
    const Point b = ProjectToWindow(anchor + offset);
    Point d = ScreenDirection(a, b);
    // Along the line of sight (an offset (0, 0, 1) under a top view) the
    // label would lie outside the depth range: it goes straight up then.
    if (!InDepthRange(a + d * style.leaderLength) || !InDepthRange(a + d * (style.markerSize * 0.5f)))
        d = Point(0.0f, 1.0f, 0.0f);
    // corner stays in window coordinates because the box is laid out in pixels, while start is
    // turned back into the world. DrawLeader takes one of each.
    const Point corner = a + d * style.leaderLength;
    const Point start = UnprojectFromWindow(a + d * (style.markerSize * 0.5f));
    // The leader ends at the corner as computed here; KeepBoxInViewport may still move the box
    // afterwards.
    DrawLeader(style, start, corner);
    std::int32_t lines = 0, longest = 0;
    qnvDrawLabelsHandler::CountLabelLines(text, lines, longest);
    const bool box = lines != 0 && longest != 0;
    // Empty text leaves just marker and leader. Three lines give a height of 3 * 13 - 5 = 34,
    // since the gap below the last line is not needed.
    if (box)
        DrawLabelBox(corner, lines * kLineHeight - 5.0f, longest * kCharWidth, style, lines, text);
    scope.SetRestoreLighting(box);
}

void qnvOpenGLOutput::DrawLeader(const qnvLabelStyle& style, const Point& start, const Point& windowEnd)
{
    CaptureViewState();
    LabelBlending(style);
    const Point end = UnprojectFromWindow(windowEnd);
    // Nearer stock hides the leader. Depth writes are off, so the marker leaves no depth that
    // would make GL_LESS reject the line starting at the same point.
    GL::glDepthFunc(GL::GL_LESS);
    GL::glDepthMask(GL::GL_FALSE);
    Colour4(style.textColor);
    GL::glPointSize(6.0f);
    GL::glBegin(GL::GL_POINTS);
    Vertex(start);
    GL::glEnd();
    GL::glPointSize(1.0f);
    GL::glLineWidth(1.0f);
    GL::glBegin(GL::GL_LINES);
    Vertex(start);
    Vertex(end);
    GL::glEnd();
}

// Draws two extension lines from the measured points and a dimension line joining their far ends.
// first + offset and second + offset only set directions; the extension lines end leaderLength
// pixels from the points.
void qnvOpenGLOutput::DrawMeasurementDistance(const Point& first, const Point& second, const Point& offset,
                                              const qnvLabelStyle& style, const std::wstring& text)
{
    AnnotationScope scope;
    Point p1 = first, p2 = second;
    Point q1 = first + offset, q2 = second + offset;
    // p1 becomes the near end, half a marker away from the measured point, and q1 the far end.
    OffsetAlongScreenDirection(p1, style.leaderLength, q1, style.markerSize * 0.5f);
    OffsetAlongScreenDirection(p2, style.leaderLength, q2, style.markerSize * 0.5f);
    Point w = ProjectToWindow(q2 + (q1 - q2) * 0.5f);
    LabelBlending(style);
    // Depth is written here, so the comparison must accept equal values for lines that start in a
    // marker already drawn.
    GL::glDepthFunc(GL::GL_LEQUAL);
    GL::glDepthMask(GL::GL_TRUE);
    Colour4(style.textColor);
    GL::glPointSize(style.markerSize);
    GL::glBegin(GL::GL_POINTS);
    Vertex(p1);
    Vertex(p2);
    GL::glEnd();
    GL::glPointSize(1.0f);
    Colour4(style.textColor);
    GL::glLineWidth(1.0f);
    GL::glBegin(GL::GL_LINES);
    Vertex(p1);
    Vertex(q1);
    Vertex(p2);
    Vertex(q2);
    Vertex(q1);
    Vertex(q2);
    GL::glEnd();
    std::int32_t lines = 0, longest = 0;
    qnvDrawLabelsHandler::CountLabelLines(text, lines, longest);
    const bool box = lines != 0 && longest != 0;
    if (box)
    {
        // w becomes the lower left corner of the box, so it moves left by half the text width: 40
        // pixels for a longest line of 10 characters.
        w.x -= longest * kCharWidth * 0.5f;
        DrawLabelBox(w, lines * kLineHeight - 5.0f, longest * kCharWidth, style, lines, text);
    }
    scope.SetRestoreLighting(box);
}

void qnvOpenGLOutput::DrawMeasurementBox(const Point& first, const Point& second, const Point& offset,
                                         float offsetPixels, const std::wstring& text)
{
    AnnotationScope scope;
    const qnvLabelStyle style;
    Point c1 = first, c2 = second;
    Point o1 = first + offset, o2 = second + offset;
    // The corners stay where they are: only the label place moves.
    Point a1 = c1, a2 = c2;
    // A near distance of 0 sends a1 through window coordinates and back to where it was, with
    // rounding. It works on copies so that the rounding does not reach the drawn corners.
    OffsetAlongScreenDirection(a1, offsetPixels, o1, 0.0f);
    OffsetAlongScreenDirection(a2, offsetPixels, o2, 0.0f);
    Point w = ProjectToWindow(o2 + (o1 - o2) * 0.5f);
    const std::uint8_t* back = style.backgroundColor;
    const std::uint8_t* fore = style.textColor;
    for (int pass = 0; pass < 2; ++pass)
    {
        // Here alpha counts as opacity, the reverse of LabelBlending.
        GL::glBlendFunc(GL::GL_SRC_ALPHA, GL::GL_ONE_MINUS_SRC_ALPHA);
        GL::glEnable(GL::GL_BLEND);
        GL::glDepthFunc(GL::GL_ALWAYS);
        // glColor3f sets alpha to 1, so the corner points are opaque although blending is on; the
        // edges use the alpha of the style.
        GL::glColor3f(back[0] / 255.0f, back[1] / 255.0f, back[2] / 255.0f);
        GL::glPointSize(4.0f);
        GL::glBegin(GL::GL_POINTS);
        Vertex(c1);
        Vertex(c2);
        GL::glEnd();
        GL::glPointSize(1.0f);
        Colour4(back);
        GL::glLineWidth(pass == 0 ? 3.0f : 1.0f);
        BoxEdges(c1, c2);
        GL::glDepthFunc(GL::GL_LESS);
        GL::glDepthMask(GL::GL_TRUE);
        if (pass == 0)
        {
            GL::glDisable(GL::GL_BLEND);
            BoxEdges(c1, c2);
            GL::glLineWidth(1.0f);
        }
    }
    if (text.empty())
    {
        GL::glDepthMask(GL::GL_TRUE);
        GL::glDepthFunc(GL::GL_LESS);
        GL::glDisable(GL::GL_BLEND);
        return;
    }
    GL::glBlendFunc(GL::GL_SRC_ALPHA, GL::GL_ONE_MINUS_SRC_ALPHA);
    GL::glEnable(GL::GL_BLEND);
    // The text is taken as one line and a semicolon does not split it. Twelve characters give 96
    // pixels: the text starts 48 left of the middle, and the frame reaches from 4 pixels left of
    // it to 100 right of it.
    const float width = static_cast<float>(text.size()) * kCharWidth;
    w.x -= width * 0.5f;
    const Point at = UnprojectFromWindow(w);
    const Point ll = UnprojectFromWindow(Point(w.x - 4.0f, w.y - 4.0f, w.z));
    const Point lr = UnprojectFromWindow(Point(w.x - 4.0f + width + 8.0f, w.y - 4.0f, w.z));
    const Point ur = UnprojectFromWindow(Point(w.x - 4.0f + width + 8.0f, w.y + 13.0f, w.z));
    const Point ul = UnprojectFromWindow(Point(w.x - 4.0f, w.y + 13.0f, w.z));
    for (int pass = 0; pass < 2; ++pass)
    {
        if (pass == 0)
            GL::glColor3f(fore[0] / 255.0f, fore[1] / 255.0f, fore[2] / 255.0f);
        else
            Colour4(back);
        // The same quad serves as outline first and as filled background second.
        GL::glPolygonMode(GL::GL_FRONT_AND_BACK, pass == 0 ? GL::GL_LINE : GL::GL_FILL);
        GL::glDepthFunc(GL::GL_ALWAYS);
        GL::glDepthMask(GL::GL_FALSE);
        GL::glBegin(GL::GL_QUADS);
        Vertex(ll);
        Vertex(lr);
        Vertex(ur);
        Vertex(ul);
        GL::glEnd();
    }
    GL::glDisable(GL::GL_BLEND);
    // The engine's GL objects: the glyph lists of the default manager may
    // belong to another context.
    ArdevalUtil::qnGLText printer(m_resourceManager, 12);
    printer.Draw(at, fore[0] / 255.0f, fore[1] / 255.0f, fore[2] / 255.0f, fore[3] / 255.0f, text);
}

// lowerLeft is in window coordinates. The margin counts on both sides: text of 80 by 21 with
// margin 4 gives a box of 88 by 29. Shadow, background and text ignore depth and write none, so
// their order alone decides what covers what.
void qnvOpenGLOutput::DrawLabelBox(const Point& lowerLeft, float height, float width, const qnvLabelStyle& style,
                                   std::int32_t lines, const std::wstring& text)
{
    const float p = style.margin;
    Point ll = lowerLeft;
    Point lr(ll.x + width + 2 * p, ll.y, ll.z);
    Point ul(ll.x, ll.y + height + 2 * p, ll.z);
    Point ur(ll.x + width + 2 * p, ll.y + height + 2 * p, ll.z);
    // Must come before the drawing calls so that the three parts share the shifted corners. The
    // second argument is the upper right corner, which the limits are tested against.
    KeepBoxInViewport(ll, ur, ul, lr);
    DrawLabelShadow(ll, lr, ur, style);
    DrawLabelBackground(style, ul, ur, lr, ll);
    DrawLabelText(ll, lines, text, style);
}

// Draws a strip s pixels wide along the right and lower edges, with a triangle closing each end.
// The strip is offset down and to the right, which makes the label appear raised.
void qnvOpenGLOutput::DrawLabelShadow(const Point& ll, const Point& lr, const Point& ur, const qnvLabelStyle& style)
{
    if (!style.shadow)
        return;
    const float s = style.shadowWidth;
    const Point lrIn = UnprojectFromWindow(lr), urOut = UnprojectFromWindow(ur), llOut = UnprojectFromWindow(ll);
    const Point llRight = UnprojectFromWindow(Point(ll.x + s, ll.y, ll.z));
    const Point llDown = UnprojectFromWindow(Point(ll.x, ll.y - s, ll.z));
    const Point lrCorner = UnprojectFromWindow(Point(lr.x + s, lr.y - s, lr.z));
    const Point urRight = UnprojectFromWindow(Point(ur.x + s, ur.y, ur.z));
    const Point urDown = UnprojectFromWindow(Point(ur.x, ur.y - s, ur.z));
    const float a = style.textColor[3] / 255.0f;
    // Alpha is a transparency, so 1 at the outer rim fades to nothing. The inner value lies
    // halfway between the text alpha and 1: an alpha of 0.2 gives 0.6, which darkens the picture
    // by 40 percent.
    const float inner = (1.0f - a) * 0.5f + a, outer = 1.0f;
    const auto at = [](const Point& p, float alpha)
    {
        // The colour is set for each vertex, so under smooth shading the alpha runs evenly from
        // the inner to the outer edge.
        GL::glColor4f(0.0f, 0.0f, 0.0f, alpha);
        Vertex(p);
    };
    GL::glBlendFunc(GL::GL_ONE_MINUS_SRC_ALPHA, GL::GL_SRC_ALPHA);
    GL::glDepthMask(GL::GL_FALSE);
    GL::glPolygonMode(GL::GL_FRONT_AND_BACK, GL::GL_FILL);
    GL::glEnable(GL::GL_BLEND);
    GL::glDepthFunc(GL::GL_ALWAYS);
    GL::glBegin(GL::GL_QUADS);
    at(lrCorner, outer);
    at(urRight, outer);
    at(urDown, inner);
    at(lrIn, inner);
    GL::glEnd();
    GL::glBegin(GL::GL_QUADS);
    at(llDown, outer);
    at(lrCorner, outer);
    at(lrIn, inner);
    at(llRight, inner);
    GL::glEnd();
    GL::glBegin(GL::GL_TRIANGLES);
    at(urDown, inner);
    at(urRight, outer);
    at(urOut, outer);
    GL::glEnd();
    GL::glBegin(GL::GL_TRIANGLES);
    at(llOut, outer);
    at(llDown, outer);
    at(llRight, inner);
    GL::glEnd();
}

void qnvOpenGLOutput::DrawLabelBackground(const qnvLabelStyle& style, const Point& upperLeft,
                                          const Point& upperRight, const Point& lowerRight, const Point& lowerLeft)
{
    const Point ul = UnprojectFromWindow(upperLeft), ur = UnprojectFromWindow(upperRight);
    const Point lr = UnprojectFromWindow(lowerRight), ll = UnprojectFromWindow(lowerLeft);
    LabelBlending(style);
    // The mode is set here because the second pass leaves GL_LINE behind.
    GL::glPolygonMode(GL::GL_FRONT_AND_BACK, GL::GL_FILL);
    GL::glDepthFunc(GL::GL_ALWAYS);
    GL::glDepthMask(GL::GL_FALSE);
    Colour4(style.backgroundColor);
    for (int pass = 0; pass < 2; ++pass)
    {
        if (pass == 1)
        {
            GL::glLineWidth(1.0f);
            GL::glPolygonMode(GL::GL_FRONT_AND_BACK, GL::GL_LINE);
            Colour4(style.textColor);
        }
        GL::glBegin(GL::GL_QUADS);
        Vertex(ul);
        Vertex(ll);
        Vertex(lr);
        Vertex(ur);
        GL::glEnd();
    }
}

void qnvOpenGLOutput::DrawLabelText(const Point& lowerLeft, std::int32_t lines, const std::wstring& text,
                                    const qnvLabelStyle& style)
{
    const float p = style.margin;
    const Point a = ProjectToWindow(UnprojectFromWindow(lowerLeft));
    // The first line is the topmost and the others go down from it. With a.y = 100, margin 4 and
    // three lines they lie at 130, 117 and 104.
    Point line(a.x + p, a.y + p + kLineHeight * static_cast<float>(lines - 1), a.z);
    Point at = UnprojectFromWindow(line);
    LabelBlending(style);
    GL::glDepthFunc(GL::GL_ALWAYS);
    GL::glDepthMask(GL::GL_FALSE);
    const std::uint8_t* c = style.textColor;
    std::size_t start = 0;
    // Splits at semicolons. Empty pieces are skipped and take no line: "a;;b" draws a, then b
    // directly below. With a trailing semicolon start equals the size, which is still valid for
    // find and gives an empty last piece.
    while (start <= text.size())
    {
        std::size_t end = text.find(L';', start);
        if (end == std::wstring::npos)
            end = text.size();
        if (end > start)
        {
            // The engine's GL objects: the glyph lists of the default
            // manager may belong to another context.
            ArdevalUtil::qnGLText printer(m_resourceManager, 12);
            printer.Draw(at, c[0] / 255.0f, c[1] / 255.0f, c[2] / 255.0f, c[3] / 255.0f,
                         text.substr(start, end - start));
            line.y -= kLineHeight;
            at = UnprojectFromWindow(line);
        }
        start = end + 1;
    }
}
} // namespace Ardeval
