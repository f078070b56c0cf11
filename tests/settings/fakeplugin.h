#pragma once

#include "iplugin.h"

// A plugin that only has words: enough for the page's cards and the registry's lookups.
class FakePlugin : public IPlugin
{
    Q_OBJECT

public:
    FakePlugin(const QString &word, const QStringList &aliases, QObject *parent)
        : IPlugin(parent), m_word(word), m_aliases(aliases)
    {
    }

    QString command() const override { return m_word; }
    QStringList aliases() const override { return m_aliases; }
    QString description() const override { return QStringLiteral("About ") + m_word; }
    QVariantList query(const QString &) override { return {}; }
    bool execute(const QVariantMap &) override { return false; }

private:
    QString m_word;
    QStringList m_aliases;
};
