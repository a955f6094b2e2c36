// The stock's texture set and the textured display lists: the mappings, the
// texture unit, lazy loading, the binds and their reports through the
// recording loader; real images loaded by SOIL into an OSMesa context; the
// passes of the textured lists and the refusal of another context's lists.
#include "GLTestSupport.h"

#include <qnArdevalCore/rendering/qnGLListsTexturedRenderer.h>
#include <qnArdevalCore/rendering/qnvWorkpieceTexture.h>

#include <qnArdevalUtil/qnGLFunctions.h>
#include <qnArdevalUtil/qnOffscreenGLContext.h>

#include <platform/PngFile.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace workpiece_texture_test
{
using namespace Ardeval;
using ArdevalUtil::qnvTriangleVertex;
using GL = ArdevalUtil::qnGLFunctions;


// Checks how a stock's texture set loads, binds and emits coordinates, and how the display-list
// renderer sorts triangles into texture passes. Most tests run on a recording GL: they clear the
// call log, do one step and compare the logged call texts. The set gets its texture names from a
// resource manager tied to one GL context, so several tests change the context to see that nothing
// is made, bound or deleted in the wrong one. Two tests write small PNG files and use real
// offscreen contexts. This helper supplies the shared scales, 2 for the projected mapping and 4 by
// 8 for the planar one, with files that are not there by default.
qnvTextureParameters Parameters(const std::string& projected = "no-such-projected.png",
                                const std::string& planar = "no-such-planar.png")
{
    return qnvTextureParameters(misc::qnstring(projected), 2.0f, 7.0f, misc::qnstring(planar), 4.0f, 8.0f);
}

// A recording GL, selected, with a resource manager.
struct Recorded
{
    // The lock is taken in the body, after the recording GL and the manager exist.
    Recorded() { lock.reset(new GL::ScopedLock()); }
    ~Recorded() { lock.reset(); }
    // Another context, selected from now on.
    void SwitchContext()
    {
        // The lock is dropped before the context changes and taken again afterwards, so that no
        // lock spans two contexts.
        lock.reset();
        gl.NewContext();
        lock.reset(new GL::ScopedLock());
    }

    gltest::RecordingGL gl;
    // Held by pointer so that it can be released and taken again within the life of the object.
    std::unique_ptr<GL::ScopedLock> lock;
    ArdevalUtil::qnGLResourceManager manager;
};

TEST(WorkpieceTexture, ProjectedMappingByDominantNormalAxis)
{
    const qnvTextureParameters p = Parameters();
    const float position[3] = {2.0f, 4.0f, 6.0f};
    struct Case
    {
        float normal[3];
        float s, t;
    };
    // Ties go to x before y and z, to y before z; both divided by the scale 2.
    for (const Case& k : {Case{{1, 1, 0}, 2, 3}, Case{{0, 1, 1}, 3, 1}, Case{{1, 0, 1}, 2, 3}, Case{{0, 0, 1}, 1, 2},
                          Case{{-0.9f, 0.1f, 0.2f}, 2, 3}, Case{{0.1f, -0.9f, 0.2f}, 3, 1},
                          Case{{0.1f, 0.2f, -0.9f}, 1, 2}})
    {
        SCOPED_TRACE(testing::Message() << k.normal[0] << ' ' << k.normal[1] << ' ' << k.normal[2]);
        float s = 0, t = 0;
        qnvWorkpieceTexture::ProjectedCoordinates(p, position, k.normal, s, t);
        EXPECT_EQ(s, k.s);
        EXPECT_EQ(t, k.t);
    }
    float s = 0, t = 0, s2 = 0, t2 = 0;
    // Differs from the first position in z alone, which the planar mapping must ignore: both give
    // 2 / 4 = 0.5 and 4 / 8 = 0.5.
    const float other[3] = {2.0f, 4.0f, -100.0f};
    qnvWorkpieceTexture::PlanarCoordinates(p, position, s, t);
    qnvWorkpieceTexture::PlanarCoordinates(p, other, s2, t2);
    EXPECT_EQ(s, 0.5f);
    EXPECT_EQ(t, 0.5f);
    EXPECT_EQ(s, s2);
    EXPECT_EQ(t, t2);
    const qnvTextureParameters copy = p;
    EXPECT_EQ(copy.secondValue, 7.0f);
}

TEST(WorkpieceTexture, UnitIsTheLastTextureUnit)
{
    {
        Recorded r;
        qnvWorkpieceTexture set(Parameters(), &r.manager);
        // All bits set means that no unit has been worked out yet. Activation then fails without a
        // GL call, and EnsureLoaded fills in the unit.
        EXPECT_EQ(set.GetTextureUnit(), 0xFFFFFFFFu);
        EXPECT_FALSE(set.ActivateTextureUnit());
        EXPECT_TRUE(r.gl.CallsOf("glActiveTexture").empty());
        EXPECT_TRUE(set.EnsureLoaded());
        // The unit is GL_TEXTURE0 (0x84C0) plus the unit count minus 1, so 0x84C3 is the last of
        // four; the call log shows it in decimal as 33987.
        EXPECT_EQ(set.GetTextureUnit(), 0x84C3u);
        EXPECT_TRUE(set.ActivateTextureUnit());
        EXPECT_EQ(r.gl.CallsOf("glActiveTexture").back(), "glActiveTexture 33987");
    }
    {
        Recorded r;
        r.gl.hidden.insert("glGetIntegerv");
        qnvWorkpieceTexture set(Parameters(), &r.manager);
        set.EnsureLoaded();
        // With glGetIntegerv hidden the count stays 0, and the same formula gives 0x84C0 + 0 - 1 =
        // 0x84BF.
        EXPECT_EQ(set.GetTextureUnit(), 0x84BFu);
    }
}

TEST(WorkpieceTexture, MissingImagesStillLoadAndAreReported)
{
    Recorded r;
    r.manager.SetErrorPolicy(1);
    gltest::DebugCapture capture;
    qnvWorkpieceTexture set(Parameters(), &r.manager);
    // A missing image does not fail the load: the set still owns two distinct names, and each
    // missing file is reported on a line of its own.
    EXPECT_TRUE(set.EnsureLoaded());
    EXPECT_TRUE(set.IsLoaded());
    EXPECT_NE(set.GetProjectedName(), 0u);
    EXPECT_NE(set.GetPlanarName(), 0u);
    EXPECT_NE(set.GetProjectedName(), set.GetPlanarName());
    EXPECT_EQ(r.manager.GetTextureCount(), 2);
    const std::vector<std::string> lines = capture.Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].rfind("Error! Cannot load texture image no-such-projected.png: ", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1].rfind("Error! Cannot load texture image no-such-planar.png: ", 0), 0u) << lines[1];

    // Nothing emitted before a bind chose a mapping.
    const float p[3] = {2, 4, 6}, n[3] = {0, 0, 1};
    // Loading makes calls of its own, so the log is cleared to show that emitting before a bind
    // adds none.
    r.gl.ClearCalls();
    set.EmitTexCoord(p, n);
    EXPECT_TRUE(r.gl.Calls().empty());
    set.BindPlanarTexture();
    // The bind is followed by two environment calls, and the whole list is compared, so an extra
    // or reordered call fails as well.
    EXPECT_EQ(r.gl.Calls(), (std::vector<std::string>{"glBindTexture 3553 " + std::to_string(set.GetPlanarName()),
                                                      "glTexEnvi 8960 8704 34160", "glTexEnvi 8960 34161 8448"}));
    r.gl.ClearCalls();
    set.EmitTexCoord(p, n);
    // The planar scales give 2 / 4 and 4 / 8, sent to the set's own unit and not to the default
    // one.
    EXPECT_EQ(r.gl.Calls(), std::vector<std::string>{"glMultiTexCoord2f 33987 0.5 0.5"});
    set.BindProjectedTexture();
    r.gl.ClearCalls();
    set.EmitTexCoord(p, n);
    // The last bind decides the mapping: the same position now gives 2 / 2 = 1 and 4 / 2 = 2, as
    // the normal points along z.
    EXPECT_EQ(r.gl.Calls(), std::vector<std::string>{"glMultiTexCoord2f 33987 1 2"});

    // Release: nothing emitted, new names next time, the unit kept.
    const std::uint32_t before = set.GetPlanarName();
    // Release empties the handles and forgets the chosen mapping, so emitting is silent again
    // although a bind was made earlier.
    set.Release();
    EXPECT_FALSE(set.IsLoaded());
    EXPECT_EQ(set.GetProjectedName(), 0u);
    EXPECT_EQ(r.manager.GetTextureCount(), 0);
    EXPECT_EQ(set.GetTextureUnit(), 0x84C3u);
    r.gl.ClearCalls();
    set.EmitTexCoord(p, n);
    EXPECT_TRUE(r.gl.Calls().empty());
    EXPECT_TRUE(set.EnsureLoaded());
    // Both names are larger than the old planar one, which shows that the reload made new textures
    // and did not bring back a released name.
    EXPECT_GT(set.GetProjectedName(), before);
    EXPECT_GT(set.GetPlanarName(), before);
    // Set back before the objects go out of scope, so that their clean-up runs under policy 0.
    r.manager.SetErrorPolicy(0);
    set.Release();
}

