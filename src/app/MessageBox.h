// The program's message boxes: a text and one OK button, modal to the window
// given, with the application's name as the caption and no icon. The whole
// text shows, however long (MessageBoxWindow). A test
// answers the next box in advance and reads back what it would have shown.
#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace app {

class MessageBox {
public:
    enum Button { Ok };

    // Shows `text` until the user dismisses it.
    static Button Show(QWidget* parent, const QString& text);

    // The next Show returns `answer` at once, without a window, and keeps its
    // text for TakeAnsweredTexts.
    static void SetNextAnswer(Button answer);
    // The texts of the boxes answered in advance since the last call, oldest first.
    static QStringList TakeAnsweredTexts();
    // Drops an answer that no box has taken.
    static void ForgetNextAnswer() { nextAnswerSet_ = false; }

private:
    static bool nextAnswerSet_;
    static Button nextAnswer_;
    static QStringList answered_;
};

} // namespace app
