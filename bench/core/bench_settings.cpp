// A save of a settings file of the largest size the program reads (128 KiB) and of 1 MiB, which
// it moves aside unread: one edited by hand, of sections with comments, quoted values and lines
// that go on, in which a person wrote a group inside [General] and a comment that ends in a
// backslash; one that is a single value going on over every line; and one of many sections of
// a key each, the shape QSettings takes longest to read. Each is saved with the floating icon's
// place set: the line merge alone, the save's text for a file another program wrote (merge,
// and its check by QSettings' reading of both texts), and the save by the settings object of a
// file it wrote itself (read, merge, check, write forced to disk, the store's reading of the
// new file), as each drag of the floating icon does.
//
// Everything runs in a temporary home of its own.
#include "sandbox.h"
#include "settings.h"
#include "settingstext.h"

#include <QCoreApplication>
#include <QFile>
#include <QPoint>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// Room for the values a save adds.
qsizetype fileSize(const benchmark::State &state)
{
    return state.range(1) * 1024 - 4096;
}

QByteArray handEdited(qsizetype size)
{
    QByteArray text = "; Kavrik settings, tidied by hand\n[General]\ntheme=dark\nplugins\\calc=false\n"
                      "; was C:\\Users\\\nsearchEngine=\"Bing, the default\"\n";
    for (int section = 0; text.size() < size; ++section) {
        text += "\n[section" + QByteArray::number(section) + "]\n";
        for (int key = 0; key < 500 && text.size() < size; ++key) {
            const QByteArray name = "key" + QByteArray::number(key);
            switch (key % 4) {
            case 0: text += name + "=plain value " + QByteArray::number(key) + '\n'; break;
            case 1: text += name + " = \"quoted; with, marks\" ;a note\n"; break;
            case 2: text += name + "=goes on \\\n  over two lines\n"; break;
            default: text += "; " + name + " was here\n"; break;
            }
        }
    }
    return text.left(size);
}

QByteArray continuedLines(qsizetype size)
{
    QByteArray text = "[General]\nlong=";
    while (text.size() < size)
        text += "x\\\n";
    return text + "end\n";
}

// The shape that takes QSettings longest to read, of those tried: many sections of one key.
QByteArray manySections(qsizetype size)
{
    QByteArray text;
    for (int section = 0; text.size() < size; ++section)
        text += "[s" + QByteArray::number(section) + "]\nk=1\n";
    return text;
}

enum Shape { HandEdited, ContinuedLines, ManySections };

QByteArray fileOf(benchmark::State &state)
{
    const qsizetype size = fileSize(state);
    switch (Shape(state.range(0))) {
    case HandEdited:
        state.SetLabel("hand-edited");
        return handEdited(size);
    case ContinuedLines:
        state.SetLabel("one value going on over every line");
        return continuedLines(size);
    default:
        state.SetLabel("many sections");
        return manySections(size);
    }
}

QVariantMap iconPlace(int step)
{
    return {{QStringLiteral("floatIconX"), step % 1000}, {QStringLiteral("floatIconY"), 200}};
}

void BM_LineMerge(benchmark::State &state)
{
    const QByteArray text = fileOf(state);
    int step = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(SettingsText::withLinesSet(text, iconPlace(++step)));
    state.SetBytesProcessed(state.iterations() * text.size());
}
BENCHMARK(BM_LineMerge)->ArgsProduct({{HandEdited, ContinuedLines, ManySections}, {128, 1024}})->ArgNames({"shape", "KiB"})->Unit(benchmark::kMillisecond);

void BM_CheckedText(benchmark::State &state)
{
    const QByteArray text = fileOf(state);
    int step = 0;
    QString cause;
    for (auto _ : state) {
        SettingsText fresh; // the file as another program left it
        const auto saving = fresh.withValues(text, iconPlace(++step), cause);
        if (!saving || saving->kept != SettingsText::Kept::Lines)
            state.SkipWithError("the line merge was not kept");
    }
}
BENCHMARK(BM_CheckedText)->ArgsProduct({{HandEdited, ContinuedLines, ManySections}, {128, 1024}})->ArgNames({"shape", "KiB"})->Unit(benchmark::kMillisecond);

// A drag of the floating icon ends in one such save.
void BM_SettingsSave(benchmark::State &state)
{
    const QString file = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/Kavrik/Kavrik.conf");
    QFile::remove(file);
    QDir().mkpath(QFileInfo(file).path());
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(fileOf(state)) < 0)
        state.SkipWithError("the settings file cannot be written");
    out.close();
    Settings settings;
    int step = 0;
    for (auto _ : state)
        settings.setFloatIconPos(QPoint(++step % 1000, 200));
    if (!settings.unsavedCause().isEmpty())
        state.SkipWithError(qPrintable(settings.unsavedCause()));
}
BENCHMARK(BM_SettingsSave)->ArgsProduct({{HandEdited, ContinuedLines, ManySections}, {128, 1024}})->ArgNames({"shape", "KiB"})->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir root;
    enterSandbox(root.path());
    // A file larger than the program reads is moved aside with a warning at each construction.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
