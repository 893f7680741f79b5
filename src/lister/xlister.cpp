#include "lister/xlister.h"

#include "app/App.h"
#include "lister/listerW.h"
#include "platform/Beep.h"
#include "platform/Controls.h"
#include "platform/Date.h"
#include "platform/Dialogs.h"
#include "platform/Exceptions.h"
#include "store/SharedTexts.h"
#include "store/TextFunctions.h"
#include "store/gfs.h"

#include <algorithm>
#include <array>

namespace vx {

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kBusyLimit = std::chrono::seconds(30);
constexpr int kBusyPauseMs = 20;

bool blank(const std::string& s) { return s.find_first_not_of(' ') == std::string::npos; }

// The first column of a one-row query such as a PRAGMA; "" when it gave nothing.
std::string firstValue(SqlDatabase& db, const std::string& sql) {
    auto rs = db.SQLSelect(sql);
    if (!rs || rs->Eof())
        return {};
    std::string v = rs->IdxField(1).StringValue();
    rs->Close();
    return v;
}

} // namespace

bool xlister::windowOpen() const { return window_ && !window_->isClosed(); }

// ---- run ----------------------------------------------------------------------------

void xlister::Event_Run() {
    window_ = mother.lock();
    struct Release {
        std::shared_ptr<listerW>& held;
        ~Release() { held.reset(); }
    } release{window_};

    App().dbaction = true;
    totalita = 0;
    // stoper and stoperText are reset by the window before Run.
    addons = window_ && std::any_of(window_->activeAddOptions.begin(), window_->activeAddOptions.end(),
                                    [](bool on) { return on; });
    busySince_.reset();
    recordShape_ = ~0u;
    wal_ = false;
    journalOutcome.clear();

    openDBw();
    endListing();
    if (window_)
        window_->threadEnded();
}

void xlister::Failed(std::exception_ptr /*error*/) {
    // Nothing may leave the window waiting for a thread that is gone.
    try {
        fail("0_?");
        endListing();
    } catch (...) {
    }
    if (window_) {
        window_->listing = false;
        window_->threadEnded();
    }
    App().dbaction = false;
    window_.reset();
}

void xlister::fail(const std::string& code) {
    if (stoperText.empty()) {
        stoperText = " - error while listing [code:" + code + "]";
        Beep();
    }
    stoper = true;
}

// ---- target ------------------------------------------------------------------------------

bool xlister::openDBw() {
    App().dbaction = true;
    try {
        if (!afi)
            throw NilObjectException("afi");
        diskNameChecker(*afi);
        if (!wdb)
            throw NilObjectException("wdb");
        dtbs = std::make_unique<SqlDatabase>();
        dtbs->DatabaseFile(*wdb);
        if (!dtbs->Connect()) {
            fail("0_?");
            return false;
        }
        // Commits at every switch would cost a full rollback-journal sync each; the
        // write-ahead log makes them cheap and keeps them durable.
        wal_ = useWriteAheadLog && firstValue(*dtbs, "PRAGMA journal_mode=WAL") == "wal";
        if (wal_)
            dtbs->SQLExecute("PRAGMA synchronous=FULL");
        journalOutcome = wal_ ? "wal" : "rollback";
    } catch (...) {
        MsgBox("openDBw");
        fail("0_?");
        return false;
    }
    diskIntroducer();
    return true;
}

void xlister::closeDBw() {
    if (!dtbs)
        return;
    try {
        if (dtbs->isConnected()) {
            if (dtbs->inTransaction())
                commitNow(true);
            if (wal_) {
                // Back to the usual form of a catalogue (this also checkpoints the log);
                // refused while another connection has the file open.
                if (firstValue(*dtbs, "PRAGMA journal_mode=DELETE") != "delete")
                    journalOutcome = "wal-kept";
            }
            dtbs->Close();
        }
    } catch (...) {
        Beep();
        MsgBox("closeDBw");
    }
    dtbs.reset();
}

void xlister::diskNameChecker(const FileItem& item) {
    const std::string fsName = item.Name();
    diskname = lossyUtf8(fsName);
    diskPath = lossyUtf8(item.AbsolutePath());
    if (blank(disklabel))
        disklabel = Date().SQLDate() + " " + diskname;
    disktype = 1;
    const int volumes = VolumeCount();
    for (int i = 0; i < volumes; ++i) {
        const auto v = Volume(i);
        if (v && v->Name() == fsName) {
            disktype = 2;
            break;
        }
        CooperativeYield();
    }
}

