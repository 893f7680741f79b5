/*
 * Helpers for the tests: a scratch folder, guards that change how the file system behaves for a
 * test (locked files, a full disk, root obeying permission bits), file reading and writing, turns
 * of the event loop, the application's start and stop, and checks of what assistive technologies
 * hear from a window. Each guard records what it changes and puts it back in its destructor, with
 * error_code overloads or ignored exit codes so that no destructor throws. startApplication and
 * stopApplication are meant as a pair around a test, and failTestsOnModelFaults must be installed
 * before checkListModel's testers report anything.
 */
#include "support/TestSupport.h"
#include "support/ThreadSupport.h"

#include "app/App.h"
#include "platform/Beep.h"
#include "platform/Control_p.h"
#include "platform/Controls.h"
#include "platform/Dialogs.h"
#include "platform/ListBox.h"
#include "platform/TabStrip.h"
#include "platform/Thread.h"
#include "platform/Timer.h"
#include "platform/Window.h"
#include "store/CatalogueFile.h"
#include "store/gfs.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QCoreApplication>
#include <QElapsedTimer>

#include <chrono>
#include <optional>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <cctype>
#include <cstdlib>
#include <unistd.h>
#include <linux/capability.h>
#include <sys/syscall.h>

namespace vxtest {

TempDir::TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "vxtest-XXXXXX").string();
    // mkdtemp replaces the six X's inside tmpl's own buffer and creates the folder, readable only
    // by its owner; a failure throws, so no TempDir ever has an empty path.
    if (!mkdtemp(tmpl.data()))
        throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
}

TempDir::~TempDir() {
    std::error_code ec;
    // Tests may leave folders without permissions behind; give them back first.
    for (auto it = std::filesystem::recursive_directory_iterator(
             path_, std::filesystem::directory_options::skip_permission_denied, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        // Only real folders are opened up, since is_directory follows a link and could otherwise
        // change a folder outside the temporary one; owner rights let remove_all list and delete
        // what they hold.
        if (it->is_directory(ec) && !it->is_symlink(ec))
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ec);
    }
    // The top folder is not among the iterator's entries, so its rights are restored separately.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
}

std::string TempDir::str(bool asFolder) const {
    std::string s = path_.string();
    // For example "/tmp/vxtest-ab12cd" becomes "/tmp/vxtest-ab12cd/", a path already ending in "/"
    // is kept, and an empty one becomes "/".
    if (asFolder && (s.empty() || s.back() != '/'))
        s += '/';
    return s;
}

namespace {
bool chattr(const std::filesystem::path& path, const char* flag) {
    const std::string command = std::string("chattr ") + flag + " '" + path.string() + "' 2>/dev/null";
    // True only when the command exits with status 0; its error output is discarded, so an
    // unsupported file system just gives false.
    return std::system(command.c_str()) == 0;
}
} // namespace

WriteProtect::WriteProtect(std::filesystem::path path)
    : path_(std::move(path)), perms_(std::filesystem::status(path_).permissions()) {
    if (chattr(path_, "+i")) {
        ok_ = true;
        return;
    }
    // When the immutable attribute fails and we are root, permission bits would not stop writes,
    // so ok_ stays false.
    if (::geteuid() == 0)
        return;  // root writes whatever the permission bits say
    using std::filesystem::perms;
    const bool folder = std::filesystem::is_directory(path_);
    // Replaces every bit: the owner keeps reading (and, for a folder, entering it to list it), and
    // all write rights go.
    std::filesystem::permissions(path_, folder ? perms::owner_read | perms::owner_exec : perms::owner_read);
    ok_ = true;
}

WriteProtect::~WriteProtect() {
    // Both undo steps run whichever one took effect.
    chattr(path_, "-i");
    std::error_code ec;
    std::filesystem::permissions(path_, perms_, ec);
}

