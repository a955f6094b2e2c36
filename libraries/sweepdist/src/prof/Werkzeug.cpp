/*
 * Supplies two pieces of arithmetic for the tools: a test whether a contact direction fits its
 * bounding normals, and the step that turns two candidate contact points into the entry and exit
 * of a moving edge. Neither keeps state between calls, and the second reports failure by throwing
 * WerkzeugFehler.
 */
#include "sweepdist/prof/Werkzeug.h"

#include "KantenKontakt.h"
#include "sweepdist/prof/Fehler.h"
#include "sweepdist/prof/Kante.h"
#include "sweepdist/prof/Vektor.h"

#include <cstdio>
#include <utility>

namespace prof
{
Werkzeug::~Werkzeug() = default;

namespace
{
// Products within toleranz of zero give 0, so rounding cannot push a perpendicular direction to
// one side.
int werkzeug_zeichen(const double* dir, const double* n, double toleranz)
{
    const double v = skalarprodukt(dir, n);
    if (v > toleranz)
        return 1;
    if (v < -toleranz)
        return -1;
    return 0;
}
} // namespace

bool richtung_im_bereich(const double* dir, const double* na, int* sa, const double* nb, int* sb,
                         double toleranz)
{
    if (na)
        *sa = werkzeug_zeichen(dir, na, toleranz);
    if (nb)
        *sb = werkzeug_zeichen(dir, nb, toleranz);
    // A sign of 0 passes, so a direction on a bounding plane belongs to the region. The signs are
    // written even when the answer is false.
    if (na && nb)
        return *sa <= 0 && *sb >= 0;
    if (na)
        return *sa != 1;
    if (nb)
        return *sb != -1;
    return true;
}

namespace intern
{
void ein_aus_setzen(const Kante& kante, const double* D, const double* e, double f, const double* Q1_in,
                    const double* Q2_in, double w_ein, double w_aus, double& t_ein, int skip_ein,
                    double& lambda_ein, double& t_aus, int skip_aus, double& lambda_aus)
{
    const double c = skalarprodukt(e, D);
    if (c == 0)
        throw WerkzeugFehler();
    const double* Q1 = Q1_in;
    const double* Q2 = Q2_in;
    // Solves (Q + t*D)·e + f = 0 for t; with Q·e = 1, f = 1 and c = -2, t is 1.
    double t1 = -(skalarprodukt(Q1, e) + f) / c;
    double t2 = -(skalarprodukt(Q2, e) + f) / c;
    // The smaller t is the entry. Each slack moves with its point, while the skips and outputs
    // stay bound to entry and exit.
    if (t1 > t2)
    {
        std::swap(t1, t2);
        std::swap(Q1, Q2);
        std::swap(w_ein, w_aus);
    }
    struct Seite
    {
        int skip;
        const double* Q;
        double t;
        double w;
        double& lambda;
        double& t_out;
        const char* meldung;
    };
    const Seite seiten[2] = {{skip_ein, Q1, t1, w_ein, lambda_ein, t_ein, "lambda_ein passt nicht: %.10f\n"},
                             {skip_aus, Q2, t2, w_aus, lambda_aus, t_aus, "lambda_aus passt nicht: %.10f\n"}};
    for (const Seite& s : seiten)
    {
        if (s.skip != 0)
            continue;
        double X[3];
        linearkombination(1, s.Q, s.t, D, X);
        s.lambda = kanten_parameter(kante, X);
        // The slack w widens the range 0..1: w = 0.5 accepts -0.5 to 1.5. lambda is already stored
        // when this throws, t is not.
        if (s.lambda < -s.w - 1e-9 || s.lambda > 1 + s.w + 1e-9)
        {
            std::fprintf(stderr, s.meldung, s.lambda);
            throw WerkzeugFehler();
        }
        s.t_out = s.t;
    }
}
} // namespace intern
} // namespace prof
