/*
 * Holds the box tests of a cube cell and the lookup of the face that two cube edges share. The box
 * loops run over at most three axes, fewer when dimension is smaller. The face lookup compares the
 * two faces of each edge and falls back to face 0, with an optional log line, when none match.
 */
#include <Brenvik/CubeTopology.h>

#include <qnArdevalCore/diagnostics/qnvEngineLog.h>

#include <limits>
#include <sstream>

namespace Brenvik
{
namespace
{
// The line under which the face lookup reports an impossible edge pair.
constexpr int kGetFaceLogLine = 107;

std::int16_t NoCommonFace()
{
    if (Ardeval::qnvEngineDebug::GetInstance()->m_ShowDebugMessages.value)
    {
        std::wostringstream line;
        Ardeval::BeginLogLine(line, __FILE__, kGetFaceLogLine) << L"Unexpected branch in Cube::getFace!";
        Ardeval::LogLine(line);
    }
    return 0;
}
} // namespace

bool CellBox::contains(const float point[3], float scale) const
{
    if (scale != 1.0f)
    {
        CellBox copy = *this;
        copy.scaled(scale);
        return copy.contains(point, 1.0f);
    }
    for (std::uint64_t i = 0; i < dimension && i < 3; ++i)
    {
        // The negated test also rejects a NaN coordinate.
        if (!(min[i] <= point[i] && point[i] <= max[i]))
            return false;
    }
    return true;
}

void CellBox::scaled(float scale)
{
    for (std::uint64_t i = 0; i < dimension && i < 3; ++i)
    {
        // Both sides move about the midpoint: 2 and 6 scaled by 0.5 give mid 4, then 3 and 5.
        const float mid = 0.5f * (min[i] + max[i]);
        min[i] = mid + scale * (min[i] - mid);
        max[i] = mid + scale * (max[i] - mid);
    }
}

float CellBox::maxExtent() const
{
    // Stays minus infinity when dimension is 0.
    float extent = -std::numeric_limits<float>::infinity();
    for (std::uint64_t i = 0; i < dimension && i < 3; ++i)
    {
        if (max[i] - min[i] > extent)
            extent = max[i] - min[i];
    }
    return extent;
}

std::int16_t Cube::getFace(CubeEdge edgeA, CubeEdge edgeB)
{
    const auto valid = [](CubeEdge e) { return e >= 0 && e < 12; };
    if (!valid(edgeA) || !valid(edgeB))
        return NoCommonFace();
    // An edge lies on two faces; its first one is the answer here.
    if (edgeA == edgeB)
        return static_cast<std::int16_t>(edgeFirstFace[edgeA]);
    const int a1 = edgeFirstFace[edgeA], b1 = edgeSecondFace[edgeA];
    const int a2 = edgeFirstFace[edgeB], b2 = edgeSecondFace[edgeB];
    if (a1 == b2 || a1 == a2)
        return static_cast<std::int16_t>(a1);
    if (b1 == a2 || b1 == b2)
        return static_cast<std::int16_t>(b1);
    return NoCommonFace();
}
} // namespace Brenvik
