#pragma once
// Short texts drawn into the GL scene at a 3D position (labels, debug texts).
// Glyphs come from an embedded 8 x 13 fixed font, one display list per
// character made with glBitmap: the characters 32 to 127 as one range of 96
// lists, every character from 128 up as a list of its own (holding the
// glyph of '?'). The lists belong to a context, so they are kept per
// resource manager in a process-wide registry shared by every text object
// of that manager, and live until its last text object goes.
//
// Draw is silent about its own failures apart from one debug line: no
// current context ("OpenGL context does not exist  - return silent ", even
// for an empty text), or a list that cannot be made ("Cannot build font -
// return silent "; the failed lists are dropped so that the next draw tries
// again). Reports of the GL layer follow their error policy.
//
// The registry is guarded by one mutex; text objects may be made and
// destroyed on any thread, Draw runs where the context is current.
#include <cadcam/qnTPoint.h>

#include <cstdint>
#include <string>

namespace ArdevalUtil
{
class qnGLResourceManager;

class qnGLText
{
public:
    // A null manager takes the process-wide default one.
    qnGLText(qnGLResourceManager* manager, const std::int32_t& fontSize);
    ~qnGLText();
    qnGLText(const qnGLText&) = delete;
    qnGLText& operator=(const qnGLText&) = delete;

    // The lists already made keep their glyphs.
    void SetFontSize(const std::int32_t& size);
    std::int32_t GetFontSize() const { return m_fontSize; }
    qnGLResourceManager* GetResourceManager() const { return m_manager; }

    // The text's lower left corner (its baseline) at the position's raster
    // position; a position GL refuses as raster position (outside the view)
    // is reached by a bitmap move from the window corner.
    void Draw(cadcam::qnTPoint3d<float> position, float red, float green, float blue, float alpha,
              const std::wstring& text);

    // The registry entry of a manager: its text objects, the first list of
    // its ASCII range (0 before the first draw) and its glyph lists from 128 up.
    static std::int32_t GetUsers(const qnGLResourceManager* manager);
    static std::uint32_t GetAsciiFirst(const qnGLResourceManager* manager);
    static std::size_t GetGlyphListCount(const qnGLResourceManager* manager);

private:
    // The font is the embedded one at every size: only the size is kept.
    void MakeFont();
    bool BuildGlyphLists(const std::wstring& text, bool& allAscii);
    void CallGlyphLists(const std::wstring& text, bool allAscii);

    qnGLResourceManager* m_manager;
    std::int32_t m_fontSize;
};
} // namespace ArdevalUtil
