/*
 * Takes a moof box apart, fills in the sample durations and sizes its track runs leave unstated,
 * and packs it again at the same length. repairFragmentHeader drives the steps: childBoxes finds
 * the boxes, parseTrackFragment reads each traf, resolveValues fills the gaps, restate picks new
 * defaults and the encode functions write the result. A step that meets something it does not
 * understand returns nothing or false, which ends the repair. The caller's bytes are replaced only
 * in the last step, so a repair given up half-way leaves them as they were.
 */
#include "capture/FragmentHeaderRepair.h"

#include <QtEndian>
#include <algorithm>
#include <optional>
#include <set>
#include <vector>

namespace pixmoth::capture {

namespace {

// Track fragment header (tfhd) flags.
constexpr quint32 baseDataOffsetPresent = 0x1;
constexpr quint32 sampleDescriptionPresent = 0x2;
constexpr quint32 defaultDurationPresent = 0x8;
constexpr quint32 defaultSizePresent = 0x10;
constexpr quint32 defaultFlagsPresent = 0x20;
// Track run (trun) flags.
constexpr quint32 dataOffsetPresent = 0x1;
constexpr quint32 firstSampleFlagsPresent = 0x4;
// From this bit on, each flag adds four bytes to every sample of the run; the two above add one
// field for the whole run.
constexpr quint32 durationPresent = 0x100;
constexpr quint32 sizePresent = 0x200;
constexpr quint32 flagsPresent = 0x400;
constexpr quint32 compositionOffsetPresent = 0x800;

// A big-endian cursor over one box's payload. It keeps a reference to the array, which must
// outlive it, and stops at the box's end rather than the array's, so a damaged box cannot read
// into the next one.
class Reader {
public:
    Reader(const QByteArray& bytes, qsizetype begin, qsizetype end)
        : m_bytes(bytes)
        , m_position(begin)
        , m_end(end)
    {
    }
    std::optional<quint32> u32()
    {
        // A read that does not fit leaves the position where it was.
        if (m_end - m_position < 4)
            return std::nullopt;
        const quint32 value = qFromBigEndian<quint32>(m_bytes.constData() + m_position);
        m_position += 4;
        return value;
    }
    std::optional<quint64> u64()
    {
        const auto high = u32();
        // When only the high half fits, the position has already moved by four; parseHeader gives
        // up on the whole box then.
        const auto low = high ? u32() : std::nullopt;
        if (!low)
            return std::nullopt;
        return (quint64(*high) << 32) | *low;
    }
    // The parsers end with this test, so a box with bytes left over is refused.
    bool atEnd() const { return m_position == m_end; }

private:
    const QByteArray& m_bytes;
    qsizetype m_position;
    qsizetype m_end;
};

void putU32(QByteArray& out, quint32 value)
{
    char bytes[4];
    qToBigEndian(value, bytes);
    out.append(bytes, 4);
}

QByteArray boxed(const char* type, const QByteArray& payload)
{
    QByteArray out;
    // The size counts the eight header bytes too: an empty payload gives 8.
    putU32(out, quint32(8 + payload.size()));
    out.append(type, 4);
    return out + payload;
}

// An empty duration or size means the run did not state it, which differs from a stated 0. The
// other two need no such mark, as encodeRun writes them only when the run's flag says they were
// there.
struct Sample {
    std::optional<quint32> duration;
    std::optional<quint32> size;
    quint32 flags = 0;
    quint32 compositionOffset = 0;
};

struct Run {
    quint32 versionAndFlags = 0;
    quint32 dataOffset = 0;
    quint32 firstSampleFlags = 0;
    // Set by restate and obeyed by encodeRun; growByFour clears it again when four bytes are
    // wanted back.
    bool dropFirstSampleFlags = false;
    std::vector<Sample> samples;

    // The top byte is the version and the low 24 bits are the flags: 0x01000205 gives 0x205.
    quint32 flags() const { return versionAndFlags & 0xffffff; }
};

// After parsing, the duration and size optionals decide what encodeHeader writes, and their two
// flag bits may be out of date. The other optional fields still follow their bits.
struct Header {
    quint32 versionAndFlags = 0;
    quint32 trackId = 0;
    quint64 baseDataOffset = 0;
    quint32 sampleDescription = 0;
    std::optional<quint32> duration;
    std::optional<quint32> size;
    quint32 sampleFlags = 0;

