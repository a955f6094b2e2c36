// A run's milling boxes marked at once against the same boxes marked one by
// one: boxes whose corners lie on nails, on sub-volume borders and one float
// step either side, far outside, reversed, infinite and not a number, on a
// field whose origin and spacing are not whole numbers.
#include <qnArdevalCore/collision/qnvVolumeComputation.h>
#include <qnArdevalCore/stock/qnvFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvHeightField2d.h>
#include <qnArdevalCore/stock/qnvIndexRectangleUnion.h>
#include <qnArdevalCore/stock/qnvInitStockGeometry.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <vector>

namespace sub_volume_run_ranges_test
{
using namespace Ardeval;
using Box = qnvFieldWorkpiece::Box;
using P = qnvFieldWorkpiece::Point;

namespace
{
std::unique_ptr<qnvFieldWorkpiece> Stock(const P& low, const P& high, float spacing)
{
    auto stock = std::make_unique<qnvFieldWorkpiece>();
    stock->InitializeFromGeometry(qnvInitStockCube(low, high), 0.0f, Box(), spacing, Box());
    stock->GetVolume();
    for (qnvStockSubVolume& s : *stock->GetSubVolumes())
    {
        s.changed = false;
        s.fastRenderOnly = true;
    }
    return stock;
}

// The marks, and the volume grid's changed box by its bits (it may hold NaN).
struct Marks
{
    std::vector<bool> changed, fastRenderOnly;
    std::vector<std::uint32_t> changedBoxBits;
    bool operator==(const Marks& o) const
    {
        return changed == o.changed && fastRenderOnly == o.fastRenderOnly &&
               changedBoxBits == o.changedBoxBits;
    }
};

Marks MarksOf(qnvFieldWorkpiece& stock)
{
    Marks m;
    for (const qnvStockSubVolume& s : *stock.GetSubVolumes())
    {
        m.changed.push_back(s.changed);
        m.fastRenderOnly.push_back(s.fastRenderOnly);
    }
    const Box& box = stock.GetVolumeGrid().GetChangedBox();
    for (const float v : {box.min.x, box.min.y, box.min.z, box.max.x, box.max.y, box.max.z})
    {
        std::uint32_t bits = 0;
        std::memcpy(&bits, &v, sizeof bits);
        m.changedBoxBits.push_back(bits);
    }
    return m;
}

// Coordinates along one axis the rounding of a box's corners can turn on:
// nails, sub-volume borders and the nails beside them, a float step either side, between nails, far
// beyond both ends.
std::vector<float> Coordinates(float origin, float spacing, std::int32_t nails, std::int32_t edge)
{
    std::vector<float> out;
    const float inf = std::numeric_limits<float>::infinity();
    for (std::int32_t n = -2; n <= nails + 2; ++n)
    {
        const float nail = origin + float(n) * spacing;
        const std::int32_t phase = ((n % edge) + edge) % edge;
        if (phase <= 1 || phase == edge - 1 || n % 7 == 3 || n <= 1 || n >= nails - 2)
            for (const float c :
                 {nail, std::nextafter(nail, -inf), std::nextafter(nail, inf), nail + 0.5f * spacing})
                out.push_back(c);
    }
    for (const float far : {-1e12f, 1e12f, -inf, inf, std::numeric_limits<float>::max(), std::nanf("")})
        out.push_back(far);
    return out;
}

// Coordinates() along one of the field's axes.
template <class Scaling> std::vector<float> AxisCoordinates(const Scaling& axis, std::int32_t edge)
{
    return Coordinates(axis.origin, axis.spacing, axis.count, edge);
}

// Quotients that are whole numbers (the second field) and quotients that are not.
struct Field
{
    P low, high;
    float spacing;
};
const Field kFields[] = {{P(-3.7f, 12.1f, 0.0f), P(2.6f, 16.9f, 4.0f), 0.1f},
                         {P(0.0f, 0.0f, 0.0f), P(30.0f, 20.0f, 3.0f), 0.25f},
                         {P(-40.0f, -40.0f, -5.0f), P(-31.0f, -33.5f, 1.0f), 0.3f}};
} // namespace

TEST(SubVolumeRunRanges, BoxesMarkedAtOnceMarkAsEachBoxAlone)
{
    for (const Field& field : kFields)
    {
        auto probe = Stock(field.low, field.high, field.spacing);
        const qnvHeightField2d& heights = probe->GetHeightField();
        const std::int32_t edge = probe->GetSubVolumeEdge();
        ASSERT_GT(edge, 1);
        const std::vector<float> xs = AxisCoordinates(heights.GetScalingX(), edge);
        const std::vector<float> ys = AxisCoordinates(heights.GetScalingY(), edge);
        std::mt19937 random(static_cast<unsigned>(xs.size() * 31 + ys.size()));
        std::uniform_int_distribution<std::size_t> pickX(0, xs.size() - 1), pickY(0, ys.size() - 1);
        bool partial = false;
        for (const std::size_t count :
             {std::size_t(1), std::size_t(2), std::size_t(9), std::size_t(40), std::size_t(400)})
        {
            SCOPED_TRACE(testing::Message() << field.spacing << " " << count);
            std::vector<Box> boxes;
            while (boxes.size() < count)
            {
                // Mostly ordered corners; a few reversed or with a corner not a number.
                const float x0 = xs[pickX(random)], x1 = xs[pickX(random)];
                const float y0 = ys[pickY(random)], y1 = ys[pickY(random)];
                const bool ordered = random() % 8 != 0;
                boxes.emplace_back(
                    P(ordered ? std::fmin(x0, x1) : x0, ordered ? std::fmin(y0, y1) : y0, 0.5f),
                    P(ordered ? std::fmax(x0, x1) : x1, ordered ? std::fmax(y0, y1) : y1, 1.5f));
            }
            auto each = Stock(field.low, field.high, field.spacing),
                 run = Stock(field.low, field.high, field.spacing);
            for (const Box& box : boxes)
                each->InvalidateSubVolumes(box);
            run->InvalidateSubVolumes(boxes);
            const Marks expected = MarksOf(*each);
            EXPECT_TRUE(expected == MarksOf(*run));
            const auto marked = std::count(expected.changed.begin(), expected.changed.end(), true);
            partial |= marked != 0 && marked != std::ptrdiff_t(expected.changed.size());
        }
        EXPECT_TRUE(partial) << "some run marks part of the field";
    }
}

// Each box alone against the sub-volumes GetSubVolumeRange names for it:
// exactly those change.
TEST(SubVolumeRunRanges, OneBoxMarksTheSubVolumesOfItsRange)
{
    for (const Field& field : kFields)
    {
        SCOPED_TRACE(field.spacing);
        auto probe = Stock(field.low, field.high, field.spacing);
        const qnvHeightField2d& heights = probe->GetHeightField();
        const std::int32_t edge = probe->GetSubVolumeEdge();
        const std::vector<float> xs = AxisCoordinates(heights.GetScalingX(), edge);
        const std::vector<float> ys = AxisCoordinates(heights.GetScalingY(), edge);
        std::mt19937 random(11);
        std::uniform_int_distribution<std::size_t> pickX(0, xs.size() - 1), pickY(0, ys.size() - 1);
        std::size_t marking = 0;
        for (int trial = 0; trial < 400; ++trial)
        {
            const float x0 = xs[pickX(random)], x1 = xs[pickX(random)];
            const float y0 = ys[pickY(random)], y1 = ys[pickY(random)];
            const Box box(P(std::fmin(x0, x1), std::fmin(y0, y1), 0.0f),
                          P(std::fmax(x0, x1), std::fmax(y0, y1), 1.0f));
            for (qnvStockSubVolume& s : *probe->GetSubVolumes())
                s.changed = false;
            probe->InvalidateSubVolumes(std::vector<Box>{box});
            const auto range = probe->GetSubVolumeRange(box);
            const std::int32_t countX = probe->GetSubVolumeCountX();
            const std::vector<qnvStockSubVolume>& list = *probe->GetSubVolumes();
            for (std::size_t k = 0; k < list.size(); ++k)
            {
                const std::int32_t s = std::int32_t(k) % countX, t = std::int32_t(k) / countX;
                const bool inside = s >= range.first.begin && s < range.first.end &&
                                    t >= range.second.begin && t < range.second.end;
                ASSERT_EQ(inside, list[k].changed) << trial << " sub-volume " << s << "," << t;
                marking += inside ? 1 : 0;
            }
        }
        EXPECT_GT(marking, 0u);
    }
}

// A run whose boxes come partly gathered block by block beforehand (each
// block's rectangles merged as the divisions merge them, and its boxes'
// union from the empty box) and partly box by box, joined in order, against
// every box marked alone: the same marks and the same changed box, to the bit.
TEST(SubVolumeRunRanges, GatheredBlocksJoinedMarkAsEachBoxAlone)
{
    using Rectangle = qnvFieldWorkpiece::SubVolumeRectangle;
    for (const Field& field : kFields)
    {
        auto probe = Stock(field.low, field.high, field.spacing);
        const qnvHeightField2d& heights = probe->GetHeightField();
        const std::int32_t edge = probe->GetSubVolumeEdge();
        const std::vector<float> xs = AxisCoordinates(heights.GetScalingX(), edge);
        const std::vector<float> ys = AxisCoordinates(heights.GetScalingY(), edge);
        std::mt19937 random(static_cast<unsigned>(xs.size() * 17 + ys.size()));
        std::uniform_int_distribution<std::size_t> pickX(0, xs.size() - 1), pickY(0, ys.size() - 1);
        for (int trial = 0; trial < 30; ++trial)
        {
            SCOPED_TRACE(testing::Message() << field.spacing << " trial " << trial);
            std::vector<Box> boxes;
            const std::size_t count = 1 + random() % 300;
            while (boxes.size() < count)
            {
                // Runs of neighbouring strips, as passes make; now and then
                // a reversed box, one with a corner not a number, and zeros
                // of both signs.
                const float x0 = xs[pickX(random)], x1 = xs[pickX(random)];
                const float y0 = ys[pickY(random)];
                const float y1 = ys[std::min(ys.size() - 1, pickY(random) % 3 + ys.size() / 2)];
                const bool ordered = random() % 8 != 0;
                const float z = random() % 5 == 0 ? -0.0f : (random() % 5 == 0 ? 0.0f : 0.5f);
                boxes.emplace_back(
                    P(ordered ? std::fmin(x0, x1) : x0, ordered ? std::fmin(y0, y1) : y0, z),
                    P(ordered ? std::fmax(x0, x1) : x1, ordered ? std::fmax(y0, y1) : y1, 1.5f));
                if (random() % 9 == 0)
                    boxes.push_back(Box());
            }
            auto each = Stock(field.low, field.high, field.spacing),
                 joined = Stock(field.low, field.high, field.spacing);
            for (const Box& box : boxes)
                if (box.IsInitialized())
                    each->InvalidateSubVolumes(box);
            const qnvFieldWorkpiece::SubVolumeLayout layout = joined->GetSubVolumeLayout();
            ASSERT_TRUE(joined->CanJoin(layout));
            {
                qnvFieldWorkpiece::SubVolumeMarks marks(*joined);
                for (std::size_t k = 0; k < boxes.size();)
                {
                    const std::size_t block = std::min(boxes.size() - k, std::size_t(1 + random() % 64));
                    if (random() % 3 == 0)
                    {
                        for (std::size_t end = k + block; k < end; ++k)
                            if (boxes[k].IsInitialized())
                                marks.AddBox(boxes[k]);
                        continue;
                    }
                    std::vector<Rectangle> rectangles;
                    const auto keep = [&rectangles](std::int32_t s0, std::int32_t s1, std::int32_t t0,
                                                    std::int32_t t1) {
                        rectangles.push_back({s0, s1, t0, t1});
                    };
                    qnvIndexRectangleUnion<decltype(keep)> merged(keep);
                    Box united;
                    for (std::size_t end = k + block; k < end; ++k)
                        if (boxes[k].IsInitialized())
                        {
                            const Rectangle r = layout.Of(boxes[k]);
                            merged.Add(r.s0, r.s1, r.t0, r.t1);
                            united += boxes[k];
                        }
                    merged.Finish();
                    ASSERT_LE(rectangles.size(), block);
                    marks.AddGathered(rectangles.data(), rectangles.size(), united);
                }
            }
            EXPECT_TRUE(MarksOf(*each) == MarksOf(*joined));
        }
        // Gathered under another stock's layout they do not join.
        auto other = Stock(field.low, field.high, field.spacing * 1.5f);
        EXPECT_FALSE(probe->CanJoin(other->GetSubVolumeLayout()));
        EXPECT_FALSE(other->CanJoin(probe->GetSubVolumeLayout()));
        EXPECT_TRUE(probe->CanJoin(probe->GetSubVolumeLayout()));
    }
}
} // namespace sub_volume_run_ranges_test
