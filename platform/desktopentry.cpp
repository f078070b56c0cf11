#include "glibsupport.h"

#include "desktopentry.h"

#include "safefile.h"

#include <QDebug>
#include <QFile>

#include <memory>
#include <sys/stat.h>

namespace {

// Far more than any real desktop entry, translations of every key into every language included.
constexpr qint64 kLargestEntry = 4 << 20;

const char *const Group = G_KEY_FILE_DESKTOP_GROUP;

struct KeyFileDeleter
{
    void operator()(GKeyFile *file) const { g_key_file_free(file); }
};
using KeyFilePtr = std::unique_ptr<GKeyFile, KeyFileDeleter>;

// GLib's text, owned and freed here.
QByteArray take(char *text)
{
    const QByteArray bytes(text);
    g_free(text);
    return bytes;
}

QString localeString(GKeyFile *file, const char *key)
{
    return QString::fromUtf8(take(g_key_file_get_locale_string(file, Group, key, nullptr, nullptr)));
}

bool boolean(GKeyFile *file, const char *key)
{
    return g_key_file_get_boolean(file, Group, key, nullptr);
}

// Whether the program is installed, found as GIO finds it: an absolute path, else on PATH.
bool installed(const char *program)
{
    char *found = g_find_program_in_path(program);
    g_free(found);
    return found != nullptr;
}

// Whether the entry's command line starts a program that is installed; an entry without one
// is taken, as GIO takes it.
bool commandLineStartsProgram(const QByteArray &exec)
{
    if (exec.isEmpty())
        return true;
    char **argv = nullptr;
    if (!g_shell_parse_argv(exec.constData(), nullptr, &argv, nullptr))
        return false;
    const bool found = installed(argv[0]);
    g_strfreev(argv);
    return found;
}

// The program of a command line as GIO names it: its first word, up to the first space.
QByteArray programOf(const QByteArray &exec)
{
    qsizetype start = 0;
    while (start < exec.size() && exec.at(start) == ' ')
        ++start;
    const qsizetype end = exec.indexOf(' ', start);
    return exec.mid(start, end < 0 ? -1 : end - start);
}

// Whether the entry is meant for the current desktop, as its OnlyShowIn and NotShowIn say:
// the first desktop of $XDG_CURRENT_DESKTOP that either names decides, else it shows unless
// OnlyShowIn names others.
bool meantForCurrentDesktop(GKeyFile *file)
{
    char **onlyShowIn = g_key_file_get_string_list(file, Group, G_KEY_FILE_DESKTOP_KEY_ONLY_SHOW_IN, nullptr, nullptr);
    char **notShowIn = g_key_file_get_string_list(file, Group, G_KEY_FILE_DESKTOP_KEY_NOT_SHOW_IN, nullptr, nullptr);
    const auto names = [](char **list, const QByteArray &desktop) {
        return list && g_strv_contains(list, desktop.constData());
    };
    std::optional<bool> decided;
    for (const QByteArray &desktop : qgetenv("XDG_CURRENT_DESKTOP").split(':')) {
        if (desktop.isEmpty())
            continue;
        if (names(onlyShowIn, desktop))
            decided = true;
        else if (names(notShowIn, desktop))
            decided = false;
        if (decided)
            break;
    }
    const bool meant = decided.value_or(onlyShowIn == nullptr);
    g_strfreev(onlyShowIn);
    g_strfreev(notShowIn);
    return meant;
}

} // namespace

std::optional<DesktopEntry> DesktopEntry::read(const QString &file)
{
    return read(QFile::encodeName(file));
}

std::optional<DesktopEntry> DesktopEntry::read(const QByteArray &file)
{
    // A file larger than any entry is left out unread.
    struct stat status {};
    if (::stat(file.constData(), &status) == 0 && status.st_size > kLargestEntry) {
        qWarning().noquote() << "Desktop entry left out:" << QFile::decodeName(file) << "is larger than any desktop entry";
        return std::nullopt;
    }
    QByteArray bytes;
    if (!SafeFile::readRegular(file, bytes, kLargestEntry))
        return std::nullopt;
    const KeyFilePtr keys(g_key_file_new());
    if (!g_key_file_load_from_data(keys.get(), bytes.constData(), gsize(bytes.size()), G_KEY_FILE_NONE, nullptr))
        return std::nullopt;
    GKeyFile *const k = keys.get();
    if (take(g_key_file_get_start_group(k)) != Group
        || take(g_key_file_get_string(k, Group, G_KEY_FILE_DESKTOP_KEY_TYPE, nullptr)) != G_KEY_FILE_DESKTOP_TYPE_APPLICATION)
        return std::nullopt;
    const QByteArray tryExec = take(g_key_file_get_string(k, Group, G_KEY_FILE_DESKTOP_KEY_TRY_EXEC, nullptr));
    const QByteArray exec = take(g_key_file_get_string(k, Group, G_KEY_FILE_DESKTOP_KEY_EXEC, nullptr));
    if ((!tryExec.isEmpty() && !installed(tryExec.constData())) || !commandLineStartsProgram(exec))
        return std::nullopt;

    DesktopEntry entry;
    // GNOME's full name, where an entry gives one, is the name GIO shows.
    entry.name = localeString(k, "X-GNOME-FullName");
    if (entry.name.isEmpty())
        entry.name = localeString(k, G_KEY_FILE_DESKTOP_KEY_NAME);
    entry.categories = QString::fromUtf8(take(g_key_file_get_string(k, Group, G_KEY_FILE_DESKTOP_KEY_CATEGORIES, nullptr)))
                           .split(QLatin1Char(';'), Qt::SkipEmptyParts);
    entry.terminal = boolean(k, G_KEY_FILE_DESKTOP_KEY_TERMINAL);
    entry.executable = programOf(exec);
    entry.icon = localeString(k, G_KEY_FILE_DESKTOP_KEY_ICON);
    entry.hidden = boolean(k, G_KEY_FILE_DESKTOP_KEY_HIDDEN);
    entry.shown = !boolean(k, G_KEY_FILE_DESKTOP_KEY_NO_DISPLAY) && meantForCurrentDesktop(k);
    return entry;
}
