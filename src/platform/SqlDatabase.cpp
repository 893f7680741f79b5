#include "platform/SqlDatabase.h"
#include "platform/Text.h"

#include "platform/Exceptions.h"
#include "platform/FileItem.h"
#include "platform/GuiThread.h"
#include "platform/HousekeepingWait.h"
#include "platform/Thread.h"

#include <QString>

#include <sqlite3.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>

namespace vx {

namespace {

struct StmtDeleter {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using StmtPtr = std::unique_ptr<sqlite3_stmt, StmtDeleter>;

char foldAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool asciiIEquals(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (foldAscii(a[i]) != foldAscii(b[i]))
            return false;
    return true;
}

std::string quoteIdent(std::string_view name) {
    std::string out;
    out.reserve(name.size() + 2);
    out += '"';
    for (char c : name) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
    return out;
}

// Binds `v` at `index`. Text is bound without a copy when the caller keeps it alive until
// the statement has been stepped and reset.
int bindValue(sqlite3_stmt* st, int index, const SqlValue& v, bool keepsText) {
    if (const auto* s = std::get_if<std::string>(&v))
        return sqlite3_bind_text64(st, index, s->data(), s->size(),
                                   keepsText ? SQLITE_STATIC : SQLITE_TRANSIENT, SQLITE_UTF8);
    if (const auto* i = std::get_if<std::int64_t>(&v))
        return sqlite3_bind_int64(st, index, *i);
    if (const auto* d = std::get_if<double>(&v))
        return sqlite3_bind_double(st, index, *d);
    return sqlite3_bind_null(st, index);
}

// SQLite's own text form of a real, so a value written back reads as a re-read would.
std::string realText(double d) {
    char* s = sqlite3_mprintf("%!.15g", d);
    std::string out = s ? s : "";
    sqlite3_free(s);
    return out;
}

// The number a text begins with, as SQLite converts text to a number (0 when none).
template <typename T>
T leadingNumber(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r'))
        ++i;
    if (i < text.size() && text[i] == '+')
        ++i;
    T value{};
    std::from_chars(text.data() + i, text.data() + text.size(), value);
    return value;
}

bool isIdentChar(char c) {
    unsigned char u = static_cast<unsigned char>(c);
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_' ||
           u == '$' || u >= 0x80;
}

// Where the result-column list of a plain SELECT ends: the offset of its FROM keyword at
// nesting depth 0, outside literals, quoted names and comments. npos when the text does
// not begin with SELECT or has no such FROM.
size_t topLevelFrom(std::string_view s) {
    const size_t n = s.size();
    size_t i = 0;
    int depth = 0;
    bool seenSelect = false;
    bool firstWord = false;  // the word right after SELECT
    while (i < n) {
        const char c = s[i];
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
            ++i;
        } else if (c == '-' && i + 1 < n && s[i + 1] == '-') {
            while (i < n && s[i] != '\n')
                ++i;
        } else if (c == '/' && i + 1 < n && s[i + 1] == '*') {
            size_t end = s.find("*/", i + 2);
            i = end == std::string_view::npos ? n : end + 2;
        } else if (c == '\'' || c == '"' || c == '`' || c == '[') {
            if (!seenSelect)
                return std::string_view::npos;
            firstWord = false;
            const char close = c == '[' ? ']' : c;
            ++i;
            while (i < n) {
                if (s[i] == close) {
                    if (close != ']' && i + 1 < n && s[i + 1] == close) {
                        i += 2;
                        continue;
                    }
                    break;
                }
                ++i;
            }
            ++i;
        } else if (isIdentChar(c)) {
            size_t j = i;
            while (j < n && isIdentChar(s[j]))
                ++j;
            std::string_view word = s.substr(i, j - i);
            if (!seenSelect) {
                if (!asciiIEquals(word, "SELECT"))
                    return std::string_view::npos;
                seenSelect = true;
                firstWord = true;
            } else if (firstWord && asciiIEquals(word, "DISTINCT")) {
                return std::string_view::npos;  // an extra column would change which rows are distinct
            } else if (depth == 0 && asciiIEquals(word, "FROM")) {
                return i;
            }
            if (seenSelect && !asciiIEquals(word, "SELECT"))
                firstWord = false;
            i = j;
        } else {
            firstWord = false;
            if (!seenSelect)
                return std::string_view::npos;
            if (c == '(')
                ++depth;
            else if (c == ')')
                --depth;
            ++i;
        }
    }
    return std::string_view::npos;
}

// The text of a function's argument; none when the argument is NULL (the result is then
// NULL) or the text cannot be had (the result is then an out-of-memory error).
std::optional<std::string_view> textArgument(sqlite3_context* ctx, sqlite3_value* value) {
    if (sqlite3_value_type(value) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return std::nullopt;
    }
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
    const int bytes = sqlite3_value_bytes(value);
    if (!text) {
        sqlite3_result_error_nomem(ctx);
        return std::nullopt;
    }
    return std::string_view(text, static_cast<std::size_t>(bytes));
}

// lower() as the search field lower-cases: Unicode, one code point to its full lower
// form. ASCII text takes the short way, which gives the same bytes.
void unicodeLower(sqlite3_context* ctx, int, sqlite3_value** argv) {
    const std::optional<std::string_view> arg = textArgument(ctx, argv[0]);
    if (!arg)
        return;
    const std::string_view in = *arg;
    if (isAscii(in)) {
        // Folded straight into the result's own buffer: one copy per row.
        auto* out = static_cast<char*>(sqlite3_malloc64(in.size() + 1));
        if (!out) {
            sqlite3_result_error_nomem(ctx);
            return;
        }
        for (std::size_t i = 0; i < in.size(); ++i)
            out[i] = foldAscii(in[i]);
        out[in.size()] = '\0';
        sqlite3_result_text64(ctx, out, in.size(), sqlite3_free, SQLITE_UTF8);
        return;
    }
    const std::string out = lowerCase(in);
    sqlite3_result_text64(ctx, out.data(), out.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

// nfc(): the composed form of a text, for conditions written as SQL that compare names
// with typed text whatever normalisation the names are stored in. ASCII text is passed
// through as it is.
void composedText(sqlite3_context* ctx, int, sqlite3_value** argv) {
    const std::optional<std::string_view> arg = textArgument(ctx, argv[0]);
    if (!arg)
        return;
    if (isAscii(*arg)) {
        sqlite3_result_value(ctx, argv[0]);
        return;
    }
    const std::string out = composedForm(*arg);
    sqlite3_result_text64(ctx, out.data(), out.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

// ---- LIKE over composed text ---------------------------------------------------------------
// For conditions that compare names with typed text: both sides are compared in composed
// (NFC) form, so a name stored decomposed matches the composed text typed. Otherwise it
// matches as the engine's LIKE does: "%" any run of characters, "_" one character, the
// ESCAPE character makes the next one literal, and ASCII letters fold unless the
// connection's LIKE is case-sensitive.

std::size_t nextCodePoint(std::string_view s, std::size_t i) {
    ++i;
    while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80)
        ++i;
    return i;
}

struct LikePattern {
    enum class Kind { Literal, AnyOne, AnyRun };
    struct Element {
        Kind kind;
        std::string text;  // one code point, for a literal
    };
    std::vector<Element> elements;
    // The pattern is literal text with "%" at either end or none: matched by a search.
    bool plain = false;
    bool anyStart = false, anyEnd = false;
    std::string literal;

    LikePattern(std::string_view pattern, std::string_view escape, SqlDatabase::ShownText shown, bool fold) {
        const std::string composed = composedForm(pattern);
        const std::string_view p = composed;
        for (std::size_t i = 0; i < p.size();) {
            std::size_t next = nextCodePoint(p, i);
            std::string_view cp = p.substr(i, next - i);
            if (!escape.empty() && cp == escape && next < p.size()) {
                const std::size_t after = nextCodePoint(p, next);
                elements.push_back({Kind::Literal, std::string(p.substr(next, after - next))});
                i = after;
                continue;
            }
            if (cp == "%")
                elements.push_back({Kind::AnyRun, {}});
            else if (cp == "_")
                elements.push_back({Kind::AnyOne, {}});
            else
                elements.push_back({Kind::Literal, std::string(cp)});
            i = next;
        }
        if (shown)
            showLiterals(shown, fold);
        std::size_t first = 0, last = elements.size();
        anyStart = first < last && elements[first].kind == Kind::AnyRun;
        if (anyStart)
            ++first;
        anyEnd = last > first && elements[last - 1].kind == Kind::AnyRun;
        if (anyEnd)
            --last;
        plain = true;
        for (std::size_t k = first; k < last && plain; ++k) {
            plain = elements[k].kind == Kind::Literal;
            literal += elements[k].text;
        }
    }

    // Each run of literal characters replaced by its shown form, one code point each.
    void showLiterals(SqlDatabase::ShownText shown, bool fold) {
        std::vector<Element> out;
        std::string run, scratch;
        const auto flush = [&] {
            const std::string_view text = shown(run, scratch, fold);
            for (std::size_t i = 0; i < text.size();) {
                const std::size_t next = nextCodePoint(text, i);
                out.push_back({Kind::Literal, std::string(text.substr(i, next - i))});
                i = next;
            }
            run.clear();
        };
        for (Element& e : elements) {
            if (e.kind == Kind::Literal) {
                run += e.text;
                continue;
            }
            flush();
            out.push_back(std::move(e));
        }
        flush();
        elements = std::move(out);
    }

    static bool sameBytes(std::string_view a, std::string_view b, bool fold) {
        return fold ? asciiIEquals(a, b) : a == b;
    }

    bool matchesPlain(std::string_view t, bool fold) const {
        const std::string_view l = literal;
        if (!anyStart && !anyEnd)
            return sameBytes(t, l, fold);
        if (!anyStart)
            return t.size() >= l.size() && sameBytes(t.substr(0, l.size()), l, fold);
        if (!anyEnd)
            return t.size() >= l.size() && sameBytes(t.substr(t.size() - l.size()), l, fold);
        if (!fold)
            return t.find(l) != std::string_view::npos;
        return std::search(t.begin(), t.end(), l.begin(), l.end(),
                           [](char a, char b) { return foldAscii(a) == foldAscii(b); }) != t.end();
    }

    bool matches(std::string_view t, bool fold) const {
        if (plain)
            return matchesPlain(t, fold);
        // Greedy match with one point to come back to: the latest "%".
        const std::size_t n = elements.size();
        std::size_t ti = 0, pi = 0, star = std::string::npos, mark = 0;
        while (ti < t.size()) {
            if (pi < n && elements[pi].kind == Kind::AnyOne) {
                ti = nextCodePoint(t, ti);
                ++pi;
            } else if (pi < n && elements[pi].kind == Kind::Literal &&
                       sameBytes(t.substr(ti, elements[pi].text.size()), elements[pi].text, fold)) {
                ti += elements[pi].text.size();
                ++pi;
            } else if (pi < n && elements[pi].kind == Kind::AnyRun) {
                star = pi++;
                mark = ti;
            } else if (star != std::string::npos) {
                pi = star + 1;
                mark = nextCodePoint(t, mark);
                ti = mark;
            } else {
                return false;
            }
        }
        while (pi < n && elements[pi].kind == Kind::AnyRun)
            ++pi;
        return pi == n;
    }
};

// What the LIKE of one connection needs beyond its arguments.
struct LikeSettings {
    bool fold = true;
    SqlDatabase::ShownText shown = nullptr;
};

void likeOverComposedText(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    const LikeSettings& settings = *static_cast<const LikeSettings*>(sqlite3_user_data(ctx));
    const bool fold = settings.fold;
    // The compiled pattern stays with the statement while the pattern (and the escape,
    // which carries a mark of its own) are constants, as in every search phrase.
    auto* cached = static_cast<LikePattern*>(sqlite3_get_auxdata(ctx, 0));
    if (cached && argc == 3 && !sqlite3_get_auxdata(ctx, 2))
        cached = nullptr;
    std::unique_ptr<LikePattern> made;
    if (!cached) {
        std::string_view escape;
        if (argc == 3) {
            const std::optional<std::string_view> e = textArgument(ctx, argv[2]);
            if (!e)
                return;
            if (e->empty() || nextCodePoint(*e, 0) != e->size()) {
                sqlite3_result_error(ctx, "ESCAPE expression must be a single character", -1);
                return;
            }
            escape = *e;
        }
        const std::optional<std::string_view> p = textArgument(ctx, argv[0]);
        if (!p)
            return;
        made = std::make_unique<LikePattern>(*p, escape, settings.shown, fold);
    }
    const LikePattern& pattern = made ? *made : *cached;
    if (std::optional<std::string_view> t = textArgument(ctx, argv[1])) {
        std::string scratch;
        if (settings.shown)
            t = settings.shown(*t, scratch, fold);
        const bool hit = isAscii(*t) ? pattern.matches(*t, fold) : pattern.matches(composedForm(*t), fold);
        sqlite3_result_int(ctx, hit ? 1 : 0);
    }
    if (made) {
        sqlite3_set_auxdata(ctx, 0, made.release(), [](void* kept) { delete static_cast<LikePattern*>(kept); });
        static char escapeMark;
        if (argc == 3)
            sqlite3_set_auxdata(ctx, 2, &escapeMark, nullptr);
    }
}

} // namespace

// ---------------------------------------------------------------------------------------
// The state of one database object, shared with its record sets so that they can report
// errors and be ended when the connection closes.

struct SqlCore {
    sqlite3* db = nullptr;
    bool error = false;
    int code = 0;
    std::string message;
    std::vector<RecordSetState*> sets;
    std::unordered_map<std::string, StmtPtr> inserts;
    std::string keyBuffer;
    // Yields inside statements (see yieldDuringStatements).
    bool yields = false;
    std::function<bool()> stopRequested;
    bool interruptRequested = false;
    // An exception raised at a switch inside a statement, kept until SQLite has returned.
    std::exception_ptr pendingFailure;
    // Set by Connect until the connection's first statement has run: that statement waits
    // out the housekeeping as Connect did, within the same 30 s.
    std::unique_ptr<HousekeepingWait> opening;
    // A test's refusal of statements (detail::statementRefusal), taken at Connect, and
    // whether it refused the last step.
    std::function<int(std::string_view)> refusal;
    bool refused = false;

    void rethrowPending() {
        if (pendingFailure)
            std::rethrow_exception(std::exchange(pendingFailure, nullptr));
    }
    void ok() {
        interruptRequested = false;
        refused = false;
        error = false;
        code = 0;
        message.clear();
    }
    void fail(int rc, std::string text) {
        error = true;
        code = rc & 0xff;
        message = std::move(text);
    }
    void failDb(int rc) {
        const char* text = db && !refused ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        refused = false;
        fail(rc, text ? text : "");
    }
    bool requireConnection() {
        if (db)
            return true;
        fail(SQLITE_MISUSE, "database is not connected");
        return false;
    }
    // sqlite3_step, with a new connection's first statement covered by the housekeeping
    // wait; any outcome of that statement but a refusal worth waiting for ends the cover.
    int step(sqlite3_stmt* st) {
        refused = false;
        if (refusal) {
            const char* sql = sqlite3_sql(st);
            if (const int rc = refusal(sql ? sql : ""); rc != SQLITE_OK) {
                refused = true;
                return rc;
            }
        }
        int rc = sqlite3_step(st);
        if (!opening)
            return rc;
        const std::unique_ptr<HousekeepingWait> wait = std::move(opening);
        while (rc == SQLITE_BUSY && wait->worthWaiting(db, stopRequested)) {
            sqlite3_reset(st);
            wait->pause();
            rc = sqlite3_step(st);
        }
        return rc;
    }
    // Turns the yields inside statements on or off for the open connection.
    void watchProgress(bool on);
    void endRecordSets();
    void closeConnection();
};

// ---------------------------------------------------------------------------------------

struct RecordSetState {
    std::shared_ptr<SqlCore> core;
    StmtPtr stmt;
    bool hasRow = false;
    int fieldCount = 0;
    std::vector<std::unique_ptr<DatabaseField>> fields;

    // Editing: the row's table and the origin column of each field; the rowid is read
    // from the extra last column of the statement.
    bool editable = false;
    std::string dbName, table;
    std::vector<std::string> origins;
    bool editing = false;
    std::vector<std::optional<SqlValue>> pending;    // set since Edit
    std::vector<std::optional<SqlValue>> written;    // written by Update on this row
    std::string viewed;                               // the last textView of a changed value

    RecordSetState(std::shared_ptr<SqlCore> c, StmtPtr s, int count) : core(std::move(c)), stmt(std::move(s)), fieldCount(count) {
        fields.reserve(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) {
            const char* name = sqlite3_column_name(stmt.get(), i);
            fields.push_back(std::unique_ptr<DatabaseField>(new DatabaseField(*this, i, name ? name : "")));
        }
        core->sets.push_back(this);
    }
    ~RecordSetState() { end(); }
    RecordSetState(const RecordSetState&) = delete;
    RecordSetState& operator=(const RecordSetState&) = delete;

    // Finalises the statement and leaves the connection's list.
    void end() {
        stmt.reset();
        hasRow = false;
        editing = false;
        pending.clear();
        written.clear();
        auto& v = core->sets;
        for (auto it = v.begin(); it != v.end(); ++it) {
            if (*it == this) {
                v.erase(it);
                break;
            }
        }
    }

    // Steps to the next row; false at the end or on an error (then the error is set).
    bool step() {
        editing = false;
        pending.clear();
        written.clear();
        if (!stmt) {
            hasRow = false;
            return false;
        }
        const int rc = core->step(stmt.get());
        if (rc == SQLITE_ROW) {
            hasRow = true;
            return true;
        }
        hasRow = false;
        if (rc != SQLITE_DONE)
            core->failDb(rc);
        // Reset releases the read lock at once; names stay readable.
        sqlite3_reset(stmt.get());
        core->rethrowPending();
        return false;
    }

    const std::optional<SqlValue>* changedValue(int i) const {
        if (editing && !pending.empty() && pending[static_cast<size_t>(i)])
            return &pending[static_cast<size_t>(i)];
        if (!written.empty() && written[static_cast<size_t>(i)])
            return &written[static_cast<size_t>(i)];
        return nullptr;
    }

    SqlValue value(int i) const {
        if (const auto* o = changedValue(i))
            return **o;
        if (!hasRow)
            return SqlNull;
        sqlite3_stmt* st = stmt.get();
        switch (sqlite3_column_type(st, i)) {
        case SQLITE_INTEGER:
            return static_cast<std::int64_t>(sqlite3_column_int64(st, i));
        case SQLITE_FLOAT:
            return sqlite3_column_double(st, i);
        case SQLITE_NULL:
            return SqlNull;
        default: {
            const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
            return std::string(t ? t : "", static_cast<size_t>(sqlite3_column_bytes(st, i)));
        }
        }
    }

    std::string text(int i) const {
        if (changedValue(i) || !hasRow) {
            SqlValue v = value(i);
            if (auto* s = std::get_if<std::string>(&v))
                return std::move(*s);
            if (auto* n = std::get_if<std::int64_t>(&v))
                return std::to_string(*n);
            if (auto* d = std::get_if<double>(&v))
                return realText(*d);
            return {};
        }
        const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(stmt.get(), i));
        return std::string(t ? t : "", static_cast<size_t>(sqlite3_column_bytes(stmt.get(), i)));
    }

    // The current row's text as the statement holds it; a changed or missing row's text
    // is kept in `viewed` until the next call.
    std::string_view textView(int i) {
        if (changedValue(i) || !hasRow) {
            viewed = text(i);
            return viewed;
        }
        const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(stmt.get(), i));
        return t ? std::string_view(t, static_cast<size_t>(sqlite3_column_bytes(stmt.get(), i))) : std::string_view();
    }

    std::int64_t integer(int i) const {
        if (changedValue(i) || !hasRow) {
            SqlValue v = value(i);
            if (auto* n = std::get_if<std::int64_t>(&v))
                return *n;
            if (auto* d = std::get_if<double>(&v))
                return static_cast<std::int64_t>(*d);
            if (auto* s = std::get_if<std::string>(&v))
                return leadingNumber<std::int64_t>(*s);
            return 0;
        }
        return sqlite3_column_int64(stmt.get(), i);
    }

    double real(int i) const {
        if (changedValue(i) || !hasRow) {
            SqlValue v = value(i);
            if (auto* n = std::get_if<std::int64_t>(&v))
                return static_cast<double>(*n);
            if (auto* d = std::get_if<double>(&v))
                return *d;
            if (auto* s = std::get_if<std::string>(&v))
                return leadingNumber<double>(*s);
            return 0.0;
        }
        return sqlite3_column_double(stmt.get(), i);
    }

    void set(int i, SqlValue v) {
        if (!editing) {
            core->fail(SQLITE_MISUSE, "a field was set without Edit");
            return;
        }
        pending[static_cast<size_t>(i)].emplace(std::move(v));
        core->ok();
    }

    bool edit() {
        if (!stmt || !hasRow) {
            core->fail(SQLITE_MISUSE, "the record set has no current row");
            return false;
        }
        if (!editable) {
            core->fail(SQLITE_MISUSE, "this query's rows cannot be edited");
            return false;
        }
        if (sqlite3_column_type(stmt.get(), fieldCount) != SQLITE_INTEGER) {
            core->fail(SQLITE_MISUSE, "the current row has no rowid");
            return false;
        }
        editing = true;
        pending.assign(static_cast<size_t>(fieldCount), std::nullopt);
        core->ok();
        return true;
    }

    bool update() {
        if (!editing || !stmt || !hasRow) {
            core->fail(SQLITE_MISUSE, "Update without Edit");
            return false;
        }
        std::string sql = "UPDATE " + quoteIdent(dbName) + "." + quoteIdent(table) + " SET ";
        std::vector<int> changed;
        for (int i = 0; i < fieldCount; ++i) {
            if (!pending[static_cast<size_t>(i)])
                continue;
            if (!changed.empty())
                sql += ", ";
            sql += quoteIdent(origins[static_cast<size_t>(i)]) + "=?";
            changed.push_back(i);
        }
        if (changed.empty()) {
            editing = false;
            core->ok();
            return true;
        }
        sql += " WHERE _rowid_=?";
        sqlite3* db = core->db;
        sqlite3_stmt* raw = nullptr;
        int rc = sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &raw, nullptr);
        StmtPtr up(raw);
        if (rc != SQLITE_OK) {
            core->failDb(rc);
            return false;
        }
        int index = 1;
        for (int i : changed)
            bindValue(up.get(), index++, *pending[static_cast<size_t>(i)], false);
        sqlite3_bind_int64(up.get(), index, sqlite3_column_int64(stmt.get(), fieldCount));
        rc = sqlite3_step(up.get());
        if (rc != SQLITE_DONE) {
            core->failDb(rc);
            return false;  // still editing: the caller may retry
        }
        if (sqlite3_changes(db) == 0) {
            core->fail(SQLITE_NOTFOUND, "the row no longer exists");
            editing = false;
            return false;
        }
        if (written.empty())
            written.assign(static_cast<size_t>(fieldCount), std::nullopt);
        for (int i : changed)
            written[static_cast<size_t>(i)] = std::move(pending[static_cast<size_t>(i)]);
        editing = false;
        pending.clear();
        core->ok();
        return true;
    }
};

namespace {
// SQLite calls the progress handler after this many virtual-machine steps: a few tens of
// microseconds, so a switch comes close to the slice's end and a stop acts at once.
constexpr int kProgressSteps = 1000;

int yieldingProgress(void* context) {
    VX_CHECK_GUI_THREAD();
    SqlCore& core = *static_cast<SqlCore*>(context);
    if (core.pendingFailure)
        return 1;
    try {
        const auto stopNow = [&core] {
            if (core.stopRequested && core.stopRequested()) {
                core.interruptRequested = true;
                return true;
            }
            return false;
        };
        if (stopNow())
            return 1;
        // Outside a thread nothing switches: yieldDue() is false there.
        if (!yieldDue())
            return 0;
        CooperativeYield();
        return stopNow() ? 1 : 0;
    } catch (...) {
        // Exceptions never cross SQLite: the statement ends and the caller rethrows.
        core.pendingFailure = std::current_exception();
        return 1;
    }
}
} // namespace

void SqlCore::watchProgress(bool on) {
    if (!db)
        return;
    if (on)
        sqlite3_progress_handler(db, kProgressSteps, &yieldingProgress, this);
    else
        sqlite3_progress_handler(db, 0, nullptr, nullptr);
}

void SqlCore::endRecordSets() {
    while (!sets.empty())
        sets.back()->end();
}

void SqlCore::closeConnection() {
    if (!db)
        return;
    endRecordSets();
    inserts.clear();
    bool committed = true;
    std::string failure;
    int failCode = 0;
    if (!sqlite3_get_autocommit(db)) {
        int rc = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) {
            committed = false;
            failCode = rc;
            failure = std::string("the open transaction could not be committed and was rolled back: ") +
                      sqlite3_errmsg(db);
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        }
    }
    sqlite3_close_v2(db);
    db = nullptr;
    opening.reset();
    if (committed)
        ok();
    else
        fail(failCode, std::move(failure));
}

