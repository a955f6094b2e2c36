#pragma once
// The sweep-and-prune scene behind the broad phase's handles. Each axis keeps
// one array of the lower and upper end points of every box, sorted by value
// (end points of equal value keep the order they arrived in). An end point
// is a float's bit pattern with its lowest bit forced outward, cleared on a
// positive lower end, set on a positive upper end, the other way round on a
// negative one, so its kind is the sign bit XOR the lowest bit (1: upper).
// Coordinates beyond the float range saturate at the largest float, and an
// upper end never holds a zero, so no lower and upper end ever compare
// equal. Each end point's record in its proxy knows its position in the
// array and its stabbing count: the boxes open just after it (its own box
// for a lower end, not for an upper end). The scene never sorts; it shifts.
#include "collision/broadphase/BroadPhase.h"

#include <cstdint>
#include <cstring>
#include <vector>

struct BP_BoxProxy;

struct BP_EndpointRef
{
    std::uint32_t index;
    std::uint32_t count;
    BP_BoxProxy* proxy;
};

struct BP_AxisEndpoint
{
    std::uint32_t value;
    BP_EndpointRef* ref;
};

using BP_AxisList = std::vector<BP_AxisEndpoint>;

struct BP_BoxProxy
{
    // x lower, x upper, y lower, y upper, z lower, z upper.
    BP_EndpointRef ends[6];
    void* object;
    BP_SweepScene* scene;

    BP_EndpointRef& Lower(int axis) { return ends[2 * axis]; }
    BP_EndpointRef& Upper(int axis) { return ends[2 * axis + 1]; }
};

inline float BP_Decode(std::uint32_t word)
{
    float value;
    std::memcpy(&value, &word, sizeof value);
    return value;
}
inline bool BP_IsUpper(std::uint32_t word)
{
    return ((word >> 31) ^ (word & 1u)) != 0;
}
std::uint32_t BP_EncodeLower(double coordinate);
std::uint32_t BP_EncodeUpper(double coordinate);

// Proxies with the number of axes on which they were hit, in ascending
// address order: scratch space, empty between operations.
class BP_OverlapCounter
{
public:
    struct Entry
    {
        BP_BoxProxy* proxy;
        std::int32_t count;
    };

    BP_OverlapCounter();
    // Counts each proxy of hits once more (hits holds no proxy twice; it is
    // sorted and emptied).
    void AddHits(std::vector<BP_BoxProxy*>& hits);
    // Fills the empty counter from the hits of the three axes (each without
    // repeats; all are emptied) so that exactly the proxies hit on every axis
    // reach 3: only those of the smallest list enter, the others count into them.
    void CountCommon(std::vector<BP_BoxProxy*> (&hits)[3]);
    // The new count.
    std::int32_t Increment(BP_BoxProxy* proxy);
    // An absent proxy is ignored; an entry whose count reaches 0 is removed.
    void Decrement(BP_BoxProxy* proxy);
    const std::vector<Entry>& Entries() const { return m_entries; }
    void Clear() { m_entries.clear(); }

private:
    std::vector<Entry> m_entries;
    std::vector<Entry> m_merged;
};

struct BP_SweepScene
{
    BP_SweepScene(void* clientData, BP_OverlapCallback beginOverlap, BP_OverlapCallback endOverlap);

    void* clientData;
    BP_OverlapCallback beginOverlap;
    BP_OverlapCallback endOverlap;
    BP_AxisList axes[3];
    BP_OverlapCounter counter;
    // The proxies each axis contributes to the counter, kept for their capacity.
    std::vector<BP_BoxProxy*> hits[3];
};
