#pragma once
// What the move simulation needs to know about the engine tools beyond their
// geometry, computed once per tool when it is appended and then only looked
// up: the behaviour in force from which move on, per element a float box in
// the tool's frame with its bounding radius, the profile data of revolved
// elements, private copies of extruded solids, marks of mesh elements, per
// tool the Z overlap of its elements and the downwards-move tolerance, and
// the wire diameter of wire tools.
//
// Tools are keyed by their index in the tool list, elements by the element
// identifier (tool index low, element index high). Lookups are const and may
// run from many threads while nothing writes; the writers run on the
// engine's thread. A tool whose precomputation fails leaves no entry behind.
// Failures throw misc::qnException with code 0.
#include <qnArdevalCore/diagnostics/qnvToolBehavior.h>
#include <qnArdevalCore/simulation/HashIntPair.h>

#include <cadcam/qnBoundingBox.h>

#include <misc/qnAutoPointer.h>
#include <misc/qnstring.h>

#include <cstdint>
#include <map>
#include <unordered_map>
#include <unordered_set>

namespace cadcam
{
class ToolElementProfileData;
template <typename T> class qn2dContour;
template <typename T> class qnExtrudedSolidDefinition;
} // namespace cadcam

namespace Ardeval
{
class qnvTool;

class qnvAdditionalToolData
{
public:
    struct ToolData
    {
        bool zOverlap = false;
        float downwardsTolerance = 0.0f;
    };
    struct ToolElementData
    {
        float radius = 0.0f;
        // In the tool's frame, after the element's Z shift.
        cadcam::qn3dBoundingBox<float> box;
    };
    struct ElementKeyHash
    {
        std::size_t operator()(std::uint64_t key) const
        {
            return static_cast<std::size_t>(HashIntPair(static_cast<std::int32_t>(key & 0xffffffffu),
                                                        static_cast<std::int32_t>(key >> 32)));
        }
    };
    using ProfilePointer = misc::qnAutoPointer<cadcam::ToolElementProfileData>;
    using ExtrudedPointer = misc::qnAutoPointer<cadcam::qnExtrudedSolidDefinition<double>>;
    using Behavior = ArdevalUtil::qnvToolBehavior;
    // First move index -> behaviour in force from it.
    using BehaviorMap = std::map<std::uint64_t, Behavior>;

    // The per-tool and per-element tables; the behaviours live apart.
    struct Tables
    {
        std::unordered_map<std::int32_t, ToolData> toolData;
        std::unordered_map<std::uint64_t, ToolElementData, ElementKeyHash> elementData;
        std::unordered_map<std::uint64_t, ProfilePointer, ElementKeyHash> profileData;
        std::unordered_map<std::uint64_t, ExtrudedPointer, ElementKeyHash> extrudedData;
        std::unordered_set<std::uint64_t, ElementKeyHash> meshElements;
        std::unordered_map<std::int32_t, float> wireDiameters;
    };

    qnvAdditionalToolData();
    ~qnvAdditionalToolData();
    qnvAdditionalToolData(const qnvAdditionalToolData&) = delete;
    qnvAdditionalToolData& operator=(const qnvAdditionalToolData&) = delete;

    void Clear();

    // Fills the tables for every element of the tool; on failure nothing is stored.
    void PrecomputeNewTool(const qnvTool& tool);
    void SetToolBehavior(std::uint64_t moveIndex, std::int32_t toolIndex, const Behavior& behavior);
    void ResetBehaviorsToMove(std::uint64_t moveIndex);

    // The entry with the largest first move not above the move.
    const Behavior& GetToolBehavior(std::uint64_t moveIndex, std::int32_t toolIndex) const;
    // The same entry with the moves it holds for: from its first move to
    // before the next entry's (`until`, the largest value for the last).
    const Behavior& GetToolBehavior(std::uint64_t moveIndex, std::int32_t toolIndex, std::uint64_t& from,
                                    std::uint64_t& until) const;
    // Changes with every writer call (tables or behaviours), also one that
    // fails; no two states of any two objects share one, so what is found in
    // them may be kept under it.
    std::uint64_t GetSerial() const { return m_serial; }
    const ToolData& GetToolData(std::int32_t toolIndex) const;
    bool HasZOverlappingElements(std::int32_t toolIndex) const;
    float GetDownwardsTolerance(std::int32_t toolIndex) const;
    bool HasElementData(std::uint64_t elementKey) const;
    const ToolElementData& GetToolElementData(std::uint64_t elementKey) const;
    // The element data, or null where HasElementData is false: one look-up for both.
    const ToolElementData* FindToolElementData(std::uint64_t elementKey) const;
    bool HasToolElementProfileData(std::uint64_t elementKey) const;
    const cadcam::ToolElementProfileData& GetToolElementProfileData(std::uint64_t elementKey) const;
    // The profile data, or null where HasToolElementProfileData is false: one look-up for both.
    const cadcam::ToolElementProfileData* FindToolElementProfileData(std::uint64_t elementKey) const;
    bool HasExtrudedToolElementData(std::uint64_t elementKey) const;
    const ExtrudedPointer& GetExtrudedToolElementData(std::uint64_t elementKey) const;
    bool IsMeshToolElement(std::uint64_t elementKey) const;
    // 0 for a tool without wire.
    float GetWireDiameter(std::int32_t toolIndex) const;
    // Both agree on the presence of element data, mesh mark, extruded data and profile data.
    bool HasSameElementData(std::uint64_t elementKey, const qnvAdditionalToolData& other) const;

    // The record of a revolved element from its profile: x and y from -R to
    // R (R the larger |x| of the profile's box), z over the profile's y,
    // moved by the Z shift.
    static ToolElementData RevolvedElementData(const cadcam::qn2dContour<double>& profile, double zShift);

    // The persistent part.
    const std::map<std::int32_t, BehaviorMap>& GetBehaviors() const { return m_behaviors; }
    // Empties every table and takes the behaviours of a record read back.
    void ReplaceBehaviors(std::map<std::int32_t, BehaviorMap> behaviors)
    {
        Clear();
        m_behaviors.swap(behaviors);
        Changed();
    }

private:
    void Changed();

    Tables m_tables;
    std::map<std::int32_t, BehaviorMap> m_behaviors;
    std::uint64_t m_serial;
};

// "tool<i>_element<i>-<k>_type<t>.txt" in the log folder, as the profile dumps name their files.
misc::qnstring ToolProfileDumpFileName(std::int32_t toolIndex, std::uint64_t elementKey,
                                       std::int32_t elementType);
} // namespace Ardeval