// ---------------------------------------------------------------------------------------
// DatabaseRecord

namespace {
void setColumn(std::vector<std::pair<std::string, SqlValue>>& columns, const std::string& name, SqlValue v) {
    for (auto& c : columns) {
        if (c.first == name) {
            c.second = std::move(v);
            return;
        }
    }
    if (columns.empty())
        columns.reserve(12);  // a catalogue row has ten columns
    columns.emplace_back(name, std::move(v));
}
} // namespace

void DatabaseRecord::Column(const std::string& name, std::string text) {
    setColumn(columns_, name, std::move(text));
}
void DatabaseRecord::IntegerColumn(const std::string& name, std::int32_t value) {
    setColumn(columns_, name, static_cast<std::int64_t>(value));
}
void DatabaseRecord::DoubleColumn(const std::string& name, double value) {
    setColumn(columns_, name, value);
}
void DatabaseRecord::ValueColumn(const std::string& name, SqlValue value) {
    setColumn(columns_, name, std::move(value));
}

// ---------------------------------------------------------------------------------------
// DatabaseField

DatabaseField::DatabaseField(RecordSetState& set, int index, std::string name)
    : set_(&set), index_(index), name_(std::move(name)) {}

std::string DatabaseField::StringValue() const { return set_->text(index_); }
std::string_view DatabaseField::TextView() const { return set_->textView(index_); }
std::int64_t DatabaseField::IntegerValue() const { return set_->integer(index_); }
double DatabaseField::DoubleValue() const { return set_->real(index_); }
SqlValue DatabaseField::Value() const { return set_->value(index_); }
bool DatabaseField::IsNull() const { return std::holds_alternative<std::monostate>(set_->value(index_)); }

