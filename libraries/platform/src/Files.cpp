/*
 * Creates files under names that must still be free, and finds the temporary folder from TMPDIR
 * and the program's own folder from /proc.
 */
#include "platform/Files.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace platform
{
int OpenExclusiveFile(const std::string& nativePath)
{
    int fd;
    do
    {
        // O_EXCL makes a taken name fail with EEXIST instead of opening it; an open interrupted by
        // a signal is tried again.
        fd = ::open(nativePath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

int CreateExclusiveFile(const std::string& nativePath)
{
    const int fd = OpenExclusiveFile(nativePath);
    if (fd < 0)
        return errno != 0 ? errno : EIO;
    return ::close(fd) == 0 ? 0 : (errno != 0 ? errno : EIO);
}

std::string TempFolder()
{
    const char* dir = std::getenv("TMPDIR");
    std::string folder = dir != nullptr && *dir != '\0' ? std::string(dir) : std::string("/tmp");
    // The size test keeps a bare "/" from becoming empty.
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

std::string ProgramFolder()
{
    std::vector<char> buffer(4096);
    for (;;)
    {
        const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0)
            return std::string();
        // readlink cuts silently, so a result that fills the buffer may be incomplete: 4096 bytes
        // then grow to 8192 and the call repeats.
        if (static_cast<std::size_t>(n) < buffer.size())
        {
            std::string path(buffer.data(), static_cast<std::size_t>(n));
            const std::size_t slash = path.rfind('/');
            return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
        }
        buffer.resize(buffer.size() * 2);
    }
}
} // namespace platform
