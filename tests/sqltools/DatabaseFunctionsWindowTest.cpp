#include "app/AppMenu.h"
#include "app/ToolWindows.h"
#include "engines/eMsgsW.h"
#include "platform/Controls.h"
#include "platform/ListBox.h"
#include "platform/Screen.h"
#include "platform/Timer.h"
#include "platform/WindowAccessor.h"
#include "sqltools/linecommands.h"
#include "store/StoreFixture.h"
#include "support/ThreadSupport.h"

#include <algorithm>

namespace {

using storetest::fs::path;

// The window's log as the user reads it (line ends shown as "\n").
std::string shownLog() {
    auto w = vx::existingInstance<vx::eMsgsW>();
    if (!w)
        return "";
    std::string text = w->errorDescEF().text();
    std::replace(text.begin(), text.end(), '\r', '\n');
    return text;
}

class DatabaseFunctionsWindowTest : public storetest::StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        application->dbfuncname = {"Mark", "Broken", "Vacuum"};
        application->dbfunccode = {"INSERT INTO paths(name) VALUES('ran')", "SELECT * FROM nowhere", "VACUUM"};
        vx::installDatabaseFunctionsWindow();
    }
    void TearDown() override {
        for (const auto& w : vx::Window::openWindows())
            w->close();
        vx::LinecommandsSeam::install({});
        StoreTest::TearDown();
    }

    // A catalogue made as the program makes them, or one of the failing kinds.
    vx::FileItem catalogue(const std::string& kind, const std::string& name) {
        const path p = dir / name;
        if (kind == "unconnectable") {
            vxtest::writeFile(p, "this is no database at all, just some text");
            return item(p);
        }
        if (kind == "noname") {  // a catalogue whose item table lacks `name`
            const vx::FileItem made = makeCatalogue(p);
            vx::SqlDatabase db;
            db.DatabaseFile(made);
            EXPECT_TRUE(db.Connect());
            EXPECT_TRUE(db.SQLExecute("ALTER TABLE paths DROP COLUMN name")) << db.ErrorMessage();
            return made;
        }
        if (kind == "sqlerror") {  // a database without the item table
            vx::SqlDatabase db;
            db.setDatabasePath(p.string());
            EXPECT_TRUE(db.CreateDatabaseFile());
            EXPECT_TRUE(db.SQLExecute("CREATE TABLE other(x integer)"));
            db.Close();
            return item(p);
        }
        return makeCatalogue(p);
    }

    class vx::linecommands& open() {
        vx::MenuBar::choose("dbfunctionsmenu");
        auto w = vx::existingInstance<class vx::linecommands>();
        EXPECT_TRUE(w);
        return *w;
    }

    // Presses OK and waits for the run to end.
    void pressOK(class vx::linecommands& w) {
        w.PushButton_ok().push();
        ASSERT_TRUE(vxtest::drainThreads());
    }

    static int ranRows(const vx::FileItem& file) {
        const auto r = storetest::rows(file.NativePath(), "SELECT COUNT(*) FROM paths WHERE name='ran'");
        return r.empty() ? -1 : std::stoi(r[0][0]);
    }
};

