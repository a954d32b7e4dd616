/*
 * Asks a V4L2 node through ioctl calls what it is and which capture modes it has. probeV4l2Node
 * opens the node, reads its identity and then walks three nested enumerations: pixel formats, the
 * sizes of each format (addSizes) and the frame intervals of each size (addRates), which appends
 * the finished modes. Each enumeration counts an index up until the driver refuses it. Formats
 * unknown to modeFormatForFourcc are skipped before their sizes are asked for.
 */
#include "capture/v4l2/V4l2NodeProbe.h"

#include "core/UniqueFd.h"

#include <cerrno>
#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace pixmoth::capture::v4l2 {

namespace {

// An open node and why opening it failed (an errno value, 0 when it opened).
struct NodeFile {
    core::UniqueFd fd;
    int error = 0;
};

NodeFile openNode(const QString& node, int flags)
{
    NodeFile file;
    // O_NONBLOCK keeps later calls on the descriptor from waiting for the device, and O_CLOEXEC
    // keeps it from leaking into programs this process starts.
    file.fd.reset(::open(node.toLocal8Bit().constData(), flags | O_NONBLOCK | O_CLOEXEC));
    file.error = file.fd.isValid() ? 0 : errno;
    return file;
}

// A signal can interrupt an ioctl before it is done. Without the retry, an enumeration would take
// that for its end and lose modes; other errors go back to the caller.
int ioctlRetrying(int fd, unsigned long request, void* argument)
{
    int result = 0;
    do
        result = ::ioctl(fd, request, argument);
    while (result < 0 && errno == EINTR);
    return result;
}

// The first character sits in the lowest byte: 0x56595559 holds 0x59, 0x55, 0x59, 0x56 from the
// bottom up and gives "YUYV". Codes padded with spaces lose the padding.
QString fourccText(std::uint32_t code)
{
    QString text;
    for (int shift = 0; shift < 32; shift += 8)
        text += QChar(char((code >> shift) & 0xff));
    return text.trimmed();
}

// Stops at the first zero byte or at the end of the field, so a field filled to its last byte is
// not read past.
QString fieldText(const __u8* bytes, std::size_t size)
{
    std::size_t length = 0;
    while (length < size && bytes[length])
        ++length;
    return QString::fromUtf8(reinterpret_cast<const char*>(bytes), qsizetype(length)).trimmed();
}

void addRates(
    int fd, const ModeFormat& format, std::uint32_t fourcc, int width, int height, std::vector<CaptureMode>& modes)
{
    // Turns an interval in seconds into a rate by swapping its parts: 1001/30000 becomes
    // 30000/1001, about 29.97 fps. A zero in either part gives no usable rate and is skipped.
    const auto add = [&](std::uint32_t intervalNumerator, std::uint32_t intervalDenominator) {
        if (intervalNumerator == 0 || intervalDenominator == 0)
            return;
        // A frame interval is the inverse of a rate.
        modes.push_back(
            { format.encoding, format.pixelFormat, width, height, int(intervalDenominator), int(intervalNumerator) });
    };
    v4l2_frmivalenum interval{};
    interval.pixel_format = fourcc;
    interval.width = std::uint32_t(width);
    interval.height = std::uint32_t(height);
    for (interval.index = 0; ioctlRetrying(fd, VIDIOC_ENUM_FRAMEINTERVALS, &interval) == 0; ++interval.index) {
        if (interval.type == V4L2_FRMIVAL_TYPE_DISCRETE) {
            add(interval.discrete.numerator, interval.discrete.denominator);
            continue;
        }
        // A range: its fastest end, and 60 fps when the range holds it.
        const v4l2_fract& fastest = interval.stepwise.min;
        const v4l2_fract& slowest = interval.stepwise.max;
        add(fastest.numerator, fastest.denominator);
        // True only if 1/60 s lies inside the range and is not its fast end, which was just added.
        // A range from 1/120 to 1/5 gives 60 < 120 and 60 >= 5, so 120 and 60 fps are both listed;
        // one that starts at 1/60 gives 60 < 60, so 60 fps is not listed twice. The ull factor
        // keeps the products from overflowing 32 bits.
        if (fastest.numerator * 60ull < fastest.denominator && slowest.numerator * 60ull >= slowest.denominator)
            add(1, 60);
        // A range is described in full by its first answer, so there is no further index to ask
        // for.
        break;
    }
}

void addSizes(int fd, const ModeFormat& format, std::uint32_t fourcc, std::vector<CaptureMode>& modes)
{
    v4l2_frmsizeenum size{};
    size.pixel_format = fourcc;
    for (size.index = 0; ioctlRetrying(fd, VIDIOC_ENUM_FRAMESIZES, &size) == 0; ++size.index) {
        if (size.type == V4L2_FRMSIZE_TYPE_DISCRETE) {
            addRates(fd, format, fourcc, int(size.discrete.width), int(size.discrete.height), modes);
            continue;
        }
        // Of a size range only the largest size is offered, with the rates valid for it.
        addRates(fd, format, fourcc, int(size.stepwise.max_width), int(size.stepwise.max_height), modes);
        break;
    }
}

} // namespace

