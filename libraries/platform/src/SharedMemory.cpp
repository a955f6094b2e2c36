/*
 * Maps named POSIX shared memory, either as its creator or as a later opener. Both ways derive the
 * object name with PosixName, check the owner, and close the descriptor after mmap, since a
 * mapping outlives it. A filled m_unlinkName marks the creator, so Close unmaps in both cases but
 * removes the name just for the creator. Moving hands over the mapping and this duty together.
 */
#include "platform/SharedMemory.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

namespace platform
{
std::string SharedMemory::PosixName(const std::string& name)
{
    // For user 1000, "Local\Frames" becomes "/qn-1000-Frames": a portable POSIX name has no slash
    // after the first, and the user id keeps users apart.
    std::string base = name;
    const std::size_t sep = base.find_last_of("\\/");
    if (sep != std::string::npos)
        base = base.substr(sep + 1);
    return "/qn-" + std::to_string(static_cast<unsigned long>(::getuid())) + "-" + base;
}

SharedMemory::~SharedMemory() { Close(); }

SharedMemory::SharedMemory(SharedMemory&& other) noexcept
    : m_data(std::exchange(other.m_data, nullptr)), m_size(std::exchange(other.m_size, 0)),
      m_unlinkName(std::move(other.m_unlinkName))
{
    // A moved-from string has an unspecified value; left filled, it would make the source unlink
    // the name on Close.
    other.m_unlinkName.clear();
}

SharedMemory& SharedMemory::operator=(SharedMemory&& other) noexcept
{
    if (this != &other)
    {
        Close();
        m_data = std::exchange(other.m_data, nullptr);
        m_size = std::exchange(other.m_size, 0);
        m_unlinkName = std::move(other.m_unlinkName);
        other.m_unlinkName.clear();
    }
    return *this;
}

SharedMemory::Result SharedMemory::Open(const std::string& name, std::size_t size, bool writable)
{
    // The former mapping goes first, so a failed call leaves this object empty.
    Close();
    const std::string posix = PosixName(name);
    const int fd = ::shm_open(posix.c_str(), writable ? O_RDWR : O_RDONLY, 0600);
    if (fd < 0)
        return Result::NotFound;
    struct stat st{};
    // Refuse an object owned by someone else even if its mode would let us in.
    if (::fstat(fd, &st) != 0 || st.st_uid != ::getuid())
    {
        ::close(fd);
        return Result::NotFound;
    }
    // Touching mapped pages past the object's end raises SIGBUS, so a smaller object is refused.
    if (static_cast<std::size_t>(st.st_size) < size)
    {
        ::close(fd);
        return Result::MapFailed;
    }
    void* p = ::mmap(nullptr, size, writable ? (PROT_READ | PROT_WRITE) : PROT_READ, MAP_SHARED, fd, 0);
    ::close(fd);
    if (p == MAP_FAILED)
        return Result::MapFailed;
    m_data = p;
    m_size = size;
    return Result::Ok;
}

SharedMemory::Result SharedMemory::Create(const std::string& name, std::size_t size)
{
    Close();
    const std::string posix = PosixName(name);
    // Exclusive: an object planted under our name (by anyone) is never taken over.
    const int fd = ::shm_open(posix.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    if (fd < 0)
        return errno == EEXIST ? Result::Exists : Result::NotFound;
    // The name is ours from here on; every failure removes it again.
    auto fail = [&]() {
        ::close(fd);
        ::shm_unlink(posix.c_str());
        return Result::MapFailed;
    };
    struct stat st{};
    if (::fchmod(fd, 0600) != 0 || ::fstat(fd, &st) != 0 || st.st_uid != ::getuid() || (st.st_mode & 077) != 0)
        return fail();
    // A new object has length zero; growing it fills it with zero bytes.
    if (::ftruncate(fd, static_cast<off_t>(size)) != 0)
        return fail();
    void* p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (p == MAP_FAILED)
        return fail();
    ::close(fd);
    m_data = p;
    m_size = size;
    // Set once nothing more can fail: from here on Close removes the name.
    m_unlinkName = posix;
    return Result::Ok;
}

void SharedMemory::Close()
{
    if (m_data != nullptr)
        ::munmap(m_data, m_size);
    m_data = nullptr;
    m_size = 0;
    // Unlinking frees the name at once, while mappings that others hold stay valid until they
    // unmap.
    if (!m_unlinkName.empty())
        ::shm_unlink(m_unlinkName.c_str());
    m_unlinkName.clear();
}
} // namespace platform
