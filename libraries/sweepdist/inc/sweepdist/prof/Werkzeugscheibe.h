#pragma once
// The part of a tool between two heights, closed by flat discs at the cut
// heights: a disc only where the tool's radius there is greater than 0
// (null otherwise). The slice owns its discs, not the tool, which must
// outlive it. z_unten >= z_oben throws prof::WerkzeugFehler.
#include <memory>

namespace prof
{
class Werkzeug;
class Kreisscheibe;

class Werkzeugscheibe
{
public:
    Werkzeugscheibe(const Werkzeug& werkzeug, double z_unten, double z_oben);
    virtual ~Werkzeugscheibe();
    Werkzeugscheibe(const Werkzeugscheibe&) = delete;
    Werkzeugscheibe& operator=(const Werkzeugscheibe&) = delete;

    const Werkzeug& werkzeug() const { return m_werkzeug; }
    const Kreisscheibe* scheibe_unten() const { return m_scheibe_unten.get(); }
    const Kreisscheibe* scheibe_oben() const { return m_scheibe_oben.get(); }
    double z_unten() const { return m_z_unten; }
    double r_unten() const { return m_r_unten; }
    double z_oben() const { return m_z_oben; }
    double r_oben() const { return m_r_oben; }

private:
    const Werkzeug& m_werkzeug;
    std::unique_ptr<Kreisscheibe> m_scheibe_unten;
    std::unique_ptr<Kreisscheibe> m_scheibe_oben;
    double m_z_unten;
    double m_r_unten = 0;
    double m_z_oben;
    double m_r_oben = 0;
};
} // namespace prof
