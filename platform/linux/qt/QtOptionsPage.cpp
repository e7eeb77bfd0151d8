#include "platform/linux/qt/QtOptionsPage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "platform/linux/qt/ResourceConversion.h"

namespace tessmirel::platform {

namespace {

QString ToQString(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string ToStdString(const QString& text) { return text.toUtf8().toStdString(); }

}  // namespace

DialogBaseUnits BaseUnitsOf(const QFont& font) {
    QFontMetrics metrics(font);
    int alphabet = metrics.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    return {AverageCharWidth(alphabet), metrics.height()};
}

QtOptionsPage::QtOptionsPage(const DialogTemplate& pageTemplate, const ResourceImages& resources,
                             const QFont& font, OptionsPageProcedure& procedure)
    : template_(pageTemplate), resources_(resources), procedure_(procedure), units_(BaseUnitsOf(font)) {
    setFont(font);
    setFixedSize(HorizontalPixels(template_.width, units_), VerticalPixels(template_.height, units_));
}

QRect QtOptionsPage::PixelRect(const DialogControl& control) const {
    return {HorizontalPixels(control.x, units_), VerticalPixels(control.y, units_),
            HorizontalPixels(control.width, units_), VerticalPixels(control.height, units_)};
}

QWidget* QtOptionsPage::MakeControl(const DialogControl& control) {
    QRect rect = PixelRect(control);
    QWidget* widget = nullptr;
    switch (control.kind) {
        case ControlKind::PushButton: {
            auto* button = new QPushButton(ToQString(control.text), this);
            // Enter belongs to the sheet's OK button, not to whichever page button has focus.
            button->setAutoDefault(false);
            int id = control.id;
            connect(button, &QPushButton::clicked, this, [this, id] { procedure_.OnCommand(*this, id); });
            widget = button;
            break;
        }
        case ControlKind::CheckBox: {
            auto* box = new QCheckBox(ToQString(control.text), this);
            int id = control.id;
            connect(box, &QCheckBox::clicked, this, [this, id] { procedure_.OnCommand(*this, id); });
            widget = box;
            break;
        }
        case ControlKind::Label:
            widget = new QLabel(ToQString(control.text), this);
            break;
        case ControlKind::Picture: {
            // A picture control takes the size of its bitmap.
            auto* picture = new QLabel(this);
            if (const Image* bitmap = resources_.FindBitmap(control.bitmap)) {
                picture->setPixmap(QPixmap::fromImage(ToQImage(*bitmap)));
                rect.setSize(QSize(bitmap->width, bitmap->height));
            }
            widget = picture;
            break;
        }
        case ControlKind::DropDownList: {
            // The template's height holds the dropped list; the closed box keeps its own height.
            auto* list = new QComboBox(this);
            list->setEditable(false);
            rect.setHeight(list->sizeHint().height());
            widget = list;
            break;
        }
        case ControlKind::EditBox:
        case ControlKind::PasswordBox: {
            auto* edit = new QLineEdit(this);
            if (control.kind == ControlKind::PasswordBox) edit->setEchoMode(QLineEdit::Password);
            widget = edit;
            break;
        }
    }
    widget->setGeometry(rect);
    return widget;
}

void QtOptionsPage::Create() {
    if (created_) return;
    created_ = true;
    QWidget* previous = nullptr;
    for (const DialogControl& control : template_.controls) {
        QWidget* widget = MakeControl(control);
        ordered_.push_back(widget);
        if (control.id != kNoControlId) controls_[control.id] = widget;
        if (widget->focusPolicy() != Qt::NoFocus) {
            if (previous != nullptr) setTabOrder(previous, widget);
            previous = widget;
        }
        widget->show();
    }
    procedure_.OnInitDialog(*this);
}

QWidget* QtOptionsPage::Control(int id) const {
    auto found = controls_.find(id);
    return found == controls_.end() ? nullptr : found->second;
}

bool QtOptionsPage::HasControl(int id) const { return Control(id) != nullptr; }

std::string QtOptionsPage::Text(int id) const {
    QWidget* widget = Control(id);
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) return ToStdString(edit->text());
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) return ToStdString(button->text());
    if (auto* label = qobject_cast<QLabel*>(widget)) return ToStdString(label->text());
    if (auto* list = qobject_cast<QComboBox*>(widget)) return ToStdString(list->currentText());
    return {};
}

void QtOptionsPage::SetText(int id, std::string_view text) {
    QWidget* widget = Control(id);
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) edit->setText(ToQString(text));
    else if (auto* button = qobject_cast<QAbstractButton*>(widget)) button->setText(ToQString(text));
    else if (auto* label = qobject_cast<QLabel*>(widget)) label->setText(ToQString(text));
}

bool QtOptionsPage::IsChecked(int id) const {
    auto* box = qobject_cast<QCheckBox*>(Control(id));
    return box != nullptr && box->isChecked();
}

void QtOptionsPage::SetChecked(int id, bool checked) {
    if (auto* box = qobject_cast<QCheckBox*>(Control(id))) box->setChecked(checked);
}

void QtOptionsPage::AddListEntry(int id, std::string_view entry) {
    if (auto* list = qobject_cast<QComboBox*>(Control(id))) {
        // A list with no selection stays without one when entries are added.
        int selection = list->currentIndex();
        list->addItem(ToQString(entry));
        list->setCurrentIndex(selection);
    }
}

int QtOptionsPage::Selection(int id) const {
    auto* list = qobject_cast<QComboBox*>(Control(id));
    return list == nullptr ? -1 : list->currentIndex();
}

void QtOptionsPage::Select(int id, int index) {
    auto* list = qobject_cast<QComboBox*>(Control(id));
    if (list == nullptr) return;
    list->setCurrentIndex(index >= 0 && index < list->count() ? index : -1);
}

}  // namespace tessmirel::platform
