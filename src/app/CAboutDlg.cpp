/*
 * Builds the About box from its template, then makes the OK button accept the dialog and take the
 * focus.
 */
#include "app/CAboutDlg.h"

#include "app/DialogBuilder.h"
#include "app/DialogTemplate.h"

#include <QPushButton>

namespace app {
namespace {

constexpr int kIdOk = 1;

} // namespace

CAboutDlg::CAboutDlg(QWidget* owner) : QDialog(owner) {
    const DialogTemplate dialogTemplate = DialogTemplate::Load(kTemplateId);
    DialogBuilder(dialogTemplate).Build(*this);
    // The lookup is by object name, so Build must run first.
    auto* ok = findChild<QPushButton*>(ControlName(kIdOk));
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    ok->setFocus();
}

} // namespace app
