#pragma once

#include <QByteArray>

namespace pixmoth::capture {

// mp4mux (GStreamer 1.22 and later) writes a fragment header (moof) whose track runs can leave a
// sample's duration or size to the fragment's defaults after it has stopped stating those
// defaults: a reader then takes them from the movie's track defaults, which are 0. A run of
// equally long, equally large samples (digital silence) then has size 0, and readers refuse the
// whole file; a run of one sound frame after two adjoining ones has duration 0.
//
// Rewrites such a header in place so that every sample's duration and size is stated, keeping
// its length (the file's offsets depend on it): the values are packed as defaults where most
// samples share them, and what is left over is padded with a free box. The values the muxer
// meant are the track fragment's first sample's, which its first run always states.
//
// True when the header was rewritten; false when it needed nothing or is not one this knows
// (then it is left as it was).
bool repairFragmentHeader(QByteArray& moof);

} // namespace pixmoth::capture
