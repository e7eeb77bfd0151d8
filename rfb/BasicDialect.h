#pragma once

#include "rfb/ConnectionDialect.h"

namespace tessmirel {

// Every viewer that did not answer the version exchange with 3.4: the ClientInit byte from one
// receive call, and updates with the "#40" line, the "#41" waits and the "#1"/"#2"/"#4" lines
// of a failed send.
class BasicDialect final : public ConnectionDialect {
  public:
    explicit BasicDialect(DialectContext context) : context_(std::move(context)) {}

    bool ReceiveClientInit(std::uint8_t& flag) override;
    bool TransmitUpdate(std::span<const std::uint8_t> head, UpdateParts parts) override;

  private:
    DialectContext context_;
};

}  // namespace tessmirel
