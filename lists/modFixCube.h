#pragma once
// The statistics cube: "Brannock.cub" in the program folder, rebuilt from the
// ticket database on demand (the command bar's statistics button) and then
// opened in the outside viewer.
namespace lists {

// Rebuilds the cube file; True when the file was made.
bool fncFixCube();

}  // namespace lists
