#pragma once

#include <memory>
#include <string>

#include "app/CommandLine.h"
#include "platform/TlsChannels.h"

namespace tessmirel {

// TLS for the modern protocol, as the command line asks: the certificate and key it names, or
// the self-signed pair in `home` (made at the first start that needs it). Says on standard error
// which certificate serves and its SHA-256 fingerprint, for a person to compare with what a
// viewer shows. Null without an error when TLS is not asked for (classic, or --tls off); null
// with the reason in `error` when it is asked for and cannot be had: the program then refuses
// to serve rather than serve without it.
std::unique_ptr<platform::TlsChannels> SetUpTls(const CommandLine& line, const std::string& home,
                                                std::string& error);

}  // namespace tessmirel
