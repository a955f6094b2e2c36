#pragma once
// The caller's arrays of contact intervals, filled in order. Only an opening
// needs room: it fails (and writes nothing) when the arrays are full, so every
// stored interval is closed when a walk gives up with -kapazitaet.
namespace prof
{
namespace intern
{
class IntervallListe
{
public:
    IntervallListe(int kapazitaet, double* ein, double* aus, double* ein_z = nullptr, double* aus_z = nullptr)
        : m_kapazitaet(kapazitaet), m_ein(ein), m_aus(aus), m_ein_z(ein_z), m_aus_z(aus_z)
    {
    }

    bool oeffnen(double lambda, double z = 0)
    {
        if (m_kapazitaet < m_anzahl + 1)
            return false;
        m_ein[m_anzahl] = lambda;
        if (m_ein_z)
            m_ein_z[m_anzahl] = z;
        m_offen = true;
        return true;
    }
    void schliessen(double lambda, double z = 0)
    {
        m_aus[m_anzahl] = lambda;
        if (m_aus_z)
            m_aus_z[m_anzahl] = z;
        ++m_anzahl;
        m_offen = false;
    }

    bool offen() const { return m_offen; }
    int anzahl() const { return m_anzahl; }
    int voll() const { return -m_kapazitaet; }

private:
    int m_kapazitaet;
    double* m_ein;
    double* m_aus;
    double* m_ein_z;
    double* m_aus_z;
    int m_anzahl = 0;
    bool m_offen = false;
};
} // namespace intern
} // namespace prof
