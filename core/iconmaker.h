#pragma once

#include "icontheme.h"
#include "workerthread.h"

#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QTimer>

#include <condition_variable>
#include <memory>
#include <mutex>

// Makes icon files of the cache (IconCache) off the GUI thread, so that thousands of them, as on
// a first start, never hold the window up: desktop entries are read, theme icons looked up and
// pictures decoded, scaled and stored on a worker thread, and the files made are handed to the
// GUI thread in batches. What only Qt's GUI classes can make, the icon of a plain file or folder
// by its type, is made on the GUI thread, one icon between two turns of the event loop.
class IconMaker : public QObject
{
    Q_OBJECT

public:
    struct Request
    {
        QString path; // the path whose icon it is
        QString file; // its file in the cache
    };
    struct Made
    {
        QString path;
        QString file; // empty when the path has no icon that can be had
    };

    explicit IconMaker(QObject *parent = nullptr);
    // Drops what is still queued; the icon being made is finished without being waited for.
    ~IconMaker() override;

    // Queues the requests behind those already queued. A file already made in the cache
    // (IconCache::isMade) is the icon, unread.
    void make(const QList<Request> &requests);

Q_SIGNALS:
    // The icons made since the last signal: about every 50 ms while the worker makes icons,
    // and when it runs out of work.
    void made(const QList<IconMaker::Made> &icons);

private:
    // What the GUI thread hands the worker, shared with it: a worker abandoned as this maker goes
    // away (it does not wait for the icon being made) keeps its share until it ends.
    struct Queue
    {
        std::mutex mutex;
        std::condition_variable wake;
        QList<Request> requests;
        bool stopping = false;
        bool doubleScale = false; // a screen was above the normal scale when the requests came
        // Qt's icon theme when the requests came; the worker prepares it for its lookups.
        IconTheme::Setup themes;
    };
    // The worker's loop. It reaches the maker only through what it hands back.
    static void work(IconMaker *maker, Queue &queue, const WorkerThread::Control &control);
    void makeOnGuiThread(const Request &request);
    void makeNextOnGuiThread();

    const std::shared_ptr<Queue> m_queue = std::make_shared<Queue>();
    WorkerThread m_worker;

    QList<Request> m_onGuiThread; // what the worker left to the GUI thread
    QTimer m_guiTurn;
};

Q_DECLARE_METATYPE(IconMaker::Made)
