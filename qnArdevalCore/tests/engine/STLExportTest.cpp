// The streaming binary STL writer: the byte layout of header, count and
// facets, degenerate refusals, the transform and the failures of finishing.
#include "SettingsTestSupport.h"

#include <qnArdevalCore/engine/qnvSTLExport.h>

#include <misc/qnException.h>

#include <gtest/gtest.h>
#include <testsupport/FileSizeLimit.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <sys/stat.h>

namespace stl_export_test
{
namespace
{
using Ardeval::qnvSTLExport;
using P = qnvSTLExport::Point;

// Widens byte by byte, which is right for ASCII paths only.
std::wstring Wide(const std::string& text)
{
    return std::wstring(text.begin(), text.end());
}

// Filled field by field, because the struct is padded to a multiple of four bytes while a facet in
// the file takes exactly 50.
struct Facet
{
    float normal[3];
    float corner[3][3];
    std::uint16_t attribute;
};

// The count follows the 80-byte header, so the bytes must hold at least 84. It is copied in the
// host's byte order, which has to be little-endian to match the format.
std::uint32_t CountField(const std::string& bytes)
{
    std::uint32_t count = 0;
    std::memcpy(&count, bytes.data() + 80, 4);
    return count;
}

Facet FacetAt(const std::string& bytes, std::size_t index)
{
    Facet facet;
    // Facet 0 starts at byte 84 and facet 1 at 134. Inside a facet the normal takes 12 bytes, the
    // corners 36 and the attribute 2. The index is not checked against the size.
    const char* at = bytes.data() + 84 + 50 * index;
    std::memcpy(facet.normal, at, 12);
    std::memcpy(facet.corner, at + 12, 36);
    std::memcpy(&facet.attribute, at + 48, 2);
    return facet;
}

class STLExportTest : public ::testing::Test
{
protected:
    std::string Path(const char* name) const { return m_folder.File(name); }
    // The names in the folder: no new file may be left beside the target.
    std::size_t FileCount() const
    {
        std::size_t n = 0;
        for (const auto& entry : std::filesystem::directory_iterator(m_folder.Path()))
            n += entry.is_regular_file() ? 1 : 0;
        return n;
    }
    // Each test gets its own fixture object and so its own folder, which lets FileCount expect
    // exact numbers.
    settingstest::TempFolder m_folder;
};

// Writes more than the buffer holds.
void WriteStrip(qnvSTLExport& writer, int facets)
{
    // Each facet is a right triangle of area 0.5, so none is refused as degenerate. 3000 of them
    // make 84 + 150000 = 150084 bytes.
    for (int i = 0; i < facets; ++i)
        writer.WriteFacet(P(float(i), 0, 0), P(float(i) + 1, 0, 0), P(float(i), 1, 0));
}

using testsupport::FileSizeLimit;

TEST_F(STLExportTest, EmptyWriterLeavesHeaderOfBlanksAndZeroCount)
{
    const std::string path = Path("empty.stl");
    {
        // No Close here: the end of the scope finishes the file, and only then is it read.
        qnvSTLExport writer(Wide(path));
    }
    const std::string bytes = settingstest::ReadFile(path);
    ASSERT_EQ(84u, bytes.size());
    EXPECT_EQ("QNVelmor_actual_stock", bytes.substr(0, 21));
    // The 21 characters of the name and 59 blanks fill the 80 header bytes.
    EXPECT_EQ(std::string(59, ' '), bytes.substr(21, 59));
    EXPECT_EQ(0u, CountField(bytes));
}

TEST_F(STLExportTest, DegenerateTrianglesAreRefusedAndNotCounted)
{
    struct Case
    {
        const char* name;
        P p0, p1, p2;
        bool written;
    };
    // Two of the five cases are written, so the file ends at 84 + 2 * 50 = 184 bytes. The NaN case
    // pins down that only a zero area is refused, not an undefined one.
    const Case cases[] = {
        {"two equal corners", P(0, 0, 0), P(0, 0, 0), P(1, 0, 0), false},
        {"corners on one line", P(0, 0, 0), P(1, 1, 1), P(2, 2, 2), false},
        {"all equal", P(3, 3, 3), P(3, 3, 3), P(3, 3, 3), false},
        {"proper triangle", P(0, 0, 0), P(1, 0, 0), P(0, 1, 0), true},
        {"NaN corner is not refused", P(std::nanf(""), 0, 0), P(1, 0, 0), P(0, 1, 0), true},
    };
    const std::string path = Path("degenerate.stl");
    std::uint32_t expected = 0;
    {
        qnvSTLExport writer(Wide(path));
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(c.written, writer.AddTriangle(c.p0, c.p1, c.p2));
            expected += c.written ? 1 : 0;
            // Checked after each case, so a refused triangle that still raised the count is caught
            // at once.
            EXPECT_EQ(expected, writer.GetTriangleCount());
        }
        writer.Close();
    }
    const std::string bytes = settingstest::ReadFile(path);
    EXPECT_EQ(84u + 50u * expected, bytes.size());
    EXPECT_EQ(expected, CountField(bytes));
}

TEST_F(STLExportTest, NormalFollowsCornerOrder)
{
    const std::string path = Path("normals.stl");
    {
        qnvSTLExport writer(Wide(path));
        EXPECT_TRUE(writer.AddTriangle(P(0, 0, 0), P(1, 0, 0), P(0, 1, 0)));
        EXPECT_TRUE(writer.AddTriangle(P(0, 0, 0), P(0, 1, 0), P(1, 0, 0)));
        // A long thin triangle still gets a unit normal.
        EXPECT_TRUE(writer.AddTriangle(P(0, 0, 0), P(0, 0, 100), P(0, 0.01f, 0)));
    }
    const std::string bytes = settingstest::ReadFile(path);
    ASSERT_EQ(3u, CountField(bytes));
    // The normal is the cross product of the edges from the first corner, so swapping two corners
    // flips its sign. For the thin triangle, (0, 0, 100) x (0, 0.01, 0) points along -x.
    const float expected[3][3] = {{0, 0, 1}, {0, 0, -1}, {-1, 0, 0}};
    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(i);
        const Facet facet = FacetAt(bytes, i);
        for (int k = 0; k < 3; ++k)
            EXPECT_FLOAT_EQ(expected[i][k], facet.normal[k]);
        EXPECT_EQ(0u, facet.attribute);
    }
}

