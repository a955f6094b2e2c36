// OpenMesh's property arrays grow by a copy of a default vector, whose
// constructor leaves its components unset: a copy inside the library, which
// g++ reports once it is inlined here (clang does not).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <qnvMeshVertexSplittingTestHelpers.h>

#include <qnArdevalCore/meshproc/qnvMeshVertexSplitter.h>

#include <OpenMesh/Core/IO/MeshIO.hh>

namespace ArdevalMeshTesting
{
std::ostream& operator<<(std::ostream& stream, const qnSplittingParameters& parameters)
{
    return stream << parameters.fileName.GetFullPath().ToStdString() << " with tolerance "
                  << parameters.tolerance << " and max normal deviation angle "
                  << parameters.maxNormalDeviationAngle;
}

qnFileName GetSplitMeshFileName(const qnSplittingParameters& parameters)
{
    qnFileName name = parameters.fileName;
    name.AppendToName(misc::qnstring(L"_split_tol") + misc::FloatToString(parameters.tolerance, 0));
    name.AppendToName(misc::qnstring(L"_maxDevAngle") +
                      misc::FloatToString(parameters.maxNormalDeviationAngle, 0));
    name.AppendToFolder(misc::qnstring(L"\\output"));
    name.SetExtension(misc::qnstring(L"om"));
    return name;
}

void ColourFacesBySubmesh(Ardeval::qnvOpenMesh& mesh, std::int32_t submeshIdProperty)
{
    mesh.request_face_colors();
    const OpenMesh::VPropHandleT<int> id(submeshIdProperty);
    for (const auto f : mesh.faces())
    {
        bool inside = true;
        int first = Ardeval::qnvMeshVertexSplitter::kUnassigned;
        bool seen = false;
        for (const auto h : mesh.fh_range(f))
        {
            const int corner = mesh.property(id, mesh.to_vertex_handle(h));
            if (!seen)
            {
                first = corner;
                seen = true;
            }
            inside = inside && corner == first;
        }
        inside = inside && seen && first != Ardeval::qnvMeshVertexSplitter::kUnassigned;
        mesh.set_color(f, inside ? Ardeval::qnvOpenMesh::Color(0, 0, 255)
                                 : Ardeval::qnvOpenMesh::Color(0, 0, 0));
    }
}

bool WriteColouredMesh(const Ardeval::qnvOpenMesh& mesh, const misc::qnstring& path)
{
    const OpenMesh::IO::Options options(OpenMesh::IO::Options::Binary | OpenMesh::IO::Options::FaceColor);
    OpenMesh::IO::ExporterT<Ardeval::qnvOpenMesh> exporter(mesh);
    // The writer reports its byte count on OpenMesh's log: not for the console.
    const bool logging = omlog().is_enabled();
    omlog().disable();
    const bool written = OpenMesh::IO::IOManager().write(path.ToStdString(), exporter, options);
    if (logging)
        omlog().enable();
    return written;
}

void WriteSplitLogHeader(misc::qnTxtOutputStreamPtr& log)
{
    for (const wchar_t* title :
         {L"Name\t", L"#triangles in input\t", L"#vertices in input\t", L"#vertices in submeshes\t",
          L"#submeshes\t", L"tolerance\t", L"max normal angle\t", L"conversion time\t", L"splitting time\t",
          L"#submesh vertices\t"})
        log.WriteText(title);
    log.WriteText(L"\n");
}

void WriteSplitLogLine(misc::qnTxtOutputStreamPtr& log, const qnSplitLogLine& line)
{
    log.WriteString(line.name).WriteText(L"\t");
    for (const std::uint64_t count :
         {line.inputTriangles, line.inputPoints, line.verticesInSubmeshes, line.submeshCount})
        log.WriteUInt64(count).WriteText(L"\t");
    log.WriteFloat(line.tolerance).WriteText(L"\t");
    log.WriteFloat(line.maxNormalDeviationAngle).WriteText(L"\t");
    log.WriteDouble(line.conversionTime).WriteText(L"\t");
    log.WriteDouble(line.splittingTime).WriteText(L"\t");
    for (std::size_t i = 0; i < line.submeshSizes.size(); ++i)
    {
        if (i > 0)
            log.WriteText(L" ");
        log.WriteUInt64(line.submeshSizes[i]);
    }
    log.WriteText(L"\n");
}
} // namespace ArdevalMeshTesting
