#pragma once

#include <QByteArray>
#include <cstdint>
#include <vector>

namespace pixmoth::capture::android {

// One picture's worth of an H.264 byte stream: its NAL units with their start codes.
struct H264AccessUnit {
    QByteArray bytes;
    // Holds an IDR picture: decoding can start here.
    bool keyframe = false;
    // Holds a sequence parameter set.
    bool parameterSets = false;
    // When its last byte arrived, as given to feed().
    std::int64_t arrival = 0;
};

// Cuts an H.264 byte stream (Annex B) into access units as the bytes arrive in pieces of any
// size. A unit is complete when the next one begins, or when the sender pauses (flush()): a
// phone sends nothing while its screen stands still, and its last picture must not wait for
// the next.
class H264AccessUnits {
public:
    // Adds bytes that arrived at `arrival` and returns the units they completed.
    std::vector<H264AccessUnit> feed(const QByteArray& bytes, std::int64_t arrival);
    // The unit under way, if it holds a picture, as complete.
    std::vector<H264AccessUnit> flush();
    // Bytes dropped because they came before any start code, or continued a flushed unit.
    std::uint64_t droppedBytes() const { return m_dropped; }

private:
    void emitUntil(qsizetype end, std::vector<H264AccessUnit>& out);
    std::int64_t arrivalAt(qsizetype end) const;

    QByteArray m_pending;
    // Where the scan for the next start code goes on.
    qsizetype m_scan = 0;
    bool m_hasPicture = false;
    bool m_keyframe = false;
    bool m_parameterSets = false;
    bool m_synced = false;
    // The arrival of each piece in m_pending, by the offset where it ends.
    std::vector<std::pair<qsizetype, std::int64_t>> m_pieces;
    std::uint64_t m_dropped = 0;
};

} // namespace pixmoth::capture::android
