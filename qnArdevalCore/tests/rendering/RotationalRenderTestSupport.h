#pragma once
// The rotational renderer's tests: a render target that keeps every group it
// is given (triangles as vertex triples, lines as vertex pairs) and logs its
// deletions and visibility changes, and a turned bar whose profile the tests
// know exactly: radius r1 for x below the step, r2 from it on, falling at
// 45 degrees over the last `chamfer` millimetres to the end face, made by
// writing the two 1-D fields' nails directly.
#include <qnArdevalCore/turning/qnvRotationalField.h>

#include <qnArdevalUtil/qnvAbstractRenderer.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace rotationalrendertest
{
using Vertex = std::array<float, 3>;

struct RecordingTarget final : ArdevalUtil::qnvIndexedAbstractRenderer
{
    struct Group
    {
        std::vector<ArdevalUtil::qnvTriangleVertex> triangles;
        std::vector<ArdevalUtil::qnvLineVertex> lines;
    };

    void SetGroupVisibility(std::int32_t id, bool visible) override { visibility.emplace_back(id, visible); }
    void DeleteGroup(std::int32_t id) override
    {
        deleted.push_back(id);
        groups.erase(id);
    }
    void SetTriangles(std::int32_t id, const ArdevalUtil::qnvTriangleVertex* vertices, std::size_t count, bool,
                      const std::uint32_t*, std::size_t, const ArdevalUtil::qnvTriangleAttributes*) override
    {
        groups[id].triangles.assign(vertices, vertices + count);
        calls.push_back(id);
    }
    void SetLines(std::int32_t id, const ArdevalUtil::qnvLineVertex* vertices, std::size_t count, bool,
                  const std::uint32_t*, std::size_t) override
    {
        groups[id].lines.assign(vertices, vertices + count);
        calls.push_back(id);
    }
    std::size_t TriangleCount() const
    {
        std::size_t n = 0;
        for (const auto& g : groups)
            n += g.second.triangles.size() / 3;
        return n;
    }
    // Divergence theorem over all triangles of all groups.
    double Volume() const
    {
        double v = 0.0;
        for (const auto& g : groups)
            for (std::size_t k = 0; k + 2 < g.second.triangles.size(); k += 3)
            {
                const float* a = g.second.triangles[k].position;
                const float* b = g.second.triangles[k + 1].position;
                const float* c = g.second.triangles[k + 2].position;
                v += (double(a[0]) * (double(b[1]) * c[2] - double(b[2]) * c[1]) -
                      double(a[1]) * (double(b[0]) * c[2] - double(b[2]) * c[0]) +
                      double(a[2]) * (double(b[0]) * c[1] - double(b[1]) * c[0])) /
                     6.0;
            }
        return v;
    }

    std::map<std::int32_t, Group> groups;
    std::vector<std::int32_t> calls;
    std::vector<std::int32_t> deleted;
    std::vector<std::pair<std::int32_t, bool>> visibility;
};

struct SteppedBar
{
    float length = 40.0f;
    float r1 = 10.0f;
    float r2 = 6.0f;
    float step = 20.0f;
    float spacing = 0.25f;
    float chamfer = 0.0f;

    // The cylinder of 100 mm turned to 60 mm over its second half, with a
    // 5 mm chamfer at 45 degrees at the end of the turned shaft.
    static SteppedBar TurnedCylinder()
    {
        SteppedBar bar;
        bar.length = 200.0f;
        bar.r1 = 50.0f;
        bar.r2 = 30.0f;
        bar.step = 100.0f;
        bar.spacing = 0.5f;
        bar.chamfer = 5.0f;
        return bar;
    }

    float RadiusAt(float x) const
    {
        if (x < step)
            return r1;
        return std::min(r2, r2 - (x - (length - chamfer)));
    }

    // Axial nails at 0 .. length, radial nails from -spacing / 2 to past r1.
    std::unique_ptr<Ardeval::qnvRotationalField> Make(bool stepped = true) const
    {
        const std::int32_t na = static_cast<std::int32_t>(std::lround(length / spacing)) + 1;
        const std::int32_t nr = static_cast<std::int32_t>(std::lround(r1 / spacing)) + 3;
        const float r0 = -0.5f * spacing;
        auto field = std::make_unique<Ardeval::qnvRotationalField>(
            ArdevalUtil::qnFieldCoordinateScaling(na, spacing, float(na - 1) * spacing, 0.0f), 0.0f,
            ArdevalUtil::qnFieldCoordinateScaling(nr, spacing, float(nr - 1) * spacing, r0), 0.0f);
        const float top = r0 + float(nr - 1) * spacing;
        for (std::int32_t k = 0; k < na; ++k)
        {
            Ardeval::qnvSurfaceElementList& nail = field->radialNails->GetNail(k);
            const float x = float(k) * spacing;
            const float r = stepped ? RadiusAt(x) : top;
            if (!nail.empty())
            {
                nail.back().height = r - field->radialNails->baseOffset;
                if (stepped && x > length - chamfer)
                    SetChamferNormal(nail.back());
            }
            field->radialNails->groupTable->MarkNailChanged(k);
        }
        for (std::int32_t m = 0; m < nr; ++m)
        {
            Ardeval::qnvSurfaceElementList& nail = field->axialNails->GetNail(m);
            const float y = r0 + float(m) * spacing;
            if (!stepped || nail.empty())
                continue;
            if (y >= r1)
                nail.clear();
            else if (y >= r2)
                nail.back().height = step - 1e-3f - field->axialNails->baseOffset;
            else if (y > r2 - chamfer)
            {
                // Where the chamfer's cone reaches this radius.
                nail.back().height = length - chamfer + (r2 - y) - field->axialNails->baseOffset;
                SetChamferNormal(nail.back());
            }
            field->axialNails->groupTable->MarkNailChanged(m);
        }
        return field;
    }

    // The cone's outward normal in the nail's frame: half along the nail,
    // half across it, both positive.
    static void SetChamferNormal(Ardeval::qnvSurfaceElement& e)
    {
        const float h = std::sqrt(0.5f);
        e.vertexData.normal[0] = h;
        e.vertexData.normal[1] = 0.0f;
        e.vertexData.normal[2] = h;
    }
};
} // namespace rotationalrendertest
