/*
 * Supplies type aliases and compile-time constants, with no state and no functions. The constants'
 * struct derives from the types' struct, so a class deriving from the former sees both without
 * qualification. The values are fixed by OpenGL and go to the driver as they are, so none may be
 * renumbered. A GL header included first would turn a declaration such as GL_TRUE = 1 into 1 = 1,
 * which does not compile; included later, its macros also break qualified uses such as
 * qnGLDefines::GL_TRUE.
 */
#pragma once
// The GL type names (qnGLTypes) and constants (qnGLDefines) of the OpenGL
// layer, as members of two empty structs that qnGLFunctions derives from, so
// that every GL-drawing class sees them without including a system GL
// header. The constants carry the names of their GL counterparts: include
// this header before any system GL header in a source that uses both, since
// those define the same names as macros.
#include <cstddef>

namespace ArdevalUtil
{
// The widths must match what the GL entry points expect. GLsizeiptr and GLintptr follow the
// pointer size, so buffer sizes and offsets are not cut to 32 bits in a 64-bit build, whereas
// GLsizei stays a signed int.
struct qnGLTypes
{
    using GLenum = unsigned int;
    using GLboolean = unsigned char;
    using GLbitfield = unsigned int;
    using GLvoid = void;
    using GLbyte = signed char;
    using GLshort = short;
    using GLint = int;
    using GLubyte = unsigned char;
    using GLushort = unsigned short;
    using GLuint = unsigned int;
    using GLsizei = int;
    using GLfloat = float;
    using GLclampf = float;
    using GLdouble = double;
    using GLclampd = double;
    using GLsizeiptr = std::ptrdiff_t;
    using GLintptr = std::ptrdiff_t;
};

// A number has meaning only together with the parameter it is passed to: 0 is GL_FALSE,
// GL_NO_ERROR, GL_POINTS and GL_ZERO alike, and 0x4000 is both GL_COLOR_BUFFER_BIT and GL_LIGHT0.
struct qnGLDefines : qnGLTypes
{
    // Booleans and errors.
    static constexpr GLboolean GL_FALSE = 0;
    static constexpr GLboolean GL_TRUE = 1;
    static constexpr GLenum GL_NO_ERROR = 0;
    static constexpr GLenum GL_INVALID_ENUM = 0x0500;
    static constexpr GLenum GL_INVALID_VALUE = 0x0501;
    static constexpr GLenum GL_INVALID_OPERATION = 0x0502;
    // GL's stack errors 0x0503 and 0x0504 lie in the gap before this value, so comparing with
    // GL_NO_ERROR catches more than matching the named errors.
    static constexpr GLenum GL_OUT_OF_MEMORY = 0x0505;

    // Primitives.
    static constexpr GLenum GL_POINTS = 0x0000;
    static constexpr GLenum GL_LINES = 0x0001;
    static constexpr GLenum GL_LINE_LOOP = 0x0002;
    static constexpr GLenum GL_LINE_STRIP = 0x0003;
    static constexpr GLenum GL_TRIANGLES = 0x0004;
    // A strip shares vertices: six of them give four triangles, where GL_TRIANGLES gives two.
    static constexpr GLenum GL_TRIANGLE_STRIP = 0x0005;
    static constexpr GLenum GL_TRIANGLE_FAN = 0x0006;
    static constexpr GLenum GL_QUADS = 0x0007;

    // Data types.
    static constexpr GLenum GL_BYTE = 0x1400;
    static constexpr GLenum GL_UNSIGNED_BYTE = 0x1401;
    static constexpr GLenum GL_SHORT = 0x1402;
    static constexpr GLenum GL_UNSIGNED_SHORT = 0x1403;
    static constexpr GLenum GL_INT = 0x1404;
    static constexpr GLenum GL_UNSIGNED_INT = 0x1405;
    static constexpr GLenum GL_FLOAT = 0x1406;
    static constexpr GLenum GL_DOUBLE = 0x140A;

    // Strings.
    static constexpr GLenum GL_VENDOR = 0x1F00;
    static constexpr GLenum GL_RENDERER = 0x1F01;
    static constexpr GLenum GL_VERSION = 0x1F02;
    // The string is a space-separated list; compare whole words, since one extension name can be
    // the beginning of another.
    static constexpr GLenum GL_EXTENSIONS = 0x1F03;

