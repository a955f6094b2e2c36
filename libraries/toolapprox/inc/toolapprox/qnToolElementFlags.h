#pragma once
// The selection of tool elements in a profile or a mesh, in the order of the
// engine's tool element types 1 to 4 (and of the mesh element mask 1, 2, 4, 8):
// flute (the cutting part), shaft (the non-cutting part), arbor, holder.
namespace cadcam
{
struct qnToolElementFlags
{
    bool flute = false;
    bool shaft = false;
    bool arbor = false;
    bool holder = false;
};
} // namespace cadcam
