// Keeps the text of an edit field within the width the field shows, for a
// field that does not scroll sideways: typing stops at the visible width.
// Text set by the program is not checked.
#pragma once

#include <QValidator>

class QLineEdit;

namespace app {

class FitWidthValidator : public QValidator {
public:
    explicit FitWidthValidator(QLineEdit* edit);

    State validate(QString& input, int& pos) const override;

private:
    QLineEdit* edit_;
};

} // namespace app
