#include "app/CNrvSqlDiveviDlg.h"

#include "app/CAboutDlg.h"
#include "app/FileOpenDialog.h"
#include "app/LogModel.h"
#include "app/LogView.h"
#include "app/MessageBox.h"

#include <QAction>
#include <QBackingStore>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QWindow>

namespace app {
namespace {

// Narrow text is the system's 8-bit encoding, as it is everywhere in the program.
QString ToQt(std::string_view text) {
    return QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size()));
}

std::string FromQt(const QString& text) {
    return text.toLocal8Bit().toStdString();
}

// What a user gives through the keyboard, the mouse or another pointer.
bool IsUserInput(QEvent::Type type) {
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Shortcut:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::NonClientAreaMouseMove:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::InputMethod:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::TabletMove:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        return true;
    default:
        return false;
    }
}

// The control of template 102 that `widget` is or lies in, -1 for none.
int ControlIdOf(const QWidget* widget, const QWidget* dialog) {
    while (widget != nullptr && widget->parentWidget() != dialog) {
        widget = widget->parentWidget();
    }
    if (widget == nullptr || !widget->objectName().startsWith(QStringLiteral("ctl"))) {
        return -1;
    }
    bool number = false;
    const int id = widget->objectName().mid(3).toInt(&number);
    return number ? id : -1;
}

} // namespace

CNrvSqlDiveviDlg::CNrvSqlDiveviDlg(machinestore::MachineStore& store,
                                   machinestore::PasswordProtector& protector,
                                   platform::CompanionWindowFinder& finder,
                                   const std::string& enginePath, QWidget* parent)
    : QDialog(parent), runService_(enginePath),
      logic_(*this, store, protector, finder, runService_), icon_(IconResource(kIconId)) {
    const DialogTemplate dialogTemplate = DialogTemplate::Load(kTemplateId);
    DialogBuilder(dialogTemplate).Build(*this);
    for (int id : kControlIds) {
        Require(id);
    }
    // The dialog's initialisation data: the combo box's list.
    for (const InitEntry& entry : dialogTemplate.initData) {
        if (auto* combo = Control<QComboBox>(entry.controlId)) {
            combo->addItem(ToQt(entry.text));
        }
    }
    logView_ = Control<LogView>(IdLog);
    logView_->setModel(&logModel_);
    log_ = std::make_unique<ListOutputLog>(logModel_, *logView_);
    ConnectHandlers();
    OnInitDialog();
    // Sees the input of every window first; it drops some only during a run.
    QCoreApplication::instance()->installEventFilter(this);
}

CNrvSqlDiveviDlg::~CNrvSqlDiveviDlg() {
    // The list outlives the model as a child window; it must not look at it
    // once it is gone.
    logView_->setModel(nullptr);
}

void CNrvSqlDiveviDlg::ConnectHandlers() {
    auto onClick = [this](int id, void (CNrvSqlDiveviDlg::*handler)()) {
        connect(Control<QAbstractButton>(id), &QAbstractButton::clicked, this,
                [this, handler] { (this->*handler)(); });
    };
    onClick(IdBrowseScript, &CNrvSqlDiveviDlg::OnBrowseScript);
    onClick(IdRunSql, &CNrvSqlDiveviDlg::OnRunSql);
    onClick(IdBrowseAccessDb, &CNrvSqlDiveviDlg::OnBrowseAccessDb);
    for (int id : {IdAccess, IdDsn, IdSqlServer, IdAuthType}) {
        onClick(id, &CNrvSqlDiveviDlg::UpdateControlStates);
    }
    onClick(IdCopyToClipboard, &CNrvSqlDiveviDlg::OnCopyToClipboard);
    onClick(IdClose, &CNrvSqlDiveviDlg::OnClose);
    connect(logView_, &LogView::DoubleClicked, this, &CNrvSqlDiveviDlg::OnLogDoubleClick);
}

int CNrvSqlDiveviDlg::DoModal() {
    return exec();
}

void CNrvSqlDiveviDlg::OnInitDialog() {
    // The menu starts with "Close"; the logic appends the About item.
    BuildSystemMenu();
    logic_.OnInitDialog();
    setWindowIcon(icon_);
    auto* first = Control<QLineEdit>(IdFileName);
    first->setFocus(Qt::TabFocusReason);
    first->selectAll();
}

