#pragma once
// The measurement elements the engine keeps and draws with labels: a marker
// or point on the stock surface with what was found there, and a distance
// between two surface points.
#include <qnArdevalCore/rendering/qnv3DElement.h>
#include <qnArdevalCore/stock/qnvVertexData.h>

#include <cstdint>

namespace Ardeval
{
class qnvMeasurementPoint : public qnv3DElement
{
public:
    cadcam::qnTPoint3d<float> vertex{0.0f, 0.0f, 0.0f};
    float deviation = 0.0f;
    // The comparison's deviation offset when the point was made.
    float deviationOffset = 0.0f;
    qnvVertexData vertexData;
    std::int32_t chunkId = -1;
};

class qnvMeasurementDistance : public qnv3DElement
{
public:
    cadcam::qnTPoint3d<float> firstVertex{0.0f, 0.0f, 0.0f};
    cadcam::qnTPoint3d<float> secondVertex{0.0f, 0.0f, 0.0f};
    float firstDeviation = 0.0f;
    float secondDeviation = 0.0f;
    qnvVertexData firstVertexData;
    qnvVertexData secondVertexData;
    // Carried with the element; nothing here sets it.
    std::int32_t furtherValue = 0;
};

// The distance a thread is building: state 0 before its first end, 1 after.
// One per thread, shared by every engine the thread drives.
struct qnvPendingDistance
{
    std::int32_t state = 0;
    qnvMeasurementDistance distance;
};
qnvPendingDistance& GetPendingDistance();
} // namespace Ardeval
