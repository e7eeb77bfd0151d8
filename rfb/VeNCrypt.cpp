#include "rfb/VeNCrypt.h"

#include <algorithm>

namespace tessmirel {

std::vector<VeNCryptSubtype> VeNCryptOffer(bool passwordRequired) {
    if (passwordRequired) return {VeNCryptSubtype::X509Vnc, VeNCryptSubtype::TlsVnc};
    return {VeNCryptSubtype::X509None, VeNCryptSubtype::TlsNone};
}

std::vector<std::uint8_t> EncodeVeNCryptOffer(std::span<const VeNCryptSubtype> offer) {
    std::vector<std::uint8_t> bytes;
    bytes.push_back(static_cast<std::uint8_t>(offer.size()));
    for (VeNCryptSubtype subtype : offer) {
        auto value = static_cast<std::uint32_t>(subtype);
        for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<std::uint8_t>(value >> shift));
    }
    return bytes;
}

bool VeNCryptVersionSupported(std::span<const std::uint8_t> received) {
    return received.size() == 2 && received[0] == kVeNCryptVersion[0] && received[1] == kVeNCryptVersion[1];
}

std::optional<VeNCryptSubtype> DecodeVeNCryptChoice(std::span<const std::uint8_t> received,
                                                    std::span<const VeNCryptSubtype> offer) {
    if (received.size() != 4) return std::nullopt;
    std::uint32_t value = (std::uint32_t{received[0]} << 24) | (std::uint32_t{received[1]} << 16) |
                          (std::uint32_t{received[2]} << 8) | received[3];
    auto offered = std::find_if(offer.begin(), offer.end(),
                                [value](VeNCryptSubtype subtype) { return static_cast<std::uint32_t>(subtype) == value; });
    if (offered == offer.end()) return std::nullopt;
    return *offered;
}

VeNCryptPlan PlanOf(VeNCryptSubtype subtype) {
    switch (subtype) {
        case VeNCryptSubtype::X509None: return {true, false};
        case VeNCryptSubtype::X509Vnc: return {true, true};
        case VeNCryptSubtype::TlsVnc: return {false, true};
        default: return {false, false};
    }
}

}  // namespace tessmirel
