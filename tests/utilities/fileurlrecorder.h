#pragma once

#include "shell.h"

#include <QStringList>
#include <QUrl>

// Takes the place of the desktop's opener of local files, so tests open no file; records the
// path of every file opened.
class FileUrlRecorder
{
public:
    FileUrlRecorder()
    {
        Shell::setUrlHandler(QStringLiteral("file"), [this](const QUrl &url) {
            opened.append(url.toLocalFile());
            return true;
        });
    }
    ~FileUrlRecorder() { Shell::setUrlHandler(QStringLiteral("file"), {}); }
    FileUrlRecorder(const FileUrlRecorder &) = delete;
    FileUrlRecorder &operator=(const FileUrlRecorder &) = delete;

    QStringList opened;
};
