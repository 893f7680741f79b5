#pragma once
// The SQL maker: a floating tool window in which the user ticks up to eight criteria
// (name, visibility, size, creation date, modification date, type code, creator code,
// path) and gets an Advanced-search condition over the catalogue table `paths`, rebuilt
// after every change and shown in the preview "SQLfraza". "Place SQL command" writes
// the condition into the search field of the target main window, `almamater`.
//
// Promise: the preview always shows the condition for what the controls show, built by
// condition() alone: the ticked criteria's fragments in their fixed order, joined by
// " AND ", with the typed texts neither escaped nor checked (the condition is SQL the
// user writes with the window's help). The name and path criteria mean what their case
// toggles say on the Advanced search's connection: case-sensitive ones match the typed
// letters exactly, case-insensitive ones fold the typed text as lower() folds the
// column. A closed or missing target is never written into: placing then beeps twice.
//
// There is at most one SQL maker. Main windows reach it through SmartWinSeam (installed
// by installSqlMaker); closing it destroys it, and the next request builds a fresh one.

#include "platform/Date.h"
#include "platform/Window.h"

#include <memory>
#include <string>

namespace vx {

class Canvas;
class CheckBox;
class EditField;
class PopupMenu;
class PushButton;

class smartwin : public Window {
public:
    // What the builder reads of the window: each criterion's check box and the texts or
    // toggle states of its controls, as they stand.
    struct DateRow {
        std::string op;  // the text of the row's popup
        std::string year, month, day, hour, minute, second;
    };
    struct Criteria {
        bool name = false;
        std::string nameText;
        bool nameCaseSensitive = false;
        bool visibility = false;
        std::string visibilityRow;
        bool size = false;
        std::string sizeRow, sizeText;
        bool created = false;
        DateRow createdRow;
        bool modified = false;
        DateRow modifiedRow;
        bool type = false;
        std::string typeText;
        bool creator = false;
        std::string creatorText;
        bool path = false;
        std::string pathText;
        bool pathCaseSensitive = false;
    };

    smartwin();
    ~smartwin() override;

    // The open SQL maker, or a new one, built, opened and shown. The open one is
    // returned as it is: not reset, not brought to the front.
    static std::shared_ptr<smartwin> accessor();
    // The open SQL maker, or nullptr; never builds one.
    static std::shared_ptr<smartwin> existing();

    // --- properties ----------------------------------------------------------------
    // The condition of the last build.
    std::string vytvorenaFraza;
    // The main window whose "searchField" receives the condition; empty until a main
    // window names itself.
    std::weak_ptr<Window> almamater;

    // Visible and in front.
    void Show();

    // --- the condition ----------------------------------------------------------------
    // Rebuilds vytvorenaFraza from the controls and writes it into SQLfraza.
    void vytvorfrazu();
    // The controls as the builder reads them.
    Criteria criteria() const;
    // The condition for `c`. Dates start from `now` and take the typed components over
    // it (typedDate).
    static std::string condition(const Criteria& c, const DateParts& now);
    // The total seconds of a date row's typed components, day, month, year, hour,
    // minute and second in that order, each the whole number its text begins with. The
    // components are kept as typed and resolved only when read, so a valid typed date
    // gives itself whatever `now` is; out-of-range ones carry (day 32 is in the next
    // month).
    static double typedDate(const DateRow& row, const DateParts& now);

    // --- localised texts ---------------------------------------------------------------
    static std::string xt_visible();
    static std::string xt_invisible();
    static std::string xt_equalto();
    static std::string xt_morethan();
    static std::string xt_lessthan();
    static std::string xt_createdequalto();
    static std::string xt_createdbefore();
    static std::string xt_createdafter();
    static std::string xt_modifiedequalto();
    static std::string xt_modifiedbefore();
    static std::string xt_modifiedafter();
    static std::string xt_namecontains();
    static std::string xt_sizeinbytes();
    static std::string xt_pathcontains();

    // --- controls ----------------------------------------------------------------------
    CheckBox& box(const char* name) const;
    EditField& field(const char* name) const;
    PopupMenu& popup(const char* name) const;
    Canvas& toggle(const char* name) const;
    EditField& SQLfraza() const;
    PushButton& PushButton1() const;

    // --- handlers ------------------------------------------------------------------------
    void PushButton1_Action();

protected:
    void Event_Open() override;

private:
    // Ticking enables the row's controls, unticking disables them; then a rebuild.
    void switchRow(const std::string& boxName);
    bool dateKeyDown(EditField& field, const KeyEvent& key, int width);
    void codeKeyDown(EditField& field);
    void caseToggle(Canvas& toggle, const char* boxName);
};

// Installs the SQL maker's accessors for the main windows (SmartWinSeam); the start-up
// calls it once, before the first main window opens.
void installSqlMaker();

} // namespace vx
