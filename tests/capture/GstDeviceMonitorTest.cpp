/*
 * Checks how the layer lists, merges, pairs and opens devices that GStreamer's device providers
 * announce. Two providers are registered inside the test process, one for pictures and one for
 * sound, and the fixture adds and removes devices on them as if they were plugged in. Those
 * changes reach the layer, which emits the signals the spies count. When a listed device is
 * opened, createTestElement() supplies a live test source, so capturing and recording run without
 * hardware. The providers outlive a single test, so each test has to take its devices away again.
 */
#include "GstCaptureTestSupport.h"
#include "RecordingChecks.h"
#include "SoundProbe.h"
#include "capture/gst/GstRef.h"
#include "capture/gst/HardwareCaptureDevice.h"
#include "capture/sound/AacEncoderChoice.h"
#include "support/TestSupport.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gst/gst.h>
#include <gtest/gtest.h>

// Device providers standing in for the V4L2 and PipeWire providers (pictures) and for the sound
// server's (sound): the test adds and removes their devices. A device's element is a live test
// picture with the device's caps, or a live test tone when it is a sound source.
struct PixmothTestDevice {
    // The parent instance must be the first member, because GObject casts between the two types by
    // address.
    GstDevice parent;
};
struct PixmothTestDeviceClass {
    // The same holds for class structures: the parent's function table has to come first.
    GstDeviceClass parentClass;
};
struct PixmothTestProvider {
    GstDeviceProvider parent;
};
struct PixmothTestProviderClass {
    GstDeviceProviderClass parentClass;
};
struct PixmothTestSoundProvider {
    GstDeviceProvider parent;
};
struct PixmothTestSoundProviderClass {
    GstDeviceProviderClass parentClass;
};

// G_DEFINE_TYPE declares the static _init and _class_init functions defined further down and
// creates the _get_type() function used to register providers and build devices.
G_DEFINE_TYPE(PixmothTestDevice, pixmoth_test_device, GST_TYPE_DEVICE)
G_DEFINE_TYPE(PixmothTestProvider, pixmoth_test_provider, GST_TYPE_DEVICE_PROVIDER)
G_DEFINE_TYPE(PixmothTestSoundProvider, pixmoth_test_sound_provider, GST_TYPE_DEVICE_PROVIDER)

namespace {

// The caps are set as a property on a filter found by name, so whatever the device announces is
// exactly what its stream delivers, with no second description to keep in step.
GstElement* createPictureBin(GstDevice* device)
{
    GstElement* bin
        = gst_parse_bin_from_description("videotestsrc is-live=true ! capsfilter name=filter", TRUE, nullptr);
    if (!bin)
        return nullptr;
    // Both getters hand over a reference and the filter takes its own on the caps, so the two
    // unrefs below leave the bin as the only holder.
    GstCaps* caps = gst_device_get_caps(device);
    GstElement* filter = gst_bin_get_by_name(GST_BIN(bin), "filter");
    g_object_set(filter, "caps", caps, nullptr);
    gst_object_unref(filter);
    gst_caps_unref(caps);
    return bin;
}

GstElement* createSoundBin()
{
    // A card's own rate and layout, which recordings convert.
    return gst_parse_bin_from_description(
        "audiotestsrc is-live=true wave=ticks ! audio/x-raw,rate=44100,channels=1", TRUE, nullptr);
}

// GStreamer calls this through create_element when the device is opened. The device class chooses
// between tone and picture, and a null name leaves the bin with its generated one.
GstElement* createTestElement(GstDevice* device, const gchar* name)
{
    GstElement* bin = gst_device_has_classes(device, "Audio/Source") ? createSoundBin() : createPictureBin(device);
    if (bin && name)
        gst_object_set_name(GST_OBJECT(bin), name);
    return bin;
}

// Starting finds nothing by itself; devices appear only when a test adds them.
gboolean startProvider(GstDeviceProvider*)
{
    return TRUE;
}

void stopProvider(GstDeviceProvider*) { }

// The metadata setter keeps the pointers instead of copying the text, so the arguments must be
// static strings. The kind is also what a device monitor's class filter is matched against.
void setUpProviderClass(GstDeviceProviderClass* provider, const char* name, const char* kind, const char* description)
{
    provider->start = startProvider;
    provider->stop = stopProvider;
    gst_device_provider_class_set_static_metadata(provider, name, kind, description, "Pixmoth");
}

} // namespace

