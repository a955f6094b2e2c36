// The region tools on named samples imported into OpenMesh: areas of
// edge-connected faces, regions of one normal class inside them, verticals
// attached from the top down, the compatibility rule and the highest z of a
// face.

// OpenMesh's property arrays grow by a copy of a default vector, whose
// constructor leaves its components unset: a copy inside the library, which
// g++ reports once it is inlined here (clang does not).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <qnvTestingMeshSamples.h>

#include <qnArdevalCore/meshproc/qnvMeshRegionTools.h>

#include <meshtools/qnTriangleCollector.h>
#include <meshtools/qnvOpenMeshTypes.h>
#include <misc/qnAutoPointer.h>
#include <misc/qnException.h>

#include <gtest/gtest.h>

namespace ArdevalMeshTesting
{
using RegionTool = Ardeval::OpenMeshTools::RegionTool<float>;
using Region = RegionTool::Region;
using namespace CompleteMeshes;

// A test first loads a sample, which fills the source mesh, and then calls one of the Create
// methods, which import from it. The two region methods call CreateOpenMesh themselves; a test
// that needs just the mesh calls it directly.
class OpenMeshRegionDiscriminatorTest : public qnvTestingMeshCreationHelper
{
protected:
    ~OpenMeshRegionDiscriminatorTest() override
    {
        // The pointers are emptied in the reverse of their declaration order, the same order in
        // which the members would be destroyed without this body.
        omMesh = misc::qnAutoPointer<Ardeval::qnvOpenMesh>();
        regionDiscriminator = misc::qnAutoPointer<RegionTool::RegionDiscriminator>();
        regionAnalyzer = misc::qnAutoPointer<RegionTool::MeshAreaRegionDiscriminator>();
    }

    // Replaces the OpenMesh mesh by a fresh import of the loaded sample and gives it the normals
    // that the division into up, down and vertical faces needs.
    void CreateOpenMesh()
    {
        omMesh = misc::qnAutoPointer<Ardeval::qnvOpenMesh>(new Ardeval::qnvOpenMesh());
        Ardeval::qnTriangleCollector::ImportToOpenMesh(*omMesh, *meshSrc);
        // OpenMesh keeps face normals as an optional property, so the storage has to be requested
        // before the update can fill it.
        omMesh->request_face_normals();
        omMesh->update_face_normals();
        // Vertex normals are computed from the face normals and so come second. They are skipped
        // if the mesh has no storage for them.
        if (omMesh->has_vertex_normals())
            omMesh->update_vertex_normals();
    }

    // Drives the area and region analysis directly, without the RegionDiscriminator. The
    // constructor just receives the mesh and the settings; the counts are read after
    // DetermineAreasAndRegions has run.
    void CreateRegionAnalyzer()
    {
        CreateOpenMesh();
        regionAnalyzer = misc::qnAutoPointer<RegionTool::MeshAreaRegionDiscriminator>(
            new RegionTool::MeshAreaRegionDiscriminator(*omMesh, 0.05f, false));
        regionAnalyzer->DetermineAreasAndRegions();
    }

    // The route through RegionDiscriminator, which takes the mesh with the call instead of the
    // constructor. It passes the same 0.05 as CreateRegionAnalyzer, so that both routes can be
    // held to the same counts on one sample.
    void CreateRegionDiscriminator(bool attachVerticals)
    {
        CreateOpenMesh();
        regionDiscriminator =
            misc::qnAutoPointer<RegionTool::RegionDiscriminator>(new RegionTool::RegionDiscriminator());
        regionDiscriminator->Discriminate(*omMesh, attachVerticals, 0.05f);
    }

