#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tessmirel::platform {

// What a control of a page template is.
enum class ControlKind {
    PushButton,
    CheckBox,       // toggles itself when clicked
    Label,
    Picture,        // shows a bitmap resource at its own size
    DropDownList,   // not sorted; the template's height includes the dropped list
    EditBox,
    PasswordBox,    // an edit box whose text is masked
};

// One control of a page template. Positions and sizes are dialog units.
struct DialogControl {
    int id = 0;  // kNoControlId for labels and pictures
    ControlKind kind = ControlKind::Label;
    std::string text;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool scrollsHorizontally = false;  // edit boxes
    int bitmap = 0;                    // pictures: the bitmap resource
};

inline constexpr int kNoControlId = -1;

// A page of the options sheet: its template number, its title, its size in dialog units, and
// its controls in template order, which is also the tab order.
struct DialogTemplate {
    int resource = 0;
    std::string title;
    int width = 0;
    int height = 0;
    std::vector<DialogControl> controls;
};

// A created page of the sheet, its controls reached by identifier. Calls for an identifier that
// the page does not have do nothing (and read as empty, unchecked, no selection).
class OptionsPage {
public:
    virtual ~OptionsPage() = default;
    virtual int Resource() const = 0;
    virtual bool HasControl(int id) const = 0;
    virtual std::string Text(int id) const = 0;
    virtual void SetText(int id, std::string_view text) = 0;
    virtual bool IsChecked(int id) const = 0;
    virtual void SetChecked(int id, bool checked) = 0;
    virtual void AddListEntry(int id, std::string_view entry) = 0;
    // The selected entry's index; -1 when nothing is selected.
    virtual int Selection(int id) const = 0;
    // -1 clears the selection.
    virtual void Select(int id, int index) = 0;
};

// The page procedure that serves every page of the sheet; called on the user-interface thread.
class OptionsPageProcedure {
public:
    virtual ~OptionsPageProcedure() = default;
    // The page was just created (the first time it is shown).
    virtual void OnInitDialog(OptionsPage& page) = 0;
    // OK or Apply: called for every page that was created.
    virtual void OnApply(OptionsPage& page) = 0;
    // Cancel, or the sheet closed otherwise: called for every page that was created.
    virtual void OnReset(OptionsPage& page) = 0;
    // A button or check box of the page was clicked (a check box has already toggled).
    virtual void OnCommand(OptionsPage& page, int id) = 0;
};

// Where the options sheet is shown. Called on the user-interface thread.
class OptionsSheetHost {
public:
    virtual ~OptionsSheetHost() = default;
    // Whether a sheet is open now.
    virtual bool IsOpen() const = 0;
    // Brings the open sheet (and its owner) to the front.
    virtual void BringToFront() = 0;
    // Shows a modal sheet with the caption and the pages in order, opened on its first page,
    // and returns when it is closed (or when the quit message ends the loops).
    virtual void Run(std::string_view caption, const std::vector<DialogTemplate>& pages,
                     OptionsPageProcedure& procedure) = 0;
};

}  // namespace tessmirel::platform
