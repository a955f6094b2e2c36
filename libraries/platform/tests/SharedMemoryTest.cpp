/*
 * Exercises creating, opening and closing on real shared memory objects, including one made
 * outside the class. The tests share one name per process, m_name, and the fixture unlinks it on
 * both sides so that a leftover from an aborted run cannot decide the result. Plant and StatOf
 * call shm_open directly, which lets a test judge the object independently of SharedMemory's own
 * methods.
 */
#include <platform/SharedMemory.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace shared_memory_test
{
namespace
{
using platform::SharedMemory;

// A name of this process only, removed before and after each test.
class SharedMemoryTest : public ::testing::Test
{
protected:
    void SetUp() override { ::shm_unlink(SharedMemory::PosixName(m_name).c_str()); }
    void TearDown() override { ::shm_unlink(SharedMemory::PosixName(m_name).c_str()); }

    // Makes the object behind our name as another program could: left over,
    // or planted with an open mode.
    int Plant(mode_t mode)
    {
        // O_EXCL makes sure the object is new; the caller must close the returned descriptor, or
        // gets -1.
        const int fd = ::shm_open(SharedMemory::PosixName(m_name).c_str(), O_RDWR | O_CREAT | O_EXCL, mode);
        if (fd >= 0)
        {
            // shm_open applies the umask, so 0666 could arrive as 0644; fchmod sets the exact
            // mode.
            EXPECT_EQ(0, ::fchmod(fd, mode));
            EXPECT_EQ(0, ::ftruncate(fd, 4096));
        }
        return fd;
    }

    struct stat StatOf() const
    {
        struct stat st
        {
        };
        const int fd = ::shm_open(SharedMemory::PosixName(m_name).c_str(), O_RDONLY, 0);
        EXPECT_GE(fd, 0);
        if (fd >= 0)
        {
            EXPECT_EQ(0, ::fstat(fd, &st));
            ::close(fd);
        }
        return st;
    }

    // PosixName drops everything up to the backslash, so the tests also cover a prefixed name.
    const std::string m_name = "Local\\qnSharedMemoryTest" + std::to_string(::getpid());
};
} // namespace

TEST_F(SharedMemoryTest, CreatedObjectIsPrivateSharedAndRemovedByItsCreator)
{
    SharedMemory created;
    ASSERT_EQ(SharedMemory::Result::Ok, created.Create(m_name, 4096));
    const struct stat st = StatOf();
    EXPECT_EQ(0600u, st.st_mode & 0777u);
    EXPECT_EQ(::getuid(), st.st_uid);
    EXPECT_EQ(4096, st.st_size);

    std::memcpy(created.Data(), "ping", 4);
    SharedMemory opened;
    ASSERT_EQ(SharedMemory::Result::Ok, opened.Open(m_name, 4096, false));
    EXPECT_EQ(0, std::memcmp(opened.Data(), "ping", 4));
    EXPECT_EQ(SharedMemory::Result::MapFailed, SharedMemory().Open(m_name, 8192, false))
        << "larger than the object";

    // opened still maps the object here; closing the creator removes the name regardless.
    created.Close();
    EXPECT_EQ(SharedMemory::Result::NotFound, SharedMemory().Open(m_name, 4096, false));
}

TEST_F(SharedMemoryTest, ATakenNameIsNeverReused)
{
    SharedMemory first;
    ASSERT_EQ(SharedMemory::Result::Ok, first.Create(m_name, 4096));
    SharedMemory second;
    EXPECT_EQ(SharedMemory::Result::Exists, second.Create(m_name, 4096));
    EXPECT_EQ(nullptr, second.Data());
    // second failed to create, so its Close must not unlink the name that first still owns.
    second.Close();
    // The temporary is a mere opener: its destructor unmaps at the end of the statement and leaves
    // the name alone.
    EXPECT_EQ(SharedMemory::Result::Ok, SharedMemory().Open(m_name, 4096, true))
        << "the loser removed nothing";
    first.Close();
    EXPECT_EQ(SharedMemory::Result::Ok, second.Create(m_name, 4096)) << "free again once its creator closed";
}

TEST_F(SharedMemoryTest, APlantedObjectIsNeitherTakenOverNorChanged)
{
    const int fd = Plant(0666);
    ASSERT_GE(fd, 0);
    // Where we may (as root), the planted object belongs to another user.
    const bool foreign = ::fchown(fd, ::getuid() + 4242, ::getgid() + 4242) == 0;
    ::close(fd);

    SharedMemory created;
    // The requested 65536 differs from the planted 4096, so a resize by Create would show in the
    // size below.
    EXPECT_EQ(SharedMemory::Result::Exists, created.Create(m_name, 65536));
    const struct stat st = StatOf();
    EXPECT_EQ(0666u, st.st_mode & 0777u) << "its mode is left as planted";
    EXPECT_EQ(4096, st.st_size) << "its size is left as planted";
    // Without the right to change owners, fchown fails and this check is skipped.
    if (foreign)
    {
        EXPECT_EQ(SharedMemory::Result::NotFound, SharedMemory().Open(m_name, 4096, false))
            << "another user's object is not opened either";
    }
}
} // namespace shared_memory_test
