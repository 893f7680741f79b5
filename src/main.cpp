// Vaultrix: starts the application and enters its event loop.
#include "app/App.h"
#include "app/FileTypes.h"
#include "lister/listerW.h"
#include "dialogs/AboutCredits.h"
#include "dialogs/firstRunW.h"
#include "dialogs/prefsW.h"
#include "mainwindow/frame/mainWind.h"
#include "porter/porterProgrW.h"
#include "sqltools/linecommands.h"
#include "sqltools/smartwin.h"

// Every install call runs before the app object is built, so the file types and each window
// accessor are in place before run enters the event loop. run receives the command line, and its
// result becomes the exit code.
int main(int argc, char** argv) {
    vx::FileTypes::InitFileTypes();
    vx::installMainWindowFactory();
    vx::installListerWindow();
    vx::installDatabaseFunctionsWindow();
    vx::installPorterWindow();
    vx::installPrefsWindow();
    vx::installFirstRunWindow();
    vx::installAboutWindow();
    vx::installSqlMaker();
    vx::app application;
    return application.run(argc, argv);
}
