#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "capture/FramePixelForm.h"

namespace tessmirel {

// The fields of a viewer's pixel format that decide its pixel bytes.
struct TranslationTarget {
    int bytesPerPixel = 2;  // 1, 2 or 4; any other size is translated to nothing
    std::uint16_t redMax = 31;
    std::uint16_t greenMax = 31;
    std::uint16_t blueMax = 31;
    std::uint8_t redShift = 11;
    std::uint8_t greenShift = 6;
    std::uint8_t blueShift = 0;
    bool bigEndian = false;

    bool operator==(const TranslationTarget&) const = default;
};

// A channel value of `sourceBits` bits (5, 6 or 8) brought to a channel whose maximum is
// `maximum`:
// - maximum 2^n - 1 with n >= sourceBits: the value's bits repeated from the top down to fill
//   n bits, so that 0 stays 0 and the source's maximum becomes `maximum` (5-bit 31 becomes 255,
//   8-bit 255 becomes 1023);
// - any other maximum (narrower, or not of the form 2^n - 1): the nearest value to
//   value x maximum / (2^sourceBits - 1), that is (value x maximum + (2^sourceBits - 2) / 2) /
//   (2^sourceBits - 1); no value lies halfway, so nothing needs a tie rule;
// - maximum 0: 0.
std::uint32_t ScaleChannel(std::uint32_t value, int sourceBits, std::uint32_t maximum);

// Translates frame pixels of one form into one viewer format. Built once per (form, format), it
// holds per channel a table of the channel's every source value already scaled (ScaleChannel),
// placed at its shift, cut to the pixel's width and laid out in the pixel's byte order, so that
// a pixel is the OR of three table entries. Where every channel is a plain move of bits (an
// equal width, one bit fewer, or a wider channel whose bits repeat) or, from an 8-bit frame, a
// narrowing with up to 8-bit maxima, the same result comes from vector code over several pixels
// at once; the constructor checks that code's plan against the tables for every value, so both
// paths give the same bytes.
//
// Immutable after construction; Translate() may run on several threads at once.
class PixelTranslator {
public:
    PixelTranslator(FramePixelForm source, const TranslationTarget& target);

    FramePixelForm Source() const { return source_; }
    const TranslationTarget& Target() const { return target_; }

    // Writes `count` translated pixels (bytesPerPixel bytes each) to `destination` from `count`
    // frame pixels at `source`. Pixel sizes other than 1, 2 and 4 write nothing.
    void Translate(std::uint8_t* destination, const std::uint8_t* source, std::size_t count) const;

    // Whether the vector code serves this translation (for tests and benchmarks).
    bool UsesVectorCode() const { return plan_.kind != PlanKind::None; }

    // One step of the vector plan, on a pixel held in a lane: for a move,
    // ((pixel & keep) << left) >> right; for a scale, the channel's 8 bits at `right` scaled to
    // `maximum` and moved left by `left`.
    enum class StepKind : std::uint8_t { Move, Scale };
    struct Step {
        StepKind kind = StepKind::Move;
        std::uint32_t keep = 0;
        int left = 0;
        int right = 0;
        std::uint32_t maximum = 0;
    };
    // Widen565: an RGB565 frame into 32-bit pixels of three 8-bit channels at byte-aligned
    // shifts (the true-colour formats of most viewers), each channel widened by one
    // multiplication in 16-bit lanes instead of a move per repeated copy of its bits.
    // Scale565: an RGB565 frame into pixels of 1 or 2 bytes whose channels are narrower than
    // the frame's (8-bit formats): each channel widened to 8 bits as above, then scaled as an
    // 8-bit one, where that gives the same values as the tables (the constructor checks).
    enum class PlanKind : std::uint8_t { None, Moves, Scales, Widen565, Scale565 };
    static constexpr int kMaxSteps = 8;
    struct Plan {
        PlanKind kind = PlanKind::None;
        int count = 0;
        std::array<Step, kMaxSteps> steps{};
        std::array<int, 3> widenShifts{};            // Widen565, Scale565: red, green, blue shifts
        std::array<std::uint16_t, 3> scaleMaxima{};  // Scale565: red, green, blue maxima (0: none)
    };

private:
    void BuildTables();
    void BuildPlan();
    bool BuildScale565Plan();

    FramePixelForm source_;
    TranslationTarget target_;
    // Indexed by the channel's source value (5, 6 or 8 bits).
    std::array<std::uint32_t, 256> red_{};
    std::array<std::uint32_t, 256> green_{};
    std::array<std::uint32_t, 256> blue_{};
    Plan plan_;
};

}  // namespace tessmirel
