#pragma once

#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace ostrel {

class CaptureSession;
class PreferenceState;

// The content of the QR chooser window: the codes one capture found, each with
// its picture and its text (plain, at most three lines) and a button to save
// it, and buttons to cancel or save them all. Follows the model's candidates
// and preferences. `close` closes the window and cancels the recognition.
class QRSelectionView : public QWidget {
    Q_OBJECT
public:
    QRSelectionView(CaptureSession &capture, PreferenceState &preferences, std::function<void()> close,
                    QWidget *parent = nullptr);

    static constexpr QSize size{600, 430};

private:
    void rebuild();
    void refreshButtons();

    CaptureSession &m_capture;
    PreferenceState &m_preferences;
    std::function<void()> m_close;
    QLabel *m_title = nullptr;
    QVBoxLayout *m_rows = nullptr;
    QWidget *m_rowsHost = nullptr;
    QPushButton *m_saveAll = nullptr;
};

} // namespace ostrel