FullFileSystem::FullFileSystem(std::filesystem::path folder) : folder_(std::move(folder)) {
    // The mount point must exist before tmpfs can be mounted on it.
    std::filesystem::create_directories(folder_);
    const std::string mount = "mount -t tmpfs -o size=64k tmpfs '" + folder_.string() + "' 2>/dev/null";
    if (std::system(mount.c_str()) != 0)
        return;
    // ok_ is set before filling so the destructor unmounts even when filling stops early.
    ok_ = true;
    std::ofstream filler(folder_ / ".filler", std::ios::binary);
    const std::string block(4096, 'f');
    // Each 4096-byte block is flushed at once, so the loop ends at the first block the 64k file
    // system can no longer take.
    while (filler.write(block.data(), static_cast<std::streamsize>(block.size())) && filler.flush()) {
    }
}

FullFileSystem::~FullFileSystem() {
    if (ok_)
        std::system(("umount -l '" + folder_.string() + "'").c_str());
}

namespace {
// Both capability numbers are below 32, so they live in data[0], the first 32 capabilities.
constexpr unsigned kOverrides = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);

bool setOverrides(bool on) {
    // Version 3 of the interface describes 64 capabilities in two data structs; pid 0 means the
    // calling thread.
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    if (::syscall(SYS_capget, &header, data) != 0)
        return false;
    // Switching on only adds back what is still permitted; switching off clears both override bits
    // and keeps the others.
    data[0].effective = on ? data[0].effective | (data[0].permitted & kOverrides) : data[0].effective & ~kOverrides;
    return ::syscall(SYS_capset, &header, data) == 0;
}
} // namespace

ObeyPermissionBits::ObeyPermissionBits() {
    // Outside root the permission bits already apply, so nothing is changed and nothing needs
    // undoing.
    if (::geteuid() != 0) {
        ok_ = true;
        return;
    }
    // dropped_ records that the destructor must switch the overrides back on.
    dropped_ = ok_ = setOverrides(false);
}

ObeyPermissionBits::~ObeyPermissionBits() {
    if (dropped_)
        setOverrides(true);
}

void writeFile(const std::filesystem::path& file, const std::string& text) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
    // The stream state is checked after writing, so both a failed open and a failed write throw,
    // naming the file.
    if (!out)
        throw std::runtime_error("cannot write " + file.string());
}

std::string readFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream ss;
    // A file that cannot be opened gives an empty string rather than an error.
    ss << in.rdbuf();
    return ss.str();
}

// Handles queued events for at most 20 ms, then returns.
void processEvents() { QCoreApplication::processEvents(QEventLoop::AllEvents, 20); }

bool waitFor(const std::function<bool()>& done, int seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    vx::Timer tick;  // keeps events coming so that the deadline is seen
    tick.setPeriod(5);
    tick.Action = [] {};
    tick.setMode(vx::Timer::Mode::Multiple);
    bool ok = false;
    // ok keeps the last answer of done, so a wait that ends at the deadline returns false; with
    // the default 60 seconds, done is asked again at least every 5 ms until then.
    vx::waitUntil([&] {
        ok = done();
        return ok || std::chrono::steady_clock::now() > deadline;
    });
    return ok;
}

std::vector<std::string> messageTexts() {
    std::vector<std::string> out;
    for (const auto& s : vx::DialogScript::shown())
        if (s.kind == vx::DialogScript::Kind::Message)
            out.push_back(s.text);
    return out;
}

std::unique_ptr<vx::app> startApplication() {
    // The store's state is reset before the application exists and the dialog script starts after
    // it, the reverse of stopApplication.
    vx::gfs::resetState();
    auto application = std::make_unique<vx::app>();
    application->platformDivider = "/";
    application->addOptions.assign(6, true);
    vx::DialogScript::start();
    vx::resetBeepCount();
    return application;
}

void stopApplication(std::unique_ptr<vx::app>& application) {
    vx::DialogScript::stop();
    application.reset();
    vx::gfs::resetState();
}

vx::FileItem newCatalogue(const std::filesystem::path& file, bool allColumns) {
    auto& options = vx::App().addOptions;
    // Without all columns, every one of the six options is off while the catalogue is made;
    // afterwards all six are on again, the state startApplication sets.
    if (!allColumns)
        options.assign(6, false);
    auto made = vx::gfs::createNewVtRxDatabase(vx::FileItem::forPath(file.string()), false, allColumns);
    options.assign(6, true);
    EXPECT_TRUE(made.has_value());
    return *made;
}

