#pragma once

#include "iplugin.h"

class QFileInfo;

// The "cd" command: lists a folder, a row that opens the folder itself and then one row per
// entry, sub-folders first. A chosen folder opens in the file manager, a chosen file with its
// default application. An entry's icon is made once its row is shown ("iconSource"), so a
// folder of thousands of entries lists at once.
class DirectoryPlugin : public IPlugin
{
    Q_OBJECT

public:
    explicit DirectoryPlugin(QObject *parent = nullptr);

    QString command() const override;
    QString description() const override;
    QVariantList query(const QString &args) override;
    bool execute(const QVariantMap &action) override;

    // The path that the arguments name: the home folder for blank text or "~", "~" at the
    // start standing for the home folder; a folder is sought relative to the current folder,
    // anything else relative to the home folder. Empty when nothing of that name exists. The
    // result may name a file.
    QString resolvePath(const QString &args) const;
};
