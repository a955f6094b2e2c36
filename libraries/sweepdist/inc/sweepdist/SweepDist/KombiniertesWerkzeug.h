#pragma once
// A whole tool as a stack of parts (slices), kept in ascending order of their
// `unten`. Its nearest point is the nearest of its parts' by absolute
// distance; it asks only the parts whose height range lies closer to the
// query than the best distance so far, starting at the part that holds the
// query's height. Without parts the distance is the largest double. It owns
// its parts; adding one may grow its array, nothing else allocates.
#include "sweepdist/SweepDist/Werkzeug.h"

#include <vector>

namespace SweepDist
{
class KombiniertesWerkzeug : public Werkzeug
{
public:
    KombiniertesWerkzeug() = default;
    ~KombiniertesWerkzeug() override;
    KombiniertesWerkzeug(const KombiniertesWerkzeug&) = delete;
    KombiniertesWerkzeug& operator=(const KombiniertesWerkzeug&) = delete;

    Fusspunkt naechster_punkt(const double* P) const override;
    // The largest of 0 and the parts' radii.
    double radius(double z) const override;
    int schnitt_gerade(const double* P, const double* D, double* t) const override;

    // Takes ownership (also when it throws); inserts after every part whose
    // `unten` is not greater than the new part's.
    void hinzufuegen(Werkzeug* teil);

    int anzahl_teile() const { return static_cast<int>(m_teile.size()); }
    const Werkzeug& teil(int i) const { return *m_teile[static_cast<std::size_t>(i)]; }

private:
    std::vector<Werkzeug*> m_teile;
};
} // namespace SweepDist