    misc::qnAutoPointer<RegionTool::MeshAreaRegionDiscriminator> regionAnalyzer;
    misc::qnAutoPointer<RegionTool::RegionDiscriminator> regionDiscriminator;
    misc::qnAutoPointer<Ardeval::qnvOpenMesh> omMesh;
};

// Expects the same 12 faces, 3 areas and 6 regions that CreatesAreasAndRegionsCorrectly expects of
// the other route. A change to one set of numbers should therefore be checked against the other.
TEST_F(OpenMeshRegionDiscriminatorTest, CorrectlyDiscernsAreasAndRegions)
{
    LoadSample<ThreeAreasWithDifferentRegions>();
    CreateRegionAnalyzer();
    ASSERT_EQ(12, omMesh->n_faces());
    ASSERT_EQ(3, regionAnalyzer->GetNumberOfAreas());
    ASSERT_EQ(6, regionAnalyzer->GetNumberOfRegions());
}

TEST_F(OpenMeshRegionDiscriminatorTest, CreatesSingleAreaAndRegionCorrectly)
{
    LoadSample<SingleFaceUp>();
    CreateRegionDiscriminator(false);
    const std::vector<RegionTool::Area>& areas = regionDiscriminator->GetAreas();
    // The size checks are fatal because front() on an empty vector is undefined; a mere EXPECT
    // would let the test run on into it.
    ASSERT_EQ(1, areas.size());
    const std::vector<Region>& regions = regionDiscriminator->GetRegions();
    ASSERT_EQ(1, regions.size());
    const RegionTool::Area& area = areas.front();
    ASSERT_EQ(1, area.GetRegions().size());
    const Region* region = area.GetRegions().front();
    EXPECT_EQ(RegionTool::Region::Up, region->GetNormalDirection());
    // Region ids count from zero.
    EXPECT_EQ(0, region->GetRegionId());
    EXPECT_EQ(1, region->GetFaces().size());
}

// Four faces in three regions mean that one region holds two faces. With verticals not attached,
// vertical faces form regions of their own beside the up and down ones.
TEST_F(OpenMeshRegionDiscriminatorTest, CreatesAreasAndRegionsCorrectlyOnSimpleSample)
{
    LoadSample<TetraedarFine1Up1Down2Vertical>();
    CreateRegionDiscriminator(false);
    ASSERT_EQ(4, omMesh->n_faces());
    ASSERT_EQ(1, regionDiscriminator->GetNumAreas());
    ASSERT_EQ(3, regionDiscriminator->GetNumRegions());
}

TEST_F(OpenMeshRegionDiscriminatorTest, CreatesAreasAndRegionsCorrectlyOnSimpleSample2)
{
    LoadSample<AreaWithTwoRegions>();
    CreateRegionDiscriminator(false);
    ASSERT_EQ(7, omMesh->n_faces());
    ASSERT_EQ(1, regionDiscriminator->GetNumAreas());
    ASSERT_EQ(2, regionDiscriminator->GetNumRegions());
}

TEST_F(OpenMeshRegionDiscriminatorTest, CreatesAreasAndRegionsCorrectly)
{
    LoadSample<ThreeAreasWithDifferentRegions>();
    CreateRegionDiscriminator(false);
    ASSERT_EQ(12, omMesh->n_faces());
    ASSERT_EQ(3, regionDiscriminator->GetNumAreas());
    ASSERT_EQ(6, regionDiscriminator->GetNumRegions());
    std::size_t numRegions = 0;
    for (const RegionTool::Area& area : regionDiscriminator->GetAreas())
        numRegions += area.GetRegions().size();
    // The areas refer to their regions by pointer, while GetRegions of the discriminator lists
    // them flat. Summing over the areas shows that the two views agree: a region left out of its
    // area or listed twice would shift the sum from 6.
    ASSERT_EQ(6, numRegions);
    // These count faces, not regions, so the result does not depend on how the faces of one
    // direction are spread over regions.
    std::size_t up = 0, down = 0, vertical = 0;
    for (const RegionTool::Area& area : regionDiscriminator->GetAreas())
    {
        for (const Region* region : area.GetRegions())
        {
            switch (region->GetNormalDirection())
            {
            case Region::Up:
                up += region->GetNumFaces();
                break;
            case Region::Down:
                down += region->GetNumFaces();
                break;
            case Region::Vertical:
                vertical += region->GetNumFaces();
                break;
            default:
                // An unknown direction ends the test at once, since its faces would be missing
                // from the three sums.
                throw misc::qnException(0, misc::qnstring(L"Illegal Region NormalDirection"));
            }
        }
    }
    // 5 + 4 + 3 = 12: the regions together hold as many faces as the mesh. The total is checked
    // before its parts, so a lost face shows up as such.
    ASSERT_EQ(12, up + down + vertical);
    EXPECT_EQ(5, up);
    EXPECT_EQ(4, down);
    EXPECT_EQ(3, vertical);
}

// Passes true for attachVerticals, so vertical faces may join an up or down region instead of
// keeping one of their own. The whole sample then comes down to two regions in one area.
TEST_F(OpenMeshRegionDiscriminatorTest, CombinesVerticalWithNeighboringNonVerticalsTopDown)
{
    LoadSample<AreaWithThreeUncombinableRegions>();
    CreateRegionDiscriminator(true);
    ASSERT_EQ(12, omMesh->n_faces());
    EXPECT_EQ(1, regionDiscriminator->GetNumAreas());
    EXPECT_EQ(2, regionDiscriminator->GetNumRegions());
}

// The second argument is both input and output: it holds the direction of the growing region, and
// a successful call may change it. The checks of dir after the calls are therefore part of the
// rule, and a refused direction must leave dir as it was.
TEST_F(OpenMeshRegionDiscriminatorTest, DetermineRegionCompatibilityWhenIncludingVerticalsToNonVerticals)
{
    // The library's rule takes the region direction as a plain int.
    const int up = Region::Up;
    const int down = Region::Down;
    const int vert = Region::Vertical;
    int dir = up;
    ASSERT_EQ(up, dir);
    EXPECT_TRUE(Region::IsDirectionCompatible(up, dir));
    ASSERT_EQ(up, dir);
    EXPECT_TRUE(Region::IsDirectionCompatible(vert, dir));
    ASSERT_EQ(up, dir);
    EXPECT_FALSE(Region::IsDirectionCompatible(down, dir));
    ASSERT_EQ(up, dir);
    dir = down;
    ASSERT_EQ(down, dir);
    EXPECT_FALSE(Region::IsDirectionCompatible(up, dir));
    ASSERT_EQ(down, dir);
    EXPECT_TRUE(Region::IsDirectionCompatible(vert, dir));
    ASSERT_EQ(down, dir);
    EXPECT_TRUE(Region::IsDirectionCompatible(down, dir));
    ASSERT_EQ(down, dir);
    // A vertical region is still open. Another vertical face leaves it vertical, but the first up
    // face turns dir into up, after which verticals are still accepted and down is refused.
    dir = vert;
    ASSERT_EQ(vert, dir);
    EXPECT_TRUE(Region::IsDirectionCompatible(vert, dir));
    ASSERT_EQ(vert, dir);
    EXPECT_TRUE(Region::IsDirectionCompatible(up, dir));
    ASSERT_EQ(up, dir);
    EXPECT_TRUE(Region::IsDirectionCompatible(vert, dir));
    ASSERT_EQ(up, dir);
    EXPECT_FALSE(Region::IsDirectionCompatible(down, dir));
    ASSERT_EQ(up, dir);
}

TEST_F(OpenMeshRegionDiscriminatorTest, FindHighestZInFace)
{
    LoadSample<SingleFaceUp>();
    CreateOpenMesh();
    // The function is static and needs no analysis run, just the imported mesh and a face handle.
    const float highestZ = RegionTool::MeshAreaRegionDiscriminator::FindHighestZInFace(*omMesh, OpenMesh::FaceHandle(0));
    // The float result is widened to double for this comparison. Since 13 is exact in both types,
    // a result that is one float step away already fails.
    EXPECT_DOUBLE_EQ(13, highestZ);
}

TEST_F(OpenMeshRegionDiscriminatorTest, CombinesVerticalWithNeighboringNonVerticalsStartingFromTop)
{
    LoadSample<Klapperschlange>();
    CreateRegionDiscriminator(true);
    // Eight faces are expected to end as two regions of four. The even split checks how the
    // verticals are shared out, which the region count alone would not show.
    ASSERT_EQ(4 * 2, omMesh->n_faces());
    EXPECT_EQ(1, regionDiscriminator->GetNumAreas());
    EXPECT_EQ(2, regionDiscriminator->GetNumRegions());
    for (auto rit = regionDiscriminator->GetRegions().begin(); rit != regionDiscriminator->GetRegions().end(); ++rit)
        EXPECT_EQ(4, rit->GetNumFaces());
}
} // namespace ArdevalMeshTesting
