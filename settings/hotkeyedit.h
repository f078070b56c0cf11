#pragma once

#include <QKeySequenceEdit>

// A key-sequence editor for one hotkey: it holds a single key combination, the one recorded
// last (Ctrl+A then Ctrl+B leaves Ctrl+B), and its clear button empties it. The hotkey shown
// stays until a whole new combination is pressed. Only a combination that may be taken for
// the whole desktop is recorded (GlobalHotkey::isUsableCombination): a plain or shifted letter
// is typing, not a hotkey. Tab and Shift+Tab move the focus on instead of being recorded, so
// the page stays usable from the keyboard.
class HotkeyEdit : public QKeySequenceEdit
{
    Q_OBJECT

public:
    explicit HotkeyEdit(QWidget *parent = nullptr);

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
};
