#include "sqltools/smartwin.h"

#include "app/MainWindowServices.h"
#include "app/NamedPictures.h"
#include "platform/Beep.h"
#include "platform/Controls.h"
#include "platform/Exceptions.h"
#include "platform/Format.h"
#include "platform/Localized.h"
#include "platform/Text.h"
#include "platform/WindowAccessor.h"

#include <array>
#include <tuple>
#include <vector>

namespace vx {

namespace {

std::string text(const char* name, const char* englishDefault) {
    return localized(std::string("smartwin.") + name, englishDefault);
}

// The last `n` characters of a UTF-8 text (all of it when it is shorter).
std::string lastChars(const std::string& s, int n) {
    std::size_t pos = s.size();
    for (int taken = 0; taken < n && pos > 0; ++taken) {
        --pos;
        while (pos > 0 && (static_cast<unsigned char>(s[pos]) & 0xC0) == 0x80)
            --pos;
    }
    return s.substr(pos);
}

// The operator of a size or date popup: its greater-than row, its less-than row, or
// any other row for "equal to".
const char* comparison(const std::string& row, const std::string& greater, const std::string& less) {
    if (row == greater)
        return ">";
    if (row == less)
        return "<";
    return "=";
}

// The typed "contains" text as a GLOB pattern: LIKE's wildcards, which the typed text
// may hold, become GLOB's ("%" any run, "_" any one character), and GLOB's own wildcards
// typed as text are bracketed so that they match only themselves.
std::string globContains(const std::string& typed) {
    std::string out = "*";
    for (const char ch : typed) {
        switch (ch) {
        case '%': out += '*'; break;
        case '_': out += '?'; break;
        case '*': out += "[*]"; break;
        case '?': out += "[?]"; break;
        case '[': out += "[[]"; break;
        default: out += ch;
        }
    }
    return out + "*";
}

// "The column contains the typed text". The Advanced search keeps the engine's LIKE,
// which folds ASCII letters whatever the toggle says, so a case-sensitive criterion
// compares bytes: instr() for plain text, GLOB where the typed text uses LIKE's
// wildcards. A case-insensitive one folds the typed text with the same Unicode fold as
// the connection's lower() folds the column, so "Ärger" finds "ärger" too, both sides
// composed first (the connection's nfc()), so that names stored decomposed by another
// system are found as the Basic search finds them. The typed
// text is otherwise inserted as typed: the condition is SQL the user writes with the
// window's help, so an apostrophe is not doubled and "%" and "_" stay wildcards.
std::string containsFragment(const std::string& column, bool caseSensitive, const std::string& typed) {
    if (!caseSensitive)
        return "lower(nfc(" + column + ")) LIKE '%" + lowerCase(composedForm(typed)) + "%'";
    if (typed.find_first_of("%_") != std::string::npos)
        return column + " GLOB '" + globContains(typed) + "'";
    return "instr(" + column + ", '" + typed + "') > 0";
}

// A case toggle says its state only by its picture: screen readers hear it in its name.
void nameCaseToggle(Canvas& t) {
    const bool sensitive = t.backdrop() != minicasenosens();
    t.setDescription(std::string(t.name() == "caser" ? "Name" : "Path") +
                     (sensitive ? ": case sensitive" : ": case insensitive"));
}

std::int32_t component(const std::string& typed) { return toInt32(leadingNumber(typed)); }

// One criterion row: its check box, the controls it enables in order, the field whose
// placeholder it takes out and puts back (name, size, path), and the control it always
// focuses when ticked (dates, type and creator codes).
struct Row {
    const char* box;
    std::vector<const char*> controls;
    const char* placeholderField = nullptr;
    std::string (*placeholder)() = nullptr;
    const char* focusField = nullptr;
};

// The date fields of a row, year first, and their widths.
constexpr std::array<const char*, 6> kCreatedFields{"cdwYYYY", "cdwMM", "cdwDD", "cdwh", "cdwm", "cdws"};
constexpr std::array<const char*, 6> kModifiedFields{"mdwYYYY", "mdwMM", "mdwDD", "mdwh", "mdwm", "mdws"};

// A date row's controls: its popup, then its fields.
std::vector<const char*> dateControls(const char* popupName, const std::array<const char*, 6>& fields) {
    std::vector<const char*> controls{popupName};
    controls.insert(controls.end(), fields.begin(), fields.end());
    return controls;
}

const std::vector<Row>& rows() {
    static const std::vector<Row> table{
        {"nRadio", {"nazovField", "caser"}, "nazovField", &smartwin::xt_namecontains, nullptr},
        {"visRadio", {"visPopup"}, nullptr, nullptr, nullptr},
        {"sizRadio", {"sizPopup", "sizeField"}, "sizeField", &smartwin::xt_sizeinbytes, nullptr},
        {"cdRadio", dateControls("cdPopup", kCreatedFields), nullptr, nullptr, kCreatedFields[0]},
        {"mdRadio", dateControls("mdPopup", kModifiedFields), nullptr, nullptr, kModifiedFields[0]},
        {"mtRadio", {"mType"}, nullptr, nullptr, "mType"},
        {"mcRadio", {"mCreator"}, nullptr, nullptr, "mCreator"},
        {"cestaRadio", {"cestaField", "cestaCaser"}, "cestaField", &smartwin::xt_pathcontains, nullptr},
    };
    return table;
}

} // namespace

// ---- localised texts ----------------------------------------------------------------

std::string smartwin::xt_visible() { return text("xt_visible", "visible"); }
std::string smartwin::xt_invisible() { return text("xt_invisible", "invisible"); }
std::string smartwin::xt_equalto() { return text("xt_equalto", "equal to"); }
std::string smartwin::xt_morethan() { return text("xt_morethan", "more than"); }
std::string smartwin::xt_lessthan() { return text("xt_lessthan", "less than"); }
std::string smartwin::xt_createdequalto() { return text("xt_createdequalto", "created is equal to"); }
std::string smartwin::xt_createdbefore() { return text("xt_createdbefore", "created before"); }
std::string smartwin::xt_createdafter() { return text("xt_createdafter", "created after"); }
std::string smartwin::xt_modifiedequalto() { return text("xt_modifiedequalto", "modified is equal to"); }
std::string smartwin::xt_modifiedbefore() { return text("xt_modifiedbefore", "modified before"); }
std::string smartwin::xt_modifiedafter() { return text("xt_modifiedafter", "modified after"); }
std::string smartwin::xt_namecontains() { return text("xt_namecontains", "name contains ..."); }
std::string smartwin::xt_sizeinbytes() { return text("xt_sizeinbytes", "size in bytes"); }
std::string smartwin::xt_pathcontains() { return text("xt_pathcontains", "path contains ..."); }

// ---- building ---------------------------------------------------------------------

smartwin::smartwin() : Window(Kind::Floating) {
    setTitle("SQL maker");
    setSize(260, 412);
    setMinSize(260, 412);
    setMaxSize(260, 1000);
    setResizable(true);
    setCloseBox(true);
    setMinimizeButton(true);
    setMaximizeButton(false);
    setInitiallyVisible(true);

    // The controls in their creation order, which is also the tab order.
    const struct {
        const char* name;
        Rect bounds;
        const char* description;
    } boxes[] = {
        {"nRadio", {16, 7, 20, 20}, "Search by name"},
        {"visRadio", {16, 38, 20, 20}, "Search by visibility"},
        {"sizRadio", {16, 68, 20, 20}, "Search by size"},
        {"cdRadio", {16, 101, 20, 20}, "Search by creation date"},
        {"mdRadio", {16, 156, 20, 20}, "Search by modification date"},
        {"mtRadio", {16, 210, 20, 20}, "Search by type code"},
        {"mcRadio", {107, 210, 20, 20}, "Search by creator code"},
        {"cestaRadio", {16, 244, 20, 20}, "Search by path"},
    };
    for (const auto& b : boxes) {
        auto& box = addControl<CheckBox>(b.name, b.bounds);
        box.setDescription(b.description);
        box.Action = [this](CheckBox& c) { switchRow(c.name()); };
    }

    const Rect lines[] = {{16, 31, 150, 4}, {16, 60, 150, 4}, {16, 93, 150, 4},
                          {18, 147, 150, 4}, {16, 202, 150, 4}, {14, 236, 150, 4}};
    for (int i = 0; i < 6; ++i)
        addControl<Separator>("Separator" + std::to_string(i + 1), lines[i], LockNone,
                              Separator::Orientation::Horizontal);

    auto makeField = [this](const char* name, Rect bounds, const std::string& description,
                            const char* design = "") -> EditField& {
        auto& f = addControl<EditField>(name, bounds, LockNone, EditField::SingleLine);
        f.setText(design);
        f.setBorder(true);
        f.setTextSize(10);
        f.setEnabled(false);
        f.setDescription(description);
        f.TextChange = [this](EditField&) { vytvorfrazu(); };
        return f;
    };
    auto makePopup = [this](const char* name, Rect bounds, const char* description,
                            std::initializer_list<std::string (*)()> texts) -> PopupMenu& {
        auto& p = addControl<PopupMenu>(name, bounds);
        p.setTextSize(10);
        p.setEnabled(false);
        p.setDescription(description);
        std::vector<std::string (*)()> rowTexts(texts);
        p.Open = [rowTexts](Control& c) {
            auto& popup = static_cast<PopupMenu&>(c);
            popup.deleteAllRows();
            for (auto rowText : rowTexts)
                popup.addRow(rowText());
            popup.setListIndex(0);
        };
        p.Change = [this](PopupMenu&) { vytvorfrazu(); };
        return p;
    };
    auto makeToggle = [this](const char* name, Rect bounds, const char* boxName) {
        auto& t = addControl<Canvas>(name, bounds);
        t.setBackdrop(minicasenosens());
        nameCaseToggle(t);
        // It takes clicks from the start, but switches only once its row is ticked.
        t.setAccessibleEnabled(false);
        t.MouseDown = [this, boxName](Control& c, int, int) {
            caseToggle(static_cast<Canvas&>(c), boxName);
            return false;
        };
    };
    auto makeDateRow = [&](const std::array<const char*, 6>& names, int top, const char* what) {
        const int lefts[] = {43, 85, 117, 154, 182, 211};
        const int widths[] = {35, 25, 22, 22, 22, 22};
        const char* parts[] = {"year", "month", "day", "hour", "minute", "second"};
        for (int i = 0; i < 6; ++i) {
            const int width = i == 0 ? 4 : 2;
            auto& f = makeField(names[i], {lefts[i], top, widths[i], 18}, "");
            // The "-", "T" and ":" beside the fields would otherwise name them.
            f.setAccessibleName(std::string(what) + " " + parts[i]);
            f.setMaxLength(width);
            f.KeyDown = [this, width](Control& c, const KeyEvent& k) {
                return dateKeyDown(static_cast<EditField&>(c), k, width);
            };
        }
    };

    makeField("nazovField", {43, 8, 155, 18}, "Name contains");
    makeToggle("caser", {203, 12, 10, 10}, "nRadio");
    makePopup("visPopup", {43, 40, 80, 18}, "Visibility", {&smartwin::xt_visible, &smartwin::xt_invisible});
    makePopup("sizPopup", {43, 70, 80, 18}, "Size comparison",
              {&smartwin::xt_equalto, &smartwin::xt_morethan, &smartwin::xt_lessthan});
    makeField("sizeField", {130, 70, 110, 18}, "Size in bytes");
    makePopup("cdPopup", {43, 103, 120, 18}, "Creation date comparison",
              {&smartwin::xt_createdequalto, &smartwin::xt_createdbefore, &smartwin::xt_createdafter});
    makeDateRow(kCreatedFields, 124, "Creation");
    makePopup("mdPopup", {43, 158, 120, 18}, "Modification date comparison",
              {&smartwin::xt_modifiedequalto, &smartwin::xt_modifiedbefore, &smartwin::xt_modifiedafter});
    makeDateRow(kModifiedFields, 179, "Modification");
    for (auto [name, bounds, design, description] :
         {std::tuple{"mType", Rect{43, 212, 55, 18}, "MacType", "Type code"},
          std::tuple{"mCreator", Rect{130, 213, 70, 18}, "MacCreator", "Creator code"}}) {
        auto& f = makeField(name, bounds, description, design);
        f.KeyDown = [this](Control& c, const KeyEvent& k) {
            // Tab and Return belong to the focus and the default button, and the Ctrl
            // shortcuts (copy, paste, select all) to the field as a whole, not to the text.
            if (k.key != "\t" && k.key != "\r" && k.key != "\x03" && !k.control)
                codeKeyDown(static_cast<EditField&>(c));
            return false;
        };
    }
    makeField("cestaField", {43, 246, 155, 18}, "Path contains");
    makeToggle("cestaCaser", {203, 249, 10, 10}, "cestaRadio");

    auto& preview = addControl<EditField>("SQLfraza", {20, 286, 220, 74}, LockLeft | LockTop | LockRight | LockBottom,
                                          EditField::MultiLine);
    preview.setBorder(true);
    preview.setTextSize(10);
    preview.setDescription("SQL condition");
    preview.setAcceptsTab(false);  // SQL has no use for a tab: Tab leaves the box

    auto& place = addControl<PushButton>("PushButton1", {20, 372, 220, 20}, LockBottom, "Place SQL command");
    place.setDefault(true);
    place.Action = [this](PushButton&) { PushButton1_Action(); };

    const struct {
        const char* name;
        Rect bounds;
        const char* text;
    } labels[] = {
        {"StaticText1", {78, 124, 10, 20}, "-"},   {"StaticText3", {177, 121, 5, 20}, ":"},
        {"StaticText4", {205, 121, 5, 20}, ":"},   {"StaticText7", {177, 176, 5, 20}, ":"},
        {"StaticText8", {205, 176, 5, 20}, ":"},   {"StaticText2", {110, 124, 10, 20}, "-"},
        {"StaticText9", {139, 123, 15, 20}, "T"},  {"StaticText10", {78, 179, 10, 20}, "-"},
        {"StaticText11", {110, 179, 10, 20}, "-"}, {"StaticText12", {139, 178, 15, 20}, "T"},
    };
    for (const auto& l : labels) {
        auto& s = addControl<StaticText>(l.name, l.bounds, LockNone, l.text);
        s.setTextSize(11);
        if (l.text[0] == 'T')
            s.setAlignment(TextAlign::Center);
    }

    // The name, size and path fields open with their placeholders.
    for (const Row& row : rows())
        if (row.placeholderField)
            control<EditField>(row.placeholderField).Open = [placeholder = row.placeholder](Control& c) {
                static_cast<EditField&>(c).setText(placeholder());
            };
}

smartwin::~smartwin() = default;

std::shared_ptr<smartwin> smartwin::accessor() { return instancePtr<smartwin>(); }
std::shared_ptr<smartwin> smartwin::existing() { return existingInstance<smartwin>(); }

void smartwin::Show() { show(); }

// ---- controls -------------------------------------------------------------------------

CheckBox& smartwin::box(const char* name) const { return control<CheckBox>(name); }
EditField& smartwin::field(const char* name) const { return control<EditField>(name); }
PopupMenu& smartwin::popup(const char* name) const { return control<PopupMenu>(name); }
Canvas& smartwin::toggle(const char* name) const { return control<Canvas>(name); }
EditField& smartwin::SQLfraza() const { return control<EditField>("SQLfraza"); }
PushButton& smartwin::PushButton1() const { return control<PushButton>("PushButton1"); }

// ---- the condition ----------------------------------------------------------------------

smartwin::Criteria smartwin::criteria() const {
    auto dateRow = [this](const char* popupName, const std::array<const char*, 6>& names) {
        return DateRow{popup(popupName).text(), field(names[0]).text(), field(names[1]).text(),
                       field(names[2]).text(), field(names[3]).text(), field(names[4]).text(),
                       field(names[5]).text()};
    };
    Criteria c;
    c.name = box("nRadio").value();
    c.nameText = field("nazovField").text();
    c.nameCaseSensitive = toggle("caser").backdrop() != minicasenosens();
    c.visibility = box("visRadio").value();
    c.visibilityRow = popup("visPopup").text();
    c.size = box("sizRadio").value();
    c.sizeRow = popup("sizPopup").text();
    c.sizeText = field("sizeField").text();
    c.created = box("cdRadio").value();
    c.createdRow = dateRow("cdPopup", kCreatedFields);
    c.modified = box("mdRadio").value();
    c.modifiedRow = dateRow("mdPopup", kModifiedFields);
    c.type = box("mtRadio").value();
    c.typeText = field("mType").text();
    c.creator = box("mcRadio").value();
    c.creatorText = field("mCreator").text();
    c.path = box("cestaRadio").value();
    c.pathText = field("cestaField").text();
    c.pathCaseSensitive = toggle("cestaCaser").backdrop() != minicasenosens();
    return c;
}

double smartwin::typedDate(const DateRow& row, const DateParts& now) {
    DateParts d = now;
    d.day = component(row.day);
    d.month = component(row.month);
    d.year = component(row.year);
    d.hour = component(row.hour);
    d.minute = component(row.minute);
    d.second = component(row.second);
    return toTotalSeconds(d);
}

std::string smartwin::condition(const Criteria& c, const DateParts& now) {
    std::string out;
    auto add = [&out](const std::string& fragment) {
        if (!out.empty())
            out += " AND ";
        out += fragment;
    };
    if (c.name)
        add(containsFragment("name", c.nameCaseSensitive, c.nameText));
    if (c.visibility)
        add(c.visibilityRow == xt_visible() ? "vis=1" : "vis=0");
    if (c.size)
        add(std::string("size") + comparison(c.sizeRow, xt_morethan(), xt_lessthan())
            + formatNumber(leadingNumber(c.sizeText), "0"));
    if (c.created)
        add(std::string("dcr") + comparison(c.createdRow.op, xt_createdafter(), xt_createdbefore())
            + formatNumber(typedDate(c.createdRow, now), "0"));
    if (c.modified)
        add(std::string("dmd") + comparison(c.modifiedRow.op, xt_modifiedafter(), xt_modifiedbefore())
            + formatNumber(typedDate(c.modifiedRow, now), "0"));
    if (c.type)
        add("mt='" + c.typeText + "'");
    if (c.creator)
        add("mc='" + c.creatorText + "'");
    if (c.path)
        add(containsFragment("ppath", c.pathCaseSensitive, c.pathText));
    return out;
}

void smartwin::vytvorfrazu() {
    vytvorenaFraza = condition(criteria(), Date().parts());
    SQLfraza().setText(vytvorenaFraza);
}

// ---- handlers ---------------------------------------------------------------------------

const Row& rowOf(const std::string& boxName) {
    for (const Row& row : rows())
        if (boxName == row.box)
            return row;
    throw NilObjectException("no criterion row " + boxName);
}

void smartwin::switchRow(const std::string& boxName) {
    const Row& row = rowOf(boxName);
    const bool ticked = box(row.box).value();
    for (const char* name : row.controls) {
        auto& c = control<Control>(name);
        c.setEnabled(ticked);
        if (auto* toggle = dynamic_cast<Canvas*>(&c))
            toggle->setAccessibleEnabled(ticked);
    }
    if (row.placeholderField) {
        EditField& f = field(row.placeholderField);
        if (ticked && f.text() == row.placeholder()) {
            f.setText("");
            f.setFocus();
        } else if (!ticked && f.text().empty()) {
            f.setText(row.placeholder());
        }
    } else if (ticked && row.focusField) {
        field(row.focusField).setFocus();
    }
    vytvorfrazu();
}

// A digit enters at the right end and the oldest character drops out at the left, so
// typing `width` digits fills the field with exactly those; other keys act as usual.
bool smartwin::dateKeyDown(EditField& f, const KeyEvent& key, int width) {
    const bool digit = key.key.size() == 1 && key.key[0] >= '0' && key.key[0] <= '9';
    if (!digit)
        return false;
    f.setText(lastChars(f.text(), width - 1) + key.key);
    f.setSelStart(width);
    f.setSelLength(0);
    return true;
}

// The key then acts on the last three characters, so the field keeps the newest four.
void smartwin::codeKeyDown(EditField& f) {
    f.setText(lastChars(f.text(), 3));
    f.setSelStart(4);
    f.setSelLength(0);
}

void smartwin::caseToggle(Canvas& t, const char* boxName) {
    if (box(boxName).value())
        t.setBackdrop(t.backdrop() == minicasesens() ? minicasenosens() : minicasesens());
    nameCaseToggle(t);
    vytvorfrazu();
}

void smartwin::Event_Open() {
    const Date now;
    const int values[] = {now.Year(), now.Month(), now.Day(), now.Hour(), now.Minute(), now.Second()};
    for (const auto* names : {&kCreatedFields, &kModifiedFields})
        for (int i = 0; i < 6; ++i)
            field((*names)[i]).setText(formatNumber(values[i], i == 0 ? "0" : "00"));
}

void smartwin::PushButton1_Action() {
    vytvorfrazu();
    const std::shared_ptr<Window> target = almamater.lock();
    EditField* searchField = nullptr;
    if (target && !target->isClosed())
        searchField = dynamic_cast<EditField*>(target->findControl("searchField"));
    if (!searchField) {
        Beep();
        Beep();
        return;
    }
    searchField->setText(SQLfraza().text());
    // The field's first focus would otherwise erase the condition.
    if (auto* main = dynamic_cast<MainWindowServices*>(target.get()))
        main->setSearchFieldFirstClicked(true);
}

} // namespace vx