// ---- disk row, walk --------------------------------------------------------------------------

void xlister::diskIntroducer() {
    try {
        auto rs = dtbs->SQLSelect("SELECT MAX(disk) FROM disks");
        if (!rs) {
            // Without a number no row may be written: another listing's number could be reused.
            fail("0_?");
            return;
        }
        diskno = static_cast<std::int32_t>(rs->IdxField(1).IntegerValue()) + 1;
        rs->Close();
        rs.reset();

        DatabaseRecord disk;
        disk.IntegerColumn("disk", diskno);
        disk.Column("dname", diskname);
        disk.Column("dlabel", disklabel);
        disk.IntegerColumn("dtype", disktype);
        disk.Column("dd", App().platformDivider);
        disk.Column("dpath", diskPath);
        if (!insertWithRetry("disks", disk) || !commitNow(true)) {
            fail("0_?");
            return;
        }

        if (afi->Directory() && !afi->VirtualMountPoint()) {
            const std::string ppath = gfs::killBadChars(lossyUtf8(afi->AbsolutePath()));
            const int n = afi->Count();
            for (int i = 1; i <= n; ++i) {
                if (stoper)
                    break;
                if (auto item = afi->TrueItem(i))
                    Lrobot(*item, ppath, 1);
                step();
            }
        }
    } catch (...) {
        MsgBox("diskIntroducer");
        fail("0_?");
    }
}

void xlister::Lrobot(const FileItem& item, const std::string& ppath, int depth) {
    if (!dtbs || !wdb)
        return;
    try {
        // An entry that went away after its folder was read is not there to list.
        if (!item.Exists())
            return;
        ++totalita;
        xxitype = item.Alias() ? 2 : item.Directory() ? 1 : 0;
        // Names that are not valid UTF-8 are stored in their display form; with "/" as
        // the only divider the display name and the file-system name then agree.
        xxname = gfs::killBadChars(item.DisplayName());
        if (addons) {
            xxsize = xxDcr = xxDmd = 0;
            xxmT.clear();
            xxmC.clear();
            xxvis = 0;
            const auto& o = window_->activeAddOptions;
            if (o[0] && xxitype != 1)
                xxsize = static_cast<double>(item.ResourceForkLength() + item.Length());
            if (o[1])
                if (const auto d = item.CreationDate())
                    xxDcr = d->TotalSeconds();
            if (o[2])
                if (const auto d = item.ModificationDate())
                    xxDmd = d->TotalSeconds();
            if (o[3] && item.Visible())
                xxvis = 1;
            if (o[4]) {
                xxmT = gfs::killBadChars(item.MacType());
                if (blank(xxmT))
                    xxmT = " ";
            }
            if (o[5]) {
                xxmC = gfs::killBadChars(item.MacCreator());
                if (blank(xxmC))
                    xxmC = " ";
            }
            writer(ppath, xxname, xxitype, xxsize, xxDcr, xxDmd, xxvis, xxmT, xxmC);
        } else {
            writer(ppath, xxname, xxitype, 0, 0, 0, 0, std::string(), std::string());
        }

        if (xxitype == 1 && !stoper && !item.VirtualMountPoint()) {
            const int n = item.Count();
            if (n > 0) {
                if (depth >= kMaxDepth)
                    throw StackOverflowException();
                const std::string childPath = ppath + xxname + "/";
                for (int i = 1; i <= n; ++i) {
                    if (stoper)
                        break;
                    if (auto child = item.TrueItem(i))
                        Lrobot(*child, childPath, depth + 1);
                    step();
                }
            }
        }
    } catch (const NilObjectException&) {
        fail("1_nil");
    } catch (const StackOverflowException&) {
        fail("2_overflow");
    } catch (const std::out_of_range&) {
        fail("3_outofbouds");
    } catch (...) {
        fail("0_?");
    }
}

