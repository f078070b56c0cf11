#pragma once

#include <QCoreApplication>
#include <QString>
#include <QTranslator>

// The program's texts in Chinese while it is in place: loads the zh_CN translation from the
// resources and installs it. remove(), or the end of its scope, takes it away again, so that
// what follows sees the English texts.
class ChineseTranslation
{
public:
    ChineseTranslation()
    {
        m_loaded = m_translator.load(QStringLiteral(":/i18n/Kavrik_zh_CN.qm"));
        if (m_loaded)
            m_installed = QCoreApplication::installTranslator(&m_translator);
    }
    ~ChineseTranslation() { remove(); }
    ChineseTranslation(const ChineseTranslation &) = delete;
    ChineseTranslation &operator=(const ChineseTranslation &) = delete;

    bool isLoaded() const { return m_loaded; }

    void remove()
    {
        if (m_installed)
            QCoreApplication::removeTranslator(&m_translator);
        m_installed = false;
    }

private:
    QTranslator m_translator;
    bool m_loaded = false;
    bool m_installed = false;
};
