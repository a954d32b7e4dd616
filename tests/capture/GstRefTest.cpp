/*
 * Proves with exact reference counts that the GStreamer wrappers give back just the reference they
 * were handed, that the element helpers tell floating elements from owned ones, and that a video
 * format can be read from a caps event or a pad. The tests keep a reference of their own to what
 * they count, so the object outlives the wrapper and its count can still be read. No pipeline runs
 * here, so nothing else takes or drops references while the counts are compared.
 */
#include "capture/gst/GstRef.h"

#include "capture/gst/GstDeviceFacts.h"

#include <gtest/gtest.h>

using namespace pixmoth::capture;
using namespace pixmoth::capture::gst;

namespace {

// Two overloads, since a GstElement is a GObject and GstCaps a mini object, and the two keep their
// counts in different places.
int refCount(GstElement* element)
{
    return int(GST_OBJECT_REFCOUNT_VALUE(element));
}
int refCount(GstCaps* caps)
{
    return int(GST_MINI_OBJECT_REFCOUNT_VALUE(caps));
}

// Each kind is dropped by its own unref: a mini object taken for a GstObject (or the reverse)
// corrupts memory rather than failing cleanly.
TEST(GstRef, DropsOneReferenceOfEachKindByItsOwnUnref)
{
    GstCaps* caps = gst_caps_new_empty_simple("video/x-raw");
    // A factory hands out a floating reference. Sinking it makes the test a plain owner with a
    // count of 1, which the sums below start from.
    GstElement* element = GST_ELEMENT(gst_object_ref_sink(gst_element_factory_make("identity", nullptr)));
    ASSERT_TRUE(element);
    GstMessage* message = gst_message_new_eos(GST_OBJECT(element));
    GstBuffer* buffer = gst_buffer_new();
    {
        // Each wrapper gets an extra reference made just for it: the caps go from 1 to 2 here and
        // must be back at 1 after the block.
        GstRef<GstCaps> heldCaps(gst_caps_ref(caps));
        GstRef<GstElement> heldElement(GST_ELEMENT(gst_object_ref(element)));
        GstRef<GstMessage> heldMessage(gst_message_ref(message));
        GstRef<GstBuffer> heldBuffer(gst_buffer_ref(buffer));
        GstRef<GstPad> pad(gst_element_get_static_pad(element, "src"));
        EXPECT_TRUE(pad);
        EXPECT_EQ(refCount(caps), 2);
        EXPECT_EQ(GST_MINI_OBJECT_REFCOUNT_VALUE(message), 2);
    }
    EXPECT_EQ(refCount(caps), 1);
    EXPECT_EQ(GST_MINI_OBJECT_REFCOUNT_VALUE(message), 1);
    EXPECT_EQ(GST_MINI_OBJECT_REFCOUNT_VALUE(buffer), 1);
    // The message holds the element as its source.
    EXPECT_EQ(refCount(element), 2);
    gst_message_unref(message);
    gst_buffer_unref(buffer);
    gst_caps_unref(caps);
    EXPECT_EQ(refCount(element), 1);

    // A clock id is no object; a list of objects drops its references and the list itself.
    const GstRef<GstClock> clock(gst_system_clock_obtain());
    GstClockID id = gst_clock_new_single_shot_id(clock.get(), 0);
    // The same element twice, each entry with its own reference: 1 + 2 = 3 while the list lives, 1
    // once it is dropped.
    GList* list = g_list_append(g_list_append(nullptr, gst_object_ref(element)), gst_object_ref(element));
    {
        GstClockIdRef heldId(gst_clock_id_ref(id));
        GstObjectList heldList(list);
        EXPECT_EQ(GST_CLOCK_ENTRY(id)->refcount, 2);
        EXPECT_EQ(refCount(element), 3);
    }
    EXPECT_EQ(GST_CLOCK_ENTRY(id)->refcount, 1);
    EXPECT_EQ(refCount(element), 1);
    gst_clock_id_unref(id);
    gst_object_unref(element);

    // Text GLib hands over, none included.
    EXPECT_EQ(takeText(g_strdup("USB3 Video")), QStringLiteral("USB3 Video"));
    EXPECT_TRUE(takeText(nullptr).isEmpty());
}

TEST(GstRef, AMissingElementDropsTheFloatingOnesAndLeavesThoseOwnedElsewhere)
{
    const GstRef<GstElement> owned = makeOwnedElement("identity");
    ASSERT_TRUE(owned);
    EXPECT_FALSE(g_object_is_floating(owned.get()));
    EXPECT_EQ(refCount(owned.get()), 1);
    EXPECT_FALSE(makeOwnedElement("no-such-element"));

    GstElement* floating = gst_element_factory_make("identity", nullptr);
    // A plain ref leaves the element floating and raises its count to 2. Without it the element
    // would be freed by the failed check and could not be looked at.
    GstElement* watched = GST_ELEMENT(gst_object_ref(floating));
    EXPECT_FALSE(allElementsMade({ owned.get(), floating, nullptr }));
    // The floating one is gone but for the test's own reference; the owned one is untouched.
    EXPECT_EQ(refCount(watched), 1);
    EXPECT_EQ(refCount(owned.get()), 1);
    gst_object_unref(watched);

    GstElement* made = gst_element_factory_make("identity", nullptr);
    EXPECT_TRUE(allElementsMade({ owned.get(), made }));
    // On success the element must stay floating, so that a bin it is added to later can still take
    // it over.
    EXPECT_TRUE(g_object_is_floating(made));
    // Nobody adopted this element: sinking turns the floating reference into a real one, which the
    // unref then drops.
    gst_object_unref(gst_object_ref_sink(made));

    EXPECT_TRUE(elementFactoryExists("identity"));
    EXPECT_FALSE(elementFactoryExists("no-such-element"));
}

// Formats are read the same from caps, a caps event and a pad's current caps.
TEST(GstRef, NegotiatedFormatsReadFromEventsAndPads)
{
    const GstRef<GstCaps> caps(gst_caps_from_string("video/x-raw,width=640,height=360,framerate=30/1"));
    const GstRef<GstEvent> capsEvent(gst_event_new_caps(caps.get()));
    NegotiatedFormat format;
    ASSERT_TRUE(readNegotiatedFormat(capsEvent.get(), format));
    EXPECT_EQ(format.description.width, 640);
    EXPECT_EQ(format.description.height, 360);
    EXPECT_EQ(format.rateNumerator, 30);

    const GstRef<GstEvent> eos(gst_event_new_eos());
    EXPECT_FALSE(readNegotiatedFormat(eos.get(), format));
    const GstRef<GstCaps> sound(gst_caps_from_string("audio/x-raw,rate=48000,channels=2"));
    const GstRef<GstEvent> soundEvent(gst_event_new_caps(sound.get()));
    EXPECT_FALSE(readNegotiatedFormat(soundEvent.get(), format));

    const GstRef<GstElement> filter = makeOwnedElement("capsfilter");
    ASSERT_TRUE(filter);
    const GstRef<GstPad> pad(gst_element_get_static_pad(filter.get(), "src"));
    // A pad without caps and a null pad are both refused. The cast picks the pad overload, which a
    // bare nullptr could not.
    EXPECT_FALSE(readNegotiatedFormat(pad.get(), format));
    EXPECT_FALSE(readNegotiatedFormat(static_cast<GstPad*>(nullptr), format));
    // An inactive pad is flushing and refuses sticky events, so it has to be active before the
    // caps event can be stored.
    ASSERT_TRUE(gst_pad_set_active(pad.get(), TRUE));
    ASSERT_EQ(gst_pad_store_sticky_event(pad.get(), capsEvent.get()), GST_FLOW_OK);
    // Cleared first, so that the values checked next can only come from the pad and not from the
    // event read earlier.
    format = {};
    ASSERT_TRUE(readNegotiatedFormat(pad.get(), format));
    EXPECT_EQ(format.description.width, 640);
    EXPECT_EQ(format.description.height, 360);
    gst_pad_set_active(pad.get(), FALSE);
}

} // namespace
