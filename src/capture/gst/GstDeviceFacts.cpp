#include "capture/gst/GstDeviceFacts.h"

#include <algorithm>

namespace pixmoth::capture::gst {

namespace {

QString stringField(const GstStructure* s, const char* name)
{
    const gchar* value = s ? gst_structure_get_string(s, name) : nullptr;
    return value ? QString::fromUtf8(value).trimmed() : QString();
}

QString firstField(const GstStructure* s, std::initializer_list<const char*> names)
{
    for (const char* name : names) {
        QString value = stringField(s, name);
        if (!value.isEmpty())
            return value;
    }
    return {};
}

void addRates(const GValue* rate, std::vector<FrameRateRange>& ranges)
{
    if (!rate)
        return;
    if (GST_VALUE_HOLDS_FRACTION(rate)) {
        const int d = gst_value_get_fraction_denominator(rate);
        const double fps = d ? double(gst_value_get_fraction_numerator(rate)) / d : 0.0;
        if (fps > 0)
            ranges.push_back({ fps, fps });
    } else if (GST_VALUE_HOLDS_FRACTION_RANGE(rate)) {
        const GValue* low = gst_value_get_fraction_range_min(rate);
        const GValue* high = gst_value_get_fraction_range_max(rate);
        const int ld = gst_value_get_fraction_denominator(low);
        const int hd = gst_value_get_fraction_denominator(high);
        const double lo = ld ? double(gst_value_get_fraction_numerator(low)) / ld : 0.0;
        const double hi = hd ? double(gst_value_get_fraction_numerator(high)) / hd : 0.0;
        if (hi > 0)
            ranges.push_back({ lo, hi });
    } else if (GST_VALUE_HOLDS_LIST(rate)) {
        for (guint i = 0; i < gst_value_list_get_size(rate); ++i)
            addRates(gst_value_list_get_value(rate, i), ranges);
    }
}

bool isPictureStructure(const GstStructure* s)
{
    return gst_structure_has_name(s, "video/x-raw") || gst_structure_has_name(s, "image/jpeg")
        || gst_structure_has_name(s, "video/x-h264") || gst_structure_has_name(s, "video/x-h265");
}

bool isMuxedStructure(const GstStructure* s)
{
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
    if (node.isEmpty()) {
        node = firstField(properties, { "object.path" });
        if (node.startsWith(QLatin1String("v4l2:")))
            node = node.mid(5);
    }

    if (!serial.isEmpty())
        identity.uniqueID
            = QStringLiteral("usb-serial:") + vendor + QLatin1Char(':') + product + QLatin1Char(':') + serial;
    else if (!busPath.isEmpty())
        identity.uniqueID = QStringLiteral("bus-path:") + busPath;
    else if (!node.isEmpty())
        identity.uniqueID = QStringLiteral("node:") + node;
    else
        identity.uniqueID = QStringLiteral("name:") + displayName;

    if (!vendor.isEmpty() && !product.isEmpty())
        identity.modelID = vendor + QLatin1Char(':') + product;
    else
        identity.modelID = firstField(properties, { "device.product.name", "v4l2.device.card", "v4l2.device.driver" });
    if (identity.modelID.isEmpty())
        identity.modelID = identity.api.isEmpty() ? QStringLiteral("Video") : identity.api;
    return identity;
}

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
    for (guint i = 0; caps && i < gst_caps_get_size(caps); ++i)
        if (gst_structure_has_name(gst_caps_get_structure(caps, i), "video/x-raw"))
            return false;
    return true;
}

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

    GstStructure* fixed = gst_structure_copy(preferred);
    gst_structure_fixate_field_nearest_int(fixed, "width", G_MAXINT);
    gst_structure_fixate_field_nearest_int(fixed, "height", G_MAXINT);
    int width = 0;
    int height = 0;
    if (gst_structure_get_int(fixed, "width", &width) && gst_structure_get_int(fixed, "height", &height))
        format.formatDescription = FormatDescription{ MediaType::video, width, height };
    gst_structure_free(fixed);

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

bool readNegotiatedFormat(const GstCaps* caps, NegotiatedFormat& format)
{
    if (!caps || gst_caps_get_size(caps) == 0)
        return false;
    const GstStructure* s = gst_caps_get_structure(caps, 0);
    int width = 0;
    int height = 0;
    if (!g_str_has_prefix(gst_structure_get_name(s), "video/") || !gst_structure_get_int(s, "width", &width)
        || !gst_structure_get_int(s, "height", &height))
        return false;
    format.description = FormatDescription{ MediaType::video, width, height };
    if (!gst_structure_get_fraction(s, "framerate", &format.rateNumerator, &format.rateDenominator)
        || format.rateDenominator == 0) {
        format.rateNumerator = 0;
        format.rateDenominator = 1;
    }
    return true;
}

} // namespace pixmoth::capture::gst
