/*
 * Loads two workpiece textures, a projected and a planar one, on demand and emits fixed-function
 * texture coordinates for them. Binding a texture loads both if necessary and selects the matching
 * generator, which EmitTexCoord then calls for each vertex. Both textures share one texture unit
 * and one parameter set. The calls need a current OpenGL context.
 */
#include <qnArdevalCore/rendering/qnvWorkpieceTexture.h>

#include <qnArdevalUtil/qnGLFunctions.h>

#include <SOIL/SOIL.h>

#include <cmath>
#include <string>

namespace Ardeval
{
namespace
{
using GL = ArdevalUtil::qnGLFunctions;

const char* const kCannotBind = "Error! Cannot bind invalid qnGL2DTexture";
// SOIL_FLAG_TEXTURE_REPEATS | SOIL_FLAG_INVERT_Y.
constexpr unsigned kLoadFlags = 20;
} // namespace

qnvWorkpieceTexture::qnvWorkpieceTexture(const qnvTextureParameters& parameters,
                                         ArdevalUtil::qnGLResourceManager* manager)
    : m_parameters(parameters), m_manager(manager)
{
}

qnvWorkpieceTexture::~qnvWorkpieceTexture()
{
    Release();
    m_projected.Release();
    m_planar.Release();
}

bool qnvWorkpieceTexture::EnsureLoaded()
{
    // The unit has to be chosen before loading, because LoadTexture refuses to work without one.
    // Success is remembered; after a failure the next call tries again.
    if (!m_loaded && ChooseTextureUnit() && LoadTextures())
        m_loaded = true;
    return m_loaded;
}

bool qnvWorkpieceTexture::ChooseTextureUnit()
{
    GL::GLint units = 0;
    GL::glGetIntegerv(GL::GL_MAX_TEXTURE_UNITS, &units);
    // Takes the last fixed-function unit: with 8 units this is GL_TEXTURE0 + 7.
    m_unit = static_cast<std::uint32_t>(units) + (GL::GL_TEXTURE0 - 1u);
    return ActivateTextureUnit();
}

bool qnvWorkpieceTexture::ActivateTextureUnit()
{
    // The value 0xFFFFFFFF stands for no unit chosen.
    if (m_unit == 0xFFFFFFFFu)
        return false;
    GL::glActiveTexture(m_unit);
    return true;
}

bool qnvWorkpieceTexture::LoadTextures()
{
    // A texture that already has a name is skipped, so a retry after a partial failure creates
    // just the missing one.
    if (m_projected.GetName() == 0 && !LoadTexture(m_projected, m_parameters.projectedFile))
        return false;
    if (m_planar.GetName() == 0 && !LoadTexture(m_planar, m_parameters.planarFile))
        return false;
    return m_projected.GetName() != 0 && m_planar.GetName() != 0;
}

bool qnvWorkpieceTexture::LoadTexture(ArdevalUtil::qnGL2DTexture& texture, const misc::qnstring& file)
{
    if (m_unit == 0xFFFFFFFFu)
        return false;
    if (texture.GetName() == 0)
    {
        // A handle left with the name 0 by an earlier failed attempt starts again.
        if (texture.GetManager() != nullptr)
            texture.Drop();
        if (m_manager == nullptr)
            return false;
        texture.Initialise(m_manager);
        texture.SetName(m_manager->CreateTexture());
    }
    // No name means the manager could make none for this context: SOIL,
    // handed the name 0, would make a texture no manager counts.
    if (texture.GetName() == 0)
        return false;
    ActivateTextureUnit();
    // An invalid handle is reported in either case, but the load is given up here just for a
    // handle of another context.
    if (!texture.IsValid())
    {
        texture.ReportError(kCannotBind);
        if (texture.BelongsToOtherContext())
            return false;
    }
    GL::glBindTexture(GL::GL_TEXTURE_2D, texture.GetName());
    const std::string narrow = misc::WideToAnsi(file);
    // Given an existing name, SOIL loads the image into that texture instead of generating a new
    // one. A result of 0 leads to an error report; the return value depends on the handle alone.
    const unsigned result = SOIL_load_OGL_texture(narrow.c_str(), SOIL_LOAD_AUTO, texture.GetName(), kLoadFlags);
    if (result == 0)
    {
        const misc::qnstring text = misc::qnstring(L"Error! Cannot load texture image ") + file + L": " +
                                    misc::qnstring(SOIL_last_result());
        texture.GetManager()->GetErrorHandler().Report(text, 0);
    }
    return texture.GetName() != 0 && texture.IsValid();
}

void qnvWorkpieceTexture::Bind(ArdevalUtil::qnGL2DTexture& texture, Generator generator)
{
    if (!EnsureLoaded())
        return;
    if (!texture.IsValid())
    {
        texture.ReportError(kCannotBind);
        // Its name is another texture of this context.
        if (texture.BelongsToOtherContext())
            return;
    }
    // The binding and the environment settings apply to the active texture unit. Once the textures
    // are loaded, EnsureLoaded no longer activates m_unit, so it must be active when this is
    // reached.
    GL::glBindTexture(GL::GL_TEXTURE_2D, texture.GetName());
    // Set after the checks, so an early return leaves the previous generator in use.
    m_generator = generator;
    GL::glTexEnvi(GL::GL_TEXTURE_ENV, GL::GL_TEXTURE_ENV_MODE, static_cast<GL::GLint>(GL::GL_COMBINE));
    // Modulation multiplies the texture with the incoming colour, so the vertex colour still shows
    // through.
    GL::glTexEnvi(GL::GL_TEXTURE_ENV, GL::GL_COMBINE_RGB, static_cast<GL::GLint>(GL::GL_MODULATE));
}

void qnvWorkpieceTexture::BindProjectedTexture()
{
    Bind(m_projected, &EmitProjected);
}

void qnvWorkpieceTexture::BindPlanarTexture()
{
    Bind(m_planar, &EmitPlanar);
}

// Emits nothing until a texture has been bound, and again nothing after Release.
void qnvWorkpieceTexture::EmitTexCoord(const float (&position)[3], const float (&normal)[3]) const
{
    if (m_generator != nullptr)
        m_generator(*this, position, normal);
}

// Projects along the axis in which the normal is largest, so the image is not stretched on steep
// faces. For normal (0.2, -0.9, 0.3), position (4, 5, 6) and scale 2, y dominates, giving s = 6 /
// 2 = 3 and t = 4 / 2 = 2. On a tie x goes before y and y before z. The scale must not be zero.
void qnvWorkpieceTexture::ProjectedCoordinates(const qnvTextureParameters& p, const float (&position)[3],
                                               const float (&normal)[3], float& s, float& t)
{
    const float a = std::fabs(normal[0]), b = std::fabs(normal[1]), c = std::fabs(normal[2]);
    if (a >= b && a >= c)
    {
        s = position[1];
        t = position[2];
    }
    else if (a < b && b >= c)
    {
        s = position[2];
        t = position[0];
    }
    else
    {
        s = position[0];
        t = position[1];
    }
    s /= p.projectedScale;
    t /= p.projectedScale;
}

// Looks straight down z, so points above one another share a coordinate. With planarSizeX of 100,
// x = 25 gives s = 0.25. Neither size may be zero.
void qnvWorkpieceTexture::PlanarCoordinates(const qnvTextureParameters& p, const float (&position)[3], float& s,
                                            float& t)
{
    s = position[0] / p.planarSizeX;
    t = position[1] / p.planarSizeY;
}

void qnvWorkpieceTexture::EmitProjected(const qnvWorkpieceTexture& set, const float (&position)[3],
                                        const float (&normal)[3])
{
    float s = 0.0f, t = 0.0f;
    ProjectedCoordinates(set.m_parameters, position, normal, s, t);
    // The call names its unit, so the coordinate reaches m_unit whichever unit is active.
    GL::glMultiTexCoord2f(set.m_unit, s, t);
}

// The normal is not needed, but the parameter stays so that the function fits the Generator type.
void qnvWorkpieceTexture::EmitPlanar(const qnvWorkpieceTexture& set, const float (&position)[3], const float (&)[3])
{
    float s = 0.0f, t = 0.0f;
    PlanarCoordinates(set.m_parameters, position, s, t);
    GL::glMultiTexCoord2f(set.m_unit, s, t);
}

void qnvWorkpieceTexture::Release()
{
    m_projected.Release();
    m_planar.Release();
    // Clearing the flag makes the next bind load the textures again, and clearing the generator
    // stops coordinates being emitted for textures that are gone.
    m_loaded = false;
    m_generator = nullptr;
}
} // namespace Ardeval
