/*
 * Writes triangle meshes as STL, binary or ASCII, either to a stream the caller supplies or to a
 * named file. WriteTriangles and WriteAscii produce the two formats for float and double meshes
 * alike, and two small adapters let them write into a qnReplacingFile unchanged. On the file route
 * the order is open, write everything, then Commit; an error before Commit leaves by exception.
 * Doubles pass through ClampToFloat for binary output, and for ASCII output only when asFloat is
 * set.
 */
#include "mesh/qnSTLWriter.h"

#include "qnReplacingFile.h"

#include <misc/qnBinStream.h>
#include <misc/qnException.h>
#include <misc/qnFileName.h>
#include <misc/qnOFStream.h>
#include <misc/qnStdStreams.h>
#include <misc/qnmiscException.h>

#include <platform/Paths.h>

#include <cstring>
#include <locale>
#include <ostream>
#include <streambuf>
#include <vector>

namespace cadcam
{
namespace
{
// A binary file is this header, a 4-byte count and 50 bytes per triangle: two triangles take 80 +
// 4 + 100 = 184 bytes.
constexpr std::size_t kHeaderSize = 80;

// The caller provides kHeaderSize bytes. The 8 letters go in without a terminating zero, so bytes
// 8 to 79 stay blank.
void DefaultHeader(std::uint8_t* header)
{
    std::memset(header, ' ', kHeaderSize);
    std::memcpy(header, "STL File", 8);
}

[[noreturn]] void ThrowCannotWrite(const misc::qnstring& path)
{
    throw misc::qnException(0, misc::qnstring(L"Can not use ") + path + L" to write an STL file.");
}

// The output stream's error, typed as the root exception as the streams throw it.
[[noreturn]] void ThrowWriteFailed()
{
    throw misc::qnException(qnmiscException(2149));
}

// Turns a false result of the file's Write into an exception, so WriteTriangles needs no checks of
// its own. It holds only a reference: the file must outlive it.
class FileByteStream : public misc::qnBinOutputStream
{
public:
    explicit FileByteStream(detail::qnReplacingFile& file) : m_file(file) {}
    void Write(const std::uint8_t* buffer, const std::uint64_t& length) override
    {
        if (!m_file.Write(buffer, static_cast<std::size_t>(length)))
            ThrowWriteFailed();
    }

private:
    detail::qnReplacingFile& m_file;
};

// The bytes the text-mode ASCII file stream writes: one byte per character,
// each line feed as CR LF; a character beyond one byte fails the stream.
class FileTextBuffer : public std::wstreambuf
{
public:
    explicit FileTextBuffer(detail::qnReplacingFile& file) : m_file(file) { setp(m_chars, m_chars + kChars); }

protected:
    // Runs when the put area is full: empties it, then stores the character that did not fit. An
    // end-of-file argument asks for the emptying alone, and not_eof keeps that success from
    // reading as a failure.
    int_type overflow(int_type c) override
    {
        if (!Emit())
            return traits_type::eof();
        if (!traits_type::eq_int_type(c, traits_type::eof()))
        {
            *pptr() = traits_type::to_char_type(c);
            pbump(1);
        }
        return traits_type::not_eof(c);
    }
    int sync() override { return Emit() ? 0 : -1; }

private:
    static constexpr std::size_t kChars = 4096;

    bool Emit()
    {
        // Sized for the worst case: 4096 line feeds become 8192 bytes.
        char bytes[2 * kChars];
        std::size_t n = 0;
        bool converted = true;
        for (const wchar_t* c = pbase(); c != pptr(); ++c)
        {
            // On failure n is not advanced, so the characters before the bad one are still written
            // and the false result then fails the stream.
            if (!misc::w_basic_filebuf::ACvt::Convert(*c, bytes[n]))
            {
                converted = false;
                break;
            }
            // Convert has already stored the line feed at n; the pair replaces it and the
            // increment below counts its second byte. The text a, line feed, b gives 4 bytes.
            if (*c == L'\n')
            {
                bytes[n++] = '\r';
                bytes[n] = '\n';
            }
            ++n;
        }
        // The area is emptied whatever the outcome, so failed characters are not sent again.
        setp(m_chars, m_chars + kChars);
        return m_file.Write(bytes, n) && converted;
    }

