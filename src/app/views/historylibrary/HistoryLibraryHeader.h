#pragma once

#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace ostrel {

class AppModel;
class FirstFitBox;
class HistoryLibraryState;

// The top of the history page: the title, the two capture buttons, the button
// that clears the history, and the filter row (count, search field, kind menu).
class HistoryLibraryHeader : public QWidget {
    Q_OBJECT
public:
    HistoryLibraryHeader(AppModel &model, HistoryLibraryState &state, QWidget *parent = nullptr);

    // Takes the count, the enabled states and the fields from the model and the state.
    void refresh();
    // Ctrl+F: the keyboard focus goes into the search field.
    void focusSearch();

    QLabel *title() const { return title_; }
    QPushButton *captureText() const { return captureText_; }
    QPushButton *captureQR() const { return captureQR_; }
    QPushButton *clearHistory() const { return clear_; }
    QLabel *count() const { return count_; }
    QLineEdit *search() const { return search_; }
    QComboBox *kind() const { return kind_; }
    FirstFitBox *titleRow() const { return titleRow_; }

private:
    AppModel &model_;
    HistoryLibraryState &state_;
    FirstFitBox *titleRow_;
    QLabel *title_;
    QPushButton *captureText_;
    QPushButton *captureQR_;
    QPushButton *clear_;
    QLabel *count_;
    QLineEdit *search_;
    QComboBox *kind_;
};

} // namespace ostrel
