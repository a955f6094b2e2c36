/*
 * Gathers wide text in memory and sends it to an exclusively opened file as UTF-8 when the stream
 * is synced. Writing only appends to the pending text; sync converts and writes it, and Close
 * syncs before it gives up the descriptor.
 */
#include <qnArdevalUtil/qnvLogFileStream.h>

#include <platform/CodePage.h>
#include <platform/Files.h>

#include <cerrno>
#include <unistd.h>

namespace ArdevalUtil
{
qnvLogFileBuf::~qnvLogFileBuf() { Close(); }

// Closes any file already open, so its pending text goes there and not into the new one. Returns 0
// or an error number, never 0 on failure.
int qnvLogFileBuf::CreateNew(const std::string& nativePath)
{
    Close();
    const int fd = platform::OpenExclusiveFile(nativePath);
    if (fd < 0)
        return errno != 0 ? errno : EIO;
    m_fd = fd;
    return 0;
}

void qnvLogFileBuf::Close()
{
    if (m_fd < 0)
        return;
    sync();
    ::close(m_fd);
    m_fd = -1;
}

qnvLogFileBuf::int_type qnvLogFileBuf::overflow(int_type c)
{
    if (m_fd < 0)
        return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof()))
        m_pending.push_back(traits_type::to_char_type(c));
    return traits_type::not_eof(c);
}

std::streamsize qnvLogFileBuf::xsputn(const wchar_t* s, std::streamsize n)
{
    if (m_fd < 0)
        return 0;
    m_pending.append(s, static_cast<std::size_t>(n));
    return n;
}

int qnvLogFileBuf::sync()
{
    if (m_fd < 0)
        return m_pending.empty() ? 0 : -1;
    if (m_pending.empty())
        return 0;
    // Text mode on the original platform: every line feed leaves as CR LF.
    std::wstring text;
    text.reserve(m_pending.size() + 16);
    for (const wchar_t c : m_pending)
    {
        if (c == L'\n')
            text.push_back(L'\r');
        text.push_back(c);
    }
    // Emptied before writing, so text is not sent twice after a partial failure.
    m_pending.clear();
    const std::string bytes = platform::WideToUtf8(text);
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0)
    {
        // May take fewer bytes than offered; the loop goes on with the rest, and a signal just
        // repeats the call.
        const ssize_t written = ::write(m_fd, p, left);
        if (written < 0)
        {
            if (errno == EINTR)
                continue;
            return -1;
        }
        p += written;
        left -= static_cast<std::size_t>(written);
    }
    return 0;
}

qnvLogFileStream::~qnvLogFileStream() { m_buffer.pubsync(); }
} // namespace ArdevalUtil
