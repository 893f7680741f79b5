#pragma once
// Data and stand-ins shared by bench_search and bench_browse: the generated catalogue
// (1,000,000 `paths` rows over 20 disks, made once into /tmp with raw SQL; bench_search
// also searches one of 3,000,000 rows in the same layout), an owner
// window with one tab, and a timer for the sqlite3 shell running the same query.
//
// Catalogue layout: disk d (1..20) has root "/vol<d>/" and 50,000 items in 500 folders
// "/vol<d>/f<k>/" of 100 items each (the larger one: 150,000 items in 1,500 folders). Every
// item's name holds "file"; one in a hundred (10,000 in all) also holds "needle".

#include "engines/EngineOwner.h"
#include "engines/tablistbox.h"
#include "platform/Controls.h"
#include "platform/FileItem.h"
#include "platform/SqlDatabase.h"
#include "platform/Window.h"
#include "app/NamedPictures.h"
#include "bench_support.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QStringList>
#include <QTimer>

#include <algorithm>

#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace benchdata {

inline const std::string kCatalogue = "/tmp/vx_bench_engines_1m.vrx";
constexpr int kRows = 1'000'000;
constexpr int kDisks = 20;
// The same layout three times as large (150,000 items a disk): the search of every row.
inline const std::string kCatalogue3M = "/tmp/vx_bench_engines_3m.vrx";
constexpr int kRows3M = 3'000'000;

// Makes the catalogue of `rows` items at `path` once.
inline void ensureCatalogue(const std::string& path = kCatalogue, int rows = kRows) {
    if (std::filesystem::exists(path))
        return;
    std::fprintf(stderr, "making %s ...\n", path.c_str());
    const std::string perDisk = std::to_string(rows / kDisks);
    vx::SqlDatabase db;
    db.setDatabasePath(path);
    if (!db.CreateDatabaseFile())
        throw std::runtime_error("cannot create " + path);
    const std::string sql =
        "CREATE TABLE paths(ppath varchar, name varchar, itype integer, disk integer, size double, dcr double, "
        "dmd double, vis integer, mt varchar, mc varchar);"
        "CREATE TABLE disks(disk integer, dname varchar, dlabel varchar, dtype integer, dd varchar, dpath varchar);"
        "BEGIN;"
        "WITH RECURSIVE d(n) AS (SELECT 1 UNION ALL SELECT n+1 FROM d WHERE n<20) "
        "INSERT INTO disks SELECT n, 'vol'||n, '2026-01-01 vol'||n, 2, '/', '/vol'||n||'/' FROM d;"
        "WITH RECURSIVE i(n) AS (SELECT 0 UNION ALL SELECT n+1 FROM i WHERE n<" + std::to_string(rows - 1) + ") "
        "INSERT INTO paths SELECT "
        "'/vol'||(n/" + perDisk + "+1)||'/f'||((n%" + perDisk + ")/100)||'/', "
        "CASE WHEN n%100=7 THEN 'file'||n||'needle.dat' ELSE 'file'||n||'.dat' END, "
        "0, n/" + perDisk + "+1, n%100000, 3600000000.0+n, 3700000000.0+n, 1, 'TEXT', 'ttxt' FROM i;"
        "COMMIT;";
    if (!db.SQLExecute(sql))
        throw std::runtime_error("cannot fill the catalogue: " + db.ErrorMessage());
    db.Close();
}

// A window with one tab's list, status field, stop button and path menu.
class BenchOwner : public vx::Window, public vx::EngineOwner {
public:
    BenchOwner() {
        setSize(800, 550);
        list = &addControl<vx::tablistbox>("tmpField", vx::Rect{177, 133, 600, 370},
                                           vx::LockLeft | vx::LockTop | vx::LockRight | vx::LockBottom);
        list->setColumnCount(9);
        list->setColumnWidths("150,25,25,100,150,150,60,60,500");
        status = &addControl<vx::EditField>("EditField1", vx::Rect{177, 510, 400, 20});
        stopButton = &addControl<vx::Canvas>("tabstopcanvas", vx::Rect{600, 510, 14, 14});
        pathMenu = &addControl<vx::PopupMenu>("PopupMenu1", vx::Rect{620, 510, 150, 20});
        list->myeditfield = status;
        list->mystopbutt = stopButton;
        list->mypopupmenu = pathMenu;
    }
    vx::tablistbox* list;
    vx::EditField* status;
    vx::Canvas* stopButton;
    vx::PopupMenu* pathMenu;

    bool ownerVisible() const override { return true; }
    vx::PicturePtr caserPicture() const override { return vx::casenosenscopy(); }
    vx::PicturePtr searchModePicture() const override { return vx::searchbasiccopy(); }
    std::string searchFieldText() const override { return "bench"; }
    bool spotlightOption() const override { return false; }
    std::string getParentPath(const std::string& position, vx::tablistbox&) override { return position; }
    void getMothers(vx::tablistbox&) override { pathMenu->addRow("Content of the disk/folder"); }
    void redrawOwner() override { refresh(); }
    bool ownerClosed() const override { return isClosed(); }
};

using benchsupport::LoopGapProbe;

// Seconds the sqlite3 shell takes to run `sql` on `catalogue`, output discarded.
inline double shellSeconds(const std::string& sql, const std::string& pragmas = {},
                           const std::string& catalogue = kCatalogue) {
    QProcess p;
    p.setStandardOutputFile(QProcess::nullDevice());
    QStringList args;
    if (!pragmas.empty())
        args << "-cmd" << QString::fromStdString(pragmas);
    args << QString::fromStdString(catalogue) << QString::fromStdString(sql);
    QElapsedTimer t;
    t.start();
    p.start("sqlite3", args);
    p.waitForFinished(-1);
    return static_cast<double>(t.nsecsElapsed()) / 1e9;
}

} // namespace benchdata
