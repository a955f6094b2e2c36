/*
 * Turns OpenGL errors into logged exceptions and computes a cheap mesh checksum. CheckGLError gets
 * its text from FormatGLErrorMessage, and both checksum overloads share one template.
 */
#include <qnArdevalUtil/qnvUtilityHelper.h>

#include <qnArdevalUtil/qnGLFunctions.h>
#include <qnArdevalUtil/qnvLogStream.h>

#include <misc/qnException.h>
#include <misc/qnstring.h>

#include <cstdio>
#include <string>

namespace ArdevalUtil
{
namespace
{
// Triangle indices do not enter, only their count: 3 points whose coordinates sum to 7.9 and 1
// triangle give 3 + 1 + 7 = 11.
template <typename T> std::uint32_t Checksum(const cadcam::qnTMesh<T>& mesh)
{
    const auto& points = mesh.GetPoints();
    T sum = 0;
    for (const auto& p : points)
    {
        sum += p.x;
        sum += p.y;
        sum += p.z;
    }
    // Going through a signed 64-bit value lets a negative sum wrap: -2.7 becomes -2, then
    // 0xFFFFFFFE.
    const std::uint32_t low = static_cast<std::uint32_t>(static_cast<std::int64_t>(sum));
    return static_cast<std::uint32_t>(points.size()) + static_cast<std::uint32_t>(mesh.GetTriangles().size()) + low;
}
} // namespace

std::wstring FormatGLErrorMessage(const char* sourceFile, int sourceLine, unsigned error)
{
    using GL = qnGLFunctions;
    const GL::GLubyte* text = GL::CallGluErrorString(static_cast<GL::GLenum>(error));
    const std::wstring wideText =
        text != nullptr ? misc::AnsiToWide(reinterpret_cast<const char*>(text)) : std::wstring();
    wchar_t head[512];
    std::swprintf(head, sizeof(head) / sizeof(head[0]), L"glError at %ls %d: %d ",
                  misc::AnsiToWide(GetSourceFileName(sourceFile).c_str()).c_str(), sourceLine,
                  static_cast<int>(error));
    return std::wstring(head) + wideText;
}

void CheckGLError(const char* sourceFile, int sourceLine)
{
    using GL = qnGLFunctions;
    // This first error is the one reported. The loop discards further ones so they do not surface
    // in a later check, and its cap stops it if errors keep coming.
    const GL::GLenum error = GL::glGetError();
    // A missing entry point answers 0, which ends the loop as well.
    for (int guard = 0; guard < 64 && GL::glGetError() != 0; ++guard)
    {
    }
    if (error == 0)
        return;
    const std::wstring message = FormatGLErrorMessage(sourceFile, sourceLine, error);
    WriteUtilDebugLine(__FILE__, __LINE__, message, L"");
    throw misc::qnException(0, misc::qnstring(message));
}

std::uint32_t ComputeMeshChecksum(const cadcam::qnTMesh<float>& mesh)
{
    return Checksum(mesh);
}

std::uint32_t ComputeMeshChecksum(const cadcam::qnTMesh<double>& mesh)
{
    return Checksum(mesh);
}
} // namespace ArdevalUtil