// This and the other GObject functions sit outside the anonymous namespace because G_DEFINE_TYPE
// declared them at global scope; inside it they would be different functions and the declared ones
// would stay undefined.
static void pixmoth_test_device_class_init(PixmothTestDeviceClass* klass)
{
    GST_DEVICE_CLASS(klass)->create_element = createTestElement;
}

static void pixmoth_test_device_init(PixmothTestDevice*) { }

static void pixmoth_test_provider_class_init(PixmothTestProviderClass* klass)
{
    setUpProviderClass(
        GST_DEVICE_PROVIDER_CLASS(klass), "Pixmoth test devices", "Video/Source", "Stands in for cameras in tests");
}

static void pixmoth_test_provider_init(PixmothTestProvider*) { }

static void pixmoth_test_sound_provider_class_init(PixmothTestSoundProviderClass* klass)
{
    setUpProviderClass(GST_DEVICE_PROVIDER_CLASS(klass), "Pixmoth test sound", "Audio/Source",
        "Stands in for a sound server in tests");
}

static void pixmoth_test_sound_provider_init(PixmothTestSoundProvider*) { }

using namespace pixmoth;
using namespace pixmoth::capture;
using namespace pixmoth::capture::gst;
using namespace pixmoth::test;

namespace {

// Registered once; a reference for the caller.
GstDeviceProvider* registeredProvider(const char* name, GType type)
{
    // The registry lasts as long as the process, so a later test finds the provider already there.
    // GstRef drops the reference that the lookup returns.
    const bool known = GstRef<GstDeviceProviderFactory>(gst_device_provider_factory_find(name)) != nullptr;
    if (!known && !gst_device_provider_register(nullptr, name, GST_RANK_PRIMARY, type))
        return nullptr;
    // A factory hands out the same provider object each time. Devices added through this pointer
    // are therefore visible to whoever else gets the provider by name.
    return gst_device_provider_factory_get_by_name(name);
}

// Builds a device from text. The properties string has to begin with a structure name, which is
// the "p" the tests write. The device takes its own hold on caps and properties, so the local ones
// are released here. It is returned with a floating reference, which the provider takes over when
// the device is added.
GstDevice* makeDevice(const char* name, const char* deviceClass, const char* caps, const char* properties)
{
    GstCaps* deviceCaps = gst_caps_from_string(caps);
    GstStructure* deviceProperties = gst_structure_from_string(properties, nullptr);
    auto* device = GST_DEVICE(g_object_new(pixmoth_test_device_get_type(), "display-name", name, "device-class",
        deviceClass, "caps", deviceCaps, "properties", deviceProperties, nullptr));
    gst_caps_unref(deviceCaps);
    gst_structure_free(deviceProperties);
    return device;
}

class GstDeviceMonitorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Both providers are registered before the layer exists, so they can be found as soon as
        // it looks for devices.
        provider = registeredProvider("pixmothtestdevices", pixmoth_test_provider_get_type());
        ASSERT_TRUE(provider);
        soundProvider = registeredProvider("pixmothtestsound", pixmoth_test_sound_provider_get_type());
        ASSERT_TRUE(soundProvider);
        layer = std::make_shared<GstCaptureLayer>(QString());
        // The spies attach before anything is plugged, so their counts start from zero in each
        // test.
        connected = std::make_unique<QSignalSpy>(layer.get(), &CaptureLayer::deviceWasConnected);
        disconnected = std::make_unique<QSignalSpy>(layer.get(), &CaptureLayer::deviceWasDisconnected);
    }

    // Devices are removed first because the providers stay registered, and a leftover device would
    // turn up in the next test. The null checks matter when SetUp() stops early, since TearDown()
    // still runs then.
    void TearDown() override
    {
        for (GstDevice* device : added)
            gst_device_provider_device_remove(provider, device);
        for (GstDevice* device : addedSounds)
            gst_device_provider_device_remove(soundProvider, device);
        layer.reset();
        if (provider)
            gst_object_unref(provider);
        if (soundProvider)
            gst_object_unref(soundProvider);
    }

    // The returned pointer is borrowed: the provider holds the device, and `added` remembers it
    // only so that TearDown() can remove it.
    GstDevice* plug(const char* name, const char* caps, const char* properties)
    {
        GstDevice* device = makeDevice(name, "Video/Source", caps, properties);
        added.push_back(device);
        gst_device_provider_device_add(provider, device);
        return device;
    }

    void unplug(GstDevice* device)
    {
        // Forgetting the device first keeps TearDown() from removing it a second time.
        std::erase(added, device);
        gst_device_provider_device_remove(provider, device);
    }

    GstDevice* plugSound(const char* name, const char* properties)
    {
        GstDevice* device = makeDevice(name, "Audio/Source", "audio/x-raw", properties);
        addedSounds.push_back(device);
        gst_device_provider_device_add(soundProvider, device);
        return device;
    }


    CaptureDevicePtr deviceNamed(const QString& name) const
    {
        for (const auto& device : layer->discoverDevices(MediaType::video))
            if (device->localizedName() == name)
                return device;
        return nullptr;
    }

    GstDeviceProvider* provider = nullptr;
    GstDeviceProvider* soundProvider = nullptr;
    std::vector<GstDevice*> added;
    std::vector<GstDevice*> addedSounds;
    std::shared_ptr<GstCaptureLayer> layer;
    std::unique_ptr<QSignalSpy> connected;
    std::unique_ptr<QSignalSpy> disconnected;
};