TEST_F(STLExportTest, ScaleAndOffsetApplyBeforeTheNormal)
{
    const std::string path = Path("transform.stl");
    {
        qnvSTLExport writer(Wide(path));
        // The scale comes first and the offset is not scaled: x = 1 becomes 1 * 2 + 10 = 12, where
        // the other order would give 22.
        writer.SetScale(2, 2, 1);
        writer.SetOffset(10, 0, 0);
        // Untransformed this triangle's normal is (1, 1, 1)/sqrt(3); the
        // scale tilts it to (1, 1, 2)/sqrt(6).
        EXPECT_TRUE(writer.AddTriangle(P(1, 0, 0), P(0, 1, 0), P(0, 0, 1)));
        // Lands on (12, 2, 1), (14, 2, 1) and (12, 4, 1), which shows the y scale and the
        // untouched z as well.
        EXPECT_TRUE(writer.AddTriangle(P(1, 1, 1), P(2, 1, 1), P(1, 2, 1)));
    }
    const std::string bytes = settingstest::ReadFile(path);
    ASSERT_EQ(2u, CountField(bytes));
    const Facet tilted = FacetAt(bytes, 0);
    // The scaled edges (-2, 2, 0) and (-2, 0, 1) have the cross product (2, 2, 4), which is (1, 1,
    // 2) / sqrt(6) at unit length.
    const float s = 1.0f / std::sqrt(6.0f);
    EXPECT_FLOAT_EQ(s, tilted.normal[0]);
    EXPECT_FLOAT_EQ(s, tilted.normal[1]);
    EXPECT_FLOAT_EQ(2 * s, tilted.normal[2]);
    EXPECT_FLOAT_EQ(12.0f, tilted.corner[0][0]);
    const Facet moved = FacetAt(bytes, 1);
    EXPECT_FLOAT_EQ(12.0f, moved.corner[0][0]);
    EXPECT_FLOAT_EQ(2.0f, moved.corner[0][1]);
    EXPECT_FLOAT_EQ(1.0f, moved.corner[0][2]);
    EXPECT_FLOAT_EQ(14.0f, moved.corner[1][0]);
    EXPECT_FLOAT_EQ(4.0f, moved.corner[2][1]);
}