// The values of a fresh set: not loaded (state 0), no unit (all bits, -1),
// no mapping chosen (0) and both handles empty.
TEST(WorkpieceTextureState, ConstructionValues)
{
    Recorded r;
    qnvWorkpieceTexture set(Parameters(), &r.manager);
    EXPECT_FALSE(set.IsLoaded());
    // The same all-bits value as 0xFFFFFFFF, read as a signed number.
    EXPECT_EQ(static_cast<std::int32_t>(set.GetTextureUnit()), -1);
    EXPECT_FALSE(set.HasGenerator());
    EXPECT_EQ(set.GetProjectedName(), 0u);
    EXPECT_EQ(set.GetPlanarName(), 0u);
    EXPECT_EQ(set.GetParameters().projectedScale, 2.0f);
    EXPECT_EQ(set.GetParameters().secondValue, 7.0f);
    EXPECT_EQ(set.GetParameters().planarFile.ToStdString(), "no-such-planar.png");
}

TEST(WorkpieceTextureState, NeverFilledReleasesNothing)
{
    Recorded r;
    r.gl.ClearCalls();
    {
        qnvWorkpieceTexture set(Parameters(), &r.manager);
        set.Release();
    }
    EXPECT_TRUE(r.gl.CallsOf("glDeleteTextures").empty());
    EXPECT_EQ(r.manager.GetTextureCount(), 0);
    // An empty pending list shows that no name was put aside for later deletion either.
    EXPECT_TRUE(r.manager.GetPendingTextures().empty());
}

