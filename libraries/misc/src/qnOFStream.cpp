/*
 * Writes and reads wide-character files through C stdio, converting between wchar_t and bytes with
 * a codecvt facet from the stream's locale. Open on the output stream picks the facet, imbues it,
 * opens the file and then writes the preamble; the facet must come first because the buffer picks
 * its converter in imbue. Output runs from overflow or xsputn through Put, which converts in
 * pieces, to WriteBytes, which expands line feeds in text mode. Input is converted one character
 * at a time in underflow. Without one of the library's own facets, a character becomes a single
 * byte.
 */
#include "misc/qnOFStream.h"

#include "misc/qnCodecvt.h"

#include <platform/Paths.h>

#include <cstring>

namespace misc
{
// ---------------------------------------------------------------- facets

namespace
{
using Unsigned = std::make_unsigned_t<wchar_t>;
}

// Maps a character below 256 to the byte of the same value, so 0xE9 passes, while 0x20AC stops
// with error. On return fromNext points at the first character not converted, which tells the
// caller how much was done.
std::codecvt_base::result qnASCIICodecvt::do_out(state_type&, const intern_type* from,
                                                 const intern_type* fromEnd, const intern_type*& fromNext,
                                                 extern_type* to, extern_type* toEnd,
                                                 extern_type*& toNext) const
{
    while (from != fromEnd && to != toEnd)
    {
        if (static_cast<Unsigned>(*from) >= 256u)
        {
            fromNext = from;
            toNext = to;
            return error;
        }
        *to++ = static_cast<extern_type>(static_cast<unsigned char>(*from++));
    }
    fromNext = from;
    toNext = to;
    return from == fromEnd ? ok : partial;
}

std::codecvt_base::result qnASCIICodecvt::do_in(state_type&, const extern_type* from,
                                                const extern_type* fromEnd, const extern_type*& fromNext,
                                                intern_type* to, intern_type* toEnd,
                                                intern_type*& toNext) const
{
    // The cast through unsigned char keeps byte 0xE9 at 0xE9; a signed char would be extended to a
    // negative value.
    while (from != fromEnd && to != toEnd)
        *to++ = static_cast<intern_type>(static_cast<unsigned char>(*from++));
    fromNext = from;
    toNext = to;
    return from == fromEnd ? ok : partial;
}

int qnASCIICodecvt::do_length(state_type&, const extern_type* from, const extern_type* end,
                              std::size_t max) const
{
    // One byte makes one character, so the bytes needed for max characters are simply max, or what
    // is there if less.
    const std::size_t n = static_cast<std::size_t>(end - from);
    return static_cast<int>(n < max ? n : max);
}

// Holds the byte order mark in both forms. The wide one, 0xFEFF, turns into the bytes FF FE when
// it is written through the normal conversion.
qnUTF16LECodecvt::qnUTF16LECodecvt(std::size_t refs)
    : qnCodecvt(refs), m_narrowPreamble("\xFF\xFE"), m_widePreamble(1, static_cast<wchar_t>(0xFEFF))
{
}

// Writes one character as 2 or 4 bytes and returns that number, or returns -1 with nothing
// written. The caller must provide room for 4 bytes.
int qnUTF16LECodecvt::ConvertOut(wchar_t c, extern_type* to) const
{
    // Captures the output pointer by reference, so consecutive calls append; the low byte goes
    // first.
    const auto unit = [&to](std::uint32_t u) {
        *to++ = static_cast<extern_type>(u & 0xFFu);
        *to++ = static_cast<extern_type>((u >> 8) & 0xFFu);
    };
    const std::uint32_t code = static_cast<Unsigned>(c);
    if (code == 0x1Au) // the end-of-file mark cannot be written
        return -1;
    // A line feed grows to two code units, the bytes 0D 00 0A 00, which is why do_in drops a
    // carriage return again.
    if (code == 0x0Au)
    {
        unit(0x0Du);
        unit(0x0Au);
        return 4;
    }
    if (code <= 0xFFFFu)
    {
        unit(code);
        return 2;
    }
    if (code > 0x10FFFFu)
        return -1;
    // Splits the value into a surrogate pair. For 0x1F600, v is 0xF600; its upper bits give 0xD83D
    // and its lower ten bits 0xDE00.
    const std::uint32_t v = code - 0x10000u;
    unit(0xD800u + (v >> 10));
    unit(0xDC00u + (v & 0x3FFu));
    return 4;
}

std::codecvt_base::result qnUTF16LECodecvt::do_out(state_type&, const intern_type* from,
                                                   const intern_type* fromEnd, const intern_type*& fromNext,
                                                   extern_type* to, extern_type* toEnd,
                                                   extern_type*& toNext) const
{
    result r = ok;
    while (from != fromEnd)
    {
        // The length is known only after converting, so room for the longest result is required up
        // front. With 2 bytes left even a plain letter gives partial.
        if (toEnd - to < 4)
        {
            r = partial;
            break;
        }
        const int written = ConvertOut(*from, to);
        if (written < 0)
        {
            r = error;
            break;
        }
        to += written;
        ++from;
    }
    fromNext = from;
    toNext = to;
    return r;
}

// Decodes little-endian code units. An incomplete sequence returns partial with fromNext at its
// start, so the caller must offer the same bytes again with more behind them.
std::codecvt_base::result qnUTF16LECodecvt::do_in(state_type&, const extern_type* from,
                                                  const extern_type* fromEnd, const extern_type*& fromNext,
                                                  intern_type* to, intern_type* toEnd,
                                                  intern_type*& toNext) const
{
    const auto unitAt = [](const extern_type* p) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(p[0])) |
               (static_cast<std::uint32_t>(static_cast<unsigned char>(p[1])) << 8);
    };
    result r = ok;
    while (from != fromEnd && to != toEnd)
    {
        const std::ptrdiff_t left = fromEnd - from;
        if (left < 2)
        {
            r = partial;
            break;
        }
        std::uint32_t unit = unitAt(from);
        std::ptrdiff_t used = 2;
        if (unit == 0x0Du)
        {
            // A carriage return is dropped before the next code unit.
            if (left < 4)
            {
                r = partial;
                break;
            }
            unit = unitAt(from + 2);
            // Both units count as consumed: 0D 00 0A 00 yields one line feed and moves the input
            // by 4.
            used = 4;
        }
        if (unit >= 0xD800u && unit < 0xDC00u)
        {
            // After a dropped carriage return used is 4, so a surrogate pair then needs 6 bytes in
            // total.
            if (left < used + 2)
            {
                r = partial;
                break;
            }
            const std::uint32_t low = unitAt(from + used);
            // The halves 0xD83D and 0xDE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600. If no low half
            // follows, the high one is passed on alone and the next unit stays unread.
            if (low >= 0xDC00u && low < 0xE000u)
            {
                unit = 0x10000u + ((unit - 0xD800u) << 10) + (low - 0xDC00u);
                used += 2;
            }
        }
        *to++ = static_cast<intern_type>(unit);
        from += used;
    }
    fromNext = from;
    toNext = to;
    return r;
}

