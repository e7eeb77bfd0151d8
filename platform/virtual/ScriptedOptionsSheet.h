#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/OptionsSheetHost.h"
#include "platform/UiLoop.h"
#include "platform/virtual/VirtualOptionsPage.h"

namespace tessmirel::platform {

// An options sheet that a test drives as a user would: each Run() plays the next script.
class ScriptedOptionsSheet final : public OptionsSheetHost {
public:
    // The user in front of the open sheet. Every step returns false (and does nothing) once
    // the sheet has closed, or when its page or control is not there.
    class User {
    public:
        // Shows a page by template number, creating it the first time.
        bool ShowPage(int resource);
        // Replaces the text of an edit box on a created page.
        bool Type(int id, std::string_view text);
        // Clicks a button or a check box (which toggles itself first).
        bool Click(int id);
        // Picks an entry of a drop-down list; the list sends no command for it.
        bool Choose(int id, std::string_view entry);
        bool Ok();
        bool Apply();
        bool Cancel();
        // The created page that has the control, or null.
        VirtualOptionsPage* PageWith(int id);
        VirtualOptionsPage* Page(int resource);
        bool IsOpen() const { return open_; }

    private:
        friend class ScriptedOptionsSheet;
        User(const std::vector<DialogTemplate>& pages, OptionsPageProcedure& procedure,
             const UiLoop* loop);
        bool Usable();
        void SendToCreated(void (OptionsPageProcedure::*notice)(OptionsPage&));

        const std::vector<DialogTemplate>& templates_;
        OptionsPageProcedure& procedure_;
        const UiLoop* loop_;
        std::vector<int> creationOrder_;
        std::map<int, std::unique_ptr<VirtualOptionsPage>> pages_;
        bool open_ = true;
    };
    using Script = std::function<void(User&)>;

    // `loop` (may be null): a quit message posted while the sheet is open closes it.
    explicit ScriptedOptionsSheet(const UiLoop* loop = nullptr) : loop_(loop) {}

    // Scripts for the coming runs, in order; a run without one is cancelled at once. A script
    // that returns with the sheet still open closes it as Cancel would.
    void AddScript(Script script);

    bool IsOpen() const override { return open_; }
    void BringToFront() override { ++broughtToFront_; }
    void Run(std::string_view caption, const std::vector<DialogTemplate>& pages,
             OptionsPageProcedure& procedure) override;

    int Runs() const { return runs_; }
    int BroughtToFront() const { return broughtToFront_; }
    std::string LastCaption() const { return caption_; }
    // The template numbers of the pages that the last run created, in order of creation.
    std::vector<int> LastCreatedPages() const { return lastCreated_; }

private:
    const UiLoop* loop_;
    std::deque<Script> scripts_;
    bool open_ = false;
    int runs_ = 0;
    int broughtToFront_ = 0;
    std::string caption_;
    std::vector<int> lastCreated_;
};

}  // namespace tessmirel::platform
