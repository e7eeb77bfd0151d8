#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>

#include "app/MainWindow.h"
#include "platform/Platform.h"
#include "platform/virtual/MemoryRegistry.h"
#include "platform/virtual/RecordingMessageBoxes.h"
#include "platform/virtual/RecordingSystemControl.h"
#include "platform/virtual/RecordingTrayArea.h"
#include "platform/virtual/ScriptedOptionsSheet.h"
#include "platform/virtual/VirtualDevice.h"
#include "platform/virtual/VirtualUiLoop.h"
#include "rfb/ConnectionServices.h"
#include "log/DebugLog.h"
#include "server/RfbServer.h"
#include "settings/ServerSettings.h"
#include "tests/support/TemporaryDirectory.h"

namespace tessmirel::test {

// The whole shell in this process over the virtual device: the real settings record, log and
// server, a recording notification area, a scripted options sheet and an in-memory loop whose
// user-interface thread is the test's own. The server listens on a port the system picks.
class ShellTest : public ::testing::Test {
protected:
    ShellTest();
    ~ShellTest() override;

    // The defaults, with Display chosen so that the listener takes a free port.
    void UseDefaults();
    std::string SettingsFile() const { return home.File("Tessmirel.ini"); }
    bool SettingsFileExists() const;
    // Waits (bounded) until the server listens; its port.
    std::uint16_t WaitForListener();
    // Runs posted tasks on this (the user-interface) thread until `condition` holds (bounded).
    bool PumpUntil(const std::function<bool()>& condition, int timeoutMilliseconds = 5000);

    TemporaryDirectory home;
    platform::VirtualDevice device{240, 320};
    platform::Platform platform;
    platform::RecordingMessageBoxes* boxes = nullptr;    // owned by platform
    platform::RecordingSystemControl* system = nullptr;  // owned by platform
    std::unique_ptr<ServerSettings> settings;
    std::unique_ptr<DebugLog> log;
    SharedCipher cipher;
    std::mutex inputLock;
    std::unique_ptr<ConnectionServices> services;
    std::unique_ptr<RfbServer> server;
    platform::VirtualUiLoop loop;
    platform::RecordingTrayArea tray;
    platform::ScriptedOptionsSheet sheet{&loop};
    std::unique_ptr<ShellParts> parts;
    std::unique_ptr<MainWindow> window;
};

}  // namespace tessmirel::test
