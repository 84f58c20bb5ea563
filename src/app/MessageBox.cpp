/*
 * Shows a modal box and returns once it closes, unless an answer was set beforehand, which Show
 * uses up while recording the text.
 */
#include "app/MessageBox.h"

#include "app/MessageBoxWindow.h"

namespace app {

bool MessageBox::nextAnswerSet_ = false;
MessageBox::Button MessageBox::nextAnswer_ = MessageBox::Ok;
QStringList MessageBox::answered_;

MessageBox::Button MessageBox::Show(QWidget* parent, const QString& text) {
    if (nextAnswerSet_) {
        nextAnswerSet_ = false;
        answered_.append(text);
        return nextAnswer_;
    }
    MessageBoxWindow box(parent, text);
    box.exec();
    return Ok;
}

void MessageBox::SetNextAnswer(Button answer) {
    nextAnswer_ = answer;
    nextAnswerSet_ = true;
}

QStringList MessageBox::TakeAnsweredTexts() {
    QStringList texts;
    // The swap empties answered_, so no text is handed out twice.
    texts.swap(answered_);
    return texts;
}

} // namespace app