void DatabaseField::StringValue(std::string text) { set_->set(index_, std::move(text)); }
void DatabaseField::IntegerValue(std::int64_t value) { set_->set(index_, value); }
void DatabaseField::DoubleValue(double value) { set_->set(index_, value); }
void DatabaseField::Value(SqlValue value) { set_->set(index_, std::move(value)); }

// ---------------------------------------------------------------------------------------
// RecordSet

struct RecordSet::Private {
    static std::unique_ptr<RecordSet> make(std::unique_ptr<RecordSetState> state) {
        return std::unique_ptr<RecordSet>(new RecordSet(std::move(state)));
    }
};

RecordSet::RecordSet(std::unique_ptr<RecordSetState> state) : state_(std::move(state)) {}
RecordSet::~RecordSet() = default;

bool RecordSet::Eof() const { return !state_->hasRow; }

void RecordSet::MoveNext() {
    state_->core->ok();
    if (state_->hasRow)
        state_->step();
}

int RecordSet::FieldCount() const { return state_->fieldCount; }

DatabaseField& RecordSet::IdxField(int index) {
    if (index < 1 || index > state_->fieldCount)
        throw OutOfBoundsException("record set field " + std::to_string(index) + " of " +
                                   std::to_string(state_->fieldCount));
    return *state_->fields[static_cast<size_t>(index - 1)];
}

