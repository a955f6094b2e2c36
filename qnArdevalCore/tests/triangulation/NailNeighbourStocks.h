#pragma once
// The cut stocks the nail-neighbour oracles run on, each built through the
// engine's public interface on a 20 x 20 x 10 mm box: a zig-zag of 50 moves
// of a 10 mm ball and of a 10 mm flat end mill, a pocket beside a 0.3 mm
// wall, a through-hole, a 45 degree tilted flat-end cut, the box cut into
// four pieces by two crossing through-slots, and seeded random plunges,
// slots and pockets. `dataModel` 3 makes the three-direction stock, 1 its
// 3-axis twin (the tilted cut only on the three-direction stock).
#include "triangulation/NailNeighbourTestSupport.h"
#include "triangulation/ThinNailIntervals.h"

#include <qnArdevalCore/stock/qnvListSurface.h>

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>

namespace nailneighbourtest
{
constexpr float kStockSize = 20.0f;
constexpr float kStockTop = 10.0f;

struct StockCase
{
    std::string name;
    // Expected surface components (0: not known).
    std::size_t components = 0;
    std::unique_ptr<CutScene> scene;
};

inline std::unique_ptr<CutScene> NewScene(std::int32_t dataModel, float spacing)
{
    return std::make_unique<CutScene>(dataModel, Point(0, 0, 0), Point(kStockSize, kStockSize, kStockTop), spacing);
}

inline StockCase ZigZagBall(std::int32_t dataModel, float spacing)
{
    StockCase c{"zig-zag ball", 1, NewScene(dataModel, spacing)};
    c.scene->Cut(Cutter::Ball, 5.0, ZigZag(50, 1.3f, 18.7f, 1.1f, 0.73f, 7.9f));
    return c;
}

inline StockCase ZigZagFlat(std::int32_t dataModel, float spacing)
{
    StockCase c{"zig-zag flat", 1, NewScene(dataModel, spacing)};
    c.scene->Cut(Cutter::Flat, 5.0, ZigZag(50, 2.3f, 17.7f, 2.1f, 0.61f, 8.37f));
    return c;
}

inline StockCase ThinWallPocket(std::int32_t dataModel, float spacing)
{
    // The pocket's side reaches to 0.3 mm of the box's x = 0 face.
    StockCase c{"pocket beside a 0.3 mm wall", 1, NewScene(dataModel, spacing)};
    std::vector<CutMove> moves;
    for (float y = 5.0f; y <= 15.0f; y += 2.5f)
        moves.push_back({FrameAt(5.3f, y, 4.13f), FrameAt(14.7f, y, 4.13f)});
    c.scene->Cut(Cutter::Flat, 5.0, moves);
    return c;
}

inline StockCase ThroughHole(std::int32_t dataModel, float spacing)
{
    StockCase c{"through-hole", 1, NewScene(dataModel, spacing)};
    c.scene->Cut(Cutter::Flat, 3.1, {{FrameAt(9.87f, 10.13f, 13.0f), FrameAt(9.87f, 10.13f, -2.0f)}});
    return c;
}

inline StockCase TiltedCut(float spacing)
{
    StockCase c{"tilted flat end", 1, NewScene(3, spacing)};
    const float a = 0.7853982f;
    c.scene->Cut(Cutter::Flat, 2.5, {{TiltedAt(-4.0f, 9.7f, 8.1f, a), TiltedAt(24.0f, 11.3f, 8.6f, a)}});
    return c;
}

inline StockCase CrossingSlots(std::int32_t dataModel, float spacing)
{
    StockCase c{"two crossing through-slots", 4, NewScene(dataModel, spacing)};
    c.scene->Cut(Cutter::Flat, 1.0,
                 {{FrameAt(-3.0f, 10.07f, -1.0f), FrameAt(23.0f, 10.07f, -1.0f)},
                  {FrameAt(9.93f, -3.0f, -1.0f), FrameAt(9.93f, 23.0f, -1.0f)}});
    return c;
}

// 20 to 50 plunges, slots and pockets of ball and flat tools.
inline StockCase RandomCuts(std::int32_t dataModel, float spacing, unsigned seed)
{
    StockCase c{"random cuts " + std::to_string(seed), 0, NewScene(dataModel, spacing)};
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> xy(-2.0f, 22.0f), depth(3.0f, 9.5f), radius(0.6f, 3.0f);
    const int count = 20 + int(random() % 31u);
    for (int n = 0; n < count; ++n)
    {
        const Cutter cutter = random() % 2u == 0 ? Cutter::Ball : Cutter::Flat;
        const float z = depth(random);
        const float x = xy(random), y = xy(random);
        std::vector<CutMove> moves;
        switch (random() % 3u)
        {
        case 0:
            moves.push_back({FrameAt(x, y, kStockTop + 2.0f), FrameAt(x, y, z)});
            break;
        case 1:
            moves.push_back({FrameAt(x, y, z), FrameAt(xy(random), xy(random), z)});
            break;
        default:
            for (int k = 0; k < 3; ++k)
                moves.push_back({FrameAt(x, y + float(k), z), FrameAt(x + 4.0f, y + float(k), z)});
            break;
        }
        c.scene->Cut(cutter, double(radius(random)), moves);
    }
    return c;
}
// A null slot of a reference: its section's normal and lower cell.
struct UnlinkedSlot
{
    const NailPointReference* reference;
    int normal;
    std::array<std::int32_t, 3> section;
};

// The fixed stocks and (with `random`) the seeded random ones.
inline std::vector<StockCase> Stocks(std::int32_t dataModel, float spacing, bool random)
{
    std::vector<StockCase> stocks;
    stocks.push_back(ZigZagBall(dataModel, spacing));
    stocks.push_back(ZigZagFlat(dataModel, spacing));
    stocks.push_back(ThinWallPocket(dataModel, spacing));
    stocks.push_back(ThroughHole(dataModel, spacing));
    if (dataModel == 3)
        stocks.push_back(TiltedCut(spacing));
    stocks.push_back(CrossingSlots(dataModel, spacing));
    if (random)
        for (unsigned seed = 1; seed <= 10; ++seed)
            stocks.push_back(RandomCuts(dataModel, spacing, seed));
    return stocks;
}

inline bool SameSection(int n1, const std::int32_t c1[3], int n2, const std::int32_t c2[3])
{
    return n1 == n2 && c1[0] == c2[0] && c1[1] == c2[1] && c1[2] == c2[2];
}

inline bool SectionInRange(int normal, const std::int32_t cell[3], const CellRange& r)
{
    for (int a = 0; a < 3; ++a)
        if (!(r[a].begin <= cell[a] && cell[a] < r[a].end && (a == normal || cell[a] != r[a].end - 1)))
            return false;
    return true;
}

// Each link is returned by its partner in the section they share, and the
// partner lies on an edge of it, and no section outside the range is
// linked; returns the null slots of the references with four sections in
// the range.
inline std::vector<UnlinkedSlot> CheckLinks(const NailPointLinker& linker)
{
    std::vector<UnlinkedSlot> missing;
    for (const NailPointReference& r : linker.references)
    {
        int inRange = 0;
        std::vector<UnlinkedSlot> unlinked;
        for (int j = 0; j < 4; ++j)
        {
            int normal = 0;
            std::int32_t section[3];
            Ardeval::qnvNailNeighbours::SectionOfSlot(r.direction, j, r.cell, normal, section);
            const bool sectionInRange = SectionInRange(normal, section, linker.ranges);
            inRange += sectionInRange ? 1 : 0;
            const NailPointReference* l = r.links[j];
            if (l == nullptr)
            {
                if (sectionInRange)
                    unlinked.push_back({&r, normal, {section[0], section[1], section[2]}});
                continue;
            }
            EXPECT_TRUE(sectionInRange) << "a section outside the range was linked";
            EXPECT_NE(&r, l);
            int back = -1;
            for (int k = 0; k < 4; ++k)
            {
                int n2 = 0;
                std::int32_t s2[3];
                Ardeval::qnvNailNeighbours::SectionOfSlot(l->direction, k, l->cell, n2, s2);
                if (SameSection(normal, section, n2, s2))
                    back = k;
            }
            EXPECT_GE(back, 0) << "the partner lies on no edge of the section";
            if (back >= 0)
            {
                EXPECT_EQ(&r, l->links[back]) << "the partner does not return the link";
            }
        }
        if (inRange == 4)
            missing.insert(missing.end(), unlinked.begin(), unlinked.end());
    }
    return missing;
}

// Nails with an odd number of points, or out of order, over all three surfaces.
inline std::size_t BrokenNails(const Ardeval::qnvExtFieldWorkpiece& stock)
{
    std::size_t broken = 0;
    thinnailintervals::ForEachNailElement(const_cast<Ardeval::qnvExtFieldWorkpiece&>(stock),
                                          [&](std::size_t k, const Ardeval::qnvSurfaceElementList& nail, int,
                                              const thinnailintervals::Position&)
                                          {
                                              if (k != 0)
                                                  return;
                                              bool sorted = true;
                                              for (std::size_t e = 1; e < nail.size(); ++e)
                                                  sorted = sorted && nail[e - 1].height <= nail[e].height;
                                              broken += (nail.size() % 2 != 0 || !sorted) ? 1u : 0u;
                                          });
    return broken;
}

} // namespace nailneighbourtest