    // Buffers to clear and attribute groups.
    static constexpr GLbitfield GL_DEPTH_BUFFER_BIT = 0x00000100;
    static constexpr GLbitfield GL_STENCIL_BUFFER_BIT = 0x00000400;
    // Clear masks combine with OR: colour and depth together are 0x4100. Passed to glPushAttrib,
    // the same bit saves colour-buffer state, not pixels.
    static constexpr GLbitfield GL_COLOR_BUFFER_BIT = 0x00004000;
    static constexpr GLbitfield GL_CURRENT_BIT = 0x00000001;
    static constexpr GLbitfield GL_LIGHTING_BIT = 0x00000040;
    static constexpr GLbitfield GL_ENABLE_BIT = 0x00002000;
    // Covers server attributes; client array state has a separate stack.
    static constexpr GLbitfield GL_ALL_ATTRIB_BITS = 0x000FFFFF;

    // Capabilities.
    static constexpr GLenum GL_CULL_FACE = 0x0B44;
    static constexpr GLenum GL_LIGHTING = 0x0B50;
    // Light i is GL_LIGHT0 + i, so the third is 0x4002; clip planes count up from GL_CLIP_PLANE0
    // likewise.
    static constexpr GLenum GL_LIGHT0 = 0x4000;
    static constexpr GLenum GL_COLOR_MATERIAL = 0x0B57;
    static constexpr GLenum GL_DEPTH_TEST = 0x0B71;
    static constexpr GLenum GL_DEPTH_WRITEMASK = 0x0B72;
    static constexpr GLenum GL_ATTRIB_STACK_DEPTH = 0x0BB0;
    static constexpr GLenum GL_STENCIL_TEST = 0x0B90;
    // Needed when the modelview matrix scales, since lighting expects unit normals.
    static constexpr GLenum GL_NORMALIZE = 0x0BA1;
    static constexpr GLenum GL_BLEND = 0x0BE2;
    static constexpr GLenum GL_TEXTURE_2D = 0x0DE1;
    static constexpr GLenum GL_TEXTURE_GEN_S = 0x0C60;
    static constexpr GLenum GL_TEXTURE_GEN_T = 0x0C61;
    static constexpr GLenum GL_POLYGON_OFFSET_FILL = 0x8037;
    static constexpr GLenum GL_CLIP_PLANE0 = 0x3000;

    // Client arrays and buffer objects.
    static constexpr GLenum GL_VERTEX_ARRAY = 0x8074;
    static constexpr GLenum GL_NORMAL_ARRAY = 0x8075;
    static constexpr GLenum GL_COLOR_ARRAY = 0x8076;
    // The array pointer calls record the buffer bound here at that moment, so bind before setting
    // them; their pointer argument is then a byte offset.
    static constexpr GLenum GL_ARRAY_BUFFER = 0x8892;
    static constexpr GLenum GL_ELEMENT_ARRAY_BUFFER = 0x8893;
    static constexpr GLenum GL_ARRAY_BUFFER_BINDING = 0x8894;
    static constexpr GLenum GL_ELEMENT_ARRAY_BUFFER_BINDING = 0x8895;
    static constexpr GLenum GL_STREAM_DRAW = 0x88E0;
    static constexpr GLenum GL_STATIC_DRAW = 0x88E4;
    static constexpr GLenum GL_DYNAMIC_DRAW = 0x88E8;

    // Display lists.
    static constexpr GLenum GL_COMPILE = 0x1300;
    static constexpr GLenum GL_COMPILE_AND_EXECUTE = 0x1301;

    // Matrices and the viewport.
    static constexpr GLenum GL_MATRIX_MODE = 0x0BA0;
    static constexpr GLenum GL_MODELVIEW = 0x1700;
    static constexpr GLenum GL_PROJECTION = 0x1701;
    static constexpr GLenum GL_TEXTURE = 0x1702;
    static constexpr GLenum GL_VIEWPORT = 0x0BA2;
    // Read back column by column: the translation is in elements 12, 13 and 14.
    static constexpr GLenum GL_MODELVIEW_MATRIX = 0x0BA6;
    static constexpr GLenum GL_PROJECTION_MATRIX = 0x0BA7;

