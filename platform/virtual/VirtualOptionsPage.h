#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/OptionsSheetHost.h"

namespace tessmirel::platform {

// A page of the options sheet kept in memory: what each control of its template holds.
class VirtualOptionsPage final : public OptionsPage {
public:
    struct ControlState {
        ControlKind kind = ControlKind::Label;
        std::string text;
        bool checked = false;
        std::vector<std::string> entries;
        int selection = -1;
    };

    explicit VirtualOptionsPage(const DialogTemplate& pageTemplate);

    int Resource() const override { return resource_; }
    bool HasControl(int id) const override;
    std::string Text(int id) const override;
    void SetText(int id, std::string_view text) override;
    bool IsChecked(int id) const override;
    void SetChecked(int id, bool checked) override;
    void AddListEntry(int id, std::string_view entry) override;
    int Selection(int id) const override;
    void Select(int id, int index) override;

    // The list's entries; empty for other controls.
    std::vector<std::string> Entries(int id) const;
    // The selected entry's text; empty when nothing is selected.
    std::string SelectedText(int id) const;
    ControlKind Kind(int id) const;

private:
    const ControlState* Find(int id) const;
    ControlState* Find(int id);

    int resource_;
    std::map<int, ControlState> controls_;
};

}  // namespace tessmirel::platform
