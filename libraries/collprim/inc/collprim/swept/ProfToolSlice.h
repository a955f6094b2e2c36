#pragma once
// The slice of a swept-profile shape between two heights of its own frame,
// closed by a disc at each cut where the shape's radius is greater than 0,
// and the distance and contact interval of a simplex with it: the full
// shape decides, and where its touching point lies beyond a cut the disc
// there takes over or the contact is trimmed to the disc's. A contact of the
// full shape that a midpoint does not confirm (distance above 2e-9) throws
// prof::DecreaseIntervalMayHelpFehler. lower >= upper throws
// prof::WerkzeugFehler. The slice owns its discs, not the shape.
#include <sweepdist/prof/Kreisscheibe.h>

#include <memory>

namespace prof
{
class Motion;
class Simplex;
class Werkzeug;
} // namespace prof

namespace cc
{
class ProfToolSlice
{
public:
    // The radii are the shape's at the cuts, as its primitive computes them.
    ProfToolSlice(prof::Werkzeug& shape, double lower, double upper, double lowerRadius, double upperRadius);
    ~ProfToolSlice();

    prof::Werkzeug& GetShape() const { return m_shape; }
    bool HasLowerDisc() const { return m_lowerDisc != nullptr; }
    bool HasUpperDisc() const { return m_upperDisc != nullptr; }
    double GetLowerHeight() const { return m_lower; }
    double GetUpperHeight() const { return m_upper; }
    double GetLowerRadius() const { return m_lowerRadius; }
    double GetUpperRadius() const { return m_upperRadius; }

    // The signed distance of the simplex to the slice posed at parameter t.
    double Distance(const prof::Motion& motion, double t, prof::Simplex& simplex) const;
    // 0 no contact over [0, 1]; 2 with the trimmed interval in t; another
    // code is the full shape's failure.
    int ContactInterval(const prof::Motion& motion, prof::Simplex& simplex, double* t) const;

private:
    // The full shape's distance at parameter t and the height of its touching
    // point in the shape's frame.
    double ShapeDistance(const prof::Motion& motion, double t, prof::Simplex& simplex, double& z) const;
    // Trims [t0, t1] by one disc; false when the contact lies wholly beyond the cut.
    bool Trim(const prof::Motion& motion, prof::Simplex& simplex, const prof::Kreisscheibe& disc, bool lower,
              double* t) const;

    prof::Werkzeug& m_shape;
    std::unique_ptr<prof::Kreisscheibe> m_lowerDisc;
    std::unique_ptr<prof::Kreisscheibe> m_upperDisc;
    double m_lower;
    double m_lowerRadius;
    double m_upper;
    double m_upperRadius;
};
} // namespace cc