TEST(WorkpieceTextureState, EachNameIsReleasedOnce)
{
    Recorded r;
    r.manager.SetErrorPolicy(1);
    gltest::DebugCapture capture;
    {
        qnvWorkpieceTexture set(Parameters(), &r.manager);
        ASSERT_TRUE(set.EnsureLoaded());
        ASSERT_EQ(r.manager.GetTextureCount(), 2);
        r.gl.ClearCalls();
        set.Release();
        // One delete call for each of the two names.
        EXPECT_EQ(r.gl.CallsOf("glDeleteTextures").size(), 2u);
        EXPECT_EQ(r.manager.GetTextureCount(), 0);
        set.Release();
        EXPECT_EQ(r.gl.CallsOf("glDeleteTextures").size(), 2u) << "the emptied handles are left alone";
        // Loaded again so that the destructor has something to release; the log is then cleared to
        // count its deletes alone.
        ASSERT_TRUE(set.EnsureLoaded());
        r.gl.ClearCalls();
    }
    EXPECT_EQ(r.gl.CallsOf("glDeleteTextures").size(), 2u) << "the destructor's second release is a no-op";
    EXPECT_EQ(r.manager.GetTextureCount(), 0);
    r.manager.SetErrorPolicy(0);
}

TEST(WorkpieceTexture, ASetThatNeverLoadsBindsNothing)
{
    Recorded r;
    // The manager belongs to another context: it makes no texture here.
    r.manager.Initialise();
    r.SwitchContext();
    qnvWorkpieceTexture set(Parameters(), &r.manager);
    r.gl.ClearCalls();
    EXPECT_FALSE(set.EnsureLoaded());
    // Both binds and the emit must stay harmless on a set that failed to load, so a caller may
    // leave the result of EnsureLoaded unchecked.
    set.BindProjectedTexture();
    set.BindPlanarTexture();
    const float p[3] = {1, 2, 3}, n[3] = {0, 0, 1};
    set.EmitTexCoord(p, n);
    EXPECT_FALSE(set.IsLoaded());
    EXPECT_FALSE(set.HasGenerator());
    EXPECT_TRUE(r.gl.CallsOf("glBindTexture").empty());
    EXPECT_TRUE(r.gl.CallsOf("glTexEnvi").empty());
    EXPECT_TRUE(r.gl.CallsOf("glGenTextures").empty());
    EXPECT_TRUE(r.gl.CallsOf("glMultiTexCoord2f").empty());
    EXPECT_EQ(set.GetProjectedName(), 0u);
    EXPECT_EQ(r.manager.GetTextureCount(), 0);
}

