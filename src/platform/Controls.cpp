/*
 * Builds each control kind on a Qt widget. Each constructor creates the widget, hands it to the
 * window layer with attachWidget, and connects the widget's signals to the control's events
 * through fire, so an exception from a handler goes to the failure handler instead of into the
 * event loop. Most kinds keep their value beside the widget (value_, last_, lastText) and fire a
 * value event only when a signal brings a different value, so setting the current value again
 * stays silent. Accessors look the widget up on every call and return a stored or empty value, or
 * do nothing, once it is gone. Each cloneForSet copies its kind's own settings and assigns the
 * event handlers last, so building the new member runs none of them.
 */
#include "platform/Controls.h"

#include "platform/Control_p.h"
#include "platform/GuiThread.h"
#include "platform/Window.h"

#include <QAbstractItemView>
#include <QAbstractTextDocumentLayout>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

#include <algorithm>

namespace vx {

using detail::fire;
using detail::fromQ;
using detail::toQ;

namespace {

// The cast is unchecked: it is right only because each kind's constructor attached a widget of
// exactly this class. The result is null once the window layer no longer holds the widget.
template <class W> W* widgetAs(const Control& c) { return static_cast<W*>(detail::widgetOf(c)); }

// Only the horizontal part; callers add the vertical flag they need. Default is laid out like
// Left.
Qt::Alignment qtAlign(TextAlign a) {
    switch (a) {
    case TextAlign::Center: return Qt::AlignHCenter;
    case TextAlign::Right: return Qt::AlignRight;
    default: return Qt::AlignLeft;
    }
}

// Characters (code points) versus the toolkit's UTF-16 positions.
int toUnits(const QString& s, int chars) {
    // Walks the string from its start and steps two units over a surrogate pair. Example: for a,
    // an emoji stored as a pair, then b, toUnits(s, 2) steps 1 then 2 and gives 3; a count past
    // the end stops at s.size(), so toUnits(s, 9) gives 4.
    int units = 0;
    for (int c = 0; c < chars && units < s.size(); ++c)
        units += (s.at(units).isHighSurrogate() && units + 1 < s.size()) ? 2 : 1;
    return units;
}

// The reverse walk. A unit index that falls inside a pair counts the whole pair: on the same
// string, toChars(s, 2) gives 2, because the step from unit 1 jumps to 3. A lone high surrogate at
// the end counts as one character.
int toChars(const QString& s, int units) {
    int chars = 0;
    for (int u = 0; u < units && u < s.size(); ++chars)
        u += (s.at(u).isHighSurrogate() && u + 1 < s.size()) ? 2 : 1;
    return chars;
}

// Length in characters, the unit maxLength, the selection and the bold ranges are given in.
int charCount(const QString& s) { return toChars(s, static_cast<int>(s.size())); }

} // namespace

// --- PushButton --------------------------------------------------------------------

namespace {

// Return and keypad Enter press the button that has the keyboard focus, as Space does;
// they reach the window's default button only from other controls. (The toolkit does
// this for dialog buttons alone, through their automatic default look, which would
// also move the default frame to each button the focus crosses.)
class ButtonWidget : public QPushButton {
public:
    using QPushButton::QPushButton;

protected:
    // The keypad flag is masked out, so keypad Enter counts like Return. With Shift, Control or
    // Alt held the key goes to QPushButton's own handling. Accepting the event keeps it from
    // reaching the window's default button.
    void keyPressEvent(QKeyEvent* e) override {
        const bool press = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
        if (press && (e->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            click();
            e->accept();
            return;
        }
        QPushButton::keyPressEvent(e);
    }
};

} // namespace

PushButton::PushButton(Window& owner, const std::string& caption) : Control(owner) {
    auto* b = new ButtonWidget(toQ(caption));
    b->setAutoDefault(false);
    detail::attachWidget(*this, b);
    // clicked is emitted for mouse clicks, Space, and the click() above, so every way of pressing
    // ends in one Action.
    QObject::connect(b, &QPushButton::clicked, b, [this] { fire(Action, *this); });
}

// Feeds the accessible name; empty once the widget is gone.
std::string PushButton::caption() const {
    auto* b = widgetAs<QPushButton>(*this);
    return b ? fromQ(b->text()) : std::string();
}

void PushButton::setCaption(const std::string& text) {
    if (auto* b = widgetAs<QPushButton>(*this))
        b->setText(toQ(text));
    // After the new text is set, so the accessible name is derived from it.
    captionChanged();
}

bool PushButton::isDefault() const { return default_; }
void PushButton::setDefault(bool on) {
    // The widget's flag only draws the default frame; the window's record is what Return and
    // keypad Enter typed in other controls press.
    default_ = on;
    if (auto* b = widgetAs<QPushButton>(*this))
        b->setDefault(on);
    detail::setDefaultButton(window(), this, on);
}

bool PushButton::isCancel() const { return cancel_; }
void PushButton::setCancel(bool on) {
    cancel_ = on;
    // A cancel button looks like any other; only the window's record makes Escape press it.
    detail::setCancelButton(window(), this, on);
}

void PushButton::push() {
    // Fires Action directly, without the widget's clicked, and only when a user could click the
    // button: enabled, visible, parent shown and page current.
    if (enabled() && isShown())
        fire(Action, *this);
}

// Only the caption and Action are carried over; the default and cancel roles are not.
std::unique_ptr<Control> PushButton::cloneForSet(Window& owner) const {
    auto c = std::make_unique<PushButton>(owner, caption());
    c->Action = Action;
    return c;
}

// --- StaticText --------------------------------------------------------------------

StaticText::StaticText(Window& owner, const std::string& text) : Control(owner) {
    auto* l = new QLabel;
    // Plain text, so "<" or "&" in the text show as typed instead of being read as rich text.
    l->setTextFormat(Qt::PlainText);
    l->setText(toQ(text));
    // Vertically centred for one line; setAlignment switches to the top when the text is
    // multiline.
    l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    detail::attachWidget(*this, l);
}

std::string StaticText::text() const {
    auto* l = widgetAs<QLabel>(*this);
    return l ? fromQ(l->text()) : std::string();
}

void StaticText::setText(const std::string& text) {
    if (auto* l = widgetAs<QLabel>(*this))
        l->setText(toQ(text));
    // The text also names the controls this static text labels, so the accessible names are
    // derived again.
    captionChanged();
}

TextAlign StaticText::alignment() const { return align_; }
void StaticText::setAlignment(TextAlign a) {
    // Stored so that setMultiline can apply it again with the other vertical anchor.
    align_ = a;
    if (auto* l = widgetAs<QLabel>(*this))
        l->setAlignment(qtAlign(a) | (multiline_ ? Qt::AlignTop : Qt::AlignVCenter));
}

namespace {
// Copies the widget's palette, changes the one role and sets it back, so the other roles stay as
// inherited.
void setPaletteColor(QWidget* w, QPalette::ColorRole role, Color c) {
    QPalette p = w->palette();
    p.setColor(role, QColor(c.red, c.green, c.blue));
    w->setPalette(p);
}
} // namespace

void StaticText::setTextColor(Color c) {
    // Stored so that cloneForSet can copy it.
    color_ = c;
    if (auto* l = widgetAs<QLabel>(*this))
        setPaletteColor(l, QPalette::WindowText, c);
}
Color StaticText::textColor() const { return color_; }

void StaticText::setBackColor(Color c) {
    back_ = c;
    if (auto* l = widgetAs<QLabel>(*this)) {
        setPaletteColor(l, QPalette::Window, c);
        // A QLabel paints no background of its own; filling it is what makes the Window role show.
        l->setAutoFillBackground(true);
    }
}

void StaticText::setMultiline(bool on) {
    // multiline_ must be set before setAlignment runs, because it reads the flag to choose between
    // top and centre.
    multiline_ = on;
    if (auto* l = widgetAs<QLabel>(*this))
        l->setWordWrap(on);
    setAlignment(align_);
}

std::unique_ptr<Control> StaticText::cloneForSet(Window& owner) const {
    // The text colour is copied only when it differs from Color(), and the background only when
    // one was ever set.
    auto c = std::make_unique<StaticText>(owner, text());
    c->setMultiline(multiline_);
    c->setAlignment(align_);
    if (!(color_ == Color()))
        c->setTextColor(color_);
    if (back_)
        c->setBackColor(*back_);
    return c;
}

// --- EditField ---------------------------------------------------------------------

namespace {

// A text box that, when Tab moves the focus, never types a tab: with no other control
// to move to, the toolkit would hand the key back to the box as a character.
class FieldTextEdit : public QTextEdit {
protected:
    // With tabChangesFocus on, the ignored key travels up and the focus moves. Off (a multiline
    // field that accepts tabs), the key reaches QTextEdit and types a tab.
    void keyPressEvent(QKeyEvent* e) override {
        if (tabChangesFocus() && (e->key() == Qt::Key_Tab || e->key() == Qt::Key_Backtab)) {
            e->ignore();
            return;
        }
        QTextEdit::keyPressEvent(e);
    }
};

// A one-line field that can carry character formats: Return and Enter go up to the
// window (default button) instead of breaking the line.
class OneLineTextEdit : public FieldTextEdit {
public:
    OneLineTextEdit() {
        // No wrapping and no scroll bars keep the text on one visible line; Tab always moves the
        // focus, since a one-line field takes no tabs.
        setLineWrapMode(QTextEdit::NoWrap);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setTabChangesFocus(true);
        document()->setDocumentMargin(2);
    }

protected:
    void keyPressEvent(QKeyEvent* e) override {
        // Also with modifiers held: Shift+Return does not break the line either. The ignored key
        // goes on to the window.
        if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
            e->ignore();
            return;
        }
        FieldTextEdit::keyPressEvent(e);
    }
    void insertFromMimeData(const QMimeData* source) override {
        // Pasted line breaks would make a second line.
        if (source && source->hasText()) {
            // Only the text is taken: other formats and non-text data insert nothing. Example:
            // "a\r\nb" is inserted as "a  b", with two spaces.
            QString t = source->text();
            t.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
            textCursor().insertText(t);
        }
    }
};

} // namespace

// While the widget exists, exactly one of line and text is set. QPointer turns null when the
// window layer deletes the widget.
struct EditField::Kind {
    unsigned style = 0;
    QPointer<QLineEdit> line;  // plain one-line fields
    QPointer<QTextEdit> text;  // multi-line or styled fields
    // In characters; 0 means no limit.
    int maxLength = 0;
    bool readOnly = false, border = true;
    bool hBar = false, vBar = false, acceptsTab = true;
    TextAlign align = TextAlign::Default;
    Color fore{0, 0, 0}, back{255, 255, 255};
    bool colorsSet = false;
    // Compared on each change, so only a different text fires TextChange; also what text() returns
    // once the widget is gone.
    QString lastText;   // what TextChange last reported
    // True while the over-limit part is being removed, so that removal is not treated as new
    // input.
    bool trimming = false;