TEST_F(STLExportTest, ZeroScaleMakesWriteFacetRefuse)
{
    const std::string path = Path("flat.stl");
    qnvSTLExport writer(Wide(path));
    // A z scale of 0 presses the triangle, which stands in the xz plane, onto the x axis.
    writer.SetScale(1, 1, 0);
    // Area before the transform, none after it.
    EXPECT_FALSE(writer.AddTriangle(P(0, 0, 0), P(1, 0, 1), P(1, 0, 0)));
    // WriteFacet makes the check on the transformed corners itself, so a direct call refuses too.
    EXPECT_FALSE(writer.WriteFacet(P(0, 0, 0), P(1, 0, 1), P(1, 0, 0)));
    EXPECT_EQ(0u, writer.GetTriangleCount());
    writer.Close();
    EXPECT_EQ(84u, settingstest::ReadFile(path).size());
}

TEST_F(STLExportTest, CountMatchesFileSizeAfterManyFacets)
{
    const std::string path = Path("many.stl");
    {
        qnvSTLExport writer(Wide(path));
        for (int i = 0; i < 1000; ++i)
            writer.WriteFacet(P(float(i), 0, 0), P(float(i) + 1, 0, 0), P(float(i), 1, 0));
    }
    const std::string bytes = settingstest::ReadFile(path);
    EXPECT_EQ(1000u, CountField(bytes));
    // Derives the count from the file's length, here (50084 - 84) / 50 = 1000, so the stored
    // number and the facets present must agree.
    EXPECT_EQ((bytes.size() - 84) / 50, CountField(bytes));
}

TEST_F(STLExportTest, CloseTwiceAndDestroyAfterCloseChangeNothing)
{
    const std::string path = Path("closed.stl");
    {
        qnvSTLExport writer(Wide(path));
        writer.AddTriangle(P(0, 0, 0), P(1, 0, 0), P(0, 1, 0));
        writer.Close();
        EXPECT_FALSE(writer.IsOpen());
        // A second Close does nothing, and neither does the destructor after it. Writing, however,
        // throws once the writer is closed.
        writer.Close();
        EXPECT_THROW(writer.WriteFacet(P(0, 0, 0), P(1, 0, 0), P(0, 1, 0)), misc::qnException);
    }
    EXPECT_EQ(1u, CountField(settingstest::ReadFile(path)));
}

TEST_F(STLExportTest, FileThatCannotBeOpenedThrows)
{
    try
    {
        // The constructor opens the file, so the exception leaves no writer behind to be finished.
        qnvSTLExport writer(Wide(Path("no-such-folder/x.stl")));
        FAIL() << "opened a file in a missing folder";
    }
    catch (const misc::qnException& error)
    {
        EXPECT_EQ(L"Failed to open file", error.GetMessage());
    }
}

// A regular target is replaced only by a complete file: its permission bits
// are kept and nothing is left beside it.
TEST_F(STLExportTest, ExistingFileIsReplacedWhole)
{
    const std::string path = Path("replaced.stl");
    settingstest::WriteFile(path, "old bytes");
    // Bits a newly created file would not usually get, so that finding them afterwards shows they
    // were carried over.
    ASSERT_EQ(0, ::chmod(path.c_str(), 0640));
    {
        qnvSTLExport writer(Wide(path));
        // About 150 kB, more than the buffer holds, so bytes have already left the writer when the
        // target is read below.
        WriteStrip(writer, 3000);
        // Nothing reaches the target before the writer finishes.
        EXPECT_EQ("old bytes", settingstest::ReadFile(path));
        writer.Close();
    }
    const std::string bytes = settingstest::ReadFile(path);
    EXPECT_EQ(84u + 50u * 3000u, bytes.size());
    EXPECT_EQ(3000u, CountField(bytes));
    struct stat st;
    ASSERT_EQ(0, ::stat(path.c_str(), &st));
    // The mask drops the file type bits that st_mode also holds.
    EXPECT_EQ(0640u, st.st_mode & 0777u);
    EXPECT_EQ(1u, FileCount());
}