TEST(WorkpieceTexture, EntryPointFallbacksAndReports)
{
    struct Case
    {
        std::vector<std::string> hidden;
        std::string activate, coordinate, report;
    };
    // Each row lists the hidden entry points and the names expected in the log. With the core
    // functions hidden the ARB ones take over, and with both hidden the missing function is
    // reported.
    for (const Case& k :
         {Case{{}, "glActiveTexture", "glMultiTexCoord2f", ""},
          Case{{"glActiveTexture", "glMultiTexCoord2f"}, "glActiveTextureARB", "glMultiTexCoord2fARB", ""},
          Case{{"glActiveTexture", "glActiveTextureARB", "glMultiTexCoord2f", "glMultiTexCoord2fARB"}, "", "",
               "OpenGL function glActiveTexture is not available on this platform"}})
    {
        SCOPED_TRACE(k.activate);
        Recorded r;
        for (const std::string& name : k.hidden)
            r.gl.hidden.insert(name);
        gltest::PolicyScope policy(1);
        gltest::DebugCapture capture;
        qnvWorkpieceTexture set(Parameters(), &r.manager);
        // The result is ignored here, since this test is about the entry points used afterwards.
        set.EnsureLoaded();
        set.BindProjectedTexture();
        const float p[3] = {1, 2, 3}, n[3] = {0, 0, 1};
        set.EmitTexCoord(p, n);
        if (!k.activate.empty())
        {
            // The added space tells the core name from its ARB variant: "glActiveTexture " cannot
            // be the start of a glActiveTextureARB call.
            EXPECT_FALSE(r.gl.CallsOf(k.activate + " ").empty());
            EXPECT_EQ(r.gl.CallsOf(k.coordinate + " ").size(), 1u);
        }
        else
        {
            const std::string text = capture.Text();
            // The missing functions are reported by their core names, and nothing is called in
            // their place.
            EXPECT_NE(text.find(k.report), std::string::npos) << text;
            EXPECT_NE(text.find("OpenGL function glMultiTexCoord2f is not available on this platform"),
                      std::string::npos)
                << text;
            EXPECT_TRUE(r.gl.CallsOf("glActiveTexture").empty());
            EXPECT_TRUE(r.gl.CallsOf("glMultiTexCoord2f").empty());
        }
        set.Release();
    }
}

// ---- real images in an OSMesa context --------------------------------------------

// A 4 x 4 checker of two colours, written where the test runs.
std::string WriteChecker(const std::string& name, const std::uint8_t (&a)[4], const std::uint8_t (&b)[4])
{
    std::vector<std::uint8_t> pixels;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            pixels.insert(pixels.end(), ((x + y) % 2 == 0 ? a : b), ((x + y) % 2 == 0 ? a : b) + 4);
    std::string error;
    EXPECT_TRUE(platform::WritePngFile(name, 4, 4, pixels.data(), error)) << error;
    return name;
}

TEST(WorkpieceTexture, SoilFillsTheManagersNamesInARealContext)
{
    const std::uint8_t red[4] = {255, 0, 0, 255}, white[4] = {255, 255, 255, 255}, blue[4] = {0, 0, 255, 255};
    const std::string projected = WriteChecker("texture-projected.png", red, white);
    const std::string planar = WriteChecker("texture-planar.png", blue, white);
    ArdevalUtil::qnOffscreenGLContext context(256, 256);
    ASSERT_TRUE(context.MakeCurrent());
    {
        // The scopes fix the order of clean-up: the set goes before the manager, and the manager
        // and the lock before the context is released.
        GL::ScopedLock lock;
        ArdevalUtil::qnGLResourceManager manager;
        manager.SetErrorPolicy(2);
        {
            qnvWorkpieceTexture set(Parameters(projected, planar), &manager);
            ASSERT_TRUE(set.EnsureLoaded());
            EXPECT_EQ(manager.GetTextureCount(), 2);
            // GL reports a generated name as a texture once it has been bound, so this shows more
            // than that a name was reserved.
            EXPECT_EQ(GL::GL_TRUE, GL::glIsTexture(set.GetProjectedName()));
            EXPECT_EQ(GL::GL_TRUE, GL::glIsTexture(set.GetPlanarName()));
            GL::GLint units = 0;
            GL::glGetIntegerv(GL::GL_MAX_TEXTURE_UNITS, &units);
            EXPECT_EQ(set.GetTextureUnit(), GL::GL_TEXTURE0 + std::uint32_t(units) - 1u);
            // Copied before Release, which sets the set's own names to 0 and would leave nothing
            // to ask GL about.
            const std::uint32_t names[2] = {set.GetProjectedName(), set.GetPlanarName()};
            set.Release();
            // Flushes deletions that are still waiting, so that the glIsTexture checks below see
            // the final state.
            manager.DeletePendingObjects();
            EXPECT_EQ(manager.GetTextureCount(), 0);
            for (std::uint32_t name : names)
                EXPECT_EQ(GL::GL_FALSE, GL::glIsTexture(name));
        }
        EXPECT_EQ(GL::GL_NO_ERROR, GL::glGetError());
    }
    context.Release();
    std::remove(projected.c_str());
    std::remove(planar.c_str());
}

