/*
 * Makes several tools act as one by asking its parts and merging their answers. hinzufuegen keeps
 * the parts sorted by lower end, and naechster_punkt relies on that order: it starts at a part
 * near the point's height and walks up, then down, until the height gap alone rules out a better
 * result.
 */
#include "sweepdist/SweepDist/KombiniertesWerkzeug.h"

#include "Intern.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

namespace SweepDist
{
KombiniertesWerkzeug::~KombiniertesWerkzeug()
{
    for (Werkzeug* t : m_teile)
        delete t;
}

// Takes ownership; teil must not be null. The unique_ptr frees the part if insert throws, and is
// released once the list holds it, since the destructor deletes the entries.
void KombiniertesWerkzeug::hinzufuegen(Werkzeug* teil)
{
    std::unique_ptr<Werkzeug> besitz(teil);
    const double u = teil->unten();
    const auto stelle = std::upper_bound(m_teile.begin(), m_teile.end(), u,
                                         [](double w, const Werkzeug* t) { return w < t->unten(); });
    m_teile.insert(stelle, teil);
    besitz.release();
}

Fusspunkt KombiniertesWerkzeug::naechster_punkt(const double* P) const
{
    const int n = anzahl_teile();
    if (n == 0)
    {
        Fusspunkt f;
        f.abstand = std::numeric_limits<double>::max();
        f.art = 3;
        return f;
    }
    if (n == 1)
        return m_teile[0]->naechster_punkt(P);
    int lo = 0;
    if (!(m_teile[0]->oben() >= P[2]))
    {
        // Finds the last part starting at or below P, with part 1 as the lowest answer. Lower ends
        // 0, 10, 20, 30 and height 25: the middle 2 raises lo to 2, the middle 3 lowers hi to 3,
        // and part 2 is the start.
        lo = 1;
        int hi = n;
        while (hi != lo + 1)
        {
            const int mitte = (lo + hi) / 2;
            if (m_teile[static_cast<std::size_t>(mitte)]->unten() > P[2])
                hi = mitte;
            else
                lo = mitte;
        }
    }
    Fusspunkt best = m_teile[static_cast<std::size_t>(lo)]->naechster_punkt(P);
    for (int i = lo + 1; i < n; ++i)
    {
        const Werkzeug& t = *m_teile[static_cast<std::size_t>(i)];
        // Lower ends ascend, so later parts are at least as far away.
        if (std::fabs(best.abstand) <= t.unten() - P[2])
            break;
        const Fusspunkt f = t.naechster_punkt(P);
        // Magnitudes are compared, so 2 replaces -5.
        if (std::fabs(best.abstand) > std::fabs(f.abstand))
            best = f;
    }
    for (int i = lo - 1; i >= 0; --i)
    {
        const Werkzeug& t = *m_teile[static_cast<std::size_t>(i)];
        if (std::fabs(best.abstand) <= P[2] - t.oben())
            break;
        const Fusspunkt f = t.naechster_punkt(P);
        if (std::fabs(best.abstand) > std::fabs(f.abstand))
            best = f;
    }
    return best;
}

double KombiniertesWerkzeug::radius(double z) const
{
    double r = 0;
    for (const Werkzeug* t : m_teile)
        r = std::max(r, t->radius(z));
    return r;
}

int KombiniertesWerkzeug::schnitt_gerade(const double*, const double*, double*) const
{
    intern::ausnahme("SweepDist::KombiniertesWerkzeug::schnitt_gerade",
                     "KombiniertesWerkzeug::schnitt_gerade is not implemented.");
}
} // namespace SweepDist
