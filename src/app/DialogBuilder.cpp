#include "app/DialogBuilder.h"

#include "app/FitWidthValidator.h"
#include "app/LogView.h"
#include "app/MnemonicLabel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <algorithm>
#include <cmath>

namespace app {
namespace {

// The icon static control takes the icon's own size, whatever the template says.
constexpr int kIconSize = 32;

// a * b / c, rounded half away from zero, as dialog units are converted.
int MulDiv(int a, int b, int c) {
    return static_cast<int>(std::lround(static_cast<double>(a) * b / c));
}

QString Text(const ControlTemplate& control) {
    return QString::fromUtf8(control.text.data(), static_cast<qsizetype>(control.text.size()));
}

bool IsStatic(ControlKind kind) {
    return kind == ControlKind::Label || kind == ControlKind::GroupBox || kind == ControlKind::Icon;
}

QLabel* CreateLabel(const ControlTemplate& control, QWidget* parent) {
    const QString text = Text(control);
    QLabel* label = control.Has("noprefix") || !text.contains(u'&')
                        ? new QLabel(text, parent)
                        : new MnemonicLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    // Static text wraps at word boundaries and starts at the top of its box.
    label->setWordWrap(true);
    label->setAlignment((control.Has("right") ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignTop);
    if (control.Has("sunken")) {
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        label->setLineWidth(1);
        // A framed QLabel indents its text by half an "x" on every aligned
        // side, which in a one-line box cuts off the descenders.
        label->setIndent(1);
    }
    return label;
}

QLineEdit* CreateEdit(const ControlTemplate& control, QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setFrame(control.Has("border"));
    if (control.Has("password")) {
        edit->setEchoMode(QLineEdit::Password);
    }
    if (!control.Has("autohscroll")) {
        edit->setValidator(new FitWidthValidator(edit));
    }
    return edit;
}

QPushButton* CreateButton(const ControlTemplate& control, QWidget* parent) {
    auto* button = new QPushButton(Text(control), parent);
    if (control.Has("default")) {
        button->setDefault(true);
    }
    return button;
}

QGroupBox* CreateGroupBox(const ControlTemplate& control, QWidget* parent) {
    auto* group = new QGroupBox(Text(control), parent);
    // The frame's top edge runs through the middle of the title, so the
    // frame keeps the box's full height as the template places it.
    const int halfText = group->fontMetrics().height() / 2;
    group->setStyleSheet(
        QStringLiteral("QGroupBox { border: 1px solid palette(mid); margin-top: %1px; }"
                       "QGroupBox::title { subcontrol-origin: margin; left: %2px;"
                       " padding: 0 2px; }")
            .arg(halfText)
            .arg(group->fontMetrics().averageCharWidth()));
    return group;
}

LogView* CreateListBox(const ControlTemplate& control, QWidget* parent) {
    auto* list = new LogView(parent);
    list->setFrameStyle(control.Has("border") ? QFrame::StyledPanel | QFrame::Sunken
                                              : QFrame::NoFrame);
    list->setVerticalScrollBarPolicy(control.Has("vscroll") ? Qt::ScrollBarAsNeeded
                                                            : Qt::ScrollBarAlwaysOff);
    list->setHorizontalScrollBarPolicy(control.Has("hscroll") ? Qt::ScrollBarAsNeeded
                                                              : Qt::ScrollBarAlwaysOff);
    return list;
}

// `rect` is the template's place; the combo box keeps only the closed box's
// height of it.
QComboBox* CreateComboBox(const ControlTemplate& control, QWidget* parent, QRect& rect) {
    auto* combo = new QComboBox(parent);
    combo->setEditable(control.Has("dropdown"));
    // The program decides what the list holds; Enter must not add to it,
    // and typing must not complete a name the user did not type.
    combo->setInsertPolicy(QComboBox::NoInsert);
    if (QLineEdit* edit = combo->lineEdit()) {
        combo->setCompleter(nullptr);
        if (!control.Has("autohscroll")) {
            edit->setValidator(new FitWidthValidator(edit));
        }
    }
    // The template's height includes the dropped-down list; the closed
    // box is as tall as its font needs, and the list gets the rest.
    const int closed = std::min(rect.height(), combo->sizeHint().height());
    const int itemHeight = std::max(1, combo->fontMetrics().height() + 2);
    combo->setMaxVisibleItems(std::max(1, (rect.height() - closed) / itemHeight));
    rect.setHeight(closed);
    return combo;
}

// `rect` takes the icon's own size.
QLabel* CreateIcon(const ControlTemplate& control, QWidget* parent, QRect& rect) {
    auto* icon = new QLabel(parent);
    icon->setPixmap(QIcon(IconResource(std::stoi(control.text))).pixmap(kIconSize, kIconSize));
    rect.setSize(QSize(kIconSize, kIconSize));
    return icon;
}

} // namespace

QString ControlName(int id) {
    return QStringLiteral("ctl%1").arg(id);
}

QString IconResource(int id) {
    return QStringLiteral(":/res/icon%1.png").arg(id);
}

DialogBuilder::DialogBuilder(const DialogTemplate& dialogTemplate) : template_(dialogTemplate) {}

QFont DialogBuilder::DialogFont(const QWidget& widget) const {
    QFont font(QString::fromStdString(template_.fontFace));
    // A point size becomes whole pixels as the original platform rounds it,
    // so the base units match those the template was laid out in.
    font.setPixelSize(MulDiv(template_.fontPoints, widget.logicalDpiY(), 72));
    return font;
}

BaseUnits DialogBuilder::MeasureBaseUnits(const QFont& font) {
    const QFontMetrics metrics(font);
    const int alphabet = metrics.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    return {(alphabet / 26 + 1) / 2, metrics.height()};
}

QRect DialogBuilder::ToPixels(BaseUnits units, int x, int y, int width, int height) {
    return QRect(MulDiv(x, units.x, 4), MulDiv(y, units.y, 8), MulDiv(width, units.x, 4),
                 MulDiv(height, units.y, 8));
}

QWidget* DialogBuilder::Create(const ControlTemplate& control, QDialog& dialog,
                               BaseUnits units) const {
    QRect rect = ToPixels(units, control.x, control.y, control.width, control.height);
    QWidget* widget = nullptr;
    switch (control.kind) {
    case ControlKind::Label:
        widget = CreateLabel(control, &dialog);
        break;
    case ControlKind::Edit:
        widget = CreateEdit(control, &dialog);
        break;
    case ControlKind::Button:
        widget = CreateButton(control, &dialog);
        break;
    case ControlKind::GroupBox:
        widget = CreateGroupBox(control, &dialog);
        break;
    case ControlKind::Radio: {
        auto* radio = new QRadioButton(Text(control), &dialog);
        radio->setAutoExclusive(control.Has("auto"));
        widget = radio;
        break;
    }
    case ControlKind::CheckBox:
        widget = new QCheckBox(Text(control), &dialog);
        break;
    case ControlKind::ListBox:
        widget = CreateListBox(control, &dialog);
        break;
    case ControlKind::ComboBox:
        widget = CreateComboBox(control, &dialog, rect);
        break;
    case ControlKind::Icon:
        widget = CreateIcon(control, &dialog, rect);
        break;
    }
    if (IsStatic(control.kind)) {
        widget->setFocusPolicy(Qt::NoFocus);
    } else {
        widget->setFocusPolicy(control.Has("tabstop") ? Qt::StrongFocus : Qt::ClickFocus);
    }
    widget->setGeometry(rect);
    return widget;
}

std::vector<QWidget*> DialogBuilder::Build(QDialog& dialog) const {
    dialog.setWindowTitle(QString::fromStdString(template_.caption));
    dialog.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    dialog.setFont(DialogFont(dialog));
    const BaseUnits units = MeasureBaseUnits(dialog.font());
    dialog.setFixedSize(ToPixels(units, 0, 0, template_.width, template_.height).size());

    std::vector<QWidget*> widgets;
    widgets.reserve(template_.controls.size());
    for (std::size_t i = 0; i < template_.controls.size(); ++i) {
        const ControlTemplate& control = template_.controls[i];
        QWidget* widget = Create(control, dialog, units);
        widget->setObjectName(control.id >= 0 ? ControlName(control.id)
                                              : QStringLiteral("static%1").arg(i));
        widgets.push_back(widget);
    }

    std::vector<QWidget*> tabStops;
    for (QWidget* w : widgets) {
        if (w->focusPolicy() & Qt::TabFocus) {
            tabStops.push_back(w);
        }
    }
    for (std::size_t i = 1; i < tabStops.size(); ++i) {
        QWidget::setTabOrder(tabStops[i - 1], tabStops[i]);
    }
    for (std::size_t i = 0; i < widgets.size(); ++i) {
        auto* label = dynamic_cast<MnemonicLabel*>(widgets[i]);
        if (!label) {
            continue;
        }
        // The controls after the label, then round from the first.
        std::vector<QWidget*> order;
        for (std::size_t k = 1; k < widgets.size(); ++k) {
            QWidget* w = widgets[(i + k) % widgets.size()];
            if (w->focusPolicy() & Qt::TabFocus) {
                order.push_back(w);
            }
        }
        label->SetFocusOrder(order);
    }
    return widgets;
}

} // namespace app