// Shared by the picture devices whose size or rate is checked: 360x780 at 30/1 gives a frame rate
// range of 30 to 30 and a shortest frame duration of 1/30 s.
constexpr const char* phoneCaps = "video/x-raw, format=YUY2, width=360, height=780, framerate=30/1";

// Two records describe one phone, and they must merge into one listed device whose identity
// survives the loss of either record's path.
TEST_F(GstDeviceMonitorTest, APhoneSeenByV4l2AndPipeWireIsOneDeviceThatComesAndGoes)
{
    EXPECT_TRUE(layer->discoverDevices(MediaType::video).empty());
    plug("iPhone", phoneCaps,
        "p, device.api=pipewire, api.v4l2.path=/dev/video2, device.serial=Apple_iPhone_7, device.vendor.id=05ac, "
        "device.product.id=12a8");
    GstDevice* v4l2 = plug("iPhone", phoneCaps,
        "p, device.api=v4l2, device.path=/dev/video2, device.serial=Apple_iPhone_7, device.vendor.id=05ac, "
        "device.product.id=12a8");
    // The signal fires once per record, so the count is 2 although only one device is listed.
    ASSERT_TRUE(waitUntil([&] { return connected->count() == 2; }));

    const auto devices = layer->discoverDevices(MediaType::video);
    ASSERT_EQ(devices.size(), 1u);
    // The identifier joins vendor, product and serial, which both records carry alike; their
    // device paths are not part of it.
    EXPECT_EQ(devices.front()->uniqueID(), QStringLiteral("usb-serial:05ac:12a8:Apple_iPhone_7"));
    EXPECT_EQ(devices.front()->localizedName(), QStringLiteral("iPhone"));
    EXPECT_EQ(devices.front()->modelID(), QStringLiteral("05ac:12a8"));
    ASSERT_TRUE(devices.front()->activeFormat().formatDescription);
    EXPECT_EQ(*devices.front()->activeFormat().formatDescription, (FormatDescription{ MediaType::video, 360, 780 }));
    EXPECT_EQ(
        devices.front()->activeFormat().videoSupportedFrameRateRanges, (std::vector<FrameRateRange>{ { 30, 30 } }));
    EXPECT_TRUE(layer->discoverDevices(MediaType::muxed).empty());
    // The same object while the device stays plugged in.
    EXPECT_EQ(layer->discoverDevices(MediaType::video).front(), devices.front());
    // Listed through V4L2.
    EXPECT_EQ(static_cast<HardwareCaptureDevice&>(*devices.front()).gstDevice(), v4l2);

    // The V4L2 record goes and the PipeWire one remains. The device must stay listed under the
    // same identifier, although the signal reports one departure.
    unplug(v4l2);
    ASSERT_TRUE(waitUntil([&] { return disconnected->count() == 1; }));
    ASSERT_EQ(layer->discoverDevices(MediaType::video).size(), 1u);
    EXPECT_EQ(layer->discoverDevices(MediaType::video).front()->uniqueID(), devices.front()->uniqueID());
}

