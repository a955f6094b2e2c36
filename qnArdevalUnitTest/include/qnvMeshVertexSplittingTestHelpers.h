#pragma once
// The vertex splitting check's pieces: its parameter record with the print
// the test framework shows, the name of the coloured mesh file, the face
// colouring by submesh, the write of OpenMesh's own binary format, and the
// header and rows of its tab-separated log.
#include <meshtools/qnvOpenMeshTypes.h>

#include <misc/qnFileName.h>
#include <misc/qnTxtOutputStream.h>

#include <cstdint>
#include <ostream>
#include <vector>

namespace ArdevalMeshTesting
{
struct qnSplittingParameters
{
    qnFileName fileName;
    float tolerance = 0.01f;
    // Radians; the splitter gets its cosine.
    float maxNormalDeviationAngle = 0.34f;
};

// "<full path> with tolerance 0.01 and max normal deviation angle 0.34".
std::ostream& operator<<(std::ostream& stream, const qnSplittingParameters& parameters);

// The sample's name with "_split_tol<tolerance>_maxDevAngle<angle>" (six
// decimals each), in the output folder beside the sample, extension "om".
qnFileName GetSplitMeshFileName(const qnSplittingParameters& parameters);

// Requests face colours: blue (0, 0, 255) where the corners carry one
// assigned submesh id, black elsewhere.
void ColourFacesBySubmesh(Ardeval::qnvOpenMesh& mesh, std::int32_t submeshIdProperty);

// OpenMesh's own format by the extension, binary with face colours; false
// when OpenMesh could not write it.
bool WriteColouredMesh(const Ardeval::qnvOpenMesh& mesh, const misc::qnstring& path);

struct qnSplitLogLine
{
    misc::qnstring name;
    std::uint64_t inputTriangles = 0;
    std::uint64_t inputPoints = 0;
    std::uint64_t verticesInSubmeshes = 0;
    std::uint64_t submeshCount = 0;
    float tolerance = 0;
    float maxNormalDeviationAngle = 0;
    double conversionTime = 0;
    double splittingTime = 0;
    std::vector<std::uint64_t> submeshSizes;
};

// Ten column titles, each ending in a tab, and the line end.
void WriteSplitLogHeader(misc::qnTxtOutputStreamPtr& log);
// Nine fields joined by tabs, a tab, the sizes separated by blanks, the line end.
void WriteSplitLogLine(misc::qnTxtOutputStreamPtr& log, const qnSplitLogLine& line);
} // namespace ArdevalMeshTesting
