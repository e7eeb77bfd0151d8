#pragma once

#include <array>
#include <cstdint>

namespace tessmirel {

// The distinct colours (pixel keys) of an area in the order first seen, up to a limit of at
// most 256, with their index: an open-addressed table small enough to clear per tile.
class ColourIndex {
public:
    static constexpr int kMaxColours = 256;

    explicit ColourIndex(int limit) : limit_(limit < kMaxColours ? limit : kMaxColours) {}

    void Clear() {
        slots_.fill(0);
        size_ = 0;
        full_ = false;
    }

    // The colour's index, adding it if new; -1 once it would be colour number limit + 1 (the
    // index is then full and stays so until Clear).
    int Insert(std::uint32_t colour) {
        for (std::uint32_t slot = Hash(colour);; slot = (slot + 1) & kMask) {
            const int held = slots_[slot];
            if (held == 0) {
                if (size_ >= limit_) {
                    full_ = true;
                    return -1;
                }
                colours_[static_cast<std::size_t>(size_)] = colour;
                slots_[slot] = static_cast<std::int16_t>(++size_);
                return size_ - 1;
            }
            if (colours_[static_cast<std::size_t>(held - 1)] == colour) return held - 1;
        }
    }

    int Size() const { return size_; }
    // True when an Insert found more colours than the limit.
    bool Full() const { return full_; }
    std::uint32_t Colour(int index) const { return colours_[static_cast<std::size_t>(index)]; }

private:
    static constexpr std::uint32_t kSlots = 1024;  // four times the most colours held
    static constexpr std::uint32_t kMask = kSlots - 1;
    static std::uint32_t Hash(std::uint32_t colour) { return (colour * 0x9E3779B1u) >> 22; }

    std::array<std::int16_t, kSlots> slots_{};
    std::array<std::uint32_t, kMaxColours> colours_{};
    int limit_;
    int size_ = 0;
    bool full_ = false;
};

}  // namespace tessmirel
