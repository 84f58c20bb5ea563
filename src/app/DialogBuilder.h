// Places a dialog template's controls on a Qt dialog. Dialog units become
// pixels the way the dialog manager of the original platform converts them:
// a quarter of the dialog font's average character width across and an
// eighth of its height down, so the layout keeps its proportions in whatever
// font the template names.
#pragma once

#include "app/DialogTemplate.h"

#include <QFont>
#include <QRect>
#include <QString>
#include <vector>

class QDialog;
class QWidget;

namespace app {

struct BaseUnits {
    int x = 0;
    int y = 0;
};

// The object name of the control with numeric id `id`: "ctl1000".
QString ControlName(int id);
// The resource path of icon `id`.
QString IconResource(int id);

class DialogBuilder {
public:
    explicit DialogBuilder(const DialogTemplate& dialogTemplate);

    // Gives `dialog` the template's caption, font, frame and fixed size, then
    // creates the controls as its children in template order, each named by
    // ControlName (or "static<n>" for a control without an id, n counting
    // rows from 0), and returns them in that order. The tab order is the
    // template order, and a label's mnemonic passes the focus to the next
    // control after it that stops the Tab key.
    std::vector<QWidget*> Build(QDialog& dialog) const;

    // The template's font at the size its point size has on `widget`'s screen.
    QFont DialogFont(const QWidget& widget) const;
    // The average character width and the height of `font`, in pixels.
    static BaseUnits MeasureBaseUnits(const QFont& font);
    static QRect ToPixels(BaseUnits units, int x, int y, int width, int height);

private:
    QWidget* Create(const ControlTemplate& control, QDialog& dialog, BaseUnits units) const;

    const DialogTemplate& template_;
};

} // namespace app
