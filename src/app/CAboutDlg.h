// The About box: the program's icon, name and version, and an OK button.
// "OK", Enter, Esc and the close box all end it; nothing is read from it.
#pragma once

#include <QDialog>

namespace app {

class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 100;

    explicit CAboutDlg(QWidget* owner = nullptr);

    // The box holds no data: nothing to exchange in either direction.
    void DoDataExchange(bool) {}
};

} // namespace app
