/*
 * Collects pointers to a settings view's controls once, in the constructor. It finds them by
 * object name, by widget type, by the "cmd" property that marks per-plugin controls, and by button
 * text. Later lookups only search these stored lists and maps.
 */
#pragma once

// The controls of a settings page, found the way a user finds them: by their labels, their
// place on the page and the plugin word each card control carries.

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QKeySequenceEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QWidget>

struct SettingsPage
{
    explicit SettingsPage(QWidget *view)
    {
        navigation = view->findChild<QListWidget *>(QStringLiteral("settingsNavigation"));
        pages = view->findChild<QStackedWidget *>(QStringLiteral("settingsPages"));
        const auto combos = view->findChildren<QComboBox *>();
        for (QComboBox *combo : combos)
            (combo->itemData(0).isValid() ? theme : engine) = combo;
        for (QKeySequenceEdit *edit : view->findChildren<QKeySequenceEdit *>()) {
            // A control carrying "cmd" belongs to a plugin card. The one edit without it is taken
            // as the main hotkey.
            if (edit->property("cmd").isValid())
                pluginHotkeys.append(edit);
            else
                mainHotkey = edit;
        }
        for (QCheckBox *box : view->findChildren<QCheckBox *>()) {
            if (box->property("cmd").isValid())
                pluginBoxes.append(box);
            else
                boxes.insert(box->text(), box);
        }
        for (QPushButton *button : view->findChildren<QPushButton *>()) {
            // Matched by exact English text, so the buttons are not found under another text.
            if (button->text() == QLatin1String("Enable all"))
                enableAll = button;
            else if (button->text() == QLatin1String("Disable all"))
                disableAll = button;
        }
        // The view must contain a QDialogButtonBox, because it is used without a check.
        auto *buttonBox = view->findChild<QDialogButtonBox *>();
        save = buttonBox->button(QDialogButtonBox::Save);
        cancel = buttonBox->button(QDialogButtonBox::Cancel);
    }

    // Gives nullptr for a label that is not on the page.
    QCheckBox *box(const char *label) const { return boxes.value(QString::fromUtf8(label)); }

    // Returns the first box in pluginBoxes whose "cmd" equals the word, or nullptr.
    QCheckBox *pluginBox(const QString &word) const
    {
        for (QCheckBox *box : pluginBoxes)
            if (box->property("cmd").toString() == word)
                return box;
        return nullptr;
    }

    QKeySequenceEdit *pluginHotkey(const QString &word) const
    {
        for (QKeySequenceEdit *edit : pluginHotkeys)
            if (edit->property("cmd").toString() == word)
                return edit;
        return nullptr;
    }

    QListWidget *navigation = nullptr;
    QStackedWidget *pages = nullptr;
    QComboBox *theme = nullptr;
    QComboBox *engine = nullptr;
    QKeySequenceEdit *mainHotkey = nullptr;
    QMap<QString, QCheckBox *> boxes; // the option boxes by label
    QList<QCheckBox *> pluginBoxes;   // in card order
    QList<QKeySequenceEdit *> pluginHotkeys;
    QPushButton *enableAll = nullptr;
    QPushButton *disableAll = nullptr;
    QPushButton *save = nullptr;
    QPushButton *cancel = nullptr;
};
