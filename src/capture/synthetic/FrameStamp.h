#pragma once

#include "capture/synthetic/SyntheticPicture.h"

#include <array>
#include <cstdint>
#include <optional>

namespace pixmoth::capture::synthetic {

// The block grid a stamped synthetic picture carries, so that the delay from a frame's making
// to its pixels on a screen can be read from the screen alone: 8 columns by 5 rows of 36x36
// blocks with its top left at source pixel (72,144). Row 0 is the sync pattern
// white-black-white-black…; rows 1 to 4 are the low 32 bits of CLOCK_MONOTONIC in microseconds
// when the frame was made, most significant bit first, left to right, top to bottom. White is
// luma 235, black luma 16, both with neutral chroma.
struct FrameStamp {
    static constexpr int left = 72;
    static constexpr int top = 144;
    static constexpr int block = 36;
    static constexpr int columns = 8;
    static constexpr int rows = 5;
    static constexpr int width = columns * block;
    static constexpr int height = rows * block;
    static constexpr std::uint8_t whiteLuma = 235;
    static constexpr std::uint8_t blackLuma = 16;

    // Whether each block is white, row by row.
    using Blocks = std::array<bool, std::size_t(columns* rows)>;

    static Blocks blocksOf(std::uint32_t value);
    // The value, or nothing when row 0 is not the sync pattern.
    static std::optional<std::uint32_t> decode(const Blocks& blocks);
    // Draws the grid over the picture, clipped to it.
    static void draw(const I420Planes& planes, std::uint32_t value);
    // The low 32 bits of CLOCK_MONOTONIC in microseconds now.
    static std::uint32_t now();
};

} // namespace pixmoth::capture::synthetic
