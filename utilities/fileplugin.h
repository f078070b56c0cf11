#pragma once

#include "iplugin.h"

#include <memory>

class FileIndex;

// The "file" command: asks the file index for the names that match the arguments and lists at
// most 50 of them in the index's order; a chosen one opens with its default application. A
// blank text, an index that cannot be reached, a failed search and an empty answer each give
// one row that says so.
class FilePlugin : public IPlugin
{
    Q_OBJECT

public:
    // Searches the system's plocate database.
    explicit FilePlugin(QObject *parent = nullptr);
    explicit FilePlugin(std::unique_ptr<FileIndex> index, QObject *parent = nullptr);
    ~FilePlugin() override;

    QString command() const override;
    QString description() const override;
    QVariantList query(const QString &args) override;
    bool execute(const QVariantMap &action) override;

    // The cached icon file of the path (the name the application index uses too), made from
    // the path's icon the first time; empty when the path gives no icon or it cannot be stored.
    QString iconPathForFile(const QString &path);

private:
    QString m_iconDir;
    std::unique_ptr<FileIndex> m_index;
};
