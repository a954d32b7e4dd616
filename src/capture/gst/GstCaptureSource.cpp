/*
 * Builds the bin that turns one device element into raw video, and shuts that bin down when its
 * owner goes. The chain grows from the device element through an optional caps filter that pins a
 * mode, then, if asked, a decoder, a converter and a filter holding the preview formats; whichever
 * element ends it is exposed as the bin's "src" pad. A decodebin has no source pads until data has
 * reached it, so that one link is made later by a signal handler, while the rest of the chain is
 * linked at once.
 */
#include "capture/gst/GstCaptureSource.h"

namespace pixmoth::capture::gst {

namespace {

// Runs for each pad decodebin exposes. A muxed stream may bring sound as well, and that pad is
// left alone; the first video pad takes the converter's only sink.
void linkDecodedPad(GstElement*, GstPad* pad, gpointer convert)
{
    // A pad without negotiated caps yet is asked what it could carry instead, and the first
    // structure decides.
    GstRef<GstCaps> caps(gst_pad_get_current_caps(pad));
    if (!caps)
        caps.reset(gst_pad_query_caps(pad, nullptr));
    const bool isVideo = caps && gst_caps_get_size(caps.get()) > 0
        && g_str_has_prefix(gst_structure_get_name(gst_caps_get_structure(caps.get(), 0)), "video/");
    if (!isVideo)
        return;
    const GstRef<GstPad> sink(gst_element_get_static_pad(GST_ELEMENT(convert), "sink"));
    // The linked check comes first, so a second video pad is passed over without a warning.
    if (!gst_pad_is_linked(sink.get()) && gst_pad_link(pad, sink.get()) != GST_PAD_LINK_OK)
        GST_ELEMENT_WARNING(
            GST_ELEMENT(convert), STREAM, FORMAT, ("The device's decoded stream cannot be shown."), (nullptr));
}

} // namespace

GstCaps* previewFormatCaps()
{
    // The caller owns the returned caps. In buildBin they sit behind videoconvert, which passes
    // frames already in a listed format through and converts others.
    return gst_caps_from_string("video/x-raw,format={I420,NV12,YUY2,UYVY,BGRx,BGRA,RGBx,RGBA}");
}

GstCaptureSource::GstCaptureSource(GstElement* bin)
    : m_bin(bin)
{
}

GstCaptureSource::~GstCaptureSource()
{
    // GStreamer requires an element to be in NULL before its last reference goes, and m_bin is
    // released right after this body.
    if (m_bin)
        gst_element_set_state(m_bin.get(), GST_STATE_NULL);
}

GstElement* GstCaptureSource::buildBin(
    GstElement* element, Conversion conversion, QString& error, const GstCaps* modeCaps, const char* jpegDecoder)
{
    if (!element) {
        error = QStringLiteral("The device's source element could not be created.");
        return nullptr;
    }
    // Owned here until it is handed out.
    const GstRef<GstElement> owned(GST_ELEMENT(gst_object_ref_sink(gst_bin_new(nullptr))));
    GstElement* bin = owned.get();
    // The bin now owns the element, so the early returns below free both through `owned`.
    gst_bin_add(GST_BIN(bin), element);

    // `last` is the downstream end of the chain so far: each stage links from it and then replaces
    // it.
    GstElement* last = element;
    if (modeCaps) {
        GstElement* mode = gst_element_factory_make("capsfilter", "mode");
        if (!mode) {
            error = QStringLiteral("GStreamer's video conversion elements are missing.");
            return nullptr;
        }
        g_object_set(mode, "caps", modeCaps, nullptr);
        gst_bin_add(GST_BIN(bin), mode);
        if (!gst_element_link(element, mode)) {
            error = QStringLiteral("The device's stream cannot be converted for display.");
            return nullptr;
        }
        last = mode;
    }
    if (conversion != Conversion::none) {
        // Stays null for plain conversion, which is why the check below leaves it out in that
        // case.
        GstElement* decode = nullptr;
        if (conversion == Conversion::decode)
            decode = gst_element_factory_make("decodebin", nullptr);
        else if (conversion == Conversion::decodeJpeg)
            decode = gst_element_factory_make(jpegDecoder, nullptr);
        const bool needsDecoder = conversion == Conversion::decode || conversion == Conversion::decodeJpeg;
        GstElement* convert = gst_element_factory_make("videoconvert", nullptr);
        GstElement* filter = gst_element_factory_make("capsfilter", nullptr);
        const bool made
            = needsDecoder ? allElementsMade({ decode, convert, filter }) : allElementsMade({ convert, filter });
        if (!made) {
            error = needsDecoder && !decode
                ? QStringLiteral("The GStreamer element %1 is missing.")
                      .arg(QString::fromUtf8(conversion == Conversion::decode ? "decodebin" : jpegDecoder))
                : QStringLiteral("GStreamer's video conversion elements are missing.");
            return nullptr;
        }
        const GstRef<GstCaps> caps(previewFormatCaps());
        g_object_set(filter, "caps", caps.get(), nullptr);
        // Elements can only be linked once they share a parent, so adding comes before linking.
        gst_bin_add_many(GST_BIN(bin), convert, filter, nullptr);
        bool linked = gst_element_link(convert, filter);
        if (conversion == Conversion::decode) {
            gst_bin_add(GST_BIN(bin), decode);
            linked = linked && gst_element_link(last, decode);
            // Only decodebin's input is linked here. The handler gets `convert` without a
            // reference, which holds because both live in the same bin.
            g_signal_connect(decode, "pad-added", G_CALLBACK(linkDecodedPad), convert);
        } else if (decode) {
            gst_bin_add(GST_BIN(bin), decode);
            linked = linked && gst_element_link_many(last, decode, convert, nullptr);
        } else {
            linked = linked && gst_element_link(last, convert);
        }
        if (!linked) {
            error = QStringLiteral("The device's stream cannot be converted for display.");
            return nullptr;
        }
        last = filter;
    }

    // With no conversion and no mode this is the device element's own pad.
    const GstRef<GstPad> target(gst_element_get_static_pad(last, "src"));
    GstPad* ghost = target ? gst_ghost_pad_new("src", target.get()) : nullptr;
    if (!ghost || !gst_element_add_pad(bin, ghost)) {
        error = QStringLiteral("The device's source has no video output.");
        return nullptr;
    }
    // `owned` drops its reference on return, so the caller gets one of its own, which the
    // constructor can then take.
    return GST_ELEMENT(gst_object_ref(bin));
}

} // namespace pixmoth::capture::gst
