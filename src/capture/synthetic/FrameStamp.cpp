/*
 * Turns a 32-bit value into a grid of black and white blocks painted into an I420 picture, and
 * such a grid back into the value. blocksOf() sets the order of the blocks, draw() paints what it
 * returns, and decode() reads the same order back, so blocksOf() and decode() must change
 * together.
 */
#include "capture/synthetic/FrameStamp.h"

#include <algorithm>
#include <cstring>
#include <ctime>

namespace pixmoth::capture::synthetic {

namespace {

constexpr std::uint8_t neutralChroma = 128;

void fillChroma(std::uint8_t* plane, int stride, int left, int top, int right, int bottom)
{
    for (int row = top; row < bottom; ++row)
        std::memset(plane + std::ptrdiff_t(row) * stride + left, neutralChroma, std::size_t(right - left));
}

} // namespace

FrameStamp::Blocks FrameStamp::blocksOf(std::uint32_t value)
{
    Blocks blocks{};
    for (int column = 0; column < columns; ++column)
        blocks[std::size_t(column)] = column % 2 == 0;
    // Bit 31 goes to block 8 and bit 0 to block 39; the value 5 makes blocks 37 and 39 white.
    for (int bit = 0; bit < 32; ++bit)
        blocks[std::size_t(columns + bit)] = (value >> (31 - bit)) & 1u;
    return blocks;
}

std::optional<std::uint32_t> FrameStamp::decode(const Blocks& blocks)
{
    for (int column = 0; column < columns; ++column)
        if (blocks[std::size_t(column)] != (column % 2 == 0))
            return std::nullopt;
    std::uint32_t value = 0;
    for (int bit = 0; bit < 32; ++bit)
        value = (value << 1) | (blocks[std::size_t(columns + bit)] ? 1u : 0u);
    return value;
}

void FrameStamp::draw(const I420Planes& p, std::uint32_t value)
{
    const Blocks blocks = blocksOf(value);
    for (int row = 0; row < rows; ++row) {
        const int y0 = top + row * block;
        const int y1 = std::min(p.height, y0 + block);
        for (int column = 0; column < columns; ++column) {
            const int x0 = left + column * block;
            const int x1 = std::min(p.width, x0 + block);
            // A block beyond the right edge would give a negative width, which memset would take
            // as a huge size. In a picture 200 wide, column 3 is cut to 20 pixels and column 4,
            // starting at 216, is skipped.
            if (x1 <= x0)
                continue;
            const std::uint8_t luma = blocks[std::size_t(row * columns + column)] ? whiteLuma : blackLuma;
            for (int y = y0; y < y1; ++y)
                std::memset(p.y + std::ptrdiff_t(y) * p.yStride + x0, luma, std::size_t(x1 - x0));
        }
    }
    // The picture's colour under the grid (the sweeping bar) would tint it.
    const int chromaRight = std::min((p.width + 1) / 2, (left + width) / 2);
    // Chroma planes have half the size, rounded up for odd pictures. An unclipped grid covers
    // chroma columns 36 to 179 and rows 72 to 161.
    const int chromaBottom = std::min((p.height + 1) / 2, (top + height) / 2);
    if (chromaRight > left / 2 && chromaBottom > top / 2) {
        fillChroma(p.u, p.uStride, left / 2, top / 2, chromaRight, chromaBottom);
        fillChroma(p.v, p.vStride, left / 2, top / 2, chromaRight, chromaBottom);
    }
}

std::uint32_t FrameStamp::now()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // Wraps about every 71.6 minutes; unsigned 32-bit subtraction still gives the right delay
    // across one wrap.
    return std::uint32_t(std::uint64_t(ts.tv_sec) * 1000000u + std::uint64_t(ts.tv_nsec) / 1000u);
}

} // namespace pixmoth::capture::synthetic
