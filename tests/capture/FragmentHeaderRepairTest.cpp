/*
 * Builds movie fragment headers byte by byte and checks repairFragmentHeader against a small
 * reader written here. A case goes from sample values through run(), header() and fragment() to
 * bytes. readSamples() then lists what a reader would take from them before and after the repair,
 * and samplesOf() gives what was meant. The repair works on the array it is given and reports
 * whether it rewrote it; the length has to stay the same either way.
 */
#include "capture/FragmentHeaderRepair.h"

#include <QtEndian>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <vector>

using pixmoth::capture::repairFragmentHeader;

namespace {

// The header and run shapes below are the ones mp4mux writes for a sound track beside a picture:
// runs of one or two frames, each run's data apart from the next.
constexpr quint32 baseOffset = 0x1;
constexpr quint32 defaultDuration = 0x8;
constexpr quint32 defaultSize = 0x10;
constexpr quint32 defaultFlags = 0x20;
// From here to `sizes` the flags belong to a run (trun), those above to the track fragment's
// header (tfhd). The two boxes number their flags separately, which is why dataOffset and
// baseOffset are both 0x1.
constexpr quint32 dataOffset = 0x1;
constexpr quint32 firstFlags = 0x4;
constexpr quint32 durations = 0x100;
constexpr quint32 sizes = 0x200;
// Written wherever a flags field is present; readSamples steps over those fields, so the value is
// not compared.
constexpr quint32 soundFlags = 0xc0;

void put(QByteArray& out, quint32 value)
{
    char bytes[4];
    qToBigEndian(value, bytes);
    out.append(bytes, 4);
}

quint32 get(const QByteArray& in, qsizetype at)
{
    return qFromBigEndian<quint32>(in.constData() + at);
}

// The stated size counts the box's own eight bytes: a payload of 40 gives a box of 48.
QByteArray box(const char* type, const QByteArray& payload)
{
    QByteArray out;
    put(out, quint32(8 + payload.size()));
    return out + QByteArray(type, 4) + payload;
}

struct Sample {
    quint32 duration;
    quint32 size;
};

// The 64-bit base offset is written in any case, so `flags` must contain baseOffset or a reader
// would take it for defaults. Optional fields are recognised by flags and order alone, so
// duration, size and flags must stay in this sequence.
QByteArray header(quint32 flags, quint32 track, quint32 duration = 0, quint32 size = 0)
{
    QByteArray out;
    put(out, flags);
    put(out, track);
    put(out, 0);
    put(out, 4096); // base data offset
    if (flags & defaultDuration)
        put(out, duration);
    if (flags & defaultSize)
        put(out, size);
    if (flags & defaultFlags)
        put(out, soundFlags);
    return box("tfhd", out);
}

// Duration and size go into the bytes only where `flags` names them, which is how a case drops a
// value that `samples` still holds. The offset is written in any case, so dataOffset must be in
// `flags`. One sample with both values makes a box of 28 bytes, one with neither 20.
QByteArray run(quint32 flags, quint32 offset, const std::vector<Sample>& samples)
{
    QByteArray out;
    put(out, flags);
    put(out, quint32(samples.size()));
    put(out, offset);
    if (flags & firstFlags)
        put(out, soundFlags);
    for (const Sample& sample : samples) {
        if (flags & durations)
            put(out, sample.duration);
        if (flags & sizes)
            put(out, sample.size);
    }
    return box("trun", out);
}

QByteArray decodeTime()
{
    QByteArray out;
    put(out, 0);
    put(out, 48128);
    return box("tfdt", out);
}

QByteArray fragment(const QByteArray& trafs)
{
    QByteArray sequence;
    put(sequence, 0);
    put(sequence, 7);
    return box("moof", box("mfhd", sequence) + trafs);
}

struct Read {
    quint32 duration;
    quint32 size;
    quint32 offset;
    bool operator==(const Read& other) const
    {
        return duration == other.duration && size == other.size && offset == other.offset;
    }
};

// Every sample as a reader takes it: from its run, else from the track fragment's header, else
// from the movie's track defaults, which mp4mux writes as 0. Nothing when the header does not
// parse. Each sample's data offset is where its run says plus the sizes before it in the run.
std::optional<std::map<quint32, std::vector<Read>>> readSamples(const QByteArray& moof)
{
    std::map<quint32, std::vector<Read>> tracks;
    if (moof.size() < 8 || get(moof, 0) != quint32(moof.size()) || moof.mid(4, 4) != "moof")
        return std::nullopt;
    for (qsizetype at = 8; at < moof.size();) {
        const quint32 size = get(moof, at);
        // A size below 8 could not hold the box's own header, and 0 would keep the loop in place.
        if (size < 8 || size > quint64(moof.size() - at))
            return std::nullopt;
        if (moof.mid(at + 4, 4) == "traf") {
            // Declared per track fragment so that one track's defaults do not reach the next; the
            // tfhd has to come before the runs that use them.
            quint32 track = 0;
            std::optional<quint32> trackDuration;
            std::optional<quint32> trackSize;
            for (qsizetype child = at + 8; child < at + size;) {
                const quint32 childSize = get(moof, child);
                if (childSize < 8)
                    return std::nullopt;
                const QByteArray type = moof.mid(child + 4, 4);
                const quint32 flags = get(moof, child + 8) & 0xffffff;
                if (type == "tfhd") {
                    track = get(moof, child + 12);
                    // Skips size, type, flags and track (16 bytes), then the optional 64-bit base
                    // offset and the 32-bit sample description index (0x2).
                    qsizetype field = child + 16 + ((flags & baseOffset) ? 8 : 0) + ((flags & 0x2) ? 4 : 0);
                    if (flags & defaultDuration) {
                        trackDuration = get(moof, field);
                        field += 4;
                    }
                    if (flags & defaultSize)
                        trackSize = get(moof, field);
                } else if (type == "trun") {
                    const quint32 count = get(moof, child + 12);
                    qsizetype field = child + 16;
                    quint32 offset = (flags & dataOffset) ? get(moof, field) : 0;
                    field += (flags & dataOffset) ? 4 : 0;
                    field += (flags & firstFlags) ? 4 : 0;
                    for (quint32 i = 0; i < count; ++i) {
                        // Starts from the track's defaults, or 0, and the run's own values replace
                        // them below. A run with dataOffset alone under a header without defaults
                        // therefore reads as duration 0 and size 0.
                        Read read{ trackDuration.value_or(0), trackSize.value_or(0), offset };
                        if (flags & durations) {
                            read.duration = get(moof, field);
                            field += 4;
                        }
                        if (flags & sizes) {
                            read.size = get(moof, field);
                            field += 4;
                        }
                        field += (flags & 0x400) ? 4 : 0;
                        field += (flags & 0x800) ? 4 : 0;
                        offset += read.size;
                        tracks[track].push_back(read);
                    }
                    // Flags and sample count together fix the length of a run, so fields that end
                    // elsewhere mean the box contradicts itself.
                    if (field != child + childSize)
                        return std::nullopt;
                }
                child += childSize;
            }
        } else if (moof.mid(at + 4, 4) != "mfhd" && moof.mid(at + 4, 4) != "free") {
            return std::nullopt;
        }
        at += size;
    }
    return tracks;
}

// For the silence case, from 16 with a gap of 100, the offsets are 16, then 122 and 128, then 234,
// then 340: the gap follows a run, while frames inside one run lie end to end.
std::vector<Read> samplesOf(quint32 firstOffset, const std::vector<std::vector<Sample>>& runs, quint32 gap)
{
    std::vector<Read> reads;
    quint32 offset = firstOffset;
    for (const auto& samples : runs) {
        for (const Sample& sample : samples) {
            reads.push_back({ sample.duration, sample.size, offset });
            offset += sample.size;
        }
        offset += gap;
    }
    return reads;
}

TEST(FragmentHeaderRepair, StatesEverySampleTheMuxerLeftToDefaultsItNoLongerStates)
{
    // The runs' data lie 100 bytes apart (the picture's frames between them).
    const Sample silent{ 1024, 6 };
    const std::vector<std::vector<Sample>> silence = { { silent }, { silent, silent }, { silent }, { silent } };
    const std::vector<std::vector<Sample>> tone
        = { { { 1024, 310 } }, { { 1024, 290 }, { 1024, 301 } }, { { 1024, 288 } }, { { 1024, 310 } } };
    // The first and last frames last 990, not 1024, so the last run cannot simply be given the
    // duration of the frames right before it.
    const std::vector<std::vector<Sample>> priming = { { { 990, 6 } }, { { 1024, 6 }, { 1024, 6 } }, { { 990, 6 } } };
    // Has to start at 16 and leave 100 between runs, like the samplesOf(16, ..., 100) calls below,
    // or the comparison would fail on offsets alone.
    auto offsets = [](const std::vector<std::vector<Sample>>& runs) {
        std::vector<quint32> starts;
        quint32 offset = 16;
        for (const auto& samples : runs) {
            starts.push_back(offset);
            for (const Sample& sample : samples)
                offset += sample.size;
            offset += 100;
        }
        return starts;
    };
    // Builds track 2, the one the checks look up. runFlags needs an entry for each run, as both
    // are read by the same index.
    auto traf
        = [&](quint32 tfhdFlags, const std::vector<std::vector<Sample>>& runs, const std::vector<quint32>& runFlags) {
              QByteArray bytes = header(tfhdFlags, 2) + decodeTime();
              const auto starts = offsets(runs);
              for (std::size_t i = 0; i < runs.size(); ++i)
                  bytes += run(runFlags[i], starts[i], runs[i]);
              return box("traf", bytes);
          };
    const quint32 both = dataOffset | durations | sizes;
    const struct {
        const char* what;
        QByteArray moof;
        std::vector<std::vector<Sample>> meant;
        // Both what repairFragmentHeader must return and whether the untouched header reads wrong,
        // so a row cannot ask for a rewrite that is not needed.
        bool rewritten;
    } cases[] = {
        // After the two-frame run the header stops stating the defaults; the last run, like the
        // first frame, states nothing: size 0 for a reader.
        { "digital silence, the last run's size and duration unstated",
            fragment(traf(baseOffset | defaultFlags, silence, { both, both | firstFlags, both, dataOffset })), silence,
            true },
        // Sizes differ, so every run states them; the duration is unstated in the runs after the
        // last two-frame run.
        { "a tone, durations unstated in the last runs",
            fragment(traf(
                baseOffset | defaultFlags, tone, { both, both | firstFlags, dataOffset | sizes, dataOffset | sizes })),
            tone, true },
        { "the first frame shorter, a later one alike unstated",
            fragment(traf(baseOffset | defaultFlags, priming, { both, both | firstFlags, dataOffset })), priming,
            true },
        // Restated, the header would be four bytes short: the first run keeps its first frame's
        // flags, which it could have left to the default.
        { "four bytes to spare",
            fragment(traf(baseOffset | defaultFlags, { { silent }, { silent } }, { both | firstFlags, dataOffset })),
            { { silent }, { silent } }, true },
        { "every value stated", fragment(traf(baseOffset | defaultFlags, tone, { both, both, both, both })), tone,
            false },
        { "defaults stated and used",
            fragment(box("traf",
                header(baseOffset | defaultDuration | defaultSize | defaultFlags, 2, 1024, 6) + decodeTime()
                    + run(dataOffset, 16, { silent }) + run(dataOffset, 122, { silent }))),
            { { silent }, { silent } }, false },
        // The picture's track fragment beside the sound's is written back as it was.
        { "beside a track fragment that needs nothing",
            fragment(box("traf",
                         header(baseOffset | defaultDuration | defaultFlags, 1, 1500) + decodeTime()
                             + run(dataOffset | sizes, 200, { { 1500, 9000 } })
                             + run(dataOffset | sizes, 9306, { { 1500, 3000 } }))
                + traf(baseOffset | defaultFlags, silence, { both, both | firstFlags, both, dataOffset })),
            silence, true },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.what);
        QByteArray moof = row.moof;
        const auto before = readSamples(moof);
        ASSERT_TRUE(before);
        // Each case to rewrite reads wrong as written.
        EXPECT_EQ(before->at(2) == samplesOf(16, row.meant, 100), !row.rewritten);
        EXPECT_EQ(repairFragmentHeader(moof), row.rewritten);
        // Data offsets and whatever follows the header in a file depend on its length, so not one
        // byte may be added or dropped.
        ASSERT_EQ(moof.size(), row.moof.size());
        if (!row.rewritten) {
            EXPECT_EQ(moof, row.moof);
        }
        const auto after = readSamples(moof);
        ASSERT_TRUE(after);
        EXPECT_TRUE(after->at(2) == samplesOf(16, row.meant, 100));
        // Track 1 in the last row must read as it did before; values are compared here, not the
        // place of its boxes in the header.
        for (const auto& [track, reads] : *before) {
            if (track != 2) {
                EXPECT_TRUE(after->at(track) == reads);
            }
        }
    }
}