DatabaseField* RecordSet::FindField(const std::string& name) {
    for (auto& f : state_->fields)
        if (f->Name() == name)
            return f.get();
    for (auto& f : state_->fields)
        if (asciiIEquals(f->Name(), name))
            return f.get();
    return nullptr;
}

DatabaseField& RecordSet::Field(const std::string& name) {
    if (DatabaseField* f = FindField(name))
        return *f;
    throw NilObjectException("record set has no field \"" + name + "\"");
}

bool RecordSet::Editable() const { return state_->editable; }
bool RecordSet::Edit() { return state_->edit(); }
bool RecordSet::Update() { return state_->update(); }
void RecordSet::Close() { state_->end(); }

// ---------------------------------------------------------------------------------------
// SqlDatabase

struct SqlDatabase::Impl {
    std::string path;
    std::shared_ptr<SqlCore> core = std::make_shared<SqlCore>();
    bool searchFunctions = false;
    bool caseSensitiveLike = false;
    bool composedLike = false;
    LikeSettings likeSettings;  // the LIKE functions' user data while the connection lives

    bool applySearchFunctions() {
        sqlite3* db = core->db;
        int rc = sqlite3_create_function_v2(db, "lower", 1,
                                            SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS,
                                            nullptr, &unicodeLower, nullptr, nullptr, nullptr);
        if (rc == SQLITE_OK)
            rc = sqlite3_create_function_v2(db, "nfc", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS,
                                            nullptr, &composedText, nullptr, nullptr, nullptr);
        if (rc == SQLITE_OK)
            rc = sqlite3_exec(db, caseSensitiveLike ? "PRAGMA case_sensitive_like=ON" : "PRAGMA case_sensitive_like=OFF",
                              nullptr, nullptr, nullptr);
        // After the pragma, which puts the engine's own LIKE back.
        for (int args : {2, 3}) {
            if (rc == SQLITE_OK && composedLike)
                rc = sqlite3_create_function_v2(db, "like", args, SQLITE_UTF8 | SQLITE_DETERMINISTIC, &likeSettings,
                                                &likeOverComposedText, nullptr, nullptr, nullptr);
        }
        if (rc != SQLITE_OK) {
            core->failDb(rc);
            return false;
        }
        return true;
    }

