/*
 * Draws strings at a 3D point with bitmap glyphs compiled into GL display lists. Text objects with
 * the same resource manager share their lists: a registry keyed by manager holds them with a user
 * count, and the destructor of the last user removes the entry. Draw lets BuildGlyphLists compile
 * what the string still lacks, then sets the raster position and runs the lists through
 * CallGlyphLists. One mutex guards the registry; Draw holds it across both helpers, which do not
 * lock and must not be called without it.
 */
#include <qnArdevalUtil/qnGLText.h>

#include <qnArdevalUtil/qnArdevalRendering.h>
#include <qnArdevalUtil/qnGLFunctions.h>
#include <qnArdevalUtil/qnGLListsRenderer.h>
#include <qnArdevalUtil/qnGLResourceManager.h>
#include <qnArdevalUtil/qnGLTextFont.h>
#include <qnArdevalUtil/qnvLogStream.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <set>
#include <vector>

namespace ArdevalUtil
{
namespace
{
using GL = qnGLFunctions;

constexpr GL::GLenum kListBit = 0x20000;
constexpr GL::GLenum kRasterPositionValid = 0x0B08;

// Not copyable, because the destructor releases the lists. The ascii member is one block of 96
// consecutive lists for codes 32 to 127; glyphs has one list for each code from 128 up that has
// been drawn.
struct FontLists
{
    std::map<std::uint32_t, qnGLList> glyphs;
    qnGLListArray ascii;
    std::int32_t users = 0;

