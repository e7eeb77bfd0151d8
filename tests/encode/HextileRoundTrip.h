#pragma once

// The Hextile round trip shared by the GoogleTest suite and the fuzz target: encode, compare
// with the plain reference encoder byte for byte, check the size against the worst-case bound,
// decode independently and compare with the input.

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "encode/Hextile.h"
#include "encode/HextileBound.h"
#include "tests/encode/HextileDecoder.h"
#include "tests/encode/ReferenceHextile.h"
#include "tests/encode/TestFrames.h"

namespace tessmirel::test {

// "" when the round trip holds, else what went wrong.
inline std::string CheckHextileRoundTrip(const std::vector<std::uint8_t>& pixels, int bpp,
                                         int width, int height) {
    std::vector<std::uint8_t> output;
    const std::size_t size = EncodeHextile(pixels.data(), bpp, width, height, output);
    if (size != output.size()) return "returned size differs from the output";
    if (size > HextileWorstCaseSize(bpp, width, height)) return "output exceeds the bound";
    if (output != EncodeHextileReference(pixels.data(), bpp, width, height)) {
        return "output differs from the reference encoder";
    }
    std::string error;
    const auto decoded = DecodeHextile(output, bpp, width, height, &error);
    if (!decoded) return "undecodable: " + error;
    if (*decoded != pixels) return "decoded frame differs";
    return "";
}

// Contents that push tiles towards their largest forms, and a few plain ones.
inline void FillPattern(FrameBuilder& frame, int pattern, int width, int height) {
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint32_t value = 0;
            switch (pattern) {
                case 0:  // neighbours differ, the background is rare
                    value = 9 + static_cast<std::uint32_t>((x + 2 * y) % 5);
                    break;
                case 1:  // isolated pixels of many colours on a checkerboard of background
                    value = (x + y) % 2 == 0 ? 7u : 9 + static_cast<std::uint32_t>(x % 4);
                    break;
                case 2:  // two colours, the most subrectangles
                    value = (x + y) % 2 == 0 ? 1u : 2u;
                    break;
                default:  // few colours at random
                    value = static_cast<std::uint32_t>(frame.Random(3));
                    break;
            }
            frame.At(x, y) = value;
        }
    }
}

struct RandomFrame {
    int bpp = 2;
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;
};

// A frame of random size (0 to 70 each way), pixel size and content, drawn from `seed`.
inline RandomFrame MakeRandomFrame(std::uint32_t seed) {
    std::mt19937 random(seed);
    RandomFrame frame;
    const int sizes[] = {1, 2, 4};
    frame.bpp = sizes[random() % 3];
    frame.width = static_cast<int>(random() % 71);
    frame.height = static_cast<int>(random() % 71);
    FrameBuilder builder(frame.width, frame.height, frame.bpp, random());
    const int palette = 1 + static_cast<int>(random() % 6);
    const int mode = static_cast<int>(random() % 6);
    if (mode < 4) {
        FillPattern(builder, mode, frame.width, frame.height);
    } else {
        // Runs of a small palette, or plain noise.
        for (int y = 0; y < frame.height; ++y) {
            for (int x = 0; x < frame.width; ++x) {
                builder.At(x, y) =
                    mode == 4 ? static_cast<std::uint32_t>(builder.Random(palette) * 0x01010101u)
                              : static_cast<std::uint32_t>(random());
            }
        }
    }
    frame.pixels = builder.Bytes();
    return frame;
}

}  // namespace tessmirel::test
