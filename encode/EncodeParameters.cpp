#include "encode/EncodeParameters.h"

#include "encode/EncodingNumbers.h"

namespace tessmirel {
namespace {

bool IsRectangleEncoding(std::int32_t number) {
    return number == encoding::kRaw || number == encoding::kHextile || number == encoding::kZrle ||
           number == encoding::kTight;
}

bool Allowed(std::int32_t number, std::uint32_t allowed) {
    return IsRectangleEncoding(number) && ((allowed >> number) & 1u) != 0;
}

}  // namespace

EncodeParameters NormaliseParameters(std::int32_t number, int compressLevel, int qualityLevel) {
    EncodeParameters parameters;
    if (!IsRectangleEncoding(number)) return parameters;
    parameters.encoding = number;
    const bool compressValid = compressLevel >= 0 && compressLevel <= 9;
    if (number == encoding::kZrle) {
        parameters.compressLevel = compressValid ? compressLevel : kDefaultZrleCompressLevel;
    } else if (number == encoding::kTight) {
        parameters.compressLevel = compressValid ? compressLevel : kDefaultTightCompressLevel;
        parameters.qualityLevel = qualityLevel >= 0 && qualityLevel <= 9 ? qualityLevel : -1;
    }
    return parameters;
}

EncodeParameters ParametersFromEncodings(std::span<const std::int32_t> viewerEncodings,
                                         std::uint32_t allowed) {
    std::int32_t chosen = encoding::kRaw;
    bool haveEncoding = false;
    int compressLevel = -1;
    int qualityLevel = -1;
    for (const std::int32_t number : viewerEncodings) {
        if (!haveEncoding && Allowed(number, allowed)) {
            chosen = number;
            haveEncoding = true;
        } else if (compressLevel < 0 && number >= encoding::kCompressLevel0 &&
                   number <= encoding::kCompressLevel9) {
            compressLevel = number - encoding::kCompressLevel0;
        } else if (qualityLevel < 0 && number >= encoding::kJpegQualityLevel0 &&
                   number <= encoding::kJpegQualityLevel9) {
            qualityLevel = number - encoding::kJpegQualityLevel0;
        }
    }
    return NormaliseParameters(chosen, compressLevel, qualityLevel);
}

}  // namespace tessmirel
