#pragma once
// The wide output file stream of the library's text and byte files. Its file
// buffer writes the exact bytes of the chosen conversion: one byte per
// character in binary mode, the ASCII facet with CR LF line ends, or UTF-16 LE.
#include "misc/qnstring.h"

#include <cstdio>
#include <cwchar>
#include <locale>
#include <ostream>
#include <streambuf>
#include <string>
#include <type_traits>

namespace misc
{
class w_basic_filebuf : public std::basic_streambuf<wchar_t>
{
public:
    // The conversion of a buffer without facet: characters below 256 become
    // one byte, others fail.
    class ACvt
    {
    public:
        static bool Convert(wchar_t c, char& byte)
        {
            if (static_cast<std::make_unsigned_t<wchar_t>>(c) >= 256u)
                return false;
            byte = static_cast<char>(static_cast<unsigned char>(c));
            return true;
        }
    };

    w_basic_filebuf() = default;
    ~w_basic_filebuf() override;
    w_basic_filebuf(const w_basic_filebuf&) = delete;
    w_basic_filebuf& operator=(const w_basic_filebuf&) = delete;

    // Null when a file is already open, the mode has no C runtime form or
    // the file cannot be opened.
    w_basic_filebuf* open(const qnstring& fileName, std::ios_base::openmode mode);
    w_basic_filebuf* close();
    bool is_open() const { return m_file != nullptr; }

    // Back to the default conversion (binary files).
    void UseDefaultConversion() { m_cvt = nullptr; }
    bool UsesDefaultConversion() const { return m_cvt == nullptr; }
    // A binary file with the default conversion writes a character below 256
    // as that byte: bytes may then go to the file as they are (PutBytes).
    bool WritesBytesAsCharacters() const { return m_file != nullptr && !m_textMode && m_cvt == nullptr; }
    // False when the file takes fewer; only for a file that writes bytes as characters.
    bool PutBytes(const unsigned char* bytes, std::size_t count);

    // The C runtime mode text for an open mode (at-end ignored); null when none.
    static const char* ModeText(std::ios_base::openmode mode);

protected:
    void imbue(const std::locale& loc) override;
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char_type* s, std::streamsize n) override;
    int_type underflow() override;
    int sync() override;
    pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode which) override;
    pos_type seekpos(pos_type pos, std::ios_base::openmode which) override;

private:
    bool WriteBytes(const char* bytes, std::size_t count);
    // Converts and writes; returns the characters written.
    std::size_t Put(const wchar_t* s, std::size_t n);

    using Codecvt = std::codecvt<wchar_t, char, std::mbstate_t>;
    std::FILE* m_file = nullptr;
    bool m_textMode = false;
    const Codecvt* m_cvt = nullptr;
    std::mbstate_t m_state{};
    wchar_t m_getChar = 0;
};

class basic_ofstream_ex : public std::basic_ostream<wchar_t>
{
public:
    basic_ofstream_ex();
    ~basic_ofstream_ex() override;

    void open(const qnstring& fileName, std::ios_base::openmode mode);
    bool is_open() const { return m_buffer.is_open(); }
    void close();
    w_basic_filebuf* rdbuf() { return &m_buffer; }

private:
    w_basic_filebuf m_buffer;
};

class qnOFStream : public basic_ofstream_ex
{
public:
    qnOFStream() = default;
    // Encoding index: 0 ASCII, 1 UTF-16 LE; ignored with binary in the mode.
    qnOFStream(const qnstring& fileName, std::ios_base::openmode mode, int encodingIndex);
    ~qnOFStream() override = default;

    // Failures set the fail state; nothing is thrown. Indices other than 0
    // and 1 are refused the same way.
    void Open(const qnstring& fileName, std::ios_base::openmode mode, int encodingIndex);
};
} // namespace misc
