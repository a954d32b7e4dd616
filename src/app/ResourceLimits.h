#pragma once

namespace pixmoth {

// Raises the soft open-file limit to the hard limit, so that many downloads and a busy
// pipeline do not run out of descriptors.
void raiseOpenFileLimit();

} // namespace pixmoth
