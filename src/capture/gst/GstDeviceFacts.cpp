/*
 * Translates what GStreamer says about a device (provider properties, caps and errors) into the
 * program's own types, keeping no state between calls. Offered caps may hold many structures with
 * ranges and lists, so they are walked structure by structure; walkRates unfolds the frame rates
 * for two users, addRates keeping whole ranges for the active format and ratesOf picking single
 * rates for capture modes. Negotiated caps are already fixed, so there the first structure is
 * enough, and the event and pad variants only fetch the caps and pass them on.
 */
#include "capture/gst/GstDeviceFacts.h"

#include "capture/DeviceKeys.h"
#include "capture/gst/GstRef.h"

#include <algorithm>

namespace pixmoth::capture::gst {

namespace {

// A null structure, an absent field, a field that is not a string and a blank value all come back
// as an empty string, so callers need a single test.
QString stringField(const GstStructure* s, const char* name)
{
    const gchar* value = s ? gst_structure_get_string(s, name) : nullptr;
    return value ? QString::fromUtf8(value).trimmed() : QString();
}

// The order of the names is their priority; a blank value counts as absent and the next name is
// tried.
QString firstField(const GstStructure* s, std::initializer_list<const char*> names)
{
    for (const char* name : names) {
        QString value = stringField(s, name);
        if (!value.isEmpty())
            return value;
    }
    return {};
}

// Walks a caps framerate value: `fixed` gets each single rate, `range` each range's ends, lists
// are walked through.
template <typename Fixed, typename Range> void walkRates(const GValue* rate, const Fixed& fixed, const Range& range)
{
    if (!rate)
        return;
    if (GST_VALUE_HOLDS_FRACTION(rate)) {
        fixed(gst_value_get_fraction_numerator(rate), gst_value_get_fraction_denominator(rate));
    } else if (GST_VALUE_HOLDS_FRACTION_RANGE(rate)) {
        range(gst_value_get_fraction_range_min(rate), gst_value_get_fraction_range_max(rate));
    } else if (GST_VALUE_HOLDS_LIST(rate)) {
        // Items may be ranges themselves: { 15/1, [ 1/1, 30/1 ] } calls `fixed` once and `range`
        // once.
        for (guint i = 0; i < gst_value_list_get_size(rate); ++i)
            walkRates(gst_value_list_get_value(rate, i), fixed, range);
    }
}

double framesPerSecond(int numerator, int denominator)
{
    // A zero denominator gives 0, which addRates drops, instead of a division by zero. 30000/1001
    // gives about 29.97.
    return denominator ? double(numerator) / denominator : 0.0;
}

double framesPerSecond(const GValue* fraction)
{
    return framesPerSecond(gst_value_get_fraction_numerator(fraction), gst_value_get_fraction_denominator(fraction));
}

// A single rate becomes a range with equal ends, so 30/1 is stored as 30 to 30. A rate of 0/1,
// GStreamer's mark for a variable rate, is dropped, but a range is judged by its upper end only: [
// 0/1, 30/1 ] stays as 0 to 30.
void addRates(const GValue* rate, std::vector<FrameRateRange>& ranges)
{
    walkRates(
        rate,
        [&](int numerator, int denominator) {
            const double fps = framesPerSecond(numerator, denominator);
            if (fps > 0)
                ranges.push_back({ fps, fps });
        },
        [&](const GValue* low, const GValue* high) {
            const double hi = framesPerSecond(high);
            if (hi > 0)
                ranges.push_back({ framesPerSecond(low), hi });
        });
}

// Compressed pictures count too, so a camera offering only MJPEG or H.264 is still a video device.
bool isPictureStructure(const GstStructure* s)
{
    return gst_structure_has_name(s, "video/x-raw") || gst_structure_has_name(s, "image/jpeg")
        || gst_structure_has_name(s, "video/x-h264") || gst_structure_has_name(s, "video/x-h265");
}

bool isMuxedStructure(const GstStructure* s)
{
    // "video/mpeg" names both elementary video and program streams; only a true "systemstream"
    // field marks the muxed kind, and an absent field counts as not muxed.
    gboolean systemStream = FALSE;
    return gst_structure_has_name(s, "video/mpegts")
        || (gst_structure_has_name(s, "video/mpeg") && gst_structure_get_boolean(s, "systemstream", &systemStream)
            && systemStream);
}

} // namespace

DeviceIdentity identifyDevice(const GstStructure* properties, const QString& displayName)
{
    DeviceIdentity identity;
    identity.api = firstField(properties, { "device.api" });
    // V4L2 (udev) and PipeWire spell these differently; the same physical device gives the same
    // values through both.
    const QString serial = firstField(properties, { "device.serial", "api.v4l2.cap.serial" });
    const QString vendor = firstField(properties, { "device.vendor.id" });
    const QString product = firstField(properties, { "device.product.id" });
    const QString busPath = firstField(properties, { "device.bus_path", "device.bus-path" });
    QString node = firstField(properties, { "device.path", "api.v4l2.path" });
    // Without a path property, the node is taken from the object path: "v4l2:/dev/video0" loses
    // its five-character prefix and becomes "/dev/video0". A path with another prefix is kept
    // whole.
    if (node.isEmpty()) {
        node = firstField(properties, { "object.path" });
        if (node.startsWith(QLatin1String("v4l2:")))
            node = node.mid(5);
    }

    identity.uniqueID = stableDeviceID(DeviceKeys{ serial, vendor, product, busPath, node, {}, {} }, displayName);
    identity.node = node;

    // Both halves are needed, giving for example "1a2b:3c4d"; with only one of them a readable
    // name is used instead.
    if (!vendor.isEmpty() && !product.isEmpty())
        identity.modelID = vendor + QLatin1Char(':') + product;
    else
        identity.modelID = firstField(properties, { "device.product.name", "v4l2.device.card", "v4l2.device.driver" });
    // Last resort, so that modelID never leaves here empty.
    if (identity.modelID.isEmpty())
        identity.modelID = identity.api.isEmpty() ? QStringLiteral("Video") : identity.api;
    return identity;
}

// One muxed structure among several is enough. Null or empty caps give false.
bool capsCarryMuxedStream(const GstCaps* caps)
{
    for (guint i = 0; caps && i < gst_caps_get_size(caps); ++i)
        if (isMuxedStructure(gst_caps_get_structure(caps, i)))
            return true;
    return false;
}

bool capsCarryVideo(const GstCaps* caps)
{
    for (guint i = 0; caps && i < gst_caps_get_size(caps); ++i)
        if (isPictureStructure(gst_caps_get_structure(caps, i)))
            return true;
    return false;
}

bool capsNeedDecoding(const GstCaps* caps)
{
    // A single raw structure settles it: a camera offering both raw video and MJPEG needs no
    // decoding. Null or empty caps give true.
    for (guint i = 0; caps && i < gst_caps_get_size(caps); ++i)
        if (gst_structure_has_name(gst_caps_get_structure(caps, i), "video/x-raw"))
            return false;
    return true;
}

// Works in two passes: the first picture structure fixes the size, then all structures are
// searched for the rates offered at that size. Without a picture structure the default format is
// returned.
ActiveFormat activeFormatFromCaps(const GstCaps* caps)
{
    ActiveFormat format;
    const GstStructure* preferred = nullptr;
    for (guint i = 0; caps && i < gst_caps_get_size(caps) && !preferred; ++i) {
        const GstStructure* s = gst_caps_get_structure(caps, i);
        if (isPictureStructure(s))
            preferred = s;
    }
    if (!preferred)
        return format;

    // Fixating changes the structure and the caps are read-only, hence the copy. Aiming at
    // G_MAXINT picks the largest value, so a width of [ 160, 1920 ] becomes 1920.
    const GstRef<GstStructure> fixed(gst_structure_copy(preferred));
    gst_structure_fixate_field_nearest_int(fixed.get(), "width", G_MAXINT);
    gst_structure_fixate_field_nearest_int(fixed.get(), "height", G_MAXINT);
    int width = 0;
    int height = 0;
    if (gst_structure_get_int(fixed.get(), "width", &width) && gst_structure_get_int(fixed.get(), "height", &height))
        format.formatDescription = FormatDescription{ MediaType::video, width, height };

    // The encoding does not matter here: raw 1280x720 at 10 fps and MJPEG 1280x720 at 30 fps both
    // add their rates. Repeated rates are not merged.
    for (guint i = 0; i < gst_caps_get_size(caps); ++i) {
        const GstStructure* s = gst_caps_get_structure(caps, i);
        int w = 0;
        int h = 0;
        if (!isPictureStructure(s) || !gst_structure_get_int(s, "width", &w) || !gst_structure_get_int(s, "height", &h)
            || w != width || h != height)
            continue;
        addRates(gst_structure_get_value(s, "framerate"), format.videoSupportedFrameRateRanges);
    }
    return format;
}

namespace {

// Kept as a fraction, not a double, so that a rate like 30000/1001 gets back into caps exactly.
struct RateChoice {
    int numerator;
    int denominator;
};

// Unlike addRates, this reduces a range to rates that can be requested: [ 1/1, 120/1 ] gives 120/1
// and 60/1, while [ 5/1, 30/1 ] gives 30/1 alone.
void ratesOf(const GValue* rate, std::vector<RateChoice>& rates)
{
    walkRates(
        rate,
        [&](int numerator, int denominator) {
            if (numerator > 0 && denominator > 0)
                rates.push_back({ numerator, denominator });
        },
        [&](const GValue* low, const GValue* high) {
            const int hn = gst_value_get_fraction_numerator(high);
            const int hd = gst_value_get_fraction_denominator(high);
            if (hn > 0 && hd > 0)
                rates.push_back({ hn, hd });
            GValue sixty = G_VALUE_INIT;
            g_value_init(&sixty, GST_TYPE_FRACTION);
            gst_value_set_fraction(&sixty, 60, 1);
            // The upper end must lie strictly above 60, since a range ending at 60/1 has just
            // added that rate.
            if (gst_value_compare(low, &sixty) != GST_VALUE_GREATER_THAN
                && gst_value_compare(high, &sixty) == GST_VALUE_GREATER_THAN)
                rates.push_back({ 60, 1 });
            g_value_unset(&sixty);
        });
}

// The largest value of an int field (a plain int, a range or a list).
int largestInt(const GstStructure* s, const char* name)
{
    // Fixating needs a structure it may change, so the caller's is copied.
    const GstRef<GstStructure> fixed(gst_structure_copy(s));
    int value = 0;
    // Returns false for a field that is fixed already; the read below tells.
    gst_structure_fixate_field_nearest_int(fixed.get(), name, G_MAXINT);
    // An absent field or one of another type yields 0.
    if (!gst_structure_get_int(fixed.get(), name, &value))
        value = 0;
    return value;
}

// Adds nothing when the field is absent, and the raw structure then yields no modes.
void formatsOf(const GstStructure* s, std::vector<QString>& formats)
{
    const GValue* value = gst_structure_get_value(s, "format");
    if (value && G_VALUE_HOLDS_STRING(value)) {
        formats.push_back(QString::fromUtf8(g_value_get_string(value)));
    } else if (value && GST_VALUE_HOLDS_LIST(value)) {
        for (guint i = 0; i < gst_value_list_get_size(value); ++i) {
            const GValue* item = gst_value_list_get_value(value, i);
            if (G_VALUE_HOLDS_STRING(item))
                formats.push_back(QString::fromUtf8(g_value_get_string(item)));
        }
    }
}

} // namespace

// Each structure gives every pairing of its formats and rates, in caps order: YUY2 and NV12 at
// 30/1 and 15/1 make four modes, the YUY2 ones first. A structure without a usable rate gives
// none.
std::vector<CaptureMode> captureModesFromCaps(const GstCaps* caps)
{
    std::vector<CaptureMode> modes;
    for (guint i = 0; caps && i < gst_caps_get_size(caps); ++i) {
        const GstStructure* s = gst_caps_get_structure(caps, i);
        const bool raw = gst_structure_has_name(s, "video/x-raw");
        if (!raw && !gst_structure_has_name(s, "image/jpeg"))
            continue;
        // Raw video in memory other than system memory (DMA-BUF, ...) is not for us.
        const GstCapsFeatures* features = gst_caps_get_features(caps, i);
        // Features marked ANY are let through, as they do not rule out system memory.
        if (features && !gst_caps_features_is_any(features)
            && !gst_caps_features_contains(features, GST_CAPS_FEATURE_MEMORY_SYSTEM_MEMORY))
            continue;
        const int width = largestInt(s, "width");
        const int height = largestInt(s, "height");
        std::vector<RateChoice> rates;
        ratesOf(gst_structure_get_value(s, "framerate"), rates);
        std::vector<QString> formats;
        if (raw)
            formatsOf(s, formats);
        else
            formats.push_back(QString());
        for (const QString& format : formats)
            for (const RateChoice& rate : rates)
                modes.push_back({ raw ? CaptureEncoding::raw : CaptureEncoding::mjpeg, format, width, height,
                    rate.numerator, rate.denominator });
    }
    return modes;
}

GstCaps* capsForCaptureMode(const CaptureMode& mode)
{
    // The temporary UTF-8 string lasts until the call ends, and the caps keep their own copy. The
    // caller owns the caps returned.
    GstCaps* caps = mode.encoding == CaptureEncoding::mjpeg
        ? gst_caps_new_empty_simple("image/jpeg")
        : gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, mode.pixelFormat.toUtf8().constData(), nullptr);
    gst_caps_set_simple(caps, "width", G_TYPE_INT, mode.width, "height", G_TYPE_INT, mode.height, "framerate",
        GST_TYPE_FRACTION, mode.rateNumerator, mode.rateDenominator, nullptr);
    return caps;
}

