// The database-functions file: which lines define a function, how the file is found,
// and the file we ship.
#include "StoreFixture.h"

#include "store/CatalogueFile.h"
#include "store/DatabaseFunctionsFile.h"

using namespace vx;
using namespace storetest;

namespace {

// Table-driven check of gfs::parseFunctionLine. Each case gives a raw line, whether it should
// yield a function, and the exact name and code expected. The accepted cases show a plain text
// scan rather than an XML parse: attributes come in either order, values stay untrimmed and
// undecoded, only the first `name="` and the first tag on a line count, and a tag inside an XML
// comment still matches.
TEST(DatabaseFunctionLines, WhichLinesDefineWhat) {
    struct Case {
        std::string line;
        bool defines;
        std::string name, code;
    };
    // The rejected cases are an empty or all-blank name or code, a missing code attribute,
    // unquoted or single-quoted values, an unclosed quote, a tag word not followed by a blank, a
    // line without the tag, empty and blank lines, and the XML declaration.
    const std::vector<Case> cases = {
        {R"(<function name="Tidy" code="DELETE FROM paths WHERE vis=0"/>)", true, "Tidy",
         "DELETE FROM paths WHERE vis=0"},
        {R"(  <function code="VACUUM" name="Compact"/>  )", true, "Compact", "VACUUM"},  // either order
        {R"(<function name=" padded " code="x"/>)", true, " padded ", "x"},  // kept untrimmed
        {R"(<function name="a" code="b"/><function name="c" code="d"/>)", true, "a", "b"},  // first only
        {R"(<function filename="f.xml" name="n" code="c"/>)", true, "f.xml", "c"},  // first name=" wins
        {R"(<function name="amp" code="x &amp; y < z"/>)", true, "amp", "x &amp; y < z"},  // not decoded
        {R"(<!-- <function name="old" code="c"/> -->)", true, "old", "c"},  // comments are not recognised
        {R"(<function name="" code="c"/>)", false, "", ""},
        {R"(<function name="   " code="c"/>)", false, "", ""},
        {R"(<function name="n" code=" "/>)", false, "", ""},
        {R"(<function name="n"/>)", false, "", ""},
        {R"(<function name=n code=c/>)", false, "", ""},  // no quotes at all
        {R"(<function name='n' code="c"/>)", false, "", ""},  // name not in double quotes
        {R"(<function name="n" code="DELETE FROM paths)", false, "", ""},  // value left open
        {R"(<functions name="n" code="c">)", false, "", ""},  // "<function " needs its blank
        {R"(name="n" code="c")", false, "", ""},
        {"", false, "", ""},
        {"   ", false, "", ""},
        {R"(<?xml version="1.0" encoding="UTF-8"?>)", false, "", ""},
    };
    for (const auto& c : cases) {
        const auto f = gfs::parseFunctionLine(c.line);
        // Streaming c.line into each check names the failing case. ASSERT stops at the first case
        // whose accept or reject outcome is wrong.
        ASSERT_EQ(f.has_value(), c.defines) << c.line;
        // Name and code are compared only for accepted lines, so the empty strings in the rejected
        // rows are never read.
        if (f) {
            EXPECT_EQ(f->name, c.name) << c.line;
            EXPECT_EQ(f->code, c.code) << c.line;
        }
    }
}

class DatabaseFunctionsFileTest : public StoreTest {};

TEST_F(DatabaseFunctionsFileTest, ReadsTheApplicationFoldersFileWithAnyLineEnds) {
    // Only "One" and "Three" are valid here. The declaration, the empty name, the blank line and
    // the unclosed code value must all be skipped, and the reversed attribute order must still be
    // read.
    const std::string lines[] = {
        R"(<?xml version="1.0"?>)",
        R"(<function name="One" code="DELETE FROM paths WHERE itype=2"/>)",
        R"(<function name="" code="skipped"/>)",
        "",
        R"(<function name="Two" code="VACUUM)",
        R"(<function code="SELECT 1" name="Three"/>)",
    };
    std::string text;
    // Each line gets a different ending: CR, LF, CRLF, CR, LF, and none on the last. The reader
    // must split on all three forms and still take a final line that has no terminator.
    const char* ends[] = {"\r", "\n", "\r\n", "\r", "\n", ""};
    for (std::size_t i = 0; i < std::size(lines); ++i)
        text += lines[i] + ends[i];
    vxtest::writeFile(appFolder().NativePath() + "/dbfuncs.xml", text);

