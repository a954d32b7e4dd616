/*
 * Draws one animation frame straight into I420 memory, repainting as little as it can. BufferState
 * tells draw() whether the buffer already holds the background and where its last bar lies; the
 * caller must keep one state with each buffer. The order is background or bar erasure, then the
 * new bar, then the counter on top.
 */
#include "capture/synthetic/SyntheticPicture.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace pixmoth::capture::synthetic {

namespace {

constexpr int counterDigits = 8;
constexpr std::uint8_t barLuma = 170;
constexpr std::uint8_t barU = 190;
constexpr std::uint8_t barV = 90;
constexpr std::uint8_t digitLuma = 235;
constexpr std::uint8_t neutralChroma = 128;
constexpr std::uint8_t flashLuma = 235;

// 3 × 5 bitmaps of the digits, one row per three bits.
constexpr std::array<std::array<std::uint8_t, 5>, 10> digitRows{ {
    { 7, 5, 5, 5, 7 },
    { 2, 6, 2, 2, 7 },
    { 7, 1, 7, 4, 7 },
    { 7, 1, 7, 1, 7 },
    { 5, 5, 7, 1, 1 },
    { 7, 4, 7, 1, 7 },
    { 7, 4, 7, 5, 7 },
    { 7, 1, 1, 1, 1 },
    { 7, 5, 7, 5, 7 },
    { 7, 5, 7, 1, 7 },
} };

// Depends only on row and height, so erasing a bar restores exactly the shade painted before. The
// gradient runs from 28 at the top to 83 at the last row of a 1080-row picture.
std::uint8_t backgroundLuma(int row, int height)
{
    return std::uint8_t(28 + (56 * row) / std::max(1, height));
}

// Rows are clipped to the picture, and `value` is ignored when `background` is set.
void fillLumaRows(const I420Planes& p, int top, int bottom, std::uint8_t value, bool background)
{
    for (int row = std::max(0, top); row < std::min(p.height, bottom); ++row)
        std::memset(p.y + std::ptrdiff_t(row) * p.yStride, background ? backgroundLuma(row, p.height) : value,
            std::size_t(p.width));
}

// Takes luma rows, like fillLumaRows, and halves them for the subsampled planes. The end rounds up
// so that an odd last row keeps its chroma: 5 luma rows cover 3 chroma rows.
void fillChromaRows(const I420Planes& p, int top, int bottom, std::uint8_t u, std::uint8_t v)
{
    const int chromaWidth = (p.width + 1) / 2;
    const int chromaHeight = (p.height + 1) / 2;
    for (int row = std::max(0, top / 2); row < std::min(chromaHeight, (bottom + 1) / 2); ++row) {
        std::memset(p.u + std::ptrdiff_t(row) * p.uStride, u, std::size_t(chromaWidth));
        std::memset(p.v + std::ptrdiff_t(row) * p.vStride, v, std::size_t(chromaWidth));
    }
}

struct CounterBox {
    int left = 0;
    int top = 0;
    int cell = 0;
    // Each digit is three cells wide plus a gap cell, without the gap after the last: 8 * 4 - 1 =
    // 31 cells.
    int width() const { return counterDigits * 4 * cell - cell; }
    int height() const { return 5 * cell; }
};

CounterBox counterBox(const I420Planes& p)
{
    CounterBox box;
    // For a width of 1280 the cell is 26 pixels, the box 806 and its left edge 237. Below 31
    // pixels the box no longer fits, and drawCounter() clips it.
    box.cell = std::max(1, p.width / 48);
    box.left = std::max(0, (p.width - box.width()) / 2);
    box.top = std::max(0, (p.height * 2) / 5);
    return box;
}

void drawCounter(const I420Planes& p, std::uint64_t value)
{
    const CounterBox box = counterBox(p);
    const int bottom = std::min(p.height, box.top + box.height());
    const int right = std::min(p.width, box.left + box.width());
    // Clears the old digits, whose box depends on the picture size alone. On a flash frame it also
    // gives the digits a dark ground, as they have the same luma as the flash.
    for (int row = box.top; row < bottom; ++row)
        std::memset(p.y + std::ptrdiff_t(row) * p.yStride + box.left, backgroundLuma(row, p.height),
            std::size_t(std::max(0, right - box.left)));

    std::array<int, counterDigits> digits{};
    // Filled from the right with leading zeros; only the last eight digits show, so 100000000
    // reads 00000000.
    for (int i = counterDigits - 1; i >= 0; --i) {
        digits[std::size_t(i)] = int(value % 10);
        value /= 10;
    }
    for (int i = 0; i < counterDigits; ++i) {
        const auto& rows = digitRows[std::size_t(digits[std::size_t(i)])];
        const int digitLeft = box.left + i * 4 * box.cell;
        for (int r = 0; r < 5; ++r) {
            for (int c = 0; c < 3; ++c) {
                // Bit 4 is the left column: a row value of 6 lights the left and middle cells.
                if (!(rows[std::size_t(r)] & (4 >> c)))
                    continue;
                const int x0 = digitLeft + c * box.cell;
                const int x1 = std::min(right, x0 + box.cell);
                for (int row = box.top + r * box.cell; row < std::min(bottom, box.top + (r + 1) * box.cell); ++row)
                    if (x1 > x0)
                        std::memset(p.y + std::ptrdiff_t(row) * p.yStride + x0, digitLuma, std::size_t(x1 - x0));
            }
        }
    }
}

} // namespace

void SyntheticPicture::draw(
    const I420Planes& p, std::uint64_t frameNumber, int framesPerSecond, BufferState& state, bool flash)
{
    if (flash) {
        fillLumaRows(p, 0, p.height, flashLuma, false);
        fillChromaRows(p, 0, p.height, neutralChroma, neutralChroma);
        // The flash painted over the background, so the next ordinary frame in this buffer must
        // start from a full repaint.
        state.hasBackground = false;
        drawCounter(p, frameNumber);
        return;
    }
    if (!state.hasBackground) {
        fillLumaRows(p, 0, p.height, 0, true);
        fillChromaRows(p, 0, p.height, neutralChroma, neutralChroma);
        state.hasBackground = true;
    } else {
        // The bar position comes from this buffer's own state, as a reused buffer may hold a frame
        // older than the previous one.
        fillLumaRows(p, state.barTop, state.barTop + state.barHeight, 0, true);
        fillChromaRows(p, state.barTop, state.barTop + state.barHeight, neutralChroma, neutralChroma);
    }

    // The bar sweeps from top to bottom once every two seconds.
    const int barHeight = std::max(2, p.height / 20) & ~1;
    // At least 2, which keeps the divisor sweepFrames - 1 below from being zero.
    const std::uint64_t sweepFrames = std::uint64_t(std::max(2, 2 * framesPerSecond));
    const int travel = std::max(0, p.height - barHeight);
    // Rounded down to even so that the bar starts on a whole chroma row. With 1080 rows at 30 fps,
    // travel is 1026 over 60 frames: frame 30 gives 521, hence 520, and frame 59 reaches 1026.
    const int barTop = int((frameNumber % sweepFrames) * std::uint64_t(travel) / (sweepFrames - 1)) & ~1;
    fillLumaRows(p, barTop, barTop + barHeight, barLuma, false);
    fillChromaRows(p, barTop, barTop + barHeight, barU, barV);
    state.barTop = barTop;
    state.barHeight = barHeight;

    drawCounter(p, frameNumber);
}

} // namespace pixmoth::capture::synthetic