int qnUTF16LECodecvt::do_length(state_type&, const extern_type* from, const extern_type* end,
                                std::size_t max) const
{
    const std::size_t n = static_cast<std::size_t>(end - from);
    return static_cast<int>(n < max ? n : max);
}

// ---------------------------------------------------------------- file buffer

const char* w_basic_filebuf::ModeText(std::ios_base::openmode mode)
{
    using std::ios_base;
    const ios_base::openmode in = ios_base::in, out = ios_base::out, app = ios_base::app,
                             trunc = ios_base::trunc, bin = ios_base::binary;
    struct Row
    {
        ios_base::openmode mode;
        const char* text;
    };
    // Combinations not listed here, such as app without out, have no fopen equivalent in this
    // table, and open fails for them.
    const Row rows[] = {
        {in, "r"},
        {out, "w"},
        {out | trunc, "w"},
        {out | app, "a"},
        {in | bin, "rb"},
        {out | bin, "wb"},
        {out | trunc | bin, "wb"},
        {out | app | bin, "ab"},
        {in | out, "r+"},
        {in | out | trunc, "w+"},
        {in | out | app, "a+"},
        {in | out | bin, "r+b"},
        {in | out | trunc | bin, "w+b"},
        {in | out | app | bin, "a+b"},
    };
    // The ate flag has no fopen letter; open carries it out with a seek to the end.
    const ios_base::openmode key = mode & ~ios_base::ate;
    for (const Row& row : rows)
        if (row.mode == key)
            return row.text;
    return nullptr;
}

