#include "platform/linux/qt/QtMessageBoxes.h"

#include <QMessageBox>
#include <QString>
#include <cstdio>

namespace tessmirel::platform {

namespace {

// OK only, no owner window; the error icon only when asked for.
void Prepare(QMessageBox& box, const std::string& text, const std::string& title, MessageIcon icon) {
    box.setWindowTitle(QString::fromStdString(title));
    box.setText(QString::fromStdString(text));
    box.setIcon(icon == MessageIcon::Error ? QMessageBox::Critical : QMessageBox::NoIcon);
    box.setStandardButtons(QMessageBox::Ok);
}

}  // namespace

void QtMessageBoxes::Show(std::string_view text, std::string_view title, MessageIcon icon) {
    std::string boxText(text);
    std::string boxTitle(title);
    if (loop_.OnUiThread()) {
        QMessageBox box;
        Prepare(box, boxText, boxTitle, icon);
        box.exec();
        return;
    }
    auto answered = std::make_shared<bool>(false);
    QtUiLoop& loop = loop_;
    loop_.Post([&loop, answered, boxText, boxTitle, icon] {
        auto* box = new QMessageBox;  // deletes itself when closed
        box->setAttribute(Qt::WA_DeleteOnClose);
        Prepare(*box, boxText, boxTitle, icon);
        QObject::connect(box, &QMessageBox::finished, [&loop, answered] { loop.MarkAnswered(answered); });
        box->show();
    });
    if (!loop_.WaitForAnswer(answered))
        std::fprintf(stderr, "tessmirel: [%s] %s\n", boxTitle.c_str(), boxText.c_str());
}

}  // namespace tessmirel::platform
