#pragma once

#include <QDialog>
#include <QDialogButtonBox>
#include <QFont>
#include <QTabWidget>
#include <vector>

#include "platform/ImageResource.h"
#include "platform/OptionsSheetHost.h"
#include "platform/linux/qt/QtOptionsPage.h"

namespace tessmirel::platform {

// The options sheet as a modal dialog: a tab per page and the buttons OK, Cancel and Apply.
// The dialog exists while Run() runs. OK and Apply send the apply notice to every page created
// so far; Cancel and closing the dialog send the reset notice; a quit message that ends the
// loops sends neither.
class QtOptionsSheet final : public OptionsSheetHost {
public:
    // The pages' font: "MS Sans Serif" at 8 points, or what the font configuration offers for it.
    explicit QtOptionsSheet(ResourceImages resources);

    bool IsOpen() const override { return dialog_ != nullptr; }
    void BringToFront() override;
    void Run(std::string_view caption, const std::vector<DialogTemplate>& pages,
             OptionsPageProcedure& procedure) override;

    // While open: the dialog, its tabs and its pages (for tests and screenshots).
    QDialog* Dialog() const { return dialog_; }
    QTabWidget* Tabs() const { return tabs_; }
    QDialogButtonBox* Buttons() const { return buttons_; }
    const std::vector<QtOptionsPage*>& Pages() const { return pages_; }
    const QFont& PageFont() const { return font_; }

private:
    void SendToCreated(void (OptionsPageProcedure::*notice)(OptionsPage&), OptionsPageProcedure& procedure);

    ResourceImages resources_;
    QFont font_;
    QDialog* dialog_ = nullptr;
    QTabWidget* tabs_ = nullptr;
    QDialogButtonBox* buttons_ = nullptr;
    std::vector<QtOptionsPage*> pages_;
};

}  // namespace tessmirel::platform
