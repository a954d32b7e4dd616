#pragma once

#include <QString>
#include <algorithm>
#include <gst/gst.h>
#include <initializer_list>
#include <memory>
#include <type_traits>

namespace pixmoth::capture::gst {

// Drops one reference of whatever GStreamer type it is given: the mini objects by their own
// unref, a structure (which has a single owner) by freeing it, everything else (elements, pads,
// buses, clocks, devices, ...) as a GstObject.
struct GstUnref {
    template <typename T> void operator()(T* reference) const
    {
        if constexpr (std::is_same_v<T, GstCaps>)
            gst_caps_unref(reference);
        else if constexpr (std::is_same_v<T, GstMessage>)
            gst_message_unref(reference);
        else if constexpr (std::is_same_v<T, GstEvent>)
            gst_event_unref(reference);
        else if constexpr (std::is_same_v<T, GstSample>)
            gst_sample_unref(reference);
        else if constexpr (std::is_same_v<T, GstBuffer>)
            gst_buffer_unref(reference);
        else if constexpr (std::is_same_v<T, GstStructure>)
            gst_structure_free(reference);
        else
            gst_object_unref(reference);
    }
};

// One owned reference: `GstRef<GstPad> pad(gst_element_get_static_pad(element, "src"));` takes
// over the reference the call returned. A floating element is sunk first (gst_object_ref_sink)
// when it is to be owned rather than given to a bin.
template <typename T> using GstRef = std::unique_ptr<T, GstUnref>;

// A clock id is a bare pointer with its own refcount, not an object: it has its own owner.
struct GstClockIdUnref {
    void operator()(GstClockID id) const { gst_clock_id_unref(id); }
};
using GstClockIdRef = std::unique_ptr<std::remove_pointer_t<GstClockID>, GstClockIdUnref>;

// A GLib list holding one reference to each of its objects (a device monitor's devices).
struct GstObjectListFree {
    void operator()(GList* list) const { g_list_free_full(list, gst_object_unref); }
};
using GstObjectList = std::unique_ptr<GList, GstObjectListFree>;

// Text GLib hands over (a device's or an object's name).
struct GTextFree {
    void operator()(gchar* text) const { g_free(text); }
};
using GText = std::unique_ptr<gchar, GTextFree>;

// Such text as a QString (empty for none); the text is freed.
inline QString takeText(gchar* text)
{
    const GText owned(text);
    return QString::fromUtf8(owned ? owned.get() : "");
}

// An element of our own, in no bin yet: made and sunk, null when its plugin is missing.
inline GstRef<GstElement> makeOwnedElement(const char* factory, const char* name = nullptr)
{
    GstElement* element = gst_element_factory_make(factory, name);
    return GstRef<GstElement>(element ? GST_ELEMENT(gst_object_ref_sink(element)) : nullptr);
}

// Whether an element of that factory can be made (its plugin is installed).
inline bool elementFactoryExists(const char* name)
{
    return GstRef<GstElementFactory>(gst_element_factory_find(name)) != nullptr;
}

// Whether every element of a chain was made. When one is missing (its plugin is not installed)
// the others, still floating and in no bin, are dropped; one owned elsewhere (not floating)
// keeps its owner's reference.
inline bool allElementsMade(std::initializer_list<GstElement*> elements)
{
    if (std::find(elements.begin(), elements.end(), nullptr) == elements.end())
        return true;
    for (GstElement* element : elements)
        if (element)
            gst_object_unref(gst_object_ref_sink(element));
    return false;
}

} // namespace pixmoth::capture::gst
