/*
 * Looks up localised texts in one key-value language file, read into a process-wide table on the
 * first lookup and read again each time setLanguageFile is called. load either reads the chosen
 * file or searches the user's data folder and then the folder beside the executable, trying the
 * locale's full name before its language part, and reads the first file found. readFile parses its
 * lines into the map, decoding each value's escapes with unescape.
 */
#include "platform/Localized.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QStandardPaths>
#include <QStringList>

#include <optional>
#include <unordered_map>

namespace vx {

namespace {

struct Table {
    // Set at the start of load even when no file is found, so a failed search is not repeated on
    // every lookup.
    bool loaded = false;
    std::optional<std::string> chosenFile;  // set by setLanguageFile
    std::string file;                       // the file actually read
    std::unordered_map<std::string, std::string> values;
};

Table& table() {
    static Table t;
    return t;
}

std::string unescape(const QString& raw) {
    QString out;
    out.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const QChar c = raw[i];
        // A backslash before any other character, or as the last one, is kept as it stands: "\q"
        // stays two characters.
        if (c == u'\\' && i + 1 < raw.size()) {
            const QChar n = raw[i + 1];
            if (n == u'n') { out += u'\n'; ++i; continue; }
            if (n == u'r') { out += u'\r'; ++i; continue; }
            if (n == u't') { out += u'\t'; ++i; continue; }
            if (n == u'\\') { out += u'\\'; ++i; continue; }
        }
        out += c;
    }
    return out.toStdString();
}

void readFile(Table& t, const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return;
    // Recorded as soon as the file opens, even if none of its lines gives a value.
    t.file = QFileInfo(path).absoluteFilePath().toStdString();
    const QString text = QString::fromUtf8(f.readAll());
    // Readers accept CR, LF and CRLF line ends.
    QString normal = text;
    normal.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    normal.replace(u'\r', u'\n');
    for (const QString& line : normal.split(u'\n')) {
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(u'#'))
            continue;
        const qsizetype eq = trimmed.indexOf(u'=');
        // Skips lines with no "=" and lines whose "=" comes first, which would give an empty key.
        if (eq <= 0)
            continue;
        const QString key = trimmed.left(eq).trimmed();
        const QString value = trimmed.mid(eq + 1).trimmed();
        if (key.isEmpty() || value.isEmpty())
            continue;
        // A key that appears twice keeps its later value.
        t.values[key.toStdString()] = unescape(value);
    }
}

QStringList candidateFolders() {
    QStringList folders;
    const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (!dataHome.isEmpty())
        folders << QDir(dataHome).filePath(QStringLiteral("Vaultrix/lang"));
    // On Linux this link resolves to the running executable; where it does not, the path is empty
    // and that folder is left out.
    const QFileInfo exe(QStringLiteral("/proc/self/exe"));
    const QString exePath = exe.canonicalFilePath();
    if (!exePath.isEmpty())
        folders << QDir(QFileInfo(exePath).absolutePath()).filePath(QStringLiteral("lang"));
    return folders;
}

QStringList candidateNames() {
    // For "de_DE" the names are "de_DE.txt" then "de.txt"; for "C" only "C.txt".
    const QString locale = QLocale::system().name();  // "de_DE", or "C"
    QStringList names;
    if (!locale.isEmpty())
        names << locale + QStringLiteral(".txt");
    const qsizetype cut = locale.indexOf(u'_');
    if (cut > 0)
        names << locale.left(cut) + QStringLiteral(".txt");
    return names;
}

void load(Table& t) {
    t.loaded = true;
    // Cleared so that the values of a file read before do not survive a reload that finds nothing.
    t.values.clear();
    t.file.clear();
    if (t.chosenFile) {
        if (!t.chosenFile->empty())
            readFile(t, QString::fromStdString(*t.chosenFile));
        return;
    }
    // Folders form the outer loop: "de.txt" in the user's folder wins over "de_DE.txt" beside the
    // executable.
    for (const QString& folder : candidateFolders()) {
        for (const QString& name : candidateNames()) {
            const QString path = QDir(folder).filePath(name);
            if (QFileInfo(path).isFile()) {
                readFile(t, path);
                return;
            }
        }
    }
}

} // namespace

std::string localized(const std::string& key, const std::string& englishDefault) {
    Table& t = table();
    if (!t.loaded)
        load(t);
    const auto it = t.values.find(key);
    return it == t.values.end() ? englishDefault : it->second;
}

void setLanguageFile(const std::string& path) {
    Table& t = table();
    if (path.empty())
        t.chosenFile.reset();
    else
        t.chosenFile = path;
    load(t);
}

std::string languageFile() {
    Table& t = table();
    if (!t.loaded)
        load(t);
    return t.file;
}

} // namespace vx