    // The line editor's text, else the text editor's, else the last reported text.
    QString plain() const { return line ? line->text() : text ? text->toPlainText() : lastText; }
};

EditField::EditField(Window& owner, unsigned style) : Control(owner), kind_(std::make_unique<Kind>()) {
    kind_->style = style;
    // A QLineEdit only when the field is neither MultiLine nor Styled; a styled one-line field
    // needs a QTextEdit to hold character formats.
    if (!(style & (MultiLine | Styled))) {
        kind_->line = new QLineEdit;
        detail::attachWidget(*this, kind_->line);
        // textChanged is emitted for code's setText as well; the lastText check keeps an identical
        // text silent.
        QObject::connect(kind_->line, &QLineEdit::textChanged, kind_->line, [this](const QString& t) {
            if (t == kind_->lastText)
                return;
            kind_->lastText = t;
            fire(TextChange, *this);
        });
        return;
    }
    // MultiLine: a wrapping FieldTextEdit whose tab key types tabs until setAcceptsTab says
    // otherwise; otherwise the one-line variant.
    QTextEdit* te = (style & MultiLine) ? new FieldTextEdit : new OneLineTextEdit;
    // Pasted rich text arrives as plain text; bold comes only from setStyleBold.
    te->setAcceptRichText(false);
    kind_->text = te;
    detail::attachWidget(*this, te);
    // QTextEdit receives its mouse events on the viewport, so they are relayed as the control's.
    detail::relayEventsFrom(*this, te->viewport());
    // QTextEdit has no length limit of its own; this enforces maxLength after each insertion, with
    // pos and added as document positions.
    QObject::connect(te->document(), &QTextDocument::contentsChange, te, [this](int pos, int, int added) {
        Kind& k = *kind_;
        // Nothing to do when there is no limit, during this handler's own removal, or for a pure
        // deletion.
        if (k.maxLength <= 0 || k.trimming || added <= 0)
            return;
        QString all = k.text->toPlainText();
        int excess = charCount(all) - k.maxLength;
        if (excess <= 0)
            return;
        // Take back the newest characters that went over the limit.
        int end = pos + added;
        // Example: limit 5, "abc" with the cursor at 3, "defg" pasted: pos 3, added 4, 7
        // characters, excess 2, end 7, toUnits(all, 5) gives 5, max(3, 5) is 5, so units 5 to 7 go
        // and "abcde" stays. The max keeps text before the insertion.
        int startUnits = std::max(pos, toUnits(all, toChars(all, end) - excess));
        // The flag spans the removal, whose own contentsChange must return at once.
        k.trimming = true;
        QTextCursor c(k.text->document());
        c.setPosition(startUnits);
        c.setPosition(end, QTextCursor::KeepAnchor);
        c.removeSelectedText();
        k.trimming = false;
    });
    QObject::connect(te, &QTextEdit::textChanged, te, [this] {
        // Format changes also land here; only a changed text is a TextChange.
        QString t = kind_->text->toPlainText();
        if (t == kind_->lastText)
            return;
        kind_->lastText = t;
        fire(TextChange, *this);
    });
}

EditField::~EditField() {
    // The widget outlives this part of the object for a moment: its signals must not
    // reach the field's state any more.
    if (kind_->line)
        QObject::disconnect(kind_->line.data(), nullptr, nullptr, nullptr);
    if (kind_->text) {
        QObject::disconnect(kind_->text.data(), nullptr, nullptr, nullptr);
        // The contentsChange handler is connected to the document, a separate object, so it is
        // disconnected too.
        QObject::disconnect(kind_->text->document(), nullptr, nullptr, nullptr);
    }
}

bool EditField::multiline() const { return kind_->style & MultiLine; }
bool EditField::styled() const { return kind_->style & Styled; }

std::string EditField::text() const {
    // The widget is gone: the last text TextChange reported.
    if (!detail::widgetOf(*this))
        return fromQ(kind_->lastText);
    return fromQ(kind_->plain());
}

void EditField::setText(const std::string& text) {
    VX_CHECK_GUI_THREAD();
    QString t = toQ(text);
    // Every single-line field, styled too, turns line breaks into spaces, as pasting does.
    if (!multiline())
        t.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    // Cut by characters, not units. Example: limit 3, "ab" followed by an emoji: toUnits gives 4,
    // so the pair is kept whole and the result is 3 characters.
    if (kind_->maxLength > 0 && charCount(t) > kind_->maxLength)
        t.truncate(toUnits(t, kind_->maxLength));
    // Without a widget nothing is stored, so lastText stays as it was.
    if (!detail::widgetOf(*this))
        return;
    if (kind_->line) {
        // textChanged follows, and TextChange fires if the text differs.
        kind_->line->setText(t);
        return;
    }
    QTextEdit* te = kind_->text;
    // An identical text only loses its bold; no setPlainText, so no TextChange. Both paths leave
    // the text without bold.
    if (t == te->toPlainText()) {
        setStyleBold(0, charCount(t), false);
        return;
    }
    te->setPlainText(t);  // plain text: markup in data shows as typed
    // setPlainText keeps the formats; they are cleared over the whole document, and so is the
    // typing format, so text typed afterwards is not bold either.
    QTextCursor c(te->document());
    c.select(QTextCursor::Document);
    c.setCharFormat(QTextCharFormat());
    te->setCurrentCharFormat(QTextCharFormat());
}

void EditField::appendText(const std::string& more) {
    if (!detail::widgetOf(*this))
        return;
    if (kind_->line) {
        // A QLineEdit cuts text beyond its maximum length on setText, so the limit holds here too.
        kind_->line->setText(kind_->line->text() + toQ(more));
        return;
    }
    QTextCursor c(kind_->text->document());
    c.movePosition(QTextCursor::End);
    // An empty format, so the added text is not bold even when the text before it is.
    c.insertText(toQ(more), QTextCharFormat());
    // Keeps the newest text in view, as a log needs.
    kind_->text->verticalScrollBar()->setValue(kind_->text->verticalScrollBar()->maximum());
}

void EditField::setScrollBars(bool horizontal, bool vertical) {
    kind_->hBar = horizontal;
    kind_->vBar = vertical;
    // The flags are stored for cloneForSet even when they do not apply; a one-line styled field
    // keeps its bars off.
    if (!multiline() || !kind_->text)
        return;
    QTextEdit* te = kind_->text;
    // A horizontal bar means lines do not wrap; a bar asked for is always shown, otherwise shown
    // as needed.
    te->setLineWrapMode(horizontal ? QTextEdit::NoWrap : QTextEdit::WidgetWidth);
    te->setHorizontalScrollBarPolicy(horizontal ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAsNeeded);
    te->setVerticalScrollBarPolicy(vertical ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAsNeeded);
}

void EditField::setAcceptsTab(bool on) {
    kind_->acceptsTab = on;
    // Only multiline fields change; one-line fields always pass Tab on.
    if (multiline() && kind_->text)
        kind_->text->setTabChangesFocus(!on);
}

bool EditField::readOnly() const { return kind_->readOnly; }
void EditField::setReadOnly(bool on) {
    kind_->readOnly = on;
    if (kind_->line)
        kind_->line->setReadOnly(on);
    else if (kind_->text)
        kind_->text->setReadOnly(on);
}

int EditField::maxLength() const { return kind_->maxLength; }
void EditField::setMaxLength(int characters) {
    // Negative is taken as 0, no limit; with a QLineEdit, 0 restores its default maximum of 32767.
    // Text editors are held to the limit in the contentsChange handler.
    kind_->maxLength = std::max(0, characters);
    if (kind_->line)
        kind_->line->setMaxLength(kind_->maxLength > 0 ? kind_->maxLength : 32767);
}

void EditField::setBorder(bool on) {
    kind_->border = on;
    // The line editor's own frame, or a sunken panel frame around the text editor.
    if (kind_->line)
        kind_->line->setFrame(on);
    else if (kind_->text)
        kind_->text->setFrameStyle(on ? (QFrame::StyledPanel | QFrame::Sunken) : QFrame::NoFrame);
}

TextAlign EditField::alignment() const { return kind_->align; }
void EditField::setAlignment(TextAlign a) {
    // A text editor gets the alignment merged into the block format of every paragraph present at
    // the time.
    kind_->align = a;
    if (kind_->line)
        kind_->line->setAlignment(qtAlign(a) | Qt::AlignVCenter);
    else if (kind_->text) {
        QTextCursor c(kind_->text->document());
        c.select(QTextCursor::Document);
        QTextBlockFormat bf;
        bf.setAlignment(qtAlign(a));
        c.mergeBlockFormat(bf);
    }
}

void EditField::setTextColor(Color c) {
    // Text colours the typed text. colorsSet makes cloneForSet copy both colours, the one not set
    // being black or white.
    kind_->fore = c;
    kind_->colorsSet = true;
    if (QWidget* w = detail::widgetOf(*this))
        setPaletteColor(w, QPalette::Text, c);
}

void EditField::setBackColor(Color c) {
    // Base is the field's background.
    kind_->back = c;
    kind_->colorsSet = true;
    if (QWidget* w = detail::widgetOf(*this))
        setPaletteColor(w, QPalette::Base, c);
}

void EditField::setStyleBold(int start, int length, bool bold) {
    // Only text editors carry formats, so a plain line editor ignores this. Positions are
    // characters, clamped to the text. Example: 4 characters, start 2, length 10: end is clamped
    // to 4.
    if (!kind_->text || length <= 0)
        return;
    QString all = kind_->text->toPlainText();
    int n = charCount(all);
    start = std::clamp(start, 0, n);
    int end = std::clamp(start + length, start, n);
    QTextCursor c(kind_->text->document());
    c.setPosition(toUnits(all, start));
    c.setPosition(toUnits(all, end), QTextCursor::KeepAnchor);
    QTextCharFormat f;
    f.setFontWeight(bold ? QFont::Bold : QFont::Normal);
    c.mergeCharFormat(f);
}

bool EditField::boldAt(int position) const {
    if (!kind_->text)
        return false;
    QString all = kind_->text->toPlainText();
    if (position < 0 || position >= charCount(all))
        return false;
    // A one-character selection; charFormat reports the format of the character before the cursor
    // position, which is the one at `position`. Any weight from Bold up counts.
    QTextCursor c(kind_->text->document());
    c.setPosition(toUnits(all, position));
    c.setPosition(toUnits(all, position + 1), QTextCursor::KeepAnchor);
    return c.charFormat().fontWeight() >= QFont::Bold;
}

int EditField::selStart() const {
    if (kind_->line) {
        QLineEdit* l = kind_->line;
        // With nothing selected, the cursor position. Units are turned into characters.
        int u = l->hasSelectedText() ? l->selectionStart() : l->cursorPosition();
        return toChars(l->text(), u);
    }
    if (kind_->text) {
        QTextCursor c = kind_->text->textCursor();
        return toChars(kind_->text->toPlainText(), c.selectionStart());
    }
    return 0;
}

int EditField::selLength() const {
    if (kind_->line) {
        QLineEdit* l = kind_->line;
        // The line editor's selected text is counted directly; the text editor's by the difference
        // of its two ends in characters.
        if (!l->hasSelectedText())
            return 0;
        return charCount(l->selectedText());
    }
    if (kind_->text) {
        QTextCursor c = kind_->text->textCursor();
        QString all = kind_->text->toPlainText();
        return toChars(all, c.selectionEnd()) - toChars(all, c.selectionStart());
    }
    return 0;
}

void EditField::setSelStart(int position) {
    if (kind_->line) {
        QLineEdit* l = kind_->line;
        // Clears the selection. A negative position is taken as 0; one past the end lands at the
        // end, where toUnits stops.
        l->deselect();
        l->setCursorPosition(toUnits(l->text(), std::max(0, position)));
    } else if (kind_->text) {
        QTextCursor c = kind_->text->textCursor();
        // setPosition moves the anchor too, so the selection collapses.
        c.setPosition(toUnits(kind_->text->toPlainText(), std::max(0, position)));
        kind_->text->setTextCursor(c);
    }
}

void EditField::setSelLength(int length) {
    // Starts from the current start, so setSelStart comes first. Example: start 2, length 3
    // selects characters 2 to 4; 0 or negative leaves a bare cursor at 2.
    int start = selStart();
    if (kind_->line) {
        QLineEdit* l = kind_->line;
        QString t = l->text();
        int s = toUnits(t, start);
        int e = toUnits(t, start + std::max(0, length));
        if (e > s)
            l->setSelection(s, e - s);
        else {
            l->deselect();
            l->setCursorPosition(s);
        }
    } else if (kind_->text) {
        QString t = kind_->text->toPlainText();
        QTextCursor c = kind_->text->textCursor();
        c.setPosition(toUnits(t, start));
        c.setPosition(toUnits(t, start + std::max(0, length)), QTextCursor::KeepAnchor);
        kind_->text->setTextCursor(c);
    }
}

void EditField::selectAll() {
    if (kind_->line)
        kind_->line->selectAll();
    else if (kind_->text)
        kind_->text->selectAll();
}

std::string EditField::selText() const {
    if (kind_->line)
        return fromQ(kind_->line->selectedText());
    if (kind_->text)
        return fromQ(kind_->text->textCursor().selectedText().replace(QChar::ParagraphSeparator, '\n'));
    return {};
}

void EditField::setSelText(const std::string& text) {
    // Replaces the selection or inserts at the cursor; TextChange and the length limit follow
    // through the signals.
    if (kind_->line)
        kind_->line->insert(toQ(text));
    else if (kind_->text)
        kind_->text->textCursor().insertText(toQ(text));
}

std::unique_ptr<Control> EditField::cloneForSet(Window& owner) const {
    // The style picks the widget, so it goes first. Text is set before TextChange is assigned, so
    // the template's handler does not run for it.
    auto c = std::make_unique<EditField>(owner, kind_->style);
    c->setReadOnly(kind_->readOnly);
    c->setMaxLength(kind_->maxLength);
    c->setBorder(kind_->border);
    c->setAlignment(kind_->align);
    if (kind_->colorsSet) {
        c->setTextColor(kind_->fore);
        c->setBackColor(kind_->back);
    }
    if (kind_->hBar || kind_->vBar)
        c->setScrollBars(kind_->hBar, kind_->vBar);
    c->setAcceptsTab(kind_->acceptsTab);
    c->setText(text());
    c->TextChange = TextChange;
    return c;
}

// --- PopupMenu ---------------------------------------------------------------------

namespace {

// The list that the popup opens is what assistive technologies read its rows and its
// selection from, also while it is closed: its selection follows the shown row, which
// the toolkit would set only when the list opens and leave on the last row the pointer
// crossed when it closes without a choice.
class PopupBox : public QComboBox {
public:
    PopupBox() {
        // Every change of the shown row, by the user or by code, moves the list's selection with
        // it.
        connect(this, &QComboBox::currentIndexChanged, this, [this] { selectShownRow(); });
    }

