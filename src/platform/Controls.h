#pragma once
// The control kinds of the window layer (list boxes and the tab strip live in their
// own headers). Each is created through Window::addControl / addSetMember, which pass
// the window and any extra constructor arguments:
//
//   auto& ok = addControl<PushButton>("PushButton_ok", {400, 110, 80, 20}, LockNone, "OK");
//   ok.setDefault(true);
//   ok.Action = [this](PushButton&) { ... };
//
// Every kind here can form control sets: a new member copies its template's settings
// and handlers.

#include "platform/Control.h"
#include "platform/Graphics.h"
#include "platform/Picture.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vx {

enum class TextAlign { Default, Left, Center, Right };

class PushButton : public Control {
public:
    explicit PushButton(Window& owner, const std::string& caption = "");

    std::string caption() const override;
    void setCaption(const std::string& text);
    // The default button is pressed by Return and keypad Enter, the cancel button by
    // Escape, when the key reaches the window unconsumed.
    bool isDefault() const;
    void setDefault(bool on);
    bool isCancel() const;
    void setCancel(bool on);
    // Presses the button as a click would (nothing when it is disabled or not shown).
    void push();

    std::function<void(PushButton&)> Action;

protected:
    std::unique_ptr<Control> cloneForSet(Window& owner) const override;

private:
    bool default_ = false, cancel_ = false;
};

class StaticText : public Control {
public:
    explicit StaticText(Window& owner, const std::string& text = "");

    std::string text() const;
    void setText(const std::string& text);  // shown as plain text
    std::string caption() const override { return text(); }
    TextAlign alignment() const;
    void setAlignment(TextAlign a);
    void setTextColor(Color c);
    Color textColor() const;
    // Fills the control's area behind the text (by default the window shows through).
    void setBackColor(Color c);
    // Several lines, wrapped at the width; otherwise one line, cut at the width.
    void setMultiline(bool on);

protected:
    std::unique_ptr<Control> cloneForSet(Window& owner) const override;

private:
    TextAlign align_ = TextAlign::Default;
    Color color_;
    std::optional<Color> back_;
    bool multiline_ = false;
};

class EditField : public Control {
public:
    enum Style : unsigned {
        SingleLine = 0,
        MultiLine = 1,
        Styled = 2,  // character formats (bold runs); text is still plain, never markup
    };
    explicit EditField(Window& owner, unsigned style = SingleLine);
    ~EditField() override;

    bool multiline() const;
    bool styled() const;

    std::string text() const;
    // Replaces the text (plain, also in a styled field: "<b>" shows as typed) and
    // drops every character format.
    void setText(const std::string& text);
    void appendText(const std::string& text);

    bool readOnly() const;
    void setReadOnly(bool on);
    // At most this many characters (0: no limit); typing and setText both obey it.
    int maxLength() const;
    void setMaxLength(int characters);
    void setBorder(bool on);
    TextAlign alignment() const;
    void setAlignment(TextAlign a);
    void setTextColor(Color c);
    void setBackColor(Color c);
    // Multi-line fields: a horizontal scroll bar (lines are then never wrapped) and a
    // vertical one, always shown; without them (the default) lines wrap at the width
    // and the vertical bar shows when needed.
    void setScrollBars(bool horizontal, bool vertical);
    // Multi-line fields take Tab as a character unless this is false; then Tab moves
    // the focus on, as in one-line fields.
    void setAcceptsTab(bool on);

    // Styled fields: characters [start, start + length) made bold or plain.
    void setStyleBold(int start, int length, bool bold);
    bool boldAt(int position) const;

    // Selection, counted in characters; selLength 0 is a caret.
    int selStart() const;
    int selLength() const;
    void setSelStart(int position);
    void setSelLength(int length);
    void selectAll();
    std::string selText() const;
    void setSelText(const std::string& text);

    std::function<void(EditField&)> TextChange;

    struct Kind;  // platform-internal

protected:
    std::unique_ptr<Control> cloneForSet(Window& owner) const override;

private:
    std::unique_ptr<Kind> kind_;
};

class PopupMenu : public Control {
public:
    explicit PopupMenu(Window& owner);

