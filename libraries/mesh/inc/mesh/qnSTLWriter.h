#pragma once
// Writing meshes as binary or ASCII STL in the format the reader takes.
#include "mesh/qnContainerMesh.h"

#include <cstdint>

class qnFileName;

namespace misc
{
class qnBinOutputStream;
class qnOFStream;
} // namespace misc

namespace cadcam
{
// Binary: the header "STL File" and 72 blanks, or with keepHeader the first
// 80 bytes of the file being replaced (padded with blanks when it is
// shorter); ASCII: "solid ascii" ... "endsolid" with CR LF line ends. Double
// meshes go through ClampToFloat in binary output, and in ASCII output when
// asFloat is set. A file that cannot be opened throws "Can not use <path> to
// write an STL file.", as does any failure of the ASCII output; a failed
// binary write, flush or close throws the output stream's error (2149).
// A failure never harms an existing file: a regular file is replaced only
// once the new one is complete (it keeps the old permission bits, a new file
// gets 0666 under the umask); a device or FIFO is written in place.
template <typename T>
void WriteMeshToSTLFile(const qnFileName& fileName, const qnContainerMesh<T, qnTPoint3d<T>, qnTPoint3d<T>>& mesh,
                        bool binary, bool keepHeader, bool asFloat);

// Opens the file's full path for writing, replacing an existing file.
void OpenSTLOutputFile(const qnFileName& fileName, bool binary, misc::qnOFStream& stream);
// The count and the facet records, without header.
void WriteBinarySTLTriangles(misc::qnBinOutputStream& stream, const qnContainerMeshF& mesh);
void WriteBinarySTLTriangles(misc::qnBinOutputStream& stream, const qnContainerMeshD& mesh);
void WriteAsciiSTL(misc::qnOFStream& stream, const qnContainerMeshF& mesh);
void WriteAsciiSTL(misc::qnOFStream& stream, const qnContainerMeshD& mesh, bool asFloat);
void WriteDefaultSTLHeaderAndTriangles(misc::qnBinOutputStream& stream, const qnContainerMeshD& mesh);
// -3e38 and 3e38 at the ends, 0 below the smallest normal float in magnitude.
float ClampToFloat(double value);

extern template void WriteMeshToSTLFile(const qnFileName&, const qnContainerMeshF&, bool, bool, bool);
extern template void WriteMeshToSTLFile(const qnFileName&, const qnContainerMeshD&, bool, bool, bool);
} // namespace cadcam
