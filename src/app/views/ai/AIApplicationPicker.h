#pragma once

#include "app/model/ai/AIHandoffController.h"

#include <QWidget>

#include <functional>
#include <optional>

class QComboBox;
class QPushButton;

namespace ostrel {

// The choice of the desktop AI application a prompt is handed to: "渡すアプリ"
// ("コピーだけ", then the hand-off's choices by name) and "アプリを選ぶ…".
// Used by the AI settings page and the AI window's hand-off mode.
class AIApplicationPicker : public QWidget {
    Q_OBJECT
public:
    // Asks the user for an application among `offered` (the installed entries);
    // nothing when cancelled. Returns the entry's path.
    using Chooser = std::function<std::optional<QString>(QWidget *parent, const QList<DesktopApplication> &offered)>;

    explicit AIApplicationPicker(AIHandoffController &handoff, QWidget *parent = nullptr);

    // Replaces the dialog "アプリを選ぶ…" opens (tests).
    void setChooser(Chooser chooser) { m_chooser = std::move(chooser); }
    // "アプリを選ぶ…": asks, then hands the answer to the hand-off controller.
    void chooseApplication();
    void refresh();

    QComboBox *applications() const { return m_applications; }

    // The default chooser: a list of the installed entries, or a file chooser
    // on desktop entries when there is none.
    static std::optional<QString> askForApplication(QWidget *parent, const QList<DesktopApplication> &offered);

private:
    AIHandoffController &m_handoff;
    QComboBox *m_applications;
    QPushButton *m_choose;
    Chooser m_chooser = askForApplication;
};

} // namespace ostrel
