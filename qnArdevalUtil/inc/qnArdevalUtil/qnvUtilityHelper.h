#pragma once
// The GL error check that turns a pending GL error into an exception, and
// the checksum under which meshes are remembered.
#include <mesh/qnTMesh.h>

#include <cstdint>
#include <string>

namespace ArdevalUtil
{
// Takes the first pending GL error and clears every further one; with one
// pending, writes the debug line and throws misc::qnException (code 0)
// "glError at <file> <line>: <code> <GLU text>", whatever the error policy.
void CheckGLError(const char* sourceFile, int sourceLine);
// "glError at <file> <line>: <code> <GLU text>" (the text empty without one),
// the message of every GL error check.
std::wstring FormatGLErrorMessage(const char* sourceFile, int sourceLine, unsigned error);

// Points + triangles + the low 32 bits of the coordinate sum (x, y, z of
// every point in order, in the mesh's precision) truncated toward zero;
// the additions wrap.
std::uint32_t ComputeMeshChecksum(const cadcam::qnTMesh<float>& mesh);
std::uint32_t ComputeMeshChecksum(const cadcam::qnTMesh<double>& mesh);
} // namespace ArdevalUtil

#define QN_CHECK_GL_ERROR() ::ArdevalUtil::CheckGLError(__FILE__, __LINE__)
