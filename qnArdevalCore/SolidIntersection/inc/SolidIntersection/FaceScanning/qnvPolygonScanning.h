#pragma once
// Scanline rasterising of closed outlines made of y-monotone pieces: a sweep
// over the vertices, lowest row first, with an active edge list kept in
// left-to-right order by a comparer. Each time the sweep advances, every pair
// of neighbouring active edges (1st and 2nd, 3rd and 4th, ...) bounds a span
// of the inside, handed to the span work with its row range [first, end).
//
// Vertex order: lower row first, then position in the vertex array; vertices
// are compared by address. Edges are linked into the active list in place, so
// an event allocates nothing. The span work and the comparer are template
// arguments: one instance per surface kind.
#include "SolidIntersection/FaceScanning/qnvQuadricScanning.h"

#include <qnArdevalCore/stock/qnFieldCoordinateScaling.h>
#include <qnArdevalCore/stock/qnvFieldCoordinateInterleavedScaling.h>
#include <qnArdevalCore/stock/qnvTDimensionalContainer2d.h>

#include <misc/qnException.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

namespace Ardeval
{
using qnvScanGrid =
    qnvTDimensionalContainer2d<ArdevalUtil::qnFieldCoordinateScaling,
                               qnvFieldCoordinateInterleavedScaling<ArdevalUtil::qnFieldCoordinateScaling>>;

class qnvPolygonScanning
{
public:
    struct Vertex
    {
        float x;
        float y;
        std::int32_t row;
    };
    struct NoAttribute
    {
    };
    template <class Row, class Attribute, class Segment> struct Types
    {
        struct Edge
        {
            Edge* next = nullptr;
            Edge* prev = nullptr;
            const Vertex* lower = nullptr;
            const Vertex* upper = nullptr;
            Attribute attribute{};
            Segment segment{};
        };
    };
    using Edge = Types<std::int32_t, NoAttribute, const qnvYMonotoneSegment*>::Edge;

    static bool Before(const Vertex* a, const Vertex* b)
    {
        return a->row < b->row || (a->row == b->row && a < b);
    }

    // The first grid row at or above y, on the interleaved rows of the grid.
    static std::int32_t GetRow(float y, const qnvScanGrid& grid)
    {
        const auto& rows = grid.yScaling;
        const double k = std::ceil((double(y) - double(rows.scaling.origin)) / double(rows.scaling.spacing));
        const std::int32_t e = std::int32_t(k) - rows.interleaving.divisionNumber;
        const std::int32_t stride = rows.interleaving.divisionCount;
        return e >= 0 ? (e + stride - 1) / stride : e / stride;
    }

    // The pieces form closed loops in order; the last edge closes onto the
    // first piece's start. work(first, end, leftEdge, rightEdge).
    template <class SpanWork, class Comparer = CompareOnSpanUsingLinesAndArcs>
    static void ScanYMonotoneSegments(const qnvYMonotoneSegments& pieces, const qnvScanGrid& grid,
                                      SpanWork& work, const Comparer& less = Comparer())
    {
        const std::size_t n = pieces.size();
        if (n == 0)
            return;
        std::vector<Vertex> vertices;
        std::vector<Edge> edges;
        vertices.reserve(n + 1);
        edges.reserve(n);
        const auto add = [&](const qnvYMonotoneSegment::Point& p) {
            vertices.push_back({p.x, p.y, GetRow(p.y, grid)});
        };
        add(pieces[0].start);
        for (const qnvYMonotoneSegment& piece : pieces)
            add(piece.end);
        for (std::size_t i = 0; i < n; ++i)
        {
            Edge e;
            e.lower = &vertices[i];
            e.upper = &vertices[(i + 1) % n];
            e.segment = &pieces[i];
            edges.push_back(e);
        }
        ScanPolygon(edges, work, less);
    }

