#include "app/CNrvSqlDiveviDlg.h"

#include "app/CAboutDlg.h"
#include "app/CompanionWindowFinder.h"
#include "app/FileOpenDialog.h"
#include "app/LogView.h"
#include "app/MessageBox.h"
#include "core/DbType.h"
#include "engine/ChildScriptRunner.h"
#include "res/StringTable.h"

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
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QWindow>
#include <array>
#include <exception>

namespace app {
namespace {

constexpr const char* kRefusal = "Please close all instances of Norvane before running SQL";
constexpr const char* kRunning = "Running SQL ...";
constexpr const char* kComplete = "Running SQL ... Complete";
constexpr const char* kFailed = "Running SQL ... Failed";
constexpr const char* kCopyComplete = "Copy complete";

constexpr std::string_view kScriptFilter =
    "Sql Files (*.sql)|*.sql|Text Files (*.txt)|*.txt|CSV Files (*.csv)|*.csv|All Files (*.*)|*.*|";
constexpr std::string_view kAccessFilter =
    "Access Database Files (*.mdb)|*.mdb|All Files (*.*)|*.*|";

// The radio group "Select database": a button's position is the DbType it stands for.
constexpr std::array<int, 3> kTargetRadios = {CNrvSqlDiveviDlg::IdAccess, CNrvSqlDiveviDlg::IdDsn,
                                              CNrvSqlDiveviDlg::IdSqlServer};

// The control of each saved setting; for "DbType" the first of its radio group.
constexpr std::array<std::pair<std::string_view, int>, settings::kSettings.size()>
    kSettingControls = {{
        {"ServerName", CNrvSqlDiveviDlg::IdServerName},
        {"DatabaseName", CNrvSqlDiveviDlg::IdDatabaseName},
        {"FileName", CNrvSqlDiveviDlg::IdFileName},
        {"AccessDbName", CNrvSqlDiveviDlg::IdAccessDbName},
        {"Username", CNrvSqlDiveviDlg::IdUsername},
        {"Password", CNrvSqlDiveviDlg::IdPassword},
        {"AuthType", CNrvSqlDiveviDlg::IdAuthType},
        {"DbType", CNrvSqlDiveviDlg::IdAccess},
        {"DsnName", CNrvSqlDiveviDlg::IdDsnBox},
    }};

// Narrow text is the system's 8-bit encoding, as it is everywhere in the program.
QString ToQt(std::string_view text) {
    return QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size()));
}

std::string FromQt(const QString& text) {
    return text.toLocal8Bit().toStdString();
}

void ExchangeText(bool save, QLineEdit& edit, std::string& field) {
    if (save) {
        field = FromQt(edit.text());
    } else {
        edit.setText(ToQt(field));
    }
}

void ExchangeCheck(bool save, QCheckBox& check, std::int32_t& field) {
    if (save) {
        field = check.isChecked() ? 1 : 0;
    } else {
        check.setChecked(field != 0);
    }
}

void ExchangeDsn(bool save, QComboBox& dsn, std::string& field) {
    if (save) {
        field = FromQt(dsn.currentText());
        return;
    }
    // The first entry that begins with the name, in any case, is selected;
    // a name that begins none goes into the edit field as it is.
    const QString name = ToQt(field);
    for (int i = 0; i < dsn.count(); ++i) {
        if (dsn.itemText(i).startsWith(name, Qt::CaseInsensitive)) {
            dsn.setCurrentIndex(i);
            return;
        }
    }
    dsn.setEditText(name);
}

} // namespace

int CNrvSqlDiveviDlg::SettingControl(std::string_view settingName) {
    for (const auto& [name, id] : kSettingControls) {
        if (name == settingName) {
            return id;
        }
    }
    return 0;
}

const std::vector<std::string>& CNrvSqlDiveviDlg::CompanionClasses() {
    static const std::vector<std::string> classes = {"NorvantaMainWnd6",  "NorvantaMainWnd7",
                                                     "NorvantaMainWnd8",  "NorvantaMainWnd9",
                                                     "NorvantaMainWnd10", "NorvantaMainWnd75"};
    return classes;
}

