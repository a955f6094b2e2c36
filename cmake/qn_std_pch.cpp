// The unit whose only work is the shared precompiled header of the libraries
// (cmake/QnTargets.cmake).
