#pragma once

#include <QString>
#include <QtGlobal>

namespace pixmoth::capture {

// What is playable in a movie file whose writing stopped part-way (a full disk, a write error)
// while it was written as movie fragments: the length of its leading whole boxes up to the last
// index (movie header or fragment header) among them, and whether there is a movie header.
struct CutMovie {
    qint64 playableLength = 0;
    bool playable = false;
};

CutMovie inspectCutMovie(const QString& path);

// Cuts the file back to its playable part. True when what remains plays.
bool trimCutMovie(const QString& path);

} // namespace pixmoth::capture
