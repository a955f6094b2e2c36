// The grid sample turned into a float mesh.
#include <qnvTestingMeshSamples.h>

#include <gtest/gtest.h>

namespace ArdevalMeshTesting
{
class TestingMeshCompleteMeshes : public qnvTestingMeshCreationHelper
{
};

TEST_F(TestingMeshCompleteMeshes, Surface2)
{
    LoadSample<CompleteMeshes::Surface2>(15, 15);
    ASSERT_EQ(2*15*15, meshSrc->GetNumberOfTriangles());
}
} // namespace ArdevalMeshTesting
