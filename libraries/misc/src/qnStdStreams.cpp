/*
 * Gives byte streams over standard ones: reading takes raw bytes from a binary file, writing sends
 * bytes through a wide stream, one character a byte. The input side notes the file's size at
 * opening and counts what it delivers, so the remaining bytes are known without seeking. The
 * output side either borrows a caller's stream or creates a file stream of its own. Read and Write
 * turn foreign exceptions into the library's own.
 */
#include "misc/qnStdStreams.h"

#include "misc/qnOFStream.h"
#include "misc/qnmiscException.h"

#include <platform/Paths.h>

#include <algorithm>
#include <fstream>
#include <ostream>
#include <sys/stat.h>

namespace misc
{
qnStdInputStream::qnStdInputStream(const qnstring& fileName)
    : m_stream(new std::ifstream(platform::NativePath(fileName), std::ios_base::in | std::ios_base::binary))
{
    // std::ifstream opens a folder on Linux; it is refused like a missing file.
    struct stat st
    {
    };
    if (!m_stream->good() || ::stat(platform::NativePath(fileName).c_str(), &st) != 0 || S_ISDIR(st.st_mode))
        throw qnmiscException(kRequestedFileCouldntBeLoaded);
    m_size = static_cast<std::uint64_t>(st.st_size);
}

std::uint64_t qnStdInputStream::GetRemainingBytes()
{
    // Measured against the size at opening, so a file that has grown since still reports 0 once
    // the old size is passed.
    return m_delivered < m_size ? m_size - m_delivered : 0;
}

qnStdInputStream::~qnStdInputStream() = default;

void qnStdInputStream::Read(std::uint8_t* buffer, std::uint64_t& length)
{
    try
    {
        std::ifstream& stream = *m_stream;
        if (length == 0)
            return;
        stream.read(reinterpret_cast<char*>(buffer), static_cast<std::streamsize>(length));
        if (stream.good())
        {
            m_delivered += length;
            return;
        }
        const std::streamsize got = stream.gcount();
        // A short read is no error: length shrinks to what came. With a 10-byte file and requests
        // of 8, the first call gives 8, the second 2, and the third throws.
        length = static_cast<std::uint64_t>(got < 0 ? 0 : got);
        m_delivered += length;
        if (length == 0)
            throw qnmiscException(kUnexpectedEndOfInputStream);
    }
    catch (const qnException&)
    {
        throw;
    }
    catch (...)
    {
        throw qnmiscException(kUnexpectedEndOfInputStream);
    }
}

qnStdOutputStream::qnStdOutputStream(std::wostream* stream) : m_stream(stream)
{
    // Detaching leaves a borrowed stream to the caller; a null one has nothing to detach.
    if (stream != nullptr)
        m_stream.Detach();
}

qnStdOutputStream::qnStdOutputStream(const qnstring& fileName)
    : m_stream(new qnOFStream(fileName, std::ios_base::out | std::ios_base::trunc | std::ios_base::binary, 0))
{
}

qnStdOutputStream::~qnStdOutputStream() = default;

void qnStdOutputStream::Write(const std::uint8_t* buffer, const std::uint64_t& length)
{
    try
    {
        std::wostream& stream = *m_stream;
        if (length == 0)
            return;
        // A binary file of the library's own writes the bytes the characters
        // would give, without widening each byte and narrowing it again.
        auto* file = dynamic_cast<basic_ofstream_ex*>(&stream);
        // PutBytes goes past the stream object, so the flush of a tied stream and the flush after
        // each write under unitbuf would be lost; such streams take the slower path below.
        if (file != nullptr && stream.good() && stream.tie() == nullptr &&
            (stream.flags() & std::ios_base::unitbuf) == 0 && file->rdbuf()->WritesBytesAsCharacters())
        {
            if (!file->rdbuf()->PutBytes(buffer, static_cast<std::size_t>(length)))
            {
                stream.setstate(std::ios_base::badbit);
                throw qnmiscException(kUnexpectedEndOfOutputStream);
            }
            return;
        }
        // A byte a character, as put() would, handed over a piece at a time.
        constexpr std::uint64_t kPiece = 4096;
        wchar_t piece[kPiece];
        // 10000 bytes go out as pieces of 4096, 4096 and 1808.
        for (std::uint64_t first = 0; first < length; first += kPiece)
        {
            const std::uint64_t count = std::min(kPiece, length - first);
            for (std::uint64_t i = 0; i < count; ++i)
                piece[i] = static_cast<wchar_t>(buffer[first + i]);
            stream.write(piece, static_cast<std::streamsize>(count));
            if (!stream.good())
                throw qnmiscException(kUnexpectedEndOfOutputStream);
        }
    }
    catch (const qnException& e)
    {
        // Leaves typed as the root exception, code and message kept.
        throw qnException(e);
    }
    catch (...)
    {
        throw qnmiscException(kUnexpectedEndOfOutputStream);
    }
}

void qnStdOutputStream::Flush() { m_stream->flush(); }
} // namespace misc
