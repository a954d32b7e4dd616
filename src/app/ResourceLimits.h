#pragma once

namespace pixmoth::app {

// Raises the soft open-file limit to the hard limit, so that many downloads and a busy
// pipeline do not run out of descriptors.
void raiseOpenFileLimit();

// Makes the allocator map every large block (video frames, decoded pictures) on its own, so
// freeing one gives its memory back at once instead of leaving it in a thread's arena. Call
// before other threads start.
void mapLargeBlocksSeparately();

// Gives the free pages of every thread's arena back to the system.
void releaseFreedMemory();

} // namespace pixmoth::app
