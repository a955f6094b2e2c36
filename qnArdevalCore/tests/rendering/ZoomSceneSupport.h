#pragma once
// Engines for the zoom tests: a 3-axis or three-direction stock of
// 100 x 100 x 20 mm at 0.5 mm with the 10 mm end mill, a pocket cut through
// the facade, a scene output that records what the zoom asks of it, and a
// progress handler that aborts after a number of steps.
#include "DiagnosticsTestSupport.h"
#include "engine/EngineCutTestSupport.h"

#include <qnArdevalCore/rendering/qnvOpenGLOutput.h>
#include <qnArdevalCore/rendering/qnvVertexDataVisualizer.h>
#include <qnArdevalCore/rendering/qnvZooming.h>

#include <string>
#include <vector>

namespace zoomtest
{
using enginecuttest::At;
using Point = cadcam::qnTPoint3d<float>;

class ZoomEngineTest : public enginecuttest::CutEngineTest
{
protected:
    void MakeZoomEngine(std::int32_t model = 1, const std::string& settings = std::string())
    {
        MakeEngine(settings, false, true);
        PlaceStock(model, 100.0f, 20.0f, 0.5f);
    }
    // Level and ramping passes of the end mill through the middle of the stock.
    void CutPocket()
    {
        for (int k = 0; k < 6; ++k)
        {
            const float y = 38.0f + 4.0f * float(k);
            engine->Cut(At(30, y, 16.0f - 0.5f * float(k)), At(70, y, 15.0f - 0.5f * float(k)));
        }
        engine->Cut(At(50, 20, 18), At(50, 80, 12.3f));
    }
    Ardeval::qnvZooming& Zoom() { return *engine->GetZooming(); }
    const Ardeval::qnvMeasurementZoomBox& Entry(std::size_t k) { return Zoom().GetZoomBoxes().at(k); }
    Ardeval::qnvWorkpiece* Stock() { return engine->GetStockHolder().Get(); }
};

// Records the measurement box it is asked to draw; the visible stock box is set by the test.
class RecordingOutput final : public Ardeval::qnv3DOutput
{
public:
    void CompileMeshList(const cadcam::qnTMesh<float>&, ArdevalUtil::qnGLList&) override {}
    void DrawMeshList(const ArdevalUtil::qnGLList&, const Ardeval::qnvColorData&) override {}
    bool DrawWorkpiece(misc::qnAutoPointer<Ardeval::qnvWorkpiece>&, RenderCells, qnIProgressHandlerBase*,
                       const Ardeval::qnvStockDrawOptions&) override
    {
        return false;
    }
    void DrawTurningWorkpiece(Ardeval::qnvWorkpiece&, Ardeval::qnvUpdatedRenderable_RotationalFieldInstance&, float,
                              qnIProgressHandlerBase*) override
    {
    }
    void DrawLabel(const Point&, const Point&, const Ardeval::qnvLabelStyle&, const std::wstring&) override {}
    void DrawMeasurementDistance(const Point&, const Point&, const Point&, const Ardeval::qnvLabelStyle&,
                                 const std::wstring&) override
    {
    }
    void DrawMeasurementBox(const Point& a, const Point& b, const Point& offset, float pixels,
                            const std::wstring& text) override
    {
        boxes.push_back({a, b, offset, pixels, text});
    }
    bool GetPointAtPixel(int, int, Point&, float&) override { return false; }
    void GetDepthImage(Ardeval::qnvDepthImage&, Ardeval::qnvWorkpiece&, bool) override {}
    cadcam::qn3dBoundingBox<float> GetVisibleStockBox(Ardeval::qnvWorkpiece&, bool) override { return visible; }

    struct Box
    {
        Point first, second, offset;
        float pixels;
        std::wstring text;
    };
    std::vector<Box> boxes;
    cadcam::qn3dBoundingBox<float> visible;
};

class AbortingProgress final : public qnDravikArdevalProgressHandler
{
public:
    explicit AbortingProgress(std::uint32_t abortAt) : m_abortAt(abortAt) {}
    bool IsAborted() override { return position >= m_abortAt; }
    void SetAborted(bool) override {}
    void SetStepCount(std::uint32_t) override {}
    std::uint32_t SetPos(std::uint32_t p) override { return position = p; }
    std::uint32_t Step(std::uint32_t c) override { return position += c; }
    void Reset() override {}
    std::uint32_t position = 0;

private:
    std::uint32_t m_abortAt;
};

inline int CountOf(const std::string& text, const std::string& piece)
{
    int n = 0;
    for (std::size_t p = text.find(piece); p != std::string::npos; p = text.find(piece, p + 1))
        ++n;
    return n;
}
} // namespace zoomtest
