#include "platform/linux/qt/QtUi.h"

#include <QApplication>
#include <QCoreApplication>

#include "platform/linux/qt/QtInstanceChannel.h"
#include "platform/linux/qt/QtMessageBoxes.h"
#include "platform/linux/qt/QtOptionsSheet.h"
#include "platform/linux/qt/QtTrayArea.h"
#include "platform/linux/qt/QtUiLoop.h"
#include "platform/linux/qt/ResourceConversion.h"

namespace tessmirel::platform {

namespace {

constexpr int kApplicationIcon = 111;

}  // namespace

struct QtUi::Parts {
    std::unique_ptr<QApplication> application;
    std::unique_ptr<QtUiLoop> loop;
    std::unique_ptr<QtInstanceChannel> channel;
    std::unique_ptr<QtTrayArea> tray;
    std::unique_ptr<QtOptionsSheet> sheet;
};

QtUi::QtUi(int& argc, char** argv, const ResourceImages& resources,
           const std::string& channelDirectory)
    : parts_(std::make_unique<Parts>()) {
    auto application = std::make_unique<QApplication>(argc, argv);
    // The hidden main window keeps the program alive, not the sheet or a message box.
    application->setQuitOnLastWindowClosed(false);
    application->setWindowIcon(ToQIcon(resources, kApplicationIcon));
    parts_->application = std::move(application);
    QCoreApplication::setApplicationName(QStringLiteral("Tessmirel"));
    parts_->loop = std::make_unique<QtUiLoop>();
    parts_->channel = std::make_unique<QtInstanceChannel>(channelDirectory);
    parts_->tray = std::make_unique<QtTrayArea>(resources);
    parts_->sheet = std::make_unique<QtOptionsSheet>(resources);
}

QtUi::~QtUi() {
    parts_->sheet.reset();
    parts_->tray.reset();
    parts_->channel.reset();
    parts_->loop.reset();
    parts_->application.reset();
}

UiLoop& QtUi::Loop() { return *parts_->loop; }
InstanceChannel& QtUi::Channel() { return *parts_->channel; }

std::unique_ptr<MessageBoxes> QtUi::MakeMessageBoxes() {
    return std::make_unique<QtMessageBoxes>(*parts_->loop);
}

TrayArea* QtUi::Tray() { return parts_->tray.get(); }
OptionsSheetHost* QtUi::SheetHost() { return parts_->sheet.get(); }

}  // namespace tessmirel::platform
