#pragma once
// The per-thread intersection structures of the stock models' fields, one
// kind per owner: qnvIntersectionStructure (one per list surface, nail
// direction and interleaving) and qnvFieldIntersectionStructure (the 3-axis
// field); the stock-wide kind every workpiece keeps is
// qnvAllFieldsIntersectionStructure (turning/qnvIntersectionStructures_AllFields.h).
// Each is built from its owner and a FieldInterleaving and kept in an
// InterleavedIntersectionStructures container of its owner.
//
// What the stock relies on: Finish writes what the structure holds back into
// the nails and tells whether the field changed; Clear drops the cached state;
// the intersector cache can be copied from another structure of the kind and
// emptied. The surface and 3-axis kinds keep the intersector maps; a clear of
// a surface structure finishes its polygon intersectors first, so a clear that
// keeps the stock loses no buffered move (only destruction drops them).
//
// The surface and 3-axis kinds each own the nail groups of their rows: an
// AirGroup field over the list surface, a HeightGroup field over the height
// field, laid out for the structure's interleaving when it is built (so the
// grid must be laid out before its structures are).
//
// Both keep the trace joints of their thread's revolved moves as their first
// member; a clear empties them before anything else.
#include "SolidIntersection/FaceScanning/qnvSINailBlockMaxima.h"
#include "SolidIntersection/Intersectors/qnvIntersectorMap.h"
#include "SolidIntersection/Intersectors/qnvMillingMap.h"
#include "SolidIntersection/Intersectors/qnvSolidIntersectorMap.h"

#include <qnArdevalCore/simulation/MoveIntersectionFlushTracker.h>
#include <qnArdevalCore/simulation/TraceJointMap.h>
#include <qnArdevalCore/stock/FieldInterleaving.h>
#include <qnArdevalCore/stock/InterleavedIntersectionStructures.h>
#include <qnArdevalCore/stock/qnvNailGroupField2d.h>
#include <qnArdevalCore/triangulation/qnvExtFieldRenderUpdateProxy.h>

#include <memory>

namespace Ardeval
{
class qnvWorkpiece;
class qnvListSurface;
class qnvFieldWorkpiece;
namespace SI
{
class qnvIntermediateFieldPool;
}

// One nail direction and interleaving of the three-direction stock.
class qnvIntersectionStructure
{
public:
    qnvIntersectionStructure(qnvListSurface& surface, const FieldInterleaving& interleaving);
    ~qnvIntersectionStructure();

    // Out of line, where the polygon intersector is complete.
    // Finishes both maps, always both; whether any intersector changed the surface.
    bool FinishAllIntersectors();
    void ClearMaps();
    // Without finishing: buffered polygon cuts are lost.
    void DropMaps();
    // Empties the trace joints, drops the intersectors, then every
    // intermediate field of the pool.
    void ClearAll();

    TraceJointMap& GetTraceJointMap() { return m_traceJoints; }
    qnvSolidIntersectorMap& GetSolidIntersectorMap() { return m_solidMap; }
    qnvPolygonIntersectorMap& GetPolygonIntersectorMap() { return m_polygonMap; }
    // The render-update proxy this thread's cuts of the direction report
    // through. Buffered cuts are written after the move that made them, so
    // the intersectors keep a pointer to this copy, never to the caller's. An
    // empty proxy does not replace a real one: cuts still buffered from a
    // tracked move stay tracked. Null while the kept proxy is empty.
    const qnvExtFieldRenderUpdateProxy* AdoptRenderProxy(const qnvExtFieldRenderUpdateProxy* proxy)
    {
        if (proxy != nullptr && !proxy->IsEmpty())
            m_renderProxy = *proxy;
        return m_renderProxy.IsEmpty() ? nullptr : &m_renderProxy;
    }

    MoveIntersectionFlushTracker& GetFlushTracker() { return m_flushTracker; }
    qnvListSurface& GetSurface() const { return *m_surface; }
    const FieldInterleaving& GetInterleaving() const { return m_interleaving; }
    qnvNailGroupField2d<AirGroup>& GetNailGroups() { return m_nailGroups; }
    // The nail grouping its container hands on by the thread count, also to
    // a division built at its first use.
    void SetGroupsEnabled(bool on) { m_nailGroups.SetActive(on); }
    // Lends the intermediate fields of this direction and interleaving.
    SI::qnvIntermediateFieldPool& GetFieldPool() { return *m_fieldPool; }

private:
    TraceJointMap m_traceJoints;
    qnvListSurface* m_surface;
    MoveIntersectionFlushTracker m_flushTracker;
    FieldInterleaving m_interleaving;
    qnvNailGroupField2d<AirGroup> m_nailGroups;
    qnvExtFieldRenderUpdateProxy m_renderProxy;
    // Members that hold its fields (the intersector caches) go after it, so
    // that they are destroyed first and give their fields back.
    std::unique_ptr<SI::qnvIntermediateFieldPool> m_fieldPool;
    qnvSolidIntersectorMap m_solidMap;
    qnvPolygonIntersectorMap m_polygonMap;
};

// One interleaving of the 3-axis height field.
class qnvFieldIntersectionStructure
{
public:
    qnvFieldIntersectionStructure(qnvFieldWorkpiece& workpiece, const FieldInterleaving& interleaving);

    bool Finish() { return m_solidMap.FinishAll(); }
    // Before one thread finishes the structures in turn.
    static void PrefetchFinishes(const qnvFieldIntersectionStructure* const* structures, std::size_t count);
    void Clear()
    {
        m_traceJoints.Clear();
        m_solidMap.Clear();
    }
    void CopyIntersectorCacheFrom(const qnvFieldIntersectionStructure&) {}
    void ClearIntersectorCache() {}
    // Once finished, a clear only frees the intersectors: it may wait for the
    // division's next use, unless their destruction logs.
    bool ClearsAtNextUse() const;
    // Nail grouping of the structures a pass uses (a switch marks every group).
    void SetGroupsEnabled(bool on) { m_nailGroups.SetActive(on); }

    TraceJointMap& GetTraceJointMap() { return m_traceJoints; }
    qnvSolidIntersectorMap& GetSolidIntersectorMap() { return m_solidMap; }
    MillingMap& GetMillingMap() { return m_millingMap; }
    qnvFieldWorkpiece& GetWorkpiece() const { return *m_workpiece; }
    const FieldInterleaving& GetInterleaving() const { return m_interleaving; }
    qnvNailGroupField2d<HeightGroup>& GetNailGroups() { return m_nailGroups; }
    // The block maxima of the division's rows, shared by its intersectors.
    NailBlockMaxima& GetNailBlockMaxima() { return m_blockMaxima; }

private:
    TraceJointMap m_traceJoints;
    qnvFieldWorkpiece* m_workpiece;
    FieldInterleaving m_interleaving;
    qnvNailGroupField2d<HeightGroup> m_nailGroups;
    // Before the intersectors, whose flush on destruction still cuts.
    NailBlockMaxima m_blockMaxima;
    qnvSolidIntersectorMap m_solidMap;
    MillingMap m_millingMap;
};

// The surface structures name their finish and clear after their maps and
// keep no cache that follows the threads.
template <> struct qnvIntersectionStructureOps<qnvIntersectionStructure>
{
    static bool Finish(qnvIntersectionStructure& s) { return s.FinishAllIntersectors(); }
    static void Clear(qnvIntersectionStructure& s) { s.ClearAll(); }
    static void CopyIntersectorCache(qnvIntersectionStructure&, const qnvIntersectionStructure&) {}
    static void ClearIntersectorCache(qnvIntersectionStructure&) {}
};
} // namespace Ardeval
