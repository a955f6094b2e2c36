// The per-nail search of the iterative cylinder intersector: domain, samples,
// root searches for the extreme parameters, the fixed check.
#include "SolidIntersection/Intersectors/qnvIterative5xCylinderIntersector.h"

#include <qnArdevalCore/diagnostics/qnvEngineLog.h>

#include <algorithm>
#include <cmath>

namespace Ardeval
{
namespace Iterative5x
{
using Cyl = qnvIterative5xCylinderIntersector;
using Sample = Cyl::ParameterSample;

// Searches one nail along world axis D for the move parameters t where the chord through the
// moving cylinder starts lowest and ends highest. In the tool frame, a nail point at s is x =
// alpha + s*uD, y = beta + s*nD, z = gamma + s*aD, and the samples carry these terms. Samples,
// frames and domain values live in the intersector, so two searches can't use one intersector at
// the same time.
template <int D> struct CylinderNailSearch
{
    Cyl& c;
    // Parameters found beside tMin and tMax: the other regimes' extremes.
    double found[12] = {};
    int foundCount = 0;

    // The domain's roots in order, and whether the shell is reached after each.
    double roots[4] = {};
    // True where the domain value goes from negative to positive, so that contact begins at that
    // root.
    bool rising[4] = {};
    int rootCount = 0;
    double pieces[3][2] = {};
    int pieceCount = 0;
    // The pair of samples (its first index) whose change-over the type table solved, per end.
    mutable std::size_t solvedPair[2] = {std::size_t(-1), std::size_t(-1)};

    // Drops anything beyond the array. Five samples form four neighbouring pairs, so the two ends
    // offer at most eight parameters per stretch.
    void Offer(double t)
    {
        if (foundCount < 12)
            found[foundCount++] = t;
    }

    enum class Kind
    {
        minimum,
        maximum
    };

    // Computes a sample's terms and both shell roots from x*x + y*y = R2, written as A*s*s + 2*g*s
    // + f = 0. Example: uD = 1, nD = 0, alpha = -10, beta = 3, R2 = 25 give A = 1, g = -10, f = 84
    // and root 4, so the nail enters at 6 and leaves at 14.
    void Fill(Sample& s, const AxisFrame& f) const
    {
        s.t = f.t;
        for (int k = 0; k < 3; ++k)
        {
            s.u[k] = f.u[k];
            s.a[k] = f.a[k];
        }
        double rel[3];
        for (int k = 0; k < 3; ++k)
            rel[k] = c.m_w[k] - f.t * c.m_m[k];
        s.alpha = s.u[0] * rel[0] + s.u[1] * rel[1] + s.u[2] * rel[2];
        s.beta = c.m_wn + f.t * c.m_dn;
        s.gamma = s.a[0] * rel[0] + s.a[1] * rel[1] + s.a[2] * rel[2];
        const double uD = s.u[D], nD = c.m_n[D];
        s.A = uD * uD + nD * nD;
        s.g = s.alpha * uD + s.beta * nD;
        s.f = s.alpha * s.alpha + s.beta * s.beta - c.m_R2;
        const double disc = s.g * s.g - s.A * s.f;
        s.root = disc < 0.0 ? 1e-10 : std::sqrt(disc);
        if (s.A == 0.0)
        {
            // Parallel to the axis: only the caps can be met.
            const double aD = s.a[D];
            // With uD and nD both zero, the unit axis lies along the nail, so aD is 1 or -1 and
            // can be divided by.
            const double sb = (c.m_zBottom - s.gamma) / aD, st = (c.m_zTop - s.gamma) / aD;
            if (s.f <= 0.0)
            {
                // The nail crosses the bottom first when the tool axis points along it, and the
                // top first when it points against it.
                const bool up = aD > 0.0;
                s.sEntry = up ? sb : st;
                s.sExit = up ? st : sb;
                s.entryType = up ? Cyl::BOTTOM_CAP : Cyl::TOP_CAP;
                s.exitType = up ? Cyl::TOP_CAP : Cyl::BOTTOM_CAP;
            }
            else
            {
                // The nail runs beside the cylinder. NO_SHELL matches no case of the type table,
                // so such samples give no stationary search.
                s.sEntry = s.sExit = 0.0;
                s.entryType = s.exitType = Cyl::NO_SHELL;
            }
            return;
        }
        s.sEntry = (-s.g - s.root) / s.A;
        s.sExit = (s.root - s.g) / s.A;
        s.entryType = Classify(s, s.sEntry);
        s.exitType = Classify(s, s.sExit);
    }

    // Places a shell root against the slab between the caps. A root exactly at cap height still
    // counts as SHELL.
    std::int32_t Classify(const Sample& s, double at) const
    {
        const double z = s.a[D] * at + s.gamma;
        if (z < c.m_zBottom)
            return Cyl::BELOW;
        if (z > c.m_zTop)
            return Cyl::ABOVE;
        return Cyl::SHELL;
    }

    void SampleAt(double t, Sample& s) const
    {
        AxisFrame f;
        c.FrameAt(t, f);
        Fill(s, f);
    }

    // Replaces a shell root beyond a cap by the point where the nail crosses that cap's plane, if
    // it lies on the disc. Example: zBottom = 0, gamma = -2 and aD = 0.5 put the crossing at s =
    // 4. Off the disc, the type stays ABOVE or BELOW.
    void ResolveCapHit(const Sample& s, std::int32_t& type, double& at) const
    {
        if (type != Cyl::BELOW && type != Cyl::ABOVE)
            return;
        const double h = type == Cyl::BELOW ? c.m_zBottom : c.m_zTop;
        const double sc = (h - s.gamma) / s.a[D];
        const double x = s.alpha + sc * s.u[D], y = s.beta + sc * c.m_n[D];
        if (y * y + x * x <= c.m_R2)
        {
            type = type == Cyl::BELOW ? Cyl::BOTTOM_CAP : Cyl::TOP_CAP;
            at = sc;
        }
    }

    void Evaluate(Sample& s) const
    {
        // Equal types need no work: two BELOW or two ABOVE roots mean that the chord misses the
        // slab. The test also protects the division by aD, because a nail with aD = 0 has the same
        // z at both roots and therefore equal types.
        if (s.entryType != s.exitType)
        {
            ResolveCapHit(s, s.entryType, s.sEntry);
            ResolveCapHit(s, s.exitType, s.sExit);
        }
    }

    // The discriminant g*g - A*f in the shorter form A*R2 - q*q, non-negative where the nail's
    // line meets the infinite shell. With the numbers used at Fill, q = 3 and 25 - 9 = 16, the
    // square of root 4.
    double DomainAt(const AxisFrame& f) const
    {
        double rel[3];
        for (int k = 0; k < 3; ++k)
            rel[k] = c.m_w[k] - f.t * c.m_m[k];
        const double alpha = f.u[0] * rel[0] + f.u[1] * rel[1] + f.u[2] * rel[2];
        const double beta = c.m_wn + f.t * c.m_dn;
        const double uD = f.u[D], nD = c.m_n[D];
        const double q = uD * beta - nD * alpha;
        return c.m_R2 * (uD * uD + nD * nD) - q * q;
    }

    double DomainAt(double t) const
    {
        AxisFrame f;
        c.FrameAt(t, f);
        return DomainAt(f);
    }

    // The stretches inside [t0, t1] where the nail meets the infinite shell,
    // split at the domain's inner roots; false when that leaves [t0, t1] whole.
    bool SplitDomain(double t0, double t1)
    {
        pieceCount = 0;
        if (rootCount < 3)
            return false;
        // A start of -1 means out of contact, which works because parameters are never negative.
        // Example: roots 0.1 rising, 0.3 falling, 0.6 rising and 0.9 falling give the pieces [0.1,
        // 0.3] and [0.6, 0.9].
        double start = c.m_domain[0] >= 0.0 ? 0.0 : -1.0;
        for (int k = 0; k < rootCount; ++k)
        {
            if (rising[k])
                start = roots[k];
            else if (start >= 0.0)
            {
                AddPiece(std::max(start, t0), std::min(roots[k], t1));
                start = -1.0;
            }
        }
        if (start >= 0.0)
            AddPiece(std::max(start, t0), t1);
        return pieceCount > 1 || (pieceCount == 1 && (pieces[0][0] != t0 || pieces[0][1] != t1));
    }

    void AddPiece(double lo, double hi)
    {
        // Clipping to [t0, t1] can leave an empty or reversed piece, which is dropped here.
        if (hi > lo)
        {
            pieces[pieceCount][0] = lo;
            pieces[pieceCount][1] = hi;
            ++pieceCount;
        }
    }

    // Evaluates the domain at the five stored frames and solves a root in each gap where the sign
    // changes. False means that no frame is in contact and no sign change was seen; Intersect then
    // gives up on the nail.
    bool GetDomain(double& t0, double& t1)
    {
        rootCount = 0;
        for (int k = 0; k < 5; ++k)
            c.m_domain[k] = DomainAt(c.m_frames[k]);
        // A value of exactly zero, a nail that just touches, counts as contact.
        bool started = c.m_domain[0] >= 0.0, ended = false;
        t0 = 0.0;
        t1 = 1.0;
        const auto fn = [this](double t) { return DomainAt(t); };
        for (int k = 0; k < 4; ++k)
        {
            if (c.m_domain[k] * c.m_domain[k + 1] < 0.0)
            {
                const double r =
                    FindRoot(fn, c.m_frames[k].t, c.m_domain[k], c.m_frames[k + 1].t, c.m_domain[k + 1]);
                roots[rootCount] = r;
                rising[rootCount++] = c.m_domain[k] < 0.0;
                // The first root met out of contact sets t0, and each later one overwrites t1.
                // Roots 0.1, 0.3, 0.6 and 0.9 thus give [0.1, 0.9], and SplitDomain takes out the
                // gap in between.
                if (started)
                {
                    t1 = r;
                    ended = true;
                }
                else
                {
                    t0 = r;
                    started = true;
                }
            }
        }
        if (started && !ended)
            t1 = 1.0;
        return started;
    }

    // Refills the samples with five evenly spaced parameters: [0.2, 0.6] gives 0.2, 0.3, 0.4, 0.5
    // and 0.6. Whatever the samples held before is lost.
    void SampleDomain(double t0, double t1)
    {
        c.m_samples.resize(5);
        for (int k = 0; k < 5; ++k)
        {
            // A domain covering the whole move reuses the stored frames and saves computing them
            // again for each nail.
            if (t0 == 0.0 && t1 == 1.0)
                Fill(c.m_samples[k], c.m_frames[k]);
            else
                SampleAt(t0 + k * 0.25 * (t1 - t0), c.m_samples[k]);
            Evaluate(c.m_samples[k]);
        }
    }

    static bool Outside(std::int32_t type) { return type == Cyl::ABOVE || type == Cyl::BELOW; }

    // Adds one sample midway in the first gap where the entry type changes, in the hope of landing
    // between the caps. It halves once only; if the new sample is outside too, the trims report
    // failure.
    void InsertBisectionSample()
    {
        auto& v = c.m_samples;
        for (std::size_t k = 0; k + 1 < v.size(); ++k)
            if (v[k].entryType != v[k + 1].entryType)
            {
                Sample s;
                SampleAt(0.5 * (v[k].t + v[k + 1].t), s);
                Evaluate(s);
                v.insert(v.begin() + std::ptrdiff_t(k + 1), s);
                return;
            }
    }

    // The pure shell root from the stored terms.
    static double ShellRoot(const Sample& s, bool entry)
    {
        // Built from g, root and A because Evaluate may have moved sEntry and sExit onto a cap.
        // The replacement for A = 0 avoids a division by zero.
        const double A = s.A == 0.0 ? 1e-10 : s.A;
        return entry ? (-s.g - s.root) / A : (s.root - s.g) / A;
    }

    // Signed height of a shell root over the cap plane h; it is zero where the root lies on the
    // cap's rim.
    double CapZDistAtShell(const Sample& s, double h, bool entry) const
    {
        return s.a[D] * ShellRoot(s, entry) + s.gamma - h;
    }

    // Squared distance from the axis to the nail's crossing of plane h, minus R2: negative on the
    // disc, zero on the rim.
    double CapIntersectionDistPow2(const Sample& s, double h) const
    {
        const double aD = s.a[D] == 0.0 ? 1e-10 : s.a[D];
        const double sh = (h - s.gamma) / aD;
        const double y = s.beta + sh * c.m_n[D], x = s.alpha + sh * s.u[D];
        return y * y + x * x - c.m_R2;
    }

    // Moves the outside sample o to where the nail starts touching through the cap.
    void MoveSampleToChangeOver(Sample& o, const Sample& in, bool topCap)
    {
        // Three equations can describe the first touch. A nail square to the axis has one z,
        // gamma, which has to reach the cap. If the inside sample meets the shell and the cap
        // crossing passes the rim, the rim equation is solved. Otherwise the shell root nearest
        // the cap has to reach the cap's height.
        const double h = topCap ? c.m_zTop : c.m_zBottom;
        const std::int32_t cap = topCap ? Cyl::TOP_CAP : Cyl::BOTTOM_CAP;
        std::int32_t forcedEntry = in.entryType, forcedExit = in.exitType;
        double t = 0.0;
        if (o.a[D] == 0.0 && in.a[D] == 0.0)
        {
            QNV_DEBUG_LINE(L"Get change over by getCapBaseDistInZ");
            t = FindRoot(
                [&](double x)
                {
                    Sample s;
                    SampleAt(x, s);
                    return h - s.gamma;
                },
                o.t, h - o.gamma, in.t, h - in.gamma);
        }
        else
        {
            bool done = false;
            if (in.entryType == Cyl::SHELL || in.exitType == Cyl::SHELL)
            {
                // FindRoot is given a bracket, so this equation is used only if its values at the
                // two samples don't share a sign.
                const double vo = CapIntersectionDistPow2(o, h), vi = CapIntersectionDistPow2(in, h);
                if (vo * vi <= 0.0)
                {
                    QNV_DEBUG_LINE(L"Get change over by getCapIntersectionDistPow2");
                    t = FindRoot(
                        [&](double x)
                        {
                            Sample s;
                            SampleAt(x, s);
                            return CapIntersectionDistPow2(s, h);
                        },
                        o.t, vo, in.t, vi);
                    done = true;
                }
            }
            if (!done)
            {
                QNV_DEBUG_LINE(L"Get change over by getCapZDistAtShell");
                const bool up = o.a[D] > 0.0;
                // Bottom cap: rising axis meets it with the exit root; top cap: with the entry root.
                const bool entryRoot = topCap ? up : !up;
                // At the first touch, the end facing the slab is still a shell root and the other
                // one lies on the cap. A nail that rises in z from under the bottom touches with
                // its exit, so entry becomes the cap and exit SHELL; at the top it is the reverse.
                if (topCap)
                {
                    forcedEntry = up ? Cyl::SHELL : cap;
                    forcedExit = up ? cap : Cyl::SHELL;
                }
                else
                {
                    forcedEntry = up ? cap : Cyl::SHELL;
                    forcedExit = up ? Cyl::SHELL : cap;
                }
                t = FindRoot(
                    [&](double x)
                    {
                        Sample s;
                        SampleAt(x, s);
                        return CapZDistAtShell(s, h, entryRoot);
                    },
                    o.t, CapZDistAtShell(o, h, entryRoot), in.t, CapZDistAtShell(in, h, entryRoot));
            }
        }
        // Refills o without Evaluate. The point lies on a cap's rim, where rounding decides what
        // Classify returns, so the types are forced below.
        SampleAt(t, o);
        // A nail square to the axis runs within the cap plane here, so both ends are shell roots,
        // and aD can't be divided by.
        if (o.a[D] == 0.0)
        {
            o.entryType = o.exitType = Cyl::SHELL;
            return;
        }
        if (o.A == 0.0)
            return;
        // The contact is a single point at the change-over. An end whose type has to be corrected
        // therefore takes the s of the reference end, rebuilt from its height.
        const double zRef = o.a[D] * (forcedEntry == Cyl::SHELL ? o.sEntry : o.sExit) + o.gamma;
        if (o.entryType != forcedEntry)
        {
            o.sEntry = (zRef - o.gamma) / o.a[D];
            o.entryType = forcedEntry;
        }
        if (o.exitType != forcedExit)
        {
            o.sExit = (zRef - o.gamma) / o.a[D];
            o.exitType = forcedExit;
        }
    }

    // False when no sample is inside to pair with.
    bool TrimLeadingOutside()
    {
        // Testing the entry type is enough: when the two types differ, Evaluate moves the outside
        // ends onto the caps, so a sample left outside is outside at both ends.
        auto& v = c.m_samples;
        std::size_t k = 0;
        while (k < v.size() && Outside(v[k].entryType))
            ++k;
        if (k == v.size())
            return false;
        if (k == 0)
            return true;
        // The outside sample next to the contact becomes its starting point and the ones before it
        // go. With ABOVE, ABOVE, SHELL, sample 1 moves to the change-over and sample 0 is erased,
        // which leaves at least two samples for the pairwise searches.
        MoveSampleToChangeOver(v[k - 1], v[k], v[k - 1].entryType == Cyl::ABOVE);
        if (k >= 2)
            v.erase(v.begin(), v.begin() + std::ptrdiff_t(k - 1));
        return true;
    }

    // Mirror of the leading trim: the first outside sample after the last contact moves to the
    // change-over and the rest are erased. Outside samples between two contacts stay, and their
    // type then sends the table to its default.
    bool TrimTrailingOutside()
    {
        auto& v = c.m_samples;
        std::size_t k = v.size();
        while (k > 0 && Outside(v[k - 1].entryType))
            --k;
        if (k == 0)
            return false;
        --k;
        if (k + 1 == v.size())
            return true;
        MoveSampleToChangeOver(v[k + 1], v[k], v[k + 1].entryType == Cyl::ABOVE);
        v.erase(v.begin() + std::ptrdiff_t(k + 2), v.end());
        return true;
    }

    static std::int32_t TypeOf(const Sample& s, Kind kind)
    {
        return kind == Kind::minimum ? s.entryType : s.exitType;
    }

    // Derivative of the entry (or exit) shell root along t.
    double ShellRootSlope(const Sample& s, bool entry) const
    {
        // K is the turning rate of the frame: u changes by -K*a and a by K*u along t, while n
        // stays fixed. The terms ending in D are the t-derivatives of Fill's terms, and the last
        // line is the quotient rule on (-g -+ root) / A.
        const double K = c.m_K;
        const double uD = s.u[D], aD = s.a[D], nD = c.m_n[D];
        const double Ad = -2.0 * K * uD * aD;
        const double alphaD = (c.m_d[0] * s.u[0] + c.m_d[1] * s.u[1] + c.m_d[2] * s.u[2]) - K * s.gamma;
        const double betaD = c.m_dn;
        const double gD = alphaD * uD + betaD * nD - K * s.alpha * aD;
        const double fD = 2.0 * (s.alpha * alphaD + s.beta * betaD);
        // At a tangent the root is zero and its slope unbounded; the small values keep the result
        // finite and usable for its sign.
        const double A = s.A == 0.0 ? 1e-10 : s.A;
        const double root = s.root == 0.0 ? 1e-10 : s.root;
        const double rootD = (2.0 * s.g * gD - Ad * s.f - A * fD) / (2.0 * root);
        const double num = entry ? (-gD - rootD) : (rootD - gD);
        const double val = entry ? (-s.g - s.root) : (s.root - s.g);
        return (num * A - val * Ad) / (A * A);
    }

    // Derivative of s = (h - gamma) / aD, where the nail crosses cap plane h. It divides by aD, so
    // it is meant for samples with a cap type, whose nail isn't square to the axis.
    double CapSlope(const Sample& s, double h) const
    {
        const double K = c.m_K;
        const double aD = s.a[D];
        const double gammaD = (c.m_d[0] * s.a[0] + c.m_d[1] * s.a[1] + c.m_d[2] * s.a[2]) + K * s.alpha;
        return -gammaD / aD - (h - s.gamma) * K * s.u[D] / (aD * aD);
    }

    // Finds where the given slope vanishes within the samples. The sign change is accepted in
    // either direction, so the result may be the opposite extreme; the fixed check and Polish in
    // Intersect make up for that.
    template <typename Slope> double Stationary(Kind kind, const Slope& slope) const
    {
        const auto& v = c.m_samples;
        const std::size_t n = v.size();
        const double dFirst = slope(v[0]), dLast = slope(v[n - 1]);
        const auto fn = [&](double t)
        {
            Sample s;
            SampleAt(t, s);
            return slope(s);
        };
        // Without a sign change between the ends, the extreme is taken at one of them: a rising
        // entry is lowest at the first sample, a falling one at the last. The negated test also
        // sends a NaN slope this way instead of into FindRoot.
        if (!(dFirst * dLast < 0.0))
        {
            if (kind == Kind::minimum)
                return dFirst >= 0.0 ? v[0].t : v[n - 1].t;
            return dFirst <= 0.0 ? v[0].t : v[n - 1].t;
        }
        double prev = dFirst;
        for (std::size_t k = 1; k + 1 < n; ++k)
        {
            const double dk = slope(v[k]);
            if (prev * dk < 0.0)
                return FindRoot(fn, v[k - 1].t, prev, v[k].t, dk);
            prev = dk;
        }
        return FindRoot(fn, v[n - 2].t, prev, v[n - 1].t, dLast);
    }

    // The change-over between the shell sample j and its cap-typed neighbour nb.
    double ChangeOverBetween(Kind kind, std::size_t j, std::size_t nb, bool topCap) const
    {
        // Solves for the t at which this end passes from shell to cap. The entry root serves the
        // minimum and the exit root the maximum; a nail square to the axis uses gamma, its only
        // height.
        const auto& v = c.m_samples;
        const double h = topCap ? c.m_zTop : c.m_zBottom;
        if (v[j].a[D] == 0.0 && v[nb].a[D] == 0.0)
        {
            QNV_DEBUG_LINE(L"Get change over by getCapBaseDistInZ");
            return FindRoot(
                [&](double x)
                {
                    Sample s;
                    SampleAt(x, s);
                    return h - s.gamma;
                },
                v[j].t, h - v[j].gamma, v[nb].t, h - v[nb].gamma);
        }
        QNV_DEBUG_LINE(L"Get change over by getCapZDistAtShell");
        const bool entry = kind == Kind::minimum;
        return FindRoot(
            [&](double x)
            {
                Sample s;
                SampleAt(x, s);
                return CapZDistAtShell(s, h, entry);
            },
            v[j].t, CapZDistAtShell(v[j], h, entry), v[nb].t, CapZDistAtShell(v[nb], h, entry));
    }

    // Called when the samples hold just SHELL and this cap, so a neighbouring pair of the two
    // exists. Later pairs overwrite earlier ones: with SHELL, SHELL, TOP_CAP, SHELL, SHELL, the
    // pair 2-3 wins and solvedPair becomes 2, while OfferEveryRegime still solves the pair 1-2.
    double ChangeOverAtShellAndCap(Kind kind, std::int32_t cap, bool topCap) const
    {
        const auto& v = c.m_samples;
        std::size_t j = 0, nb = 0;
        for (std::size_t k = 0; k < v.size(); ++k)
        {
            if (TypeOf(v[k], kind) != Cyl::SHELL)
                continue;
            if (k > 0 && TypeOf(v[k - 1], kind) == cap)
            {
                j = k;
                nb = k - 1;
            }
            if (k + 1 < v.size() && TypeOf(v[k + 1], kind) == cap)
            {
                j = k;
                nb = k + 1;
            }
        }
        solvedPair[kind == Kind::minimum ? 0 : 1] = std::min(j, nb);
        return ChangeOverBetween(kind, j, nb, topCap);
    }

    static bool IsCap(std::int32_t type) { return type == Cyl::TOP_CAP || type == Cyl::BOTTOM_CAP; }

    // The slope of the end's parameter in its regime at s.
    double RegimeSlope(const Sample& s, Kind kind, std::int32_t type) const
    {
        if (type == Cyl::SHELL)
            return ShellRootSlope(s, kind == Kind::minimum);
        return CapSlope(s, type == Cyl::TOP_CAP ? c.m_zTop : c.m_zBottom);
    }

    // An end that meets the cylinder in more than one way can take its
    // extreme at any change-over or inside any regime, not only at the last
    // change-over: every neighbouring pair of samples offers its own.
    void OfferEveryRegime(Kind kind)
    {
        const auto& v = c.m_samples;
        const std::size_t solved = solvedPair[kind == Kind::minimum ? 0 : 1];
        for (std::size_t k = 0; k + 1 < v.size(); ++k)
        {
            const std::int32_t a = TypeOf(v[k], kind), b = TypeOf(v[k + 1], kind);
            // The table's change-over is already among the parameters.
            if (k == solved && a != b)
                continue;
            // Within one regime, a slope of changing sign marks a stationary point between the
            // samples. Without it, the pair's extreme is expected at one of its samples, and
            // Intersect offers those as well.
            if (a == b && (a == Cyl::SHELL || IsCap(a)))
            {
                const double d0 = RegimeSlope(v[k], kind, a), d1 = RegimeSlope(v[k + 1], kind, a);
                if (d0 * d1 < 0.0)
                    Offer(FindRoot(
                        [&](double t)
                        {
                            Sample s;
                            SampleAt(t, s);
                            return RegimeSlope(s, kind, a);
                        },
                        v[k].t, d0, v[k + 1].t, d1));
            }
            else if (a == Cyl::SHELL && IsCap(b))
                Offer(ChangeOverBetween(kind, k, k + 1, b == Cyl::TOP_CAP));
            else if (IsCap(a) && b == Cyl::SHELL)
                Offer(ChangeOverBetween(kind, k + 1, k, a == Cyl::TOP_CAP));
        }
    }

    // z of the chord end nearer the slab when every sample lies beyond one
    // cap: the lower root above the top, the upper root below the bottom;
    // negative where the nail reaches into the slab.
    double SlabGap(const Sample& s, bool above) const
    {
        // z rises along the nail where a_D > 0: the entry root is the lower one.
        const bool entry = (s.a[D] > 0.0) == above;
        const double z = s.a[D] * ShellRoot(s, entry) + s.gamma;
        return above ? z - c.m_zTop : c.m_zBottom - z;
    }

    // Product rule on z = aD * s + gamma, with the sign turned for the bottom so that a negative
    // slope means approaching the slab on both sides.
    double SlabGapSlope(const Sample& s, bool above) const
    {
        const bool entry = (s.a[D] > 0.0) == above;
        const double K = c.m_K;
        const double gammaD = (c.m_d[0] * s.a[0] + c.m_d[1] * s.a[1] + c.m_d[2] * s.a[2]) + K * s.alpha;
        const double zD = K * s.u[D] * ShellRoot(s, entry) + s.a[D] * ShellRootSlope(s, entry) + gammaD;
        return above ? zD : -zD;
    }

    // All samples beyond one cap: the nail can still dip into the slab
    // between two of them. Narrows the samples to that dip when it does.
    bool NarrowToSlabDip(bool above)
    {
        auto& v = c.m_samples;
        std::size_t best = v.size();
        // A slope going from negative to positive encloses a lowest gap. Among several such pairs,
        // the one whose samples come nearest to the slab is taken.
        for (std::size_t k = 0; k + 1 < v.size(); ++k)
            if (SlabGapSlope(v[k], above) < 0.0 && SlabGapSlope(v[k + 1], above) > 0.0 &&
                (best == v.size() || std::min(SlabGap(v[k], above), SlabGap(v[k + 1], above)) <
                                         std::min(SlabGap(v[best], above), SlabGap(v[best + 1], above))))
                best = k;
        if (best == v.size())
            return false;
        const Sample lo = v[best], hi = v[best + 1];
        const auto gap = [&](double t)
        {
            Sample s;
            SampleAt(t, s);
            return SlabGap(s, above);
        };
        const auto slope = [&](double t)
        {
            Sample s;
            SampleAt(t, s);
            return SlabGapSlope(s, above);
        };
        const double tDip = FindRoot(slope, lo.t, SlabGapSlope(lo, above), hi.t, SlabGapSlope(hi, above));
        Sample dip;
        SampleAt(tDip, dip);
        // The dip has to lie strictly between the samples, be a real chord and reach into the
        // slab. The discriminant is tested because Fill replaces a negative one by a tiny root,
        // which would make a miss look like a chord.
        if (!(tDip > lo.t && tDip < hi.t) || dip.g * dip.g - dip.A * dip.f < 0.0 ||
            !(SlabGap(dip, above) < 0.0))
            return false;
        const double gDip = SlabGap(dip, above);
        // The gap is positive or zero at the samples and negative at the dip, so each side
        // brackets one crossing. A gap of 2, -1, 3 gives one root before the dip and one after it,
        // and the new samples cover the stretch between them.
        const double t0 = FindRoot(gap, lo.t, SlabGap(lo, above), tDip, gDip);
        const double t1 = FindRoot(gap, tDip, gDip, hi.t, SlabGap(hi, above));
        QNV_DEBUG_LINE(L"Dip into the slab " << t0 << L" " << tDip << L" " << t1);
        SampleDomain(t0, t1);
        return true;
    }

    // Unset parameters are 1e308 (minimum) or -1e308 (maximum).
    double SolveCombinedType(Kind kind, std::int32_t T) const
    {
        // The unset values match the ones Intersect tests for, so an end without a result is
        // recognised there.
        const double unset = kind == Kind::minimum ? 1e308 : -1e308;
        double t = unset;
        const wchar_t* name = nullptr;
        // T is the union of the types seen at this end. One type means a stationary search, a cap
        // together with SHELL a change-over. Other mixes, such as both caps, stay unset here and
        // rely on OfferEveryRegime.
        switch (T)
        {
        case Cyl::SHELL:
            name = L"CombinedType: SHELL ";
            QNV_DEBUG_LINE(L"getMinMaxAtShell -> Surf: " << D << L" Rad: "
                                                         << (kind == Kind::minimum ? 0 : 1));
            t = Stationary(kind, [&](const Sample& s) { return ShellRootSlope(s, kind == Kind::minimum); });
            break;
        case Cyl::TOP_CAP:
            name = L"CombinedType: TOP_CAP ";
            t = Stationary(kind, [&](const Sample& s) { return CapSlope(s, c.m_zTop); });
            break;
        case Cyl::TOP_CAP | Cyl::SHELL:
            name = L"CombinedType: TOP_CAP+SHELL ";
            t = ChangeOverAtShellAndCap(kind, Cyl::TOP_CAP, true);
            break;
        case Cyl::BOTTOM_CAP:
            name = L"CombinedType: BOTTOM_CAP ";
            t = Stationary(kind, [&](const Sample& s) { return CapSlope(s, c.m_zBottom); });
            break;
        case Cyl::BOTTOM_CAP | Cyl::SHELL:
            name = L"CombinedType: BOTTOM_CAP+SHELL ";
            t = ChangeOverAtShellAndCap(kind, Cyl::BOTTOM_CAP, false);
            break;
        default:
            return unset;
        }
        QNV_DEBUG_LINE(name << D << L" => " << t);
        return t;
    }

    void Types(std::int32_t& E, std::int32_t& X) const
    {
        E = X = 0;
        for (const Sample& s : c.m_samples)
        {
            E |= s.entryType;
            X |= s.exitType;
        }
    }

    void SolveBoth(double& tMin, double& tMax)
    {
        // The indices refer to the current samples, so a value left from an earlier stretch would
        // hide a pair that still needs solving.
        solvedPair[0] = solvedPair[1] = std::size_t(-1);
        std::int32_t E, X;
        Types(E, X);
        tMin = SolveCombinedType(Kind::minimum, E);
        tMax = SolveCombinedType(Kind::maximum, X);
        // With a single regime, the stationary search already covers all samples; only mixed ends
        // need the extra parameters.
        if (E != Cyl::SHELL && E != Cyl::TOP_CAP && E != Cyl::BOTTOM_CAP)
            OfferEveryRegime(Kind::minimum);
        if (X != Cyl::SHELL && X != Cyl::TOP_CAP && X != Cyl::BOTTOM_CAP)
            OfferEveryRegime(Kind::maximum);
    }

    // Samples the stretch, brings the samples into contact with the slab where needed and solves
    // both ends. On an early return tMin and tMax keep the caller's unset values, and the samples
    // themselves are still offered.
    void FindExtremeParameters(double t0, double t1, double& tMin, double& tMax)
    {
        SampleDomain(t0, t1);
        std::int32_t E, X;
        Types(E, X);
        std::int32_t F = E | X;
        const std::int32_t outside = Cyl::ABOVE | Cyl::BELOW;
        if (F == Cyl::ABOVE || F == Cyl::BELOW)
        {
            QNV_DEBUG_LINE(L"All ABOVE or BELOW " << F);
            if (!NarrowToSlabDip(F == Cyl::ABOVE))
                return;
            Types(E, X);
            F = E | X;
        }
        if ((F & outside) == 0)
        {
            SolveBoth(tMin, tMax);
            return;
        }
        // Some samples lie above and some below, with none between the caps: the contact falls
        // between two neighbours.
        if (F == outside)
        {
            QNV_DEBUG_LINE(L"Need bisection steps...");
            InsertBisectionSample();
        }
        QNV_DEBUG_LINE(L"Need more: " << E << L" : " << X);
        // Without an inside sample there is nothing to pair with: the fixed check decides.
        if (!TrimLeadingOutside() || !TrimTrailingOutside())
            return;
        // The trims changed or removed samples, so the unions are taken again; the old ones would
        // still hold ABOVE or BELOW and miss the table.
        Types(E, X);
        QNV_DEBUG_LINE(L"After: " << E << L" : " << X);
        SolveBoth(tMin, tMax);
    }
};

// Golden-section search of the chord end's extreme within 0.1 of t; 18 rounds
// narrow it to about 3e-5 in t.
template <int D> double Polish(const Cyl& c, double t, bool maximum, double windowLow, double windowHigh)
{
    // Negating the maximum lets one minimum search serve both ends.
    const auto value = [&](double x)
    {
        const double v = c.ChordEndAt<D>(x, maximum);
        return maximum ? -v : v;
    };
    // The window keeps the search inside the current stretch, so it can't pick up the extreme of a
    // separate contact.
    double lo = std::max(windowLow, t - 0.1), hi = std::min(windowHigh, t + 0.1);
    const double ratio = 0.6180339887498949;
    double x1 = hi - ratio * (hi - lo), x2 = lo + ratio * (hi - lo);
    double f1 = value(x1), f2 = value(x2);
    for (int round = 0; round < 18; ++round)
    {
        // Keeps the part around the better point. Because ratio * ratio = 1 - ratio, the surviving
        // inner point already sits where the next round needs it, so a round costs one new
        // evaluation.
        if (f1 <= f2)
        {
            hi = x2;
            x2 = x1;
            f2 = f1;
            x1 = hi - ratio * (hi - lo);
            f1 = value(x1);
        }
        else
        {
            lo = x1;
            x1 = x2;
            f1 = f2;
            x2 = lo + ratio * (hi - lo);
            f2 = value(x2);
        }
    }
    return f1 <= f2 ? x1 : x2;
}

namespace
{
// Copies the parameter and both normals along with the value, as RightSided later rebuilds the
// normal from that t and the local normal. Ties keep the old entry, and a miss at 1e308 never
// replaces anything.
void TakeMin(const Cyl::Extremes& from, Cyl::Extremes& to)
{
    if (!(from.sMin < to.sMin))
        return;
    to.sMin = from.sMin;
    to.tAtMin = from.tAtMin;
    for (int k = 0; k < 3; ++k)
    {
        to.normalMin[k] = from.normalMin[k];
        to.localNormalMin[k] = from.localNormalMin[k];
    }
}

void TakeMax(const Cyl::Extremes& from, Cyl::Extremes& to)
{
    if (!(from.sMax > to.sMax))
        return;
    to.sMax = from.sMax;
    to.tAtMax = from.tAtMax;
    for (int k = 0; k < 3; ++k)
    {
        to.normalMax[k] = from.normalMax[k];
        to.localNormalMax[k] = from.localNormalMax[k];
    }
}

// The stock refuses an end whose normal points the wrong way along the nail,
// and would keep material the move sweeps. The moving-normal correction can
// turn a cap normal there at a grazing contact; the frozen normal cannot, as
// the frozen cylinder is convex. Only rounding can leave it on the wrong
// side, and then it is flat along the nail.
void RightSided(const Cyl& c, int D, double t, const double (&local)[3], bool entry, double (&world)[3])
{
    // The normal has to point along the nail at the entry and against it at the exit. The negated
    // tests catch zero and NaN too. A negative t means that no parameter was recorded, so there is
    // nothing to rebuild from.
    const bool wrong = entry ? !(world[D] > 0.0) : !(world[D] < 0.0);
    if (!wrong || t < 0.0)
        return;
    AxisFrame f;
    c.FrameAt(t, f);
    const double(&n)[3] = c.GetPlaneNormal();
    // Turns the frozen normal from the tool frame (u, n, a) into world axes and flips it to point
    // into the cylinder.
    for (int k = 0; k < 3; ++k)
        world[k] = -(local[0] * f.u[k] + local[1] * n[k] + local[2] * f.a[k]);
    if (entry ? world[D] < 0.0 : world[D] > 0.0)
    {
        // Example for D = 2 at an entry: (0.6, 0.8, -1e-17) becomes (0.6, 0.8, 0). The length is
        // restored because a component was removed.
        world[D] = 0.0;
        const double len = std::sqrt(world[0] * world[0] + world[1] * world[1] + world[2] * world[2]);
        if (len == 0.0)
            return;
        for (double& v : world)
            v /= len;
    }
}
} // namespace

// Appends one interval per separate contact of the moving cylinder with the nail through P. The
// root search proposes parameters, eleven fixed positions split the move into contacts, and Polish
// refines the best ends. The caller passes an empty vector, since the result reports whether it
// holds anything.
template <int D> bool Cyl::Intersect(const float (&P)[3], std::vector<NailInterval>& out)
{
    QNV_DEBUG_LINE(L"Intersect[" << P[0] << L"," << P[1] << L"," << P[2] << L"]");
    // The search reads the nail's terms from the intersector's fields, so the point is set before
    // the domain is evaluated.
    SetNailPoint(P);
    CylinderNailSearch<D> search{*this};
    double t0 = 0.0, t1 = 1.0;
    if (!search.GetDomain(t0, t1))
        return false;
    QNV_DEBUG_LINE(L"Domain " << t0 << L" " << t1);
    // The parameters the search offers: its two results, the other regimes'
    // extremes and the samples it ended with (the trims' change-over points
    // and the domain's ends can hold a regime's extreme). A stationary search
    // may step outside the move; such a parameter is not part of it.
    double candidates[64];
    int candidateCount = 0;
    const auto offer = [&](double t)
    {
        // The range test also drops NaN. Three stretches with two results, at most eight further
        // extremes and at most six samples each make 48 parameters, which fit into the 64.
        if (t >= 0.0 && t <= 1.0 && candidateCount < 64)
            candidates[candidateCount++] = t;
    };
    // Where the nail leaves the shell and meets it again inside the domain,
    // each stretch of contact is searched on its own: the samples of the
    // whole domain would straddle the gap.
    const auto searchStretch = [&](double lo, double hi)
    {
        double tMin = 1e308, tMax = -1e308;
        search.foundCount = 0;
        search.FindExtremeParameters(lo, hi, tMin, tMax);
        if (tMin != 1e308)
        {
            QNV_DEBUG_LINE(L"eval testMin " << tMin);
            offer(tMin);
        }
        if (tMax != -1e308)
        {
            QNV_DEBUG_LINE(L"eval testMax " << tMax);
            offer(tMax);
        }
        for (int k = 0; k < search.foundCount; ++k)
            offer(search.found[k]);
        for (const Sample& s : m_samples)
            offer(s.t);
    };
    if (search.SplitDomain(t0, t1))
        for (int k = 0; k < search.pieceCount; ++k)
            searchStretch(search.pieces[k][0], search.pieces[k][1]);
    else
        searchStretch(t0, t1);

    // The fixed check, one frozen cylinder at a time: fixed parameters
    // without a hit split the move into stretches of contact, and each
    // stretch gets its own interval, so that material between two separate
    // contacts stays.
    Extremes fixed[11];
    // Tests the cylinder at t = 0, 0.1 and so on up to 1. An entry still at 1e308 is a miss.
    for (int i = 0; i <= 10; ++i)
        EvaluateAt<D>(i / 10.0, fixed[i]);
    const auto hits = [&](int i) { return fixed[i].sMin != 1e308; };
    // Without any fixed hit the search's parameters alone decide, over the whole move.
    const bool anyFixedHit =
        std::any_of(fixed, fixed + 11, [](const Extremes& e) { return e.sMin != 1e308; });
    int first = 0;
    // Groups neighbouring positions with the same result. Hits at 2, 3, 4 and 8 give two contacts
    // with the windows [0.1, 0.5] and [0.7, 0.9], hence two intervals; the runs of misses are
    // skipped.
    while (first <= 10)
    {
        int last = first;
        const bool contact = hits(first);
        while (last < 10 && hits(last + 1) == contact)
            ++last;
        const double lo = first > 0 ? (first - 1) / 10.0 : 0.0, hi = last < 10 ? (last + 1) / 10.0 : 1.0;
        Extremes ext;
        if (!contact && anyFixedHit)
        {
            first = last + 1;
            continue;
        }
        // The stretch reaches to the misses around it.
        const double wLo = anyFixedHit ? lo : 0.0, wHi = anyFixedHit ? hi : 1.0;
        for (int k = 0; k < candidateCount; ++k)
            if (candidates[k] >= wLo && candidates[k] <= wHi)
                EvaluateAt<D>(candidates[k], ext);
        if (anyFixedHit)
            for (int i = first; i <= last; ++i)
            {
                if (fixed[i].sMin < ext.sMin)
                    QNV_DEBUG_LINE(D << L" bad iterative (min)" << ext.sMin << L" vs. " << fixed[i].sMin
                                     << L" @ " << i / 10.0);
                if (fixed[i].sMax > ext.sMax)
                    QNV_DEBUG_LINE(D << L" bad iterative (max)" << ext.sMax << L" vs. " << fixed[i].sMax
                                     << L" @ " << i / 10.0);
                // The fixed hits compete with the search's parameters, so the interval covers at
                // least what the fixed positions cut.
                TakeMin(fixed[i], ext);
                TakeMax(fixed[i], ext);
            }
        // The search can settle on a stationary point of the wrong regime,
        // or miss a cap stretch between samples: polish each end around its
        // best parameter. Only frozen-cylinder hits are taken, so this never
        // cuts beyond the swept volume.
        if (ext.tAtMin >= 0.0)
            EvaluateAt<D>(Polish<D>(*this, ext.tAtMin, false, wLo, wHi), ext);
        if (ext.tAtMax >= 0.0)
            EvaluateAt<D>(Polish<D>(*this, ext.tAtMax, true, wLo, wHi), ext);
        QNV_DEBUG_LINE(D << L" iterative: " << ext.sMin << L" and " << ext.sMax);
        // Without a fixed hit, the candidates may all have missed. The unset 1e308 must not get
        // through, as it doesn't fit into the floats below.
        if (ext.sMin != 1e308 && ext.sMax != -1e308)
        {
            if (ext.normalMin[D] <= 0.0)
                QNV_DEBUG_LINE(D << L" Wrong NormalMin dir <= 0: " << ext.normalMin[D]);
            if (ext.normalMax[D] >= 0.0)
                QNV_DEBUG_LINE(D << L" Wrong NormalMax dir >=0 : " << ext.normalMax[D]);
            RightSided(*this, D, ext.tAtMin, ext.localNormalMin, true, ext.normalMin);
            RightSided(*this, D, ext.tAtMax, ext.localNormalMax, false, ext.normalMax);
            NailInterval r;
            r.sMin = static_cast<float>(ext.sMin);
            r.sMax = static_cast<float>(ext.sMax);
            for (int k = 0; k < 3; ++k)
            {
                r.normalMin[k] = static_cast<float>(ext.normalMin[k]);
                r.normalMax[k] = static_cast<float>(ext.normalMax[k]);
            }
            out.push_back(r);
        }
        // Without fixed hits, the first pass has already used the whole move as its window.
        if (!anyFixedHit)
            break;
        first = last + 1;
    }
    return !out.empty();
}

// The template is defined in this source file, so callers elsewhere link against these three
// instances, one per nail direction.
template bool Cyl::Intersect<0>(const float (&)[3], std::vector<NailInterval>&);
template bool Cyl::Intersect<1>(const float (&)[3], std::vector<NailInterval>&);
template bool Cyl::Intersect<2>(const float (&)[3], std::vector<NailInterval>&);
} // namespace Iterative5x
} // namespace Ardeval
