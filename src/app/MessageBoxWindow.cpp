#include "app/MessageBoxWindow.h"

#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTextDocument>
#include <QTextEdit>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace app {
namespace {

// A text at least this wide does not make the box narrower than its caption.
constexpr int kMinimumTextWidth = 160;

} // namespace

MessageBoxWindow::MessageBoxWindow(QWidget* parent, const QString& text) : QDialog(parent) {
    setWindowTitle(QGuiApplication::applicationDisplayName());

    textArea_ = new QTextEdit(this);
    textArea_->setObjectName(QStringLiteral("text"));
    textArea_->setReadOnly(true);
    textArea_->setFrameShape(QFrame::NoFrame);
    textArea_->setLineWrapMode(QTextEdit::WidgetWidth);
    textArea_->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    textArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    textArea_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    textArea_->setFocusPolicy(Qt::ClickFocus);
    // Drawn on the window's own background, as a label would be.
    textArea_->viewport()->setAutoFillBackground(false);
    textArea_->setPlainText(text);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, Qt::Horizontal, this);
    buttons->setCenterButtons(true);
    ok_ = buttons->button(QDialogButtonBox::Ok);
    ok_->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(textArea_);
    layout->addWidget(buttons);
    FitToText();
    ok_->setFocus();
}

void MessageBoxWindow::FitToText() {
    const QScreen* screen =
        parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);

    // As wide as the widest line of the text, up to half the screen, and as
    // tall as the text is at that width. Measured on a document of its own:
    // the text area lays out its own whenever it likes.
    QTextDocument document;
    document.setDefaultFont(textArea_->font());
    document.setDocumentMargin(textArea_->document()->documentMargin());
    QTextOption wrap = document.defaultTextOption();
    wrap.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    document.setDefaultTextOption(wrap);
    document.setPlainText(textArea_->toPlainText());
    const int maxWidth = std::max(kMinimumTextWidth, available.width() / 2);
    const int width =
        std::clamp(static_cast<int>(std::ceil(document.idealWidth())), kMinimumTextWidth, maxWidth);
    document.setTextWidth(width);
    const int height = static_cast<int>(std::ceil(document.size().height()));

    // Everything but the text: the margins, the button row and, outside the
    // window, the frame that a window manager adds with its title bar.
    const QMargins margins = layout()->contentsMargins();
    const int frame = 2 * style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this);
    const int rest =
        margins.top() + margins.bottom() + layout()->spacing() + ok_->sizeHint().height() + frame;
    const int maxHeight = std::max(ok_->sizeHint().height(), available.height() - rest);
    if (height <= maxHeight) {
        textArea_->setFixedSize(width, height);
    } else {
        // The bar takes its width from the text, which wraps a little sooner.
        textArea_->setFixedSize(width + textArea_->verticalScrollBar()->sizeHint().width(),
                                maxHeight);
    }
    layout()->setSizeConstraint(QLayout::SetFixedSize);
}

} // namespace app