    // With dbfuncs.xml present in the application's folder, readSQLactions reads it. Names and
    // codes land in two parallel vectors, in file order.
    application->readSQLactions();
    EXPECT_EQ(application->dbfuncname, (std::vector<std::string>{"One", "Three"}));
    EXPECT_EQ(application->dbfunccode, (std::vector<std::string>{"DELETE FROM paths WHERE itype=2", "SELECT 1"}));
    // Skipped lines are silent, with no message and no beep.
    EXPECT_TRUE(messages().empty());
    EXPECT_EQ(beepCount(), 0);
}

TEST_F(DatabaseFunctionsFileTest, NoReadableFileGivesNoFunctions) {
    // A directory with the file's name exists but cannot be read as a file, so the call must
    // return false.
    fs::create_directory(appFolder().NativePath() + "/dbfuncs.xml");  // a folder of that name
    std::vector<std::string> names, codes;
    EXPECT_FALSE(gfs::readDatabaseFunctions(*appFolder().Child("dbfuncs.xml"), names, codes));
    EXPECT_FALSE(gfs::readDatabaseFunctions(item(dir / "missing.xml"), names, codes));
    // Neither failure adds anything to the output vectors.
    EXPECT_TRUE(names.empty());
    EXPECT_TRUE(codes.empty());
}

TEST_F(DatabaseFunctionsFileTest, TheShippedFunctionsRunOnANewCatalogue) {
    // No file in the application's folder: the copy beside the executable is read.
    ASSERT_FALSE(fs::exists(appFolder().NativePath() + "/dbfuncs.xml"));
    // Asserting that the resolved file exists makes a missing shipped copy fail here rather than
    // as an empty function list.
    const auto file = gfs::databaseFunctionsFile();
    ASSERT_TRUE(file);
    ASSERT_TRUE(file->Exists()) << file->NativePath();
    application->readSQLactions();
    // The loop below indexes names and codes by the same i, so the two vectors must pair one to
    // one.
    ASSERT_GE(application->dbfuncname.size(), 3u);
    ASSERT_EQ(application->dbfuncname.size(), application->dbfunccode.size());

    const auto catalogue = gfs::createNewVtRxDatabase(item(dir / "c.vrx"), false, true);
    ASSERT_TRUE(catalogue);
    SqlDatabase db;
    db.DatabaseFile(*catalogue);
    ASSERT_TRUE(db.Connect());
    // All four rows are on disk 1 except 'orphan', which names disk 7 that has no disks row.
    // '.hidden' differs from 'kept.txt' only in its eighth value (0 against 1), and 'x.tmp' only
    // in its name. The shipped functions together must remove all three.
    ASSERT_TRUE(db.SQLExecute("INSERT INTO disks VALUES (1, 'd', '', 1, '/', '/d/');"
                              "INSERT INTO paths VALUES ('/d/', '.hidden', 0, 1, 10, 0, 0, 0, ' ', ' ');"
                              "INSERT INTO paths VALUES ('/d/', 'kept.txt', 0, 1, 10, 0, 0, 1, ' ', ' ');"
                              "INSERT INTO paths VALUES ('/d/', 'x.tmp', 0, 1, 10, 0, 0, 1, ' ', ' ');"
                              "INSERT INTO paths VALUES ('/d/', 'orphan', 0, 7, 10, 0, 0, 1, ' ', ' ');"));
    // Each function runs in file order. A failure reports its name and the database error, and
    // later functions still run.
    for (std::size_t i = 0; i < application->dbfunccode.size(); ++i)
        EXPECT_TRUE(db.SQLExecute(application->dbfunccode[i])) << application->dbfuncname[i] << ": " << db.ErrorMessage();
    auto rs = db.SQLSelect("SELECT name FROM paths");
    ASSERT_TRUE(rs);
    std::vector<std::string> left;
    for (; !rs->Eof(); rs->MoveNext())
        left.push_back(rs->IdxField(1).StringValue());
    EXPECT_EQ(left, std::vector<std::string>{"kept.txt"});
}

} // namespace
