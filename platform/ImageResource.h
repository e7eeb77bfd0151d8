#pragma once

#include <cstdint>
#include <map>
#include <vector>

namespace tessmirel::platform {

// One image of the module's resources: width x height pixels, 0xAARRGGBB, top row first.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> argb;
};

// The module's images by resource number: icons in one or more sizes, and bitmaps.
struct ResourceImages {
    std::map<int, std::vector<Image>> icons;
    std::map<int, Image> bitmaps;

    // The icon image of exactly that size; null when there is none.
    const Image* FindIcon(int resource, int size) const {
        auto found = icons.find(resource);
        if (found == icons.end()) return nullptr;
        for (const Image& image : found->second)
            if (image.width == size && image.height == size) return &image;
        return nullptr;
    }
    const Image* FindBitmap(int resource) const {
        auto found = bitmaps.find(resource);
        return found == bitmaps.end() ? nullptr : &found->second;
    }
};

}  // namespace tessmirel::platform
