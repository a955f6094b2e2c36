#pragma once
// The one point-matching debug window of the process. It shows one record of
// the last recorded matching at a time: a 2-D page of the face (its border
// with the boundary points, the crossing tool strips, the pairing of the
// points) and the same record as a 3-D overlay in the debug-draw groups
// ("pointMatching", 0) and ("pointMatching", 1).
//
// There is no window on this platform: every shown page (Show, and every page
// change) is painted into a 1024 x 1024 ARGB canvas and written as
// "PointMatching.png" into the log folder, replacing the page before; Hide
// clears the overlay and leaves the file. Keys and mouse buttons are the
// operations OnKeyDown and OnButtonDown; a move that finds no page beeps,
// which here only counts. Any thread: every public operation takes one lock.
#include <qnArdevalCore/rendering/qnvPointMatchingRecord.h>

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace Ardeval
{
class qnvPointMatchingWindow
{
public:
    static constexpr int kClientSize = 1024;
    static constexpr const char* kFileName = "PointMatching.png";

    static constexpr std::uint32_t kWhite = 0xFFFFFFFFu;
    static constexpr std::uint32_t kBoundaryOdd = 0xFFFCFCFCu;
    static constexpr std::uint32_t kBoundaryEven = 0xFFE8E8E8u;
    static constexpr std::uint32_t kConnection = 0xFFC0D0D0u;
    static constexpr std::uint32_t kTextColor = 0xFF404040u;
    // ARGB, alpha in the top byte; the n-th distinct group id of a record takes entry n mod 12.
    static const std::uint32_t kPalette[12];

    enum class Key
    {
        Left,
        Right,
        Escape,
        Digit,
        Other
    };
    enum class Button
    {
        Left,
        Right
    };

    // ARGB pixels, rows top first, white when made. Drawing is unsmoothed:
    // a pixel belongs to a shape when its centre does, and a shape with
    // alpha below 255 blends every pixel once.
    class Canvas
    {
    public:
        struct Point
        {
            float x, y;
        };
        Canvas(int width, int height);
        int GetWidth() const { return m_width; }
        int GetHeight() const { return m_height; }
        std::uint32_t At(int x, int y) const
        {
            return m_pixels[std::size_t(y) * std::size_t(m_width) + std::size_t(x)];
        }
        void Fill(std::uint32_t argb);
        // A pen: width, colour, round or flat caps at both ends, and a dash
        // pattern in multiples of the width (empty for a solid line).
        struct Pen
        {
            float width = 1.0f;
            std::uint32_t argb = 0xFF000000u;
            bool roundCaps = false;
            std::vector<float> dashes;
        };
        // The dash pattern runs on from one segment of the polyline to the next.
        void Polyline(const std::vector<Point>& points, const Pen& pen);
        void Line(Point a, Point b, const Pen& pen) { Polyline({a, b}, pen); }
        void FillTriangle(Point a, Point b, Point c, std::uint32_t argb);
        void FillCircle(Point centre, float radius, std::uint32_t argb);
        // A ring of the pen's width centred on the radius.
        void Circle(Point centre, float radius, const Pen& pen);
        // In the 8 x 13 glyphs, lines 15 pixels apart; (x, y) is the top
        // left of the block, or with bottom its bottom left.
        void Text(int x, int y, const std::string& text, std::uint32_t argb, bool bottom = false);
        // Centred on (x, y) horizontally and vertically.
        void CentredText(float x, float y, const std::string& text, std::uint32_t argb);
        // Bytes R, G, B, A per pixel.
        std::vector<std::uint8_t> ToRgba() const;

    private:
        // One shape: every pixel inside blends once.
        template <typename Inside>
        void Cover(float x0, float y0, float x1, float y1, std::uint32_t argb, Inside&& inside);
        void Blend(std::size_t index, std::uint32_t argb);
        void Capsules(const std::vector<std::pair<Point, Point>>& pieces, float width, bool round,
                      std::uint32_t argb);
        int m_width;
        int m_height;
        std::vector<std::uint32_t> m_pixels;
        // The shape number that last covered each pixel.
        std::vector<std::uint32_t> m_stamp;
        std::uint32_t m_shape = 0;
    };

    static qnvPointMatchingWindow& GetInstance();
    qnvPointMatchingWindow() = default;
    qnvPointMatchingWindow(const qnvPointMatchingWindow&) = delete;
    qnvPointMatchingWindow& operator=(const qnvPointMatchingWindow&) = delete;

    // Makes no window: page and minimum pairs 0, open; true. The owner is not used.
    bool Open(const void* owner);
    bool IsOpen() const;
    // Count 0 hides and answers 0. Otherwise copies the records, goes to the
    // first page with the filter off, draws the overlay and writes the page;
    // 1, or 0 when the file could not be written (logged with "ShowDebugMessages").
    int Show(const qnvPointMatchingRecord* records, std::size_t count);
    // When shown: clears the overlay and hides.
    void Hide();
    // Draws the overlay and writes the current page again.
    void Refresh();
    void UpdateDebugDrawing();
    void ClearDebugDrawing();
    // The current page into a canvas of any size.
    void Paint(Canvas& canvas) const;

    // Only while shown. Left and Right page back and forth, Escape hides, a digit ('0' to '9')
    // sets the minimum number of point pairs that a page must show.
    void OnKeyDown(Key key, char digit = '0');
    // Left is the next page, right the previous one, wrapping when unfiltered.
    void OnButtonDown(Button button);

    bool IsVisible() const;
    std::vector<qnvPointMatchingRecord> GetRecords() const;
    int GetCurrentPage() const;
    int GetMinimumPairs() const;
    std::uint64_t GetBeepCount() const;
    // The file the last page went to (or was meant to).
    std::string GetLastPath() const;

private:
    // Unlocked forms of the public operations.
    void HideLocked();
    bool RefreshLocked();
    void UpdateDebugDrawingLocked();
    bool WritePage();
    void PaintLocked(Canvas& canvas) const;
    bool Qualifies(int page) const;
    // The nearest qualifying page from `from` in steps of `step`; -1 for none.
    int Search(int from, int step) const;
    void StepPage(int step, bool wrap);
    void SetMinimumPairs(int digit);
    void Beep() { ++m_beeps; }

    mutable std::mutex m_mutex;
    bool m_open = false;
    bool m_visible = false;
    std::vector<qnvPointMatchingRecord> m_records;
    int m_page = 0;
    // 2 or more filters the paging.
    int m_minimumPairs = 0;
    std::uint64_t m_beeps = 0;
    std::string m_lastPath;
};
} // namespace Ardeval
