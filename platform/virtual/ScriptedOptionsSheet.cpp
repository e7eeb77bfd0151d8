#include "platform/virtual/ScriptedOptionsSheet.h"

#include <algorithm>

namespace tessmirel::platform {

ScriptedOptionsSheet::User::User(const std::vector<DialogTemplate>& pages,
                                 OptionsPageProcedure& procedure, const UiLoop* loop)
    : templates_(pages), procedure_(procedure), loop_(loop) {}

bool ScriptedOptionsSheet::User::Usable() {
    if (open_ && loop_ != nullptr && loop_->QuitPosted()) open_ = false;
    return open_;
}

bool ScriptedOptionsSheet::User::ShowPage(int resource) {
    if (!Usable()) return false;
    if (pages_.count(resource) != 0) return true;
    auto found = std::find_if(templates_.begin(), templates_.end(),
                              [resource](const DialogTemplate& t) { return t.resource == resource; });
    if (found == templates_.end()) return false;
    auto page = std::make_unique<VirtualOptionsPage>(*found);
    VirtualOptionsPage& created = *page;
    pages_[resource] = std::move(page);
    creationOrder_.push_back(resource);
    procedure_.OnInitDialog(created);
    return true;
}

VirtualOptionsPage* ScriptedOptionsSheet::User::PageWith(int id) {
    for (auto& [resource, page] : pages_)
        if (page->HasControl(id)) return page.get();
    return nullptr;
}

VirtualOptionsPage* ScriptedOptionsSheet::User::Page(int resource) {
    auto found = pages_.find(resource);
    return found == pages_.end() ? nullptr : found->second.get();
}

bool ScriptedOptionsSheet::User::Type(int id, std::string_view text) {
    VirtualOptionsPage* page = Usable() ? PageWith(id) : nullptr;
    if (page == nullptr) return false;
    ControlKind kind = page->Kind(id);
    if (kind != ControlKind::EditBox && kind != ControlKind::PasswordBox) return false;
    page->SetText(id, text);
    return true;
}

bool ScriptedOptionsSheet::User::Click(int id) {
    VirtualOptionsPage* page = Usable() ? PageWith(id) : nullptr;
    if (page == nullptr) return false;
    ControlKind kind = page->Kind(id);
    if (kind != ControlKind::PushButton && kind != ControlKind::CheckBox) return false;
    if (kind == ControlKind::CheckBox) page->SetChecked(id, !page->IsChecked(id));
    procedure_.OnCommand(*page, id);
    Usable();
    return true;
}

bool ScriptedOptionsSheet::User::Choose(int id, std::string_view entry) {
    VirtualOptionsPage* page = Usable() ? PageWith(id) : nullptr;
    if (page == nullptr) return false;
    std::vector<std::string> entries = page->Entries(id);
    auto found = std::find(entries.begin(), entries.end(), entry);
    if (found == entries.end()) return false;
    page->Select(id, static_cast<int>(found - entries.begin()));
    return true;
}

void ScriptedOptionsSheet::User::SendToCreated(void (OptionsPageProcedure::*notice)(OptionsPage&)) {
    for (int resource : creationOrder_) (procedure_.*notice)(*pages_[resource]);
}

bool ScriptedOptionsSheet::User::Ok() {
    if (!Usable()) return false;
    SendToCreated(&OptionsPageProcedure::OnApply);
    open_ = false;
    return true;
}

bool ScriptedOptionsSheet::User::Apply() {
    if (!Usable()) return false;
    SendToCreated(&OptionsPageProcedure::OnApply);
    return true;
}

bool ScriptedOptionsSheet::User::Cancel() {
    if (!Usable()) return false;
    SendToCreated(&OptionsPageProcedure::OnReset);
    open_ = false;
    return true;
}

void ScriptedOptionsSheet::AddScript(Script script) { scripts_.push_back(std::move(script)); }

void ScriptedOptionsSheet::Run(std::string_view caption, const std::vector<DialogTemplate>& pages,
                               OptionsPageProcedure& procedure) {
    ++runs_;
    caption_ = std::string(caption);
    open_ = true;
    User user(pages, procedure, loop_);
    if (!pages.empty()) user.ShowPage(pages.front().resource);
    if (!scripts_.empty()) {
        Script script = std::move(scripts_.front());
        scripts_.pop_front();
        script(user);
    }
    user.Cancel();
    lastCreated_ = user.creationOrder_;
    open_ = false;
}

}  // namespace tessmirel::platform
