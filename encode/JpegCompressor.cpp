#include "encode/JpegCompressor.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <memory>

// jpeglib.h uses FILE and size_t without including their headers.
#include <jpeglib.h>

namespace tessmirel {
namespace {

// libjpeg's default error handler ends the process; this one jumps back to the call instead.
struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

[[noreturn]] void OnError(j_common_ptr info) {
    std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1);
}

void Silent(j_common_ptr) {}

struct FreeDeleter {
    void operator()(unsigned char* p) const { std::free(p); }
};

// The libjpeg part, kept free of objects with destructors: a longjmp out of it must skip
// nothing that needs cleaning up. The output buffer libjpeg grows is handed back through
// `buffer` even on failure, so the caller frees it.
struct Input {
    const std::uint8_t* rows;
    std::size_t stride;
    J_COLOR_SPACE space;
    int components;
};

Input InputOf(const std::uint8_t* rows, std::size_t stride, JpegLayout layout) {
    switch (layout) {
        case JpegLayout::kRgbx:
            return {rows, stride, JCS_EXT_RGBX, 4};
        case JpegLayout::kBgrx:
            return {rows, stride, JCS_EXT_BGRX, 4};
        case JpegLayout::kXbgr:
            return {rows, stride, JCS_EXT_XBGR, 4};
        case JpegLayout::kXrgb:
            return {rows, stride, JCS_EXT_XRGB, 4};
        case JpegLayout::kRgb:
            break;
    }
    return {rows, stride, JCS_RGB, 3};
}

bool Compress(jpeg_compress_struct& info, ErrorManager& errors, const Input& input, int width,
              int height, int quality, bool chromaHalved, unsigned char** buffer,
              unsigned long* size) {
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = OnError;
    errors.base.output_message = Silent;
    if (setjmp(errors.jump) != 0) {
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, buffer, size);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = input.components;
    info.in_color_space = input.space;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    const int factor = chromaHalved ? 2 : 1;
    info.comp_info[0].h_samp_factor = factor;
    info.comp_info[0].v_samp_factor = factor;
    info.dct_method = JDCT_ISLOW;
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(input.rows + info.next_scanline * input.stride);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

}  // namespace

bool CompressJpeg(const std::uint8_t* rows, std::size_t stride, JpegLayout layout, int width,
                  int height, int quality, bool chromaHalved, std::vector<std::uint8_t>& out) {
    out.clear();
    if (width <= 0 || height <= 0 || width > 65535 || height > 65535) return false;
    jpeg_compress_struct info{};
    ErrorManager errors{};
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    const bool compressed = Compress(info, errors, InputOf(rows, stride, layout), width, height,
                                     quality < 1     ? 1
                                     : quality > 100 ? 100
                                                     : quality,
                                     chromaHalved, &buffer, &size);
    const std::unique_ptr<unsigned char, FreeDeleter> owned(buffer);
    if (!compressed || buffer == nullptr) return false;
    out.assign(buffer, buffer + size);
    return true;
}

}  // namespace tessmirel
