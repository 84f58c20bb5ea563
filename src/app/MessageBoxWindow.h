// The window of a message box: the text, whole, above one OK button. The text
// wraps at the words where it can and inside a word that is wider than the
// box; a text taller than the screen leaves room for the button and scrolls.
#pragma once

#include <QDialog>

class QPushButton;
class QTextEdit;

namespace app {

class MessageBoxWindow : public QDialog {
    Q_OBJECT
public:
    MessageBoxWindow(QWidget* parent, const QString& text);

    QTextEdit* TextArea() const { return textArea_; }
    QPushButton* OkButton() const { return ok_; }

private:
    void FitToText();

    QTextEdit* textArea_ = nullptr;
    QPushButton* ok_ = nullptr;
};

} // namespace app
