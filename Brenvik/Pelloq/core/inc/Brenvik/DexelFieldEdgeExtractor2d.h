#pragma once
// The face-plane view of one face of a cube cell, and the pairing of the
// edge vertices on that face. Faces 0 and 3 are seen as (x, y), 1 and 4 as
// (y, z), 2 and 5 as (x, z); values are copied bit for bit. Two vertices are
// cheap to join when their tangents in the face plane (the normal turned a
// quarter turn, clockwise at the start of the pair, counter-clockwise at its
// end) point at each other. PairByMinimumCost reorders a face's vertices in
// place so that positions 0-1, 2-3, ... are partners, never crossing: the
// exact minimum up to 8 vertices, a greedy cheapest-pair-first beyond.
// Throws misc::qnException for a face outside 0..5 or a vertex whose edge
// is not on the face (the range may then be partly reordered).
#include <Brenvik/CubeTopology.h>
#include <Brenvik/qnEdgeVertexConstRef.h>

namespace Brenvik
{
class DexelFieldEdgeExtractor2d
{
public:
    class Extractor
    {
    public:
        using Ref = Ardeval::qnEdgeVertexConstRef;

        Extractor() = default;
        // The face square is the cell box's corners through Convert.
        Extractor(CubeFace face, const CellBox& box);

        void Convert(float out[2], const float in[3]) const;
        int Get2dEdgeNumber(const Ref& r) const;
        float PairCost(const Ref& a, const Ref& b) const;
        // Even ranges; the cost of the pairing it evaluated.
        float PairByMinimumCost(Ref* first, Ref* last) const;

        CubeFace face = 0;
        float min2d[2] = {0.0f, 0.0f};
        float max2d[2] = {0.0f, 0.0f};
    };
};
} // namespace Brenvik
