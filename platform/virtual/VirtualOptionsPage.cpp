#include "platform/virtual/VirtualOptionsPage.h"

namespace tessmirel::platform {

VirtualOptionsPage::VirtualOptionsPage(const DialogTemplate& pageTemplate)
    : resource_(pageTemplate.resource) {
    for (const DialogControl& control : pageTemplate.controls) {
        if (control.id == kNoControlId) continue;
        ControlState state;
        state.kind = control.kind;
        state.text = control.text;
        controls_[control.id] = state;
    }
}

const VirtualOptionsPage::ControlState* VirtualOptionsPage::Find(int id) const {
    auto found = controls_.find(id);
    return found == controls_.end() ? nullptr : &found->second;
}

VirtualOptionsPage::ControlState* VirtualOptionsPage::Find(int id) {
    auto found = controls_.find(id);
    return found == controls_.end() ? nullptr : &found->second;
}

bool VirtualOptionsPage::HasControl(int id) const { return Find(id) != nullptr; }

std::string VirtualOptionsPage::Text(int id) const {
    const ControlState* state = Find(id);
    return state ? state->text : std::string();
}

void VirtualOptionsPage::SetText(int id, std::string_view text) {
    if (ControlState* state = Find(id)) state->text = std::string(text);
}

bool VirtualOptionsPage::IsChecked(int id) const {
    const ControlState* state = Find(id);
    return state != nullptr && state->checked;
}

void VirtualOptionsPage::SetChecked(int id, bool checked) {
    if (ControlState* state = Find(id)) state->checked = checked;
}

void VirtualOptionsPage::AddListEntry(int id, std::string_view entry) {
    ControlState* state = Find(id);
    if (state != nullptr && state->kind == ControlKind::DropDownList)
        state->entries.emplace_back(entry);
}

int VirtualOptionsPage::Selection(int id) const {
    const ControlState* state = Find(id);
    return state ? state->selection : -1;
}

void VirtualOptionsPage::Select(int id, int index) {
    ControlState* state = Find(id);
    if (state == nullptr) return;
    bool valid = index >= 0 && static_cast<std::size_t>(index) < state->entries.size();
    state->selection = valid ? index : -1;
}

std::vector<std::string> VirtualOptionsPage::Entries(int id) const {
    const ControlState* state = Find(id);
    return state ? state->entries : std::vector<std::string>();
}

std::string VirtualOptionsPage::SelectedText(int id) const {
    const ControlState* state = Find(id);
    if (state == nullptr || state->selection < 0) return {};
    return state->entries[static_cast<std::size_t>(state->selection)];
}

ControlKind VirtualOptionsPage::Kind(int id) const {
    const ControlState* state = Find(id);
    return state ? state->kind : ControlKind::Label;
}

}  // namespace tessmirel::platform
