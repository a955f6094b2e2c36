#pragma once
// The engagement of the cutting tool element in the last simulated move: the
// angular sectors around the tool axis in which material was removed, per
// height level above the tip and per radius ring, and an estimate of the
// removed volume from the removed nail lengths. A nail callback of the
// flute; moves run one after another while it is listed (plain members,
// no lock). Angles in radians, from the left side of the feed direction.
#include <SolidIntersection/Intersectors/qnvNailCallback.h>
#include <qnArdevalCore/stock/qnFieldCoordinateScaling.h>

#include <qnArdevalMath/Quaternion.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace Ardeval
{
class qnvToolList;
class qnvAdditionalToolData;

class qnvEngagementHandling final : public qnvAbstractNailCallback
{
public:
    using Interval = std::pair<float, float>;
    using IntervalList = std::vector<Interval>;

    qnvEngagementHandling(const qnvToolList& tools, const qnvAdditionalToolData& toolData);
    // The tools of a simulation list that replaced the one given before.
    void BindTools(const qnvToolList& tools, const qnvAdditionalToolData& toolData)
    {
        m_tools = &tools;
        m_toolData = &toolData;
    }

    void OnNail(std::int32_t nailA, std::int32_t nailB, float from1, float to1, const qnvVertexData* fromData1,
                const qnvVertexData* toData1, std::int32_t kind1, float from2, float to2,
                const qnvVertexData* fromData2, const qnvVertexData* toData2, std::int32_t kind2) override;
    // Empties the results of the batch's first move.
    void OnStartMoves(std::uint64_t) override { ResetMove(); }
    // Every move starts its results afresh: they describe that move alone.
    void OnNewMove(const qnvToolMove& move) override;
    void SetNailDirection(const qnvCoordinateSelector& direction) override;

    // A precision not above 1e-6 (NaN too) takes the smallest spacing.
    void StartTracking(const ArdevalUtil::qnFieldCoordinateScaling& x, const ArdevalUtil::qnFieldCoordinateScaling& y,
                       const ArdevalUtil::qnFieldCoordinateScaling& z, float precision, float minimumLength,
                       float minimumLengthRing0);
    void StopTracking();
    bool IsTracking() const { return m_tracking; }
    bool IsActive() const { return m_active; }
    float GetPrecision() const { return m_precision; }
    // What the engagement map shows of the last move.
    float GetMoveLength() const { return m_moveLength; }
    float GetTipRadius() const { return m_tipRadius; }
    float GetProfileHeight() const { return m_profileHeight; }
    std::size_t GetHeightLevelCount() const { return m_heightAngles.size(); }

    // Per level or ring the engaged intervals, the gaps of its free list.
    void GetEngagementAngles(float& volume, std::vector<IntervalList>& heights,
                             std::vector<IntervalList>& radii) const;
    // The results as the engine log shows them (degrees).
    void LogResults() const;

    // Adds [a, b] (radians) at index k; wraps around 2 pi.
    static void AddAngles(std::vector<IntervalList>& lists, std::size_t k, float a, float b);
    static void EngagedIntervals(const IntervalList& free, IntervalList& engaged);
    void ResetMove();
    // Tests: the per-move values without a tool.
    void SetMoveValues(const float (&midpoint)[3], const MATH::Quaternion<float>& orientation,
                       const float (&moveVector)[3], float bottomZoneHeight, float tipRadius);
    const float* GetRemovedLengths() const { return m_removedLength; }

private:
    void EvaluateEnd(std::int32_t i, std::int32_t j, float height, float length);

    ArdevalUtil::qnFieldCoordinateScaling m_axes[3];
    bool m_tracking = false;
    float m_precision = 0.0f;
    float m_minimumLength = 0.0f;
    float m_minimumLengthRing0 = 0.0f;
    std::vector<IntervalList> m_heightAngles;
    std::vector<IntervalList> m_radiusAngles;
    float m_removedLength[3] = {0.0f, 0.0f, 0.0f};
    bool m_active = false;
    float m_midpoint[3] = {0.0f, 0.0f, 0.0f};
    MATH::Quaternion<float> m_orientation;
    float m_moveVector[3] = {0.0f, 0.0f, 0.0f};
    float m_largestSpacing = 0.0f;
    float m_bottomZoneHeight = 0.0f;
    float m_profileHeight = 0.0f;
    std::uint64_t m_direction = 2;
    const qnvToolList* m_tools;
    const qnvAdditionalToolData* m_toolData;
    float m_moveLength = 0.0f;
    float m_tipRadius = 0.0f;
    float m_ringLimit = 0.0f;
    float m_ringHeightLimit = 0.0f;
    // Of the move's mean frame, for every nail end: the tool's axes in the
    // world and the unit feed direction across the axis.
    float m_axisX[3] = {1.0f, 0.0f, 0.0f};
    float m_axisY[3] = {0.0f, 1.0f, 0.0f};
    float m_axisZ[3] = {0.0f, 0.0f, 1.0f};
    float m_feedX = 1.0f;
    float m_feedY = 0.0f;
};
} // namespace Ardeval
