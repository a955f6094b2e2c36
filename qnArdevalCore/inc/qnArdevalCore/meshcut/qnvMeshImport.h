#pragma once
// A closed triangle mesh as stock material. Into the three-direction stock:
// every nail crossing the mesh surface gets one element per crossing, nails
// through the mesh box's caps take the surfaces' shared boundary nails; the
// triangles are spread over OpenMP threads, each writing private copies of
// the surfaces that are merged cell by cell afterwards, and every nail is
// repaired at the end.
//
// Failures: a worker's exception arrives after the region as one
// misc::qnException beginning "Exceptions in OpenMP section:" with the
// surfaces as before the run; cancelling through the progress handler
// throws "User canceled.".
#include <mesh/qnTMesh.h>

class qnIProgressHandlerBase;

namespace Ardeval
{
class qnvExtFieldWorkpiece;
class qnvFieldWorkpiece;
class qnvListSurface;

// The three surfaces get the mesh box as their boundary nails; every cell
// must still point at the empty nail and the boundary nails be unset. The
// thread count is the machine's (GetNumberOfProcessors) unless given; 1
// inside a parallel region.
void RasterizeMeshToListSurfaces(const cadcam::qnTMesh<float>& mesh, qnvListSurface& x, qnvListSurface& y,
                                 qnvListSurface& z, qnIProgressHandlerBase* handler, int threads = 0);
// The same with corner normals (crease threshold 0.5) interpolated over the faces.
void RasterizeMeshToListSurfacesSmoothed(const cadcam::qnTMesh<float>& mesh, qnvListSurface& x, qnvListSurface& y,
                                         qnvListSurface& z, qnIProgressHandlerBase* handler, int threads = 0);
// The Z surface alone.
void RasterizeMeshToListSurface(const cadcam::qnTMesh<float>& mesh, qnvListSurface& z,
                                qnIProgressHandlerBase* handler, int threads = 0);

// The 3-axis stock, one thread: every covered nail raised to the mesh's
// highest crossing (Max, at most the field's height) or lowered to its lowest
// (Min); the mesh box invalidated when a nail changed, which is the result.
bool RasterizeMeshToFieldMax(const cadcam::qnTMesh<float>& mesh, qnvFieldWorkpiece& stock,
                             qnIProgressHandlerBase* handler);
bool RasterizeMeshToFieldMin(const cadcam::qnTMesh<float>& mesh, qnvFieldWorkpiece& stock,
                             qnIProgressHandlerBase* handler);

class qnvMeshImport
{
public:
    // Rasterises, closes an open Z bottom on request ("Detected open
    // Z-bottom => closing." with "ShowDebugMessages"), repairs every nail by
    // "ElementListRepairMode" and invalidates the mesh box.
    static void AddMeshToWorkpiece(const cadcam::qnTMesh<float>& mesh, qnvExtFieldWorkpiece& workpiece,
                                   bool closeOpenBottom, qnIProgressHandlerBase* handler);
    static void RasterizeMeshIntoExtWorkpiece(const cadcam::qnTMesh<float>& mesh, qnvExtFieldWorkpiece& workpiece,
                                              qnIProgressHandlerBase* handler);
    // add: RasterizeMeshToFieldMax, else RasterizeMeshToFieldMin.
    static bool AddMeshToFieldWorkpiece(const cadcam::qnTMesh<float>& mesh, qnvFieldWorkpiece& workpiece, bool add,
                                        qnIProgressHandlerBase* handler);
};
} // namespace Ardeval
