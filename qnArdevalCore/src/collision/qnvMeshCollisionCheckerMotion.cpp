// One collision mesh moving through a range of frames of a motion against
// the stock: the early out of the swept box, then the level search frame by
// frame until the first violation.
#include <qnArdevalCore/collision/qnvMeshCollisionChecker.h>

#include <qnArdevalCore/collision/qnvBoxIntersection.h>
#include <qnArdevalCore/diagnostics/qnvDebugDrawGroup.h>
#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/diagnostics/qnvEngineLog.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>

#include <qnArdevalUtil/qnMotion.h>

#include <mesh/qnTMesh.h>
#include <misc/qnException.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace Ardeval
{
namespace
{
using Point = cadcam::qnTPoint3d<float>;
using Box = cadcam::qn3dBoundingBox<float>;
using Frame = MATH::Frame<float>;
using Quat = MATH::Quaternion<float>;

float MotionDot(const Point& a, const Point& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// An index other than 0 or 1 yields z, so callers keep k within 0 to 2.
float MotionComponent(const Point& p, int k)
{
    return k == 0 ? p.x : (k == 1 ? p.y : p.z);
}

// The mesh box placed by the frame: centre, unit axes.
void PlaceBox(const Frame& frame, const Point& centre, Point& placedCentre, Point (&axes)[3])
{
    placedCentre = Quat::Rotate(frame.orientation, centre) + frame.position;
    const Point unit[3] = {Point(1, 0, 0), Point(0, 1, 0), Point(0, 0, 1)};
    for (int k = 0; k < 3; ++k)
        axes[k] = Quat::Rotate(frame.orientation, unit[k]);
}

// The pose halfway through the range. Frames 2 to 6 have frame 4 in the middle; frames 2 to 7 have
// none, so positions 4 and 5 are averaged and their orientations interpolated halfway.
Frame MidFrame(const ArdevalUtil::qnMotion& motion, std::int32_t first, std::int32_t last)
{
    const std::int32_t k = last - first;
    const std::int32_t c = first + k / 2;
    if (k % 2 == 0)
        return motion.GetFrame(c);
    const Frame& a = motion.GetFrame(c);
    const Frame& b = motion.GetFrame(c + 1);
    return Frame((a.position + b.position) * 0.5f, Quat::Slerp(a.orientation, b.orientation, 0.5f, 1e-6f));
}
} // namespace

// Builds one oriented box that holds the grown mesh box at all frames from first to last. It
// returns false for a motion that is not straight or a mesh without a valid box; callers must read
// that as unknown, not as free.
bool qnvMeshCollisionChecker::ComputeSweptBox(const MovingMesh& record, const ArdevalUtil::qnMotion& motion,
                                              std::int32_t first, std::int32_t last, float d,
                                              OrientedBoxAxesFirst& box)
{
    if (!motion.IsStraight(first, last))
        return false;
    const Box& meshBox = record.mesh->GetBoundingBox();
    if (!meshBox.IsInitialized())
        return false;
    const Point centre = (meshBox.min + meshBox.max) * 0.5f;
    const Point half = (meshBox.max - meshBox.min) * 0.5f + Point(d, d, d);
    PlaceBox(MidFrame(motion, first, last), centre, box.centre, box.axes);
    // Every frame's box in the mid frame's orientation about its centre: the
    // frames may be spaced unevenly, overshoot the end or turn the mesh.
    // A run of frames with one orientation shares the rotated centre and
    // the box's reach along B's axes; only the positions differ.
    float extent[3] = {0.0f, 0.0f, 0.0f};
    const Quat* orientation = nullptr;
    Point rotatedCentre;
    float reach[3] = {0.0f, 0.0f, 0.0f};
    for (std::int32_t f = first; f <= last; ++f)
    {
        const Frame& frame = motion.GetFrame(f);
        const Quat& q = frame.orientation;
        // Compared exactly, component by component. A tiny difference merely costs a new
        // computation of the reach and cannot give a wrong box.
        if (orientation == nullptr || q.w != orientation->w || q.x != orientation->x || q.y != orientation->y ||
            q.z != orientation->z)
        {
            orientation = &q;
            Point axes[3];
            PlaceBox(Frame(Point(0, 0, 0), q), centre, rotatedCentre, axes);
            for (int i = 0; i < 3; ++i)
            {
                reach[i] = 0.0f;
                // Half the width of the turned mesh box along axis i of the swept box. With half
                // extents (2, 1, 1) and 45 degrees between them about z, the reach along x is
                // 0.707 * 2 + 0.707 * 1, about 2.12.
                for (int j = 0; j < 3; ++j)
                    reach[i] += std::fabs(MotionDot(box.axes[i], axes[j])) * MotionComponent(half, j);
            }
        }
        const Point offset = rotatedCentre + frame.position - box.centre;
        // The box stays centred on the mid frame, so the farther side sets the extent. If the
        // centres lie at -10, 0 and 14 along an axis and the reach is 3, the extent is 17.
        for (int i = 0; i < 3; ++i)
            extent[i] = std::max(extent[i], std::fabs(MotionDot(offset, box.axes[i])) + reach[i]);
    }
    box.halfExtents = Point(extent[0], extent[1], extent[2]);
    return true;
}

// False is certain: no frame of the range can violate a level. True only means that the frames
// have to be checked one by one. It reads m_stockBox, which must be current.
bool qnvMeshCollisionChecker::MotionMayReachStock(const MovingMesh& record, const ArdevalUtil::qnMotion& motion,
                                                  std::int32_t first, std::int32_t last) const
{
    if (record.safetyDistances.empty())
        return false;
    const float override = qnvEngineDebug::GetInstance()->m_CollisionMeshSafetyDist.value;
    // The first level has to be the widest distance, as in the level search; a narrower one would
    // let the swept box miss violations of the wider levels.
    const float d = override != 3e38f ? override : record.safetyDistances.begin()->first;
    // With one or two frames a swept box would save little, so they go straight to the frame
    // checks.
    if (last - first < 2)
        return true;
    OrientedBoxAxesFirst swept;
    if (!ComputeSweptBox(record, motion, first, last, d, swept))
        return true;
    qnvBoxIntersection::Bounds inStock;
    qnvBoxIntersection::Bounds inMesh;
    return qnvBoxIntersection::IntersectAlignedAndOrientedBox(m_stockBox, swept, inStock, inMesh);
}

// Returns true if a frame in the range violates a level and sets lastFree to the frame before it.
// The mesh must have been added and have checking enabled, otherwise this throws. New records are
// appended to those already present.
bool qnvMeshCollisionChecker::CheckMeshMotion(qnvWorkpiece& stock, std::int32_t id,
                                              const ArdevalUtil::qnMotion& motion, std::int32_t& lastFree,
                                              std::vector<MeshCollisionRecord>& records, std::int32_t first,
                                              std::int32_t last, qnvCollisionQuery& query)
{
    auto* field = dynamic_cast<qnvExtFieldWorkpiece*>(&stock);
    if (field == nullptr)
        throw misc::qnException(0, misc::qnstring(L"Cannot check collisions of meshes against 3x-model yet!"));
    const auto found = m_meshes.find(id);
    if (found == m_meshes.end())
        throw misc::qnException(0, L"Cannot check motion of mesh with id " + std::to_wstring(id) +
                                       L", because there was no mesh added with this id!");
    MovingMesh& record = *found->second;
    if (!record.checkingEnabled)
        throw misc::qnException(0, L"Collision checking for mesh with id " + std::to_wstring(id) + L" is disabled!");
    const bool spindleOn = field->GetTurningSpindleState().IsOn();
    m_stockBox = GetStockBox(*field);

    // The whole range is free, so the result is stored as if the frames had been checked, and a
    // later call can reuse it.
    if (!MotionMayReachStock(record, motion, first, last))
    {
        record.frame = motion.GetLastFrame();
        record.resultValid = true;
        record.colliding = false;
        record.spindleOnAtCheck = spindleOn;
        record.dirty = false;
        lastFree = last;
        return false;
    }

    const qnvEngineDebug& settings = *qnvEngineDebug::GetInstance();
    const bool debugDraw = settings.m_DebugCollisionMesh.value;
    m_debugDraw = debugDraw;
    if (debugDraw)
    {
        QNV_DEBUG_LINE(L"CheckMeshMotion meshId: " << id);
        GetDebugDrawGroup(L"qnvMeshCollisionChecker").RemoveLayer(0);
    }
    // Same rule as in CheckMeshes: switching the spindle on voids the cached result, switching it
    // off voids only a collision.
    if (!record.dirty && spindleOn != record.spindleOnAtCheck &&
        (spindleOn || (record.resultValid && record.colliding)))
        record.dirty = true;

    std::int32_t violating = last + 1;
    for (std::int32_t i = first; i <= last; ++i)
    {
        const Frame& frame = motion.GetFrame(i);
        // A new pose voids the cached result. With the pose unchanged, a valid free result lets
        // the frame be skipped, but a cached collision is checked again, which also fills query
        // for the records. The old colliding flag and distance survive a pose change, so the level
        // search can start from them.
        if (!IsSameFrame(frame, record.frame))
        {
            record.frame = frame;
            record.dirty = true;
            record.resultValid = false;
        }
        else if (record.resultValid && !record.colliding && !record.dirty)
            continue;
        query.ResetResults();
        float distance = 0.0f;
        std::int32_t levelIndex = -1;
        if (CheckMeshLevels(*field, record, distance, levelIndex, query))
        {
            record.colliding = true;
            record.collisionDistance = distance;
            record.collisionLevelIndex = levelIndex;
            // Stored so that CheckMeshes can report this collision again without a new check, as
            // long as the request and the spindle state allow it.
            record.lastQuery = query;
            if (debugDraw && query.HasCollisionPoint())
                GetDebugDrawGroup(L"qnvMeshCollisionChecker")
                    .SetLayer(0)
                    .SetColor(1.0f, 0.68f, 0.79f)
                    .AddPoint(query.GetCollisionPoint(), 10.0f);
            violating = i;
            break;
        }
        record.colliding = false;
    }
    // violating stays at last + 1 when no frame collides. For frames 3 to 9, a hit at 6 gives 5, a
    // hit at 3 gives 2, which lies before the range, and no hit gives 9.
    lastFree = violating <= last ? violating - 1 : last;
    record.resultValid = true;
    record.spindleOnAtCheck = spindleOn;
    record.dirty = false;
    if (record.colliding && violating <= last)
        CollectCollisionRecords(records, id, record, query);
    return violating <= last;
}
} // namespace Ardeval
