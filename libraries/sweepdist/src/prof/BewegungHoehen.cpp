// The height of a fixed world point in the moving tool frame,
//   Z(lambda) = cos(lambda*theta) * (q.z - lambda*d.z) - sin(lambda*theta) * (q.y - lambda*d.y),
// with q the point in the motion frame at lambda 0 and d the path there: its
// monotone pieces and its passages through a height band.
#include "sweepdist/prof/Bewegung.h"

#include "IntervallListe.h"
#include "Pegasus.h"
#include "sweepdist/prof/Vektor.h"

#include <misc/qnFastTrig.h>

#include <cmath>
#include <cstdio>

namespace prof
{
namespace
{
constexpr double kPi = 3.14159265359;

class Hoehe
{
public:
    Hoehe(const Bewegung& b, const double* P) : m_theta(b.winkel()), m_d(b.weg_lokal())
    {
        matrix_mal_vektor(b.rotation(), P, m_q);
        for (int k = 0; k < 3; ++k)
            m_q[k] += b.verschiebung()[k];
    }

    double operator()(double l) const
    {
        const double phi = l * m_theta;
        return misc::FastCos(phi) * (m_q[2] - l * m_d[2]) - misc::FastSin(phi) * (m_q[1] - l * m_d[1]);
    }

    // The parameter in (l0, l1) at which the height reaches target, on a piece
    // [a, c] where it is monotone.
    double erreichen(double a, double za, double c, double zc, double target) const
    {
        return intern::pegasus([this, target](double l) { return target - (*this)(l); }, a, target - za, c,
                               target - zc);
    }

