#pragma once
// Named shared memory between processes of one user. A name such as
// "Local\qnDebugExtWindow" maps to a POSIX object private to the calling user
// (mode 0600), so another user's process cannot read or spoof it.
#include <cstddef>
#include <string>

namespace platform
{
class SharedMemory
{
public:
    enum class Result
    {
        Ok,
        NotFound,  // no object of that name exists (or it cannot be created)
        MapFailed, // it exists but cannot be mapped with the asked size or access
        Exists     // Create: the name is taken already
    };

    SharedMemory() = default;
    ~SharedMemory();
    SharedMemory(const SharedMemory&) = delete;
    SharedMemory& operator=(const SharedMemory&) = delete;
    SharedMemory(SharedMemory&& other) noexcept;
    SharedMemory& operator=(SharedMemory&& other) noexcept;

    // Opens an existing object of the calling user and maps `size` bytes of it.
    Result Open(const std::string& name, std::size_t size, bool writable);
    // Creates a new object of `size` bytes (mode 0600, never one that exists
    // already, whoever made it) and maps it read-write; the creator removes
    // the name when it is closed.
    Result Create(const std::string& name, std::size_t size);
    void Close();

    void* Data() const { return m_data; }
    std::size_t Size() const { return m_size; }

    // The POSIX name used for a given name.
    static std::string PosixName(const std::string& name);

private:
    void* m_data = nullptr;
    std::size_t m_size = 0;
    std::string m_unlinkName;
};
} // namespace platform
