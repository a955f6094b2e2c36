#pragma once
// The nail callbacks the move simulation hands each changed nail interval
// to, built per element kind (1 flute .. 4 holder) from the observers the
// engine's caller has switched on: colliding chunks, cutting results,
// engagement tracking, a raw nail callback. Per kind three callbacks: for
// cutting, for collision and safety checks, for the engagement pass. A kind
// without observer gets the set's do-nothing callback, one observer is
// called directly, several through a list whose immediate-results flag is
// the OR and whose parallel flag the AND of its members'.
//
// The set is rebuilt only when a switch changes; the outputs stay valid
// until then. Built on the engine's thread; the cutting-result callbacks
// append to the caller's vectors without locks and so forbid parallel moves.
#include <SolidIntersection/Intersectors/qnvNailCallback.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace Ardeval
{
class qnvWorkpiece;

// One cut interval as the caller of the cutting results receives it.
struct qnvCuttingResult
{
    std::int32_t nailA = 0;
    std::int32_t nailB = 0;
    std::int32_t moveNumber = -1;
    float marker = -1.0f;
    float entryNormal[3] = {0.0f, 0.0f, 0.0f};
    float exitNormal[3] = {0.0f, 0.0f, 0.0f};
    float start = 0.0f;
    float end = 0.0f;
    std::int32_t code = 0;
};
static_assert(sizeof(qnvCuttingResult) == 52, "a cutting result is thirteen 4-byte fields");

// Per kind (1..4 at 0..3) and nail direction (X, Y, Z) the caller's vector,
// null where not requested.
struct CuttingResultTable
{
    std::vector<qnvCuttingResult>* vectors[4][3] = {};
};

// Clears the table, then points each switched-on kind (switch byte k for
// kind k + 1) at the three vectors.
void SetupCuttingResults(CuttingResultTable& table, const std::uint8_t (&kinds)[4],
                         std::vector<qnvCuttingResult>* x, std::vector<qnvCuttingResult>* y,
                         std::vector<qnvCuttingResult>* z);
bool HasCuttingResults(const CuttingResultTable& table);

class qnvListNailCallback final : public qnvAbstractNailCallback
{
public:
    // No members: no immediate results, parallel moves allowed.
    qnvListNailCallback() = default;

    void OnNail(std::int32_t nailA, std::int32_t nailB, float from1, float to1,
                const qnvVertexData* fromData1, const qnvVertexData* toData1, std::int32_t kind1, float from2,
                float to2, const qnvVertexData* fromData2, const qnvVertexData* toData2,
                std::int32_t kind2) override;
    void OnStartMoves(std::uint64_t count) override;
    void OnNewMove(const qnvToolMove& move) override;
    void SetNailDirection(const qnvCoordinateSelector& direction) override;

    // Members are not owned and are called in the order appended.
    void Append(qnvAbstractNailCallback& member) { m_members.push_back(&member); }
    void Clear() { m_members.clear(); }
    const std::vector<qnvAbstractNailCallback*>& GetMembers() const { return m_members; }
    // The flags over the members.
    void UpdateFlags();

private:
    std::vector<qnvAbstractNailCallback*> m_members;
};

// Records the cut intervals of one element kind into the caller's vectors,
// heights clipped to the field origin along the nail direction; an interval
// empty after clipping, or a direction without vector, records nothing.
class qnvCuttingResultNailCallback final : public qnvAbstractNailCallback
{
public:
    qnvCuttingResultNailCallback(const CuttingResultTable& table, int elementKind,
                                 const float (&fieldOrigin)[3]);

    void OnNail(std::int32_t nailA, std::int32_t nailB, float from1, float to1,
                const qnvVertexData* fromData1, const qnvVertexData* toData1, std::int32_t kind1, float,
                float, const qnvVertexData*, const qnvVertexData*, std::int32_t) override;
    void OnStartMoves(std::uint64_t) override {}
    void OnNewMove(const qnvToolMove& move) override;
    void SetNailDirection(const qnvCoordinateSelector& direction) override;

private:
    std::vector<qnvCuttingResult>* m_vectors[3];
    float m_origin[3];
    std::uint32_t m_direction = 2;
    std::int32_t m_moveNumber = -1;
};

struct NailCallbackSwitches
{
    bool collidingChunks = false;
    bool cuttingResults = false;
    bool engagementTracking = false;
    bool rawNailCallback = false;

    bool operator==(const NailCallbackSwitches& o) const
    {
        return collidingChunks == o.collidingChunks && cuttingResults == o.cuttingResults &&
               engagementTracking == o.engagementTracking && rawNailCallback == o.rawNailCallback;
    }
};

// The three callbacks of each kind (index kind - 1).
struct NailCallbackOutputs
{
    qnvAbstractNailCallback* cut[4] = {};
    qnvAbstractNailCallback* collision[4] = {};
    qnvAbstractNailCallback* engagement[4] = {};
};

// One per engine. The observers are the engine's and are not owned.
struct NailCallbackSet
{
    NailCallbackSet();
    NailCallbackSet(const NailCallbackSet&) = delete;
    NailCallbackSet& operator=(const NailCallbackSet&) = delete;
    ~NailCallbackSet();

    qnvAbstractNailCallback* chunkCollisionCollector = nullptr;
    // The engine's table; the set keeps the copy its callbacks were built from.
    const CuttingResultTable* cuttingResults = nullptr;
    CuttingResultTable cuttingResultsCopy;
    qnvAbstractNailCallback* engagementHandling = nullptr;
    // The caller's raw nail callback, appended as it is.
    qnvAbstractNailCallback* rawNailCallback = nullptr;
    qnvNailCallbackDoNothing doNothing;

    bool keyValid = false;
    NailCallbackSwitches key;
    std::unique_ptr<qnvCuttingResultNailCallback> cuttingResultCallbacks[4];
    qnvListNailCallback cutLists[4];
    qnvListNailCallback collisionLists[4];
    qnvListNailCallback engagementLists[4];
    NailCallbackOutputs outputs;
};

// Builds the set's callbacks for the switches, or returns those of the last
// build when the switches are unchanged.
const NailCallbackOutputs& BuildNailCallbacks(NailCallbackSet& set, const NailCallbackSwitches& switches,
                                              const float (&fieldOrigin)[3], qnvWorkpiece& stock);
// Tells all twelve callbacks how many moves follow.
void StartMoves(const NailCallbackOutputs& outputs, std::uint64_t count);
} // namespace Ardeval
