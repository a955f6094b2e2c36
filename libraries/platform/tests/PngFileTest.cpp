/*
 * Runs the PNG writer on real files and decodes the results with SOIL, so a mistake in channel or
 * row order is seen by a separate reader. Pattern supplies the pixels, and PngFolder a private
 * folder whose listing shows whether a temporary file was left. The tests cover successful writes,
 * rejected arguments, failures after the temporary file exists, and the ARGB conversion.
 */
#include <platform/Files.h>
#include <platform/PngFile.h>

#include <SOIL/SOIL.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace png_file_test
{

namespace PngFileTest
{
// A fresh folder under the temp folder, removed with what it holds.
class PngFolder
{
public:
    PngFolder()
    {
        // mkdtemp fills in the X's in place and needs a writable, terminated buffer; if it fails,
        // m_path stays empty.
        std::string pattern = platform::TempFolder() + "/qn_png_XXXXXX";
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        if (::mkdtemp(name.data()) != nullptr)
            m_path = name.data();
    }
    ~PngFolder()
    {
        // rmdir needs an empty folder, so the entries go first; unlink does not remove subfolders,
        // which a test must delete itself.
        for (const std::string& entry : Entries())
            ::unlink((m_path + "/" + entry).c_str());
        ::rmdir(m_path.c_str());
    }
    PngFolder(const PngFolder&) = delete;
    PngFolder& operator=(const PngFolder&) = delete;

    const std::string& Path() const { return m_path; }
    std::vector<std::string> Entries() const
    {
        std::vector<std::string> names;
        if (DIR* dir = ::opendir(m_path.c_str()))
        {
            while (dirent* entry = ::readdir(dir))
            {
                const std::string name = entry->d_name;
                if (name != "." && name != "..")
                    names.push_back(name);
            }
            ::closedir(dir);
        }
        return names;
    }

private:
    std::string m_path;
};

std::vector<std::uint8_t> Pattern(int width, int height)
{
    std::vector<std::uint8_t> pixels(std::size_t(width) * std::size_t(height) * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            // The channels follow x and y differently, so swapped channels, rows or columns show:
            // pixel (1, 2) is 7, 22, 9, 254. Larger products wrap modulo 256, as 24 * 11 = 264
            // becomes 8.
            std::uint8_t* p = &pixels[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4];
            p[0] = std::uint8_t(x * 7);
            p[1] = std::uint8_t(y * 11);
            p[2] = std::uint8_t((x ^ y) * 3);
            p[3] = std::uint8_t(255 - x);
        }
    return pixels;
}

std::vector<std::uint8_t> ReadWithSoil(const std::string& path, int& width, int& height)
{
    int channels = 0;
    // SOIL_LOAD_RGBA forces four channels whatever the file holds, which fixes the size of the
    // copy below.
    unsigned char* data = SOIL_load_image(path.c_str(), &width, &height, &channels, SOIL_LOAD_RGBA);
    if (data == nullptr)
        return {};
    std::vector<std::uint8_t> pixels(data, data + std::size_t(width) * std::size_t(height) * 4);
    SOIL_free_image_data(data);
    return pixels;
}

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(PngFile, WrittenImageReadsBackTopRowFirst)
{
    PngFolder folder;
    ASSERT_FALSE(folder.Path().empty());
    struct Size
    {
        int width;
        int height;
    };
    // Unequal sides reveal a swapped width and height. From the second size on, the write replaces
    // an existing file.
    for (const Size size : {Size{1, 1}, Size{37, 5}, Size{64, 64}, Size{3, 200}})
    {
        SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
        const std::string path = folder.Path() + "/image.png";
        const std::vector<std::uint8_t> pixels = Pattern(size.width, size.height);
        // Starts filled to prove that success clears it.
        std::string error = "stale";
        ASSERT_TRUE(platform::WritePngFile(path, size.width, size.height, pixels.data(), error)) << error;
        EXPECT_EQ("", error);
        int width = 0, height = 0;
        EXPECT_EQ(pixels, ReadWithSoil(path, width, height));
        EXPECT_EQ(size.width, width);
        EXPECT_EQ(size.height, height);
        EXPECT_EQ(std::vector<std::string>{"image.png"}, folder.Entries()) << "no temporary file is left";
        struct stat st{};
        ASSERT_EQ(0, ::stat(path.c_str(), &st));
        // The mode comes from the temporary file, which mkostemp creates as 0600; rename keeps it.
        EXPECT_EQ(0600u, st.st_mode & 0777u);
    }
}

TEST(PngFile, PathWithoutFolderGoesToTheWorkingFolder)
{
    PngFolder folder;
    char previous[4096] = {};
    ASSERT_NE(nullptr, ::getcwd(previous, sizeof(previous)));
    ASSERT_EQ(0, ::chdir(folder.Path().c_str()));
    const std::vector<std::uint8_t> pixels = Pattern(4, 4);
    std::string error;
    const bool written = platform::WritePngFile("here.png", 4, 4, pixels.data(), error);
    // The working folder belongs to the whole process, so it is put back before the result is
    // checked and before PngFolder deletes the folder.
    ASSERT_EQ(0, ::chdir(previous));
    EXPECT_TRUE(written) << error;
    EXPECT_EQ(std::vector<std::string>{"here.png"}, folder.Entries());
}

TEST(PngFile, FailuresNameThePathAndLeaveNothingBehind)
{
    PngFolder folder;
    const std::vector<std::uint8_t> pixels = Pattern(8, 8);
    struct Case
    {
        const char* name;
        std::string path;
        int width;
        int height;
        const std::uint8_t* rgba;
    };
    // The missing folder fails in mkostemp. A width of 2000000 passes the writer's own checks but
    // exceeds libpng's default limit of 1000000, so it fails after the temporary file exists and
    // before a pixel is read, which matters because the buffer holds just 8 x 8 pixels. The other
    // cases stop before a file is made.
    const Case cases[] = {
        {"missing folder", folder.Path() + "/no/such/folder/x.png", 8, 8, pixels.data()},
        {"zero width", folder.Path() + "/x.png", 0, 8, pixels.data()},
        {"negative height", folder.Path() + "/x.png", 8, -1, pixels.data()},
        {"no pixels", folder.Path() + "/x.png", 8, 8, nullptr},
        {"a folder name", folder.Path() + "/", 8, 8, pixels.data()},
        {"beyond the width limit", folder.Path() + "/x.png", 2000000, 1, pixels.data()},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_FALSE(platform::WritePngFile(c.path, c.width, c.height, c.rgba, error));
        // The quotes make sure the whole path appears, not a longer one that contains it.
        EXPECT_NE(std::string::npos, error.find("\"" + c.path + "\"")) << error;
        EXPECT_TRUE(folder.Entries().empty());
    }
}

TEST(PngFile, FailedWriteLeavesTheOldFileWhole)
{
    PngFolder folder;
    const std::string path = folder.Path() + "/keep.png";
    const std::vector<std::uint8_t> first = Pattern(16, 16);
    std::string error;
    ASSERT_TRUE(platform::WritePngFile(path, 16, 16, first.data(), error)) << error;
    const std::string before = ReadAll(path);
    EXPECT_FALSE(platform::WritePngFile(path, 0, 16, first.data(), error));
    EXPECT_EQ(before, ReadAll(path));

    // A target that cannot be replaced (a folder) stays, and the written
    // temporary file goes.
    const std::string blocked = folder.Path() + "/blocked.png";
    ASSERT_EQ(0, ::mkdir(blocked.c_str(), 0700));
    // Encoding succeeds here; renaming a regular file onto a folder is the step that fails.
    EXPECT_FALSE(platform::WritePngFile(blocked, 16, 16, first.data(), error));
    EXPECT_NE(std::string::npos, error.find(blocked)) << error;
    // These are keep.png and blocked.png; a third entry would be a leftover temporary file.
    EXPECT_EQ(2u, folder.Entries().size());
    ::rmdir(blocked.c_str());

    // Overwriting succeeds with the new image.
    const std::vector<std::uint8_t> second = Pattern(5, 9);
    ASSERT_TRUE(platform::WritePngFile(path, 5, 9, second.data(), error)) << error;
    int width = 0, height = 0;
    EXPECT_EQ(second, ReadWithSoil(path, width, height));
}

TEST(PngFile, ArgbWordsBecomeRgbaBytes)
{
    // Alpha is the top byte of the word but the last byte of the output: 0xFF0000FE, an opaque
    // blue of 254, gives 00 00 FE FF.
    const std::uint32_t argb[2] = {0x80112233u, 0xFF0000FEu};
    const std::vector<std::uint8_t> expected = {0x11, 0x22, 0x33, 0x80, 0x00, 0x00, 0xFE, 0xFF};
    EXPECT_EQ(expected, platform::ArgbToRgba(argb, 2));
    EXPECT_TRUE(platform::ArgbToRgba(argb, 0).empty());
}
} // namespace PngFileTest
} // namespace png_file_test