bool drainThreads() {
    QElapsedTimer timer;
    timer.start();
    // Each turn handles events for up to 20 ms, and the loop gives up after 10000 ms.
    while (vx::liveThreadCount() > 0 && timer.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return vx::liveThreadCount() == 0;
}

vx::Rect contentOnScreen(const vx::Window& w) {
    const QRect r = vx::detail::frameWidget(w)->geometry();
    // A widget's geometry excludes the frame the window manager draws, which is why the frame
    // widget's rectangle is the content's place.
    return {r.x(), r.y(), r.width(), r.height()};
}

std::vector<std::string> tabRound(vx::Window& w, vx::Control& start) {
    QApplication::setActiveWindow(vx::detail::frameWidget(w));
    start.setFocus();
    std::vector<std::string> names;
    // At most 100 presses, so a focus chain that never returns to start still ends.
    for (int step = 0; step < 100; ++step) {
        const vx::Control* at = nullptr;
        for (const vx::Control* c : w.controls())
            if (c->hasFocus())
                at = c;
        if (step > 0 && at == &start)
            break;
        // A control named "ok" with no index is listed as "ok", the third of a set "choice" as
        // "choice(2)", and focus outside the window's controls as "?".
        names.push_back(!at ? "?" : at->index() < 0 ? at->name() : at->name() + "(" + std::to_string(at->index()) + ")");
        QWidget* focused = QApplication::focusWidget();
        if (!focused)
            break;
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier, "\t");
        // Press and release go straight to the focused widget, as a key from the user would.
        QApplication::sendEvent(focused, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Tab, Qt::NoModifier, "\t");
        QApplication::sendEvent(focused, &release);
    }
    return names;
}

std::vector<std::string> unnamedControls(const vx::Window& w) {
    using namespace vx;
    // Keeps letters and digits in lower case, so "Save As..." and "saveAs" both become "saveas".
    const auto letters = [](const std::string& s) {
        std::string out;
        for (char ch : s)
            if (std::isalnum(static_cast<unsigned char>(ch)))
                out += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        return out;
    };
    // The role each kind must be announced with.
    const auto expectedRole = [](Control* c) -> std::optional<QAccessible::Role> {
        // The first matching kind wins, so a picture that acts as a button is a Button even when
        // the mouse also clicks it.
        if (dynamic_cast<PushButton*>(c))
            return QAccessible::Button;
        if (auto* canvas = dynamic_cast<Canvas*>(c); canvas && canvas->isButton())
            return QAccessible::Button;
        if (auto* canvas = dynamic_cast<Canvas*>(c); canvas && canvas->MouseDown)
            return QAccessible::Graphic;  // a picture the mouse clicks, which Tab passes
        if (dynamic_cast<EditField*>(c))
            return QAccessible::EditableText;
        if (dynamic_cast<PopupMenu*>(c))
            return QAccessible::ComboBox;
        if (dynamic_cast<CheckBox*>(c))
            return QAccessible::CheckBox;
        if (dynamic_cast<RadioButton*>(c))
            return QAccessible::RadioButton;
        if (dynamic_cast<ListBox*>(c))
            return QAccessible::Table;
        if (dynamic_cast<TabStrip*>(c))
            return QAccessible::PageTabList;
        if (dynamic_cast<ProgressBar*>(c))
            return QAccessible::ProgressBar;
        return std::nullopt;
    };
    std::vector<std::string> out;
    for (Control* c : w.controls()) {
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(detail::widgetOf(*c));
        // Decorations are heard as such or not at all: a separator in its role, a shown
        // picture that takes no click and has no name left out of what is shown.
        if (dynamic_cast<Separator*>(c) || dynamic_cast<Canvas*>(c)) {
            // A missing interface is reported with role -1.
            if (dynamic_cast<Separator*>(c) && (!a || a->role() != QAccessible::Separator))
                out.push_back(c->name() + ": (separator, role " + std::to_string(a ? int(a->role()) : -1) + ")");
            else if (dynamic_cast<Canvas*>(c) && !c->MouseDown && a && !a->state().invisible &&
                     a->text(QAccessible::Name).isEmpty())
                out.push_back(c->name() + ": (unnamed picture shown)");
        }
        // A picture the mouse clicks is pressed by assistive technologies as it is clicked.
        if (dynamic_cast<Canvas*>(c) && c->MouseDown &&
            (!a || !a->actionInterface() ||
             !a->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction())))
            out.push_back(c->name() + ": (clicked, but no press action)");
        // Only a button is called one.
        if (a && a->role() != QAccessible::Button && a->text(QAccessible::Name).contains("button", Qt::CaseInsensitive))
            out.push_back(c->name() + ": " + a->text(QAccessible::Name).toStdString() + " (no button)");
        // A framed panel is heard by what it frames.
        if (dynamic_cast<Placard*>(c) && (!a || a->text(QAccessible::Name).isEmpty()))
            out.push_back(c->name() + ": (unnamed panel)");
        const auto role = expectedRole(c);
        // Static texts and other containers end here, after the decoration checks above.
        if (!role)
            continue;
        // What the accessibility bridge reads: the interface's name and role.
        QAccessibleInterface* heardAs = QAccessible::queryAccessibleInterface(detail::widgetOf(*c));
        const std::string heard = heardAs ? heardAs->text(QAccessible::Name).toStdString() : std::string();
        std::string entry = c->name() + ": " + heard;
        // A wrong role is always listed; with the right role, the control passes only when its
        // heard name is not empty, differs letter for letter from the internal name and equals its
        // accessibleName, so "saveBtn" heard as "Save" passes while "save btn" or "" is listed.
        if (!heardAs || heardAs->role() != *role)
            entry += " (role " + std::to_string(heardAs ? int(heardAs->role()) : -1) + ", not " +
                     std::to_string(int(*role)) + ")";
        else if (!heard.empty() && letters(heard) != letters(c->name()) && heard == c->accessibleName())
            continue;
        out.push_back(entry);
    }
    return out;
}

