// A label whose mnemonic hands the focus on the way dialog labels do: to the
// next control after it in template order that is enabled and stops the Tab
// key, wrapping round to the first. A disabled neighbour is passed over
// rather than swallowing the key.
#pragma once

#include <QLabel>
#include <QPointer>
#include <vector>

namespace app {

class MnemonicLabel : public QLabel {
public:
    MnemonicLabel(const QString& text, QWidget* parent);

    // The controls that may take the focus, in the order they are tried.
    void SetFocusOrder(const std::vector<QWidget*>& order);

protected:
    bool event(QEvent* e) override;

private:
    std::vector<QPointer<QWidget>> order_;
};

} // namespace app