    detail::qnReplacingFile& m_file;
    wchar_t m_chars[kChars];
};

// The overloads let the templates below serve both precisions: floats pass unchanged, doubles are
// clamped.
inline float AsFloat(float v)
{
    return v;
}
inline float AsFloat(double v)
{
    return ClampToFloat(v);
}

// Stores the least significant byte first whatever the machine's own byte order: 1.0f, bits
// 0x3F800000, becomes 00 00 80 3F.
void PutFloat(std::uint8_t* out, float value)
{
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    out[0] = static_cast<std::uint8_t>(bits);
    out[1] = static_cast<std::uint8_t>(bits >> 8);
    out[2] = static_cast<std::uint8_t>(bits >> 16);
    out[3] = static_cast<std::uint8_t>(bits >> 24);
}

template <typename T, typename P> void PutPoint(std::uint8_t* out, const P& p)
{
    PutFloat(out, AsFloat(static_cast<T>(p.x)));
    PutFloat(out + 4, AsFloat(static_cast<T>(p.y)));
    PutFloat(out + 8, AsFloat(static_cast<T>(p.z)));
}

// Writes the count and the records but no header, which the caller must have written first. Each
// record holds the normal at byte 0, the corners at 12, 24 and 36, and two zero bytes at 48. An
// empty mesh gives just a zero count.
template <typename T>
void WriteTriangles(misc::qnBinOutputStream& stream, const qnContainerMesh<T, qnTPoint3d<T>, qnTPoint3d<T>>& mesh)
{
    const std::size_t count = mesh.GetNumberOfTriangles();
    const std::uint32_t n = static_cast<std::uint32_t>(count);
    const std::uint8_t countBytes[4] = {static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8),
                                        static_cast<std::uint8_t>(n >> 16), static_cast<std::uint8_t>(n >> 24)};
    stream.Write(countBytes, 4);
    constexpr std::size_t kChunk = 1024;
    std::vector<std::uint8_t> buffer(50 * kChunk);
    const auto& triangles = mesh.GetTriangles();
    for (std::size_t first = 0; first < count; first += kChunk)
    {
        // The last chunk may be short: 2500 triangles go out as 1024, 1024 and 452 records.
        const std::size_t records = count - first < kChunk ? count - first : kChunk;
        for (std::size_t r = 0; r < records; ++r)
        {
            std::uint8_t* record = buffer.data() + 50 * r;
            const std::size_t t = first + r;
            PutPoint<T>(record, triangles[t].normal);
            PutPoint<T>(record + 12, mesh.GetTriangleVertex(t, 0));
            PutPoint<T>(record + 24, mesh.GetTriangleVertex(t, 1));
            PutPoint<T>(record + 36, mesh.GetTriangleVertex(t, 2));
            record[48] = 0;
            record[49] = 0;
        }
        const std::uint64_t bytes = 50 * records;
        stream.Write(buffer.data(), bytes);
    }
}

// With asFloat a double is narrowed before printing, so its text is that of the clamped float. The
// number of digits is the stream's own setting.
template <typename T, typename P> void PutText(std::wostream& out, const P& p, bool asFloat)
{
    if (asFloat)
        out << AsFloat(static_cast<T>(p.x)) << L' ' << AsFloat(static_cast<T>(p.y)) << L' '
            << AsFloat(static_cast<T>(p.z));
    else
        out << p.x << L' ' << p.y << L' ' << p.z;
}

// Checks no errors itself: a failure stays in the stream's state, which the caller has to test.
template <typename T>
void WriteAscii(std::wostream& out, const qnContainerMesh<T, qnTPoint3d<T>, qnTPoint3d<T>>& mesh, bool asFloat)
{
    out << L"solid ascii\n";
    const auto& triangles = mesh.GetTriangles();
    for (std::size_t t = 0; t < triangles.size(); ++t)
    {
        out << L"  facet normal ";
        PutText<T>(out, triangles[t].normal, asFloat);
        out << L"\n    outer loop\n";
        for (std::size_t c = 0; c < 3; ++c)
        {
            out << L"      vertex ";
            PutText<T>(out, mesh.GetTriangleVertex(t, c), asFloat);
            out << L'\n';
        }
        out << L"    endloop\n  endfacet\n";
    }
    out << L"endsolid\n";
}

// A failed write leaves an existing file as it was (see qnReplacingFile).
template <typename T>
void WriteFile(const qnFileName& fileName, const qnContainerMesh<T, qnTPoint3d<T>, qnTPoint3d<T>>& mesh, bool binary,
               bool keepHeader, bool asFloat)
{
    const misc::qnstring path = fileName.GetFullPath();
    const std::string native = platform::NativePath(path);
    detail::qnReplacingFile file;
    if (!binary)
    {
        if (!file.Open(native))
            ThrowCannotWrite(path);
        FileTextBuffer buffer(file);
        std::wostream out(&buffer);
        // A global locale with a decimal comma or digit grouping would otherwise change how the
        // numbers are written.
        out.imbue(std::locale::classic());
        WriteAscii<T>(out, mesh, asFloat);
        // Up to 4096 characters still wait in the buffer; they must reach the file before the
        // state is tested and the file committed.
        out.flush();
        // Commit is reached only when the stream is good, so incomplete text never replaces the
        // old file.
        if (!out.good() || !file.Commit())
            ThrowCannotWrite(path);
        return;
    }

    std::uint8_t header[kHeaderSize];
    DefaultHeader(header);
    // Without an existing file the default header stands.
    if (keepHeader && misc::qnFileSystem::FileExists(path))
    {
        // The old header is read before anything is written; a short one is
        // padded with blanks.
        misc::qnStdInputStream old(path);
        std::uint8_t oldHeader[kHeaderSize];
        std::uint64_t length = kHeaderSize;
        old.Read(oldHeader, length);
        // Clears the default text first, so none of it shows behind a short old header: 3 old
        // bytes are followed by 77 blanks.
        std::memset(header, ' ', kHeaderSize);
        std::memcpy(header, oldHeader, static_cast<std::size_t>(length));
    }
    if (!file.Open(native))
        ThrowCannotWrite(path);
    FileByteStream stream(file);
    stream.Write(header, kHeaderSize);
    WriteTriangles<T>(stream, mesh);
    // Here a failed write or commit raises the stream error, while the ASCII branch reports the
    // path for either.
    if (!file.Commit())
        ThrowWriteFailed();
}
} // namespace

