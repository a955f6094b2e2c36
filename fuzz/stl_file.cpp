// Binary and ASCII STL read from a file: the detection of the kind, the
// read-ahead stream and both parsers. Options: bit 0 double precision,
// bit 1 the file's normals, bit 2 vertex merging.
#include "StlMeshCheck.h"

#include <mesh/qnSTLReader.h>
#include <misc/qnException.h>
#include <misc/qnFileName.h>

namespace
{
template <typename T> void Read(const qnFileName& name, bool normals, bool merge)
{
    cadcam::qnTMesh<T> mesh = qnfuzz::EmptyMesh<T>();
    cadcam::STLHeaderColor color;
    try
    {
        cadcam::ReadMeshFromSTLFile(name, mesh, color, normals, merge);
    }
    catch (const misc::qnException&)
    {
        return;
    }
    qnfuzz::CheckMesh(mesh);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const qnfuzz::Input input = qnfuzz::Split(data, size);
    const std::string path = qnfuzz::WriteScratchFile("input.stl", input.data, input.size);
    const qnFileName name{misc::qnstring(path)};
    const bool normals = (input.options & 2) != 0;
    const bool merge = (input.options & 4) != 0;
    cadcam::IsBinarySTLFile(name);
    qnfuzz::WithPrecision(input.options & 1, [&](auto zero) { Read<decltype(zero)>(name, normals, merge); });
    return 0;
}