    // Prepares the one statement of `sql`; refuses a text holding a second statement.
    // `firstEnd` receives the length of the first statement's text.
    StmtPtr prepareSingle(const std::string& sql, size_t* firstEnd = nullptr) {
        sqlite3* db = core->db;
        const char* start = sql.c_str();
        const char* end = start + sql.size();
        sqlite3_stmt* raw = nullptr;
        const char* tail = nullptr;
        int rc = sqlite3_prepare_v2(db, start, static_cast<int>(sql.size()), &raw, &tail);
        StmtPtr st(raw);
        if (rc != SQLITE_OK) {
            core->failDb(rc);
            return nullptr;
        }
        if (!st) {
            core->fail(SQLITE_MISUSE, "the SQL text holds no statement");
            return nullptr;
        }
        if (firstEnd)
            *firstEnd = static_cast<size_t>(tail - start);
        // Anything after the first statement other than blanks, semicolons and comments
        // makes the whole text refused: nothing of it runs.
        while (tail && tail < end) {
            sqlite3_stmt* next = nullptr;
            const char* nextTail = nullptr;
            rc = sqlite3_prepare_v2(db, tail, static_cast<int>(end - tail), &next, &nextTail);
            StmtPtr guard(next);
            if (rc != SQLITE_OK || next) {
                core->fail(SQLITE_ERROR, "only one SQL statement is allowed here");
                return nullptr;
            }
            if (nextTail == tail)
                break;
            tail = nextTail;
        }
        return st;
    }

    bool bindAll(sqlite3_stmt* st, const std::vector<SqlValue>& params) {
        if (sqlite3_bind_parameter_count(st) != static_cast<int>(params.size())) {
            core->fail(SQLITE_RANGE, "the statement takes " + std::to_string(sqlite3_bind_parameter_count(st)) +
                                         " parameters, " + std::to_string(params.size()) + " were given");
            return false;
        }
        for (size_t i = 0; i < params.size(); ++i) {
            int rc = bindValue(st, static_cast<int>(i + 1), params[i], false);
            if (rc != SQLITE_OK) {
                core->failDb(rc);
                return false;
            }
        }
        return true;
    }