// Its caps announce a transport stream instead of raw video, so it belongs in the muxed list and
// not in the video list. It has no serial, and its identifier comes from the bus path instead.
TEST_F(GstDeviceMonitorTest, ACaptureCardSendingATransportStreamIsMuxed)
{
    plug("Capture Card", "video/mpegts, systemstream=(boolean)true, packetsize=188",
        "p, device.api=v4l2, device.path=/dev/video4, device.bus_path=pci-0000:00:14.0-usb-0:2:1.0");
    ASSERT_TRUE(waitUntil([&] { return connected->count() == 1; }));
    const auto muxed = layer->discoverDevices(MediaType::muxed);
    ASSERT_EQ(muxed.size(), 1u);
    EXPECT_EQ(muxed.front()->uniqueID(), QStringLiteral("bus-path:pci-0000:00:14.0-usb-0:2:1.0"));
    EXPECT_TRUE(layer->discoverDevices(MediaType::video).empty());
}

// The properties name /dev/video0, yet the frames must come from the element the GstDevice
// creates. The 360x780 size shows this, as it is what the device's own caps ask for.
TEST_F(GstDeviceMonitorTest, AMonitoredDeviceIsMirroredThroughItsOwnElement)
{
    plug("Webcam", phoneCaps, "p, device.api=v4l2, device.path=/dev/video0");
    ASSERT_TRUE(waitUntil([&] { return connected->count() == 1; }));
    const auto device = layer->discoverDevices(MediaType::video).front();

    std::unique_ptr<GstCaptureSession> session(static_cast<GstCaptureSession*>(layer->makeSession(nullptr)));
    PreviewSink sink;
    FrameCounter frames(sink);
    session->attachPreview(&sink);
    auto input = std::get<CaptureDeviceInputPtr>(layer->makeDeviceInput(device));
    session->addInput(input);
    ASSERT_TRUE(runOffMainThread([&] { session->startRunning(); }));
    EXPECT_TRUE(session->isRunning());
    EXPECT_TRUE(frames.waitForFrames(QSize(360, 780)));
    EXPECT_EQ(device->activeVideoMinFrameDuration(), (MediaTime{ 1, 30, true }));
    ASSERT_TRUE(runOffMainThread([&] { session->stopRunning(); }));
    // The sink is declared after the session and so destroyed before it; detaching keeps the
    // session from holding a sink that is gone.
    session->detachPreview(&sink);
}

