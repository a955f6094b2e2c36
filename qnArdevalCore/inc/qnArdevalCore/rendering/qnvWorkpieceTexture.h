#pragma once
// The stock's two image textures: the projected texture, mapped by the
// dominant axis of the vertex normal (the two position coordinates across
// it, over the projected scale; ties go to x, then y), and the planar one,
// mapped from x and y over the planar sizes. Both modulate the current
// colour. The images are read by SOIL straight into texture names of the
// given resource manager, on the last fixed-function texture unit.
//
// Loading is lazy (EnsureLoaded and both binds) and retried on every call
// while it fails. A manager that cannot make a name for the current context
// (invalid, or another context's) loads nothing and binds nothing; an image
// that cannot be read is reported ("Error! Cannot load texture image <file>:
// <SOIL's text>") through the manager's error handler and leaves its name
// without an image, the set still loaded. A texture whose manager belongs to
// another context is never bound. EmitTexCoord emits nothing until a bind
// has chosen a mapping. Release gives both names back and forgets the
// mapping; the unit stays chosen. All GL calls go through the checked entry
// points of the current context.
#include <qnArdevalUtil/qnGL2DTexture.h>

#include <misc/qnstring.h>

#include <cstdint>

namespace Ardeval
{
struct qnvTextureParameters
{
    qnvTextureParameters(const misc::qnstring& projectedFile, float projectedScale, float secondValue,
                         const misc::qnstring& planarFile, float planarSizeX, float planarSizeY)
        : projectedScale(projectedScale), secondValue(secondValue), planarSizeX(planarSizeX),
          planarSizeY(planarSizeY), projectedFile(projectedFile), planarFile(planarFile)
    {
    }

    float projectedScale;
    // Kept and copied; the drawing does not read it.
    float secondValue;
    float planarSizeX;
    float planarSizeY;
    misc::qnstring projectedFile;
    misc::qnstring planarFile;
};

class qnvWorkpieceTexture
{
public:
    qnvWorkpieceTexture(const qnvTextureParameters& parameters, ArdevalUtil::qnGLResourceManager* manager);
    ~qnvWorkpieceTexture();
    qnvWorkpieceTexture(const qnvWorkpieceTexture&) = delete;
    qnvWorkpieceTexture& operator=(const qnvWorkpieceTexture&) = delete;

    bool EnsureLoaded();
    // glActiveTexture(unit) once a unit is chosen; whether one is.
    bool ActivateTextureUnit();
    void BindProjectedTexture();
    void BindPlanarTexture();
    void EmitTexCoord(const float (&position)[3], const float (&normal)[3]) const;
    void Release();

    // The mappings, without GL.
    static void ProjectedCoordinates(const qnvTextureParameters& p, const float (&position)[3],
                                     const float (&normal)[3], float& s, float& t);
    static void PlanarCoordinates(const qnvTextureParameters& p, const float (&position)[3], float& s, float& t);

    const qnvTextureParameters& GetParameters() const { return m_parameters; }
    bool IsLoaded() const { return m_loaded; }
    // All bits set while no unit is chosen.
    std::uint32_t GetTextureUnit() const { return m_unit; }
    std::uint32_t GetProjectedName() const { return m_projected.GetName(); }
    std::uint32_t GetPlanarName() const { return m_planar.GetName(); }
    bool HasGenerator() const { return m_generator != nullptr; }

private:
    using Generator = void (*)(const qnvWorkpieceTexture&, const float (&)[3], const float (&)[3]);
    static void EmitProjected(const qnvWorkpieceTexture& set, const float (&position)[3], const float (&normal)[3]);
    static void EmitPlanar(const qnvWorkpieceTexture& set, const float (&position)[3], const float (&normal)[3]);

    bool ChooseTextureUnit();
    bool LoadTextures();
    bool LoadTexture(ArdevalUtil::qnGL2DTexture& texture, const misc::qnstring& file);
    void Bind(ArdevalUtil::qnGL2DTexture& texture, Generator generator);

    qnvTextureParameters m_parameters;
    bool m_loaded = false;
    ArdevalUtil::qnGL2DTexture m_planar;
    ArdevalUtil::qnGL2DTexture m_projected;
    std::uint32_t m_unit = 0xFFFFFFFFu;
    Generator m_generator = nullptr;
    ArdevalUtil::qnGLResourceManager* m_manager;
};
} // namespace Ardeval
