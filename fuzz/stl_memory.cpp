// Binary and ASCII STL parsed straight from memory, without the file test.
// Options: bit 0 double precision, bit 1 the file's normals, bit 2 vertex
// merging, bit 3 the ASCII parser.
#include "StlMeshCheck.h"

#include <mesh/qnASTLParser.h>
#include <mesh/qnSTLParser.h>
#include <misc/qnException.h>

#include <cstring>

namespace
{
// The stream interface the parsers take, over the fuzzer's bytes.
class MemoryStream
{
public:
    // Borrows the bytes without copying, so they must outlive the stream.
    MemoryStream(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
    // Delivers at most what is left and returns that count. With 100 bytes and position 84, a
    // request for 50 copies 16 and returns 16; the next returns 0. The position never passes the
    // size, so the subtraction cannot wrap.
    std::uint64_t Read(void* buffer, std::uint64_t length)
    {
        const std::uint64_t left = m_size - m_position;
        const std::uint64_t count = length < left ? length : left;
        // An empty input may come with a null pointer, which memcpy must not receive even for a
        // length of zero.
        if (count != 0)
            std::memcpy(buffer, m_data + m_position, static_cast<std::size_t>(count));
        m_position += static_cast<std::size_t>(count);
        return count;
    }
    std::uint64_t GetFileSize() const { return m_size; }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_position = 0;
};

template <typename T, bool Normals, bool Merge> void Parse(const qnfuzz::Input& input, bool ascii)
{
    using Translator = cadcam::qnTSTLTranslator<T>;
    cadcam::qnTMesh<T> mesh = qnfuzz::EmptyMesh<T>();
    MemoryStream stream(input.data, input.size);
    try
    {
        if (ascii)
        {
            // The constructor does the whole parse; the object itself is not needed afterwards.
            const cadcam::ParseASTLStream<Translator, MemoryStream, Normals, Merge> parser(stream, mesh);
            (void)parser;
        }
        else
        {
            cadcam::STLHeaderColor color;
            const cadcam::ParseSTLStream<Translator, MemoryStream, Normals, Merge> parser(stream, mesh, color);
            (void)parser;
        }
    }
    catch (const misc::qnException&)
    {
        // After a refusal the mesh may be half filled, so it is not checked.
        return;
    }
    qnfuzz::CheckMesh(mesh);
}

// Turns run-time option bits into template arguments. Options 13 (binary 1101) gives (13 >> 1) & 3
// = 2, merging without normals, and bit 3 picks ASCII.
template <typename T> void ParseWith(const qnfuzz::Input& input)
{
    const bool ascii = (input.options & 8) != 0;
    switch ((input.options >> 1) & 3)
    {
    case 0: Parse<T, false, false>(input, ascii); break;
    case 1: Parse<T, true, false>(input, ascii); break;
    case 2: Parse<T, false, true>(input, ascii); break;
    default: Parse<T, true, true>(input, ascii); break;
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const qnfuzz::Input input = qnfuzz::Split(data, size);
    // Only the type of the argument matters; its value is unused.
    qnfuzz::WithPrecision(input.options & 1, [&](auto zero) { ParseWith<decltype(zero)>(input); });
    return 0;
}
