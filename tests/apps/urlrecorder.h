#pragma once

#include "shell.h"

#include <QStringList>
#include <QUrl>

// Takes the place of the desktop's handlers of the web and settings schemes, so tests open no
// real address.
class UrlRecorder
{
public:
    UrlRecorder()
    {
        for (const QString &scheme : schemes())
            Shell::setUrlHandler(scheme, [this](const QUrl &url) {
                urls.append(url.toString());
                return true;
            });
    }
    ~UrlRecorder()
    {
        for (const QString &scheme : schemes())
            Shell::setUrlHandler(scheme, {});
    }
    UrlRecorder(const UrlRecorder &) = delete;
    UrlRecorder &operator=(const UrlRecorder &) = delete;

    QStringList urls;

private:
    static QStringList schemes()
    {
        return {QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("ms-settings")};
    }
};