TEST_F(DatabaseFunctionsWindowTest, OpensWithFunctionsByNumberAndUntickedCataloguesNothingChosen) {
    application->databases = {catalogue("ok", "a.vrx"), catalogue("ok", "b.vrx"), catalogue("ok", "c.vrx")};
    auto& w = open();
    EXPECT_EQ(w.title(), "Database functions");
    EXPECT_EQ(w.width(), 400);
    EXPECT_EQ(w.height(), 250);
    EXPECT_EQ(w.akciapopup().rowCount(), 3);
    EXPECT_EQ(w.akciapopup().rowText(0), "1: Mark");
    EXPECT_EQ(w.akciapopup().rowText(2), "3: Vacuum");
    EXPECT_EQ(w.akciapopup().listIndex(), -1);
    ASSERT_EQ(w.ListBox1().ListCount(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(w.ListBox1().Cell(i, 0), std::string(1, static_cast<char>('a' + i)) + ".vrx");
        EXPECT_EQ(w.ListBox1().CellType(i, 0), vx::ListBox::CellKind::CheckBox);
        EXPECT_FALSE(w.ListBox1().CellCheck(i, 0));
    }
    EXPECT_EQ(w.PushButton_cancel().caption(), "Cancel");
    EXPECT_EQ(w.info().text(), "Apply selected function");
    EXPECT_EQ(w.info1().text(), "on databases checked in this list");
    EXPECT_EQ(vxtest::unnamedControls(w), std::vector<std::string>{});
    // Screen readers hear each catalogue as a box to tick, under a column with a name.
    EXPECT_TRUE(w.ListBox1().TicksHeardAsChoices());
    EXPECT_EQ(w.ListBox1().Heading(0), "Catalogue");
    EXPECT_EQ(vxtest::tabRound(w, w.akciapopup()),
              (std::vector<std::string>{"akciapopup", "ListBox1", "PushButton_cancel", "PushButton_ok"}));

    // A second command brings the same window forward.
    vx::MenuBar::choose("dbfunctionsmenu");
    EXPECT_EQ(vx::existingInstance<class vx::linecommands>().get(), &w);
}

// One row per run: the ticked catalogues' kinds, the function, and what the user is told:
// the box after a run that was not applied names why (nothing to run, or the first
// failing catalogue in the database's words), and every failing catalogue has its line
// in the error report.
struct RunCase {
    const char* label;
    std::vector<std::string> kinds;  // one catalogue per entry; "-" unticked
    int function;                    // -1: none chosen
    bool applied;
    std::string because;             // the box's last line when not applied
    std::string log;                 // the error report's log
};

const std::string kGone = "unable to open database file";
const std::string kNoDatabase = "file is not a database";
const RunCase kRuns[] = {
    {"one_ok", {"ok"}, 0, true, "", ""},
    {"one_sql_error", {"sqlerror"}, 0, false, "c0.vrx: no such table: paths", "\nc0.vrx:> 1: no such table: paths"},
    {"one_missing", {"missing"}, 0, false, "c0.vrx: " + kGone, "\nc0.vrx:> 14: " + kGone},
    {"one_unconnectable", {"unconnectable"}, 0, false, "c0.vrx: " + kNoDatabase, "\nc0.vrx:> 26: " + kNoDatabase},
    {"one_lacking_name", {"noname"}, 0, false, "c0.vrx: table paths has no column named name",
     "\nc0.vrx:> 1: table paths has no column named name"},
    {"error_then_ok", {"sqlerror", "ok"}, 0, false, "c0.vrx: no such table: paths",
     "\nc0.vrx:> 1: no such table: paths"},
    {"ok_then_missing", {"ok", "missing"}, 0, false, "c1.vrx: " + kGone, "\nc1.vrx:> 14: " + kGone},
    {"ok_then_unconnectable", {"ok", "unconnectable"}, 0, false, "c1.vrx: " + kNoDatabase,
     "\nc1.vrx:> 26: " + kNoDatabase},
    {"two_ok_one_unticked", {"ok", "-", "ok"}, 0, true, "", ""},
    {"nothing_ticked", {"-", "-"}, 0, false, "No database is ticked in the list", ""},
    {"no_function_chosen", {"ok"}, -1, false, "No database function is chosen", ""},
    {"failing_function_everywhere", {"ok", "ok"}, 1, false, "c0.vrx: no such table: nowhere",
     "\nc0.vrx:> 1: no such table: nowhere\nc1.vrx:> 1: no such table: nowhere"},
};

// A failing row reads by its label.
void PrintTo(const RunCase& c, std::ostream* os) { *os << c.label; }

class DatabaseFunctionsRun : public DatabaseFunctionsWindowTest, public ::testing::WithParamInterface<RunCase> {};

TEST_P(DatabaseFunctionsRun, MessageAndErrorLinesTellTheTruth) {
    const RunCase& c = GetParam();
    std::vector<vx::FileItem> files;
    for (std::size_t i = 0; i < c.kinds.size(); ++i) {
        const std::string kind = c.kinds[i] == "-" ? "ok" : c.kinds[i];
        files.push_back(catalogue(kind, "c" + std::to_string(i) + ".vrx"));
    }
    application->databases = files;
    auto& w = open();
    for (std::size_t i = 0; i < c.kinds.size(); ++i) {
        w.ListBox1().setCellCheck(static_cast<int>(i), 0, c.kinds[i] != "-");
        if (c.kinds[i] == "missing")
            storetest::fs::remove(files[i].NativePath());
    }
    if (c.function >= 0)
        w.akciapopup().setListIndex(c.function);

    pressOK(w);

    const std::string expected = c.applied ? vx::linecommands::msg_wasapplied()
                                           : vx::linecommands::msg_notapplied() + "\r" + c.because;
    EXPECT_EQ(messages(), std::vector<std::string>{expected});
    EXPECT_EQ(vx::beepCount(), c.applied ? 0 : 1);
    EXPECT_EQ(shownLog(), c.log);
    // Every ticked catalogue that took the function was changed, the others not.
    for (std::size_t i = 0; i < c.kinds.size(); ++i) {
        if (c.kinds[i] == "ok" && c.function == 0) {
            EXPECT_EQ(ranRows(files[i]), 1) << i;
        } else if (c.kinds[i] == "-") {
            EXPECT_EQ(ranRows(files[i]), 0) << i;
        } else if (c.kinds[i] == "missing") {
            EXPECT_FALSE(storetest::fs::exists(files[i].NativePath())) << i;  // not made by the run
        }
    }
    // The window stays open with its choice and ticks, ready for another run.
    EXPECT_FALSE(w.isClosed());
    EXPECT_TRUE(w.PushButton_ok().enabled());
    EXPECT_EQ(w.akciapopup().listIndex(), c.function);
}

INSTANTIATE_TEST_SUITE_P(Table, DatabaseFunctionsRun, ::testing::ValuesIn(kRuns),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(DatabaseFunctionsWindowTest, AnErrorAddsOneLogLineInTheCornerAndTheLogKeepsEarlierRuns) {
    application->databases = {catalogue("sqlerror", "x.vrx")};
    auto& w = open();
    w.ListBox1().setCellCheck(0, 0, true);
    w.akciapopup().setListIndex(0);
    pressOK(w);
    pressOK(w);

    auto report = vx::existingInstance<vx::eMsgsW>();
    ASSERT_TRUE(report);
    EXPECT_EQ(report->whoReports().text(), "Database reported this error(s)");
    const std::string line = "\nx.vrx:> 1: no such table: paths";
    EXPECT_EQ(shownLog(), line + line);
    const vx::ScreenSize screen = vx::mainScreenSize();
    EXPECT_EQ(report->left() + report->frameWidth(), screen.width);  // the frame too lies on the screen
    EXPECT_EQ(report->top() + report->frameHeight(), screen.height);
}

TEST_F(DatabaseFunctionsWindowTest, ACatalogueAddedAfterTheWindowOpenedIsNeverRun) {
    application->databases = {catalogue("ok", "a.vrx")};
    auto& w = open();
    w.ListBox1().setCellCheck(0, 0, true);
    w.akciapopup().setListIndex(0);
    const vx::FileItem late = catalogue("ok", "late.vrx");
    w.PushButton_ok().push();
    // Joins the list after OK, before the run's first turn.
    application->databases.push_back(late);
    ASSERT_TRUE(vxtest::drainThreads());

    EXPECT_EQ(messages(), std::vector<std::string>{vx::linecommands::msg_wasapplied()});
    EXPECT_EQ(ranRows(application->databases[0]), 1);
    EXPECT_EQ(ranRows(late), 0);
    EXPECT_EQ(w.ListBox1().ListCount(), 1);
}

TEST_F(DatabaseFunctionsWindowTest, WhileARunGoesOnTheWindowCannotBeClosed) {
    application->databases = {catalogue("ok", "a.vrx")};
    auto& w = open();
    w.ListBox1().setCellCheck(0, 0, true);
    w.akciapopup().setListIndex(0);
    w.PushButton_ok().push();
    EXPECT_TRUE(w.running());
    EXPECT_FALSE(w.PushButton_cancel().enabled());
    EXPECT_EQ(w.close(), vx::CloseResult::Refused);  // the window manager's close
    ASSERT_TRUE(vxtest::drainThreads());
    EXPECT_FALSE(w.running());
    EXPECT_EQ(ranRows(application->databases[0]), 1);

    // Cancel closes it; the next command builds a fresh window with nothing ticked.
    w.PushButton_cancel().push();
    EXPECT_TRUE(w.isClosed());
    auto& again = open();
    EXPECT_NE(&again, &w);
    EXPECT_FALSE(again.ListBox1().CellCheck(0, 0));
    EXPECT_EQ(again.akciapopup().listIndex(), -1);
}

TEST_F(DatabaseFunctionsWindowTest, AFunctionIsAppliedWholeOrNotAtAll) {
    struct Case {
        const char* code;
        bool applied;
        int ran;           // rows the function left on each catalogue
        bool vacuumed;     // the free pages are gone
        const char* error; // the log line's text, on each catalogue
    };
    const Case cases[] = {
        // The INSERT is undone with the failing statement that follows it.
        {"INSERT INTO paths(name) VALUES('ran'); SELECT * FROM nowhere", false, 0, false, "1: no such table: nowhere"},
        {"INSERT INTO paths(name) VALUES('ran'); SELECT abs(-9223372036854775807 - 1)", false, 0, false,
         "1: integer overflow"},
        // What SQLite cannot run inside a transaction runs as written.
        {"VACUUM", true, 0, true, nullptr},
        {"INSERT INTO paths(name) VALUES('ran'); VACUUM", true, 1, true, nullptr},
        {"BEGIN; INSERT INTO paths(name) VALUES('ran'); COMMIT", true, 1, false, nullptr},
        {"INSERT INTO paths(name) VALUES('ran'); INSERT INTO paths(name) VALUES('ran')", true, 2, false, nullptr},
    };
    int run = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // Two catalogues with free pages that only a VACUUM gives back.
        std::vector<vx::FileItem> files;
        for (int i = 0; i < 2; ++i) {
            files.push_back(catalogue("ok", "r" + std::to_string(run) + "_" + std::to_string(i) + ".vrx"));
            vx::SqlDatabase db;
            db.DatabaseFile(files.back());
            ASSERT_TRUE(db.Connect());
            ASSERT_TRUE(db.SQLExecute("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 500) "
                                      "INSERT INTO paths(name) SELECT printf('%.200c', 'x') FROM n; "
                                      "DELETE FROM paths WHERE name LIKE 'xx%'"));
        }
        ++run;
        application->databases = files;
        application->dbfuncname = {"f"};
        application->dbfunccode = {c.code};
        const std::string logBefore = shownLog();
        auto& w = open();
        w.ListBox1().setCellCheck(0, 0, true);
        w.ListBox1().setCellCheck(1, 0, true);
        w.akciapopup().setListIndex(0);
        pressOK(w);
        w.PushButton_cancel().push();

        EXPECT_EQ(messages().back(), c.applied ? vx::linecommands::msg_wasapplied()
                                               : vx::linecommands::msg_notapplied() + "\r" + files[0].DisplayName() +
                                                     ": " + std::string(c.error).substr(3));
        std::string expectedLog = logBefore;
        for (const vx::FileItem& f : files) {
            EXPECT_EQ(ranRows(f), c.ran) << f.DisplayName();
            const auto freePages = storetest::rows(f.NativePath(), "PRAGMA freelist_count");
            ASSERT_EQ(freePages.size(), 1u);
            EXPECT_EQ(freePages[0][0] == "0", c.vacuumed) << f.DisplayName() << " " << freePages[0][0];
            if (c.error)
                expectedLog += "\n" + f.DisplayName() + ":> " + c.error;
        }
        EXPECT_EQ(shownLog(), expectedLog);
    }
}

TEST_F(DatabaseFunctionsWindowTest, TheEndOfTheProgramStopsARunningFunctionAndClosesWithoutWaitingForIt) {
    application->databases = {catalogue("ok", "a.vrx"), catalogue("ok", "b.vrx")};
    // A function that would run for minutes.
    application->dbfunccode[0] = "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 500000000) "
                                 "INSERT INTO paths(name) SELECT 'ran' FROM c";
    auto& w = open();
    w.ListBox1().setCellCheck(0, 0, true);
    w.ListBox1().setCellCheck(1, 0, true);
    w.akciapopup().setListIndex(0);
    w.PushButton_ok().push();
    vx::Timer sigterm;  // once the statement runs
    sigterm.setPeriod(200);
    sigterm.Action = [&] { application->terminate(); };
    sigterm.setMode(vx::Timer::Mode::Single);
    vx::Timer deadline;
    deadline.setPeriod(10000);
    deadline.Action = [] {};
    deadline.setMode(vx::Timer::Mode::Single);
    vx::waitUntil([&] { return application->closing() || !deadline.active(); });
    EXPECT_TRUE(application->closing());
    EXPECT_TRUE(w.isClosed());
    ASSERT_TRUE(vxtest::drainThreads());
    // The statement was cut off whole, the second catalogue never begun, and no one was
    // asked to read an outcome.
    EXPECT_EQ(ranRows(application->databases[0]), 0);
    EXPECT_EQ(ranRows(application->databases[1]), 0);
    EXPECT_TRUE(messages().empty());
    EXPECT_EQ(shownLog(), "");
}

TEST_F(DatabaseFunctionsWindowTest, AFunctionWaitsForAReaderOfTheCatalogueToLetGo) {
    const vx::FileItem a = catalogue("ok", "read.vrx");
    application->databases = {a};
    // A search or browse step (or the browse index) reading the catalogue when the
    // function commits; it lets go a moment later.
    vx::SqlDatabase reader;
    reader.DatabaseFile(a);
    ASSERT_TRUE(reader.Connect());
    ASSERT_TRUE(reader.BeginTransaction());
    auto rows = reader.SQLSelect("SELECT * FROM paths");
    ASSERT_TRUE(rows);
    vx::Timer release;
    release.setPeriod(300);
    release.Action = [&] {
        rows.reset();
        reader.Rollback();
    };
    release.setMode(vx::Timer::Mode::Single);

    auto& w = open();
    w.ListBox1().setCellCheck(0, 0, true);
    w.akciapopup().setListIndex(0);
    pressOK(w);

    EXPECT_EQ(messages(), std::vector<std::string>{vx::linecommands::msg_wasapplied()});
    EXPECT_EQ(shownLog(), "");
    EXPECT_EQ(ranRows(a), 1);
}

TEST_F(DatabaseFunctionsWindowTest, VacuumOnACatalogueAnotherConnectionHoldsIsReportedAndNothingIsLost) {
    const vx::FileItem a = catalogue("ok", "held.vrx");
    application->databases = {a};
    {
        vx::SqlDatabase db;
        db.DatabaseFile(a);
        ASSERT_TRUE(db.Connect());
        ASSERT_TRUE(db.SQLExecute("INSERT INTO paths(name) VALUES('kept')"));
    }
    vx::SqlDatabase holder;
    holder.DatabaseFile(a);
    ASSERT_TRUE(holder.Connect());
    ASSERT_TRUE(holder.BeginTransaction());
    ASSERT_TRUE(holder.SQLExecute("INSERT INTO paths(name) VALUES('pending')"));

    auto& w = open();
    w.ListBox1().setCellCheck(0, 0, true);
    w.akciapopup().setListIndex(2);
    pressOK(w);
    holder.Close();

    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0].rfind(vx::linecommands::msg_notapplied() + "\rheld.vrx: ", 0), 0u) << messages()[0];
    EXPECT_NE(shownLog().find("held.vrx:> 5: "), std::string::npos) << shownLog();
    EXPECT_EQ(storetest::rows(a.NativePath(), "SELECT name FROM paths ORDER BY name"),
              (std::vector<std::vector<std::string>>{{"kept"}, {"pending"}}));
}

} // namespace
