#include "app/FitWidthValidator.h"

#include <QLineEdit>

namespace app {
namespace {

// QLineEdit keeps this margin inside its contents on either side, and the
// text cursor needs one pixel after the last character.
constexpr int kInnerMargin = 2;
constexpr int kCursorWidth = 1;

} // namespace

FitWidthValidator::FitWidthValidator(QLineEdit* edit) : QValidator(edit), edit_(edit) {}

QValidator::State FitWidthValidator::validate(QString& input, int&) const {
    const QMargins margins = edit_->textMargins();
    const int visible = edit_->contentsRect().width() - margins.left() - margins.right() -
                        2 * kInnerMargin - kCursorWidth;
    return edit_->fontMetrics().horizontalAdvance(input) <= visible ? Acceptable : Invalid;
}

} // namespace app
