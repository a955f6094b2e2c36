/*
 * Writes output through a 64 KiB buffer, normally into a temporary file beside the target that
 * Commit renames over it. Open chooses between that and writing in place, Write fills the buffer,
 * and Drain empties it to the descriptor. A non-empty m_temporary means there is a file to remove,
 * which Discard does on failure, on reopening and on destruction.
 */
#include "qnReplacingFile.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cadcam
{
namespace detail
{
namespace
{
constexpr std::size_t kBufferSize = 1 << 16;
constexpr int kNameAttempts = 100;
// Room for the dot, the suffix and ".tmp" within the longest file name.
constexpr std::size_t kLongestStem = 200;

// Keeps errno across the clean-up of a failure.
class ErrnoKeeper
{
public:
    ErrnoKeeper() : m_saved(errno) {}
    ~ErrnoKeeper() { errno = m_saved; }
    ErrnoKeeper(const ErrnoKeeper&) = delete;
    ErrnoKeeper& operator=(const ErrnoKeeper&) = delete;

private:
    int m_saved;
};

// A signal can interrupt open before it finishes, so EINTR means try again. The mode counts only
// when flags create a file.
int OpenRetrying(const char* path, int flags, mode_t mode)
{
    int fd;
    do
    {
        fd = ::open(path, flags, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// Gives the last 8 of 16 hexadecimal digits, the low 32 bits of v. A clash is still possible;
// O_EXCL and the retry loop in Open settle it.
std::string UniqueSuffix()
{
    static std::atomic<std::uint64_t> counter{0};
    const std::uint64_t ticks =
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    std::uint64_t v = ticks ^ (static_cast<std::uint64_t>(::getpid()) << 32) ^
                      (counter.fetch_add(1, std::memory_order_relaxed) * 0x9E3779B97F4A7C15ull);
    char text[17];
    std::snprintf(text, sizeof(text), "%016llx", static_cast<unsigned long long>(v));
    return std::string(text + 8);
}
} // namespace

qnReplacingFile::~qnReplacingFile()
{
    Discard();
}

void qnReplacingFile::Discard()
{
    // close and unlink may overwrite errno, yet callers of Open and Commit need the reason of the
    // first failure.
    const ErrnoKeeper keep;
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    if (!m_temporary.empty())
        ::unlink(m_temporary.c_str());
    m_temporary.clear();
    m_buffer.clear();
}

bool qnReplacingFile::Open(const std::string& nativePath)
{
    Discard();
    m_failed = false;
    m_inPlace = false;
    m_target = nativePath;
    m_buffer.reserve(kBufferSize);

    struct stat st;
    bool existing = false;
    mode_t mode = 0666;
    uid_t owner = 0;
    gid_t group = 0;
    if (::stat(nativePath.c_str(), &st) == 0)
    {
        if (!S_ISREG(st.st_mode))
        {
            // m_temporary stays empty on this path, so Discard closes the descriptor but unlinks
            // nothing.
            m_inPlace = true;
            m_fd = OpenRetrying(nativePath.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC, 0);
            return m_fd >= 0;
        }
        // A file this process may not write stays refused, replaced or not.
        if (::access(nativePath.c_str(), W_OK) != 0)
            return false;
        // rename replaces a link itself, not what it points to, so the target must be the resolved
        // path. realpath allocates the result, hence the free.
        char* real = ::realpath(nativePath.c_str(), nullptr);
        if (real == nullptr)
            return false;
        m_target = real;
        std::free(real);
        existing = true;
        // Permission bits only: set-id bits are not handed to a file of ours.
        mode = st.st_mode & 0777;
        owner = st.st_uid;
        group = st.st_gid;
    }
    else if (errno != ENOENT)
    {
        return false;
    }

    // The temporary must share the target's folder, as rename cannot cross file systems. "out.stl"
    // gives folder ".", "/out.stl" gives "/", and "/a/out.stl" gives "/a" with the stem
    // "/a/.out.stl.".
    const std::size_t slash = m_target.rfind('/');
    const std::string folder =
        slash == std::string::npos ? std::string(".") : (slash == 0 ? std::string("/") : m_target.substr(0, slash));
    const std::string name = slash == std::string::npos ? m_target : m_target.substr(slash + 1);
    const std::string stem = folder + (folder == "/" ? "." : "/.") + name.substr(0, kLongestStem) + ".";
    for (int attempt = 0; attempt < kNameAttempts; ++attempt)
    {
        const std::string candidate = stem + UniqueSuffix() + ".tmp";
        // A replacement starts as 0600, so other users cannot open it before its owner and final
        // bits are set below.
        const int fd = OpenRetrying(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, existing ? 0600 : mode);
        if (fd < 0)
        {
            if (errno == EEXIST)
                continue;
            return false;
        }
        // Both members are set before the steps that can fail, so that Discard can close and
        // remove the new file.
        m_fd = fd;
        m_temporary = candidate;
        if (!existing)
            return true;
        // The old owner where this process may give it (root), else at least
        // the old group; neither is required.
        if (::fchown(fd, owner, group) != 0 && ::fchown(fd, static_cast<uid_t>(-1), group) != 0)
            errno = 0;
        // Unlike the mode given to open, fchmod is not cut by the umask, so the old bits arrive
        // exactly.
        if (::fchmod(fd, mode) != 0)
        {
            Discard();
            return false;
        }
        return true;
    }
    errno = EEXIST;
    return false;
}

// write may take fewer bytes than asked: of 65536 it may take 4096, and the loop goes on with
// 61440. After an error m_failed stays set until the next Open, since part of the buffer may
// already be written and sending it again would repeat bytes.
bool qnReplacingFile::Drain()
{
    const char* data = m_buffer.data();
    std::size_t left = m_buffer.size();
    while (left > 0)
    {
        const ssize_t written = ::write(m_fd, data, left);
        if (written < 0)
        {
            if (errno == EINTR)
                continue;
            m_failed = true;
            return false;
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    m_buffer.clear();
    return true;
}

// A full buffer is drained at once, so each successful call leaves room for at least one byte.
// 100000 bytes into an empty buffer send 65536 and keep 34464.
bool qnReplacingFile::Write(const void* data, std::size_t size)
{
    if (m_failed || m_fd < 0)
        return false;
    const char* bytes = static_cast<const char*>(data);
    while (size > 0)
    {
        const std::size_t room = kBufferSize - m_buffer.size();
        const std::size_t take = size < room ? size : room;
        m_buffer.insert(m_buffer.end(), bytes, bytes + take);
        bytes += take;
        size -= take;
        if (m_buffer.size() == kBufferSize && !Drain())
            return false;
    }
    return true;
}

bool qnReplacingFile::Commit()
{
    if (m_failed || m_fd < 0 || !Drain())
    {
        Discard();
        return false;
    }
    // The data must reach the disk before the rename, or a crash could leave the target's name on
    // an incomplete file. Devices and FIFOs skip this, as fsync may refuse them.
    if (!m_inPlace && ::fsync(m_fd) != 0)
    {
        Discard();
        return false;
    }
    const int fd = m_fd;
    // Cleared before close, so that Discard after a failed close does not close the same number
    // again.
    m_fd = -1;
    if (::close(fd) != 0)
    {
        Discard();
        return false;
    }
    if (!m_inPlace)
    {
        if (::rename(m_temporary.c_str(), m_target.c_str()) != 0)
        {
            Discard();
            return false;
        }
        // The temporary name is gone after the rename; clearing it keeps Discard from unlinking
        // that path later.
        m_temporary.clear();
    }
    return true;
}
} // namespace detail
} // namespace cadcam
