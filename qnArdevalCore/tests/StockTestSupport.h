#pragma once
// Shared pieces of the stock tests: a nail callback that keeps copies of
// every report, nails built from height lists, and vertex data builders.
#include <qnArdevalCore/stock/qnFieldCoordinateScaling.h>
#include <qnArdevalCore/stock/qnvIntervalContext.h>
#include <qnArdevalCore/stock/qnvSurfaceElementList.h>

#include <cadcam/qnBoundingBox.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace stocktest
{
struct ReportGroup
{
    float from;
    float to;
    Ardeval::qnvVertexData fromData;
    Ardeval::qnvVertexData toData;
    bool fromIsDefault;
    bool toIsDefault;
    std::int32_t kind;
};

struct NailReport
{
    std::int32_t nailA;
    std::int32_t nailB;
    ReportGroup first;
    ReportGroup second;
};

class RecordingNailCallback : public Ardeval::qnvAbstractNailCallback
{
public:
    void OnNail(std::int32_t nailA, std::int32_t nailB, float from1, float to1,
                const Ardeval::qnvVertexData* fromData1, const Ardeval::qnvVertexData* toData1,
                std::int32_t kind1, float from2, float to2, const Ardeval::qnvVertexData* fromData2,
                const Ardeval::qnvVertexData* toData2, std::int32_t kind2) override
    {
        reports.push_back({nailA, nailB, Group(from1, to1, fromData1, toData1, kind1),
                           Group(from2, to2, fromData2, toData2, kind2)});
    }
    void OnStartMoves(std::uint64_t) override {}
    void OnNewMove(const Ardeval::qnvToolMove&) override {}
    void SetNailDirection(const Ardeval::qnvCoordinateSelector&) override {}

    std::vector<NailReport> reports;

private:
    static ReportGroup Group(float from, float to, const Ardeval::qnvVertexData* a,
                             const Ardeval::qnvVertexData* b, std::int32_t kind)
    {
        return {from,
                to,
                a != nullptr ? *a : Ardeval::qnvVertexData(),
                b != nullptr ? *b : Ardeval::qnvVertexData(),
                a == &Ardeval::kDefaultVertexData,
                b == &Ardeval::kDefaultVertexData,
                kind};
    }
};

// A grid axis of count nails, length (count - 1) x spacing.
inline ArdevalUtil::qnFieldCoordinateScaling Axis(int count, float spacing = 1.0f, float origin = 0.0f)
{
    return ArdevalUtil::qnFieldCoordinateScaling(count, spacing, float(count - 1) * spacing, origin);
}

// Vertex data with the given normal z (x and y 0), stamp and chunk id.
inline Ardeval::qnvVertexData Data(float normalZ, std::int32_t stamp = 0, std::int32_t chunkId = -1)
{
    Ardeval::qnvVertexData d;
    d.normal[2] = normalZ;
    d.stamp = stamp;
    d.chunkId = chunkId;
    return d;
}

// A nail of the given heights, entries facing down, exits up.
inline Ardeval::qnvSurfaceElementList Nail(std::initializer_list<float> heights)
{
    Ardeval::qnvSurfaceElementList nail;
    int k = 0;
    for (float h : heights)
        nail.emplace_back(h, Data(k++ % 2 == 0 ? -1.0f : 1.0f));
    return nail;
}

// The box's corners within the tolerance of lo and hi.
inline void ExpectBoxNear(const cadcam::qn3dBoundingBox<float>& box, const cadcam::qnTPoint3d<float>& lo,
                          const cadcam::qnTPoint3d<float>& hi, float tolerance = 1e-5f)
{
    EXPECT_NEAR(lo.x, box.min.x, tolerance);
    EXPECT_NEAR(lo.y, box.min.y, tolerance);
    EXPECT_NEAR(lo.z, box.min.z, tolerance);
    EXPECT_NEAR(hi.x, box.max.x, tolerance);
    EXPECT_NEAR(hi.y, box.max.y, tolerance);
    EXPECT_NEAR(hi.z, box.max.z, tolerance);
}

inline std::vector<float> Heights(const Ardeval::qnvSurfaceElementList& nail)
{
    std::vector<float> heights;
    for (const Ardeval::qnvSurfaceElement& e : nail)
        heights.push_back(e.height);
    return heights;
}
} // namespace stocktest