void CNrvSqlDiveviDlg::BuildSystemMenu() {
    systemMenu_ = new QMenu(this);
    systemMenu_->setObjectName(QStringLiteral("systemMenu"));
    QAction* close = systemMenu_->addAction(tr("&Close"));
    closeAction_ = close;
    close->setShortcut(QKeySequence(Qt::ALT | Qt::Key_F4));
    // Reachable as a key of the dialog too, for when no window manager
    // turns Alt+F4 into a close request.
    addAction(close);
    connect(close, &QAction::triggered, this, [this] { OnSysCommand(kScClose, 0); });

    auto* altSpace = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Space), this);
    connect(altSpace, &QShortcut::activated, this,
            [this] { systemMenu_->popup(mapToGlobal(QPoint(0, 0))); });
}

void CNrvSqlDiveviDlg::reject() {
    OnCopyToClipboard();
}

void CNrvSqlDiveviDlg::closeEvent(QCloseEvent* event) {
    const bool stopping = logic_.Running();
    OnClose();
    if (stopping) {
        event->ignore();
    } else {
        event->accept();
    }
}

bool CNrvSqlDiveviDlg::eventFilter(QObject* watched, QEvent* event) {
    if (!logic_.Running() || !IsUserInput(event->type())) {
        return false;
    }
    return !StopsTheRun(watched, event);
}

bool CNrvSqlDiveviDlg::StopsTheRun(QObject* watched, QEvent* event) const {
    if (event->type() == QEvent::Shortcut) {
        return watched == closeAction_;
    }
    if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonRelease) {
        return false;
    }
    // Looked at in the window, before the click reaches a widget (and the
    // focus moves), and again in the widget it then goes to.
    const QWidget* target = qobject_cast<const QWidget*>(watched);
    if (watched == windowHandle()) {
        const auto* mouse = static_cast<const QMouseEvent*>(event);
        target = childAt(mapFromGlobal(mouse->globalPosition().toPoint()));
    }
    return target != nullptr && dialog::MainDialog::TakesClickDuringRun(ControlIdOf(target, this));
}

void CNrvSqlDiveviDlg::contextMenuEvent(QContextMenuEvent* event) {
    systemMenu_->exec(event->globalPos());
}

void CNrvSqlDiveviDlg::OnSysCommand(unsigned command, long position) {
    if (logic_.OnSysCommand(command, position)) {
        return;
    }
    // The platform's default handling of the one other command on the menu.
    if ((command & 0xFFF0) == kScClose) {
        close();
    }
}

std::string CNrvSqlDiveviDlg::GetText(int id) const {
    QWidget* control = Require(id);
    if (auto* edit = qobject_cast<QLineEdit*>(control)) {
        return FromQt(edit->text());
    }
    if (auto* combo = qobject_cast<QComboBox*>(control)) {
        return FromQt(combo->currentText());
    }
    if (auto* label = qobject_cast<QLabel*>(control)) {
        return FromQt(label->text());
    }
    return {};
}

void CNrvSqlDiveviDlg::SetText(int id, std::string_view text) {
    QWidget* control = Require(id);
    if (auto* edit = qobject_cast<QLineEdit*>(control)) {
        edit->setText(ToQt(text));
    } else if (auto* combo = qobject_cast<QComboBox*>(control)) {
        combo->setEditText(ToQt(text));
    } else if (auto* label = qobject_cast<QLabel*>(control)) {
        label->setText(ToQt(text));
    }
}

bool CNrvSqlDiveviDlg::IsChecked(int id) const {
    return Require<QAbstractButton>(id)->isChecked();
}

void CNrvSqlDiveviDlg::SetChecked(int id, bool checked) {
    Require<QAbstractButton>(id)->setChecked(checked);
}

void CNrvSqlDiveviDlg::CheckRadio(int firstId, int lastId, int checkId) {
    // An exclusive group refuses to clear its last checked button, and an id
    // outside the group must leave all of them clear.
    for (int id = firstId; id <= lastId; ++id) {
        Require<QRadioButton>(id)->setAutoExclusive(false);
    }
    for (int id = firstId; id <= lastId; ++id) {
        Require<QRadioButton>(id)->setChecked(id == checkId);
    }
    for (int id = firstId; id <= lastId; ++id) {
        Require<QRadioButton>(id)->setAutoExclusive(true);
    }
}