w_basic_filebuf::~w_basic_filebuf() { close(); }

w_basic_filebuf* w_basic_filebuf::open(const qnstring& fileName, std::ios_base::openmode mode)
{
    // A second open fails and leaves the file that is already open untouched.
    if (m_file != nullptr)
        return nullptr;
    const char* text = ModeText(mode);
    if (text == nullptr)
        return nullptr;
    std::FILE* file = std::fopen(platform::NativePath(fileName).c_str(), text);
    if (file == nullptr)
        return nullptr;
    if ((mode & std::ios_base::ate) != 0 && std::fseek(file, 0, SEEK_END) != 0)
    {
        std::fclose(file);
        return nullptr;
    }
    m_file = file;
    m_textMode = (mode & std::ios_base::binary) == 0;
    m_state = std::mbstate_t();
    setg(nullptr, nullptr, nullptr);
    return this;
}

w_basic_filebuf* w_basic_filebuf::close()
{
    if (m_file == nullptr)
        return nullptr;
    // Both calls run even if the flush fails, so the handle is released in either case, and an
    // error in one of them is reported as null.
    const bool flushed = std::fflush(m_file) == 0;
    const bool closed = std::fclose(m_file) == 0;
    m_file = nullptr;
    setg(nullptr, nullptr, nullptr);
    return flushed && closed ? this : nullptr;
}

void w_basic_filebuf::imbue(const std::locale& loc)
{
    // Only the library's own facets convert; anything else keeps the default.
    m_cvt = nullptr;
    if (std::has_facet<Codecvt>(loc))
    {
        const Codecvt& cvt = std::use_facet<Codecvt>(loc);
        if (dynamic_cast<const qnCodecvt*>(&cvt) != nullptr)
            m_cvt = &cvt;
    }
    // The facet is only borrowed; the locale that the stream buffer stores keeps it alive.
    m_state = std::mbstate_t();
}

// In text mode the bytes between line feeds go out in runs: "a\nb" is written as "a", then CR LF,
// then "b".
bool w_basic_filebuf::WriteBytes(const char* bytes, std::size_t count)
{
    if (!m_textMode)
        return std::fwrite(bytes, 1, count, m_file) == count;
    // Text mode: every line feed leaves as CR LF.
    std::size_t start = 0;
    for (std::size_t i = 0; i < count; ++i)
    {
        if (bytes[i] != '\n')
            continue;
        if (i > start && std::fwrite(bytes + start, 1, i - start, m_file) != i - start)
            return false;
        if (std::fwrite("\r\n", 1, 2, m_file) != 2)
            return false;
        start = i + 1;
    }
    // Here count equals start when the input was empty or ended in a line feed, and nothing is
    // left to write.
    return count == start || std::fwrite(bytes + start, 1, count - start, m_file) == count - start;
}

bool w_basic_filebuf::PutBytes(const unsigned char* bytes, std::size_t count)
{
    return WriteBytes(reinterpret_cast<const char*>(bytes), count);
}

