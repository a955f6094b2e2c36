// OpenMesh's property arrays grow by a copy of a default vector, whose
// constructor leaves its components unset: a copy inside the library, which
// g++ reports once it is inlined here (clang does not).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <qnArdevalCore/meshproc/qnvPullDownMeshCreator.h>

#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/diagnostics/qnvEngineLog.h>
#include <qnArdevalCore/engine/qnvPullDownMesh.h>
#include <qnArdevalCore/meshproc/qnvHiddenTriangles.h>

#include <qnArdevalUtil/qnvCloseParallelEdgeFinder.h>

#include <mesh/qnOrientedMeshBuilder.h>
#include <mesh/qnSTLWriter.h>
#include <misc/qnException.h>
#include <misc/qnFileName.h>
#include <misc/qnTimer.h>

#include <algorithm>
#include <exception>

namespace Ardeval
{
// Builds a pull-down mesh: the up, down and vertical regions of an input mesh, plus curtain walls
// dropped from region boundaries to the lowest height. The constructor does all the work:
// ImportMesh fills m_mesh and marks the visible faces, then BuildPullDownMesh sorts the faces into
// regions, fills four part meshes and joins the non-empty ones into m_result. Visibility is a
// temporary face property that the filters read, so it has to exist from the import until the
// build is done. Debug STL files can be written along the way and do not feed into the result.
void ThrowDifferentEdge()
{
    throw misc::qnException(0, misc::qnstring(L"Comparing Edge with completely different undirected edge"));
}

// The keeper works on positions, not handles, so m_points remembers a handle for each position.
// emplace leaves an existing entry alone: if two vertices lie at the same place, the first one
// seen stands for both.
void qnvPointCurtainKeeper::AddCurtain(OpenMesh::VertexHandle from, OpenMesh::VertexHandle to)
{
    const OpenMesh::Vec3f p = OpenMeshTools::GetVertexPoint(*m_mesh, from);
    const OpenMesh::Vec3f q = OpenMeshTools::GetVertexPoint(*m_mesh, to);
    m_points.emplace(p, from);
    m_points.emplace(q, to);
    m_keeper.AddCurtain(Keeper::VertexPair{p, q});
}

// Appends to out without clearing it. AddCurtain records both ends before the keeper sees a
// curtain, so at() finds the positions that come back; an unknown one would throw.
void qnvPointCurtainKeeper::GetCurtains(std::vector<HandlePair>& out) const
{
    std::vector<Keeper::VertexPair> curtains;
    m_keeper.GetCurtains(curtains);
    out.reserve(out.size() + curtains.size());
    for (const Keeper::VertexPair& c : curtains)
        out.emplace_back(m_points.at(c.first), m_points.at(c.second));
}

CurtainBuilder::CurtainBuilder(const qnvOpenMesh& source, qnvOpenMesh& curtains)
    : qnvOpenMeshCopyAndCreationHelper<float>(source, curtains), m_source(&source), m_curtains(&curtains)
{
}

// Creates one floor vertex per source vertex, so neighbouring walls share their lower corners just
// as they share the upper ones through GetTargetVertex. The key is the source handle alone, so one
// builder must be used with one floorZ: a second height would get the vertex made for the first.
OpenMesh::VertexHandle CurtainBuilder::Bottom(OpenMesh::VertexHandle source, const OpenMesh::Vec3f& p, float floorZ)
{
    auto found = m_bottoms.find(source);
    if (found == m_bottoms.end())
        found = m_bottoms.emplace(source, m_curtains->add_vertex(OpenMesh::Vec3f(p[0], p[1], floorZ))).first;
    return found->second;
}

// Makes a wall of up to two triangles that share the diagonal from top1 to bottom0, and returns
// how many it handed to the importer. An edge from (0,0,5) to (1,0,3) over floor 0 gives two.
int CurtainBuilder::AddCurtain(OpenMesh::VertexHandle from, OpenMesh::VertexHandle to, float floorZ)
{
    const OpenMesh::Vec3f p = OpenMeshTools::GetVertexPoint(*m_source, from);
    const OpenMesh::Vec3f q = OpenMeshTools::GetVertexPoint(*m_source, to);
    // An edge that runs straight up has no width seen from above, so its wall would have no area.
    if (p[0] == q[0] && p[1] == q[1])
        return 0;
    const OpenMesh::VertexHandle top0 = GetTargetVertex(from);
    const OpenMesh::VertexHandle top1 = GetTargetVertex(to);
    const OpenMesh::VertexHandle bottom0 = Bottom(from, p, floorZ);
    int made = 0;
    // An end that already lies on the floor has its top and bottom at one place, so its triangle
    // is left out. With heights 0 and 3 over floor 0 only the second triangle is made, and the
    // return value is 1.
    if (floorZ < p[2])
    {
        m_face.assign({top0, bottom0, top1});
        AddTargetFace(m_face);
        ++made;
    }
    if (floorZ < q[2])
    {
        // The second floor vertex is made only when a triangle needs it, so a low end leaves no
        // loose vertex here.
        const OpenMesh::VertexHandle bottom1 = Bottom(to, q, floorZ);
        m_face.assign({top1, bottom0, bottom1});
        AddTargetFace(m_face);
        ++made;
    }
    return made;
}

using Creator = qnvPullDownMeshCreator<cadcam::qnTMesh<float>>;

// Lets a hidden face through if it is nearly vertical. With a threshold of 0.01, a normal z of
// -0.005 passes in any case, while 0.5 passes only if the face is visible. Both limits are
// inclusive, and the stored face normal must be up to date.
bool Creator::FaceVisibleOrVerticalFilter::Accept(OpenMesh::FaceHandle face) const
{
    if (m_mesh->property(m_visible, face))
        return true;
    const float z = m_mesh->normal(face)[2];
    return z >= -m_threshold && z <= m_threshold;
}

// Anything that is not vertical counts as Up here, Down regions included. A filter made with {Up}
// therefore refuses only the vertical regions, unlike RegionNormalDirectionFilter as used for the
// part meshes.
bool Creator::RegionResultingNormalDirectionFilter::Accept(const Region& region) const
{
    const int direction = region.GetNormalDirection() == Region::Vertical ? Region::Vertical : Region::Up;
    return std::find(m_directions.begin(), m_directions.end(), direction) != m_directions.end();
}

Creator::qnvPullDownMeshCreator(const FloatMesh& mesh, Parameters parameters)
    : m_parameters(parameters), m_debugFolder(qnvEngineDebug::GetInstance()->GetLogDirectory())
{
    qnPerformanceTimer timer;
    timer.Start();
    QNV_DEBUG_LINE(L"PullDownMesh input " << L"has " << mesh.GetNumberOfTriangles() << L" triangles");
    // The property must be added before ImportMesh writes it and may go only after
    // BuildPullDownMesh, whose filters read it last.
    m_mesh.add_property(m_visible);
    ImportMesh(mesh);
    BuildPullDownMesh(m_parameters.normalZCountAsVerticalThreshold);
    m_mesh.remove_property(m_visible);
    QNV_DEBUG_LINE(L"PullDownMesh output has " << m_result->GetNumberOfTriangles() << L" triangles, "
                                               << L"complete in " << timer.Stop() << L" seconds");
}

// Copies the values out of the shared settings, so a later change there does not reach a mesh that
// is being built with these parameters.
Creator::Parameters Creator::ReadEngineSettings()
{
    const qnvEngineDebug* settings = qnvEngineDebug::GetInstance();
    Parameters parameters;
    parameters.normalZCountAsVerticalThreshold = settings->m_PullDownMeshNormalZCountAsVerticalThresshold.value;
    parameters.nonVerticalRegionsEnvelopeVerticals = settings->m_PullDownMeshNonVerticalRegionsEnvelopeVerticals.value;
    parameters.eliminateMatchingCloseParallelCurtains =
        settings->m_PullDownMeshEliminateMatchingCloseParallelCurtains.value;
    parameters.writeDebugSTL = settings->m_PullDownMeshWriteDebugSTL.value;
    parameters.removeHiddenTriangles = settings->m_PullDownMeshRemoveHiddenTriangles.value;
    return parameters;
}

void Creator::ImportMesh(const FloatMesh& mesh)
{
    // The unit is kept aside because the OpenMesh copy does not carry it; the result gets it back
    // at the end.
    m_units = static_cast<std::int32_t>(mesh.GetUnits());
    // The input stays untouched: the consistency fixer returns a mesh of its own, and the import
    // below uses that one.
    const MeshPointer fixed = cadcam::FixMeshConsistency(mesh, 1, 1, 0);
    qnTriangleCollector::ImportToOpenMesh(m_mesh, *fixed);
    // The test for vertical faces reads these normals, and the dump of visible faces further down
    // may already need them.
    m_mesh.update_face_normals();
    WriteDebugSTL(mesh, L"PullDownMesh_0_Initial.stl");
    WriteDebugSTL(*fixed, L"PullDownMesh_1_After_Consistency_Fixer.stl");
    // Every face starts as visible, so without the removal of hidden triangles the visibility test
    // lets all of them through.
    for (const auto face : m_mesh.faces())
        m_mesh.property(m_visible, face) = true;
    // A mesh without faces has nothing to hide (and its box of no points would throw).
    if (m_parameters.removeHiddenTriangles && m_mesh.n_faces() > 0)
    {
        qnPerformanceTimer timer;
        timer.Start();
        const std::set<std::uint32_t> hidden = OpenMeshTools::FindHiddenTriangles(m_mesh);
        for (const std::uint32_t face : hidden)
            m_mesh.property(m_visible, OpenMesh::FaceHandle(static_cast<int>(face))) = false;
        QNV_DEBUG_LINE(L"Found " << hidden.size() << L" hidden triangles in " << timer.Stop() << L" seconds");
        WriteVisibleFacesDebugSTL(m_parameters.normalZCountAsVerticalThreshold);
    }
}

// Looks at all vertices, those of hidden faces included, so the floor does not depend on
// visibility. A mesh without vertices returns the starting value 3e38, which is no real height.
float Creator::GetLowestZ() const
{
    float lowest = 3e38f;
    for (const auto vertex : m_mesh.vertices())
        lowest = std::min(lowest, m_mesh.point(vertex)[2]);
    return lowest;
}

void Creator::BuildPullDownMesh(float threshold)
{
    m_mesh.update_face_normals();
    // Method 0 averages the face normals, so they have to be updated on the line before.
    OpenMeshTools::UpdateVertexNormals(m_mesh, 0);
    const float floorZ = GetLowestZ();
    Regions::RegionDiscriminator discriminator;
    discriminator.Discriminate(m_mesh, m_parameters.nonVerticalRegionsEnvelopeVerticals, threshold);
    std::vector<qnvOpenMesh> parts(4); // up, down, vertical, curtains
    // One filter serves the three region copies and the curtains, so walls are pulled from the
    // same set of faces that the parts show.
    const FaceVisibleOrVerticalFilter filter(m_mesh, m_visible, threshold);
    const FaceFilters filters{&filter};
    CopyRegionFaces(discriminator, parts[0], RegionNormalDirectionFilter(Region::Up), filters);
    CopyRegionFaces(discriminator, parts[1], RegionNormalDirectionFilter(Region::Down), filters);
    CopyRegionFaces(discriminator, parts[2], RegionNormalDirectionFilter(Region::Vertical), filters);
    // The {Up} filter lets every region through that is not vertical, so Down regions get curtains
    // too.
    CreateCurtains(parts[3], discriminator, floorZ, RegionResultingNormalDirectionFilter({Region::Up}), filter,
                   m_parameters.eliminateMatchingCloseParallelCurtains);
    WriteVisibleFacesDebugSTL(threshold);
    WriteCurtainDebugSTL(parts[3]);
    // Has to come before the parts are moved into kept, as it inspects all of them and may still
    // fill the first.
    EnsureNonEmptyResult(discriminator, parts);
    qnvCurtainList kept;
    for (qnvOpenMesh& part : parts)
        if (part.n_faces() > 0)
            kept.push_back(std::move(part));
    // With nothing to join, the result is an empty mesh in the input's units. m_result is set on
    // both paths, which the dump below and the constructor's last log line rely on.
    if (kept.empty())
        m_result = MeshPointer(new FloatMesh(static_cast<FloatMesh::Units>(m_units)));
    else
        JoinOpenMeshesToFloatMesh(kept, m_units, m_result);
    WriteDebugSTL(*m_result, L"PullDownMesh_5_Complete_Qn_Mesh.stl");
}

// One helper serves all accepted regions, so regions that touch share their vertices in the
// target. Faces of a reoriented region are copied with reversed winding.
void Creator::CopyRegionFaces(const Regions::RegionDiscriminator& discriminator, qnvOpenMesh& target,
                              const Regions::RegionFilter& regionFilter, const FaceFilters& faceFilters) const
{
    OpenMeshTools::qnvOpenMeshCopyAndCreationHelper<float> helper(m_mesh, target);
    for (const Region& region : discriminator.GetRegions())
    {
        if (!regionFilter.Accept(region))
            continue;
        const bool reversed = region.IsReoriented();
        for (const OpenMesh::FaceHandle face : region.GetFaces())
        {
            bool accepted = true;
            // A face must pass every filter; after the first refusal the remaining ones are not
            // asked. An empty filter list accepts each face.
            for (const Regions::FaceFilter* f : faceFilters)
                accepted = accepted && f->Accept(face);
            if (accepted)
                helper.CopyFace(face, reversed);
        }
    }
    helper.Finish();
}

// Works in stages: collect the boundary halfedges of the accepted regions, reduce them in the
// keeper's position-based list, thin that list out if asked, and only then build walls. Thinning
// has to come before building, because finished walls are not removed again.
void Creator::CreateCurtains(qnvOpenMesh& curtains, const Regions::RegionDiscriminator& discriminator, float floorZ,
                             const Regions::RegionFilter& regionFilter, const Regions::FaceFilter& faceFilter,
                             bool eliminate) const
{
    Regions::RegionReorientedBoundariesRetriever retriever(m_mesh, discriminator, faceFilter);
    for (const auto& area : discriminator.GetAreas())
        for (const Region* region : area.GetRegions())
            if (regionFilter.Accept(*region))
                retriever.Apply(*region);
    qnvPointCurtainKeeper keeper(m_mesh);
    for (const OpenMesh::HalfedgeHandle h : retriever.GetHalfedges())
        keeper.AddCurtain(m_mesh.from_vertex_handle(h), m_mesh.to_vertex_handle(h));
    std::vector<qnvPointCurtainKeeper::HandlePair> list;
    keeper.GetCurtains(list);
    if (eliminate)
        EliminateCloseParallelCurtains(list);
    // A single builder with a single floorZ makes all walls, as its shared floor vertices require.
    CurtainBuilder builder(m_mesh, curtains);
    for (const auto& curtain : list)
        builder.AddCurtain(curtain.first, curtain.second, floorZ);
    builder.Finish();
}

// Removes the curtains that the finder flags as having a parallel neighbour. Segments, flags and
// curtains go by the same index, so none of the three may be reordered in between.
void Creator::EliminateCloseParallelCurtains(std::vector<qnvPointCurtainKeeper::HandlePair>& curtains) const
{
    qnPerformanceTimer timer;
    timer.Start();
    using Edge = CloseParallelEdgeFinder::Edge<float>;
    std::vector<Edge> segments;
    segments.reserve(curtains.size());
    for (const auto& c : curtains)
    {
        const OpenMesh::Vec3f p = OpenMeshTools::GetVertexPoint(m_mesh, c.first);
        const OpenMesh::Vec3f q = OpenMeshTools::GetVertexPoint(m_mesh, c.second);
        segments.push_back(Edge{cadcam::qnTPoint3d<float>(p[0], p[1], p[2]), cadcam::qnTPoint3d<float>(q[0], q[1], q[2])});
    }
    const std::size_t before = curtains.size();
    // With no segments the finder is not called, and the loop below then reads no flag.
    const std::vector<bool> flagged =
        segments.empty() ? std::vector<bool>()
                         : CloseParallelEdgeFinder::GetInfoEdgeHasParallelNeighbor(segments, CloseParallelEdgeFinder::LOOKUPGRID);
    // Compacts the list in place; kept never runs ahead of i, so no entry is overwritten before it
    // is read. Flags no, yes, no move curtain 2 to place 1 and shrink the list to two.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < curtains.size(); ++i)
        if (!flagged[i])
            curtains[kept++] = curtains[i];
    curtains.resize(kept);
    QNV_DEBUG_LINE(L"Eliminated " << (before - kept) << L" close parallel curtains from " << before
                                  << L" curtains in " << timer.Stop() << L" seconds");
}

// Does nothing as soon as one part has a face. Otherwise it copies the regions into the first part
// without the visibility filter, so hidden faces can come back. An input without faces still ends
// up empty, which BuildPullDownMesh handles.
void Creator::EnsureNonEmptyResult(const Regions::RegionDiscriminator& discriminator,
                                   std::vector<qnvOpenMesh>& parts) const
{
    for (const qnvOpenMesh& part : parts)
        if (part.n_faces() > 0)
            return;
    QNV_DEBUG_LINE(L"ERROR - Upps, resulting mesh was empty... Copying faces to ensure non-empty");
    const RegionTrueFilter all;
    const Regions::FaceFilter anyFace;
    CopyRegionFaces(discriminator, parts[0], all, FaceFilters{&anyFace});
}

namespace
{
// The user asked for the files: a dump that cannot be written is skipped with
// a line in the log, whatever the debug-message setting says.
template <typename Write> void WriteOrSkip(const wchar_t* fileName, const Write& write)
{
    try
    {
        write();
    }
    catch (const misc::qnException& e)
    {
        QNV_LOG_LINE(L"PullDownMesh debug file " << fileName << L" not written: " << e.GetMessage());
    }
    catch (const std::exception& e)
    {
        QNV_LOG_LINE(L"PullDownMesh debug file " << fileName << L" not written: " << e.what());
    }
}
} // namespace

void Creator::WriteDebugSTL(const FloatMesh& mesh, const wchar_t* fileName) const
{
    if (!m_parameters.writeDebugSTL)
        return;
    // The file name is appended as it is, so the folder string has to bring its own trailing
    // separator.
    const misc::qnstring path = m_debugFolder + fileName;
    WriteOrSkip(fileName, [&] { cadcam::WriteMeshToSTLFile<float>(::qnFileName(path), mesh, true, false, false); });
}

void Creator::WriteDebugSTL(const qnvOpenMesh& mesh, const wchar_t* fileName) const
{
    if (!m_parameters.writeDebugSTL)
        return;
    const misc::qnstring path = m_debugFolder + fileName;
    WriteOrSkip(fileName, [&] {
        OpenMeshTools::ExportFacesToSTL(mesh, OpenMeshTools::MiscTools<float>::FaceConditionalAlwaysTrue(), path);
    });
}

// Runs once after the hidden triangles are found and again during the build, under the same two
// file names. The early return also saves making the mesh copies, which WriteDebugSTL would
// otherwise throw away.
void Creator::WriteVisibleFacesDebugSTL(float threshold) const
{
    if (!m_parameters.writeDebugSTL)
        return;
    const FaceVisibleFilter visible(m_mesh, m_visible);
    const FaceVisibleOrVerticalFilter visibleOrVertical(m_mesh, m_visible, threshold);
    const std::pair<const Regions::FaceFilter*, const wchar_t*> dumps[] = {
        {&visible, L"PullDownMesh_2_Visible_Triangles.stl"},
        {&visibleOrVertical, L"PullDownMesh_2_Visible_Or_Vertical_Triangles.stl"}};
    for (const auto& dump : dumps)
    {
        // Each dump needs a new mesh and a new helper: the helper's vertex table holds handles
        // into its own target and would be wrong for another one.
        qnvOpenMesh copy;
        OpenMeshTools::qnvOpenMeshCopyAndCreationHelper<float> helper(m_mesh, copy);
        for (const auto face : m_mesh.faces())
            if (dump.first->Accept(face))
                helper.CopyFace(face, false);
        helper.Finish();
        WriteDebugSTL(copy, dump.second);
    }
}

void Creator::WriteCurtainDebugSTL(const qnvOpenMesh& curtains) const
{
    WriteDebugSTL(m_mesh, L"PullDownMesh_2_Imported_To_OpenMesh.stl");
    WriteDebugSTL(curtains, L"PullDownMesh_3_Result_Curtains.stl");
}
} // namespace Ardeval