    template <class E, class SpanWork, class Comparer>
    static void ScanPolygon(std::vector<E>& edges, SpanWork& work, const Comparer& less)
    {
        for (E& e : edges)
            if (Before(e.upper, e.lower))
                std::swap(e.lower, e.upper);
        std::sort(edges.begin(), edges.end(),
                  [](const E& a, const E& b) { return Before(a.lower, b.lower); });

        ActiveList<E> active;
        const std::size_t n = edges.size();
        std::size_t r = 0;
        std::int32_t currentRow = INT_MAX;
        for (;;)
        {
            if (r >= n && active.Empty())
                return;
            if (active.Empty())
            {
                if (r + 1 >= n)
                    ThrowNoMergePartner();
                E& a = edges[r];
                E& b = edges[r + 1];
                active.InsertAfter(active.head.prev, &a);
                active.InsertAfter(&a, &b);
                if (Overlap(a, b) && less(b, a))
                    SwapContents(a, b);
                currentRow = std::min(currentRow, std::min(a.lower->row, b.lower->row));
                r += 2;
            }
            E* h = active.First();
            for (E* e = h->next; e != active.End(); e = e->next)
                if (Before(e->upper, h->upper))
                    h = e;
            std::int32_t nextRow = h->upper->row;
            const bool pending = r < n;
            if (pending && Before(edges[r].lower, h->upper))
                nextRow = edges[r].lower->row;

            for (E* left = active.First(); left != active.End() && left->next != active.End();
                 left = left->next->next)
            {
                const E* right = left->next;
                const std::int32_t first =
                    std::max(std::min(left->lower->row, right->lower->row), currentRow);
                if (first < nextRow)
                    work(first, nextRow, *left, *right);
            }

            if (pending && edges[r].lower == h->upper)
            {
                active.Unlink(h);
                InsertOrdered(active, &edges[r], less);
                ++r;
            }
            else if (pending && Before(edges[r].lower, h->upper))
            {
                if (r + 1 >= n)
                    ThrowNoMergePartner();
                // Each edge of the new pair finds its own place: a vertex
                // that shares its row with an earlier one may open a pair
                // that encloses edges already active (a loop around another).
                InsertOrdered(active, &edges[r], less);
                InsertOrdered(active, &edges[r + 1], less);
                r += 2;
            }
            else
            {
                E* f = active.First();
                while (f != active.End() && (f == h || f->upper != h->upper))
                    f = f->next;
                if (f == active.End())
                    ThrowNoMergePartner();
                active.Unlink(f);
                active.Unlink(h);
            }
            currentRow = nextRow;
        }
    }

private:
    // An intrusive list with a sentinel; whatever is still linked is unlinked
    // when the list goes out of scope, on an exception too.
    template <class E> struct ActiveList
    {
        ActiveList() { head.next = head.prev = &head; }
        ~ActiveList()
        {
            while (!Empty())
                Unlink(head.next);
        }
        ActiveList(const ActiveList&) = delete;
        ActiveList& operator=(const ActiveList&) = delete;

        bool Empty() const { return head.next == &head; }
        E* First() { return head.next; }
        E* End() { return &head; }
        void InsertAfter(E* position, E* e)
        {
            e->prev = position;
            e->next = position->next;
            position->next->prev = e;
            position->next = e;
        }
        void Unlink(E* e)
        {
            e->prev->next = e->next;
            e->next->prev = e->prev;
            e->next = e->prev = nullptr;
        }

        E head;
    };

    template <class E> static bool Overlap(const E& a, const E& b)
    {
        const float aMin = std::min(a.lower->y, a.upper->y), aMax = std::max(a.lower->y, a.upper->y);
        const float bMin = std::min(b.lower->y, b.upper->y), bMax = std::max(b.lower->y, b.upper->y);
        return aMin < bMax && bMin < aMax;
    }

    template <class E> static void SwapContents(E& a, E& b)
    {
        std::swap(a.lower, b.lower);
        std::swap(a.upper, b.upper);
        std::swap(a.attribute, b.attribute);
        std::swap(a.segment, b.segment);
    }

    // After the last active edge the new one is not left of, else in front.
    template <class E, class Comparer>
    static void InsertOrdered(ActiveList<E>& active, E* e, const Comparer& less)
    {
        E* position = active.End();
        for (E* a = active.First(); a != active.End(); a = a->next)
            if (Overlap(*e, *a) && !less(*e, *a))
                position = a;
        active.InsertAfter(position, e);
    }

    [[noreturn]] static void ThrowNoMergePartner()
    {
        throw misc::qnException(0, L"qnvPolygonScanning: Could not find merge-partner!");
    }
};
} // namespace Ardeval