// Returns how many characters were consumed, which is less than n on failure. With qnASCIICodecvt
// and the text "ab", 0x20AC, "c", the first round writes "ab", the second consumes nothing and
// ends the loop, and the result is 2.
std::size_t w_basic_filebuf::Put(const wchar_t* s, std::size_t n)
{
    if (m_file == nullptr)
        return 0;
    char bytes[1024];
    std::size_t done = 0;
    while (done < n)
    {
        std::size_t produced = 0;
        std::size_t consumed = 0;
        if (m_cvt == nullptr)
        {
            while (done + consumed < n && produced < sizeof(bytes))
            {
                if (!ACvt::Convert(s[done + consumed], bytes[produced]))
                    break;
                ++produced;
                ++consumed;
            }
        }
        else
        {
            const wchar_t* next = s + done;
            char* to = bytes;
            const std::codecvt_base::result r =
                m_cvt->out(m_state, s + done, s + n, next, bytes, bytes + sizeof(bytes), to);
            consumed = static_cast<std::size_t>(next - (s + done));
            produced = static_cast<std::size_t>(to - bytes);
            if (r == std::codecvt_base::noconv)
                return done;
        }
        // A failed write does not count this piece, although some of its bytes may have reached
        // the file.
        if (produced != 0 && !WriteBytes(bytes, produced))
            return done;
        done += consumed;
        if (consumed == 0)
            break; // a character that cannot be converted
    }
    return done;
}

w_basic_filebuf::int_type w_basic_filebuf::overflow(int_type c)
{
    // An eof argument brings no character to write; the result must differ from eof, which would
    // mean failure.
    if (traits_type::eq_int_type(c, traits_type::eof()))
        return traits_type::not_eof(c);
    const wchar_t ch = traits_type::to_char_type(c);
    return Put(&ch, 1) == 1 ? c : traits_type::eof();
}

std::streamsize w_basic_filebuf::xsputn(const char_type* s, std::streamsize n)
{
    if (n <= 0)
        return 0;
    return static_cast<std::streamsize>(Put(s, static_cast<std::size_t>(n)));
}

// Collects bytes until they make one character and exposes it as a get area of length one, so the
// next call comes once that character has been taken.
w_basic_filebuf::int_type w_basic_filebuf::underflow()
{
    if (gptr() != nullptr && gptr() < egptr())
        return traits_type::to_int_type(*gptr());
    if (m_file == nullptr)
        return traits_type::eof();
    // The longest sequence qnUTF16LECodecvt waits for is 6 bytes, a carriage return followed by a
    // surrogate pair, so 8 are enough.
    char pending[8];
    int count = 0;
    for (;;)
    {
        const int byte = std::fgetc(m_file);
        if (byte == EOF)
            return traits_type::eof();
        if (m_textMode && byte == '\r')
        {
            // CR LF becomes a single line feed. Otherwise the carriage return stays and the byte
            // read ahead is pushed back for the next fgetc.
            const int next = std::fgetc(m_file);
            if (next == '\n')
            {
                pending[count++] = '\n';
            }
            else
            {
                if (next != EOF)
                    std::ungetc(next, m_file);
                pending[count++] = '\r';
            }
        }
        else
        {
            pending[count++] = static_cast<char>(byte);
        }
        if (m_cvt == nullptr)
        {
            m_getChar = static_cast<wchar_t>(static_cast<unsigned char>(pending[0]));
            break;
        }
        const char* next = pending;
        wchar_t* to = &m_getChar;
        // Conversion restarts from the first pending byte in each round. For the UTF-16 bytes 41
        // 00 the first round produces nothing, and the second yields 'A'.
        const std::codecvt_base::result r = m_cvt->in(m_state, pending, pending + count, next, &m_getChar,
                                                      &m_getChar + 1, to);
        if (r == std::codecvt_base::error)
            return traits_type::eof();
        if (to != &m_getChar)
            break;
        if (count == static_cast<int>(sizeof(pending)))
            return traits_type::eof();
    }
    setg(&m_getChar, &m_getChar, &m_getChar + 1);
    return traits_type::to_int_type(m_getChar);
}