    void hidePopup() override {
        QComboBox::hidePopup();
        // After the row clicked in the list, which the toolkit reads from the list's
        // current row once the list is hidden, has become the shown one.
        QMetaObject::invokeMethod(this, [this] { selectShownRow(); }, Qt::QueuedConnection);
    }

    void selectShownRow() {
        // Open: the shown row becomes current and selected. Closed: the steps below select it
        // without making it current.
        QItemSelectionModel* selection = view()->selectionModel();
        if (!selection)
            return;
        // Built with the popup's model column and root, so the index is that of the shown row;
        // invalid when nothing is chosen.
        const QModelIndex shown = model()->index(currentIndex(), modelColumn(), rootModelIndex());
        if (view()->isVisible()) {
            if (shown.isValid())
                selection->setCurrentIndex(shown, QItemSelectionModel::ClearAndSelect);
            else
                selection->clear();
            return;
        }
        // Closed, the list is not where the keyboard is: its row is selected, never
        // current, since a current row is heard as focused and each change of it sends a
        // focus event to a row that is not on the screen (a magnifier would jump to the
        // corner where hidden rows lie). Opening the list makes the row current again.
        if (selection->currentIndex().isValid())
            selection->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
        if (shown.isValid())
            selection->select(shown, QItemSelectionModel::ClearAndSelect);
        else
            selection->clearSelection();
    }
};

} // namespace

PopupMenu::PopupMenu(Window& owner) : Control(owner) {
    auto* cb = new PopupBox;
    cb->setCurrentIndex(-1);
    detail::attachWidget(*this, cb);
    // Change fires only when the index differs from last_, which holds -1 when no row is chosen.
    QObject::connect(cb, &QComboBox::currentIndexChanged, cb, [this](int i) {
        if (i == last_)
            return;
        last_ = i;
        fire(Change, *this);
    });
}

void PopupMenu::addRow(const std::string& text) { insertRow(rowCount(), text); }

void PopupMenu::insertRow(int row, const std::string& text) {
    auto* cb = widgetAs<QComboBox>(*this);
    if (!cb)
        return;
    // A row added to an empty popup is not chosen by itself.
    bool keepNone = last_ < 0;
    {
        // The blocker keeps the insertion's own index changes, including the automatic choice of a
        // first row, from firing Change. The row is clamped, so out-of-range values add at either
        // end.
        QSignalBlocker block(cb);
        cb->insertItem(std::clamp(row, 0, cb->count()), toQ(text));
        if (keepNone)
            cb->setCurrentIndex(-1);
    }
    static_cast<PopupBox*>(cb)->selectShownRow();  // the change above was not heard
    // Follows a shift without Change: a row inserted before chosen row 2 makes it 3.
    last_ = cb->currentIndex();
}

void PopupMenu::removeRow(int row) {
    auto* cb = widgetAs<QComboBox>(*this);
    if (!cb || row < 0 || row >= cb->count())
        return;
    cb->removeItem(row);  // a change of the chosen row fires Change
    // Brings last_ back to the widget once the signal has been handled.
    last_ = cb->currentIndex();
}

void PopupMenu::deleteAllRows() {
    auto* cb = widgetAs<QComboBox>(*this);
    if (!cb)
        return;
    cb->clear();
    // Reset so the next insert treats the popup as empty and leaves it without a choice.
    last_ = -1;
}

int PopupMenu::rowCount() const {
    auto* cb = widgetAs<QComboBox>(*this);
    return cb ? cb->count() : 0;
}

std::string PopupMenu::rowText(int row) const {
    auto* cb = widgetAs<QComboBox>(*this);
    if (!cb || row < 0 || row >= cb->count())
        return {};
    return fromQ(cb->itemText(row));
}

// The last reported row, not the widget's, so it matches what Change reported.
int PopupMenu::listIndex() const { return last_; }

void PopupMenu::setListIndex(int row) {
    auto* cb = widgetAs<QComboBox>(*this);
    if (!cb)
        return;
    // Any value out of range, below -1 included, clears the choice.
    if (row < -1 || row >= cb->count())
        row = -1;
    cb->setCurrentIndex(row);
}

// "" with no row chosen, since rowText rejects -1.
std::string PopupMenu::text() const { return rowText(last_); }

std::unique_ptr<Control> PopupMenu::cloneForSet(Window& owner) const {
    auto c = std::make_unique<PopupMenu>(owner);
    // Rows first, so the index is in range; the handler last, so setListIndex does not run it.
    for (int i = 0; i < rowCount(); ++i)
        c->addRow(rowText(i));
    c->setListIndex(last_);
    c->Change = Change;
    return c;
}

// --- CheckBox ----------------------------------------------------------------------

CheckBox::CheckBox(Window& owner, const std::string& caption) : Control(owner) {
    auto* cb = new QCheckBox(toQ(caption));
    detail::attachWidget(*this, cb);
    // toggled is emitted for clicks and setChecked alike; the comparison keeps a repeated value
    // silent.
    QObject::connect(cb, &QCheckBox::toggled, cb, [this](bool on) {
        if (on == value_)
            return;
        value_ = on;
        fire(Action, *this);
    });
}

std::string CheckBox::caption() const {
    auto* cb = widgetAs<QCheckBox>(*this);
    return cb ? fromQ(cb->text()) : std::string();
}

void CheckBox::setCaption(const std::string& text) {
    if (auto* cb = widgetAs<QCheckBox>(*this))
        cb->setText(toQ(text));
    captionChanged();
}

bool CheckBox::value() const { return value_; }

void CheckBox::setValue(bool on) {
    if (on == value_)
        return;
    // With a widget, its toggled handler updates value_ and fires Action; without one, both happen
    // here.
    if (auto* cb = widgetAs<QCheckBox>(*this)) {
        cb->setChecked(on);  // toggled: value_ and Action
        return;
    }
    value_ = on;
    fire(Action, *this);
}

std::unique_ptr<Control> CheckBox::cloneForSet(Window& owner) const {
    auto c = std::make_unique<CheckBox>(owner, caption());
    // value_ is set directly and the widget checked with signals blocked, so no toggled runs for
    // the new member.
    c->value_ = value_;
    if (auto* cb = widgetAs<QCheckBox>(*c)) {
        QSignalBlocker block(cb);
        cb->setChecked(value_);
    }
    c->Action = Action;
    return c;
}

// --- RadioButton -------------------------------------------------------------------

namespace {

// The arrow keys go through the group, choosing each button they reach, as the radio
// groups of this desktop do; the toolkit's own way needs a group of its own making.
class RadioWidget : public QRadioButton {
public:
    RadioWidget(const QString& caption, RadioButton& button) : QRadioButton(caption), button_(button) {}

protected:
    void keyPressEvent(QKeyEvent* e) override {
        // Down and Right step forward, Up and Left back. With any modifier other than the keypad
        // flag, QRadioButton's own handling runs.
        int step = 0;
        if (e->key() == Qt::Key_Down || e->key() == Qt::Key_Right)
            step = 1;
        else if (e->key() == Qt::Key_Up || e->key() == Qt::Key_Left)
            step = -1;
        if (step == 0 || (e->modifiers() & ~Qt::KeypadModifier)) {
            QRadioButton::keyPressEvent(e);
            return;
        }
        // The group as setValue takes it, in the order the user sees it.
        std::vector<RadioButton*> group;
        // Radio buttons with the same parent control and page: this one even when disabled, the
        // others only when shown and enabled.
        for (Control* c : button_.window().controls()) {
            auto* other = dynamic_cast<RadioButton*>(c);
            if (other && other->parentControl() == button_.parentControl() && other->page() == button_.page() &&
                (other == &button_ || (other->isShown() && other->enabled())))
                group.push_back(other);
        }
        // Reading order, top first, then left; equal positions keep the window's order. Example:
        // buttons at tops 10, 30 and 50, focus on 30: Down reaches 50; Down on 50 does nothing.
        std::stable_sort(group.begin(), group.end(), [](const RadioButton* a, const RadioButton* b) {
            return std::pair(a->top(), a->left()) < std::pair(b->top(), b->left());
        });
        // Always found, since this button is always in the group.
        const auto at = std::find(group.begin(), group.end(), &button_) - group.begin();
        const auto next = at + step;
        if (next < 0 || next >= static_cast<std::ptrdiff_t>(group.size())) {
            // Ignored, so the key can travel on to the parent.
            e->ignore();  // at either end: as the toolkit's groups, no wrapping
            return;
        }
        RadioButton& reached = *group[static_cast<std::size_t>(next)];
        // Focus first, then setValue, which deselects the others and fires Action for the reached
        // button.
        reached.setFocus();
        reached.setValue(true);
    }

private:
    RadioButton& button_;
};

} // namespace

RadioButton::RadioButton(Window& owner, const std::string& caption) : Control(owner) {
    auto* rb = new RadioWidget(toQ(caption), *this);
    rb->setAutoExclusive(false);  // the group is ours: same parent control and page
    detail::attachWidget(*this, rb);
    // Without auto-exclusion, a click on a checked radio button unchecks it; it is checked again
    // with signals blocked. Otherwise setValue deselects the group and fires Action.
    QObject::connect(rb, &QRadioButton::clicked, rb, [this] {
        if (value_) {
            // A click on the selected button keeps it selected.
            QSignalBlocker block(widgetAs<QRadioButton>(*this));
            widgetAs<QRadioButton>(*this)->setChecked(true);
            return;
        }
        setValue(true);
    });
}

std::string RadioButton::caption() const {
    auto* rb = widgetAs<QRadioButton>(*this);
    return rb ? fromQ(rb->text()) : std::string();
}

void RadioButton::setCaption(const std::string& text) {
    if (auto* rb = widgetAs<QRadioButton>(*this))
        rb->setText(toQ(text));
    captionChanged();
}

bool RadioButton::value() const { return value_; }

void RadioButton::setValue(bool on) {
    // Sets the value and the widget with signals blocked, so no clicked or toggled comes back
    // here.
    auto check = [](RadioButton& r, bool v) {
        r.value_ = v;
        if (auto* rb = widgetAs<QRadioButton>(r)) {
            QSignalBlocker block(rb);
            rb->setChecked(v);
        }
    };
    // Only brings the widget in line; no Action.
    if (on == value_) {
        check(*this, on);
        return;
    }
    check(*this, on);
    // Deselecting touches this button alone and fires no Action.
    if (!on)
        return;
    // Others with the same parent control and page are switched off silently; Action fires only
    // for the button that was selected.
    for (Control* c : window().controls()) {
        auto* other = dynamic_cast<RadioButton*>(c);
        if (other && other != this && other->parentControl() == parentControl() && other->page() == page() &&
            other->value_)
            check(*other, false);
    }
    fire(Action, *this);
}

std::unique_ptr<Control> RadioButton::cloneForSet(Window& owner) const {
    auto c = std::make_unique<RadioButton>(owner, caption());
    c->Action = Action;  // a new member starts deselected: one group, one selection
    return c;
}

// --- Canvas ------------------------------------------------------------------------

namespace {

class CanvasWidget : public QWidget {
public:
    // No focus until it shows, when the handlers decide.
    explicit CanvasWidget(Canvas& c) : canvas_(c) { setFocusPolicy(Qt::NoFocus); }

