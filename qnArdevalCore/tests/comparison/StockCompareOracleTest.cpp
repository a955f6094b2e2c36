// The stock-to-stock comparison against an independent walk: 500 seeded
// perturbations of a loaded pocket stock of both models, each field on
// either side of its tolerance; the verdict and the first nail beyond.
#include "comparison/StockCompareTestSupport.h"

#include <qnArdevalCore/comparison/qnvWorkpieceTestCompare.h>

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace stock_compare_oracle_test
{
using namespace Ardeval;
using namespace stockcomparetest;
namespace wtc = Ardeval::qnvWorkpieceTestCompare;

// Changes up to three random elements of stock b per trial, predicts the verdict with a plain walk
// over both stocks and compares it with the result of Compare. Perturb makes the change, WalkThree
// or WalkHeight finds the verdict and the first nail beyond, depending on the model. Each trial
// restores b before the next begins, because both stocks are shared by the 250 trials of a model.
// A last comparison at default settings shows that the restoring was complete.
std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

// One perturbed field of a random element: the side of the tolerance it
// lands on is chosen; the walk of the test names the first nail beyond.
struct Perturbation
{
    int field;
    bool beyond;
};

// Only height and normal use p.beyond, as the other fields have no tolerance. Whether a change to
// those counts depends on the ignore flags of the trial.
void Perturb(qnvSurfaceElement& e, const Perturbation& p, float tolerance, std::mt19937& rng)
{
    switch (p.field)
    {
    case 0:
        // With a tolerance of 0.001 the height moves by 0.005 or by 0.0005. The constant part
        // keeps the step clearly beyond even when the tolerance is tiny.
        e.height += p.beyond ? 4.0f * tolerance + 1e-3f : 0.5f * tolerance;
        break;
    case 1:
    {
        // A turn about x by a known angle.
        const float angle = p.beyond ? 0.05f : 0.004f;
        const float y = e.vertexData.normal[1], z = e.vertexData.normal[2];
        e.vertexData.normal[1] = std::cos(angle) * y - std::sin(angle) * z;
        e.vertexData.normal[2] = std::sin(angle) * y + std::cos(angle) * z;
        break;
    }
    case 2:
        // Four neighbouring stamps belong to one move, so only a multiple of four is sure to
        // change the move number.
        e.vertexData.stamp += 4 * (1 + int(rng() % 5));
        break;
    case 3:
        e.vertexData.flag0 = std::uint8_t(e.vertexData.flag0 ^ 1u);
        break;
    case 4:
    {
        const float value = float(rng() % 1000) + 0.5f;
        // Copies the bytes of the float, so the field holds exactly its bit pattern.
        std::memcpy(&e.vertexData.deviation, &value, sizeof value);
        break;
    }
    default:
        // Adds 1 to 7, so the id does change.
        e.vertexData.chunkId += 1 + int(rng() % 7);
        break;
    }
}

struct Walk
{
    int verdict = kIdentical;
    // direction (2 for 3-axis), i, j of the first nail beyond.
    int direction = -1, i = -1, j = -1;
};

Walk WalkThree(const qnvExtFieldWorkpiece& a, const qnvExtFieldWorkpiece& b, const CompareSettings& s, float tol)
{
    Walk w;
    // Z is walked before X and Y. The order matters because the test expects Compare to name the
    // first nail beyond, and another order could find a different one.
    for (int d : {2, 0, 1})
    {
        const qnvListSurface& sa = a.GetSurface(d);
        const qnvListSurface& sb = b.GetSurface(d);
        for (int i = 0; i < sa.GetCountU(); ++i)
            for (int j = 0; j < sa.GetCountV(); ++j)
            {
                const int v = NailVerdict(*sa.GetNail(i, j), *sb.GetNail(i, j), s, tol);
                if (v == kBeyond)
                {
                    w.verdict = kBeyond;
                    w.direction = d;
                    w.i = i;
                    w.j = j;
                    return w;
                }
                // Keeps the worst verdict so far; this relies on kIdentical being smaller than
                // kWithin.
                w.verdict = std::max(w.verdict, v);
            }
    }
    return w;
}

// A height stock has one element per nail, so elements are compared directly. Rows in i are the
// outer loop, which decides which nail counts as first.
Walk WalkHeight(const qnvFieldWorkpiece& a, const qnvFieldWorkpiece& b, const CompareSettings& s, float tol)
{
    Walk w;
    for (int i = 0; i < a.GetNailCountX(); ++i)
        for (int j = 0; j < a.GetNailCountY(); ++j)
        {
            const int v = ElementVerdict(a.GetNail(i, j), b.GetNail(i, j), s, tol);
            if (v == kBeyond)
            {
                w.verdict = kBeyond;
                w.direction = 2;
                w.i = i;
                w.j = j;
                return w;
            }
            w.verdict = std::max(w.verdict, v);
        }
    return w;
}

TEST_F(StockCompare, SeededPerturbationsAgainstAnIndependentWalk)
{
    std::mt19937 rng(20261230u);
    int beyondSeen = 0, withinSeen = 0;
    for (std::int32_t model : {1, 3})
    {
        SCOPED_TRACE(model);
        PocketScene scene(model, File("pocket.wp"), 0.5f);
        const std::unique_ptr<qnvEngine> ea = scene.Copy(), eb = scene.Copy();
        qnvWorkpiece& a = *ea->GetWorkpiece();
        qnvWorkpiece& b = *eb->GetWorkpiece();
        // One of the two casts is null for each model; the rest of the loop uses that to choose
        // between nail lists and single elements.
        auto* threeB = dynamic_cast<qnvExtFieldWorkpiece*>(&b);
        auto* heightB = dynamic_cast<qnvFieldWorkpiece*>(&b);
        for (int trial = 0; trial < 250; ++trial)
        {
            SCOPED_TRACE(trial);
            CompareSettings s;
            s.relativeTolerance = 1e-5f;
            s.normalAngleTolerance = 0.01f;
            // Each flag is set in about a quarter of the trials, independently of the others.
            s.ignoreMoveNumbers = rng() % 4 == 0;
            s.ignoreCollisionStatus = rng() % 4 == 0;
            s.ignoreAdditionalValue = rng() % 4 == 0;
            s.ignoreChunkIds = rng() % 4 == 0;
            const float tol = AbsoluteTolerance(a, s);
            // Up to three changed elements, restored after the trial.
            std::vector<std::pair<qnvSurfaceElementList*, qnvSurfaceElementList>> savedNails;
            // Each entry pairs the place with a copy of its content from just before the change.
            std::vector<std::pair<qnvSurfaceElement*, qnvSurfaceElement>> savedElements;
            const int changes = 1 + int(rng() % 3);
            for (int c = 0; c < changes; ++c)
            {
                const Perturbation p{int(rng() % 6), rng() % 2 == 0};
                if (threeB != nullptr)
                {
                    qnvListSurface& surface = threeB->GetSurface(int(rng() % 3));
                    const int i = int(rng() % unsigned(surface.GetCountU()));
                    const int j = int(rng() % unsigned(surface.GetCountV()));
                    // An empty nail has nothing to perturb and is skipped, so a trial can end with
                    // fewer changes than drawn, or with none and an identical verdict.
                    if (surface.GetNail(i, j)->empty())
                        continue;
                    qnvSurfaceElementList* nail = surface.GetNailForWrite(i, j);
                    savedNails.emplace_back(nail, *nail);
                    Perturb((*nail)[rng() % nail->size()], p, tol, rng);
                }
                else
                {
                    const int i = int(rng() % unsigned(heightB->GetNailCountX()));
                    const int j = int(rng() % unsigned(heightB->GetNailCountY()));
                    qnvSurfaceElement& e = heightB->GetNail(i, j);
                    savedElements.emplace_back(&e, e);
                    Perturb(e, p, tol, rng);
                }
            }
            const Walk expected = threeB != nullptr
                                      ? WalkThree(dynamic_cast<qnvExtFieldWorkpiece&>(a), *threeB, s, tol)
                                      : WalkHeight(dynamic_cast<qnvFieldWorkpiece&>(a), *heightB, s, tol);
            const wtc::Result r = wtc::Compare(a, b, s);
            EXPECT_EQ(expected.verdict == kIdentical, r.identical);
            EXPECT_EQ(expected.verdict != kBeyond, r.withinTolerance);
            if (expected.verdict == kBeyond)
            {
                ++beyondSeen;
                const std::string message = Narrow(r.message);
                // The part of the message that names the nail, for example "Z-Nails different:
                // Nail at (3,7) -> (" for direction 2, or "index (3, 7)" for a height stock.
                std::string where;
                if (threeB != nullptr)
                    where = std::string(expected.direction == 2 ? "Z" : expected.direction == 0 ? "X" : "Y") +
                            "-Nails different: Nail at (" + std::to_string(expected.i) + "," +
                            std::to_string(expected.j) + ") -> (";
                else
                    where = "index (" + std::to_string(expected.i) + ", " + std::to_string(expected.j) + ")";
                EXPECT_NE(std::string::npos, message.find(where)) << message;
            }
            else if (expected.verdict == kWithin)
                ++withinSeen;
            // Restores backwards because the same nail can be picked twice. Its second copy
            // already contains the first change, so the first copy has to be written last.
            for (auto it = savedNails.rbegin(); it != savedNails.rend(); ++it)
                *it->first = it->second;
            for (auto it = savedElements.rbegin(); it != savedElements.rend(); ++it)
                *it->first = it->second;
        }
        EXPECT_TRUE(wtc::Compare(a, b, CompareSettings()).identical) << "restored";
    }
    // Both kinds of verdict have to occur often enough for the agreement above to mean something.
    EXPECT_GT(beyondSeen, 100);
    EXPECT_GT(withinSeen, 20);
}
} // namespace stock_compare_oracle_test
