/*
 * Defines a GstBin subclass that runs a stored callback before handing the PLAYING to PAUSED
 * change to its parent class. The callback lives on the heap from makeRecordingBin until finalize.
 * Separate pad functions pass data into the branch but hide its flow result, and isInRecordingBin
 * finds the bin by its GType.
 */
#include "capture/gst/RecordingBin.h"

#include "capture/gst/GstRef.h"

namespace {

struct PixmothRecordingBin {
    GstBin parent;
    // A pointer because GObject allocates this struct as raw memory and runs no C++ constructor or
    // destructor on it.
    std::function<void()>* beforeStopping;
};

struct PixmothRecordingBinClass {
    GstBinClass parentClass;
};

G_DEFINE_TYPE(PixmothRecordingBin, pixmoth_recording_bin, GST_TYPE_BIN)

GstStateChangeReturn changeState(GstElement* element, GstStateChange transition)
{
    auto* self = reinterpret_cast<PixmothRecordingBin*>(element);
    // Sinks change state first, so the tee and the encoder are still running here.
    if (transition == GST_STATE_CHANGE_PLAYING_TO_PAUSED && self->beforeStopping && *self->beforeStopping)
        (*self->beforeStopping)();
    return GST_ELEMENT_CLASS(pixmoth_recording_bin_parent_class)->change_state(element, transition);
}

GstFlowReturn neverFailingChain(GstPad* pad, GstObject* parent, GstBuffer* buffer)
{
    // The default function takes over the buffer even when the push fails, so dropping its result
    // leaks nothing.
    gst_proxy_pad_chain_default(pad, parent, buffer);
    return GST_FLOW_OK;
}

GstFlowReturn neverFailingChainList(GstPad* pad, GstObject* parent, GstBufferList* list)
{
    gst_proxy_pad_chain_list_default(pad, parent, list);
    return GST_FLOW_OK;
}

void finalize(GObject* object)
{
    auto* self = reinterpret_cast<PixmothRecordingBin*>(object);
    delete self->beforeStopping;
    self->beforeStopping = nullptr;
    G_OBJECT_CLASS(pixmoth_recording_bin_parent_class)->finalize(object);
}

void pixmoth_recording_bin_class_init(PixmothRecordingBinClass* klass)
{
    G_OBJECT_CLASS(klass)->finalize = finalize;
    GST_ELEMENT_CLASS(klass)->change_state = changeState;
}

void pixmoth_recording_bin_init(PixmothRecordingBin* self)
{
    self->beforeStopping = nullptr;
}

} // namespace

namespace pixmoth::capture::gst {

GstElement* makeRecordingBin(const char* name, std::function<void()> beforeStopping)
{
    auto* bin
        = static_cast<PixmothRecordingBin*>(g_object_new(pixmoth_recording_bin_get_type(), "name", name, nullptr));
    bin->beforeStopping = new std::function<void()>(std::move(beforeStopping));
    // Still a floating reference, which the caller must sink.
    return GST_ELEMENT(bin);
}

void makeChainNeverFail(GstPad* ghostSinkPad)
{
    gst_pad_set_chain_function(ghostSinkPad, neverFailingChain);
    gst_pad_set_chain_list_function(ghostSinkPad, neverFailingChainList);
}

bool isInRecordingBin(GstObject* object)
{
    // Holds one reference at a time: from a pad it checks the pad, its element, then the bin.
    // Null, or a top without a parent, ends in false.
    for (GstRef<GstObject> at(object ? GST_OBJECT(gst_object_ref(object)) : nullptr); at;
         at.reset(gst_object_get_parent(at.get()))) {
        if (G_TYPE_CHECK_INSTANCE_TYPE(at.get(), pixmoth_recording_bin_get_type()))
            return true;
    }
    return false;
}

} // namespace pixmoth::capture::gst
