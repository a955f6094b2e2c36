#pragma once
// A collision scene: its members (objects in the order they were added, each
// with its broad-phase proxy) and its encounters, the pairs whose boxes
// overlap, kept current by the broad phase's overlap reports and ordered by
// the addresses of (first, second). A pair puts the object with the smaller
// shape type first (complex before convex), else the one at the lower
// address. An encounter keeps its separating axis from one exact test to the
// next, starting at zero. Adding an object twice does nothing; removing a
// non-member does nothing. A scene that goes away takes its proxies with it
// (the members stay valid objects). Responses called during DT_Test must not
// add, remove or move objects of the scene being tested.
#include "collision/api/CollisionTypes.h"
#include "collision/broadphase/BroadPhase.h"
#include "collision/shapes/Basics.h"

#include <cstdint>
#include <set>
#include <utility>
#include <vector>

class DT_Convex;
struct DT_PlacedObject;
struct DT_RespTable;

struct DT_PairEncounter
{
    DT_PlacedObject* first;
    DT_PlacedObject* second;
    mutable DT_Vec3 separatingAxis;

    // Runs the query the pair's responses need and reports to them; count
    // gains the contacts reported. Returns the query's result.
    int ExactTest(const DT_RespTable& table, int& count) const;
};

// The encounter of a and b with its members in pair order and a zero axis.
DT_PairEncounter DT_OrderedPair(DT_PlacedObject* a, DT_PlacedObject* b);

struct DT_EncounterOrder
{
    bool operator()(const DT_PairEncounter& a, const DT_PairEncounter& b) const;
};

using DT_EncounterSet = std::set<DT_PairEncounter, DT_EncounterOrder>;

// A struct, as the C interface declares it.
struct DT_ObjectScene
{
public:
    // The early-out switch of DT_Test.
    static constexpr std::uint32_t kEarlyOut = 0x80;

    DT_ObjectScene();
    ~DT_ObjectScene();
    DT_ObjectScene(const DT_ObjectScene&) = delete;
    DT_ObjectScene& operator=(const DT_ObjectScene&) = delete;

    // The object's overlaps become encounters at once.
    void AddObject(DT_PlacedObject& object);
    // Its encounters end at once.
    void RemoveObject(DT_PlacedObject& object);

    const std::vector<std::pair<DT_PlacedObject*, BP_ProxyHandle>>& GetMembers() const { return m_members; }
    const DT_EncounterSet& GetEncounters() const { return m_encounters; }
    BP_SceneHandle GetBroadPhase() const { return m_broadPhase; }
    std::uint32_t GetFlags() const { return m_flags; }
    void SetFlags(std::uint32_t flags) { m_flags = flags; }

    // The client object of the nearest object the segment hits (skipping those
    // whose client object is ignored), null if none; param and normal are set
    // only on a hit.
    void* RayCast(const void* ignored, const DT_Vec3& source, const DT_Vec3& target, double maxParam,
                  double& param, DT_Vec3& normal) const;
    // The number of hits the shape cast reports over all objects.
    int ShapeCast(const DT_Convex& castShape, const DT_Vec3& source, const DT_Vec3& target,
                  DT_CastCallback callback, void* clientData) const;

private:
    static void BeginOverlap(void* scene, void* a, void* b);
    static void EndOverlap(void* scene, void* a, void* b);

    BP_SceneHandle m_broadPhase;
    std::vector<std::pair<DT_PlacedObject*, BP_ProxyHandle>> m_members;
    DT_EncounterSet m_encounters;
    std::uint32_t m_flags = 0;
};
