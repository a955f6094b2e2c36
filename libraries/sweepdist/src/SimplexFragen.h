#pragma once
// The tool queries behind the simplices' feature searches, in their two
// variants: the distances (Tippen false, the tool const) or the touch-point
// queries, which write the tool's `tippunkt`. `antwort` hands a search's
// result back in world coordinates: the direction when the distance is
// positive, or the touch point whatever the sign.
#include "sweepdist/prof/Lage.h"
#include "sweepdist/prof/Werkzeug.h"

namespace prof
{
namespace intern
{
template <bool Tippen, class W>
bool punkt_frage(W& w, const double* P, const double* na, int* sa, const double* nb, int* sb, double* dir,
                 double* dist)
{
    if constexpr (Tippen)
        return w.tippunkt_punkt(P, na, sa, nb, sb, dir, dist);
    else
        return w.abstand_punkt(P, na, sa, nb, sb, dir, dist);
}

template <bool Tippen, class W>
bool gerade_frage(W& w, const double* P, const double* D, const double* na, const double* nb, double* dir,
                  double* dist)
{
    if constexpr (Tippen)
        return w.tippunkt_gerade(P, D, na, nb, dir, dist);
    else
        return w.abstand_gerade(P, D, na, nb, dir, dist);
}

template <bool Tippen, class W> double ebene_frage(W& w, const double* P, const double* n, double* dir)
{
    if constexpr (Tippen)
        return w.tippunkt_ebene(P, n, dir);
    else
        return w.abstand_ebene(P, n, dir);
}

template <bool Tippen, class W>
double antwort(const Lage& lage, W& w, const double* dir_lokal, double dist, double* aus)
{
    if constexpr (Tippen)
        nach_welt(lage, w.tippunkt, aus);
    else if (dist > 0)
        richtung_nach_welt(lage, dir_lokal, aus);
    return dist;
}
} // namespace intern
} // namespace prof