    // For a plain one-table SELECT: the same query with the table's rowid as an extra
    // last column, so the rows can be written back. Null when the query is not of that
    // kind; the caller then runs it as written.
    StmtPtr withRowid(sqlite3_stmt* st, std::string_view firstText, std::string& dbName, std::string& table,
                      std::vector<std::string>& origins) {
        if (!sqlite3_stmt_readonly(st))
            return nullptr;
        const int n = sqlite3_column_count(st);
        if (n <= 0)
            return nullptr;
        const char* db0 = sqlite3_column_database_name(st, 0);
        const char* t0 = sqlite3_column_table_name(st, 0);
        if (!db0 || !t0)
            return nullptr;
        std::vector<std::string> names;
        for (int i = 0; i < n; ++i) {
            const char* d = sqlite3_column_database_name(st, i);
            const char* t = sqlite3_column_table_name(st, i);
            const char* o = sqlite3_column_origin_name(st, i);
            if (!d || !t || !o || std::strcmp(d, db0) != 0 || std::strcmp(t, t0) != 0)
                return nullptr;
            names.emplace_back(o);
        }
        const size_t from = topLevelFrom(firstText);
        if (from == std::string_view::npos)
            return nullptr;
        std::string sql;
        sql.reserve(firstText.size() + 12);
        sql.append(firstText.substr(0, from)).append(", _rowid_ ").append(firstText.substr(from));
        sqlite3_stmt* raw = nullptr;
        if (sqlite3_prepare_v2(core->db, sql.c_str(), static_cast<int>(sql.size()), &raw, nullptr) != SQLITE_OK) {
            sqlite3_finalize(raw);
            return nullptr;
        }
        StmtPtr aug(raw);
        if (!aug || sqlite3_column_count(aug.get()) != n + 1)
            return nullptr;
        const char* d = sqlite3_column_database_name(aug.get(), n);
        const char* t = sqlite3_column_table_name(aug.get(), n);
        const char* o = sqlite3_column_origin_name(aug.get(), n);
        if (!d || !t || !o || std::strcmp(d, db0) != 0 || std::strcmp(t, t0) != 0)
            return nullptr;
        const char* declType = nullptr;
        int primaryKey = 0;
        if (sqlite3_table_column_metadata(core->db, d, t, o, &declType, nullptr, nullptr, &primaryKey, nullptr) !=
                SQLITE_OK ||
            !primaryKey || !declType || !asciiIEquals(declType, "INTEGER"))
            return nullptr;
        dbName = db0;
        table = t0;
        origins = std::move(names);
        return aug;
    }

    std::unique_ptr<RecordSet> select(const std::string& sql, const std::vector<SqlValue>* params) {
        if (!core->requireConnection())
            return nullptr;
        size_t firstEnd = 0;
        StmtPtr st = prepareSingle(sql, &firstEnd);
        if (!st)
            return nullptr;
        if (params && !bindAll(st.get(), *params))
            return nullptr;
        std::string dbName, table;
        std::vector<std::string> origins;
        const int count = sqlite3_column_count(st.get());
        StmtPtr aug = withRowid(st.get(), std::string_view(sql).substr(0, firstEnd), dbName, table, origins);
        if (aug) {
            if (params && !bindAll(aug.get(), *params))
                return nullptr;
            st = std::move(aug);
        }
        auto state = std::make_unique<RecordSetState>(core, std::move(st), count);
        state->editable = !table.empty();
        state->dbName = std::move(dbName);
        state->table = std::move(table);
        state->origins = std::move(origins);
        core->ok();
        state->step();
        if (core->error)
            return nullptr;  // the state's destructor finalises the statement
        return RecordSet::Private::make(std::move(state));
    }

    bool execOne(sqlite3_stmt* st) {
        int rc;
        while ((rc = core->step(st)) == SQLITE_ROW) {
        }
        if (rc != SQLITE_DONE) {
            core->failDb(rc);
            sqlite3_reset(st);
            core->rethrowPending();
            return false;
        }
        return true;
    }

    // COMMIT or ROLLBACK of the open transaction; nothing to do when none is open.
    bool endTransaction(const char* sql) {
        if (!core->requireConnection())
            return false;
        if (sqlite3_get_autocommit(core->db)) {
            core->ok();
            return true;
        }
        return execSimple(sql);
    }

    bool execSimple(const char* sql) {
        int rc = sqlite3_exec(core->db, sql, nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) {
            core->failDb(rc);
            return false;
        }
        core->ok();
        return true;
    }
};

namespace {

// Nothing reads SQLite's memory statistics, so their accounting (a mutex taken on every
// allocation) buys nothing; it must be switched off before SQLite starts. Without it
// SQLite stays as safe for connections on other threads (the browse index builds on
// one of its own).
void configureSqliteOnce() {
    static const bool done = [] {
        sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
        return true;
    }();
    (void)done;
}

} // namespace

SqlDatabase::SqlDatabase() : impl_(std::make_unique<Impl>()) { configureSqliteOnce(); }

SqlDatabase::~SqlDatabase() {
    if (impl_)
        impl_->core->closeConnection();
}

SqlDatabase::SqlDatabase(SqlDatabase&&) noexcept = default;

SqlDatabase& SqlDatabase::operator=(SqlDatabase&& other) noexcept {
    if (this != &other) {
        if (impl_)
            impl_->core->closeConnection();
        impl_ = std::move(other.impl_);
    }
    return *this;
}

void SqlDatabase::DatabaseFile(const FileItem& file) { impl_->path = file.NativePath(); }
void SqlDatabase::setDatabasePath(const std::string& nativePath) { impl_->path = nativePath; }
const std::string& SqlDatabase::databasePath() const { return impl_->path; }

bool SqlDatabase::CreateDatabaseFile() {
    SqlCore& core = *impl_->core;
    core.closeConnection();
    const std::string& path = impl_->path;
    if (path.empty()) {
        core.fail(SQLITE_CANTOPEN, "no database file is set");
        return false;
    }
    // O_EXCL: an existing file (or anything else at the path) is never taken over.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        const int err = errno;
        core.fail(SQLITE_CANTOPEN, err == EEXIST ? "the database file already exists"
                                                 : std::string("cannot create the database file: ") + std::strerror(err));
        return false;
    }
    ::close(fd);
    if (!Connect()) {
        const bool hadError = core.error;
        const int code = core.code;
        std::string message = core.message;
        ::unlink(path.c_str());
        if (hadError)
            core.fail(code, std::move(message));
        return false;
    }
    return true;
}

namespace {

// A catalogue that a kill or a power cut left in the write-ahead log cannot be opened at
// all from read-only media (the log and its index need writing). The first connection
// that finds it so with no other connection open (this process's included) takes it back
// to the rollback journal; while another one has it open, the switch is refused and the
// file stays as it is. A long writer switches to the log after it connects.
void leaveAbandonedLog(sqlite3* db) {
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA main.journal_mode", -1, &raw, nullptr) != SQLITE_OK)
        return;
    StmtPtr st(raw);
    const unsigned char* mode = sqlite3_step(st.get()) == SQLITE_ROW ? sqlite3_column_text(st.get(), 0) : nullptr;
    const bool wal = mode && std::string_view(reinterpret_cast<const char*>(mode)) == "wal";
    st.reset();
    if (wal)
        sqlite3_exec(db, "PRAGMA main.journal_mode=DELETE", nullptr, nullptr, nullptr);
}

int tellStatement(unsigned kind, void*, void*, void* text) {
    if (kind == SQLITE_TRACE_STMT && text)
        if (const auto& watch = detail::statementWatch())
            watch(static_cast<const char*>(text));
    return 0;
}

} // namespace