TEST(WorkpieceTexture, AnInvalidManagerMakesNoTexture)
{
    const std::uint8_t red[4] = {255, 0, 0, 255}, white[4] = {255, 255, 255, 255};
    // The image exists and can be read, so a failed load must come from the manager and not from
    // the file.
    const std::string image = WriteChecker("texture-invalid.png", red, white);
    ArdevalUtil::qnOffscreenGLContext first(64, 64), second(64, 64);
    ArdevalUtil::qnGLResourceManager manager;
    ASSERT_TRUE(first.MakeCurrent());
    {
        GL::ScopedLock lock;
        // Ties the manager to the first context; the set below is used while the second one is
        // current.
        manager.Initialise();
    }
    ASSERT_TRUE(second.MakeCurrent());
    {
        GL::ScopedLock lock;
        qnvWorkpieceTexture set(Parameters(image, image), &manager);
        // Repeated, because a failed attempt must not leave a state that makes a later one succeed
        // or create a name.
        for (int round = 0; round < 3; ++round)
            EXPECT_FALSE(set.EnsureLoaded());
        set.BindProjectedTexture();
        EXPECT_EQ(manager.GetTextureCount(), 0);
        // The second context has made no textures of its own, so a stray one would be expected
        // among the low names.
        for (std::uint32_t name = 1; name <= 100; ++name)
            EXPECT_EQ(GL::GL_FALSE, GL::glIsTexture(name)) << name;
    }
    second.Release();
    first.Release();
    std::remove(image.c_str());
}

// ---- textured display lists --------------------------------------------------------

const std::uint32_t kTextureColor = 0xFF7FC8E3u;   // (227, 200, 127)
const std::uint32_t kUntexturedColor = 0xFF3333FFu; // (255, 51, 51)

// Red is in the lowest byte: 0xFF7FC8E3 gives 0xE3 = 227, 0xC8 = 200, 0x7F = 127 and alpha 255,
// each divided by 255.
void Colour(std::uint32_t packed, float (&rgba)[4])
{
    for (int c = 0; c < 4; ++c)
        rgba[c] = float((packed >> (8 * c)) & 0xFFu) / 255.0f;
}

qnvTriangleVertex Vertex(float x, float y, std::uint32_t colour, float nz = 1.0f)
{
    qnvTriangleVertex v{};
    Colour(colour, v.color);
    v.position[0] = x;
    v.position[1] = y;
    v.position[2] = 0.0f;
    v.normal[2] = nz;
    // The x part completes a unit normal: nz = 0.998 gives sqrt(1 - 0.996004), about 0.063. For 1
    // and -1 it is set to exactly 0.
    v.normal[0] = nz == 1.0f || nz == -1.0f ? 0.0f : std::sqrt(1.0f - nz * nz);
    return v;
}

// The triangle k: three vertices at x = 10k, 10k + 1, 10k.
std::vector<qnvTriangleVertex> Triangle(int k, std::uint32_t colour, float nz = 1.0f)
{
    // The triangle's number is coded into its x position, which lets Blocks tell from a logged
    // vertex which triangle was drawn.
    const float x = 10.0f * float(k);
    return {Vertex(x, 0, colour, nz), Vertex(x + 1, 0, colour, nz), Vertex(x, 1, colour, nz)};
}

// Each glBegin ... glEnd block of the calls: the texture bound before it (0
// none) and the triangles drawn (by their first vertex's x / 10).
struct Block
{
    // The texture name as decimal text, taken from the last word of the bind call, or "none" if no
    // bind came before the block.
    std::string texture;
    std::vector<int> triangles;
    bool texCoords = false;
};