int v4l2OpenError(const QString& node)
{
    return openNode(node, O_RDWR).error;
}

std::optional<V4l2Capabilities> probeV4l2Node(const QString& node)
{
    const NodeFile file = openNode(node, O_RDONLY);
    V4l2Capabilities capabilities;
    if (!file.fd.isValid()) {
        // A refused node is reported with its error so that it can still be listed; any other
        // failure to open counts as no node.
        if (file.error != EACCES && file.error != EPERM)
            return std::nullopt;
        capabilities.openError = file.error;
        return capabilities;
    }
    v4l2_capability cap{};
    if (ioctlRetrying(file.fd.get(), VIDIOC_QUERYCAP, &cap) != 0)
        return std::nullopt;
    capabilities.driver = fieldText(cap.driver, sizeof cap.driver);
    capabilities.card = fieldText(cap.card, sizeof cap.card);
    capabilities.busInfo = fieldText(cap.bus_info, sizeof cap.bus_info);
    capabilities.capabilities = cap.capabilities;
    capabilities.deviceCaps = cap.device_caps;
    // Driver and card are already filled in, so a loopback without a capture side at the moment is
    // still recognised by isLoopback.
    if (!hasCaptureSide(capabilities))
        return capabilities;

    // The same choice as in hasCaptureSide, which has to stay in step with it. A node with both
    // capture kinds is enumerated as single-planar.
    const std::uint32_t caps = (cap.capabilities & V4L2_CAP_DEVICE_CAPS) ? cap.device_caps : cap.capabilities;
    v4l2_fmtdesc description{};
    description.type
        = (caps & V4L2_CAP_VIDEO_CAPTURE) ? V4L2_BUF_TYPE_VIDEO_CAPTURE : V4L2_BUF_TYPE_VIDEO_CAPTURE_MPLANE;
    for (description.index = 0; ioctlRetrying(file.fd.get(), VIDIOC_ENUM_FMT, &description) == 0; ++description.index) {
        const auto format = modeFormatForFourcc(fourccText(description.pixelformat));
        if (!format)
            continue;
        // Comparing the count shows whether this format produced any mode. Sizes without a usable
        // rate add nothing either and lead to the same fallback.
        const std::size_t before = capabilities.captureModes.size();
        addSizes(file.fd.get(), *format, description.pixelformat, capabilities.captureModes);
        if (capabilities.captureModes.size() != before)
            continue;
        // Some drivers enumerate no sizes: take the current format and rate.
        v4l2_format current{};
        current.type = description.type;
        v4l2_streamparm parameters{};
        parameters.type = description.type;
        if (ioctlRetrying(file.fd.get(), VIDIOC_G_FMT, &current) == 0
            && ioctlRetrying(file.fd.get(), VIDIOC_G_PARM, &parameters) == 0
            && parameters.parm.capture.timeperframe.numerator > 0)
            capabilities.captureModes.push_back({ format->encoding, format->pixelFormat, int(current.fmt.pix.width),
                int(current.fmt.pix.height), int(parameters.parm.capture.timeperframe.denominator),
                int(parameters.parm.capture.timeperframe.numerator) });
    }
    return capabilities;
}

} // namespace pixmoth::capture::v4l2
