/*
 * Converts points and directions between world and local coordinates through the shared helper
 * abbilden. Points pass an offset, translation one way and ursprung the other; directions pass a
 * null offset, since a shift must not change them.
 */
#include "sweepdist/SweepDist/Lage.h"

#include "Abbildung.h"
#include "sweepdist/SweepDist/Fehler.h"

namespace SweepDist
{
using prof::intern::abbilden;

void Lage::nach_lokal(const double* P, double* out) const
{
    abbilden<Tippunktfehler>(gueltig, matrix, translation, P, out);
}

void Lage::nach_welt(const double* Q, double* out) const
{
    abbilden<Tippunktfehler>(gueltig, matrix_inv, ursprung, Q, out);
}

void Lage::richtung_nach_welt(const double* d, double* out) const
{
    abbilden<Tippunktfehler>(gueltig, matrix_inv, nullptr, d, out);
}

void Lage::richtung_nach_lokal(const double* d, double* out) const
{
    abbilden<Tippunktfehler>(gueltig, matrix, nullptr, d, out);
}
} // namespace SweepDist