std::vector<Block> Blocks(const std::vector<std::string>& calls)
{
    std::vector<Block> blocks;
    // Kept from block to block, as a GL binding stays in force until the next bind.
    std::string bound = "none";
    int vertex = 0;
    for (const std::string& call : calls)
    {
        if (call.rfind("glBindTexture", 0) == 0)
            bound = call.substr(call.rfind(' ') + 1);
        else if (call.rfind("glBegin", 0) == 0)
        {
            blocks.push_back(Block{bound, {}, false});
            // The count restarts with each block, so every third vertex from its start is the
            // first one of a triangle.
            vertex = 0;
        }
        else if (call.rfind("glMultiTexCoord2f", 0) == 0 && !blocks.empty())
            blocks.back().texCoords = true;
        else if (call.rfind("glVertex3fv", 0) == 0 && !blocks.empty())
        {
            if (vertex++ % 3 == 0)
            {
                // Skips the 12 characters of "glVertex3fv " to reach x. Adding 0.5 before the cut
                // rounds to the nearest number, so 19.9999 still gives triangle 2.
                std::istringstream in(call.substr(12));
                float x = 0;
                in >> x;
                blocks.back().triangles.push_back(int(x / 10.0f + 0.5f));
            }
        }
    }
    return blocks;
}

struct Lists
{
    // The set keeps to the manager inside r, so r must be declared before it; members are built in
    // order of declaration.
    Lists() : textures(Parameters(), &r.manager)
    {
        renderer.SetResourceManager(&r.manager);
        textures.EnsureLoaded();
        projected = std::to_string(textures.GetProjectedName());
        planar = std::to_string(textures.GetPlanarName());
        // Drops the calls made by loading, so that the log starts with the drawing under test.
        r.gl.ClearCalls();
    }
    // Lists and textures are released here while r still holds its lock; the members are destroyed
    // after this body.
    ~Lists()
    {
        renderer.Clear();
        textures.Release();
    }
    void Draw(const std::vector<qnvTriangleVertex>& vertices, std::int32_t group = 1)
    {
        // Clearing first makes the log hold the calls of this one draw.
        r.gl.ClearCalls();
        renderer.SetTriangles(group, vertices.data(), vertices.size(), false, nullptr, 0, nullptr);
    }

    Recorded r;
    qnvWorkpieceTexture textures;
    qnGLListsTexturedRenderer renderer;
    std::string projected, planar;
};

