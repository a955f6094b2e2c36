/*
 * Reads an STL file into a mesh of float or double coordinates. ReadMeshFromSTLFile checks the
 * file, has IsBinarySTLFile decide between the binary and the text form, and passes an open stream
 * on. ParseAny and Parse then turn the run-time flags into template arguments and start the
 * matching parser. The helpers between them test the format and pick colours out of a binary
 * header.
 */
#include "mesh/qnSTLReader.h"

#include "mesh/qnASTLParser.h"
#include "mesh/qnSTLParser.h"
#include "mesh/qnSTLParserException.h"

#include <misc/qnBufferedBinaryIFStream.h>
#include <misc/qnFileName.h>

#include <platform/Paths.h>

#include <cstring>
#include <fstream>
#include <string>

namespace cadcam
{
namespace
{
constexpr std::uint32_t kReaderBufferSize = 1048576;
constexpr std::uint32_t kPageSize = 131072;
// How far the format test looks for the line after "solid".
constexpr std::size_t kAsciiProbe = 4096;

// Constructing the parser object does the whole parse; nothing is called on it afterwards, and the
// cast to void only quiets the unused-variable warning. The text parser is not given the colour.
template <typename T, bool UseFileNormals, bool MergeVertices>
void Parse(misc::qnBufferedBinaryIFStream& stream, qnContainerMesh<T, qnTPoint3d<T>, qnTPoint3d<T>>& mesh,
           STLHeaderColor& color, bool binary)
{
    using Translator = qnTSTLTranslator<T>;
    if (binary)
    {
        const ParseSTLStream<Translator, misc::qnBufferedBinaryIFStream, UseFileNormals, MergeVertices> parser(
            stream, mesh, color);
        (void)parser;
    }
    else
    {
        const ParseASTLStream<Translator, misc::qnBufferedBinaryIFStream, UseFileNormals, MergeVertices> parser(stream,
                                                                                                               mesh);
        (void)parser;
    }
}

// The parsers take both flags as template arguments, so each of the four combinations needs a call
// of its own.
template <typename T>
void ParseAny(misc::qnBufferedBinaryIFStream& stream, qnContainerMesh<T, qnTPoint3d<T>, qnTPoint3d<T>>& mesh,
              STLHeaderColor& color, bool useFileNormals, bool mergeVertices, bool binary)
{
    if (useFileNormals)
    {
        if (mergeVertices)
            Parse<T, true, true>(stream, mesh, color, binary);
        else
            Parse<T, true, false>(stream, mesh, color, binary);
    }
    else
    {
        if (mergeVertices)
            Parse<T, false, true>(stream, mesh, color, binary);
        else
            Parse<T, false, false>(stream, mesh, color, binary);
    }
}
} // namespace

qnBumpArena::qnBumpArena(std::size_t size) : m_begin(nullptr), m_end(nullptr), m_cursor(nullptr)
{
    // malloc(0) may return null, which would look like lack of memory, so one byte is requested.
    // m_end still equals m_begin then, and the arena has no room.
    m_begin = static_cast<char*>(std::malloc(size == 0 ? 1 : size));
    if (m_begin == nullptr)
        throw std::bad_alloc();
    m_end = m_begin + size;
    m_cursor = m_begin;
}

qnBumpArena::~qnBumpArena()
{
    std::free(m_begin);
}

bool ContainsSTLKeyword(const std::string& text)
{
    static const char* const kKeywords[] = {"solid", "facet",   "normal",   "outer",   "loop",
                                            "vertex", "endloop", "endfacet", "endsolid"};
    for (const char* keyword : kKeywords)
        if (text.find(keyword) != std::string::npos)
            return true;
    return false;
}

// The header must hold 80 readable bytes. The first "COLOR=" wins: found at p, its 4 colour bytes
// start at p + 6, ",MATERIAL=" is expected at p + 10, and 12 material bytes start at p + 20. The
// limits keep reads inside: 70 + 6 + 4 = 80 and 48 + 20 + 12 = 80. Without a match the flags are
// cleared but the colour bytes keep their old values.
void ScanSTLHeaderColor(const std::uint8_t* header, STLHeaderColor& color)
{
    static const char kColor[] = "COLOR=";
    static const char kMaterial[] = ",MATERIAL=";
    for (std::size_t p = 0; p <= 70; ++p)
    {
        if (std::memcmp(header + p, kColor, 6) != 0)
            continue;
        std::memcpy(color.colorBytes, header + p + 6, 4);
        color.hasColor = true;
        color.hasMaterial = p <= 48 && std::memcmp(header + p + 10, kMaterial, 10) == 0;
        if (color.hasMaterial)
            std::memcpy(color.materialBytes, header + p + 20, 12);
        return;
    }
    color.hasColor = false;
    color.hasMaterial = false;
}

// A binary file has an 80-byte header, a 4-byte count and 50 bytes per triangle, so 12 triangles
// make 684 bytes. The product is taken in 64 bits because a large count would overflow 32. A count
// of zero never matches.
bool HasBinarySTLSize(std::uint64_t fileSize, std::uint32_t count)
{
    return count >= 1 && fileSize == 84 + 50 * static_cast<std::uint64_t>(count);
}

// The text need not end in a zero, so each comparison first checks how many bytes are left. "solid
// a", a blank line and "  facet" pass; "solid" with nothing but blanks after its line does not.
// Case matters.
bool StartsAsciiSTL(const char* text, std::size_t size)
{
    const auto startsWith = [](const char* at, const char* end, const char* word) {
        const std::size_t n = std::strlen(word);
        return static_cast<std::size_t>(end - at) >= n && std::memcmp(at, word, n) == 0;
    };
    const char* end = text + size;
    if (!startsWith(text, end, "solid"))
        return false;
    const char* p = text;
    while (p != end && *p != '\n' && *p != '\r')
        ++p;
    // The next line holding more than blanks, tabs and line ends.
    while (p != end && (*p == '\n' || *p == '\r' || *p == ' ' || *p == '\t'))
        ++p;
    return startsWith(p, end, "facet") || startsWith(p, end, "color") || startsWith(p, end, "endsolid");
}

// The tests run from strongest to weakest: exact binary size, then the opening of a text file,
// then a keyword search. The size comes first because a binary header may itself begin with
// "solid". A file that cannot be opened counts as binary.
bool IsBinarySTLFile(const qnFileName& fileName)
{
    const misc::qnstring path = fileName.GetFullPath();
    const std::string native = platform::NativePath(path);
    const std::int64_t size = misc::qnFileSystem::GetFileLength(path);
    std::ifstream in(native, std::ios_base::in | std::ios_base::binary);
    if (!in.is_open())
        return true;
    char start[kAsciiProbe];
    in.read(start, kAsciiProbe);
    // A file shorter than the probe ends the read early, so only this many bytes of start are
    // valid.
    const std::size_t got = static_cast<std::size_t>(in.gcount());
    if (size >= 84 && got >= 84 && HasBinarySTLSize(static_cast<std::uint64_t>(size), detail::ReadUInt32(
                                                        reinterpret_cast<const unsigned char*>(start) + 80)))
        return true;
    if (StartsAsciiSTL(start, got))
        return false;
    // Otherwise the file's first line of 160 bytes decides, as text.
    in.clear();
    // The short read may have left the end and fail bits set; unless they are cleared first, this
    // seek and the reads after it would fail.
    in.seekg(0);
    if (size < 160)
    {
        std::string line;
        while (std::getline(in, line))
            if (line.find("solid") != std::string::npos)
                return false;
        return true;
    }
    char first[80];
    char second[80];
    if (!in.read(first, 80) || !in.read(second, 80))
        return true;
    // Only bytes 80 to 159 are searched, up to the first zero byte. In a binary file they begin
    // with the count: 12 is stored as 0C 00 00 00, so one character remains and no keyword is
    // found.
    const std::size_t length = strnlen(second, 80);
    return !ContainsSTLKeyword(std::string(second, length));
}

void ParseSTLFileStream(misc::qnBufferedBinaryIFStream& stream, qnContainerMeshF& mesh, STLHeaderColor& color,
                        bool useFileNormals, bool mergeVertices, bool binary)
{
    ParseAny<float>(stream, mesh, color, useFileNormals, mergeVertices, binary);
}

void ParseSTLFileStream(misc::qnBufferedBinaryIFStream& stream, qnContainerMeshD& mesh, STLHeaderColor& color,
                        bool useFileNormals, bool mergeVertices, bool binary)
{
    ParseAny<double>(stream, mesh, color, useFileNormals, mergeVertices, binary);
}

// A missing file throws code 2255, while an empty one returns with mesh and colour as the caller
// passed them.
template <typename T>
void ReadMeshFromSTLFile(const qnFileName& fileName, qnContainerMesh<T, qnTPoint3d<T>, qnTPoint3d<T>>& mesh,
                         STLHeaderColor& color, bool useFileNormals, bool mergeVertices)
{
    const misc::qnstring path = fileName.GetFullPath();
    if (!misc::qnFileSystem::FileExists(path))
        throw qnSTLParserException(2255);
    if (misc::qnFileSystem::GetFileLength(path) == 0)
        return;
    misc::qnBufferedBinaryIFStream stream(path, kReaderBufferSize, kPageSize);
    // The format test opens the file through a stream of its own, so the read position of the
    // parser's stream does not move.
    const bool binary = IsBinarySTLFile(fileName);
    ParseSTLFileStream(stream, mesh, color, useFileNormals, mergeVertices, binary);
    // The text parser never sets the colour, so without this a value from the caller would pass
    // for one read from the file.
    if (!binary)
        color.hasColor = false;
}

// The template body is visible in this source alone, so other sources can link only to the types
// instantiated here.
template void ReadMeshFromSTLFile(const qnFileName&, qnContainerMeshF&, STLHeaderColor&, bool, bool);
template void ReadMeshFromSTLFile(const qnFileName&, qnContainerMeshD&, STLHeaderColor&, bool, bool);
} // namespace cadcam
