// The nail array lies on memory advised for huge pages: at fine spacing a
// move's nails span hundreds of 4 KB pages per division, and their address
// translations, not the nails, were much of a cut's memory time. The advice
// changes no nail.
#include <qnArdevalCore/stock/qnvHeightField2d.h>
#include <qnArdevalCore/stock/qnvSurfaceElementStore.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace height_field_nail_pages_test
{
using Scaling = Ardeval::qnvHeightField2d::Scaling;

constexpr std::uintptr_t kHugePage = std::uintptr_t(2) << 20;

// The VmFlags of the mapping that holds address, from /proc/self/smaps ("" if none).
std::string FlagsOfMappingAt(std::uintptr_t address)
{
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    bool inside = false;
    while (std::getline(smaps, line))
    {
        unsigned long long from = 0, to = 0;
        char dash = 0;
        std::istringstream head(line);
        if (head >> std::hex >> from >> dash >> to && dash == '-' && line.find(' ') != std::string::npos &&
            line.find(':') > line.find(' '))
        {
            inside = address >= from && address < to;
            continue;
        }
        if (inside && line.rfind("VmFlags:", 0) == 0)
            return line.substr(8);
    }
    return std::string();
}

bool HasFlag(const std::string& flags, const char* flag)
{
    std::istringstream words(flags);
    std::string word;
    while (words >> word)
        if (word == flag)
            return true;
    return false;
}

bool SystemHasHugePages()
{
    struct stat info;
    return ::stat("/sys/kernel/mm/transparent_hugepage", &info) == 0;
}

TEST(HeightFieldNailPages, TheNailArrayIsAdvisedForHugePagesAndKeepsDefaultNails)
{
    if (!SystemHasHugePages())
        GTEST_SKIP() << "no transparent huge pages on this system";
    // 0.1 mm over 100 mm (44 MB) and a grid of a few huge pages; then a
    // second Init on the same field, as a new stock does.
    struct Case
    {
        std::int32_t nx, ny;
    };
    Ardeval::qnvHeightField2d field;
    for (const Case c : {Case{1001, 1001}, Case{300, 400}, Case{1501, 700}})
    {
        field.Init(Scaling(c.nx, 0.1f, 0.1f * float(c.nx - 1), 0.0f),
                   Scaling(c.ny, 0.1f, 0.1f * float(c.ny - 1), 0.0f), 5.0f);
        const auto& nails = field.GetElements();
        ASSERT_EQ(nails.size(), std::size_t(c.nx) * std::size_t(c.ny));
        const std::uintptr_t begin = reinterpret_cast<std::uintptr_t>(nails.data());
        const std::uintptr_t end = begin + nails.size() * sizeof(nails[0]);
        // Every whole huge page inside the array is advised.
        const std::uintptr_t first = (begin + kHugePage - 1) & ~(kHugePage - 1);
        ASSERT_LT(first + kHugePage, end) << c.nx << " x " << c.ny;
        for (std::uintptr_t at = first; at + kHugePage <= end; at += kHugePage)
            ASSERT_TRUE(HasFlag(FlagsOfMappingAt(at), "hg"))
                << c.nx << " x " << c.ny << " at offset " << (at - begin) << ": " << FlagsOfMappingAt(at);
        const Ardeval::qnvSurfaceElement none;
        for (std::size_t k = 0; k < nails.size(); k += 997)
        {
            ASSERT_EQ(nails[k].height, none.height) << k;
            ASSERT_EQ(nails[k].vertexData.flag1, none.vertexData.flag1) << k;
            ASSERT_EQ(nails[k].GetUserValue(), none.GetUserValue()) << k;
        }
        EXPECT_EQ(nails.back().height, none.height);
    }
}

TEST(HeightFieldNailPages, ASmallFieldAndAnEmptyOneStayAsBefore)
{
    struct Case
    {
        std::int32_t nx, ny;
    };
    for (const Case c : {Case{0, 0}, Case{1, 1}, Case{3, 7}, Case{101, 101}})
    {
        Ardeval::qnvHeightField2d field;
        field.Init(Scaling(c.nx, 0.5f, 0.0f, 0.0f), Scaling(c.ny, 0.5f, 0.0f, 0.0f), 1.0f);
        ASSERT_EQ(field.GetElements().size(), std::size_t(c.nx) * std::size_t(c.ny));
        EXPECT_EQ(field.GetCountX(), c.nx);
        EXPECT_EQ(field.GetCountY(), c.ny);
        const Ardeval::qnvSurfaceElement none;
        for (const Ardeval::qnvSurfaceElement& nail : field.GetElements())
            ASSERT_EQ(nail.height, none.height);
    }
}
// Every member of every nail of a new grid holds a new element's value, also
// where the field held written nails before; the grid's counts and base are
// the new ones.
bool SameAsNew(const Ardeval::qnvSurfaceElement& e, const Ardeval::qnvSurfaceElement& none)
{
    const Ardeval::qnvVertexData& v = e.vertexData;
    const Ardeval::qnvVertexData& n = none.vertexData;
    return std::memcmp(&e.height, &none.height, sizeof e.height) == 0 && v.deviation == n.deviation &&
           std::memcmp(v.normal, n.normal, sizeof v.normal) == 0 && v.stamp == n.stamp &&
           v.chunkId == n.chunkId && v.flag0 == n.flag0 && v.flag1 == n.flag1 && v.flag2 == n.flag2 &&
           v.auxId == n.auxId && e.GetUserValue() == none.GetUserValue();
}

TEST(HeightFieldNailPages, EveryMemberOfEveryNewNailIsANewElements)
{
    const Ardeval::qnvSurfaceElement none;
    ASSERT_EQ(none.height, -2147483648.0f);
    ASSERT_EQ(none.vertexData.flag1, 1);
    struct Case
    {
        std::int32_t nx, ny;
    };
    Ardeval::qnvHeightField2d field;
    float base = 1.0f;
    for (const Case c : {Case{700, 900}, Case{5, 3}, Case{700, 900}, Case{1201, 1001}})
    {
        field.Init(Scaling(c.nx, 0.1f, 0.1f * float(c.nx - 1), 0.0f),
                   Scaling(c.ny, 0.1f, 0.1f * float(c.ny - 1), 0.0f), base);
        EXPECT_EQ(field.GetCountX(), c.nx);
        EXPECT_EQ(field.GetCountY(), c.ny);
        EXPECT_EQ(field.GetBaseHeight(), base);
        std::vector<Ardeval::qnvSurfaceElement>& nails = field.GetElements();
        ASSERT_EQ(nails.size(), std::size_t(c.nx) * std::size_t(c.ny));
        for (std::size_t k = 0; k < nails.size(); ++k)
            ASSERT_TRUE(SameAsNew(nails[k], none)) << c.nx << " x " << c.ny << " nail " << k;
        // Written nails, every byte, for the next Init to replace.
        std::memset(static_cast<void*>(nails.data()), 0x5a, nails.size() * sizeof(nails[0]));
        base += 2.0f;
    }
}
} // namespace height_field_nail_pages_test