std::vector<qnvTriangleVertex> Join(const std::vector<std::vector<qnvTriangleVertex>>& parts)
{
    std::vector<qnvTriangleVertex> all;
    for (const auto& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

TEST(TexturedLists, WithoutATextureSetTheListIsThePlainOne)
{
    Recorded r;
    ArdevalUtil::qnGLListsRenderer plain;
    qnGLListsTexturedRenderer textured;
    plain.SetResourceManager(&r.manager);
    textured.SetResourceManager(&r.manager);
    const std::vector<qnvTriangleVertex> v = Join({Triangle(0, kTextureColor), Triangle(1, kUntexturedColor)});
    // The second triangle comes first, so a renderer that ignored the indices would give a
    // different order of calls.
    const std::uint32_t indices[] = {3, 4, 5, 0, 1, 2};
    r.gl.ClearCalls();
    plain.SetTriangles(1, v.data(), v.size(), true, indices, 6, nullptr);
    std::vector<std::string> expected = r.gl.Calls();
    r.gl.ClearCalls();
    textured.SetTriangles(1, v.data(), v.size(), true, indices, 6, nullptr);
    std::vector<std::string> got = r.gl.Calls();
    // Asserted before the indexed comparison, so that a shorter log cannot be read past its end.
    ASSERT_EQ(expected.size(), got.size());
    // Only the list names differ.
    EXPECT_EQ(expected[0], got[0]);
    // Starts at 2 because call 1 carries the list name, which differs between the two renderers.
    for (std::size_t k = 2; k < got.size(); ++k)
        EXPECT_EQ(expected[k], got[k]);
    // Three calls open the list, each of the six vertices takes three, and two close it: 3 + 18 +
    // 2 = 23.
    EXPECT_EQ(got.size(), 3u + 6u * 3u + 2u);
    plain.Clear();
    textured.Clear();
}

TEST(TexturedLists, AnEmptyGroupReleasesItsList)
{
    Lists l;
    l.renderer.SetTexturing(&l.textures, kTextureColor, kUntexturedColor, false);
    l.Draw(Triangle(0, kTextureColor), 4);
    ASSERT_NE(l.renderer.FindGroup(4), nullptr);
    const std::uint32_t name = l.renderer.FindGroup(4)->list.GetName();
    EXPECT_NE(name, 0u);
    // Hidden on purpose: releasing the list must also make the group visible again, which could
    // not be seen if it were visible already.
    l.renderer.SetGroupVisibility(4, false);
    l.Draw({}, 4);
    EXPECT_EQ(l.renderer.FindGroup(4)->list.GetName(), 0u);
    EXPECT_TRUE(l.renderer.FindGroup(4)->visible);
    EXPECT_EQ(l.r.gl.Calls(), std::vector<std::string>{"glDeleteLists " + std::to_string(name) + " 1"});
    // A group without a list stays as it is.
    l.renderer.SetGroupVisibility(4, false);
    l.Draw({}, 4);
    EXPECT_FALSE(l.renderer.FindGroup(4)->visible);
    EXPECT_TRUE(l.r.gl.Calls().empty());
}

TEST(TexturedLists, PassesByColourAndFlatness)
{
    Lists l;
    l.renderer.SetTexturing(&l.textures, kTextureColor, kUntexturedColor, false);
    std::vector<qnvTriangleVertex> mixed = Triangle(2, kTextureColor);
    // One vertex of another colour is enough to keep the triangle out of the planar pass, which
    // needs the texture colour at all three.
    mixed[1] = Vertex(21, 0, kUntexturedColor);
    std::vector<qnvTriangleVertex> steep = Triangle(3, kTextureColor);
    // One slightly tilted vertex normal, 0.998, makes the triangle count as not flat and sends it
    // to the projected pass.
    steep[2] = Vertex(30, 1, kTextureColor, 0.998f);
    const std::vector<qnvTriangleVertex> v =
        Join({Triangle(0, kTextureColor), Triangle(1, 0xFF000000u), mixed, steep, Triangle(4, kTextureColor, -1.0f)});
    // Switch off: every triangle textured.
    l.Draw(v);
    std::vector<std::string> calls = l.r.gl.Calls();
    std::vector<Block> blocks = Blocks(calls);
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0].texture, l.projected);
    // Triangle 1 has another colour, 2 a mixed one and 3 a tilted normal. Triangles 0 and 4 are
    // left for the planar pass, as a normal of -1 is as flat as 1.
    EXPECT_EQ(blocks[0].triangles, (std::vector<int>{1, 2, 3}));
    EXPECT_TRUE(blocks[0].texCoords);
    EXPECT_EQ(blocks[1].texture, l.planar);
    EXPECT_EQ(blocks[1].triangles, (std::vector<int>{0, 4}));
    EXPECT_EQ(calls[2], "glActiveTexture 33987");
    // It takes the same number, 3553, as glBindTexture does, so texturing is off again before the
    // list ends and does not reach what is drawn next.
    EXPECT_EQ(calls[calls.size() - 2], "glDisable 3553");
    EXPECT_EQ(calls.back(), "glEndList");
    EXPECT_TRUE(l.r.gl.CallsOf("glColor4fv").size() == 1u) << "the texture colour once, no vertex colour";

    // Switch on: the triangle with one vertex in the untextured colour is plain.
    l.renderer.SetTexturing(&l.textures, kTextureColor, kUntexturedColor, true);
    l.Draw(v);
    calls = l.r.gl.Calls();
    blocks = Blocks(calls);
    ASSERT_EQ(blocks.size(), 3u);
    // The test for the untextured colour comes before the texture passes: triangle 2 leaves the
    // projected pass and is drawn first, without coordinates.
    EXPECT_EQ(blocks[0].triangles, (std::vector<int>{2}));
    EXPECT_FALSE(blocks[0].texCoords);
    EXPECT_EQ(blocks[1].texture, l.projected);
    EXPECT_EQ(blocks[1].triangles, (std::vector<int>{1, 3}));
    EXPECT_EQ(blocks[2].texture, l.planar);
    EXPECT_EQ(blocks[2].triangles, (std::vector<int>{0, 4}));
    float untextured[4];
    Colour(kUntexturedColor, untextured);
    std::ostringstream plainColour;
    // 255 / 255 and 51 / 255 are printed as 1 and 0.2, so the expected text is "glColor4fv 1 0.2
    // 0.2 1".
    plainColour << "glColor4fv " << untextured[0] << ' ' << untextured[1] << ' ' << untextured[2] << " 1";
    EXPECT_EQ(l.r.gl.CallsOf("glColor4fv").front(), plainColour.str());
}

TEST(TexturedLists, ColoursCompareByRgbExactly)
{
    Lists l;
    l.renderer.SetTexturing(&l.textures, kTextureColor, kUntexturedColor, false);
    std::vector<qnvTriangleVertex> alpha = Triangle(0, kTextureColor);
    // A different alpha must not matter: this triangle still goes to the planar pass.
    alpha[0].color[3] = 0.25f;
    std::vector<qnvTriangleVertex> red = Triangle(1, kTextureColor);
    // The change is about half of one 8-bit step (1 / 255 is about 0.0039), yet it is enough to
    // make the colour a different one.
    red[1].color[0] += 0.002f;
    l.Draw(Join({alpha, red}));
    const std::vector<Block> blocks = Blocks(l.r.gl.Calls());
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0].triangles, std::vector<int>{1});
    EXPECT_EQ(blocks[1].triangles, std::vector<int>{0});
}

