// Every test program starts here: a Qt application on the offscreen platform (unless
// the caller chose one) and a private per-user data folder, so no test touches the
// real preferences. The offscreen screen is given a desktop's size: its own 800 by 600
// is smaller than the main window with its frame, which would be made smaller to fit.
// What the toolkit's model tester finds fails the test that runs (checkListModel).
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cstring>
#include <optional>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // A death test's child is this program started again, and it ends by aborting, so a
    // folder of its own would never be removed: it keeps its parent's, which it inherits
    // in XDG_DATA_HOME.
    bool deathTestChild = false;
    for (int i = 1; i < argc; ++i)
        deathTestChild = deathTestChild || std::strncmp(argv[i], "--gtest_internal_run_death_test", 31) == 0;
    std::optional<QTemporaryDir> dataHome;
    if (!deathTestChild) {
        dataHome.emplace();
        qputenv("XDG_DATA_HOME", dataHome->path().toUtf8());
        if (qgetenv("QT_QPA_PLATFORM") == "offscreen") {
            const QString config = dataHome->filePath(QStringLiteral("offscreen.json"));
            QFile file(config);
            if (file.open(QIODevice::WriteOnly)) {
                file.write(R"({"screens": [{"name": "desktop", "x": 0, "y": 0, "width": 1280, "height": 1024,
                               "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
                file.close();
                qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config).toUtf8());
            }
        }
    }
    ::testing::InitGoogleTest(&argc, argv);
    vxtest::failTestsOnModelFaults();
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
