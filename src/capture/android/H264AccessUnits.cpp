#include "capture/android/H264AccessUnits.h"

namespace pixmoth::capture::android {

namespace {

enum NalType : int {
    nonIdrSlice = 1,
    idrSlice = 5,
    sei = 6,
    sps = 7,
    pps = 8,
    accessUnitDelimiter = 9,
};

bool isPicture(int type)
{
    return type >= nonIdrSlice && type <= idrSlice;
}

// NAL units that can only come before the pictures of a unit, so that they begin a new one once
// the unit under way holds a picture.
bool beginsUnit(int type)
{
    return type == sei || type == sps || type == pps || type == accessUnitDelimiter || (type >= 14 && type <= 18);
}

} // namespace

std::vector<H264AccessUnit> H264AccessUnits::feed(const QByteArray& bytes, std::int64_t arrival)
{
    std::vector<H264AccessUnit> out;
    if (bytes.isEmpty())
        return out;
    m_pending += bytes;
    m_pieces.emplace_back(m_pending.size(), arrival);

    const auto* data = reinterpret_cast<const unsigned char*>(m_pending.constData());
    qsizetype i = std::max<qsizetype>(m_scan, 0);
    // Two bytes of the NAL header are needed past each start code.
    while (i + 4 < m_pending.size()) {
        if (data[i] != 0 || data[i + 1] != 0 || data[i + 2] != 1) {
            ++i;
            continue;
        }
        const qsizetype codeStart = i > 0 && data[i - 1] == 0 ? i - 1 : i;
        const int type = data[i + 3] & 0x1f;
        // first_mb_in_slice is 0 (its code starts with a 1 bit): the first slice of a picture.
        const bool firstSlice = isPicture(type) && (data[i + 4] & 0x80) != 0;
        if (!m_synced) {
            // Anything before the first start code is not H.264 we can place.
            m_dropped += quint64(codeStart);
            m_pending.remove(0, codeStart);
            for (auto& piece : m_pieces)
                piece.first = std::max<qsizetype>(0, piece.first - codeStart);
            m_synced = true;
            data = reinterpret_cast<const unsigned char*>(m_pending.constData());
            i -= codeStart;
        } else if (m_hasPicture && (beginsUnit(type) || firstSlice)) {
            emitUntil(codeStart, out);
            data = reinterpret_cast<const unsigned char*>(m_pending.constData());
            i -= codeStart;
        }
        if (isPicture(type))
            m_hasPicture = true;
        if (type == idrSlice)
            m_keyframe = true;
        if (type == sps)
            m_parameterSets = true;
        i += 3;
    }
    m_scan = i;
    if (!m_synced) {
        // Keep what a start code split across pieces may begin with.
        const qsizetype drop = std::max<qsizetype>(0, i - 1);
        m_dropped += quint64(drop);
        m_pending.remove(0, drop);
        m_pieces.assign(1, { m_pending.size(), arrival });
        m_scan = i - drop;
    }
    return out;
}

std::vector<H264AccessUnit> H264AccessUnits::flush()
{
    std::vector<H264AccessUnit> out;
    if (m_synced && m_hasPicture) {
        emitUntil(m_pending.size(), out);
        // What follows a pause must start with a new unit.
        m_synced = false;
    }
    return out;
}

std::int64_t H264AccessUnits::arrivalAt(qsizetype end) const
{
    for (const auto& [pieceEnd, arrival] : m_pieces)
        if (pieceEnd >= end)
            return arrival;
    return m_pieces.empty() ? 0 : m_pieces.back().second;
}

void H264AccessUnits::emitUntil(qsizetype end, std::vector<H264AccessUnit>& out)
{
    H264AccessUnit unit;
    unit.bytes = m_pending.left(end);
    unit.keyframe = m_keyframe;
    unit.parameterSets = m_parameterSets;
    unit.arrival = arrivalAt(end);
    out.push_back(std::move(unit));
    m_pending.remove(0, end);
    std::erase_if(m_pieces, [end](const auto& piece) { return piece.first <= end; });
    for (auto& piece : m_pieces)
        piece.first -= end;
    m_scan = 0;
    m_hasPicture = false;
    m_keyframe = false;
    m_parameterSets = false;
}

} // namespace pixmoth::capture::android