bool SqlDatabase::Connect() {
    SqlCore& core = *impl_->core;
    core.closeConnection();
    if (impl_->path.empty()) {
        core.fail(SQLITE_CANTOPEN, "no database file is set");
        return false;
    }
    // A relative path gets "./" so that it is never read as ":memory:" or a URI.
    std::string path = impl_->path;
    if (path[0] != '/')
        path.insert(0, "./");
    // A catalogue in the write-ahead log shuts out a connection that opens it while a
    // connection (of this program or another) does the log's housekeeping: taking the
    // file back to the rollback journal (leaveAbandonedLog, a long writer's end), the
    // log's recovery after a kill, the copy of the log into the file as its last
    // connection closes. Each lasts a moment, so it is waited out, and the connection's
    // first statement with it, since a switch that another connection interrupted leaves
    // this one to go back into the log at its next read. Any other busy file is an error.
    auto housekeeping = std::make_unique<HousekeepingWait>(path);
    for (;;) {
        sqlite3* db = nullptr;
        int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
        if (rc != SQLITE_OK) {
            std::string message = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
            sqlite3_close_v2(db);
            core.fail(rc, std::move(message));
            return false;
        }
        core.db = db;
        sqlite3_extended_result_codes(db, 0);
        sqlite3_busy_timeout(db, 0);
        sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, static_cast<int*>(nullptr));
        sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, static_cast<int*>(nullptr));
        sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, static_cast<int*>(nullptr));
        // Reading the schema here makes a file that is not a database fail now, not later.
        rc = sqlite3_exec(db, "PRAGMA trusted_schema=OFF; SELECT count(*) FROM sqlite_master;", nullptr, nullptr,
                          nullptr);
        if (rc != SQLITE_OK || (impl_->searchFunctions && !impl_->applySearchFunctions())) {
            if (rc != SQLITE_OK)
                core.failDb(rc);
            const int code = core.code;
            std::string message = core.message;
            const bool again = rc == SQLITE_BUSY && housekeeping->worthWaiting(db, core.stopRequested);
            sqlite3_close_v2(db);
            core.db = nullptr;
            core.fail(code, std::move(message));
            if (!again)
                return false;
            housekeeping->pause();
            continue;
        }
        break;
    }
    leaveAbandonedLog(core.db);
    core.opening = std::move(housekeeping);
    if (detail::statementWatch())
        sqlite3_trace_v2(core.db, SQLITE_TRACE_STMT, tellStatement, nullptr);
    core.refusal = detail::statementRefusal();
    if (core.yields)
        core.watchProgress(true);
    core.ok();
    return true;
}

bool SqlDatabase::isConnected() const { return impl_->core->db != nullptr; }

bool SqlDatabase::SQLExecute(const std::string& sql) {
    SqlCore& core = *impl_->core;
    if (!core.requireConnection())
        return false;
    const char* p = sql.c_str();
    const char* end = p + sql.size();
    while (p < end) {
        sqlite3_stmt* raw = nullptr;
        const char* tail = nullptr;
        int rc = sqlite3_prepare_v2(core.db, p, static_cast<int>(end - p), &raw, &tail);
        StmtPtr st(raw);
        if (rc != SQLITE_OK) {
            core.failDb(rc);
            return false;
        }
        if (st && !impl_->execOne(st.get()))
            return false;
        if (!tail || tail == p)
            break;
        p = tail;
    }
    core.ok();
    return true;
}

namespace {
// Yields (and the stop request) for the statements run while it lives only. An exception
// from a switch (the thread was killed) interrupts the statement and is raised again once
// SQLite has returned.
struct YieldingNow {
    SqlCore& core;
    std::function<bool()> kept;
    YieldingNow(SqlCore& c, std::function<bool()> stop)
        : core(c), kept(std::exchange(c.stopRequested, std::move(stop))) {
        core.watchProgress(true);
    }
    ~YieldingNow() {
        core.watchProgress(false);
        core.stopRequested = std::move(kept);
    }
    YieldingNow(const YieldingNow&) = delete;
    YieldingNow& operator=(const YieldingNow&) = delete;
};
} // namespace

bool SqlDatabase::SQLExecuteYielding(const std::string& sql) {
    SqlCore& core = *impl_->core;
    if (!core.db || !inThread() || core.yields)
        return SQLExecute(sql);
    const YieldingNow yielding(core, {});
    return SQLExecute(sql);
}

std::unique_ptr<RecordSet> SqlDatabase::SQLSelectYielding(const std::string& sql,
                                                          std::function<bool()> stopRequested) {
    SqlCore& core = *impl_->core;
    if (!core.db || !inThread() || core.yields)
        return SQLSelect(sql);
    const YieldingNow yielding(core, std::move(stopRequested));
    return SQLSelect(sql);
}

bool SqlDatabase::SQLExecute(const std::string& sql, const std::vector<SqlValue>& params) {
    SqlCore& core = *impl_->core;
    if (!core.requireConnection())
        return false;
    StmtPtr st = impl_->prepareSingle(sql);
    if (!st || !impl_->bindAll(st.get(), params) || !impl_->execOne(st.get()))
        return false;
    core.ok();
    return true;
}

std::unique_ptr<RecordSet> SqlDatabase::SQLSelect(const std::string& sql) { return impl_->select(sql, nullptr); }

std::unique_ptr<RecordSet> SqlDatabase::SQLSelect(const std::string& sql, const std::vector<SqlValue>& params) {
    return impl_->select(sql, &params);
}

std::optional<std::vector<std::string>> SqlDatabase::ColumnNames(const std::string& sql) {
    SqlCore& core = *impl_->core;
    if (!core.requireConnection())
        return std::nullopt;
    StmtPtr st = impl_->prepareSingle(sql);
    if (!st)
        return std::nullopt;
    std::vector<std::string> names;
    const int n = sqlite3_column_count(st.get());
    names.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        const char* name = sqlite3_column_name(st.get(), i);
        names.emplace_back(name ? name : "");
    }
    core.ok();
    return names;
}