void xlister::writer(const std::string& ppath, const std::string& name, std::int32_t itype, double size, double dcr,
                     double dmd, std::int32_t vis, const std::string& mt, const std::string& mc) {
    std::array<bool, 6> o{};
    if (window_)
        o = window_->activeAddOptions;
    unsigned shape = 0;
    for (std::size_t k = 0; k < o.size(); ++k)
        shape |= o[k] ? 1u << k : 0u;
    if (shape != recordShape_) {
        record_.clear();
        recordShape_ = shape;
    }
    record_.Column("ppath", ppath);
    record_.Column("name", name);
    record_.IntegerColumn("itype", itype);
    if (o[0])
        record_.DoubleColumn("size", size);
    if (o[1])
        record_.DoubleColumn("dcr", dcr);
    if (o[2])
        record_.DoubleColumn("dmd", dmd);
    if (o[3])
        record_.IntegerColumn("vis", vis);
    if (o[4])
        record_.Column("mt", mt);
    if (o[5])
        record_.Column("mc", mc);
    record_.IntegerColumn("disk", diskno);
    if (!insertWithRetry("paths", record_))
        fail("0_?");
}

// ---- commits and switches ---------------------------------------------------------------------

void xlister::step() {
    if (yieldDue()) {
        commitNow(false);
        showProgress();
    }
    CooperativeYield();
}

bool xlister::busyTooLong() {
    const auto now = Clock::now();
    if (!busySince_)
        busySince_ = now;
    return now - *busySince_ > kBusyLimit;
}

bool xlister::commitNow(bool final) {
    if (!dtbs || !dtbs->isConnected())
        return false;
    for (;;) {
        if (!dtbs->inTransaction() || dtbs->Commit()) {
            busySince_.reset();
            return true;
        }
        if (!dtbs->busy() || busyTooLong()) {
            fail("0_?");
            return false;
        }
        // Busy: the rows stay in the open transaction. Mid-walk the commit is tried
        // again at the next switch; at the end the thread waits for it.
        if (!final)
            return true;
        Sleep(kBusyPauseMs);
    }
}

bool xlister::insertWithRetry(const std::string& table, const DatabaseRecord& record) {
    std::optional<Clock::time_point> since;
    for (;;) {
        if (dtbs->BeginTransaction() && dtbs->InsertRecord(table, record))
            return true;
        if (!dtbs->busy())
            return false;
        const auto now = Clock::now();
        if (!since)
            since = now;
        if (now - *since > kBusyLimit)
            return false;
        // Another writer holds the catalogue: end our own transaction if we can (it
        // holds no rows of ours, or those rows get stored) and try again shortly.
        commitNow(false);
        showProgress();
        Sleep(kBusyPauseMs);
    }
}

void xlister::showProgress() {
    // Written just before each switch to the event loop, the only moments at which
    // the window can show them.
    if (stoper || !windowOpen())
        return;
    window_->Lprogress().setValue(totalita);
    window_->progresMeter().setText(listerW::progressText(totalita, gfs::state().ftotal));
}

// ---- end ------------------------------------------------------------------------------------------

void xlister::endListing() {
    closeDBw();
    auto& s = gfs::state();
    if (!windowOpen()) {
        App().dbaction = false;
        s.ftotal = 0;
        return;
    }
    listerW& w = *window_;
    try {
        w.Lprogress().setVisible(false);
        std::string ending;
        if (!stoperText.empty())
            ending = stoperText;
        else if (stoper)
            ending = " - " + gfs::txt_usercanceled();
        else
            ending = " " + gfs::txt_noproblem();
        w.progresMeter().setText(listerW::finalText(totalita, ending));
        w.listing = false;
        App().dbaction = false;
        s.ftotal = 0;
        if (stoper) {
            gfs::clearDroppedItems();
            w.ButCloseIsNext = false;
            w.PushButton_cancel().setCaption(gfs::buttcap_cancel());
        } else {
            // The element listed is the one that was last when its count began; items
            // queued since then stay.
            auto& q = s.droppedItems;
            std::size_t at = w.droppedIndex();
            if (at == 0 || at >= q.size() || q[at] != w.droppedItem) {
                at = 0;
                for (std::size_t k = q.size(); k-- > 1;)
                    if (q[k] == w.droppedItem) {
                        at = k;
                        break;
                    }
            }
            if (at > 0)
                q.erase(q.begin() + static_cast<std::ptrdiff_t>(at));
            if (q.size() > 1) {
                w.ButCloseIsNext = true;
                w.progresMeter().setVisible(false);
                w.PushButton_cancel().setCaption(gfs::butt_next());
            } else {
                w.ButCloseIsNext = false;
                w.PushButton_cancel().setCaption(gfs::butt_close());
            }
        }
        w.Timer1.setMode(Timer::Mode::Single);
    } catch (...) {
        Beep();
        MsgBox("diskIntroducer");
        w.listing = false;
        App().dbaction = false;
    }
}

} // namespace vx