// The limits lie a little inside the float range, so 3.2e38 becomes 3e38 although a float could
// hold it. A NaN fails every comparison and reaches the final cast.
float ClampToFloat(double value)
{
    if (value < -3e38)
        return -3e38f;
    if (value > 3e38)
        return 3e38f;
    // Magnitudes below the smallest normal float become zero, so no subnormal is written: 1e-39
    // gives 0, while the limit itself is kept.
    if (value > -1.1754943508222875e-38 && value < 1.1754943508222875e-38)
        return 0.0f;
    return static_cast<float>(value);
}

// Opens with truncation, so the old content is not preserved as it is by WriteMeshToSTLFile.
void OpenSTLOutputFile(const qnFileName& fileName, bool binary, misc::qnOFStream& stream)
{
    const std::ios_base::openmode mode =
        binary ? std::ios_base::out | std::ios_base::trunc | std::ios_base::binary : std::ios_base::out | std::ios_base::trunc;
    stream.Open(fileName.GetFullPath(), mode, 0);
}

void WriteBinarySTLTriangles(misc::qnBinOutputStream& stream, const qnContainerMeshF& mesh)
{
    WriteTriangles<float>(stream, mesh);
}

void WriteBinarySTLTriangles(misc::qnBinOutputStream& stream, const qnContainerMeshD& mesh)
{
    WriteTriangles<double>(stream, mesh);
}

// The values are floats already, so there is nothing to narrow.
void WriteAsciiSTL(misc::qnOFStream& stream, const qnContainerMeshF& mesh)
{
    WriteAscii<float>(stream, mesh, false);
}

void WriteAsciiSTL(misc::qnOFStream& stream, const qnContainerMeshD& mesh, bool asFloat)
{
    WriteAscii<double>(stream, mesh, asFloat);
}

void WriteDefaultSTLHeaderAndTriangles(misc::qnBinOutputStream& stream, const qnContainerMeshD& mesh)
{
    std::uint8_t header[kHeaderSize];
    DefaultHeader(header);
    stream.Write(header, kHeaderSize);
    WriteTriangles<double>(stream, mesh);
}

template <typename T>
void WriteMeshToSTLFile(const qnFileName& fileName, const qnContainerMesh<T, qnTPoint3d<T>, qnTPoint3d<T>>& mesh,
                        bool binary, bool keepHeader, bool asFloat)
{
    WriteFile<T>(fileName, mesh, binary, keepHeader, asFloat);
}

// The template's body is visible only in this source file, so callers elsewhere can link to these
// two instances alone; another coordinate type needs its own line.
template void WriteMeshToSTLFile(const qnFileName&, const qnContainerMeshF&, bool, bool, bool);
template void WriteMeshToSTLFile(const qnFileName&, const qnContainerMeshD&, bool, bool, bool);
} // namespace cadcam
