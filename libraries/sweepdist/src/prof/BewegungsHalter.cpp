/*
 * Keeps a movement as twelve numbers and turns them into a Bewegung only when asked. The setters
 * overwrite the numbers and mark the stored motion stale; bewegung() then rebuilds it, shifting
 * both positions along their axes by m_achsversatz, and hands out the same object until the next
 * setter call.
 */
#include "sweepdist/prof/Bewegung.h"

namespace prof
{
namespace
{
constexpr double kStandardStart[3] = {0, 0, 0};
constexpr double kStandardEnde[3] = {5, 0, 0};
constexpr double kStandardAchse[3] = {0, 0, 1};

// Start position, end position, start axis, end axis.
void standard_beschreibung(double* b)
{
    for (int k = 0; k < 6; ++k)
        b[k] = 0;
    for (int k = 0; k < 3; ++k)
        b[6 + k] = b[9 + k] = kStandardAchse[k];
}

void stand_beschreibung(const double* stand, double* b)
{
    for (int k = 0; k < 3; ++k)
    {
        b[k] = b[3 + k] = stand[k];
        b[6 + k] = b[9 + k] = stand[3 + k];
    }
}

// A position plus the offset along its axis.
void versetzt(const double* position, const double* achse, double versatz, double* out)
{
    for (int k = 0; k < 3; ++k)
        out[k] = position[k] + versatz * achse[k];
}
} // namespace

// m_veraltet starts true, so the first bewegung() call replaces the motion built here with one
// from m_beschreibung.
BewegungsHalter::BewegungsHalter(double achsversatz)
    : m_bewegung(kStandardStart, kStandardAchse, kStandardEnde, kStandardAchse), m_veraltet(true),
      m_bewegt(false), m_achsversatz(achsversatz)
{
    standard_beschreibung(m_beschreibung);
}

const Bewegung& BewegungsHalter::bewegung()
{
    if (m_veraltet)
    {
        double start[3], ende[3];
        versetzt(m_beschreibung, m_beschreibung + 6, m_achsversatz, start);
        versetzt(m_beschreibung + 3, m_beschreibung + 9, m_achsversatz, ende);
        // Assigned in place, so a reference returned earlier shows the new motion too.
        m_bewegung = Bewegung(start, m_beschreibung + 6, ende, m_beschreibung + 9);
        m_veraltet = false;
    }
    return m_bewegung;
}

void BewegungsHalter::setze_bewegung(const double* beschreibung)
{
    for (int k = 0; k < 12; ++k)
        m_beschreibung[k] = beschreibung[k];
    m_veraltet = true;
    m_bewegt = true;
}

// A standstill is stored as a motion whose start and end agree, so bewegung() needs no separate
// case.
void BewegungsHalter::setze_stand(const double* stand)
{
    stand_beschreibung(stand, m_beschreibung);
    m_veraltet = true;
    m_bewegt = false;
}
} // namespace prof
