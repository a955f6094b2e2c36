#pragma once
// The four pose conversions shared by prof::Lage and SweepDist::Lage:
// out = M * v (+ verschiebung for points), refused with Fehler when the pose
// is not valid, before anything is written.
#include "sweepdist/prof/Vektor.h"

namespace prof
{
namespace intern
{
template <class Fehler>
inline void abbilden(bool gueltig, const double* M, const double* verschiebung, const double* v, double* out)
{
    if (!gueltig)
        throw Fehler();
    matrix_mal_vektor(M, v, out);
    if (verschiebung)
        for (int k = 0; k < 3; ++k)
            out[k] += verschiebung[k];
}
} // namespace intern
} // namespace prof