CNrvSqlDiveviDlg::CNrvSqlDiveviDlg(platform::MachineStore& store,
                                   platform::PasswordProtector& protector,
                                   CompanionWindowFinder& finder, const std::string& enginePath,
                                   QWidget* parent)
    : QDialog(parent), store_(store), protector_(protector), finder_(finder),
      icon_(IconResource(kIconId)) {
    LoadSettings();

    const DialogTemplate dialogTemplate = DialogTemplate::Load(kTemplateId);
    DialogBuilder(dialogTemplate).Build(*this);
    for (const InitEntry& entry : dialogTemplate.initData) {
        if (auto* combo = Control<QComboBox>(entry.controlId)) {
            combo->addItem(ToQt(entry.text));
        }
    }
    logView_ = Control<LogView>(IdLog);
    logView_->setModel(&logModel_);
    log_ = std::make_unique<ListOutputLog>(logModel_, *logView_);
    runner_ = std::make_unique<engine::ChildScriptRunner>(enginePath, *log_,
                                                          [this] { RepaintAfterStatement(); });
    ConnectHandlers();
    OnInitDialog();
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

void CNrvSqlDiveviDlg::UpdateData(bool save) {
    DoDataExchange(save);
}

void CNrvSqlDiveviDlg::DoDataExchange(bool save) {
    for (const settings::Setting& setting : settings::kSettings) {
        const int id = SettingControl(setting.name);
        if (auto* edit = Control<QLineEdit>(id)) {
            ExchangeText(save, *edit, fields_.*setting.text);
        } else if (auto* check = Control<QCheckBox>(id)) {
            ExchangeCheck(save, *check, fields_.*setting.number);
        } else if (auto* combo = Control<QComboBox>(id)) {
            ExchangeDsn(save, *combo, fields_.*setting.text);
        } else if (Control<QRadioButton>(id)) {
            ExchangeTargetKind(save, fields_.*setting.number);
        }
    }

    auto* status = Control<QLabel>(IdStatus);
    if (save) {
        statusText_ = FromQt(status->text());
    } else {
        status->setText(ToQt(statusText_));
    }
}

void CNrvSqlDiveviDlg::ExchangeTargetKind(bool save, std::int32_t& field) {
    if (save) {
        field = core::DbTypeToInt(core::DbTypeNone);
        for (std::size_t i = 0; i < kTargetRadios.size(); ++i) {
            if (Control<QRadioButton>(kTargetRadios[i])->isChecked()) {
                field = static_cast<std::int32_t>(i);
                break;
            }
        }
        return;
    }
    // An exclusive group refuses to clear its last checked button, and a
    // value outside the group must leave all three clear.
    for (int id : kTargetRadios) {
        Control<QRadioButton>(id)->setAutoExclusive(false);
    }
    for (std::size_t i = 0; i < kTargetRadios.size(); ++i) {
        Control<QRadioButton>(kTargetRadios[i])->setChecked(field == static_cast<std::int32_t>(i));
    }
    for (int id : kTargetRadios) {
        Control<QRadioButton>(id)->setAutoExclusive(true);
    }
}

bool CNrvSqlDiveviDlg::OnInitDialog() {
    UpdateData(false);
    BuildSystemMenu();
    setWindowIcon(icon_);
    UpdateControlStates();
    auto* first = Control<QLineEdit>(IdFileName);
    first->setFocus(Qt::TabFocusReason);
    first->selectAll();
    return true;
}

void CNrvSqlDiveviDlg::BuildSystemMenu() {
    systemMenu_ = new QMenu(this);
    systemMenu_->setObjectName(QStringLiteral("systemMenu"));
    QAction* close = systemMenu_->addAction(tr("&Close"));
    close->setShortcut(QKeySequence(Qt::ALT | Qt::Key_F4));
    // Reachable as a key of the dialog too, for when no window manager
    // turns Alt+F4 into a close request.
    addAction(close);
    connect(close, &QAction::triggered, this, [this] { OnSysCommand(kScClose, 0); });

    const std::string about = res::LoadString(res::IDS_ABOUTBOX);
    if (!about.empty()) {
        systemMenu_->addSeparator();
        QAction* item = systemMenu_->addAction(ToQt(about));
        connect(item, &QAction::triggered, this, [this] { OnSysCommand(kIdmAboutBox, 0); });
    }

    auto* altSpace = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Space), this);
    connect(altSpace, &QShortcut::activated, this,
            [this] { systemMenu_->popup(mapToGlobal(QPoint(0, 0))); });
}

