#pragma once

#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace ostrel {

class AppModel;

// The content of the QR chooser window: the codes one capture found, each with
// its picture and its text (plain, at most three lines) and a button to save
// it, and buttons to cancel or save them all. Follows the model's candidates
// and preferences. `close` closes the window and cancels the recognition.
class QRSelectionView : public QWidget {
    Q_OBJECT
public:
    QRSelectionView(AppModel &model, std::function<void()> close, QWidget *parent = nullptr);

    static constexpr QSize size{600, 430};

private:
    void rebuild();
    void refreshButtons();

    AppModel &model_;
    std::function<void()> close_;
    QLabel *title_ = nullptr;
    QVBoxLayout *rows_ = nullptr;
    QWidget *rowsHost_ = nullptr;
    QPushButton *saveAll_ = nullptr;
};

} // namespace ostrel
