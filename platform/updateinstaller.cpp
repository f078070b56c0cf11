#include "updateinstaller.h"

#include "launching.h"
#include "safefile.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdlib>
#include <unistd.h>

namespace {

// Arguments: the downloaded file, the executable, the running program's process id and the log
// folder. They are only ever expanded inside double quotes, and every command that takes a
// path is told where its options end. The new file is copied beside the executable first, so
// the rename that replaces it stays on one file system and happens in one step: the program
// file is at every moment either the old one or the whole new one. The copy goes into a file
// that mktemp makes under a name nobody can guess, never through a link planted beforehand,
// and takes the old program's permissions. The log is written only when it is a regular file
// or not there yet: a FIFO there would hold the script before it starts the old program again.
const char kScript[] = R"sh(# Installs a verified update of Kavrik once the running program has ended.
download=$1
target=$2
pid=$3
logdir=$4
folder=${target%/*}
staged=

log() {
    mkdir -p -- "$logdir" 2>/dev/null || return
    file=$logdir/Kavrik_$(date +%Y-%m-%d).log
    if [ -e "$file" ] || [ -L "$file" ]; then
        [ -f "$file" ] && [ ! -L "$file" ] || return
    fi
    printf '[%s] [Kavrik] [error] Update not installed: %s\r\n' \
        "$(date '+%Y-%m-%d %H:%M:%S.%3N')" "$1" >>"$file"
}

cleanup() {
    rm -f -- "$download" "$0"
    rmdir -- "${0%/*}" 2>/dev/null
}

fail() {
    log "$1"
    [ -z "$staged" ] || rm -f -- "$staged"
    cleanup
    "$target" &
    exit 1
}

waited=0
while kill -0 "$pid" 2>/dev/null; do
    [ "$waited" -lt 300 ] || fail "the program (process $pid) did not end"
    sleep 0.1
    waited=$((waited + 1))
done

if ! staged=$(mktemp -- "$folder/.Kavrik_update.XXXXXX" 2>&1); then
    error=$staged
    staged=
    fail "cannot copy the update beside $target: $error"
fi
error=$(cp -- "$download" "$staged" 2>&1) || fail "cannot copy the update beside $target: $error"
error=$(chmod --reference="$target" -- "$staged" 2>&1) || fail "cannot give the update the program's permissions: $error"
error=$(mv -f -- "$staged" "$target" 2>&1) || fail "cannot replace $target: $error"
cleanup
"$target" &
exit 0
)sh";

UpdateInstaller::StartHandler &startHandler()
{
    static UpdateInstaller::StartHandler handler;
    return handler;
}

} // namespace

QString UpdateInstaller::scriptName()
{
    return QStringLiteral("Kavrik_updater.sh");
}

QString UpdateInstaller::makePrivateFolder()
{
    QByteArray pattern = QFile::encodeName(QDir::tempPath() + QStringLiteral("/Kavrik-update-XXXXXX"));
    if (!mkdtemp(pattern.data())) {
        qWarning().noquote() << "Cannot make a folder for the update under" << QDir::tempPath();
        return {};
    }
    return QFile::decodeName(pattern);
}

void UpdateInstaller::removePrivateFolder(const QString &folder)
{
    if (!folder.isEmpty())
        QDir(folder).removeRecursively();
}

bool UpdateInstaller::canReplace(const QString &executable)
{
    const QFileInfo info(executable);
    return info.isFile() && ::access(QFile::encodeName(info.absoluteFilePath()).constData(), W_OK) == 0
        && ::access(QFile::encodeName(info.absolutePath()).constData(), W_OK) == 0;
}

QByteArray UpdateInstaller::script()
{
    return QByteArray(kScript);
}

QString UpdateInstaller::writeScript(const QString &folder)
{
    const QString path = folder + QLatin1Char('/') + scriptName();
    return SafeFile::write(path, script()) ? path : QString();
}

bool UpdateInstaller::start(const QString &scriptPath, const QString &download, const QString &executable,
                            qint64 pid, const QString &logFolder)
{
    const QString program = QStringLiteral("/bin/sh");
    const QStringList arguments{scriptPath, download, executable, QString::number(pid), logFolder};
    if (startHandler())
        return startHandler()(program, arguments);
    return Launching::startDetached(program, arguments);
}

void UpdateInstaller::setStartHandler(StartHandler handler)
{
    startHandler() = std::move(handler);
}
