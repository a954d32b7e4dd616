#pragma once

#include "capture/v4l2/V4l2DeviceRules.h"

#include <QString>

namespace pixmoth::test {

// What a node reported, read back from the texts `v4l2-ctl --all` and
// `v4l2-ctl --list-formats-ext` printed for it.
capture::v4l2::V4l2Capabilities parseV4l2Ctl(const QString& allText, const QString& formatsText);

// The same, from the fixture pair tests/data/v4l2/<name>-all.txt and <name>-formats.txt.
capture::v4l2::V4l2Capabilities v4l2Fixture(const QString& name);

} // namespace pixmoth::test
