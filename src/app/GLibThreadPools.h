#pragma once

namespace pixmoth::app {

// GLib gives every thread of its shared pools (GStreamer's streaming and converter threads among
// them) the scheduling of the thread that made the first such pool. Made here, before the main
// thread asks for short time slices, that is the process's normal scheduling. Call first in main.
void settleGLibPoolThreadScheduling();

// A pool thread started by one of the streaming threads that yield (a raised nice value) starts
// with that nice value, and GLib's attempt to lower it back is refused to a normal user: the
// thread keeps yielding, which is what that branch wants, and GLib's complaint about it is
// dropped. Everything else GLib logs is printed as before. Call before anything logs.
void dropRefusedSchedulingComplaint();

} // namespace pixmoth::app