// A write that fails part-way (the file size limit): the old file keeps its
// bytes, a missing one is not created, and no new file is left behind. A
// writer abandoned by an exception still leaves a whole, readable file of
// what it wrote.
TEST_F(STLExportTest, FailedWriteLeavesTheTargetAlone)
{
    struct Case
    {
        const char* name;
        bool existing;
        bool abandoned;
    };
    const Case cases[] = {{"write fails, existing file", true, false},
                          {"write fails, no file", false, false},
                          {"abandoned, existing file", true, true},
                          {"abandoned, no file", false, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string path = Path("kept.stl");
        // The cases share one path, so the file left by the case before has to go first.
        std::filesystem::remove(path);
        if (c.existing)
            settingstest::WriteFile(path, "old bytes");
        // Counted after the setup: 1 with an existing file, 0 without.
        const std::size_t files = FileCount();
        if (c.abandoned)
        {
            // Close is not reached. Unwinding destroys the writer, and its destructor finishes the
            // file.
            EXPECT_THROW(
                {
                    qnvSTLExport writer(Wide(path));
                    WriteStrip(writer, 3000);
                    throw std::runtime_error("producer failed");
                },
                std::runtime_error);
        }
        else
        {
            // Declared before the writer, so the limit still holds while the writer cleans up. Of
            // 150084 bytes 20000 are allowed, which ends inside the 399th facet.
            const FileSizeLimit limit(20000);
            try
            {
                qnvSTLExport writer(Wide(path));
                WriteStrip(writer, 3000);
                writer.Close();
                // Records the failure without leaving the test, so the checks on the folder below
                // still run.
                ADD_FAILURE() << "a write past the size limit succeeded";
            }
            catch (const misc::qnException& error)
            {
                EXPECT_EQ(L"File write failed", error.GetMessage());
            }
        }
        // The count grows in one case only, an abandoned writer with no file before it: 0 + 1 = 1.
        EXPECT_EQ(files + (c.abandoned && !c.existing ? 1 : 0), FileCount());
        if (c.abandoned)
        {
            const std::string bytes = settingstest::ReadFile(path);
            EXPECT_EQ(84u + 50u * 3000u, bytes.size());
            EXPECT_EQ(3000u, CountField(bytes));
        }
        else if (c.existing)
            EXPECT_EQ("old bytes", settingstest::ReadFile(path));
        else
            EXPECT_FALSE(std::filesystem::exists(path));
    }
}

// A device that takes no bytes: the buffered header and facets fail only when
// they are flushed, which the explicit Close reports instead of hiding.
TEST_F(STLExportTest, CloseOnAFullDeviceThrows)
{
    // Linux opens this device normally and fails writes to it for lack of space.
    qnvSTLExport writer(L"/dev/full");
    // 84 + 50 = 134 bytes fit in the buffer, so this call does not fail yet.
    writer.AddTriangle(P(0, 0, 0), P(1, 0, 0), P(0, 1, 0));
    try
    {
        writer.Close();
        FAIL() << "finishing on a full device succeeded";
    }
    catch (const misc::qnException& error)
    {
        const std::wstring text = error.GetMessage();
        // Either text is accepted, since the flush may first fail in a write or in a seek.
        EXPECT_TRUE(text == L"File write failed" || text == L"File seek failed")
            << std::string(text.begin(), text.end());
    }
    // A failed Close still leaves the writer closed, so its destructor has nothing to try again.
    EXPECT_FALSE(writer.IsOpen());
}

// The destructor has to swallow the failure, since an exception leaving it would end the program.
// A caller who needs to know whether the file is complete must call Close.
TEST_F(STLExportTest, DestructorOnAFullDeviceDoesNotThrow)
{
    EXPECT_NO_THROW({
        qnvSTLExport writer(L"/dev/full");
        writer.AddTriangle(P(0, 0, 0), P(1, 0, 0), P(0, 1, 0));
    });
}
} // namespace
} // namespace stl_export_test
