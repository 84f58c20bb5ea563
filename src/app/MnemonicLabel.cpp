#include "app/MnemonicLabel.h"

#include <QEvent>

namespace app {

MnemonicLabel::MnemonicLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {}

void MnemonicLabel::SetFocusOrder(const std::vector<QWidget*>& order) {
    order_.assign(order.begin(), order.end());
    // Qt underlines the mnemonic and registers its key only for a label with a
    // buddy; which control finally takes the focus is decided in event().
    setBuddy(order.empty() ? nullptr : order.front());
}

bool MnemonicLabel::event(QEvent* e) {
    if (e->type() != QEvent::Shortcut) {
        return QLabel::event(e);
    }
    for (const auto& w : order_) {
        if (w && w->isEnabled() && !w->isHidden()) {
            w->setFocus(Qt::ShortcutFocusReason);
            break;
        }
    }
    return true;
}

} // namespace app