    // Faces, polygon modes, shading and materials.
    static constexpr GLenum GL_FRONT = 0x0404;
    static constexpr GLenum GL_BACK = 0x0405;
    static constexpr GLenum GL_FRONT_AND_BACK = 0x0408;
    static constexpr GLenum GL_POINT = 0x1B00;
    // A polygon mode, not the primitive GL_LINES (0x0001); the two are not interchangeable.
    static constexpr GLenum GL_LINE = 0x1B01;
    static constexpr GLenum GL_FILL = 0x1B02;
    static constexpr GLenum GL_FLAT = 0x1D00;
    static constexpr GLenum GL_SMOOTH = 0x1D01;
    static constexpr GLenum GL_AMBIENT = 0x1200;
    static constexpr GLenum GL_DIFFUSE = 0x1201;
    static constexpr GLenum GL_SPECULAR = 0x1202;
    static constexpr GLenum GL_POSITION = 0x1203;
    static constexpr GLenum GL_EMISSION = 0x1600;
    static constexpr GLenum GL_SHININESS = 0x1601;
    static constexpr GLenum GL_AMBIENT_AND_DIFFUSE = 0x1602;
    static constexpr GLenum GL_LIGHT_MODEL_TWO_SIDE = 0x0B52;

    // Blending, depth and stencil.
    static constexpr GLenum GL_ZERO = 0;
    static constexpr GLenum GL_ONE = 1;
    static constexpr GLenum GL_SRC_ALPHA = 0x0302;
    // With GL_SRC_ALPHA as source factor, alpha 0.25 gives 0.25 of the new colour plus 0.75 of the
    // old, so drawing order matters.
    static constexpr GLenum GL_ONE_MINUS_SRC_ALPHA = 0x0303;
    static constexpr GLenum GL_NEVER = 0x0200;
    static constexpr GLenum GL_LESS = 0x0201;
    static constexpr GLenum GL_EQUAL = 0x0202;
    // Lets a second pass at equal depth through, which GL_LESS rejects.
    static constexpr GLenum GL_LEQUAL = 0x0203;
    static constexpr GLenum GL_GREATER = 0x0204;
    static constexpr GLenum GL_NOTEQUAL = 0x0205;
    static constexpr GLenum GL_GEQUAL = 0x0206;
    static constexpr GLenum GL_ALWAYS = 0x0207;
    static constexpr GLenum GL_KEEP = 0x1E00;
    static constexpr GLenum GL_REPLACE = 0x1E01;
    static constexpr GLenum GL_INCR = 0x1E02;
    static constexpr GLenum GL_DECR = 0x1E03;

    // Pixels and textures.
    static constexpr GLenum GL_UNPACK_ALIGNMENT = 0x0CF5;
    static constexpr GLenum GL_PACK_ALIGNMENT = 0x0D05;
    static constexpr GLenum GL_RGB = 0x1907;
    static constexpr GLenum GL_RGBA = 0x1908;
    static constexpr GLenum GL_DEPTH_COMPONENT = 0x1902;
    static constexpr GLenum GL_TEXTURE0 = 0x84C0;
    static constexpr GLenum GL_TEXTURE_MAG_FILTER = 0x2800;
    // The initial minifying filter uses mipmaps, so a texture with a single level needs GL_NEAREST
    // or GL_LINEAR here to be complete.
    static constexpr GLenum GL_TEXTURE_MIN_FILTER = 0x2801;
    static constexpr GLenum GL_TEXTURE_WRAP_S = 0x2802;
    static constexpr GLenum GL_TEXTURE_WRAP_T = 0x2803;
    static constexpr GLenum GL_NEAREST = 0x2600;
    static constexpr GLenum GL_LINEAR = 0x2601;
    // Valid for minification alone; as a magnifying filter it is an error.
    static constexpr GLenum GL_LINEAR_MIPMAP_LINEAR = 0x2703;
    static constexpr GLenum GL_REPEAT = 0x2901;
    static constexpr GLenum GL_CLAMP = 0x2900;
    static constexpr GLenum GL_TEXTURE_ENV = 0x2300;
    static constexpr GLenum GL_TEXTURE_ENV_MODE = 0x2200;
    static constexpr GLenum GL_MODULATE = 0x2100;
    static constexpr GLenum GL_COMBINE = 0x8570;
    static constexpr GLenum GL_COMBINE_RGB = 0x8571;
    static constexpr GLenum GL_MAX_TEXTURE_UNITS = 0x84E2;
    static constexpr GLenum GL_S = 0x2000;
    static constexpr GLenum GL_T = 0x2001;
    static constexpr GLenum GL_TEXTURE_GEN_MODE = 0x2500;
    // Coordinates come from the untransformed vertex and a plane: (0.1, 0, 0, 0.5) at x = 2 gives
    // 0.7, so the texture moves with the object.
    static constexpr GLenum GL_OBJECT_LINEAR = 0x2401;
};
} // namespace ArdevalUtil
