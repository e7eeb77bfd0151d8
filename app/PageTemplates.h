#pragma once

#include <vector>

#include "platform/OptionsSheetHost.h"

namespace tessmirel {

// The page templates of the options sheet, by resource number.
inline constexpr int kControlPage = 102;
inline constexpr int kOptionsPage = 123;
inline constexpr int kAdvancedPage = 124;
inline constexpr int kOutPage = 101;

// Control identifiers.
inline constexpr int kStartStopButton = 3;
inline constexpr int kSoftResetButton = 5012;
inline constexpr int kConnectButton = 1009;
inline constexpr int kQuitButton = 1010;
inline constexpr int kVersionLabel = 1013;
inline constexpr int kEncodingList = 5003;
inline constexpr int kPasswordBox = 5007;
inline constexpr int kNameBox = 5008;
inline constexpr int kSecurityList = 5005;
inline constexpr int kDisplayBox = 5010;
inline constexpr int kLoggingCheck = 1001;
inline constexpr int kFrequencyBox = 5009;
inline constexpr int kAutostartCheck = 1005;
inline constexpr int kSilentCheck = 1006;
inline constexpr int kIconCheck = 1007;
inline constexpr int kViewerIPBox = 1011;
inline constexpr int kViewerPortBox = 1012;
inline constexpr int kRepeaterIdBox = 1014;

// The four pages in the sheet's order: Control, Options, Advanced, Out.
const std::vector<platform::DialogTemplate>& OptionsPageTemplates();

}  // namespace tessmirel
