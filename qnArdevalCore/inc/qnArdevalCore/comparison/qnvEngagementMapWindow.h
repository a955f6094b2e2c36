#pragma once
// The engagement of the last simulated move as a picture: a height map
// (engaged angle against height above the tool tip) and a radial map
// (engaged angle on rings around the tool axis), with the precision, the
// removed volume and the move length as text. There is no window on this
// platform: the picture is painted into an ARGB canvas of its own and, on
// every update, written as "EngagementMap.png" into the log folder. One
// instance per process serves the engine (GetInstance); tests may make
// their own. Engine thread only.
#include <qnArdevalCore/comparison/qnvEngagementHandling.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Ardeval
{
class qnvEngagementMapWindow
{
public:
    using IntervalList = qnvEngagementHandling::IntervalList;

    static constexpr int kDefaultWidth = 640;
    static constexpr int kDefaultHeight = 480;
    static constexpr const char* kFileName = "EngagementMap.png";
    static constexpr std::uint32_t kWhite = 0xFFFFFFFFu;
    static constexpr std::uint32_t kBlack = 0xFF000000u;
    static constexpr std::uint32_t kTextColor = 0xFF404040u;
    static constexpr std::uint32_t kRed = 0xFFFF0000u;
    static constexpr std::uint32_t kBlue = 0xFF0000FFu;

    // What the picture shows of the engagement handling.
    struct Values
    {
        float precision = 0.0f;
        float moveLength = 0.0f;
        float tipRadius = 0.0f;
        float profileHeight = 0.0f;
    };

    // ARGB pixels, rows top first; drawing outside is clipped.
    class Canvas
    {
    public:
        Canvas(int width, int height);
        int GetWidth() const { return m_width; }
        int GetHeight() const { return m_height; }
        std::uint32_t At(int x, int y) const { return m_pixels[std::size_t(y) * std::size_t(m_width) + std::size_t(x)]; }
        void Fill(std::uint32_t argb);
        // A line with round caps; width 1 is one pixel wide.
        void Line(float x0, float y0, float x1, float y1, std::uint32_t argb, float width = 1.0f);
        // Columns [x0, x1), rows [y0, y1).
        void FillRect(int x0, int y0, int x1, int y1, std::uint32_t argb);
        // Degrees clockwise on screen from +x; a polyline of at most 1 degree a segment.
        void Arc(float cx, float cy, float radius, float startDegrees, float sweepDegrees, std::uint32_t argb,
                 float width);
        // In the 8 x 13 glyphs, top-left corner at (x, y); lines split at '\n'.
        void Text(int x, int y, const std::string& text, std::uint32_t argb);
        // Bytes R, G, B, A per pixel.
        std::vector<std::uint8_t> ToRgba() const;

    private:
        void Plot(int x, int y, std::uint32_t argb);
        void Disc(float x, float y, float radius, std::uint32_t argb);
        int m_width;
        int m_height;
        std::vector<std::uint32_t> m_pixels;
    };

    static qnvEngagementMapWindow& GetInstance();

    // Makes the canvas (640 x 480); the owner is not used. True when it exists.
    bool Create(void* owner);
    bool IsCreated() const { return m_canvas != nullptr; }
    // Stores the values, clears the debug group "engagementMaps", paints and
    // writes the picture; a failed write is logged once per file name. True.
    bool Update(float volume, const std::vector<IntervalList>& heights, const std::vector<IntervalList>& radii,
                const qnvEngagementHandling& handling);
    bool Update(float volume, const std::vector<IntervalList>& heights, const std::vector<IntervalList>& radii,
                const Values& values);
    // Clears the debug group "engagementMaps"; writes nothing.
    void Hide();
    void Destroy();

    // The stored values painted into a canvas of any size.
    void Paint(Canvas& canvas) const;
    const Canvas* GetCanvas() const { return m_canvas.get(); }
    // The file the last update wrote (or tried to).
    const std::string& GetLastPath() const { return m_lastPath; }

private:
    void PaintHeightMap(Canvas& canvas, int x0, int y0, int w, int h) const;
    void PaintRadialMap(Canvas& canvas, int x0, int y0, int w, int h) const;

    std::unique_ptr<Canvas> m_canvas;
    float m_volume = 0.0f;
    std::vector<IntervalList> m_heights;
    std::vector<IntervalList> m_radii;
    Values m_values;
    std::string m_lastPath;
};
} // namespace Ardeval