void CNrvSqlDiveviDlg::UpdateControlStates() {
    UpdateData(true);
    const core::DbType kind = core::DbTypeFromInt(fields_.DbType);
    const bool sqlServer = kind == core::DbTypeSqlServer;
    Control(IdAccessDbName)->setEnabled(kind == core::DbTypeAccess);
    Control(IdDsnBox)->setEnabled(kind == core::DbTypeDsn);
    Control(IdServerName)->setEnabled(sqlServer);
    Control(IdDatabaseName)->setEnabled(sqlServer);
    Control(IdAuthType)->setEnabled(sqlServer);
    Control(IdUsername)->setEnabled(sqlServer && fields_.AuthType == 0);
    Control(IdPassword)->setEnabled(sqlServer && fields_.AuthType == 0);
}

void CNrvSqlDiveviDlg::OnClose() {
    UpdateData(true);
    SaveSettings();
    UpdateData(true);
    done(QDialog::Accepted);
}

void CNrvSqlDiveviDlg::reject() {
    OnCopyToClipboard();
}

void CNrvSqlDiveviDlg::closeEvent(QCloseEvent* event) {
    OnClose();
    event->accept();
}

void CNrvSqlDiveviDlg::contextMenuEvent(QContextMenuEvent* event) {
    systemMenu_->exec(event->globalPos());
}

void CNrvSqlDiveviDlg::OnSysCommand(unsigned command, long) {
    switch (command & 0xFFF0) {
    case kIdmAboutBox: {
        CAboutDlg about(this);
        about.exec();
        return;
    }
    case kScClose:
        close();
        return;
    default:
        return;
    }
}

void CNrvSqlDiveviDlg::RepaintAfterStatement() {
    log_->Flush();
    PaintNow();
}

void CNrvSqlDiveviDlg::PaintNow() {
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

void CNrvSqlDiveviDlg::OnRunSql() {
    UpdateData(true);
    if (finder_.FindFirst(CompanionClasses())) {
        MessageBox::Show(this, kRefusal);
        return;
    }
    log_->Clear();
    statusText_ = kRunning;
    UpdateData(false);
    // Before the run, so the cleared log and the status line show while the
    // first statement runs; during the run the dialog repaints only after
    // each statement.
    PaintNow();

    bool finished = false;
    try {
        finished = runner_->RunScript(settings::MakeRunRequest(fields_));
    } catch (const std::exception& e) {
        // Nothing may leave a handler of the event loop. The run stopped
        // where it was: the status line keeps "Running SQL ...", and the
        // error is reported the way the dialog reports anything else.
        log_->Flush();
        MessageBox::Show(this, ToQt(e.what()));
        return;
    }
    log_->Flush();
    statusText_ = finished ? kComplete : kFailed;
    UpdateData(false);
}

void CNrvSqlDiveviDlg::OnCopyToClipboard() {
    if (logModel_.LineCount() == 0) {
        return;
    }
    QGuiApplication::clipboard()->setText(ToQt(logModel_.JoinedText()));
    MessageBox::Show(this, kCopyComplete);
}

void CNrvSqlDiveviDlg::OnLogDoubleClick() {
    const QModelIndexList selected = logView_->selectionModel()->selectedIndexes();
    if (selected.isEmpty()) {
        return;
    }
    MessageBox::Show(this, ToQt(logModel_.Line(static_cast<std::size_t>(selected.front().row()))));
}

void CNrvSqlDiveviDlg::OnBrowseScript() {
    BrowseForFile(fields_.FileName, *Control<QLineEdit>(IdFileName), kScriptFilter);
}

void CNrvSqlDiveviDlg::OnBrowseAccessDb() {
    BrowseForFile(fields_.AccessDbName, *Control<QLineEdit>(IdAccessDbName), kAccessFilter);
}

void CNrvSqlDiveviDlg::BrowseForFile(const std::string& initialName, QLineEdit& target,
                                     std::string_view filterText) {
    FileOpenDialog picker(this, ToQt(initialName), filterText);
    if (picker.exec() != QDialog::Accepted) {
        return;
    }
    const QStringList files = picker.selectedFiles();
    if (!files.isEmpty()) {
        target.setText(QDir::toNativeSeparators(files.front()));
    }
}

void CNrvSqlDiveviDlg::LoadSettings() {
    settings::LoadSettings(store_, protector_, fields_);
}

void CNrvSqlDiveviDlg::SaveSettings() {
    settings::SaveSettings(store_, protector_, fields_);
}

} // namespace app
