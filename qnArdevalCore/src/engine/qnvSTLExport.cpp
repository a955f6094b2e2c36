/*
 * Writes triangles to a binary STL file through a memory buffer. The constructor opens a temporary
 * file beside the target, or the target itself when that exists and is not a regular file, and
 * puts a header with a zero count in the buffer. AddTriangle drops triangles without area and
 * hands the rest to WriteFacet, which transforms and appends them and calls Drain when the buffer
 * is full. Finish, reached from Close or the destructor, fills in the count and renames the
 * temporary file over the target, so a failed export leaves an existing regular file as it was.
 */
#include <qnArdevalCore/engine/qnvSTLExport.h>

#include <qnArdevalCore/diagnostics/qnvEngineLog.h>

#include <misc/qnException.h>
#include <platform/Paths.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "the format is little-endian, written as the host's bytes");

namespace Ardeval
{
namespace
{
constexpr std::size_t kCountOffset = 80;
constexpr int kNameAttempts = 100;

int OpenRetrying(const char* path, int flags, mode_t mode)
{
    int fd;
    do
    {
        fd = ::open(path, flags, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

std::string FolderOf(const std::string& path)
{
    // The slash is kept: "/tmp/a.stl" gives "/tmp/", and a bare "a.stl" gives an empty string.
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

[[noreturn]] void ThrowFileError(const char* text)
{
    throw misc::qnException(0, misc::qnstring(text));
}

// (b - a) x (c - a)
inline void Cross(const float a[3], const float b[3], const float c[3], float out[3])
{
    const float u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const float v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    out[0] = u[1] * v[2] - u[2] * v[1];
    out[1] = u[2] * v[0] - u[0] * v[2];
    out[2] = u[0] * v[1] - u[1] * v[0];
}

inline float SquaredLength(const float c[3])
{
    return c[0] * c[0] + c[1] * c[1] + c[2] * c[2];
}
} // namespace

qnvSTLExport::qnvSTLExport(const misc::qnstring& fileName)
{
    m_target = platform::NativePath(fileName);
    struct stat st
    {
    };
    // The errno of a failing stat is tested further down, so no call that could change it may come
    // between.
    const bool exists = ::stat(m_target.c_str(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode))
    {
        // A device or a FIFO holds nothing to keep.
        m_inPlace = true;
        m_fd = OpenRetrying(m_target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC, 0);
    }
    else if ((exists && ::access(m_target.c_str(), W_OK) == 0) || (!exists && errno == ENOENT))
    {
        if (exists)
        {
            // A link stays a link: the file it names is replaced.
            if (char* real = ::realpath(m_target.c_str(), nullptr))
            {
                m_target = real;
                std::free(real);
            }
            m_mode = static_cast<unsigned>(st.st_mode & 0777);
        }
        // The temporary file shares the target's folder because rename cannot cross file systems.
        // For "/tmp/a.stl" the name looks like "/tmp/.a.stl.123.part".
        const std::string folder = FolderOf(m_target);
        const std::string stem = folder + "." + m_target.substr(folder.size()) + ".";
        std::random_device seed;
        std::mt19937_64 random(seed());
        for (int attempt = 0; attempt < kNameAttempts && m_fd < 0; ++attempt)
        {
            m_temporary = stem + std::to_string(random() % 1000000000u) + ".part";
            // O_EXCL makes open fail on a name already taken, so no other file is overwritten. A
            // replacement stays at 0600 until fchmod gives it the old file's permission bits.
            m_fd = OpenRetrying(m_temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, exists ? 0600 : 0666);
            if (m_fd < 0 && errno != EEXIST)
                break;
        }
        if (m_fd >= 0 && exists && ::fchmod(m_fd, static_cast<mode_t>(m_mode)) != 0)
        {
            ::close(m_fd);
            m_fd = -1;
            ::unlink(m_temporary.c_str());
        }
        if (m_fd < 0)
            m_temporary.clear();
    }
    if (m_fd < 0)
        ThrowFileError("Failed to open file");
    m_buffer.resize(kBufferSize);
    std::memset(m_buffer.data(), ' ', kHeaderSize);
    std::memcpy(m_buffer.data(), kHeaderText, std::strlen(kHeaderText));
    std::memset(m_buffer.data() + kHeaderSize, 0, 4);
    m_used = kHeaderSize + 4;
}

qnvSTLExport::~qnvSTLExport()
{
    // Also while an exception propagates: what was written stays a readable file.
    if (const char* failure = Finish(true))
        QNV_LOG_LINE(failure);
}

void qnvSTLExport::SetScale(float x, float y, float z)
{
    m_scale[0] = x;
    m_scale[1] = y;
    m_scale[2] = z;
}

void qnvSTLExport::SetOffset(float x, float y, float z)
{
    m_offset[0] = x;
    m_offset[1] = y;
    m_offset[2] = z;
}

bool qnvSTLExport::AddTriangle(const Point& p0, const Point& p1, const Point& p2)
{
    const float a[3] = {p0.x, p0.y, p0.z};
    const float b[3] = {p1.x, p1.y, p1.z};
    const float c[3] = {p2.x, p2.y, p2.z};
    // (p2 - p1) x (p0 - p1); a NaN sum is not zero and keeps the triangle.
    float n[3];
    Cross(b, c, a, n);
    if (SquaredLength(n) == 0.0f)
        return false;
    return WriteFacet(p0, p1, p2);
}

bool qnvSTLExport::WriteFacet(const Point& p0, const Point& p1, const Point& p2)
{
    if (m_fd < 0)
        ThrowFileError("File write failed");
    // The transformed corners in locals, so that they stay in registers.
    const float q0[3] = {p0.x * m_scale[0] + m_offset[0], p0.y * m_scale[1] + m_offset[1],
                         p0.z * m_scale[2] + m_offset[2]};
    const float q1[3] = {p1.x * m_scale[0] + m_offset[0], p1.y * m_scale[1] + m_offset[1],
                         p1.z * m_scale[2] + m_offset[2]};
    const float q2[3] = {p2.x * m_scale[0] + m_offset[0], p2.y * m_scale[1] + m_offset[1],
                         p2.z * m_scale[2] + m_offset[2]};
    // Rounding in the transform can flatten a triangle that had area: with an offset of 100000, x
    // values of 0 and 0.001 both become 100000 in float. Such a facet is left out.
    float check[3];
    Cross(q1, q2, q0, check);
    if (SquaredLength(check) == 0.0f)
        return false;
    float n[3];
    Cross(q0, q1, q2, n);
    const float length = static_cast<float>(std::sqrt(static_cast<double>(SquaredLength(n))));
    // Normal, then the three transformed corners, then two zero bytes.
    const float record[12] = {n[0] / length, n[1] / length, n[2] / length, q0[0], q0[1], q0[2],
                              q1[0],         q1[1],         q1[2],         q2[0], q2[1], q2[2]};
    // The buffer is drained only when the next facet no longer fits, so a small file stays in
    // memory until Finish.
    if (m_failed || (m_used + kFacetSize > kBufferSize && !Drain()))
        ThrowFileError("File write failed");
    char* at = m_buffer.data() + m_used;
    std::memcpy(at, record, sizeof(record));
    at[48] = 0;
    at[49] = 0;
    m_used += kFacetSize;
    ++m_count;
    return true;
}

bool qnvSTLExport::Drain() noexcept
{
    const char* data = m_buffer.data();
    std::size_t left = m_used;
    while (left > 0 && !m_failed)
    {
        // write may take fewer bytes than asked: if 3000 of 8000 go out, the loop goes on with the
        // other 5000.
        const ssize_t written = ::write(m_fd, data, left);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
        {
            // Nothing here resets the flag, so later drains fail too and Finish does not replace
            // the target.
            m_failed = true;
            break;
        }
        data += written;
        left -= static_cast<std::size_t>(written);
        m_drained += static_cast<std::uint64_t>(written);
    }
    m_used = 0;
    return !m_failed;
}

void qnvSTLExport::Close()
{
    if (const char* failure = Finish(true))
        ThrowFileError(failure);
}

// Returns the failure as text instead of throwing, since the destructor calls it too. The first
// call sets m_fd to -1, so after Close the destructor finds nothing to do.
const char* qnvSTLExport::Finish(bool commit) noexcept
{
    if (m_fd < 0)
        return nullptr;
    const char* failure = nullptr;
    unsigned char count[4];
    std::memcpy(count, &m_count, sizeof(count));
    // Small files go out whole; a larger one gets its count written last.
    const bool headerBuffered = m_drained == 0;
    // With nothing drained yet the header can still be patched in the buffer; otherwise pwrite
    // goes back to byte 80 of the file.
    if (headerBuffered)
        std::memcpy(m_buffer.data() + kCountOffset, count, sizeof(count));
    if (!Drain())
        failure = "File write failed";
    else if (!headerBuffered && ::pwrite(m_fd, count, sizeof(count), static_cast<off_t>(kCountOffset)) !=
                                    static_cast<ssize_t>(sizeof(count)))
        failure = errno == ESPIPE ? "File seek failed" : "File write failed";
    // The data has to reach the disk before the rename, or a crash could leave the target's name
    // on an incomplete file.
    if (failure == nullptr && commit && !m_inPlace && ::fsync(m_fd) != 0)
        failure = "File write failed";
    // close can report a write error that was held back until now, but an earlier failure keeps
    // its message.
    if (::close(m_fd) != 0 && failure == nullptr)
        failure = "File write failed";
    m_fd = -1;
    if (!m_temporary.empty())
    {
        // rename replaces the target in one step, so a reader finds either the old file or the
        // complete new one.
        if (failure == nullptr && commit && std::rename(m_temporary.c_str(), m_target.c_str()) != 0)
            failure = "File write failed";
        if (failure != nullptr || !commit)
            ::unlink(m_temporary.c_str());
        m_temporary.clear();
    }
    m_used = 0;
    m_buffer.clear();
    m_buffer.shrink_to_fit();
    return failure;
}
} // namespace Ardeval