void CNrvSqlDiveviDlg::Enable(int id, bool enabled) {
    Require(id)->setEnabled(enabled);
}

bool CNrvSqlDiveviDlg::SelectComboPrefix(int id, std::string_view prefix) {
    auto* combo = Require<QComboBox>(id);
    const QString name = ToQt(prefix);
    for (int i = 0; i < combo->count(); ++i) {
        if (combo->itemText(i).startsWith(name, Qt::CaseInsensitive)) {
            combo->setCurrentIndex(i);
            return true;
        }
    }
    return false;
}

void CNrvSqlDiveviDlg::ClearList(int id) {
    Require<LogView>(id);
    log_->Clear();
}

void CNrvSqlDiveviDlg::AppendListLine(int id, std::string_view text) {
    Require<LogView>(id);
    log_->AppendLine(text);
}

std::size_t CNrvSqlDiveviDlg::ListLineCount(int id) const {
    Require<LogView>(id);
    return logModel_.LineCount();
}

std::string CNrvSqlDiveviDlg::ListLine(int id, std::size_t index) const {
    Require<LogView>(id);
    return std::string(logModel_.Line(index));
}

std::optional<std::size_t> CNrvSqlDiveviDlg::SelectedListLine(int id) const {
    Require<LogView>(id);
    const QModelIndexList selected = logView_->selectionModel()->selectedIndexes();
    if (selected.isEmpty()) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(selected.front().row());
}

void CNrvSqlDiveviDlg::ShowMessage(std::string_view text) {
    MessageBox::Show(this, ToQt(text));
}

bool CNrvSqlDiveviDlg::SetClipboardText(const std::string& text) {
    QGuiApplication::clipboard()->setText(ToQt(text));
    return true;
}

std::optional<std::string>
CNrvSqlDiveviDlg::RequestFileOpen(const dialog::FileOpenRequest& request) {
    // The read-only box is Qt's to leave out, and FileOpenDialog checks the
    // folder; a name typed without an extension gets none.
    FileOpenDialog picker(this, ToQt(request.initialName), request.filterText);
    if (picker.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    const QStringList files = picker.selectedFiles();
    if (files.isEmpty()) {
        return std::nullopt;
    }
    return FromQt(QDir::toNativeSeparators(files.front()));
}

int CNrvSqlDiveviDlg::RunModal(int templateId) {
    if (templateId != CAboutDlg::kTemplateId) {
        return 0;
    }
    CAboutDlg about(this);
    return about.exec();
}

void CNrvSqlDiveviDlg::AddSystemMenuSeparator() {
    systemMenu_->addSeparator();
}

void CNrvSqlDiveviDlg::AddSystemMenuItem(unsigned command, std::string_view text) {
    QAction* item = systemMenu_->addAction(ToQt(text));
    connect(item, &QAction::triggered, this, [this, command] { OnSysCommand(command, 0); });
}

void CNrvSqlDiveviDlg::Repaint() {
    log_->Flush();
    // What the list's new lines call for first: its scroll bars shown or
    // hidden, which Qt leaves to the event loop.
    logView_->FollowScrollBars();
    // Paints what has changed since the last paint, and only that: the new
    // log rows, the scroll bars, the status line. Rendering the whole dialog
    // again would cost several times as much after every statement.
    QCoreApplication::sendPostedEvents(this, QEvent::UpdateRequest);
    // Then the whole window from the image just brought up to date, so that
    // a part that another window uncovered since the last paint shows again:
    // its expose event waits in the queue until the run is over.
    QWindow* window = windowHandle();
    if (QBackingStore* store = backingStore(); store && window && window->isExposed()) {
        store->flush(QRegion(rect()), window);
    }
}

void CNrvSqlDiveviDlg::ServeDuringRun() {
    // The event filter drops the input among what comes now.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void CNrvSqlDiveviDlg::EndDialog(int result) {
    done(result == kIdOk ? QDialog::Accepted : QDialog::Rejected);
}

} // namespace app