TEST(TexturedLists, OnlyWholeTrianglesAreDrawn)
{
    Lists l;
    l.renderer.SetTexturing(&l.textures, kTextureColor, kUntexturedColor, true);
    const std::vector<qnvTriangleVertex> v =
        Join({Triangle(0, kUntexturedColor), Triangle(1, 0xFF000000u), Triangle(2, kTextureColor)});
    // Seven indices make two triangles and one index left over, which must be dropped; triangle 2
    // is therefore not drawn at all.
    const std::uint32_t indices[7] = {0, 1, 2, 3, 4, 5, 6};
    l.r.gl.ClearCalls();
    l.renderer.SetTriangles(1, v.data(), v.size(), true, indices, 7, nullptr);
    std::vector<Block> blocks = Blocks(l.r.gl.Calls());
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0].triangles, std::vector<int>{0});
    EXPECT_EQ(blocks[1].triangles, std::vector<int>{1});
    // Two whole triangles of three vertices each; the seventh index would have made it 7.
    EXPECT_EQ(l.r.gl.CallsOf("glVertex3fv").size(), 6u);
    // Not indexed, six vertices: (0, 1, 2) and (3, 4, 5).
    l.renderer.SetTexturing(&l.textures, kTextureColor, kUntexturedColor, false);
    l.r.gl.ClearCalls();
    // Indexing is off, so the index array and its count of 3 must be ignored and the six vertices
    // drawn in order. With the switch off too, both triangles share the projected pass.
    l.renderer.SetTriangles(2, v.data(), 6, false, indices, 3, nullptr);
    blocks = Blocks(l.r.gl.Calls());
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].triangles, (std::vector<int>{0, 1}));
}

TEST(TexturedLists, AnotherContextsListIsNeitherOpenedNorCalled)
{
    // Kind 0 draws triangles with a texture set, kind 1 triangles without one and kind 2 lines, so
    // each way of building a list meets the foreign context.
    for (int kind = 0; kind < 3; ++kind)
    {
        SCOPED_TRACE(kind);
        Lists l;
        if (kind == 0)
            l.renderer.SetTexturing(&l.textures, kTextureColor, kUntexturedColor, true);
        const std::vector<qnvTriangleVertex> v = Triangle(0, kTextureColor);
        ArdevalUtil::qnvLineVertex line[2] = {};
        if (kind < 2)
            l.Draw(v, 3);
        else
            l.renderer.SetLines(3, line, 2, false, nullptr, 0);
        ArdevalUtil::qnGLListGroup* group = l.renderer.FindGroup(3);
        ASSERT_NE(group, nullptr);
        // The list is first built in its own context, so the refusal below is due to the switch
        // and not to a missing list.
        const std::uint32_t name = group->list.GetName();
        ASSERT_NE(name, 0u);
        // Another context whose list of the same name lives on.
        l.r.SwitchContext();
        l.r.manager.SetErrorPolicy(1);
        gltest::DebugCapture capture;
        l.r.gl.ClearCalls();
        if (kind < 2)
            l.Draw(v, 3);
        else
            l.renderer.SetLines(3, line, 2, false, nullptr, 0);
        // No list may be opened under this name, as that would overwrite the other list with the
        // same number; the geometry is sent directly instead.
        EXPECT_TRUE(l.r.gl.CallsOf("glNewList").empty());
        EXPECT_TRUE(l.r.gl.CallsOf("glEndList").empty());
        EXPECT_FALSE(l.r.gl.CallsOf("glVertex3fv").empty()) << "drawn at once";
        EXPECT_NE(capture.Text().find("Error! Cannot compile invalid qnGLList"), std::string::npos);
        l.r.gl.ClearCalls();
        // Calling the old handle is refused and reported too, so the other context's list is not
        // drawn by mistake.
        group->list.Call();
        EXPECT_TRUE(l.r.gl.CallsOf("glCallList").empty());
        EXPECT_NE(capture.Text().find("Error! Cannot call invalid qnGLList"), std::string::npos);
        l.r.manager.SetErrorPolicy(0);
        // The handles are the first context's: dropped without a delete here.
        group->list.Drop();
        l.textures.Release();
    }
}
} // namespace workpiece_texture_test
