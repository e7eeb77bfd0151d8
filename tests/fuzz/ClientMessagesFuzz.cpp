// A stream of client messages through the decoders the dispatcher uses, framed as the dispatcher
// frames it: each decoded body, encoded again, must give the bytes it came from (padding aside),
// and every tail length must stay within its bound.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <variant>
#include <vector>

#include "rfb/ClientMessageDecoder.h"
#include "tests/fuzz/FuzzCheck.h"

namespace {

using tessmirel::fuzz::Check;
namespace ts = tessmirel;

void PutBig16(std::vector<std::uint8_t>& out, std::size_t at, std::uint16_t value) {
    out[at] = static_cast<std::uint8_t>(value >> 8);
    out[at + 1] = static_cast<std::uint8_t>(value);
}

void PutBig32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
}

// The body as a viewer would send it, every padding byte zero; `dontCare` marks the bytes the
// decoder drops (padding, and the whole body of an ignored message without a length).
std::vector<std::uint8_t> Encode(const ts::ClientMessage& message, std::size_t length,
                                 std::vector<bool>& dontCare) {
    std::vector<std::uint8_t> out(length, 0);
    dontCare.assign(length, false);
    auto pad = [&](std::size_t from, std::size_t count) {
        for (std::size_t i = from; i < from + count; ++i) dontCare[i] = true;
    };
    if (const auto* m = std::get_if<ts::SetPixelFormatMessage>(&message)) {
        const auto wire = m->format.ToWire();
        std::copy(wire.begin(), wire.end(), out.begin() + 3);
        pad(0, 3);
        pad(16, 3);
    } else if (const auto* e = std::get_if<ts::SetEncodingsMessage>(&message)) {
        PutBig16(out, 1, static_cast<std::uint16_t>(e->count));
        pad(0, 1);
    } else if (const auto* r = std::get_if<ts::UpdateRequestMessage>(&message)) {
        out[0] = r->incremental;
        PutBig16(out, 1, r->x);
        PutBig16(out, 3, r->y);
        PutBig16(out, 5, r->width);
        PutBig16(out, 7, r->height);
    } else if (const auto* k = std::get_if<ts::KeyEventMessage>(&message)) {
        out[0] = k->down;
        PutBig32(out, 3, k->key);
        pad(1, 2);
    } else if (const auto* p = std::get_if<ts::PointerEventMessage>(&message)) {
        out[0] = p->buttonMask;
        PutBig16(out, 1, p->x);
        PutBig16(out, 3, p->y);
    } else if (const auto* c = std::get_if<ts::ClientCutTextMessage>(&message)) {
        PutBig32(out, 3, c->length);
        pad(0, 3);
    } else if (const auto* i = std::get_if<ts::IgnoredMessage>(&message)) {
        if (i->type == ts::cts::kTextChat) {
            PutBig32(out, 3, i->length);
            pad(0, 3);
        } else {
            pad(0, length);
        }
    }
    return out;
}

void CheckTail(const ts::ClientMessage& message, std::uint64_t tail) {
    if (const auto* e = std::get_if<ts::SetEncodingsMessage>(&message)) {
        Check(tail == (e->count > 0 ? 4u * static_cast<std::uint64_t>(e->count) : 0u),
              "SetEncodings tail is not four bytes per encoding");
        Check(tail <= 4u * 32767u, "SetEncodings tail beyond its 16-bit bound");
    } else if (const auto* c = std::get_if<ts::ClientCutTextMessage>(&message)) {
        Check(tail == c->length, "ClientCutText tail differs from its length");
    } else if (const auto* i = std::get_if<ts::IgnoredMessage>(&message)) {
        Check(tail < ts::kTextChatFirstControlLength, "a text chat control code has a tail");
        Check(i->type == ts::cts::kTextChat || tail == 0, "an ignored message has a tail");
    } else {
        Check(tail == 0, "a fixed-size message has a tail");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> stream(data, size);
    std::size_t position = 0;
    while (position < stream.size()) {
        const std::uint8_t type = stream[position++];
        const std::optional<std::size_t> length = ts::ClientMessageBodyLength(type);
        if (!length) {
            Check(!ts::DecodeClientMessage(type, {}).has_value(), "an unknown type decoded");
            continue;  // only the type byte is consumed
        }
        Check(*length <= ts::kMaxClientMessageBodyLength, "a body longer than the longest");
        if (stream.size() - position < *length) break;
        const std::span<const std::uint8_t> body = stream.subspan(position, *length);
        position += *length;
        if (*length > 0)
            Check(!ts::DecodeClientMessage(type, body.first(*length - 1)).has_value(),
                  "a short body decoded");
        const std::optional<ts::ClientMessage> message = ts::DecodeClientMessage(type, body);
        Check(message.has_value(), "a known type did not decode");

        std::vector<bool> dontCare;
        const std::vector<std::uint8_t> again = Encode(*message, *length, dontCare);
        for (std::size_t i = 0; i < *length; ++i)
            Check(dontCare[i] || again[i] == body[i], "re-encoding gives other bytes");

        const std::uint64_t tail = ts::ClientMessageTailLength(*message);
        CheckTail(*message, tail);
        const std::size_t present =
            static_cast<std::size_t>(std::min<std::uint64_t>(tail, stream.size() - position));
        if (std::holds_alternative<ts::SetEncodingsMessage>(*message)) {
            const std::span<const std::uint8_t> list = stream.subspan(position, present);
            if (list.size() >= 4) {
                const auto first = static_cast<std::int32_t>(
                    (std::uint32_t{list[0]} << 24) | (std::uint32_t{list[1]} << 16) |
                    (std::uint32_t{list[2]} << 8) | list[3]);
                Check(ts::EncodingListNames(list, first), "the first encoding is not found");
            } else {
                Check(!ts::EncodingListNames(list, 0), "an encoding found in a partial list");
            }
        }
        position += present;
    }
    return 0;
}