int w_basic_filebuf::sync()
{
    if (m_file == nullptr)
        return 0;
    return std::fflush(m_file) == 0 ? 0 : -1;
}

w_basic_filebuf::pos_type w_basic_filebuf::seekoff(off_type off, std::ios_base::seekdir dir,
                                                  std::ios_base::openmode)
{
    if (m_file == nullptr)
        return pos_type(off_type(-1));
    // Positions are byte offsets of the file.
    int whence = SEEK_SET;
    if (dir == std::ios_base::cur)
    {
        whence = SEEK_CUR;
        // The bytes of the pending character have already been read, so the file position is ahead
        // of the reader's and a relative offset would be wrong. This also makes a position query
        // fail at that moment.
        if (gptr() != nullptr && gptr() < egptr())
            return pos_type(off_type(-1)); // a converted character is pending
    }
    else if (dir == std::ios_base::end)
    {
        whence = SEEK_END;
    }
    setg(nullptr, nullptr, nullptr);
    if (std::fflush(m_file) != 0 || std::fseek(m_file, static_cast<long>(off), whence) != 0)
        return pos_type(off_type(-1));
    const long position = std::ftell(m_file);
    return position < 0 ? pos_type(off_type(-1)) : pos_type(off_type(position));
}

w_basic_filebuf::pos_type w_basic_filebuf::seekpos(pos_type pos, std::ios_base::openmode which)
{
    return seekoff(off_type(pos), std::ios_base::beg, which);
}

// ---------------------------------------------------------------- streams

basic_ofstream_ex::basic_ofstream_ex() : std::basic_ostream<wchar_t>(nullptr) { init(&m_buffer); }

basic_ofstream_ex::~basic_ofstream_ex() = default;

void basic_ofstream_ex::open(const qnstring& fileName, std::ios_base::openmode mode)
{
    // Adding out lets a caller pass just app or trunc, which ModeText would not find alone.
    if (m_buffer.open(fileName, mode | std::ios_base::out) == nullptr)
        setstate(std::ios_base::failbit);
    else
        clear();
}

void basic_ofstream_ex::close()
{
    if (m_buffer.close() == nullptr)
        setstate(std::ios_base::failbit);
}

qnOFStream::qnOFStream(const qnstring& fileName, std::ios_base::openmode mode, int encodingIndex)
{
    Open(fileName, mode, encodingIndex);
}

// Binary mode bypasses facet and preamble. Otherwise index 0 selects one byte per character and
// index 1 UTF-16LE; another index sets failbit without opening the file.
void qnOFStream::Open(const qnstring& fileName, std::ios_base::openmode mode, int encodingIndex)
{
    if ((mode & std::ios_base::binary) != 0)
    {
        rdbuf()->UseDefaultConversion();
        open(fileName, mode);
        return;
    }
    qnCodecvt* facet = nullptr;
    if (encodingIndex == 0)
        facet = new qnASCIICodecvt();
    else if (encodingIndex == 1)
        facet = new qnUTF16LECodecvt();
    else
    {
        setstate(std::ios_base::failbit);
        return;
    }
    // The locale owns the facet from here on.
    imbue(std::locale(std::locale::classic(), facet));
    // WriteBytes in text mode would put a single 0D before a 0A byte, even one that is half of a
    // 16-bit unit, and shift what follows.
    if (facet->NeedsBinaryMode())
        mode |= std::ios_base::binary;
    open(fileName, mode);
    if (fail())
        return;
    bool writePreamble = true;
    if ((mode & std::ios_base::app) != 0)
    {
        // The position right after opening for append need not be the end, so the seek comes
        // before the test. A file that already has content gets no second preamble in its middle.
        seekp(0, std::ios_base::end);
        writePreamble = tellp() == std::streampos(0);
    }
    if (writePreamble)
    {
        const std::wstring preamble = facet->GetWidePreamble();
        if (!preamble.empty())
            write(preamble.data(), static_cast<std::streamsize>(preamble.size()));
    }
}
} // namespace misc
