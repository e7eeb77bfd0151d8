#include "platform/linux/qt/QtOptionsSheet.h"

#include <QIcon>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

namespace tessmirel::platform {

QtOptionsSheet::QtOptionsSheet(ResourceImages resources)
    : resources_(std::move(resources)), font_(QStringLiteral("MS Sans Serif"), 8) {
    font_.setStyleHint(QFont::SansSerif);
}

void QtOptionsSheet::BringToFront() {
    if (dialog_ == nullptr) return;
    dialog_->showNormal();
    dialog_->raise();
    dialog_->activateWindow();
}

void QtOptionsSheet::SendToCreated(void (OptionsPageProcedure::*notice)(OptionsPage&),
                                   OptionsPageProcedure& procedure) {
    for (QtOptionsPage* page : pages_)
        if (page->IsCreated()) (procedure.*notice)(*page);
}

void QtOptionsSheet::Run(std::string_view caption, const std::vector<DialogTemplate>& pages,
                         OptionsPageProcedure& procedure) {
    QDialog dialog;
    dialog.setWindowTitle(QString::fromUtf8(caption.data(), static_cast<qsizetype>(caption.size())));
    // The sheet has no icon of its own: a blank one keeps the application's icon off it.
    QPixmap blank(16, 16);
    blank.fill(Qt::transparent);
    dialog.setWindowIcon(QIcon(blank));
    auto* tabs = new QTabWidget(&dialog);
    // Every tab stays in sight: the sheet grows to hold them rather than scroll them.
    tabs->setUsesScrollButtons(false);
    std::vector<QtOptionsPage*> created;
    for (const DialogTemplate& page : pages) {
        auto* widget = new QtOptionsPage(page, resources_, font_, procedure);
        created.push_back(widget);
        tabs->addTab(widget, QString::fromStdString(page.title));
    }
    auto* buttons = new QDialogButtonBox(
        QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Apply, &dialog);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(tabs);
    layout->addWidget(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // Pages are created, and filled, the first time they are shown.
    QObject::connect(tabs, &QTabWidget::currentChanged, &dialog, [this](int index) {
        if (index >= 0 && static_cast<std::size_t>(index) < pages_.size()) pages_[static_cast<std::size_t>(index)]->Create();
    });
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, [this, &procedure, &dialog] {
        SendToCreated(&OptionsPageProcedure::OnApply, procedure);
        dialog.accept();
    });
    QObject::connect(buttons->button(QDialogButtonBox::Apply), &QPushButton::clicked, &dialog,
                     [this, &procedure] { SendToCreated(&OptionsPageProcedure::OnApply, procedure); });
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    QObject::connect(&dialog, &QDialog::rejected, &dialog,
                     [this, &procedure] { SendToCreated(&OptionsPageProcedure::OnReset, procedure); });

    dialog_ = &dialog;
    tabs_ = tabs;
    buttons_ = buttons;
    pages_ = created;
    if (!pages_.empty()) pages_.front()->Create();
    dialog.exec();
    dialog_ = nullptr;
    tabs_ = nullptr;
    buttons_ = nullptr;
    pages_.clear();
}

}  // namespace tessmirel::platform