bool SqlDatabase::InsertRecord(const std::string& table, const DatabaseRecord& record) {
    SqlCore& core = *impl_->core;
    if (!core.requireConnection())
        return false;
    const auto& columns = record.columns();
    std::string& key = core.keyBuffer;
    key.assign(table);
    for (const auto& c : columns) {
        key += '\0';
        key += c.first;
    }
    auto it = core.inserts.find(key);
    if (it == core.inserts.end()) {
        std::string sql = "INSERT INTO " + quoteIdent(table);
        if (columns.empty()) {
            sql += " DEFAULT VALUES";
        } else {
            sql += " (";
            for (size_t i = 0; i < columns.size(); ++i) {
                if (i)
                    sql += ", ";
                sql += quoteIdent(columns[i].first);
            }
            sql += ") VALUES (";
            for (size_t i = 0; i < columns.size(); ++i)
                sql += i ? ", ?" : "?";
            sql += ')';
        }
        sqlite3_stmt* raw = nullptr;
        int rc = sqlite3_prepare_v3(core.db, sql.c_str(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT,
                                    &raw, nullptr);
        StmtPtr st(raw);
        if (rc != SQLITE_OK) {
            core.failDb(rc);
            return false;
        }
        // A handful of shapes is the norm; a caller cycling through many gets a fresh cache.
        if (core.inserts.size() >= 64)
            core.inserts.clear();
        it = core.inserts.emplace(key, std::move(st)).first;
    }
    sqlite3_stmt* st = it->second.get();
    int index = 1;
    for (const auto& c : columns) {
        int rc = bindValue(st, index++, c.second, true);
        if (rc != SQLITE_OK) {
            core.failDb(rc);
            return false;
        }
    }
    // The text is bound without a copy. That is sound because every value is bound
    // afresh before each step: this statement only ever runs here.
    const int rc = core.step(st);
    sqlite3_reset(st);
    if (rc != SQLITE_DONE) {
        core.failDb(rc);
        return false;
    }
    core.ok();
    return true;
}

bool SqlDatabase::BeginTransaction() {
    SqlCore& core = *impl_->core;
    if (!core.requireConnection())
        return false;
    if (!sqlite3_get_autocommit(core.db)) {
        core.ok();
        return true;
    }
    return impl_->execSimple("BEGIN");
}

bool SqlDatabase::Commit() {
    // A busy COMMIT leaves the transaction open, with its rows, for a later retry.
    return impl_->endTransaction("COMMIT");
}

bool SqlDatabase::Rollback() { return impl_->endTransaction("ROLLBACK"); }

bool SqlDatabase::syncToDisk() {
    SqlCore& core = *impl_->core;
    if (!core.requireConnection())
        return false;
    bool ok = true;
    for (const int op : {SQLITE_FCNTL_JOURNAL_POINTER, SQLITE_FCNTL_FILE_POINTER}) {
        sqlite3_file* file = nullptr;
        if (sqlite3_file_control(core.db, "main", op, &file) == SQLITE_OK && file && file->pMethods)
            ok = file->pMethods->xSync(file, SQLITE_SYNC_FULL) == SQLITE_OK && ok;
    }
    return ok;
}

bool SqlDatabase::inTransaction() const {
    sqlite3* db = impl_->core->db;
    return db && !sqlite3_get_autocommit(db);
}

void SqlDatabase::Close() {
    SqlCore& core = *impl_->core;
    if (!core.db)
        core.ok();
    core.closeConnection();
}

bool SqlDatabase::registerSearchFunctions(bool caseSensitiveLike, bool composedLike, ShownText shownText) {
    impl_->searchFunctions = true;
    impl_->caseSensitiveLike = caseSensitiveLike;
    impl_->composedLike = composedLike;
    impl_->likeSettings = LikeSettings{!caseSensitiveLike, shownText};
    if (!impl_->core->db) {
        impl_->core->ok();
        return true;
    }
    if (!impl_->applySearchFunctions())
        return false;
    impl_->core->ok();
    return true;
}

void SqlDatabase::yieldDuringStatements(std::function<bool()> stopRequested) {
    VX_CHECK_GUI_THREAD();
    SqlCore& core = *impl_->core;
    core.yields = true;
    core.stopRequested = std::move(stopRequested);
    core.watchProgress(true);
}

bool SqlDatabase::interrupted() const {
    const SqlCore& core = *impl_->core;
    return core.error && core.code == SQLITE_INTERRUPT && core.interruptRequested;
}

std::optional<SqlDatabase::ChangeStamp> SqlDatabase::changeStamp() {
    SqlCore& core = *impl_->core;
    if (!core.requireConnection())
        return std::nullopt;
    sqlite3_stmt* raw = nullptr;
    int rc = sqlite3_prepare_v2(core.db, "PRAGMA data_version", -1, &raw, nullptr);
    StmtPtr st(raw);
    if (rc != SQLITE_OK) {
        core.failDb(rc);
        return std::nullopt;
    }
    rc = core.step(st.get());
    if (rc != SQLITE_ROW) {
        core.failDb(rc);
        return std::nullopt;
    }
    ChangeStamp stamp;
    stamp.dataVersion = sqlite3_column_int64(st.get(), 0);
    st.reset();
    // The file the path names now, as the next Connect would open it: SQLite's own name
    // for the open file has its links resolved, so a link pointed elsewhere would pass.
    const std::string& file = impl_->path;
    struct stat info {};
    if (file.empty() || ::stat(file.c_str(), &info) != 0) {
        core.fail(SQLITE_CANTOPEN, "the database file cannot be examined");
        return std::nullopt;
    }
    stamp.device = static_cast<std::uint64_t>(info.st_dev);
    stamp.inode = static_cast<std::uint64_t>(info.st_ino);
    stamp.size = static_cast<std::int64_t>(info.st_size);
    stamp.modifiedNs = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
    stamp.changedNs = static_cast<std::int64_t>(info.st_ctim.tv_sec) * 1'000'000'000 + info.st_ctim.tv_nsec;
    core.ok();
    return stamp;
}

std::optional<SqlDatabase::ColumnInfo> SqlDatabase::columnInfo(const std::string& table, const std::string& column) {
    SqlCore& core = *impl_->core;
    if (!core.requireConnection())
        return std::nullopt;
    const char* type = nullptr;
    const char* collation = nullptr;
    int primaryKey = 0;
    const int rc = sqlite3_table_column_metadata(core.db, "main", table.c_str(), column.c_str(), &type, &collation,
                                                 nullptr, &primaryKey, nullptr);
    if (rc != SQLITE_OK) {
        core.failDb(rc);
        return std::nullopt;
    }
    core.ok();
    return ColumnInfo{type ? type : "", collation ? collation : "", primaryKey != 0};
}

bool SqlDatabase::Error() const { return impl_->core->error; }
int SqlDatabase::ErrorCode() const { return impl_->core->code; }
const std::string& SqlDatabase::ErrorMessage() const { return impl_->core->message; }
bool SqlDatabase::busy() const { return impl_->core->error && impl_->core->code == SQLITE_BUSY; }

bool SqlDatabase::refusedInTransaction() const {
    // SQLite gives these refusals no code of their own, only their texts: "cannot VACUUM
    // from within a transaction", "cannot start a transaction within a transaction",
    // "cannot change into wal mode from within a transaction", "Safety level may not be
    // changed inside a transaction", ...
    const SqlCore& core = *impl_->core;
    if (!core.error || core.code != SQLITE_ERROR)
        return false;
    const std::string& m = core.message;
    return m.find("within a transaction") != std::string::npos || m.find("within transaction") != std::string::npos ||
           m.find("inside a transaction") != std::string::npos;
}

} // namespace vx