    double theta() const { return m_theta; }
    const double* q() const { return m_q; }
    const double* d() const { return m_d; }

private:
    double m_theta;
    const double* m_d;
    double m_q[3];
};

// The angle phi + k*pi strictly inside (lo, hi), if there is one; an interval
// shorter than pi holds at most one.
bool winkel_zwischen(double phi, double lo, double hi, double& out)
{
    const double k = std::ceil((lo - phi) / kPi);
    double w = phi + k * kPi;
    if (!(w > lo))
        w += kPi;
    if (w < hi)
    {
        out = w;
        return true;
    }
    return false;
}

// Roots of F(lambda) = atan((lambda - J)*N) - (theta*lambda + delta - K) in
// [l0, l1], ascending; at most 3.
int extrema_zweig(double K, double J, double N, double theta, double delta, double l0, double l1,
                  double* roots)
{
    auto F = [&](double l) { return std::atan((l - J) * N) - (theta * l + delta - K); };
    int n = 0;
    // Searches a piece whose ends have opposite signs.
    auto stueck = [&](double a, double c)
    {
        if (!(a < c))
            return;
        const double fa = F(a);
        const double fc = F(c);
        if (!(fa * fc < 0))
            return;
        const double r = intern::pegasus(F, a, fa, c, fc);
        if (l0 < r && r < l1)
            roots[n++] = r;
    };
    if (!(N > 0 && N > theta))
    {
        stueck(l0, l1);
        return n;
    }
    const double r = std::sqrt((N - theta) / (N * theta * N));
    const double T = std::atan(r * N) / theta;
    const double m = -(delta - K) / theta;
    if (m <= J + r - T || m >= J - r + T)
    {
        stueck(l0, l1);
        return n;
    }
    if (m < J - 1e-12)
    {
        stueck(l0, std::fmin(m, l1));
        stueck(std::fmax(l0, J), std::fmin(J + r, l1));
        stueck(std::fmax(l0, J + r), l1);
    }
    else if (std::fabs(m - J) <= 1e-12)
    {
        stueck(l0, std::fmin(J - r, l1));
        if (l0 < J && J < l1)
            roots[n++] = J;
        stueck(std::fmax(l0, J + r), l1);
    }
    else
    {
        if (l0 < J)
        {
            stueck(l0, std::fmin(J - r, l1));
            stueck(std::fmax(l0, J - r), std::fmin(J, l1));
        }
        if (l1 > m)
            stueck(std::fmax(l0, m), l1);
    }
    return n;
}

// The interior extrema of Z, ascending, into ext; returns their number.
int innere_extrema(const Hoehe& Z, double l0, double l1, double* ext, int platz)
{
    const double theta = Z.theta();
    const double* q = Z.q();
    const double G = Z.d()[2];
    const double y = Z.d()[1];
    const double H = y * y + G * G;
    const double I = std::sqrt(H);
    int n = 0;
    auto einfuegen = [&](double l)
    {
        if (n < platz)
            ext[n] = l;
        ++n;
    };
    double w;
    if (I < 1e-10)
    {
        if (std::sqrt(q[1] * q[1] + q[2] * q[2]) < 1e-10)
            return 0;
        if (winkel_zwischen(std::atan2(-q[1] * theta, q[2] * theta), theta * l0, theta * l1, w))
            einfuegen(w / theta);
        return n;
    }
    const double J = (q[2] * G + q[1] * y) / H;
    const double K = theta * J * G + y - theta * q[2];
    const double X = theta * J * y - theta * q[1] - G;
    const double L = std::sqrt(K * K + X * X);
    if (L >= 1e-8)
    {
        const double Kw = std::atan2(K, X);
        double N = I * theta / L;
        // cos Kw = X / L, sin Kw = K / L.
        if (X / L * G - K / L * y < 0)
            N = -N;
        const double S = std::floor((Kw - theta * l0 + kPi / 2) / kPi) * kPi;
        // Branch j holds the roots with theta*lambda in (Kw - S - pi + j*pi, Kw - S + j*pi).
        for (int j = 0; Kw - S - kPi + j * kPi < theta * l1; ++j)
        {
            if (!(Kw - S + j * kPi > theta * l0))
                continue;
            double r[3];
            const int m = extrema_zweig(Kw, J, N, theta, S + kPi / 2 - j * kPi, l0, l1, r);
            for (int i = 0; i < m; ++i)
                einfuegen(r[i]);
        }
        return n;
    }
    // Both coefficients vanish at J: the extrema are J and the angle where
    // the path direction is horizontal in the tool frame.
    if (winkel_zwischen(std::atan2(y, -G), theta * l0, theta * l1, w))
    {
        const double J2 = w / theta;
        if (std::fabs(J - J2) <= 1e-8)
            return 0;
        if (l0 < J && J < J2)
            einfuegen(J);
        einfuegen(J2);
        if (J2 < J && J < l1)
            einfuegen(J);
        return n;
    }
    if (l0 < J && J < l1)
        einfuegen(J);
    return n;
}
} // namespace

int Bewegung::hoehen_extrema(const double* P, double l0, double l1, double* lambdas, double* hoehen) const
{
    const Hoehe Z(*this, P);
    lambdas[0] = l0;
    lambdas[1] = l1;
    hoehen[0] = Z(l0);
    hoehen[1] = Z(l1);
    if (m_winkel == 0)
        return 1;
    constexpr int kPlatz = 3;
    double ext[kPlatz];
    int n = innere_extrema(Z, l0, l1, ext, kPlatz);
    if (n > kPlatz)
    {
        std::fprintf(stderr, "KANN ICH MIR EIGENTLICH NICHT VORSTELLEN!!!!\n");
        n = kPlatz;
    }
    for (int i = 0; i < n; ++i)
    {
        lambdas[i + 1] = ext[i];
        hoehen[i + 1] = Z(ext[i]);
    }
    lambdas[n + 1] = l1;
    hoehen[n + 1] = Z(l1);
    return n + 1;
}

namespace
{
// Where a height lies against the band [zu, zo] (1e-9 either side).
enum Klasse
{
    Unterhalb,
    AmBoden,
    Innerhalb,
    AmDeckel,
    Oberhalb
};

Klasse klasse(double z, double zu, double zo)
{
    const double e = 1e-9;
    if (z < zu - e)
        return Unterhalb;
    if (z <= zu + e)
        return AmBoden;
    if (z < zo - e)
        return Innerhalb;
    if (z <= zo + e)
        return AmDeckel;
    return Oberhalb;
}

// What a monotone piece does to the walk: where an interval opens and closes
// (at the piece's start, or where the height crosses zu or zo), and the next
// state. States: 0 below, 1 bottom reached from outside, 2 bottom reached
// from inside, 3 inside, 4 top reached from inside, 5 top reached from
// outside, 6 above.
enum Ort
{
    Nicht,
    Start,
    KreuztUnten,
    KreuztOben
};

struct Schritt
{
    Ort oeffnen;
    bool oeffnen_oben; // the height written is zo, else zu
    Ort schliessen;
    bool schliessen_oben;
    int naechster;
};

constexpr Schritt kTabelle[7][5] = {
    {{Nicht, false, Nicht, false, 0},
     {Nicht, false, Nicht, false, 1},
     {KreuztUnten, false, Nicht, false, 3},
     {KreuztUnten, false, Nicht, false, 4},
     {KreuztUnten, false, KreuztOben, true, 6}},
    {{Nicht, false, Nicht, false, 0},
     {Start, false, Nicht, false, 2},
     {Start, false, Nicht, false, 3},
     {Start, false, Nicht, false, 4},
     {Start, false, KreuztOben, true, 6}},
    {{Nicht, false, Start, false, 0},
     {Nicht, false, Nicht, false, 2},
     {Nicht, false, Nicht, false, 3},
     {Nicht, false, Nicht, false, 4},
     {Nicht, false, KreuztOben, true, 6}},
    {{Nicht, false, KreuztUnten, false, 0},
     {Nicht, false, Nicht, false, 2},
     {Nicht, false, Nicht, false, 3},
     {Nicht, false, Nicht, false, 4},
     {Nicht, false, KreuztOben, true, 6}},
    {{Nicht, false, KreuztUnten, false, 0},
     {Nicht, false, Nicht, false, 2},
     {Nicht, false, Nicht, false, 3},
     {Nicht, false, Nicht, false, 4},
     {Nicht, false, Start, true, 6}},
    {{Start, true, KreuztUnten, false, 0},
     {Start, true, Nicht, false, 2},
     {Start, true, Nicht, false, 3},
     {Start, true, Nicht, false, 4},
     {Nicht, false, Nicht, false, 6}},
    {{KreuztOben, true, KreuztUnten, false, 0},
     {KreuztOben, true, Nicht, false, 2},
     {KreuztOben, true, Nicht, false, 3},
     {Nicht, false, Nicht, false, 5},
     {Nicht, false, Nicht, false, 6}},
};
} // namespace

int Bewegung::hoehen_intervalle(const double* P, double l0, double l1, double zu, double zo, int kapazitaet,
                                double* ein, double* ein_z, double* aus, double* aus_z) const
{
    double lambdas[5], hoehen[5];
    const int n = hoehen_extrema(P, l0, l1, lambdas, hoehen);
    const Hoehe Z(*this, P);
    intern::IntervallListe liste(kapazitaet, ein, aus, ein_z, aus_z);

    int zustand = 0;
    switch (klasse(hoehen[0], zu, zo))
    {
    case Unterhalb:
        zustand = 0;
        break;
    case AmBoden:
        zustand = 1;
        break;
    case Innerhalb:
        zustand = 3;
        if (!liste.oeffnen(l0, hoehen[0]))
            return liste.voll();
        break;
    case AmDeckel:
        zustand = 5;
        break;
    case Oberhalb:
        zustand = 6;
        break;
    }
    for (int j = 0; j < n; ++j)
    {
        const double a = lambdas[j], za = hoehen[j];
        const double c = lambdas[j + 1], zc = hoehen[j + 1];
        const Schritt& s = kTabelle[zustand][klasse(zc, zu, zo)];
        auto ort = [&](Ort o)
        {
            if (o == Start)
                return a;
            return Z.erreichen(a, za, c, zc, o == KreuztOben ? zo : zu);
        };
        if (s.oeffnen != Nicht && !liste.oeffnen(ort(s.oeffnen), s.oeffnen_oben ? zo : zu))
            return liste.voll();
        if (s.schliessen != Nicht)
            liste.schliessen(ort(s.schliessen), s.schliessen_oben ? zo : zu);
        zustand = s.naechster;
    }
    if (zustand == 2 || zustand == 3 || zustand == 4)
        liste.schliessen(l1, hoehen[n]);
    return liste.anzahl();
}
} // namespace prof