    // Whether Tab stops here is known only once the handlers are set: when it shows.
    void updateFocusPolicy() {
        // Also recorded in impl().focusable, which the window layer reads.
        const bool button = canvas_.isButton();
        canvas_.impl().focusable = button;
        setFocusPolicy(button ? Qt::TabFocus : Qt::NoFocus);
    }

protected:
    void showEvent(QShowEvent* e) override {
        updateFocusPolicy();
        QWidget::showEvent(e);
    }
    void keyPressEvent(QKeyEvent* e) override {
        // Space, Return and keypad Enter press a keyboard button; a repeated key falls through, so
        // holding a key presses once.
        const bool pressKey = e->key() == Qt::Key_Space || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
        if (pressKey && canvas_.isButton() && !e->isAutoRepeat()) {
            canvas_.press();
            return;
        }
        QWidget::keyPressEvent(e);
    }
    void focusInEvent(QFocusEvent* e) override {
        // Repaints to draw or remove the focus frame.
        update();
        QWidget::focusInEvent(e);
    }
    void focusOutEvent(QFocusEvent* e) override {
        update();
        QWidget::focusOutEvent(e);
    }
    void paintEvent(QPaintEvent*) override {
        // Backdrop, then the Paint handler, then the focus frame, so the frame stays on top. A
        // Graphics is made for each paint, with the widget's font.
        QPainter p(this);
        detail::drawPicture(p, canvas_.backdrop(), 0, 0);
        if (canvas_.Paint) {
            auto g = detail::makeGraphics(p, width(), height(), font());
            fire(canvas_.Paint, canvas_, *g);
        }
        if (hasFocus()) {  // only the keyboard focuses it
            QStyleOptionFocusRect o;
            o.initFrom(this);
            style()->drawPrimitive(QStyle::PE_FrameFocusRect, &o, &p, this);
        }
    }

private:
    Canvas& canvas_;
};

} // namespace

Canvas::Canvas(Window& owner) : Control(owner) {
    auto* w = new CanvasWidget(*this);
    // Not focusable until showEvent or setKeyboardButton decides.
    impl().focusable = false;
    detail::attachWidget(*this, w);
}

void Canvas::setKeyboardButton(bool on) {
    keyboardButton_ = on;
    if (auto* w = widgetAs<CanvasWidget>(*this))
        w->updateFocusPolicy();
}

// Needs both the flag and a MouseDown handler.
bool Canvas::isButton() const { return keyboardButton_ && MouseDown; }

void Canvas::press() {
    // Acts like a click at the centre: width 120, height 40 gives (60, 20). MouseUp follows only
    // when MouseDown returns true; a throwing MouseDown counts as false.
    if (!MouseDown || !enabled() || !isShown())
        return;
    const int x = width() / 2, y = height() / 2;
    if (detail::ask(false, MouseDown, *this, x, y))
        fire(MouseUp, *this, x, y);
}

void Canvas::setAccessibleEnabled(bool on) {
    if (on == accessibleEnabled_)
        return;
    accessibleEnabled_ = on;
    // Sent only while an assistive technology listens; the event marks the disabled state as
    // changed, so it reads that state again.
    if (QWidget* w = detail::widgetOf(*this); w && QAccessible::isActive()) {
        QAccessible::State changed;
        changed.disabled = true;
        QAccessibleStateChangeEvent event(w, changed);
        QAccessible::updateAccessibility(&event);
    }
}

bool Canvas::accessibleEnabled() const { return accessibleEnabled_; }

PicturePtr Canvas::backdrop() const { return backdrop_; }

void Canvas::setBackdrop(PicturePtr picture) {
    // Repaints so the new backdrop shows.
    backdrop_ = std::move(picture);
    if (QWidget* w = detail::widgetOf(*this))
        w->update();
}

std::unique_ptr<Control> Canvas::cloneForSet(Window& owner) const {
    // Gets the same backdrop, the flags and Paint.
    auto c = std::make_unique<Canvas>(owner);
    c->backdrop_ = backdrop_;
    c->keyboardButton_ = keyboardButton_;
    c->accessibleEnabled_ = accessibleEnabled_;
    c->Paint = Paint;
    return c;
}

// --- PagePanel ---------------------------------------------------------------------

PagePanel::PagePanel(Window& owner, int pages) : Control(owner) {
    // The panel's widget is also the container for its children.
    auto* w = new QWidget;
    impl().paged = true;
    impl().pageCount = std::max(0, pages);
    impl().focusable = false;
    detail::attachWidget(*this, w);
    detail::setChildContainer(*this, w);
}

int PagePanel::pageCount() const { return impl().pageCount; }

namespace {
void showPages(Control& panel) {
    // updateShown re-applies each child's visibility for the current page.
    for (Control* child : panel.impl().children)
        detail::updateShown(*child);
}
} // namespace

void PagePanel::appendPage() { insertPage(pageCount()); }

void PagePanel::insertPage(int page) {
    // Pages from `page` on move up by one, and so does the current page, so the same page stays
    // shown and no Change fires. Example: 3 pages, current 1, insert at 0: current becomes 2. The
    // first page of an empty panel leaves it at 0.
    page = std::clamp(page, 0, pageCount());
    for (Control* child : impl().children)
        if (child->impl().page >= page)
            ++child->impl().page;
    ++impl().pageCount;
    if (impl().currentPage >= page && impl().pageCount > 1)
        ++impl().currentPage;
    showPages(*this);
}

void PagePanel::removePage(int page) {
    if (page < 0 || page >= pageCount())
        return;
    for (Control* child : impl().children) {
        int& p = child->impl().page;
        if (p == page)
            p = -2;  // on no page: never shown again
        else if (p > page)
            --p;
    }
    --impl().pageCount;
    int old = impl().currentPage;
    // Example: 3 pages, current 2, remove 0: current becomes 1, the same page, yet Change fires
    // because the index moved. Removing page 1 while 0 is current changes nothing and fires
    // nothing.
    if (impl().currentPage > page || impl().currentPage >= impl().pageCount)
        impl().currentPage = std::max(0, impl().currentPage - 1);
    showPages(*this);
    if (old == page || impl().currentPage != old)
        fire(Change, *this);
}

int PagePanel::value() const { return impl().currentPage; }

void PagePanel::setValue(int page) {
    // Out of range or already current: nothing, no Change.
    if (page < 0 || page >= pageCount() || page == impl().currentPage)
        return;
    impl().currentPage = page;
    showPages(*this);
    fire(Change, *this);
}

std::unique_ptr<Control> PagePanel::cloneForSet(Window& owner) const {
    // Only the page count is copied.
    auto c = std::make_unique<PagePanel>(owner, pageCount());
    c->Change = Change;
    return c;
}

// --- ProgressBar -------------------------------------------------------------------

ProgressBar::ProgressBar(Window& owner) : Control(owner) {
    auto* pb = new QProgressBar;
    pb->setTextVisible(false);
    // The widget's range starts from maximum_'s value at construction.
    pb->setRange(0, maximum_);
    pb->setValue(0);
    impl().focusable = false;
    detail::attachWidget(*this, pb);
}

int ProgressBar::value() const { return value_; }
void ProgressBar::setValue(int v) {
    // Kept as given; only the bar is clamped. Example: maximum 100, setValue(150) shows a full bar
    // while value() returns 150.
    value_ = v;
    if (auto* pb = widgetAs<QProgressBar>(*this))
        pb->setValue(std::clamp(v, 0, std::max(0, maximum_)));
}

int ProgressBar::maximum() const { return maximum_; }
void ProgressBar::setMaximum(int v) {
    maximum_ = v;
    if (auto* pb = widgetAs<QProgressBar>(*this)) {
        // A negative maximum gives the range 0 to 0.
        pb->setRange(0, std::max(0, v));
        pb->setValue(std::clamp(value_, 0, std::max(0, v)));
    }
}

std::unique_ptr<Control> ProgressBar::cloneForSet(Window& owner) const {
    auto c = std::make_unique<ProgressBar>(owner);
    // Maximum before value, so the value is clamped against the new maximum.
    c->setMaximum(maximum_);
    c->setValue(value_);
    return c;
}

// --- Separator ---------------------------------------------------------------------

Separator::Separator(Window& owner, Orientation o) : Control(owner), orientation_(o) {
    auto* f = new QFrame;
    f->setFrameShadow(QFrame::Sunken);
    // Horizontal until placed() decides, when the bounds are known.
    f->setFrameShape(QFrame::HLine);
    impl().focusable = false;
    detail::attachWidget(*this, f);
}

void Separator::placed() {
    auto* f = widgetAs<QFrame>(*this);
    if (!f)
        return;
    // Auto is vertical only when strictly taller than wide: 2x200 is vertical, 200x2 and squares
    // horizontal.
    bool vertical = orientation_ == Orientation::Vertical ||
                    (orientation_ == Orientation::Auto && height() > width());
    f->setFrameShape(vertical ? QFrame::VLine : QFrame::HLine);
    // A line that runs along another control's edge must not cut through its border.
    f->lower();
}

std::unique_ptr<Control> Separator::cloneForSet(Window& owner) const {
    // Only the orientation is copied.
    return std::make_unique<Separator>(owner, orientation_);
}

// --- Placard -----------------------------------------------------------------------

Placard::Placard(Window& owner) : Control(owner) {
    auto* f = new QFrame;
    f->setFrameShape(QFrame::StyledPanel);
    f->setFrameShadow(QFrame::Sunken);
    f->setAutoFillBackground(true);  // a panel: what lies behind it does not show through
    impl().focusable = false;
    detail::attachWidget(*this, f);
    // The frame is both the control and the area holding its child controls.
    detail::setChildContainer(*this, f);
}

// Nothing of the template is copied.
std::unique_ptr<Control> Placard::cloneForSet(Window& owner) const { return std::make_unique<Placard>(owner); }

} // namespace vx
