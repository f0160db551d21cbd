/*
 * Keeps the application's freedesktop autostart entry. forThisApplication turns the XDG
 * environment variables into a user folder, a list of system folders and desktop names, and every
 * other method works only from those fields. isEnabled takes the user's entry when one exists,
 * else the first system entry, parses it with readEntry and judges it with starts. setEnabled
 * refuses to touch an unmarked user entry, then writes a visible entry, writes a hidden one that
 * masks a starting system entry, or removes ours. write builds the text with execValue and
 * replaces the file in a single commit.
 */
#include "platform/autostart/XdgAutostartLoginItem.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <algorithm>

namespace ostrel {

namespace {

// Written as the first line of every entry, and matched exactly when reading, so a header with
// extra spaces inside the brackets does not count.
const QString group = QStringLiteral("[Desktop Entry]");
// Files larger than 64 KiB are treated as unreadable rather than parsed in part.
constexpr qint64 maxEntrySize = 64 * 1024;

// Covers C0 codes, DEL and anything else Qt classes as a control character, such as the C1 range.
bool hasControlCharacter(const QString &text)
{
    for (QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || c.category() == QChar::Other_Control)
            return true;
    }
    return false;
}

// Undoes the string escapes of a key value (\s \n \t \r \\).
QString unescapeValue(const QString &value)
{
    QString result;
    result.reserve(value.size());
    // Reads one character, or a backslash and the character after it, per step.
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        // A lone backslash at the very end has nothing to escape and is kept as it is.
        if (c != QLatin1Char('\\') || i + 1 == value.size()) {
            result += c;
            continue;
        }
        const QChar next = value.at(++i);
        switch (next.unicode()) {
        case 's': result += QLatin1Char(' '); break;
        case 'n': result += QLatin1Char('\n'); break;
        case 't': result += QLatin1Char('\t'); break;
        case 'r': result += QLatin1Char('\r'); break;
        case '\\': result += QLatin1Char('\\'); break;
        // An unknown escape keeps both characters, so `\;` stays `\;` for the list values to see.
        default: result += QLatin1Char('\\'); result += next;
        }
    }
    return result;
}

// Surrounding spaces and letter case are ignored, so " FALSE " counts.
bool isFalse(const QString &value)
{
    return value.trimmed().compare(QStringLiteral("false"), Qt::CaseInsensitive) == 0;
}
bool isTrue(const QString &value) { return value.trimmed().compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0; }

// The desktop names of a list value ("GNOME;Unity;").
QStringList desktopList(const QString &value) { return value.split(QLatin1Char(';'), Qt::SkipEmptyParts); }

} // namespace

// Stores the four values unchecked; forThisApplication is the usual source.
XdgAutostartLoginItem::XdgAutostartLoginItem(QString executable, QString userFolder, QStringList systemFolders,
                                             QStringList desktops)
    : m_executable(std::move(executable)), m_userFolder(std::move(userFolder)),
      m_systemFolders(std::move(systemFolders)), m_desktops(std::move(desktops))
{}

XdgAutostartLoginItem XdgAutostartLoginItem::forThisApplication()
{
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    // An unset, empty or relative XDG_CONFIG_HOME falls back to ~/.config.
    if (config.isEmpty() || !QDir::isAbsolutePath(config))
        config = QDir::homePath() + QStringLiteral("/.config");
    QStringList systemFolders;
    QString dirs = qEnvironmentVariable("XDG_CONFIG_DIRS");
    if (dirs.isEmpty())
        dirs = QStringLiteral("/etc/xdg");
    // Order is kept, so systemEntryPath prefers earlier folders; relative entries are dropped.
    for (const QString &dir : dirs.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        if (QDir::isAbsolutePath(dir))
            systemFolders.append(dir + QStringLiteral("/autostart"));
    }
    // XDG_CURRENT_DESKTOP is colon-separated, e.g. "ubuntu:GNOME" gives two names for starts to
    // match.
    return XdgAutostartLoginItem(
        QCoreApplication::applicationFilePath(), config + QStringLiteral("/autostart"), systemFolders,
        qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(QLatin1Char(':'), Qt::SkipEmptyParts));
}

QString XdgAutostartLoginItem::entryPath() const { return m_userFolder + QLatin1Char('/') + fileName; }

// Example: `/opt/a b$x` becomes `"/opt/a b\$x"`, and the doubling of backslashes then gives
// `"/opt/a b\\$x"`.
std::optional<QString> XdgAutostartLoginItem::execValue(const QString &program)
{
    if (program.isEmpty() || hasControlCharacter(program))
        return std::nullopt;
    // Desktop Entry quoting: the argument in double quotes, with `"`, `` ` ``,
    // `$` and `\` escaped by a backslash; `%` doubled (it starts field codes).
    QString quoted = QStringLiteral("\"");
    for (QChar c : program) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        // The `%` is written twice, so a single `%` in a path cannot start a field code.
        if (c == QLatin1Char('%'))
            quoted += QLatin1Char('%');
        quoted += c;
    }
    quoted += QLatin1Char('"');
    // Then the string escapes of every key value: each backslash doubled.
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    return quoted;
}

