// Immediate-mode drawing of one debug-draw group through the entry points of
// the current OpenGL context. A missing entry point is reported once per
// drawing and its calls are skipped; the rest of the drawing goes on.
#include <qnArdevalCore/diagnostics/qnvDebugDrawGroup.h>
#include <qnArdevalCore/diagnostics/qnvGLLoader.h>

#include <string>

namespace Ardeval
{
namespace
{
constexpr unsigned kPoints = 0x0000, kLines = 0x0001, kTriangles = 0x0004;
constexpr unsigned kFrontAndBack = 0x0408, kAmbientAndDiffuse = 0x1602;
constexpr unsigned kLighting = 0x0B50, kColorMaterial = 0x0B57, kCullFace = 0x0B44, kBlend = 0x0BE2;
constexpr unsigned kSrcAlpha = 0x0302, kOneMinusSrcAlpha = 0x0303;
constexpr unsigned kAllAttribBits = 0xFFFFF;

template <class Fn> Fn Load(const char* name)
{
    const Fn fn = reinterpret_cast<Fn>(qnvGLLoader::Current().LoadAddress(name));
    if (fn == nullptr)
        qnvGLLoader::Report(std::string("OpenGL function ") + name + " is not available on this platform", 0);
    return fn;
}

struct GL
{
    using Uint = void (*)(unsigned);
    using UintUint = void (*)(unsigned, unsigned);
    using Floats = void (*)(const float*);
    using Float = void (*)(float);
    using Void = void (*)();

    Uint pushAttrib = Load<Uint>("glPushAttrib");
    UintUint colorMaterial = Load<UintUint>("glColorMaterial");
    Uint enable = Load<Uint>("glEnable");
    Uint disable = Load<Uint>("glDisable");
    Uint begin = Load<Uint>("glBegin");
    Void end = Load<Void>("glEnd");
    Floats color4fv = Load<Floats>("glColor4fv");
    Floats normal3fv = Load<Floats>("glNormal3fv");
    Floats vertex3fv = Load<Floats>("glVertex3fv");
    UintUint blendFunc = Load<UintUint>("glBlendFunc");
    Float lineWidth = Load<Float>("glLineWidth");
    Float pointSize = Load<Float>("glPointSize");
    Void popAttrib = Load<Void>("glPopAttrib");

    template <class Fn, class... A> static void Call(Fn fn, A... a)
    {
        if (fn != nullptr)
            fn(a...);
    }
};

const float* Data(const cadcam::qnTPoint3d<float>& p)
{
    return &p.x;
}

void DrawTriangles(const GL& gl, const std::vector<DebugDrawTriangle>& triangles, bool opaque)
{
    GL::Call(gl.begin, kTriangles);
    for (const DebugDrawTriangle& t : triangles)
    {
        if ((t.color[3] == 1.0f) != opaque)
            continue;
        GL::Call(gl.color4fv, t.color.data());
        for (int k = 0; k < 3; ++k)
        {
            GL::Call(gl.normal3fv, Data(t.normals[k]));
            GL::Call(gl.vertex3fv, Data(t.vertices[k]));
        }
    }
    GL::Call(gl.end);
}
} // namespace

void DrawDebugDrawGroup(const qnvDebugDrawGroup& group)
{
    static_assert(sizeof(cadcam::qnTPoint3d<float>) == 3 * sizeof(float),
                  "points are handed to GL as arrays");
    const GL gl;
    GL::Call(gl.pushAttrib, kAllAttribBits);
    GL::Call(gl.colorMaterial, kFrontAndBack, kAmbientAndDiffuse);
    GL::Call(gl.enable, kLighting);
    GL::Call(gl.enable, kColorMaterial);
    GL::Call(gl.disable, kCullFace);

    DrawTriangles(gl, group.Triangles(), true);
    GL::Call(gl.disable, kLighting);
    bool translucent = false;
    for (const DebugDrawTriangle& t : group.Triangles())
        translucent = translucent || t.color[3] != 1.0f;
    if (translucent)
    {
        GL::Call(gl.enable, kBlend);
        GL::Call(gl.blendFunc, kSrcAlpha, kOneMinusSrcAlpha);
        DrawTriangles(gl, group.Triangles(), false);
        GL::Call(gl.disable, kBlend);
    }

    GL::Call(gl.begin, kLines);
    float width = -1.0f;
    for (const DebugDrawLine& l : group.Lines())
    {
        if (l.width != width)
        {
            GL::Call(gl.end);
            GL::Call(gl.lineWidth, l.width);
            GL::Call(gl.begin, kLines);
            width = l.width;
        }
        GL::Call(gl.color4fv, l.color.data());
        GL::Call(gl.vertex3fv, Data(l.first));
        GL::Call(gl.vertex3fv, Data(l.second));
    }
    GL::Call(gl.end);

    // Texts wait for the GL text object; the labels stay in the group.

    float size = -1.0f;
    for (const DebugDrawPoint& p : group.Points())
    {
        if (p.size != size)
        {
            if (size != -1.0f)
                GL::Call(gl.end);
            GL::Call(gl.pointSize, p.size);
            GL::Call(gl.begin, kPoints);
            size = p.size;
        }
        GL::Call(gl.color4fv, p.color.data());
        GL::Call(gl.vertex3fv, Data(p.position));
    }
    if (!group.Points().empty())
        GL::Call(gl.end);
    GL::Call(gl.popAttrib);
}
} // namespace Ardeval
