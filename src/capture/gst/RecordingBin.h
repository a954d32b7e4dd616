#pragma once

#include <functional>
#include <gst/gst.h>

namespace pixmoth::capture::gst {

// A bin for one recording branch that, when its pipeline leaves PLAYING, first runs
// `beforeStopping` (on the thread changing the state) so the file it writes can be completed.
GstElement* makeRecordingBin(const char* name, std::function<void()> beforeStopping);

// Makes a recording bin's ghost sink pad answer OK whatever its branch returns, so that a branch
// that fails never stops the tee feeding it.
void makeChainNeverFail(GstPad* ghostSinkPad);

// Whether `object` is a recording bin or inside one.
bool isInRecordingBin(GstObject* object);

} // namespace pixmoth::capture::gst
