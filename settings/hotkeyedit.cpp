#include "hotkeyedit.h"

#include "globalhotkey.h"

#include <QKeyEvent>
#include <QSignalBlocker>

HotkeyEdit::HotkeyEdit(QWidget *parent) : QKeySequenceEdit(parent)
{
    setClearButtonEnabled(true);
}

bool HotkeyEdit::event(QEvent *event)
{
    // The base class records Tab like any other key, which would trap the focus here.
    if (event->type() == QEvent::KeyPress) {
        const auto *keyEvent = static_cast<QKeyEvent *>(event);
        const bool focusKey = keyEvent->key() == Qt::Key_Tab || keyEvent->key() == Qt::Key_Backtab;
        if (focusKey && (keyEvent->modifiers() & ~Qt::ShiftModifier) == Qt::NoModifier)
            return QWidget::event(event);
    }
    return QKeySequenceEdit::event(event);
}

void HotkeyEdit::keyPressEvent(QKeyEvent *event)
{
    // A modifier on its own is the start of a combination (or of Shift+Tab): it must not
    // wipe the hotkey shown, as the base class would.
    switch (event->key()) {
    case Qt::Key_Control:
    case Qt::Key_Shift:
    case Qt::Key_Alt:
    case Qt::Key_Meta:
    case Qt::Key_unknown:
        event->accept();
        return;
    default:
        break;
    }
    // Typing keys are no hotkeys: the shown one stays.
    if (!GlobalHotkey::isUsableCombination(QKeyCombination(event->modifiers(), Qt::Key(event->key())))) {
        event->accept();
        return;
    }
    const QKeySequence before = keySequence();
    {
        // The base class announces the empty sequence each recording starts from; only the
        // outcome is announced here.
        const QSignalBlocker blocker(this);
        QKeySequenceEdit::keyPressEvent(event);
        const QKeySequence recorded = keySequence();
        // Recording ends with every combination: the editor keeps that one alone, and the
        // next press starts a new recording instead of extending it.
        if (!recorded.isEmpty())
            setKeySequence(QKeySequence(recorded[recorded.count() - 1]));
    }
    if (keySequence() != before)
        Q_EMIT keySequenceChanged(keySequence());
    if (!keySequence().isEmpty())
        Q_EMIT editingFinished();
}
