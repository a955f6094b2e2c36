#pragma once
// An output file that a failed write leaves as it was. A regular file (or a
// missing one) is written into a new file in the same folder, created with
// O_CREAT | O_EXCL, and renamed over the target only after every write, the
// sync and the close succeeded; the new file takes the old file's permission
// bits (and its owner and group where allowed), or 0666 under the umask when
// there was none. An existing file this process may not write is refused. A
// symbolic link is followed: the file it names is replaced, the link stays.
// Anything else that opens for writing (a device, a FIFO) is written in
// place. Every call reports failure with false and errno set; an uncommitted
// new file is removed.
#include <cstddef>
#include <string>
#include <vector>

namespace cadcam
{
namespace detail
{
class qnReplacingFile
{
public:
    qnReplacingFile() = default;
    ~qnReplacingFile();
    qnReplacingFile(const qnReplacingFile&) = delete;
    qnReplacingFile& operator=(const qnReplacingFile&) = delete;

    bool Open(const std::string& nativePath);
    // Buffered; false once any write failed.
    bool Write(const void* data, std::size_t size);
    // Writes what is buffered, syncs, closes and puts the file in place.
    bool Commit();
    // Whether the target is written in place (not a regular file).
    bool IsInPlace() const { return m_inPlace; }

private:
    bool Drain();
    void Discard();

    int m_fd = -1;
    bool m_inPlace = false;
    bool m_failed = false;
    std::string m_target;
    std::string m_temporary;
    std::vector<char> m_buffer;
};
} // namespace detail
} // namespace cadcam
