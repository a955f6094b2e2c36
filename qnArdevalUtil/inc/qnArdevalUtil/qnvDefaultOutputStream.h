/*
 * Collects characters in a fixed put area and sends them on when flushed or when a character
 * arrives with the area full. Both routes go through sync, which rewinds the area only after the
 * output call returns. The derived stream class is its own buffer and owns the ostream that writes
 * into it.
 */
#pragma once
// A stream buffer that hands every flushed piece of text to the debugger
// output, in pieces of at most 256 characters, and the stream built on it.
#include <platform/DebugSink.h>

#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace ArdevalUtil
{
template <typename Char> class OutputDebugStringBuf : public std::basic_stringbuf<Char>
{
public:
    using Base = std::basic_stringbuf<Char>;
    using int_type = typename Base::int_type;
    using traits_type = typename Base::traits_type;

    static constexpr std::size_t BufferSize = 256;

    OutputDebugStringBuf() : m_buffer(BufferSize) { ResetPutArea(); }
    ~OutputDebugStringBuf() override = default;

    OutputDebugStringBuf(const OutputDebugStringBuf&) = delete;
    OutputDebugStringBuf& operator=(const OutputDebugStringBuf&) = delete;

protected:
    int sync() override
    {
        try
        {
            const std::basic_string<Char> piece(this->pbase(), this->pptr());
            platform::DebugOutput(piece);
        }
        catch (...)
        {
            // The put area is not rewound here, so the unsent text stays for a later flush.
            return -1;
        }
        ResetPutArea();
        return 0;
    }

    // Writing 300 characters without a flush sends 256 when the 257th arrives and leaves 44
    // waiting.
    int_type overflow(int_type c) override
    {
        if (sync() != 0)
            return traits_type::eof();
        if (!traits_type::eq_int_type(c, traits_type::eof()))
        {
            *this->pptr() = traits_type::to_char_type(c);
            this->pbump(1);
        }
        return 0;
    }

    // Nothing to read from the debugger.
    int_type underflow() override { return traits_type::eof(); }

private:
    void ResetPutArea() { this->setp(m_buffer.data(), m_buffer.data() + m_buffer.size()); }

    std::vector<Char> m_buffer;
};

template <typename Char> class DefaultOutputStream : public OutputDebugStringBuf<Char>
{
public:
    // The buffer base is already constructed here, so the ostream can take this object.
    DefaultOutputStream() : m_stream(new std::basic_ostream<Char>(this)) {}
    ~DefaultOutputStream() override { m_stream.reset(); }

    std::basic_ostream<Char>& Stream() { return *m_stream; }

private:
    std::unique_ptr<std::basic_ostream<Char>> m_stream;
};
} // namespace ArdevalUtil
