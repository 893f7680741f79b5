#include "porter/Xporter.h"

#include "app/App.h"
#include "platform/Beep.h"
#include "platform/Controls.h"
#include "platform/Dialogs.h"
#include "platform/Failure.h"
#include "platform/Format.h"
#include "platform/Localized.h"
#include "porter/InterchangeFile.h"
#include "porter/porterProgrW.h"
#include "store/CatalogueFile.h"
#include "store/SharedTexts.h"
#include "store/TextFunctions.h"

namespace vx {

namespace {

// A total counted as a double holding a whole number, shown in decimal digits.
std::string totalText(double total) { return formatNumber(total, "0"); }

// The display name of a stored name: the part before "::/::".
std::string_view displayPart(std::string_view storedName) {
    return storedName.substr(0, storedName.find("::/::"));
}

} // namespace

std::string Xporter::txt_recordsexported() { return localized("Xporter.txt_recordsexported", "records exported"); }
std::string Xporter::txt_recordexported() { return localized("Xporter.txt_recordexported", "record exported"); }
std::string Xporter::txt_cannotwrite() { return localized("Xporter.txt_cannotwrite", "The file couldn't be written"); }
std::string Xporter::txt_linebreaks() {
    return localized("Xporter.txt_linebreaks", "XXXNUMBERXXX values held line breaks, which the file leaves out");
}
std::string Xporter::txt_linebreaks1() {
    return localized("Xporter.txt_linebreaks1", "1 value held line breaks, which the file leaves out");
}

std::string Xporter::lineBreaksText(std::int64_t values) {
    return gfs::replaceAll(gfs::countForm(static_cast<double>(values), txt_linebreaks1(), txt_linebreaks()),
                           "XXXNUMBERXXX", std::to_string(values));
}

std::string Xporter::progressText(std::int64_t done, double total) {
    return std::to_string(done) + " " + gfs::countForm(static_cast<double>(done), gfs::txt_record(), gfs::txt_records()) +
           " " + gfs::txt_z_xofy() + " " + totalText(total);
}

std::string Xporter::finishText(double total) {
    return gfs::txt_finished() + " - " + totalText(total) + " " +
           gfs::countForm(total, txt_recordexported(), txt_recordsexported());
}

std::shared_ptr<class porterProgrW> Xporter::window() const {
    auto w = mother.lock();
    return w && !w->isClosed() ? w : nullptr;
}

// ---- run -------------------------------------------------------------------------------

void Xporter::Event_Run() {
    // stopper is reset by the window before Run: a stop asked for before the first turn
    // still stops the export.
    busy_ = App().dbaction.hold();
    const BusyFlag::ReleaseAtExit letGo(busy_);
    rowCount = 0;
    lineBreakValues = 0;
    completed = false;
    failed_ = false;
    run();
    end();
}

void Xporter::Failed(std::exception_ptr /*error*/) {
    try {
        fail("Xporter.run");
    } catch (...) {
        logFailure("Xporter::Failed");
    }
    end();
}

void Xporter::run() {
    if (!outputFile || !piXdatabase)
        return fail(porterProgrW::txt_dberror());
    const auto folder = outputFile->Parent();
    if (!folder || !folder->Exists())
        return fail(txt_cannotwrite() + "\r" + outputFile->DisplayPath());
    if (gfs::folderLocked(*outputFile))
        return fail(gfs::msg_destlocked());
    // Connected before the file is made: a catalogue that cannot be read leaves no
    // empty file behind.
    xpdb = std::make_unique<SqlDatabase>();
    xpdb->DatabaseFile(*piXdatabase);
    // The whole-table queries of a large catalogue take a while before their first row:
    // the windows and other threads keep their turns meanwhile, and a stop ends them.
    xpdb->yieldDuringStatements([this] { return stopper; });
    if (!xpdb->Connect())
        return readFailed();
    // A catalogue without a column the file carries would give every line an empty
    // value there: it is refused, in the database's words, before the file is made.
    std::optional<std::string> lacked = gfs::lackedColumns(*xpdb, "paths", gfs::kFixedPathsColumns);
    if (!lacked && toXML)
        lacked = gfs::lackedColumns(*xpdb, "disks", porter::kDiskAttributes);
    if (lacked)
        return fail(databaseSaid(*lacked));
    // The destination is replaced only by a complete file: a stop, a failure or a kill
    // on the way leaves the file it held.
    xtOutRiver = outputFile->CreateReplacingTextFile();
    if (!xtOutRiver)
        return fail(txt_cannotwrite() + "\r" + outputFile->DisplayPath());

    if (toXML) {
        write(porter::headText());
        writeDisks();
        if (failed_)
            return;
        write(porter::disksEndText());
    }
    writePaths();
    if (failed_)
        return;
    xpdb->Close();
    if (stopper) {
        xtOutRiver.reset();  // the part written goes, the destination stays as it was
        return;
    }
    if (toXML)
        write(porter::tailText());
    if (failed_)
        return;  // the stream is gone, the failure told
    const bool written = xtOutRiver->CloseReplacing();
    xtOutRiver.reset();
    if (!written)
        return fail(txt_cannotwrite() + "\r" + outputFile->DisplayPath());
    if (lineBreakValues > 0) {
        Beep();
        MsgBox(lineBreaksText(lineBreakValues));
    }
    completed = true;
    if (auto w = window()) {
        w->porterText().setText(finishText(sumNo));
        w->finished = true;
    }
}

bool Xporter::stoppedStatement() const { return stopper && xpdb->interrupted(); }

void Xporter::write(std::string_view text) {
    if (failed_ || !xtOutRiver)
        return;
    xtOutRiver->Write(text);
    if (xtOutRiver->error())
        fail(txt_cannotwrite() + "\r" + outputFile->DisplayPath());
}

std::string Xporter::databaseSaid(const std::string& message) const {
    return porterProgrW::txt_dberror() + "\r" + piXdatabase->Name() + ": " + message;
}

void Xporter::readFailed() { fail(databaseSaid(xpdb->ErrorMessage())); }

void Xporter::writeDisks() {
    // Each column asked for by name: one the table lacks is the database's error.
    std::string sql = "SELECT ";
    for (std::size_t k = 0; k < porter::kDiskAttributes.size(); ++k)
        sql += (k ? ", " : "") + std::string(porter::kDiskAttributes[k]);
    auto rs = xpdb->SQLSelect(sql + " FROM disks");
    if (!rs)
        return stoppedStatement() ? void() : readFailed();
    std::array<DatabaseField*, 5> columns{};
    for (std::size_t k = 0; k < columns.size(); ++k)
        columns[k] = &rs->IdxField(static_cast<int>(k) + 1);
    std::array<std::string, 5> values;
    while (!rs->Eof()) {
        for (std::size_t k = 0; k < values.size(); ++k) {
            values[k].clear();
            lineBreakValues += porter::appendValue(values[k], columns[k]->StringValue());
        }
        line_.clear();
        porter::appendDiskElement(line_, values);
        write(line_);
        if (failed_)
            return;
        rs->MoveNext();
        if (xpdb->Error())
            return stoppedStatement() ? void() : readFailed();
        CooperativeYield();
        if (stopper)
            break;
    }
}

void Xporter::writePaths() {
    auto rs = xpdb->SQLSelect("SELECT * FROM paths");
    if (!rs)
        return stoppedStatement() ? void() : readFailed();
    auto w = window();
    if (w) {
        w->exPorterProgBar().setVisible(true);
        w->exPorterProgBar().setMaximum(static_cast<int>(sumNo));
    }
    std::array<DatabaseField*, 10> columns{};
    for (std::size_t k = 0; k < columns.size(); ++k)
        columns[k] = rs->FindField(std::string(porter::kRecordAttributes[k]));
    rowCount = 0;
    while (!rs->Eof()) {
        fillRecord(columns);
        toXML ? XMLwriter() : TXTwriter();
        if (failed_)
            return;
        ++rowCount;
        rs->MoveNext();
        if (xpdb->Error())
            return stoppedStatement() ? void() : readFailed();
        if (yieldDue())
            showProgress();
        CooperativeYield();
        if (stopper)
            break;
    }
    showProgress();
}

void Xporter::fillRecord(const std::array<DatabaseField*, 10>& columns) {
    for (std::size_t k = 0; k < columns.size(); ++k) {
        std::string& v = recField[k];
        v.clear();
        const DatabaseField* f = columns[k];
        if (!f)
            continue;  // the catalogue lacks the column
        if (k >= 4 && k <= 6) {
            porter::appendWholeNumber(v, f->DoubleValue());
        } else if (toXML) {
            lineBreakValues += porter::appendValue(v, f->StringValue());
        } else if (k == 1) {
            lineBreakValues += porter::appendWithoutLineBreaks(v, displayPart(f->StringValue()));
        } else {
            lineBreakValues += porter::appendWithoutLineBreaks(v, f->StringValue());
        }
    }
}

void Xporter::XMLwriter() {
    line_.clear();
    porter::appendRecordElement(line_, recField);
    write(line_);
}

void Xporter::TXTwriter() {
    line_.clear();
    for (std::size_t k = 0; k < recField.size(); ++k) {
        if (k)
            line_ += '\t';
        line_ += recField[k];
    }
    line_ += porter::kLineEnd;
    write(line_);
}

void Xporter::showProgress() {
    if (stopper)
        return;
    if (auto w = window()) {
        w->exPorterProgBar().setValue(rowCount);
        w->porterText().setText(progressText(rowCount, sumNo));
    }
}

// ---- end ----------------------------------------------------------------------------------

void Xporter::fail(const std::string& message) {
    if (failed_)
        return;
    failed_ = true;
    if (xpdb)
        xpdb->Close();
    if (xtOutRiver)
        xtOutRiver->Close();
    xtOutRiver.reset();
    Beep();
    MsgBox(message);
}

void Xporter::end() {
    if (xpdb)
        xpdb->Close();
    xpdb.reset();
    xtOutRiver.reset();
    busy_.release();
    if (auto w = window()) {
        w->exPorterProgBar().setVisible(false);
        // After a stop or a failure the window goes; after a finished export it waits
        // for OK.
        w->threadEnded(stopper || failed_);
    }
}

} // namespace vx
