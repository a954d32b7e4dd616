#pragma once

#include <cstdint>

namespace pixmoth::capture::synthetic {

// An I420 picture in memory: three planes with their strides.
struct I420Planes {
    std::uint8_t* y = nullptr;
    std::uint8_t* u = nullptr;
    std::uint8_t* v = nullptr;
    int yStride = 0;
    int uStride = 0;
    int vStride = 0;
    int width = 0;
    int height = 0;
};

// The animated picture of a synthetic device: a still background, a bar that sweeps down the
// screen and a running frame counter. A buffer that is drawn again only has its previous bar and
// counter erased, so a frame costs a few rows instead of a whole picture.
class SyntheticPicture {
public:
    // What was last drawn into one reused buffer.
    struct BufferState {
        bool hasBackground = false;
        int barTop = 0;
        int barHeight = 0;
    };

    // A `flash` frame is white under the counter (the next frame draws the background again).
    static void draw(const I420Planes& planes, std::uint64_t frameNumber, int framesPerSecond, BufferState& state,
        bool flash = false);
};

} // namespace pixmoth::capture::synthetic