TEST(FragmentHeaderRepair, LeavesWhatItCannotRewriteWithinTheSameLength)
{
    // In the "no room" case the unstated run needs eight more bytes for its duration and size. The
    // first run's frames differ in both, so it has to go on stating them and frees nothing.
    const QByteArray stated = header(baseOffset | defaultFlags, 2) + decodeTime();
    // The cut cases contradict their own sizes: a run of 28 bytes is cut to 20, and a fragment of
    // 96 to 60.
    const struct {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        // Two different frames in the first run, the defaults gone, a later run unstated: its
        // values need bytes the header does not have.
        { "no room",
            fragment(box("traf",
                stated + run(dataOffset | durations | sizes, 16, { { 1024, 6 }, { 990, 7 } })
                    + run(dataOffset, 200, { { 1024, 6 } }))) },
        { "a run longer than its box",
            fragment(box("traf", stated + run(dataOffset | durations | sizes, 16, { { 1024, 6 } }).left(20))) },
        { "a box longer than the header",
            fragment(box("traf", stated + run(dataOffset, 16, { { 1024, 6 } }))).left(60) },
        { "no fragment header at all", box("mdat", QByteArray(40, 'x')) },
        { "too short", QByteArray("moof") },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.what);
        QByteArray bytes = row.bytes;
        EXPECT_FALSE(repairFragmentHeader(bytes));
        // A return of false also means unchanged bytes, including for input that does not parse.
        EXPECT_EQ(bytes, row.bytes);
    }
}

} // namespace
