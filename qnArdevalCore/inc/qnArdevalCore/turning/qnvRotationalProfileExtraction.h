#pragma once
// The closed outlines of a rotational field's material in the half plane
// (x axial, y radius), over a cell range {first axial, last axial, first
// radial, last radial} of its two 1-D fields: a marching-squares walk over
// the cells between the nails. In every cell the boundary crossings on the
// cell's edges are paired, each pair becomes a segment (through a sharp
// corner rebuilt from the normals where they allow one), and the segments
// are stitched across cells into chains through two hash sets of open
// chain ends. Segments keep the material on their left, so outer outlines
// run counter-clockwise; no radius below 0 reaches the output.
//
// A chain is referred to by its index, never reused: when a merge removes a
// chain, every set entry that still names it (possible only when one nail
// holds two elements of equal height and normal) is re-pointed to the chain
// it went into, so no entry ever names a removed chain.
#include <qnArdevalCore/turning/qnvCellEdgePoint.h>

#include <cadcam/qn2dContour.h>
#include <cadcam/qn2dPolyLine.h>

#include <misc/qnAutoPointer.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <list>
#include <unordered_map>
#include <vector>

namespace Ardeval
{
class qnvRotationalField;
class qnvTDexelField1d;

// The corner step of a cell's pair (a, b): where the tangent lines meet
// within maxDistance (or their midpoint, for parallel normals of two
// moves), a copy of a at that position with edge number 255 and, for a
// midpoint, the averaged normal unless that is exactly (0, 0). False: no
// corner.
bool MakeCellCorner(const CellEdgePoint& a, const CellEdgePoint& b, float cosineThreshold, float maxDistance,
                    CellEdgePoint& corner);
// False when p, a crossing of cell (i, j), has a normal along its nail
// (a flat face across the nail, as a clip leaves) that the next nail beyond
// the cell does not share: no element of p's kind within 1e-3 spacings of
// p's height there. Such a normal belongs to no face and gives no tangent
// line for a corner. Border nails, inserted points and other normals: true.
bool HasTangentLine(const qnvTDexelField1d& radialNails, const qnvTDexelField1d& axialNails, int i, int j,
                    const CellEdgePoint& p);
// a and b exchange roles unless (a's edge > 3 ? b's walkEntry = 1 : a's
// walkEntry = 0): afterwards the material lies on the left of a -> b.
bool KeepsMaterialOnTheLeft(const CellEdgePoint& a, const CellEdgePoint& b);

class qnvRotationalProfileExtraction
{
public:
    // The field is healed first when "HealTurning" is on (the whole field,
    // whatever the range). x > 0: corners within x of a segment end are
    // dropped and the outlines simplified within x. noCorners: no corners
    // are rebuilt at all.
    static misc::qnAutoPointer<std::list<cadcam::qn2dPolyLine<float>>>
    ExtractLinearizedProfile(qnvRotationalField& field, const std::int32_t (&cellRange)[4], float x,
                             float cosineThreshold, bool noCorners);
    // The outlines fitted with lines and arcs within the deviation.
    static misc::qnAutoPointer<std::list<cadcam::qn2dContour<float>>>
    ExtractProfile(qnvRotationalField& field, const std::int32_t (&cellRange)[4], float deviation,
                   float cosineThreshold);

    // The chain builder of one extraction. Keys are exact (edge, x, y,
    // normal); a second insertion of a present key leaves the set as it is.
    struct Key
    {
        std::int16_t edge;
        float x, y, nx, ny;
        bool operator==(const Key& o) const
        {
            return edge == o.edge && x == o.x && y == o.y && nx == o.nx && ny == o.ny;
        }
    };
    struct KeyHash
    {
        std::size_t operator()(const Key& k) const;
    };
    struct Entry
    {
        CellEdgePoint point;
        std::size_t chain;
    };
    using EndSet = std::unordered_map<Key, Entry, KeyHash>;
    struct Chain
    {
        std::deque<CellEdgePoint> points;
        bool removed = false;
        // Keys of entries inserted naming this chain, in both sets (first:
        // the start set); erased ones are skipped on re-pointing.
        std::vector<std::pair<bool, Key>> references;
    };

    explicit qnvRotationalProfileExtraction(float minimalCornerDistance);

    void InsertSegment(const CellEdgePoint& a, const CellEdgePoint& b);
    void AddSegment(CellEdgePoint a, CellEdgePoint b);
    void AddSegmentsWithCorner(CellEdgePoint a, CellEdgePoint corner, CellEdgePoint b);
    void GenerateLinear(EndSet::iterator p, EndSet::iterator q);
    void MergeRemainingEndPoints();

    // The chains that were not merged away, in creation order.
    std::vector<const Chain*> GetChains() const;
    // Every chain made, by index (merged ones marked removed).
    const std::vector<Chain>& GetAllChains() const { return m_chains; }
    const EndSet& GetStartPoints() const { return m_startPoints; }
    const EndSet& GetEndPoints() const { return m_endPoints; }

    static Key KeyOf(const CellEdgePoint& p);

private:
    std::size_t NewChain(const CellEdgePoint& a, const CellEdgePoint& b);
    void Insert(bool start, const CellEdgePoint& point, std::size_t chain);

    EndSet m_startPoints;
    EndSet m_endPoints;
    std::vector<Chain> m_chains;
    float m_minimalCornerDistance;
};
} // namespace Ardeval
