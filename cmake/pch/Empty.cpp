// Nothing of its own: the target only builds a precompiled header
// (cmake/Precompiled.cmake) for the targets that reuse it.
