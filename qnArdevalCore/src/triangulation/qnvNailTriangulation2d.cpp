/*
 * Draws the cut face of a stock window as triangles in one plane, together with the edges of its
 * outline. Linked nail points are walked into closed contours, which follow the window's border
 * wherever a link leaves it, and GLU then fills the contours. Vertices live in the context's
 * store, and contours name them by index. Linking and walking need the heal lock because they read
 * nails, while the filling works from the copied records alone. Contours keep the material on
 * their left, and the fill rule depends on that.
 */
#include <qnArdevalCore/triangulation/qnvNailTriangulation2d.h>

#include <Brenvik/CubeTrianglesBuilder.h>

#include <qnArdevalCore/diagnostics/qnvBenchmarkTimers.h>
#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/diagnostics/qnvEngineLog.h>
#include <qnArdevalCore/stock/qnvHealLock.h>
#include <qnArdevalCore/stock/qnvInitStockGeometry.h>
#include <qnArdevalUtil/qnGLFunctions.h>

#include <cadcam/qncadcamException.h>
#include <misc/qnException.h>

#include <GL/glu.h>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace Ardeval
{
namespace
{
using qnvNailNeighbours::NailPointLinker;
using qnvNailNeighbours::NailPointReference;
using GL = ArdevalUtil::qnGLFunctions;
using Record = qnvNailTriangulation2d::VertexRecord;

// Counts how often Triangulate had to fall back to the exclusive lock. It orders no other data,
// which is why relaxed access is enough.
std::atomic<std::uint64_t> g_exclusiveLinks{0};

[[noreturn]] void Throw(const wchar_t* method, const wchar_t* text)
{
    throw misc::qnException(0, misc::qnstring(L"Ardeval::qnvNailTriangulation2d::") + method + L": " + text);
}

bool ShowDebug()
{
    return qnvEngineDebug::GetInstance()->m_ShowDebugMessages.value;
}

// The record of a position in the plane; its local id is its place in the store.
std::size_t AppendVertex(qnvNailTriangulation2d::SectionContext2d& context, const float position[3])
{
    // Taken before the store grows, so the index equals the new record's place. Contours and
    // datum.index both rely on that.
    const std::size_t index = context.store.size();
    Record& r = context.store.Grow();
    for (int a = 0; a < 3; ++a)
    {
        r.xyz[a] = position[a];
        r.datum.position[a] = position[a];
        r.datum.normal[a] = a == context.d ? 1.0f : 0.0f;
    }
    r.datum.key = 0;
    r.datum.index = index;
    r.datum.colour = context.colour & 0x00FFFFFFu;
    r.datum.vertexData = nullptr;
    r.datum.entry = 0;
    r.datum.element = nullptr;
    r.datum.cell = 0;
    r.builder = nullptr;
    r.store = &context.store;
    return index;
}

// The plane position (and unit in-plane normal, once known) of the point a
// walk step ended at: the next step starts there.
struct StepEnd
{
    // Compared by address with the next start point, so it is valid only while the linker's
    // references stay where they are. Null means that nothing is cached.
    const NailPointReference* point = nullptr;
    float position[3] = {0.0f, 0.0f, 0.0f};
    bool hasNormal = false;
    float normal[2] = {0.0f, 0.0f};
};

void PointInPlane(const qnvNailTriangulation2d::SectionContext2d& context, const NailPointReference& r,
                  float out[3])
{
    r.GetPosition(context.scalings, context.offsets, out);
    // The point was measured in its own cell layer; overwriting this coordinate moves it onto the
    // plane being drawn.
    out[context.d] = context.planeCoordinate;
}

void UnitInPlane(const qnvNailTriangulation2d::SectionContext2d& context, const NailPointReference& r, float n[2])
{
    float w[3];
    r.GetWorldNormal(w);
    n[0] = w[context.p];
    n[1] = w[context.q];
    const float length = std::sqrt(n[0] * n[0] + n[1] * n[1]);
    // Written as a negation so that a NaN length is refused as well as zero. A normal that points
    // straight along the section axis ends here, since nothing of it remains in the plane.
    if (!(length > 0.0f))
        throw qncadcamException(cadcam::kCantNormalizeNullVector);
    n[0] /= length;
    n[1] /= length;
}

std::int32_t MoveOf(const NailPointReference& r)
{
    // The division drops the lowest part of the stamp: 8 to 11 all give 2, and 12 gives 3.
    // LinkStep only compares the results for equality.
    return r.element->vertexData.stamp / 4;
}

// An optional corner between P and N, then N.
void LinkStep(qnvNailTriangulation2d::SectionContext2d& context, const NailPointReference& P,
              const NailPointReference& N, Brenvik::BuildCubeTrianglesEdgeList& edges,
              qnvNailTriangulation2d::Contours& contours, StepEnd& end)
{
    const int p = context.p, q = context.q;
    const bool known = end.point == &P;
    // Cleared before anything can throw, so a failed step leaves no half-updated cache. It is set
    // again once the position and normal of N are both known.
    end.point = nullptr;
    float A[3], B[3];
    if (known)
        std::copy(end.position, end.position + 3, A);
    else
        PointInPlane(context, P, A);
    PointInPlane(context, N, B);
    float na[2], nb[2];
    if (known && end.hasNormal)
        std::copy(end.normal, end.normal + 2, na);
    else
        UnitInPlane(context, P, na);
    UnitInPlane(context, N, nb);
    end.point = &N;
    std::copy(B, B + 3, end.position);
    end.hasNormal = true;
    std::copy(nb, nb + 2, end.normal);
    const float a[2] = {A[p], A[q]}, b[2] = {B[p], B[q]};
    const float v = na[0] * nb[0] + na[1] * nb[1];
    bool hasCorner = false;
    float k[2] = {0.0f, 0.0f};
    // v is the cosine between the two unit normals. Nearly parallel or opposite normals are kept
    // away from the intersection below, whose divisor would approach zero. Normals closer than the
    // smoothness limit count as one smooth surface and get no sharp corner.
    if (std::fabs(std::fabs(v) - 1.0f) <= 1e-6f || v > context.smoothness + 1e-6f)
    {
        // On a smooth stretch a midpoint is added only where the move changes, which splits the
        // edge so that each half touches a point of one move.
        if (MoveOf(P) != MoveOf(N))
        {
            hasCorner = true;
            k[0] = (a[0] + b[0]) / 2.0f;
            k[1] = (a[1] + b[1]) / 2.0f;
        }
    }
    else
    {
        const float tangent[2] = {-na[1], na[0]};
        // Slides from a along its tangent until the line through b with normal nb is met. With a =
        // (0, 0), na = (0, 1), b = (2, -1) and nb = (1, 0), the tangent is (-1, 0), t is -2 and
        // the corner lands at (2, 0).
        const float t = ((b[0] - a[0]) * nb[0] + (b[1] - a[1]) * nb[1]) / (tangent[0] * nb[0] + tangent[1] * nb[1]);
        hasCorner = true;
        // The tangent has unit length, so |t| is the distance from a to the corner. An
        // intersection further away than one cell diagonal would make a spike, and the midpoint
        // replaces it.
        if (std::fabs(t) <= context.cornerLimit + 1e-6f)
        {
            k[0] = a[0] + t * tangent[0];
            k[1] = a[1] + t * tangent[1];
        }
        else
        {
            k[0] = (a[0] + b[0]) / 2.0f;
            k[1] = (a[1] + b[1]) / 2.0f;
        }
    }
    if (hasCorner)
    {
        float K[3];
        K[p] = k[0];
        K[q] = k[1];
        K[context.d] = context.planeCoordinate;
        contours.vertices.push_back(AppendVertex(context, K));
        edges.Append(A, K);
        edges.Append(K, B);
    }
    else
        edges.Append(A, B);
    // Only N is added, since P was added by the step that reached it. For the point the walk began
    // at, the closing step does this.
    contours.vertices.push_back(AppendVertex(context, B));
}

// Corners run counterclockwise in (p, q): 0 is low/low, 1 high/low, 2 high/high and 3 low/high.
// The high side is the last grid line inside the box, so a range from 2 up to but excluding 6 with
// spacing 0.5 and origin 0 spans 1.0 to 2.5.
void Corner(const qnvNailTriangulation2d::SectionContext2d& context, int number, float out[3])
{
    const ArdevalUtil::qnFieldCoordinateScaling& sp = context.scalings.Get(context.p);
    const ArdevalUtil::qnFieldCoordinateScaling& sq = context.scalings.Get(context.q);
    const std::int32_t lo[2] = {context.box[context.p].begin, context.box[context.q].begin};
    const std::int32_t hi[2] = {context.box[context.p].end - 1, context.box[context.q].end - 1};
    const bool highP = number == 1 || number == 2, highQ = number == 2 || number == 3;
    out[context.p] = float(highP ? hi[0] : lo[0]) * sp.spacing + sp.origin;
    out[context.q] = float(highQ ? hi[1] : lo[1]) * sq.spacing + sq.origin;
    out[context.d] = context.planeCoordinate;
}

// The link from P leaves the box: the contour follows the square's border to N.
void BorderWalk(qnvNailTriangulation2d::SectionContext2d& context, const NailPointReference& P,
                const NailPointReference& N, qnvNailTriangulation2d::Contours& contours, StepEnd& end)
{
    // GetNextBorderVertexNumber may throw and ContourWalk carries on after that, so the cache must
    // already be empty; the next step then computes its start afresh.
    end.point = nullptr;
    const int s = qnvNailTriangulation2d::GetNextBorderVertexNumber(P, context);
    const int e = qnvNailTriangulation2d::GetNextBorderVertexNumber(N, context);
    // Both points share a side when s equals e. Sides leading to corners 1 and 2 are walked
    // towards growing coordinates, the other two towards falling ones, and indexOnNail gives the
    // order along the nail. If N lies ahead, no corner comes between.
    const bool onlyN = s == e && ((s == 1 || s == 2) == (P.indexOnNail < N.indexOnNail));
    if (!onlyN)
    {
        int c = s;
        // The test comes last because s equal to e here means a full round: s = e = 1 adds 1, 2, 3
        // and 0. With s = 3 and e = 1 it adds 3 and 0.
        do
        {
            float K[3];
            Corner(context, c, K);
            contours.vertices.push_back(AppendVertex(context, K));
            c = (c + 1) % 4;
        } while (c != e);
    }
    float B[3];
    PointInPlane(context, N, B);
    contours.vertices.push_back(AppendVertex(context, B));
    end.point = &N;
    std::copy(B, B + 3, end.position);
    // No normal was needed on the border, so the next LinkStep reuses the position but computes
    // the normal itself.
    end.hasNormal = false;
}

bool InBox(const qnvNailNeighbours::CellRange& box, const std::int32_t cell[3])
{
    for (int a = 0; a < 3; ++a)
        if (!box[a].Contains(cell[a]))
            return false;
    return true;
}

void ContourWalk(const NailPointLinker& linker, qnvNailTriangulation2d::SectionContext2d& context,
                 const NailPointReference& r, std::vector<bool>& visited, Brenvik::BuildCubeTrianglesEdgeList& edges,
                 qnvNailTriangulation2d::Contours& contours)
{
    const NailPointReference* base = linker.references.data();
    if (visited[std::size_t(&r - base)])
        return;
    // A point without any link would open a contour with no vertices, so it is passed over before
    // a start is recorded.
    if (r.links[0] == nullptr && r.links[1] == nullptr && r.links[2] == nullptr && r.links[3] == nullptr)
        return;
    contours.starts.push_back(contours.vertices.size());
    const NailPointReference* P = &r;
    StepEnd end;
    for (;;)
    {
        visited[std::size_t(P - base)] = true;
        // Picks the link that stays in the section plane. For an even index, where the nail enters
        // material, a nail along p goes towards lower q and a nail along q towards higher p; both
        // keep the material on the left.
        int c = (P->direction + 1) % 3 == context.d ? 1 : 2;
        // An odd index is where the nail leaves the material, so the walk has to run the opposite
        // way to keep the same side.
        if (P->indexOnNail % 2u != 0u)
            c = qnvNailTriangulation2d::InvertSectionDirection(c);
        const NailPointReference* N = P->links[c];
        if (N == nullptr)
        {
            QNV_DEBUG_LINE(L"Warning: No neighbour point available at " << P->direction << L", " << L"[" << P->cell[0]
                                                                      << L"," << P->cell[1] << L"," << P->cell[2]
                                                                      << L"]" << L"!");
            break;
        }
        // SectionNeighbourCellOffset of (P's direction, c), in place.
        std::int32_t across[3] = {P->cell[0], P->cell[1], P->cell[2]};
        across[(P->direction + 1 + c % 2) % 3] += c < 2 ? 1 : -1;
        if (InBox(context.box, across))
            LinkStep(context, *P, *N, edges, contours, end);
        else
        {
            // Set before the border walk, even if that walk then adds nothing. It tells
            // WalkContours that the outline already accounts for the window's border.
            contours.touchedBorder = true;
            try
            {
                BorderWalk(context, *P, *N, contours, end);
            }
            catch (const misc::qnException&)
            {
                // A point off the border adds nothing; the contour goes on.
            }
        }
        // A walk that runs into a loop not through its start would never end.
        if (N == &r || visited[std::size_t(N - base)])
            break;
        P = N;
    }
}

struct PolygonData
{
    const Record* templateRecord = nullptr;
    qnvNailTriangulation2d::VertexStore* store = nullptr;
    qnvNailTriangulation2d::TriangleBuilder* builder = nullptr;
    // Holds the first exception from a callback until Tessellate can rethrow it outside GLU.
    std::exception_ptr failure;
};

// GLU is C: nothing may unwind through it, so the callbacks keep the first
// failure and the caller throws it after the polygon.
void GLAPIENTRY OnVertex(void* vertex, void* polygon)
{
    PolygonData& data = *static_cast<PolygonData*>(polygon);
    if (data.failure)
        return;
    try
    {
        const Record& r = *static_cast<const Record*>(vertex);
        data.builder->AddVertex(r);
    }
    catch (...)
    {
        data.failure = std::current_exception();
    }
}

// GLU calls this where contours cross or vertices merge, and needs a new vertex there. The record
// takes its colour and normal from the template, and only its position and index are its own.
void GLAPIENTRY OnCombine(GLdouble coords[3], void*[4], GLfloat[4], void** out, void* polygon)
{
    PolygonData& data = *static_cast<PolygonData*>(polygon);
    *out = nullptr;
    try
    {
        Record r = *data.templateRecord;
        for (int a = 0; a < 3; ++a)
        {
            r.xyz[a] = coords[a];
            r.datum.position[a] = float(coords[a]);
        }
        r.datum.index = data.store->size();
        // GLU keeps the address returned from here, as it does those given to gluTessVertex, so
        // the store must not move existing records when it grows.
        data.store->push_back(r);
        *out = &data.store->back();
    }
    catch (...)
    {
        if (!data.failure)
            data.failure = std::current_exception();
        // GLU must get a vertex back; the template serves, its triangles are dropped.
        *out = const_cast<Record*>(data.templateRecord);
    }
}

// An error reported by GLU is logged in debug mode only and is not stored as a failure, so
// Tessellate does not throw for it.
void GLAPIENTRY OnError(GLenum error, void*)
{
    if (!ShowDebug())
        return;
    try
    {
        const GLubyte* text = GL::gluTessErrorString(error);
        QNV_LOG_LINE(L"glu tesselation error: " << unsigned(error) << L", "
                                                << misc::qnstring(text == nullptr ? "" : reinterpret_cast<const char*>(text)));
    }
    catch (...)
    {
        // The log is best effort inside GLU.
    }
}

// Does nothing when called, but has to be registered: with an edge flag callback GLU emits
// separate triangles instead of fans and strips, and TriangleBuilder counts vertices in threes.
void GLAPIENTRY OnEdgeFlag(GLboolean)
{
}

// Owns the tessellator so that it is released on every way out. Copying is disabled because two
// owners would delete it twice.
class TessellatorGuard
{
public:
    TessellatorGuard() : tess(GL::gluNewTess()) {}
    ~TessellatorGuard()
    {
        if (tess != nullptr)
            GL::gluDeleteTess(tess);
    }
    TessellatorGuard(const TessellatorGuard&) = delete;
    TessellatorGuard& operator=(const TessellatorGuard&) = delete;
    GLUtesselator* tess;
};

// GLU takes an untyped function pointer, so the compiler cannot check the signature. Each callback
// must match the parameters that GLU defines for the constant it is registered under.
template <typename F> GL::TessCallback AsCallback(F* f)
{
    return reinterpret_cast<GL::TessCallback>(f);
}

// The corner nail says the window is all material at its lower corner.
bool CornerInMaterial(const qnvNailTriangulation2d::SectionContext2d& context)
{
    if (context.cornerNail == nullptr)
        return false;
    const ArdevalUtil::qnFieldCoordinateScaling& sp = context.scalings.Get(context.p);
    // Heights on a nail are stored without the axis offset, so the window's lower edge is brought
    // into the same terms before comparing.
    const float h = float(context.box[context.p].begin) * sp.spacing + sp.origin - context.offsets.Get(context.p);
    std::size_t below = 0;
    for (const qnvSurfaceElement& e : *context.cornerNail)
        if (e.height < h)
            ++below;
    // Each surface point switches between air and material. With heights 0, 4, 10 and 12, a corner
    // at 11 has three points below it and is inside, while one at 5 has two and is outside.
    return below % 2u == 1u;
}
} // namespace

// ---------------------------------------------------------------- builder

qnvNailTriangulation2d::TriangleBuilder::TriangleBuilder(Brenvik::BuildCubeTrianglesTriangleList& list) : target(&list)
{
    for (qnvNailPoint& v : vertices)
        v.index = 0xFFFFFFFFFFFFFFFFull;
}

// Collects vertices and emits a triangle at every third one. If the target throws, count stays at
// 3 and the check above the copy would refuse another vertex; OnVertex stops sending them after a
// failure.
void qnvNailTriangulation2d::TriangleBuilder::AddVertex(const VertexRecord& record)
{
    if (count > 2u)
        Throw(L"TriangleBuilder::AddVertex", L"Unexpected vertex number!");
    vertices[count] = record.datum;
    if (++count < 3u)
        return;
    for (const qnvNailPoint& v : vertices)
        target->AddTriangle(v);
    Brenvik::CubeTriangle& t = target->AppendTriangle(vertices[0], 0, vertices[1], 0, vertices[2], 0, 1u);
    for (int k = 0; k < 3; ++k)
        t.levels[k] = tags[k];
    count = 0;
}

// ---------------------------------------------------------------- entry points

int qnvNailTriangulation2d::InvertSectionDirection(int sectionDir)
{
    switch (sectionDir)
    {
    case 0:
        return 2;
    case 1:
        return 3;
    case 2:
        return 0;
    case 3:
        return 1;
    default:
        Throw(L"InvertSectionDirection", L"Invalid sectionDir!");
    }
}

// Gives the corner that follows the point when the border is walked counterclockwise. A nail along
// p lies on a side of constant q: the low side leads to corner 1, the high side to corner 3. In a
// box one cell wide both tests would match, and the low side wins.
int qnvNailTriangulation2d::GetNextBorderVertexNumber(const NailPointReference& point, const SectionContext2d& context)
{
    const int p = context.p, q = context.q;
    if (point.direction == p)
    {
        if (point.cell[q] == context.box[q].begin)
            return 1;
        if (point.cell[q] + 1 == context.box[q].end)
            return 3;
        Throw(L"GetNextBorderVertexNumber", L"X-Point is not on border!");
    }
    if (point.direction == q)
    {
        if (point.cell[p] == context.box[p].begin)
            return 0;
        if (point.cell[p] + 1 == context.box[p].end)
            return 2;
        Throw(L"GetNextBorderVertexNumber", L"Y-Point is not on border!");
    }
    Throw(L"GetNextBorderVertexNumber", L"Point is not on border plane!");
}

std::uint64_t qnvNailTriangulation2d::GetExclusiveLinkCount()
{
    return g_exclusiveLinks.load(std::memory_order_relaxed);
}

void qnvNailTriangulation2d::WalkContours(const NailPointLinker& linker, SectionContext2d& context,
                                          Brenvik::BuildCubeTrianglesEdgeList& edges, Contours& contours)
{
    // The thread's bits keep their storage from window to window.
    thread_local std::vector<bool> visited;
    // One bit per reference, found by its distance from the start of the array. The references
    // must not be added to or moved during the walk.
    visited.assign(linker.references.size(), false);
    for (const NailPointReference& r : linker.references)
    {
        if (visited[std::size_t(&r - linker.references.data())])
            continue;
        ContourWalk(linker, context, r, visited, edges, contours);
    }
    // Corner reads end - 1, which would fall below begin in an empty range and turn the square
    // inside out.
    bool boxNonEmpty = true;
    for (int a = 0; a < 3; ++a)
        boxNonEmpty = boxNonEmpty && context.box[a].begin < context.box[a].end;
    // When no contour met the border, the border is either all in air or all in material, so
    // testing one corner decides for the whole window.
    if (!contours.touchedBorder && boxNonEmpty && CornerInMaterial(context))
    {
        contours.starts.push_back(contours.vertices.size());
        // Counterclockwise, like the other contours, so the square counts +1. A hole inside it
        // runs clockwise and brings the sum back to 0, which leaves it unfilled.
        for (const int corner : {1, 2, 3, 0})
        {
            float K[3];
            Corner(context, corner, K);
            contours.vertices.push_back(AppendVertex(context, K));
        }
    }
}

void qnvNailTriangulation2d::Tessellate(SectionContext2d& context, const Contours& contours,
                                        Brenvik::BuildCubeTrianglesTriangleList& triangles)
{
    TriangleBuilder builder(triangles);
    // The builder is local to this call, so the pointers written here are good only until it
    // returns.
    for (std::size_t k = 0; k < context.store.size(); ++k)
        context.store[k].builder = &builder;
    Record templateRecord;
    templateRecord.datum.normal[context.d] = 1.0f;
    templateRecord.datum.colour = context.colour & 0x00FFFFFFu;
    templateRecord.datum.index = 0;
    templateRecord.builder = &builder;
    templateRecord.store = &context.store;
    PolygonData data;
    data.templateRecord = &templateRecord;
    data.store = &context.store;
    data.builder = &builder;
    {
        TessellatorGuard guard;
        GLUtesselator* tess = guard.tess;
        if (tess != nullptr)
        {
            GL::gluTessCallback(tess, GLU_TESS_VERTEX_DATA, AsCallback(&OnVertex));
            GL::gluTessCallback(tess, GLU_TESS_COMBINE_DATA, AsCallback(&OnCombine));
            GL::gluTessCallback(tess, GLU_TESS_ERROR_DATA, AsCallback(&OnError));
            GL::gluTessCallback(tess, GLU_TESS_EDGE_FLAG, AsCallback(&OnEdgeFlag));
            // Fills the regions with a winding number above zero. This is why the walking
            // direction matters: a lone clockwise loop encloses -1 and produces no triangles.
            GL::gluTessProperty(tess, GLU_TESS_WINDING_RULE, GLU_TESS_WINDING_POSITIVE);
            GL::gluTessBeginPolygon(tess, &data);
            for (std::size_t c = 0; c < contours.starts.size(); ++c)
            {
                // A contour ends where the next one starts, and the last one ends with the vertex
                // list.
                const std::size_t end = c + 1 < contours.starts.size() ? contours.starts[c + 1] : contours.vertices.size();
                GL::gluTessBeginContour(tess);
                for (std::size_t k = contours.starts[c]; k < end; ++k)
                {
                    Record& r = context.store[contours.vertices[k]];
                    // The record itself is passed as vertex data and comes back in OnVertex, so it
                    // must stay in place until the polygon is ended.
                    GL::gluTessVertex(tess, r.xyz, &r);
                }
                GL::gluTessEndContour(tess);
            }
            // The timer sits here because GLU does its sweep when the polygon ends, calling
            // OnVertex and OnCombine from within that call.
            const qnvProfileTimer timer("gl.gluTesselate+adding Triangles");
            GL::gluTessEndPolygon(tess);
        }
    }
    if (data.failure)
        std::rethrow_exception(data.failure);
    if (builder.count != 0u && ShowDebug())
        QNV_LOG_LINE(L"Warning: Vertices missing, " << builder.count << L" vertices discarded!");
}

// Works on a linker and context that the caller has already filled, and takes no lock itself. The
// caller has to keep the nails behind the references unchanged during the walk.
void qnvNailTriangulation2d::TriangulateSection(const NailPointLinker& linker, SectionContext2d& context,
                                                Brenvik::BuildCubeTrianglesEdgeList& edges,
                                                Brenvik::BuildCubeTrianglesTriangleList& triangles)
{
    triangles.Clear();
    edges.Clear();
    Contours contours;
    WalkContours(linker, context, edges, contours);
    Tessellate(context, contours, triangles);
}

void qnvNailTriangulation2d::Triangulate(qnvExtFieldWorkpiece& stock, qnvMoveListView* moveContext, std::int32_t d,
                                         const Window& window, std::uint32_t colour, float smoothness,
                                         Brenvik::BuildCubeTrianglesEdgeList& edges,
                                         Brenvik::BuildCubeTrianglesTriangleList& triangles)
{
    const qnvProfileTimer timer("Triangulate");
    if (d < 0 || d > 2)
        Throw(L"Triangulate", L"Unexpected section normal!");
    qnvAxisScalings S;
    stock.GetFieldScaling(S.Get(0), S.Get(1), S.Get(2));
    if (S.Get(d).count < 3)
        Throw(L"Triangulate", L"Expected at least 3 nails in height to triangulate in 2d!");
    SectionContext2d context;
    context.d = d;
    context.p = (d + 1) % 3;
    context.q = (d + 2) % 3;
    context.scalings = S;
    qnvNailNeighbours::CellRange box;
    // The window holds begin and end along p, then along q, and is clipped to the field. With 10
    // nails along p, the pair -2 and 5 becomes 0 to 5; a window wholly outside gives an empty
    // range.
    box[context.p] = RangeI(std::max(window[0], 0), std::min(window[1], S.Get(context.p).count));
    box[context.q] = RangeI(std::max(window[2], 0), std::min(window[3], S.Get(context.q).count));
    // A single layer, cell 1, is linked along d. The check for three nails above means that this
    // layer has a neighbour on both sides.
    box[d] = RangeI(1, std::min(2, S.Get(d).count));
    context.box = box;
    const qnvWorkpiece::Point origin = stock.GetFieldOrigin();
    for (int a = 0; a < 3; ++a)
        context.offsets.Get(a) = origin[std::size_t(a)];
    const misc::qnAutoPointer<qnvInitStockGeometry>& geometry = stock.GetInitialGeometry();
    if (geometry.IsNull())
        Throw(L"Triangulate", L"The stock has no initial geometry!");
    // The contour is taken from layer 1 but drawn at the upper face of the stock's initial
    // bounding box.
    context.planeCoordinate = geometry->GetBoundingBox().max[std::size_t(d)];
    const float sp = S.Get(context.p).spacing, sq = S.Get(context.q).spacing;
    // The diagonal of one cell in the plane, for example 5 for spacings 3 and 4.
    context.cornerLimit = std::sqrt(sp * sp + sq * sq);
    context.smoothness = smoothness;
    context.colour = colour;
    const qnvUniformNailModelAdapter<qnvExtFieldWorkpiece> adapter(stock);
    const int p = context.p;
    // Looked up under the lock: a heal may give the nail a private copy.
    const auto cornerNail = [&]
    { return adapter.GetConstNailFastButUnsafe(p, box[(p + 1) % 3].begin, box[(p + 2) % 3].begin); };

    // The thread's linker keeps its storage from call to call (its grid,
    // buckets and references), so a pass over many windows allocates little.
    thread_local NailPointLinker linker;
    // All three flags are written because the reused linker may still hold those of a call with
    // another d.
    for (int a = 0; a < 3; ++a)
        linker.walkFlags[a] = a == d;
    // So do its contour lists and the blocks of its vertex store, which go
    // back to the thread on every way out.
    thread_local Contours contours;
    contours.vertices.clear();
    contours.starts.clear();
    contours.touchedBorder = false;
    thread_local VertexStore spare;
    // Swaps the thread's used blocks into the context and, also on an exception, swaps them back
    // and empties them. It is declared after the context and so is destroyed first, while
    // context.store still exists. As linker, contours and spare belong to the thread, calls on one
    // thread must not nest.
    struct StoreLoan
    {
        VertexStore& own;
        VertexStore& spare;
        StoreLoan(VertexStore& o, VertexStore& s) : own(o), spare(s) { own.Swap(spare); }
        ~StoreLoan()
        {
            own.Swap(spare);
            spare.Clear();
        }
        StoreLoan(const StoreLoan&) = delete;
        StoreLoan& operator=(const StoreLoan&) = delete;
    } loan(context.store, spare);
    // The argument checks come earlier, so a call refused by them leaves the caller's lists as
    // they were.
    triangles.Clear();
    edges.Clear();
    bool walked = false;
    {
        // Other windows' calls read the nails this one would heal.
        const qnvHealLock::Shared shared(stock.GetHealLock());
        bool linked = false;
        {
            const qnvProfileTimer linking("nailPointLinking");
            linked = qnvNailNeighbours::LinkNailsInSubVolumeWithoutHealing(linker, stock, box, moveContext);
        }
        if (linked)
        {
            context.cornerNail = cornerNail();
            // The walk stays inside the lock because the references point at elements in the
            // nails, which a heal on another thread could replace.
            WalkContours(linker, context, edges, contours);
            walked = true;
        }
    }
    // The shared lock has been released by now, and nails may change before the exclusive one is
    // held. Linking therefore starts again from the beginning, and nothing of the first attempt is
    // reused.
    if (!walked)
    {
        const qnvHealLock::Exclusive exclusive(stock.GetHealLock());
        g_exclusiveLinks.fetch_add(1, std::memory_order_relaxed);
        {
            const qnvProfileTimer linking("nailPointLinking");
            qnvNailNeighbours::LinkNailsInSubVolume(linker, stock, box, moveContext);
        }
        context.cornerNail = cornerNail();
        WalkContours(linker, context, edges, contours);
    }
    // Runs without a lock: the records hold copies of positions and carry null element pointers,
    // so no nail is read from here on.
    Tessellate(context, contours, triangles);
}
} // namespace Ardeval
