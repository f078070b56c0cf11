#include "iconmaker.h"

#include "iconcache.h"
#include "shell.h"

#include <QElapsedTimer>

#include <optional>

namespace {

// How long made icons wait to be handed over together: the window then updates its rows a few
// times a second, not once per icon.
constexpr int kBatchMs = 50;

} // namespace

IconMaker::IconMaker(QObject *parent) : QObject(parent)
{
    m_guiTurn.setSingleShot(true);
    m_guiTurn.setInterval(0);
    connect(&m_guiTurn, &QTimer::timeout, this, &IconMaker::makeNextOnGuiThread);
}

IconMaker::~IconMaker()
{
    {
        const std::lock_guard lock(m_queue->mutex);
        m_queue->stopping = true;
        m_queue->requests.clear();
    }
    m_queue->wake.notify_one();
}

void IconMaker::make(const QList<Request> &requests)
{
    {
        const std::lock_guard lock(m_queue->mutex);
        // Both are the GUI thread's to read.
        m_queue->themes = IconTheme::current();
        m_queue->doubleScale = IconCache::doubleScaleWanted();
        m_queue->requests.append(requests);
    }
    m_queue->wake.notify_one();
    if (!m_worker.started())
        m_worker = WorkerThread(this, [this, queue = m_queue](const WorkerThread::Control &control) {
            work(this, *queue, control);
        });
}

void IconMaker::work(IconMaker *maker, Queue &queue, const WorkerThread::Control &control)
{
    // The lookups' setup is prepared here (it walks the theme folders) and handed to Qt's own
    // lookups on the GUI thread too, which need not prepare it again then.
    std::optional<IconTheme::Setup> preparedFrom;
    IconTheme::Setup prepared;
    std::optional<IconTheme::Lookup> lookup;
    QList<Made> batch;
    QElapsedTimer sinceSent;
    sinceSent.start();
    const auto send = [&] {
        if (!batch.isEmpty())
            control.handBack([maker, icons = batch] { emit maker->made(icons); });
        batch.clear();
        sinceSent.restart();
    };

    for (;;) {
        Request request;
        IconTheme::Setup themes;
        bool doubleScale = false;
        {
            std::unique_lock lock(queue.mutex);
            if (queue.requests.isEmpty() && !queue.stopping) {
                lock.unlock();
                send();
                // Its folder listings are of no use until icons are asked for again.
                lookup.reset();
                WorkerThread::giveBackMemory();
                lock.lock();
                queue.wake.wait(lock, [&queue] { return queue.stopping || !queue.requests.isEmpty(); });
            }
            if (queue.stopping)
                return;
            request = queue.requests.takeFirst();
            themes = queue.themes;
            doubleScale = queue.doubleScale;
        }

        if (IconCache::isMade(request.file, doubleScale)) {
            batch.append({request.path, request.file});
        } else {
            if (themes != preparedFrom && themes != prepared) {
                prepared = IconTheme::prepared(themes);
                preparedFrom = themes;
                lookup.reset();
                control.handBack([prepared] { IconTheme::use(prepared); });
            }
            if (!lookup)
                lookup.emplace(prepared);
            const IconTheme::Source source = Shell::iconSource(request.path);
            if (IconCache::make(source, *lookup, request.file, doubleScale))
                batch.append({request.path, request.file});
            else if (!source.fileType.isEmpty())
                control.handBack([maker, request] { maker->makeOnGuiThread(request); });
            else
                batch.append({request.path, QString()});
        }
        if (sinceSent.elapsed() >= kBatchMs)
            send();
    }
}

void IconMaker::makeOnGuiThread(const Request &request)
{
    m_onGuiThread.append(request);
    if (!m_guiTurn.isActive())
        m_guiTurn.start();
}

void IconMaker::makeNextOnGuiThread()
{
    if (m_onGuiThread.isEmpty())
        return;
    const Request request = m_onGuiThread.takeFirst();
    emit made({{request.path, IconCache::iconFile(request.path, request.file)}});
    if (!m_onGuiThread.isEmpty())
        m_guiTurn.start();
}