// Node and message are filled in before anything is decided, so even an unclassified failure
// carries them; `kind` then keeps its default. A null error gives an empty detail.
CaptureFailure classifySourceError(const GError* error, const QString& node)
{
    CaptureFailure failure;
    failure.node = node;
    failure.detail = QString::fromUtf8(error && error->message ? error->message : "");
    // Error codes are numbered per domain, so the same number from another domain would mean
    // something else.
    if (!error || error->domain != GST_RESOURCE_ERROR)
        return failure;
    switch (error->code) {
    case GST_RESOURCE_ERROR_BUSY:
        failure.kind = CaptureFailureKind::busy;
        break;
    case GST_RESOURCE_ERROR_NOT_AUTHORIZED:
        failure.kind = CaptureFailureKind::permission;
        break;
    case GST_RESOURCE_ERROR_NOT_FOUND:
        failure.kind = CaptureFailureKind::gone;
        break;
    default:
        break;
    }
    return failure;
}

// When this returns false, `format` has not been touched.
bool readNegotiatedFormat(const GstCaps* caps, NegotiatedFormat& format)
{
    if (!caps || gst_caps_get_size(caps) == 0)
        return false;
    const GstStructure* s = gst_caps_get_structure(caps, 0);
    int width = 0;
    int height = 0;
    // Reading plain ints also refuses caps whose size is still a range. Compressed "image/jpeg"
    // caps fail on the prefix.
    if (!g_str_has_prefix(gst_structure_get_name(s), "video/") || !gst_structure_get_int(s, "width", &width)
        || !gst_structure_get_int(s, "height", &height))
        return false;
    format.description = FormatDescription{ MediaType::video, width, height };
    // An absent or unusable rate becomes 0/1, so the denominator can be divided by; a variable
    // rate of 0/1 arrives as the same value.
    if (!gst_structure_get_fraction(s, "framerate", &format.rateNumerator, &format.rateDenominator)
        || format.rateDenominator == 0) {
        format.rateNumerator = 0;
        format.rateDenominator = 1;
    }
    // Pixels count as square unless the caps say otherwise.
    if (!gst_structure_get_fraction(
            s, "pixel-aspect-ratio", &format.pixelAspectNumerator, &format.pixelAspectDenominator)
        || format.pixelAspectDenominator == 0) {
        format.pixelAspectNumerator = 1;
        format.pixelAspectDenominator = 1;
    }
    return true;
}

bool readNegotiatedFormat(GstEvent* event, NegotiatedFormat& format)
{
    // Checked first because parsing is only valid on a caps event.
    if (!event || GST_EVENT_TYPE(event) != GST_EVENT_CAPS)
        return false;
    GstCaps* caps = nullptr;
    // The parsed caps still belong to the event, so they are not released here.
    gst_event_parse_caps(event, &caps);
    return readNegotiatedFormat(caps, format);
}

bool readNegotiatedFormat(GstPad* pad, NegotiatedFormat& format)
{
    // Unlike the event's caps, these come with a reference of their own, which GstRef releases. A
    // null pad ends as null caps and so as false.
    const GstRef<GstCaps> caps(pad ? gst_pad_get_current_caps(pad) : nullptr);
    return readNegotiatedFormat(caps.get(), format);
}

} // namespace pixmoth::capture::gst
