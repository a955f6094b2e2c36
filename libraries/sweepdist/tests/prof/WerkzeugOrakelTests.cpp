// Every tool against its profile in the (z, r) half-plane: the shared
// checks of Oracles/WerkzeugPruefung.h over the table of Oracles/Werkzeuge.h.
#include "Oracles/Werkzeuge.h"

#include <gtest/gtest.h>

namespace werkzeug_orakel_tests
{
namespace
{
using orakel::Zeile;

TEST(WerkzeugOrakel, PointDistancesAndTouchPoints)
{
    // One test walks the whole table, so the trace names the tool that a failure belongs to.
    for (const Zeile& z : orakel::werkzeuge())
    {
        SCOPED_TRACE(z.name);
        orakel::punkte_pruefen(z.pruefling(), 1, 1500);
    }
}

TEST(WerkzeugOrakel, LineDistancesAgainstTheSmallestDistanceAlongTheLine)
{
    for (const Zeile& z : orakel::werkzeuge())
    {
        // Rows without this flag are left out here, in the line cuts and in the turns about the
        // axis; the point test takes each row.
        if (!z.linien_exakt)
            continue;
        SCOPED_TRACE(z.name);
        orakel::linien_pruefen(z.pruefling(), 2, 300);
    }
}

TEST(WerkzeugOrakel, LineCutsAgainstBisection)
{
    for (const Zeile& z : orakel::werkzeuge())
    {
        // Both conditions are needed: the tool must have an interior to enter and leave, and its
        // line results must be exact.
        if (!z.hat_inneres || !z.linien_exakt)
            continue; // a disc is crossed, never entered
        SCOPED_TRACE(z.name);
        orakel::schnitte_pruefen(z.pruefling(), 3, 200);
    }
}

TEST(WerkzeugOrakel, PlanesAgainstTheToolsExtent)
{
    for (const Zeile& z : orakel::werkzeuge())
    {
        // The same exclusion guards the surface band and the edge contacts below, but not the
        // point and line tests.
        if (z.winzig())
            continue;
        SCOPED_TRACE(z.name);
        orakel::ebenen_pruefen(z.pruefling(), 6, 500);
    }
}

TEST(WerkzeugOrakel, TurnsAboutTheAxis)
{
    for (const Zeile& z : orakel::werkzeuge())
    {
        // The turn test depends on the line flag, not on the tool's size.
        if (!z.linien_exakt)
            continue;
        SCOPED_TRACE(z.name);
        orakel::drehung_pruefen(z.pruefling(), 4, 300);
    }
}

TEST(WerkzeugOrakel, PointsWithinHalfANanometreCountAsOnTheSurface)
{
    for (const Zeile& z : orakel::werkzeuge())
    {
        if (z.winzig())
            continue; // a tool within the band is all band
        SCOPED_TRACE(z.name);
        orakel::band_pruefen(z.pruefling(), 5, 300);
    }
}

TEST(WerkzeugOrakel, EdgeContactsAgainstTheSampledSweep)
{
    for (const Zeile& z : orakel::werkzeuge())
    {
        // Tiny tools are skipped whether or not their line results are exact.
        if (z.winzig())
            continue;
        SCOPED_TRACE(z.name);
        orakel::ein_aus_pruefen(z.pruefling(), 7, 60);
    }
}
} // namespace
} // namespace werkzeug_orakel_tests