    quint32 flags() const { return versionAndFlags & 0xffffff; }
};

// One child box of a track fragment: the header, a run, or anything else kept as it was.
struct Child {
    enum class Kind { header, run, other } kind = Kind::other;
    // Index into TrackFragment::runs, used for Kind::run only; it stays right while that vector
    // grows.
    std::size_t run = 0;
    QByteArray bytes;
};

// The children keep the order in which the boxes came, so encoding puts them back in the same
// order around the rewritten header and runs.
struct TrackFragment {
    Header header;
    bool haveHeader = false;
    std::vector<Run> runs;
    std::vector<Child> children;
};

// One child box of the moof: a track fragment to encode anew, or, when there is none, bytes copied
// as they are.
struct Part {
    std::optional<TrackFragment> fragment;
    QByteArray bytes;
};

std::optional<Header> parseHeader(Reader& in)
{
    Header header;
    const auto versionAndFlags = in.u32();
    const auto trackId = versionAndFlags ? in.u32() : std::nullopt;
    if (!trackId)
        return std::nullopt;
    header.versionAndFlags = *versionAndFlags;
    header.trackId = *trackId;
    const quint32 flags = header.flags();
    // The optional fields have no tags of their own, so they must be read in exactly this order;
    // encodeHeader writes them in the same one.
    if (flags & baseDataOffsetPresent) {
        const auto base = in.u64();
        if (!base)
            return std::nullopt;
        header.baseDataOffset = *base;
    }
    if (flags & sampleDescriptionPresent) {
        const auto value = in.u32();
        if (!value)
            return std::nullopt;
        header.sampleDescription = *value;
    }
    if (flags & defaultDurationPresent) {
        header.duration = in.u32();
        if (!header.duration)
            return std::nullopt;
    }
    if (flags & defaultSizePresent) {
        header.size = in.u32();
        if (!header.size)
            return std::nullopt;
    }
    if (flags & defaultFlagsPresent) {
        const auto value = in.u32();
        if (!value)
            return std::nullopt;
        header.sampleFlags = *value;
    }
    // Bytes left over would belong to a field this does not know, and encoding would lose them. A
    // flag that brings no field passes and is kept in the flags word.
    if (!in.atEnd())
        return std::nullopt;
    return header;
}

std::optional<Run> parseRun(Reader& in)
{
    Run run;
    const auto versionAndFlags = in.u32();
    const auto count = versionAndFlags ? in.u32() : std::nullopt;
    if (!count)
        return std::nullopt;
    run.versionAndFlags = *versionAndFlags;
    const quint32 flags = run.flags();
    // True when the field is absent, leaving the target alone; false only when the flag promises a
    // field and the box has no bytes left for it.
    auto field = [&](quint32 bit, quint32& into) {
        if (!(flags & bit))
            return true;
        const auto value = in.u32();
        if (value)
            into = *value;
        return value.has_value();
    };
    if (!field(dataOffsetPresent, run.dataOffset) || !field(firstSampleFlagsPresent, run.firstSampleFlags))
        return std::nullopt;
    // Each sample takes at least four bytes when any field is stated: a count larger than the box
    // is a damaged header, not a reason to allocate.
    if ((flags & (durationPresent | sizePresent | flagsPresent | compositionOffsetPresent)) && *count > (1u << 24))
        return std::nullopt;
    run.samples.resize(*count);
    for (Sample& sample : run.samples) {
        quint32 duration = 0;
        quint32 size = 0;
        // The order of these calls is the order of the fields in the box, and the first one that
        // fails ends the parse.
        if (!field(durationPresent, duration) || !field(sizePresent, size) || !field(flagsPresent, sample.flags)
            || !field(compositionOffsetPresent, sample.compositionOffset))
            return std::nullopt;
        // Without its flag the value stays empty instead of becoming 0, so resolveValues can tell
        // it is missing.
        if (flags & durationPresent)
            sample.duration = duration;
        if (flags & sizePresent)
            sample.size = size;
    }
    if (!in.atEnd())
        return std::nullopt;
    return run;
}

// Positions are offsets into the whole moof array, not into the parent box.
struct BoxSpan {
    QByteArray type;
    qsizetype begin = 0; // of the box
    qsizetype payload = 0;
    qsizetype end = 0;
};

// The boxes inside [begin, end); none when one of them does not fit.
std::optional<std::vector<BoxSpan>> childBoxes(const QByteArray& bytes, qsizetype begin, qsizetype end)
{
    std::vector<BoxSpan> boxes;
    while (begin < end) {
        // Fewer than eight bytes cannot hold a box header, so the whole list is refused.
        if (end - begin < 8)
            return std::nullopt;
        const quint32 size = qFromBigEndian<quint32>(bytes.constData() + begin);
        // Sizes of 0 and 1 (to the end, 64 bits) are never written inside a fragment header.
        if (size < 8 || size > quint64(end - begin))
            return std::nullopt;
        // A box of size 16 at offset 8 has its payload at 16 and its end at 24, where the next box
        // begins.
        boxes.push_back({ bytes.mid(begin + 4, 4), begin, begin + 8, begin + qsizetype(size) });
        begin += size;
    }
    return boxes;
}

std::optional<TrackFragment> parseTrackFragment(const QByteArray& bytes, const BoxSpan& traf)
{
    const auto boxes = childBoxes(bytes, traf.payload, traf.end);
    if (!boxes)
        return std::nullopt;
    TrackFragment fragment;
    for (const BoxSpan& box : *boxes) {
        Reader in(bytes, box.payload, box.end);
        if (box.type == "tfhd") {
            const auto header = parseHeader(in);
            // A second tfhd is refused, as only one header can be kept for the runs.
            if (!header || fragment.haveHeader)
                return std::nullopt;
            fragment.header = *header;
            fragment.haveHeader = true;
            fragment.children.push_back({ Child::Kind::header, 0, {} });
        } else if (box.type == "trun") {
            auto run = parseRun(in);
            if (!run)
                return std::nullopt;
            // The index is taken before the run is added, so it is the place the run gets on the
            // next line.
            fragment.children.push_back({ Child::Kind::run, fragment.runs.size(), {} });
            fragment.runs.push_back(std::move(*run));
        } else {
            fragment.children.push_back({ Child::Kind::other, 0, bytes.mid(box.begin, box.end - box.begin) });
        }
    }
    if (!fragment.haveHeader)
        return std::nullopt;
    return fragment;
}

// Whether some run leaves a sample's value to a default the header no longer states.
bool leavesValuesUnstated(const TrackFragment& fragment)
{
    const bool noDuration = !fragment.header.duration;
    const bool noSize = !fragment.header.size;
    return std::any_of(fragment.runs.begin(), fragment.runs.end(), [&](const Run& run) {
        // A run without samples leaves nothing open, whatever its flags say.
        return !run.samples.empty()
            && ((noDuration && !(run.flags() & durationPresent)) || (noSize && !(run.flags() & sizePresent)));
    });
}

// Fills in every sample's duration and size as readers were meant to see them; false when a value
// cannot be known.
bool resolveValues(TrackFragment& fragment)
{
    // The first sample of the first run is the source for missing values, so there must be one.
    if (fragment.runs.empty() || fragment.runs.front().samples.empty())
        return false;
    const Sample first = fragment.runs.front().samples.front();
    // A default the header still states comes before the first sample's value. With no default, a
    // first run stating 1024 gives 1024 to the samples of a later run that states nothing.
    const auto meantDuration = fragment.header.duration ? fragment.header.duration : first.duration;
    const auto meantSize = fragment.header.size ? fragment.header.size : first.size;
    for (Run& run : fragment.runs) {
        for (Sample& sample : run.samples) {
            if (!sample.duration)
                sample.duration = meantDuration;
            if (!sample.size)
                sample.size = meantSize;
            // Reached when neither the header nor the first run states the value. The samples may
            // be partly filled by then, so the fragment must not be encoded.
            if (!sample.duration || !sample.size)
                return false;
        }
    }
    return true;
}

// The default that states the fragment's values in the fewest bytes (none: every run states them).
std::optional<quint32> cheapestDefault(const TrackFragment& fragment, std::optional<quint32> Sample::*field)
{
    std::set<quint32> candidates;
    for (const Run& run : fragment.runs)
        for (const Sample& sample : run.samples)
            candidates.insert(*(sample.*field));
    // A default costs four bytes, and each run with a sample that differs from it costs four bytes
    // per sample. For a run of two samples at 1024 and one of three at 512, no default costs 20,
    // 1024 costs 4 + 12 = 16 and 512 costs 4 + 8 = 12, so 512 is chosen.
    auto cost = [&](std::optional<quint32> value) {
        std::size_t bytes = value ? 4 : 0;
        for (const Run& run : fragment.runs) {
            const bool allDefault = value && std::all_of(run.samples.begin(), run.samples.end(), [&](const Sample& s) {
                return *(s.*field) == *value;
            });
            if (!allDefault)
                bytes += 4 * run.samples.size();
        }
        return bytes;
    };
    std::optional<quint32> best;
    std::size_t bestCost = cost(std::nullopt);
    for (const quint32 candidate : candidates) {
        const std::size_t candidateCost = cost(candidate);
        // On a tie the earlier choice stays: no default first, then the smaller value. A single
        // sample costs four bytes either way and so gets no default.
        if (candidateCost < bestCost) {
            best = candidate;
            bestCost = candidateCost;
        }
    }
    return best;
}

// Replaces the header's defaults with the cheapest ones. This is right only after resolveValues,
// when each sample carries its own value and no longer depends on the old default.
void restate(TrackFragment& fragment)
{
    fragment.header.duration = cheapestDefault(fragment, &Sample::duration);
    fragment.header.size = cheapestDefault(fragment, &Sample::size);
    const bool defaultFlags = fragment.header.flags() & defaultFlagsPresent;
    for (Run& run : fragment.runs) {
        // The first sample's own flags say nothing the header's default does not.
        run.dropFirstSampleFlags = (run.flags() & firstSampleFlagsPresent) && !(run.flags() & flagsPresent)
            && defaultFlags && run.firstSampleFlags == fragment.header.sampleFlags;
    }
}

QByteArray encodeHeader(const Header& header)
{
    // The two bits are worked out afresh from the optionals: flags 0x38 with neither value set
    // become 0x20.
    quint32 flags = header.flags() & ~(defaultDurationPresent | defaultSizePresent);
    if (header.duration)
        flags |= defaultDurationPresent;
    if (header.size)
        flags |= defaultSizePresent;
    QByteArray out;
    putU32(out, (header.versionAndFlags & 0xff000000) | flags);
    putU32(out, header.trackId);
    if (flags & baseDataOffsetPresent) {
        putU32(out, quint32(header.baseDataOffset >> 32));
        putU32(out, quint32(header.baseDataOffset));
    }
    if (flags & sampleDescriptionPresent)
        putU32(out, header.sampleDescription);
    if (header.duration)
        putU32(out, *header.duration);
    if (header.size)
        putU32(out, *header.size);
    if (flags & defaultFlagsPresent)
        putU32(out, header.sampleFlags);
    return boxed("tfhd", out);
}

QByteArray encodeRun(const Run& run, const Header& header)
{
    // Compares optionals, so it is used only once the header is known to have a default.
    auto differs = [&](std::optional<quint32> Sample::*field, std::optional<quint32> value) {
        return std::any_of(run.samples.begin(), run.samples.end(), [&](const Sample& s) { return s.*field != value; });
    };
    quint32 flags = run.flags() & ~(durationPresent | sizePresent);
    if (run.dropFirstSampleFlags)
        flags &= ~firstSampleFlagsPresent;
    // A flag covers the whole run: one sample that differs from the default makes the run state
    // the value for all of its samples. cheapestDefault counts its bytes by the same rule.
    if (!header.duration || differs(&Sample::duration, header.duration))
        flags |= durationPresent;
    if (!header.size || differs(&Sample::size, header.size))
        flags |= sizePresent;
    QByteArray out;
    putU32(out, (run.versionAndFlags & 0xff000000) | flags);
    putU32(out, quint32(run.samples.size()));
    if (flags & dataOffsetPresent)
        putU32(out, run.dataOffset);
    if (flags & firstSampleFlagsPresent)
        putU32(out, run.firstSampleFlags);
    // The fields go out in the order parseRun reads them.
    for (const Sample& sample : run.samples) {
        if (flags & durationPresent)
            putU32(out, *sample.duration);
        if (flags & sizePresent)
            putU32(out, *sample.size);
        if (flags & flagsPresent)
            putU32(out, sample.flags);
        if (flags & compositionOffsetPresent)
            putU32(out, sample.compositionOffset);
    }
    return boxed("trun", out);
}

// Builds the whole moof, with sizes worked out anew from the inside out. The padding lies inside
// the box as its last child, so the moof's own size includes it.
QByteArray encodeMovieFragment(const std::vector<Part>& parts, const QByteArray& padding)
{
    QByteArray payload;
    for (const Part& part : parts) {
        if (!part.fragment) {
            payload += part.bytes;
            continue;
        }
        const TrackFragment& fragment = *part.fragment;
        QByteArray trackFragment;
        for (const Child& child : fragment.children) {
            switch (child.kind) {
            case Child::Kind::header:
                trackFragment += encodeHeader(fragment.header);
                break;
            case Child::Kind::run:
                trackFragment += encodeRun(fragment.runs[child.run], fragment.header);
                break;
            case Child::Kind::other:
                trackFragment += child.bytes;
                break;
            }
        }
        payload += boxed("traf", trackFragment);
    }
    return boxed("moof", payload + padding);
}

// Four bytes more without changing what the header says: a first sample's flags given back, or
// the sample description stated (mp4mux writes one per track).
bool growByFour(std::vector<Part>& parts)
{
    // Giving back a first sample's flags is tried in all fragments before any header is touched.
    // Each way returns at once, so the header grows by exactly four bytes.
    for (Part& part : parts) {
        if (!part.fragment)
            continue;
        for (Run& run : part.fragment->runs) {
            if (run.dropFirstSampleFlags) {
                run.dropFirstSampleFlags = false;
                return true;
            }
        }
    }
    for (Part& part : parts) {
        if (part.fragment && !(part.fragment->header.flags() & sampleDescriptionPresent)) {
            // Setting the bit is what makes encodeHeader write the field.
            part.fragment->header.versionAndFlags |= sampleDescriptionPresent;
            part.fragment->header.sampleDescription = 1;
            return true;
        }
    }
    return false;
}

} // namespace

bool repairFragmentHeader(QByteArray& moof)
{
    // The array must hold exactly one moof box: its stated size has to equal the array's length.
    if (moof.size() < 8 || moof.mid(4, 4) != "moof"
        || qFromBigEndian<quint32>(moof.constData()) != quint32(moof.size()))
        return false;
    const auto boxes = childBoxes(moof, 8, moof.size());
    if (!boxes)
        return false;
    std::vector<Part> parts;
    bool needed = false;
    for (const BoxSpan& box : *boxes) {
        Part part;
        if (box.type == "traf") {
            part.fragment = parseTrackFragment(moof, box);
            if (!part.fragment)
                return false;
            // Only fragments with gaps are changed. One that cannot be resolved ends the repair
            // for the whole header, even if others could be.
            if (leavesValuesUnstated(*part.fragment)) {
                needed = true;
                if (!resolveValues(*part.fragment))
                    return false;
                restate(*part.fragment);
            } else {
                // Stated in full already: written back exactly as it came.
                part.fragment.reset();
            }
        }
        if (!part.fragment)
            part.bytes = moof.mid(box.begin, box.end - box.begin);
        parts.push_back(std::move(part));
    }
    // Without this a header that needs nothing would be encoded again and reported as rewritten.
    if (!needed)
        return false;

    // A first encoding without padding measures the room. From 200 bytes, a result of 188 leaves
    // 12 for a free box, 196 leaves 4 for growByFour, and 204 gives -4, which is refused because
    // the stated values do not fit.
    qsizetype spare = moof.size() - encodeMovieFragment(parts, {}).size();
    if (spare == 4 && growByFour(parts))
        spare = 0;
    // What is left is a free box at the header's end (readers skip it); none smaller than its own
    // header fits.
    if (spare < 0 || (spare > 0 && spare < 8))
        return false;
    // The free box's own header takes eight of the spare bytes: 12 spare bytes make a box with
    // four zero bytes of payload.
    const QByteArray padding = spare > 0 ? boxed("free", QByteArray(spare - 8, '\0')) : QByteArray();
    const QByteArray repaired = encodeMovieFragment(parts, padding);
    // The length is checked on the final bytes, since a change of even one byte would shift the
    // data that the file's offsets point to.
    if (repaired.size() != moof.size())
        return false;
    moof = repaired;
    return true;
}

} // namespace pixmoth::capture