std::optional<QMap<QString, QString>> XdgAutostartLoginItem::readEntry(const QString &path)
{
    QFile file(path);
    // The size check runs before reading, and the read is capped as well.
    if (!file.open(QIODevice::ReadOnly) || file.size() > maxEntrySize)
        return std::nullopt;
    const QString text = QString::fromUtf8(file.read(maxEntrySize));
    QMap<QString, QString> keys;
    bool inGroup = false;
    // Splitting on '\n' alone works for CRLF files because trimming removes the '\r'.
    for (const QString &rawLine : text.split(QLatin1Char('\n'))) {
        const QString line = rawLine.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            // Any other group header leaves the group, and a later [Desktop Entry] enters it
            // again.
            inGroup = line == group;
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        // Skips lines before any header, lines of other groups and lines with an empty key.
        if (!inGroup || equals <= 0)
            continue;
        // A key given twice keeps its last value, because QMap::insert replaces the earlier one.
        keys.insert(line.left(equals).trimmed(), unescapeValue(line.mid(equals + 1).trimmed()));
    }
    return keys;
}

bool XdgAutostartLoginItem::starts(const QMap<QString, QString> &keys) const
{
    if (isTrue(keys.value(QStringLiteral("Hidden"))))
        return false;
    // An absent key defaults to "true", so only an explicit false disables the entry.
    if (isFalse(keys.value(QStringLiteral("X-GNOME-Autostart-enabled"), QStringLiteral("true"))))
        return false;
    // With no desktop names known this is always false, so any OnlyShowIn blocks the entry and
    // NotShowIn never does.
    const auto runsHere = [this](const QString &value) {
        const QStringList listed = desktopList(value);
        return std::any_of(m_desktops.cbegin(), m_desktops.cend(),
                           [&listed](const QString &desktop) { return listed.contains(desktop); });
    };
    if (keys.contains(QStringLiteral("OnlyShowIn")) && !runsHere(keys.value(QStringLiteral("OnlyShowIn"))))
        return false;
    if (keys.contains(QStringLiteral("NotShowIn")) && runsHere(keys.value(QStringLiteral("NotShowIn"))))
        return false;
    return true;
}

bool XdgAutostartLoginItem::isEnabled() const
{
    // The user's entry, of whatever content, replaces the system's.
    const QString user = entryPath();
    const QString path = QFileInfo::exists(user) ? user : systemEntryPath();
    if (path.isEmpty())
        return false;
    // A user entry that exists but cannot be read still shadows the system entry and reports off.
    const auto keys = readEntry(path);
    return keys && starts(*keys);
}

QString XdgAutostartLoginItem::systemEntryPath() const
{
    for (const QString &folder : m_systemFolders) {
        const QString path = folder + QLatin1Char('/') + fileName;
        if (QFileInfo::exists(path))
            return path;
    }
    return {};
}

// An unmarked or unreadable user entry is never overwritten or removed; the user gets a message
// naming the path instead.
std::optional<QString> XdgAutostartLoginItem::setEnabled(bool enabled)
{
    const QString path = entryPath();
    const bool exists = QFileInfo::exists(path);
    if (exists) {
        const auto keys = readEntry(path);
        if (!keys || !isTrue(keys->value(markerKey)))
            return QStringLiteral("自動起動のファイル %1 はOstrelが作成したものではないため、変更しません。").arg(path);
    }
    if (enabled)
        return write(false);
    // A system entry that would start Ostrel is overridden by ours, hidden.
    if (const QString system = systemEntryPath(); !system.isEmpty()) {
        const auto keys = readEntry(system);
        // An unreadable system entry counts as starting, so turning off still writes the hidden
        // mask.
        if (!keys || starts(*keys))
            return write(true);
    }
    // With nothing to mask, our entry is removed; when none exists, turning off succeeds without
    // touching the disk.
    if (exists && !QFile::remove(path))
        return QStringLiteral("自動起動のファイル %1 を削除できませんでした。").arg(path);
    return std::nullopt;
}

std::optional<QString> XdgAutostartLoginItem::write(bool hidden)
{
    // The path is checked before the folder is created, so a refusal leaves nothing behind.
    const std::optional<QString> exec = execValue(m_executable);
    if (!exec)
        return QStringLiteral("アプリのパスに制御文字が含まれているため、登録できません。");
    if (!QDir().mkpath(m_userFolder))
        return QStringLiteral("自動起動のフォルダー %1 を作成できませんでした。").arg(m_userFolder);
    QString text = group + QLatin1Char('\n');
    text += QStringLiteral("Type=Application\n");
    text += QStringLiteral("Name=Ostrel\n");
    text += QStringLiteral("Exec=") + *exec + QLatin1Char('\n');
    text += QStringLiteral("Terminal=false\n");
    text += QStringLiteral("NoDisplay=true\n");
    if (hidden)
        text += QStringLiteral("Hidden=true\n");
    // The marker is what lets setEnabled change or remove this file later.
    text += markerKey + QStringLiteral("=true\n");
    // QSaveFile writes a temporary file and replaces the entry only on commit, so a failed write
    // leaves the old entry intact.
    QSaveFile file(entryPath());
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.commit())
        return QStringLiteral("自動起動のファイル %1 を書き込めませんでした。").arg(entryPath());
    return std::nullopt;
}

} // namespace ostrel