// The bus paths decide the pairing: picture 2:1.0 and sound 2:1.2 share port 2 and differ only in
// the interface, while 3:1.2 is on another port. The recording then shows that the paired sound
// really reaches the file.
TEST_F(GstDeviceMonitorTest, ACaptureCardsSoundIsPairedByItsPortAndRecordedWithThePicture)
{
    // The card's own monitor source comes first and is passed over; a webcam's microphone stays
    // with the webcam.
    plugSound("Monitor of USB3 Video", "p, device.class=monitor, device.bus_path=pci-0000:00:14.0-usb-0:2:1.2");
    plugSound("USB3 Video Analog Stereo", "p, device.class=sound, device.bus_path=pci-0000:00:14.0-usb-0:2:1.2");
    plugSound("HD Webcam C920 Analog Stereo", "p, device.class=sound, device.bus_path=pci-0000:00:14.0-usb-0:3:1.2");
    plug("USB3 Video", phoneCaps,
        "p, device.api=v4l2, device.path=/dev/video0, device.bus_path=pci-0000:00:14.0-usb-0:2:1.0");
    plug("HD Webcam C920", phoneCaps,
        "p, device.api=v4l2, device.path=/dev/video2, device.bus_path=pci-0000:00:14.0-usb-0:3:1.0");
    // Three sound records and two pictures make five; sound devices raise the signal too.
    ASSERT_TRUE(waitUntil([&] { return connected->count() == 5; }));
    // Pairing happens as the devices are listed, before either was opened.
    const CaptureDevicePtr card = deviceNamed(QStringLiteral("USB3 Video"));
    const CaptureDevicePtr webcam = deviceNamed(QStringLiteral("HD Webcam C920"));
    ASSERT_TRUE(card && webcam);
    EXPECT_EQ(card->soundSourceName(), QStringLiteral("USB3 Video Analog Stereo"));
    // Sharing a port is not enough: the webcam's picture and microphone are both on port 3, and
    // still no sound source is named for it.
    EXPECT_EQ(webcam->soundSourceName(), QString());

    // The skip comes after the pairing checks, so those run even where no AAC encoder is
    // installed.
    if (sound::aacEncoderChoice().factoryName.empty())
        GTEST_SKIP() << "neither avenc_aac nor voaacenc is installed";
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    std::unique_ptr<GstCaptureSession> session(static_cast<GstCaptureSession*>(layer->makeSession(nullptr)));
    PreviewSink sink;
    FrameCounter frames(sink);
    session->attachPreview(&sink);
    session->addInput(std::get<CaptureDeviceInputPtr>(layer->makeDeviceInput(card)));
    const MovieFileOutputPtr output = layer->makeMovieFileOutput();
    session->addOutput(output);
    ASSERT_TRUE(runOffMainThread([&] { session->startRunning(); }));
    ASSERT_TRUE(frames.waitForFrames(QSize(360, 780)));
    const QString path = folder.filePath(QStringLiteral("card.mp4"));
    auto spy = startRecordingWithSpy(*output, QUrl::fromLocalFile(path));
    // qWait() keeps handling events while about two seconds are recorded.
    QTest::qWait(2000);
    output->stopRecording();
    // Stopping completes later, so the file is probed only after the recording's end has been
    // reported.
    ASSERT_TRUE(spy->waitForCall());
    EXPECT_FALSE(spy->calls().front().error.has_value());
    const MovieStreams streams = probeStreams(path);
    ASSERT_EQ(streams.video.size(), 1u);
    ASSERT_EQ(streams.audio.size(), 1u);
    // The test tone is 44100 Hz with one channel, so 48000 Hz and two channels show that it was
    // converted on the way into the file.
    EXPECT_EQ(streams.audio.front().sampleRate, 48000);
    EXPECT_EQ(streams.audio.front().channels, 2);
    // The tracks may differ by one frame at 30 per second, about 0.033 s.
    EXPECT_NEAR(streams.audio.front().duration, streams.video.front().duration, 1.0 / 30);
    ASSERT_TRUE(runOffMainThread([&] { session->stopRunning(); }));
    session->detachPreview(&sink);
}

} // namespace