    void addRow(const std::string& text);
    void insertRow(int row, const std::string& text);
    void removeRow(int row);
    void deleteAllRows();
    int rowCount() const;
    std::string rowText(int row) const;  // "" outside the rows
    // -1 when no row is chosen.
    int listIndex() const;
    void setListIndex(int row);
    std::string text() const;  // the chosen row's text, "" when none

    std::function<void(PopupMenu&)> Change;

protected:
    std::unique_ptr<Control> cloneForSet(Window& owner) const override;

private:
    int last_ = -1;
};

class CheckBox : public Control {
public:
    explicit CheckBox(Window& owner, const std::string& caption = "");

    std::string caption() const override;
    void setCaption(const std::string& text);
    bool value() const;
    // Fires Action when the value changes, as a click does.
    void setValue(bool on);

    std::function<void(CheckBox&)> Action;

protected:
    std::unique_ptr<Control> cloneForSet(Window& owner) const override;

private:
    bool value_ = false;
};

// Radio buttons with the same parent control (and page) form one group: selecting one
// deselects the others. Usually a control set, the index telling them apart.
class RadioButton : public Control {
public:
    explicit RadioButton(Window& owner, const std::string& caption = "");

    std::string caption() const override;
    void setCaption(const std::string& text);
    bool value() const;
    // true selects this button (and deselects its group); fires Action when it becomes
    // selected, as a click does.
    void setValue(bool on);

    std::function<void(RadioButton&)> Action;

protected:
    std::unique_ptr<Control> cloneForSet(Window& owner) const override;

private:
    bool value_ = false;
};

// A drawing area: its backdrop picture, then Paint. A canvas that handles MouseDown is
// a picture button for the keyboard and screen readers: Tab reaches it (a click does
// not focus it, so mouse users see nothing new), Space and Return press it, and it is
// spoken as a push button. Any other canvas takes no keyboard focus and is spoken as a
// picture.
class Canvas : public Control {
public:
    explicit Canvas(Window& owner);

    PicturePtr backdrop() const;
    void setBackdrop(PicturePtr picture);  // redraws

    // False leaves a picture that only repeats the control beside it (its click does
    // what that control does) to that control: a mouse target, not a button of its own.
    void setKeyboardButton(bool on);
    // Handles MouseDown and is not left out by setKeyboardButton(false).
    bool isButton() const;
    // Presses the canvas as a click in its middle does: MouseDown, then MouseUp when
    // MouseDown asked for it (nothing when it takes no click, is disabled or not shown).
    void press();
    // What assistive technologies hear of a button that takes clicks but whose press
    // changes nothing for the moment (a toggle of a criterion that is switched off):
    // false reports it disabled while the canvas itself stays enabled.
    void setAccessibleEnabled(bool on);
    bool accessibleEnabled() const;

    std::function<void(Canvas&, Graphics&)> Paint;

protected:
    std::unique_ptr<Control> cloneForSet(Window& owner) const override;

private:
    PicturePtr backdrop_;
    bool keyboardButton_ = true;
    bool accessibleEnabled_ = true;
};

// Pages of controls: a child control given a page shows only while that page is the
// current one.
class PagePanel : public Control {
public:
    explicit PagePanel(Window& owner, int pages = 0);

    int pageCount() const;
    void appendPage();
    void insertPage(int page);
    // The page's controls stay, hidden for good; later pages move down by one.
    void removePage(int page);
    int value() const;  // the current page
    void setValue(int page);

    std::function<void(PagePanel&)> Change;

protected:
    std::unique_ptr<Control> cloneForSet(Window& owner) const override;
};

class ProgressBar : public Control {
public:
    explicit ProgressBar(Window& owner);

    int value() const;
    void setValue(int v);
    int maximum() const;
    void setMaximum(int v);

protected:
    std::unique_ptr<Control> cloneForSet(Window& owner) const override;

private:
    int value_ = 0, maximum_ = 100;
};

class Separator : public Control {
public:
    enum class Orientation { Auto, Horizontal, Vertical };  // Auto: vertical when taller than wide
    explicit Separator(Window& owner, Orientation o = Orientation::Auto);

protected:
    std::unique_ptr<Control> cloneForSet(Window& owner) const override;
    void placed() override;

private:
    Orientation orientation_;
};

// A framed panel that may hold other controls.
class Placard : public Control {
public:
    explicit Placard(Window& owner);

protected:
    std::unique_ptr<Control> cloneForSet(Window& owner) const override;
};

} // namespace vx