std::vector<std::string> heardFocused(const vx::Window& w) {
    std::vector<std::string> out;
    const std::function<void(QAccessibleInterface*)> walk = [&](QAccessibleInterface* a) {
        // An invalid interface is skipped together with its children.
        if (!a || !a->isValid())
            return;
        if (a->state().focused) {
            static const std::map<QAccessible::Role, std::string> roles = {
                {QAccessible::EditableText, "text"}, {QAccessible::Button, "button"},
                {QAccessible::PageTab, "tab"}, {QAccessible::PageTabList, "tabs"},
                {QAccessible::Cell, "cell"}, {QAccessible::Table, "list"},
                {QAccessible::CheckBox, "check box"}, {QAccessible::ComboBox, "popup"},
                {QAccessible::Client, "area"}, {QAccessible::Grouping, "grouping"}};
            const auto role = roles.find(a->role());
            // Roles outside the table are shown by their number, as "42:Name".
            out.push_back((role != roles.end() ? role->second : std::to_string(int(a->role()))) + ":" +
                          a->text(QAccessible::Name).toStdString());
        }
        for (int i = 0; i < a->childCount(); ++i)
            walk(a->child(i));
    };
    walk(QAccessible::queryAccessibleInterface(vx::detail::frameWidget(w)));
    return out;
}

void checkListModel(const vx::ListBox& list) {
    // The list's widget is taken to be an item view, since its model is asked for directly.
    QAbstractItemModel* model = static_cast<QAbstractItemView*>(vx::detail::widgetOf(list))->model();
    // The model owns it: it checks the model to its last signal and goes with it.
    new QAbstractItemModelTester(model, QAbstractItemModelTester::FailureReportingMode::Warning, model);
}

namespace {
QtMessageHandler previousHandler = nullptr;  // set once, before any test runs

void failOnModelFault(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    // Only warnings and worse in the tester's category fail the test; debug and info messages do
    // not.
    if (type != QtDebugMsg && type != QtInfoMsg && context.category &&
        std::string_view(context.category) == "qt.modeltest")
        ADD_FAILURE() << "the list's model: " << message.toStdString();
    // Every message still reaches the previous handler, so the output looks as before.
    if (previousHandler)
        previousHandler(type, context, message);
}
} // namespace

void failTestsOnModelFaults() {
    previousHandler = qInstallMessageHandler(failOnModelFault);
}

int processThreads() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("Threads:", 0) == 0)
            return std::stoi(line.substr(8));
    // -1 when the file cannot be read or has no such line.
    return -1;
}

} // namespace vxtest
