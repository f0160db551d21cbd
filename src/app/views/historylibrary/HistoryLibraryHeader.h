#pragma once

#include "app/model/appmodel/ShellRequests.h"

#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace ostrel {

class CaptureSession;
class ClipEditing;
class FirstFitBox;
class HistoryLibraryState;
class PreferenceState;

// The top of the history page: the title, the two capture buttons, the button
// that clears the history, and the filter row (count, search field, kind menu).
class HistoryLibraryHeader : public QWidget {
    Q_OBJECT
public:
    // `requests`: the capture buttons' requests; `preferences`: whether each capture is on.
    HistoryLibraryHeader(CaptureSession &capture, const PreferenceState &preferences, ClipEditing &editing,
                         ShellRequests requests, HistoryLibraryState &state, QWidget *parent = nullptr);

    // Takes the count, the enabled states and the fields from the model and the state.
    void refresh();
    // Ctrl+F: the keyboard focus goes into the search field.
    void focusSearch();

    QLabel *title() const { return m_title; }
    QPushButton *captureText() const { return m_captureText; }
    QPushButton *captureQR() const { return m_captureQR; }
    QPushButton *clearHistory() const { return m_clear; }
    QLabel *count() const { return m_count; }
    QLineEdit *search() const { return m_search; }
    QComboBox *kind() const { return m_kind; }
    FirstFitBox *titleRow() const { return m_titleRow; }

private:
    CaptureSession &m_capture;
    const PreferenceState &m_preferences;
    ClipEditing &m_editing;
    ShellRequests m_requests;
    HistoryLibraryState &m_state;
    FirstFitBox *m_titleRow;
    QLabel *m_title;
    QPushButton *m_captureText;
    QPushButton *m_captureQR;
    QPushButton *m_clear;
    QLabel *m_count;
    QLineEdit *m_search;
    QComboBox *m_kind;
};

} // namespace ostrel
