/*
 * Tracks whether a user's file must be copied aside before a save replaces it, and turns a failed
 * copy into a refusal of every later save of the run.
 */
#include "guardedfile.h"

#include "safefile.h"

#include <QDebug>

GuardedFile::GuardedFile(const QString &path) : m_path(path) {}

const QString &GuardedFile::path() const
{
    return m_path;
}

void GuardedFile::keepAside()
{
    // An empty result from SafeFile::keepAside counts as a failed copy.
    m_state = SafeFile::keepAside(m_path).isEmpty() ? State::Refused : State::Free;
}

void GuardedFile::keepAsideBeforeSaving()
{
    // Only a free file is marked, so a refusal is never undone.
    if (m_state == State::Free)
        m_state = State::CopyDue;
}

bool GuardedFile::maySave()
{
    // The due copy is made only here, at the first save.
    if (m_state == State::CopyDue)
        keepAside();
    if (m_state == State::Refused) {
        qWarning().noquote() << "Not saved:" << m_path
                             << "keeps what could not be read from it, and changes last until the program ends";
        return false;
    }
    return true;
}