    FontLists() = default;
    FontLists(const FontLists&) = delete;
    FontLists& operator=(const FontLists&) = delete;
    ~FontLists()
    {
        ascii.Release();
        for (auto& glyph : glyphs)
            glyph.second.Release();
    }
};

std::mutex& TextMutex()
{
    static std::mutex m;
    return m;
}

std::map<const qnGLResourceManager*, FontLists>& FontRegistry()
{
    static std::map<const qnGLResourceManager*, FontLists> registry;
    return registry;
}

qnGLResourceManager& DefaultResourceManager()
{
    static qnGLResourceManager manager;
    return manager;
}

const FontLists* Find(const qnGLResourceManager* manager)
{
    const auto found = FontRegistry().find(manager);
    return found != FontRegistry().end() ? &found->second : nullptr;
}

// Compiles the glyph into the list with byte-aligned rows.
void CompileGlyph(std::uint32_t list, std::uint32_t character)
{
    // The font table starts at the space character, so the index is the code minus 32. A code
    // outside 32 to 127 is shown as a question mark: 233 becomes 63 and picks entry 31.
    const std::uint32_t shown = character >= 32 && character < 128 ? character : std::uint32_t('?');
    // glBitmap unpacks the rows while the list is compiled, so the alignment matters here and not
    // when the list is called. The caller's value is put back afterwards.
    GL::GLint alignment = 4;
    GL::glGetIntegerv(GL::GL_UNPACK_ALIGNMENT, &alignment);
    GL::glPixelStorei(GL::GL_UNPACK_ALIGNMENT, 1);
    GL::glNewList(list, GL::GL_COMPILE);
    GL::glBitmap(kGlyphWidth, kGlyphHeight, 0.0f, static_cast<float>(kGlyphBaseline), static_cast<float>(kGlyphWidth),
                 0.0f, kFixedFont8x13[shown - 32]);
    GL::glEndList();
    GL::glPixelStorei(GL::GL_UNPACK_ALIGNMENT, alignment);
}

void DebugLine(int line, const wchar_t* text)
{
    WriteUtilDebugLine(__FILE__, line, text, L"");
}
} // namespace

qnGLText::qnGLText(qnGLResourceManager* manager, const std::int32_t& fontSize)
    : m_manager(manager != nullptr ? manager : &DefaultResourceManager()), m_fontSize(fontSize)
{
    {
        const std::lock_guard<std::mutex> lock(TextMutex());
        ++FontRegistry()[m_manager].users;
    }
    MakeFont();
}

qnGLText::~qnGLText()
{
    const std::lock_guard<std::mutex> lock(TextMutex());
    const auto found = FontRegistry().find(m_manager);
    if (found != FontRegistry().end() && --found->second.users <= 0)
        FontRegistry().erase(found);
}

void qnGLText::SetFontSize(const std::int32_t& size)
{
    m_fontSize = size;
    MakeFont();
}

void qnGLText::MakeFont() {}

// Collects the codes that have no list yet; the set folds repeats into one. The ASCII block is
// built even for a string without ASCII, because CallGlyphLists falls back on its first list.
bool qnGLText::BuildGlyphLists(const std::wstring& text, bool& allAscii)
{
    allAscii = true;
    FontLists& entry = FontRegistry()[m_manager];
    std::set<std::uint32_t> missing;
    for (const wchar_t c : text)
    {
        const std::uint32_t code = static_cast<std::uint32_t>(c);
        if (code < 128)
            continue;
        allAscii = false;
        if (entry.glyphs.find(code) == entry.glyphs.end())
            missing.insert(code);
    }
    if (missing.empty() && entry.ascii.GetFirst() != 0)
        return true;
    if (entry.ascii.GetFirst() == 0)
    {
        // After a failed CreateListArray the block is already tied to its manager while its first
        // name is still 0, so a retry must not initialise it again.
        if (entry.ascii.GetManager() == nullptr)
            entry.ascii.Initialise(m_manager);
        const std::uint32_t first = m_manager->CreateListArray(96);
        if (first == 0)
            return false;
        entry.ascii.Set(first, 96);
        for (std::uint32_t k = 0; k < 96; ++k)
            CompileGlyph(first + k, 32 + k);
    }
    for (const std::uint32_t code : missing)
    {
        qnGLList& list = entry.glyphs[code];
        list.Prepare(m_manager);
        if (list.GetName() == 0)
        {
            // The empty entry is taken out again, otherwise the next draw would find the code and
            // treat it as compiled.
            list.Drop();
            entry.glyphs.erase(code);
            return false;
        }
        CompileGlyph(list.GetName(), code);
    }
    return true;
}

void qnGLText::CallGlyphLists(const std::wstring& text, bool allAscii)
{
    FontLists& entry = FontRegistry()[m_manager];
    const std::uint32_t first = entry.ascii.GetFirst();
    if (allAscii)
    {
        // The push and pop keep the changed list base from leaking into the caller's state.
        GL::glPushAttrib(kListBit);
        std::vector<signed char> bytes;
        bytes.reserve(text.size());
        for (const wchar_t c : text)
        {
            // The letter A is 65, so its offset is 33, and the list at first + 33 was compiled
            // from code 32 + 33. Offsets of 0 to 95 fit the signed bytes announced by GL_BYTE.
            const signed char k = static_cast<signed char>(static_cast<std::uint8_t>(c & 0xFF) - 32);
            bytes.push_back(std::clamp<signed char>(k, 0, 95));
        }
        entry.ascii.SetListBase();
        GL::glCallLists(static_cast<GL::GLsizei>(bytes.size()), GL::GL_BYTE, bytes.data());
        GL::glPopAttrib();
        return;
    }
    for (const wchar_t c : text)
    {
        const std::uint32_t code = static_cast<std::uint32_t>(c);
        if (code >= 128)
        {
            const auto glyph = entry.glyphs.find(code);
            if (glyph != entry.glyphs.end())
                glyph->second.Call();
            else
                GL::glCallList(first);
            continue;
        }
        const std::uint32_t k = code - 32u <= 95u ? code - 32u : 95u;
        GL::glCallList(first + k);
    }
}

void qnGLText::Draw(cadcam::qnTPoint3d<float> position, float red, float green, float blue, float alpha,
                    const std::wstring& text)
{
    if (!GL::HasCurrentContext())
    {
        DebugLine(__LINE__, L"OpenGL context does not exist  - return silent ");
        return;
    }
    if (text.empty())
        return;
    const std::lock_guard<std::mutex> lock(TextMutex());
    bool allAscii = true;
    if (!BuildGlyphLists(text, allAscii))
    {
        DebugLine(__LINE__, L"Cannot build font - return silent ");
        return;
    }
    // The colour has to come before the raster position: GL latches the current colour with that
    // position, and bitmaps are drawn in the latched colour.
    GL::glColor4f(red, green, blue, alpha);
    GL::glRasterPos3f(position.x, position.y, position.z);
    GL::GLboolean valid = GL::GL_FALSE;
    GL::glGetBooleanv(kRasterPositionValid, &valid);
    // A clipped point makes the raster position invalid, and GL would then drop the whole string,
    // even a part that reaches into view. So a valid position near the window corner is set first,
    // and an empty bitmap shifts it: for window x of -20 the shift is -21 from 1. Such a shift may
    // leave the window without making the position invalid.
    if (!valid)
    {
        cadcam::qnTPoint3d<float> window, corner;
        ProjectToWindow(position, window);
        UnProjectFromWindow(cadcam::qnTPoint3d<float>(1.0f, 1.0f, window.z), corner);
        GL::glRasterPos3f(corner.x, corner.y, corner.z);
        GL::glBitmap(0, 0, 0.0f, 0.0f, window.x - 1.0f, window.y - 1.0f, nullptr);
    }
    CallGlyphLists(text, allAscii);
    GL::glRasterPos3f(0.0f, 0.0f, 0.0f);
}

std::int32_t qnGLText::GetUsers(const qnGLResourceManager* manager)
{
    const std::lock_guard<std::mutex> lock(TextMutex());
    const FontLists* entry = Find(manager);
    return entry != nullptr ? entry->users : 0;
}

std::uint32_t qnGLText::GetAsciiFirst(const qnGLResourceManager* manager)
{
    const std::lock_guard<std::mutex> lock(TextMutex());
    const FontLists* entry = Find(manager);
    return entry != nullptr ? entry->ascii.GetFirst() : 0u;
}

std::size_t qnGLText::GetGlyphListCount(const qnGLResourceManager* manager)
{
    const std::lock_guard<std::mutex> lock(TextMutex());
    const FontLists* entry = Find(manager);
    return entry != nullptr ? entry->glyphs.size() : 0u;
}
} // namespace ArdevalUtil
