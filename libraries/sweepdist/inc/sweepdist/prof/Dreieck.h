#pragma once
// The triangle simplex. The constructor precomputes its plane (unit normal
// `normale`, offset `ebenen_abstand`: dot(n, X) + d = 0; seen from n the
// vertices run counter-clockwise) and the lines of its edges inside that
// plane (inward unit normals `kantennormale`, offsets `kantenabstand`); edge
// j runs from vertex j to vertex j + 1. A point of the plane lies in the
// closed triangle when every edge test value dot(m_j, X) + o_j exceeds
// -1e-9. Collinear or repeated vertices throw prof::DreiecksFehler.
//
// The distance walks the features: the vertices from `start_ecke`, the
// edges from `start_kante`, then the face; both indices are left at the
// feature that answered, so the next query in a neighbouring pose usually
// answers with its first test. No query allocates.
#include "sweepdist/prof/Simplex.h"

namespace prof
{
struct Extremum;

class Dreieck : public Simplex
{
public:
    Dreieck(const double* V0, const double* V1, const double* V2);

    double abstand(const Lage& lage, const Werkzeug& werkzeug, double* dir) override;
    double tippunkt(const Lage& lage, Werkzeug& werkzeug, double* tp) override;
    double abstand_zu_punkt(const double* P) const override;
    // The caller sets t[0], t[1] to the window of translations it cares
    // about; a direction crossing the plane (|dot(D, n)| >= 1e-8) reads it.
    // prof::TranslationsFehler when the sweep meets an impossible case.
    int schnitt_translation(const Lage& lage, Werkzeug& werkzeug, const double* D, double* t) override;
    // All vertex heights below the part's bottom, or all above its top,
    // throw prof::HohlWerkzeugTeilFehler.
    int innerhalb_teil(const HohlWerkzeugTeil& teil, const Motion& motion, double lambda) override;
    // A capacity below 1 throws prof::HohlWerkzeugTeilFehler before anything
    // is written; a full list returns -kapazitaet with every stored interval
    // closed. Impossible configurations throw it as well.
    int kontakt_intervalle(const HohlWerkzeugTeil& aussen, const HohlWerkzeugTeil& innen,
                           const Motion& motion, int kapazitaet, double* ein, double* aus, double lambda0,
                           double lambda1) override;

    // Whether an extreme set of a tool, moved into the triangle's plane,
    // touches the closed triangle.
    bool beruehrt_extremum(const Extremum& ext) const;
    double kantentest(int j, const double* X) const
    {
        return kantennormale[j][0] * X[0] + kantennormale[j][1] * X[1] + kantennormale[j][2] * X[2] +
               kantenabstand[j];
    }

    double ecke[3][3];
    double kantenvektor[3][3];
    double kantenlaenge[3];
    double normale[3];
    double ebenen_abstand;
    double kantennormale[3][3];
    double kantenabstand[3];
    int start_ecke;
    int start_kante;
};

// Signed distance; dir (world) written only when it is > 0, else zero.
// start_ecke and start_kante are the indices the search begins with, updated.
double dreieck_abstand(const Lage& lage, const Werkzeug& werkzeug, const Dreieck& dreieck, double* dir,
                       int& start_ecke, int& start_kante);
// The same distance; tp the tool's touch point in world coordinates.
double dreieck_tippunkt(const Lage& lage, Werkzeug& werkzeug, const Dreieck& dreieck, double* tp,
                        int& start_ecke, int& start_kante);

// The translations t of the tool along D (tool frame, like the triangle)
// for which the tool meets the triangle: 0, or 2 with the first and last in
// t. translation_in_ebene takes D in the triangle's plane; it makes at most
// one schnitt_ebene, three schnitt_gerade, twelve seite and two
// lambda_ein_aus calls. translation_durch_ebene takes D across the plane and
// reads t as the window first: a window that ends before the tool reaches
// the plane, or begins after it has left, gives 0. Both write t only when
// they return 2 and throw prof::TranslationsFehler on a contradiction.
int translation_in_ebene(const Dreieck& dreieck, const Werkzeug& werkzeug, const double* D, double* t);
int translation_durch_ebene(const Dreieck& dreieck, const Werkzeug& werkzeug, const double* D, double* t);
} // namespace prof
