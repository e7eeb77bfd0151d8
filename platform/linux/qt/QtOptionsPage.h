#pragma once

#include <QFont>
#include <QRect>
#include <QWidget>
#include <map>
#include <vector>

#include "platform/ImageResource.h"
#include "platform/OptionsSheetHost.h"
#include "platform/linux/qt/DialogUnits.h"

namespace tessmirel::platform {

// One page of the sheet as a widget of its template's size. Its controls are made the first
// time the page is shown (Create()), laid out at the template's positions converted from dialog
// units, in the template's order, which is also the tab order.
class QtOptionsPage final : public QWidget, public OptionsPage {
public:
    QtOptionsPage(const DialogTemplate& pageTemplate, const ResourceImages& resources,
                  const QFont& font, OptionsPageProcedure& procedure);

    // Makes the controls and hands the page to the procedure's initialisation; once only.
    void Create();
    bool IsCreated() const { return created_; }

    int Resource() const override { return template_.resource; }
    bool HasControl(int id) const override;
    std::string Text(int id) const override;
    void SetText(int id, std::string_view text) override;
    bool IsChecked(int id) const override;
    void SetChecked(int id, bool checked) override;
    void AddListEntry(int id, std::string_view entry) override;
    int Selection(int id) const override;
    void Select(int id, int index) override;

    // The control's widget, or null.
    QWidget* Control(int id) const;
    // Every control widget, labels and pictures included, in template order.
    const std::vector<QWidget*>& ControlsInOrder() const { return ordered_; }
    DialogBaseUnits BaseUnits() const { return units_; }
    // The template rectangle in pixels.
    QRect PixelRect(const DialogControl& control) const;

private:
    QWidget* MakeControl(const DialogControl& control);

    DialogTemplate template_;
    const ResourceImages& resources_;
    OptionsPageProcedure& procedure_;
    DialogBaseUnits units_;
    bool created_ = false;
    std::map<int, QWidget*> controls_;  // children of this page
    std::vector<QWidget*> ordered_;
};

// The base units of a font: its average character width and its height.
DialogBaseUnits BaseUnitsOf(const QFont& font);

}  // namespace tessmirel::platform
