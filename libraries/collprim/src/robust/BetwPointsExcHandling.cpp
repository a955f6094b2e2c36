/*
 * Tests a moving primitive against a triangle by indirect means: with slightly shrunken and grown
 * copies, with a slightly disturbed motion, or by splitting the motion into more and more parts.
 * The copies come from the offset factory. SteppedResult chooses between disturbing and splitting,
 * steered by a nesting counter kept per thread, which it sets back to -1 whenever it returns a
 * result.
 */
#include "collprim/robust/BetwPointsExcHandling.h"

#include "collprim/build/qnCollPrimitiveList.h"
#include "collprim/core/qnDynamicPosVector.h"
#include "collprim/model/qnCollPrimitiveGeo.h"
#include "collprim/motion/qnStaticPosVector.h"
#include "collprim/motion/qnSubMotionChecks.h"
#include "collprim/offset/qnCollPrimitiveRadiusVisitor.h"
#include "collprim/offset/qnToolPrimitiveOffsetFactory.h"

#include <algorithm>

namespace cc
{
namespace BetwPointsExcHandling
{
namespace
{
// Must stay the last valid index of kDirections, because the nesting level selects the direction.
constexpr int kNestingLimit = 9;
constexpr int kPerturbFrom = 50;

const cadcam::qnTPoint3d<double> kDirections[10] = {{1, 1, 1}, {1, 0, 0}, {0, 1, 0},  {0, 0, 1},  {1, 1, 0},
                                                    {1, 0, 1}, {0, 1, 1}, {-1, 1, 1}, {1, -1, 1}, {1, 1, -1}};

// The pieces of the primitive offset by distance in rough mode.
void OffsetPieces(qnCollPrimitiveGeo& primitive, qnCollPrimitiveList& list, double distance)
{
    // Three equal distances yield equal lower and upper offsets, so the factory's checks for
    // uneven offsets cannot fail. A refused offset leaves the list empty.
    qnToolPrimitiveOffsetFactory factory(list, distance, distance, distance);
    factory.SetRough(true);
    primitive.AcceptVisitor(static_cast<qnCollPrimitiveGeoVisitor&>(factory));
}

cadcam::qnTPoint3d<double> Normalised(cadcam::qnTPoint3d<double> v)
{
    v.Normalize();
    return v;
}
} // namespace

CollCoreStaticData& GetCollCoreStaticData()
{
    thread_local CollCoreStaticData data;
    return data;
}

// Expects the shrunken copy's result first. With a at 0.2 to 0.4, b at 0.1 to 0.5 encloses it and
// settles the matter; b at 0.3 to 0.5 does not.
bool OffsetsUndecided(const qnCheckRes& a, const qnCheckRes& b)
{
    if (!a.collides)
        return false;
    return !(b.collides && b.start <= a.start && a.end <= b.end);
}

qnCheckRes CheckOffsetPrimitive(qnCollPrimitiveGeo& primitive, const CollTriangle& triangle, double distance)
{
    qnCollPrimitiveList list(primitive.GetTolerance());
    OffsetPieces(primitive, list, distance);
    qnCheckRes hull;
    for (int i = 0; i < list.GetCount(); ++i)
    {
        qnCollPrimitiveGeo& piece = *list.GetPrimitive(i);
        // The new pieces need the primitive's motion before they are checked.
        piece.SetMotion(primitive.GetMotion());
        qnCheckRes r = piece.CheckMain(triangle);
        if (r.HasException())
            return r;
        hull.MergeHull(r);
    }
    return hull;
}

// Returns true when the two copies disagree or one reports an exception. The interval in the
// result comes from the shrunken copy, even if the grown one then fails.
bool CheckWithOffsets(qnCollPrimitiveGeo& primitive, const CollTriangle& triangle, qnCheckRes& result)
{
    const double fine = primitive.GetTolerances().fineTolerance;
    qnCheckRes a = CheckOffsetPrimitive(primitive, triangle, -9 * fine);
    if (a.HasException())
    {
        result.exception = a.exception;
        return true;
    }
    result = qnCheckRes(a.collides, a.start, a.end);
    qnCheckRes b = CheckOffsetPrimitive(primitive, triangle, 9 * fine);
    if (b.HasException())
    {
        result.exception = b.exception;
        return true;
    }
    return OffsetsUndecided(a, b);
}

qnCheckRes CheckInSteps(qnCollPrimitiveGeo& primitive, const CollTriangle& triangle)
{
    const qnCollMotion motion = primitive.GetMotion();
    return SteppedResult(primitive, triangle, motion, primitive.GetTolerances().fineTolerance);
}

qnCheckRes SteppedResult(qnCollPrimitiveGeo& primitive, const CollTriangle& triangle,
                         const qnCollMotion& motion, double fineTolerance)
{
    // A reference, so nested calls on this thread see and change the same counter. Below it also
    // counts the splitting attempts.
    int& k = GetCollCoreStaticData().nesting;
    const double travel = (motion.endPoint - motion.startPoint).GetLength();
    const int n = CountMotionSteps(motion, fineTolerance);
    if (n > kPerturbFrom && k < kNestingLimit)
    {
        ++k;
        qnCheckRes result;
        try
        {
            result = PerturbedResult(primitive, triangle, motion);
        }
        catch (...)
        {
            k = -1;
            throw;
        }
        k = -1;
        return result;
    }
    qnCollPrimitiveRadiusVisitor radii;
    primitive.AcceptVisitor(static_cast<qnCollPrimitiveGeoVisitor&>(radii));
    const double larger = std::max(radii.GetTopRadius(), radii.GetBottomRadius());
    // Parts no longer than the larger radius: travel 25 and radius 10 give 3.
    int m = static_cast<int>(travel / larger) + 1;
    k = 0;
    try
    {
        for (;;)
        {
            // Reached after nine failed attempts, with the number of parts doubled each time, from
            // 3 up to 768 for instance.
            if (k > 8)
            {
                qnCheckRes result = CheckMainByPositions(primitive, triangle, motion, fineTolerance);
                k = -1;
                return result;
            }
            ++k;
            if (primitive.UpdatePreCalc(m))
            {
                qnCheckRes result;
                CheckTriangleOverSubMotions(primitive.GetPreCalc(), result, primitive, triangle);
                if (!result.HasException())
                {
                    k = -1;
                    return result;
                }
            }
            m *= 2;
        }
    }
    catch (...)
    {
        k = -1;
        throw;
    }
}

qnCollMotion PerturbedMotion(const qnCollMotion& motion, double height, double fineTolerance, int level)
{
    cadcam::qnTPoint3d<double> a0 = motion.startAxis;
    cadcam::qnTPoint3d<double> a1 = motion.endAxis;
    // Scaling by the height first keeps the shift at the far end of the axis near d; on a unit
    // axis the tilt would grow with the height.
    if (height > 1)
    {
        a0 = a0 * height;
        a1 = a1 * height;
    }
    const cadcam::qnTPoint3d<double> d = kDirections[level] * (fineTolerance / 2);
    return qnCollMotion(motion.startPoint + d, motion.endPoint - d, Normalised(a0 + d), Normalised(a1 - d));
}

qnCheckRes PerturbedResult(qnCollPrimitiveGeo& primitive, const CollTriangle& triangle,
                           const qnCollMotion& motion)
{
    const double fine = primitive.GetTolerances().fineTolerance;
    // The counter can be -1 outside SteppedResult, hence the lower bound.
    const int level = std::min(std::max(GetCollCoreStaticData().nesting, 0), kNestingLimit);
    qnCollPrimitiveList list(primitive.GetTolerance());
    OffsetPieces(primitive, list, fine / 2);
    // The check below handles a single piece, so an empty or composite offset is answered with an
    // exception inside the result, not a throw.
    if (list.GetCount() != 1)
    {
        qnCheckRes refused;
        refused.exception = misc::qnAutoPointer<CollCoreException>(
            new CollCoreException(7001, L"tool offset exception in BetwPointsExcHandling"));
        return refused;
    }
    qnCollPrimitiveGeo& grown = *list.GetPrimitive(0);
    grown.SetMotion(PerturbedMotion(motion, primitive.GetHeight(), fine, level));
    return grown.Check(triangle);
}
} // namespace BetwPointsExcHandling
} // namespace cc
