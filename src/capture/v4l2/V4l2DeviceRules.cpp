/*
 * Turns probed V4L2 nodes into the list of devices to choose from, working only on data that was
 * already gathered. v4l2Entries takes the nodes in number order, keeps those that deliver frames
 * or were refused for lack of permission, and drops a later node whose uniqueID is already listed.
 * The predicates read the capability bits and modes stored for a node, and modeFormatForFourcc
 * settles which pixel formats can become modes at all. No function here keeps state between calls.
 */
#include "capture/v4l2/V4l2DeviceRules.h"

#include <algorithm>
#include <cerrno>

namespace pixmoth::capture::v4l2 {

namespace {

// From linux/videodev2.h; repeated so that the rules build and test without kernel headers.
constexpr std::uint32_t capVideoCapture = 0x00000001;
constexpr std::uint32_t capVideoCaptureMplane = 0x00001000;
constexpr std::uint32_t capDeviceCaps = 0x80000000;

// Reads the digits at the end of the path, so /dev/video10 gives 10 and sorts after /dev/video2,
// which plain text order would reverse. A path without a final number, or with one too large for
// int, gives -1 and sorts first.
int nodeNumber(const QString& node)
{
    qsizetype digits = node.size();
    while (digits > 0 && node.at(digits - 1).isDigit())
        --digits;
    bool ok = false;
    const int number = node.mid(digits).toInt(&ok);
    return ok ? number : -1;
}

QString modelOf(const V4l2Node& node)
{
    if (!node.keys.vendorID.isEmpty() && !node.keys.productID.isEmpty())
        return node.keys.vendorID + QLatin1Char(':') + node.keys.productID;
    // A virtual device has no vendor; its driver says what it is ("v4l2 loopback").
    return node.capabilities.driver.isEmpty() ? QStringLiteral("V4L2") : node.capabilities.driver;
}

bool accessDenied(const V4l2Node& node)
{
    // A node that could not be opened has told nothing about itself, so udev's word that it
    // captures is needed before it is listed as denied.
    return (node.capabilities.openError == EACCES || node.capabilities.openError == EPERM)
        && node.keys.udevCapabilities.contains(QLatin1String(":capture:"));
}

} // namespace

std::optional<ModeFormat> modeFormatForFourcc(const QString& fourcc)
{
    struct Known {
        const char* fourcc;
        CaptureEncoding encoding;
        const char* format;
    };
    // MJPEG modes carry no raw format name, hence the empty text. Codes are compared exactly,
    // including case.
    static constexpr Known known[] = {
        { "MJPG", CaptureEncoding::mjpeg, "" },
        { "JPEG", CaptureEncoding::mjpeg, "" },
        { "YUYV", CaptureEncoding::raw, "YUY2" },
        { "UYVY", CaptureEncoding::raw, "UYVY" },
        { "YVYU", CaptureEncoding::raw, "YVYU" },
        { "NV12", CaptureEncoding::raw, "NV12" },
        { "NV21", CaptureEncoding::raw, "NV21" },
        { "YU12", CaptureEncoding::raw, "I420" },
        { "YV12", CaptureEncoding::raw, "YV12" },
        { "RGB3", CaptureEncoding::raw, "RGB" },
        { "BGR3", CaptureEncoding::raw, "BGR" },
        { "XR24", CaptureEncoding::raw, "BGRx" },
        { "AR24", CaptureEncoding::raw, "BGRA" },
        { "XB24", CaptureEncoding::raw, "RGBx" },
        { "AB24", CaptureEncoding::raw, "RGBA" },
        { "GREY", CaptureEncoding::raw, "GRAY8" },
    };
    for (const Known& k : known)
        if (fourcc == QLatin1String(k.fourcc))
            return ModeFormat{ k.encoding, QLatin1String(k.format) };
    return std::nullopt;
}

bool isLoopback(const V4l2Capabilities& capabilities)
{
    return capabilities.driver == QLatin1String("v4l2 loopback");
}

bool hasCaptureSide(const V4l2Capabilities& capabilities)
{
    // With the device-caps bit set, `capabilities` covers the whole physical device and
    // `deviceCaps` this node alone. Reading the former would make a camera's metadata node look
    // like a capture node.
    const std::uint32_t caps
        = (capabilities.capabilities & capDeviceCaps) ? capabilities.deviceCaps : capabilities.capabilities;
    return (caps & (capVideoCapture | capVideoCaptureMplane)) != 0;
}

bool deliversFrames(const V4l2Capabilities& capabilities)
{
    return hasCaptureSide(capabilities) && !capabilities.captureModes.empty();
}

std::vector<V4l2Entry> v4l2Entries(const std::vector<V4l2Node>& nodes)
{
    // Pointers into `nodes`, which outlives them; sorting these avoids moving whole mode lists
    // around.
    std::vector<const V4l2Node*> ordered;
    for (const V4l2Node& node : nodes)
        ordered.push_back(&node);
    std::stable_sort(ordered.begin(), ordered.end(),
        [](const V4l2Node* a, const V4l2Node* b) { return nodeNumber(a->keys.node) < nodeNumber(b->keys.node); });

    std::vector<V4l2Entry> entries;
    for (const V4l2Node* node : ordered) {
        const bool denied = accessDenied(*node);
        if (!denied && !deliversFrames(node->capabilities))
            continue;
        V4l2Entry entry;
        entry.accessDenied = denied;
        // A loopback device's name is the label it was loaded with; udev names one we cannot open.
        entry.localizedName = denied ? node->keys.product.trimmed() : node->capabilities.card.trimmed();
        if (entry.localizedName.isEmpty())
            entry.localizedName = node->keys.node;
        // The name is an input to the ID, so it must be final, fallback included, before this
        // call.
        entry.uniqueID = stableDeviceID(node->keys, entry.localizedName);
        // Several nodes can share one ID; the lowest-numbered one that passed the check above
        // keeps it.
        if (std::any_of(
                entries.begin(), entries.end(), [&](const V4l2Entry& e) { return e.uniqueID == entry.uniqueID; }))
            continue;
        entry.modelID = modelOf(*node);
        entry.node = node->keys.node;
        entry.loopback = isLoopback(node->capabilities);
        entry.modes = node->capabilities.captureModes;
        entries.push_back(std::move(entry));
    }
    return entries;
}

} // namespace pixmoth::capture::v4l2
