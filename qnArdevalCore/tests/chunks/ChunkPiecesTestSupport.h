#pragma once
// Shared by the tests of chunks between stocks: the message of what a call
// throws, and a stock cut into three pieces by two slots through its height.
#include "triangulation/NailNeighbourTestSupport.h"

#include <qnArdevalCore/chunks/qnvChunkDetection.h>
#include <qnArdevalCore/engine/qnvEngine.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvListSurface.h>

#include <misc/qnException.h>

#include <algorithm>
#include <functional>
#include <utility>
#include <string>
#include <vector>

namespace chunkpieces
{
inline std::string ThrownMessage(const std::function<void()>& f)
{
    try
    {
        f();
    }
    catch (const misc::qnException& e)
    {
        return misc::qnstring(e.GetMessage()).ToStdString();
    }
    return "no exception";
}

// A 12 x 6 x 4 stock of 0.25 mm with 1 mm slots at x = 4 and x = 8.
struct ThreePieces
{
    nailneighbourtest::CutScene scene{3, nailneighbourtest::Point(0, 0, 0), nailneighbourtest::Point(12, 6, 4),
                                      0.25f};
    ThreePieces()
    {
        using nailneighbourtest::FrameAt;
        scene.Cut(nailneighbourtest::Cutter::Flat, 0.5f,
                  {{FrameAt(4.0f, -2.0f, -1.0f), FrameAt(4.0f, 8.0f, -1.0f)},
                   {FrameAt(8.0f, -2.0f, -1.0f), FrameAt(8.0f, 8.0f, -1.0f)}});
    }
    Ardeval::qnvEngine& Engine() { return *scene.engine; }
    Ardeval::qnvWorkpiece& Stock() { return *scene.engine->GetWorkpiece(); }
    // The chunks at the top face above x in the middle of the stock.
    static std::vector<std::int32_t> IdsAt(Ardeval::qnvEngine& engine, float x)
    {
        std::vector<std::int32_t> ids;
        engine.FindChunksAtPositions({Ardeval::qnvEngine::Point3(x, 3, 4)}, 0.3f, ids);
        return ids;
    }
    std::vector<std::int32_t> IdsAt(float x) { return IdsAt(Engine(), x); }
};

struct Box
{
    float lo[3];
    float hi[3];
};

// Every nail of the stock becomes the material of the boxes (faces between nodes).
inline void SetMaterial(Ardeval::qnvEngine& engine, const std::vector<Box>& boxes)
{
    auto& stock = dynamic_cast<Ardeval::qnvExtFieldWorkpiece&>(*engine.GetWorkpiece());
    for (int d = 0; d < 3; ++d)
    {
        Ardeval::qnvListSurface& s = stock.GetSurface(d);
        const int a = (d + 1) % 3, b = (d + 2) % 3;
        for (int j = 0; j < s.GetCountV(); ++j)
            for (int i = 0; i < s.GetCountU(); ++i)
            {
                const float u = s.GetScalingU().GetCoordinate(i), v = s.GetScalingV().GetCoordinate(j);
                std::vector<std::pair<float, float>> spans;
                for (const Box& x : boxes)
                    if (x.lo[a] < u && u < x.hi[a] && x.lo[b] < v && v < x.hi[b])
                        spans.emplace_back(x.lo[d], x.hi[d]);
                std::sort(spans.begin(), spans.end());
                Ardeval::qnvSurfaceElementList& nail = *s.GetNailForWrite(i, j);
                nail.clear();
                for (const auto& p : spans)
                {
                    if (!nail.empty() && p.first <= nail.back().height + s.GetBaseOffset())
                    {
                        nail.back().height = std::max(nail.back().height, p.second - s.GetBaseOffset());
                        continue;
                    }
                    Ardeval::qnvVertexData entry, exit;
                    entry.normal[2] = -1.0f;
                    exit.normal[2] = 1.0f;
                    nail.push_back(Ardeval::qnvSurfaceElement(p.first - s.GetBaseOffset(), entry));
                    nail.push_back(Ardeval::qnvSurfaceElement(p.second - s.GetBaseOffset(), exit));
                }
            }
    }
    stock.GetChunkDetection().Reset();
}
} // namespace chunkpieces
