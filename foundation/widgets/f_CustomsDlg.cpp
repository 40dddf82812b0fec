/*
 * Builds a four-tab settings dialog, fills it from the configuration manager and writes it back on
 * OK. The constructor builds all widgets, then loads every page or, in database-only mode, just
 * the connection page. Loading leaves copies in Impl from which the save methods start, so a page
 * must be loaded before it is saved. A check box and its number often share one setting, where a
 * negative value means off and keeps the number. OK saves the connection first, and an error in
 * any step keeps the dialog open.
 */
#include "foundation/widgets/f_CustomsDlg.h"

#include "foundation/Config/ConfigMgr.h"
#include "foundation/Config/GraphColors.h"
#include "foundation/Config/UserViewParams.h"
#include "foundation/Customs/Customs.h"
#include "foundation/DB/ConnectionPool.h"
#include "foundation/DB/SeatAccount.h"
#include "foundation/Except/HandledError.h"
#include "foundation/Helper/PickerDates.h"
#include "foundation/accesswarden/AccessWarden.h"
#include "foundation/geocanvas/CacheMgr.h"
#include "foundation/geocanvas/GPSView.h"
#include "foundation/widgets/DialogParts.h"
#include "foundation/widgets/FolderBrowse.h"
#include "foundation/widgets/MessagePrompt.h"
#include "platform/system/Exception.h"

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFileDialog>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimeEdit>
#include <QVBoxLayout>

#include <cmath>
#include <exception>
#include <string>
#include <utility>
#include <vector>

namespace {

// A colour swatch: shows a Windows colour value (0x00BBGGRR) and keeps it unchanged, system
// colours included, until the operator picks another.
class TShape : public QFrame {
public:
    TShape(const QString& name, QWidget* parent) : QFrame(parent) {
        setObjectName(name);
        setFrameShape(QFrame::Box);
        setFixedSize(40, 16);
        // The swatch shows its colour through the palette's Window role, which a child widget
        // paints by itself only with this switched on.
        setAutoFillBackground(true);
    }

    int Color() const { return m_Color; }
    void SetColor(int color) {
        // The raw value is stored beside the palette because ToQColor loses information: a
        // negative value is drawn in the ordinary window colour and could not be recovered from it
        // when the page is saved.
        m_Color = color;
        QPalette pal = palette();
        pal.setColor(QPalette::Window, ToQColor(color));
        setPalette(pal);
    }

    static QColor ToQColor(int color) {
        if (color < 0)  // a system colour: no fixed value to show
            return QApplication::palette().color(QPalette::Window);
        // The lowest byte is red: 0x00FF8000 gives red 0x00, green 0x80 and blue 0xFF.
        return QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
    }
    // Inverse of ToQColor for plain colours: red 0, green 128, blue 255 gives 0x00FF8000. Alpha is
    // dropped and the result is not negative, so a picked colour cannot be mistaken for a system
    // one.
    static int FromQColor(const QColor& c) { return c.red() | (c.green() << 8) | (c.blue() << 16); }

    std::function<void(TShape*)> OnMouseDown;

protected:
    void mousePressEvent(QMouseEvent* event) override {
        // The mouse button is not examined, so a press of any button counts. The callback is empty
        // until Impl::Shape sets it, hence the test.
        if (OnMouseDown) OnMouseDown(this);
        event->accept();
    }

private:
    int m_Color = 0;
};

// Wait cursor for the scope, also when an error leaves it.
class CCursorGuard {
public:
    CCursorGuard() {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // Lets the cursor change take effect before the block starts work that keeps the event
        // loop busy. Other handlers may run inside this call, as they may in the destructor.
        QApplication::processEvents();
    }
    ~CCursorGuard() {
        QApplication::restoreOverrideCursor();
        QApplication::processEvents();
    }
    CCursorGuard(const CCursorGuard&) = delete;
    CCursorGuard& operator=(const CCursorGuard&) = delete;
};

std::string Str(const QString& s) {
    return s.toStdString();
}
QString QStr(const std::string& s) {
    return QString::fromStdString(s);
}

// The pool's name of the database the settings name: the file alone is opened by the embedded
// engine, "server:path" through a server.
std::string ConnectionName(const Customs::CDBCustoms& db) {
    // Server "srv" with path "C:/db/a.fdb" gives "srv:C:/db/a.fdb"; without a server the path
    // stands alone. SaveDBPage compares the result with the pool's own database name, so the two
    // spellings must stay the same.
    return db.Server.empty() ? db.Alias : db.Server + ":" + db.Alias;
}

// Formats of the time labels, by item of cbGPSTimeFormat.
const char* const kTimeFormats[] = {"hh:nn:ss", "hh:nn", "nn:ss", "dd.mm.yy hh", "dd.mm.yy hh:nn", "dd.mm.yy hh:nn:ss"};

// One line of the colour page. The first two strings become object names, and a null hint falls
// back to the caption. The editable flag governs the check box alone: the swatch beside a disabled
// box still opens the colour picker.
struct ColorRow {
    const char* check;
    const char* shape;
    const char* caption;
    const char* hint;
    int colorKey;
    int flagKey;  // 0: no flag, always checked
    bool editable;
};

// The order here is the order on the page, not that of the keys: cbFiltered1 (11, 29) stands
// before cbLevel2 (10, 28). A new line needs only a new entry, since building, loading and saving
// all walk this table or the list made from it.
const ColorRow kColorRows[] = {
    {"cbLevel", "shLevel", "Общий уровень топлива", nullptr, 7, 25, true},
    {"cbFiltered", "shFiltered", "Фильтрованный уровень топлива", nullptr, 8, 26, true},
    {"cbLevel1", "shLevel1", "Уровень топлива бака 1", nullptr, 9, 27, true},
    {"cbFiltered1", "shFiltered1", "Фильтр. уровень топлива бака 1", nullptr, 11, 29, true},
    {"cbLevel2", "shLevel2", "Уровень топлива бака 2", nullptr, 10, 28, true},
    {"cbFiltered2", "shFiltered2", "Фильтр. уровень топлива бака 2", nullptr, 12, 30, true},
    {"cbPowerOn", "shPowerOn", "Включение питания", nullptr, 1, 19, false},
    {"cbEngineOn", "shEngineOn", "Двигатель включен", nullptr, 2, 20, false},
    {"cbMoving", "shMoving", "Движение", nullptr, 5, 23, false},
    {"cbSpeed", "shSpeed", "Скорость", nullptr, 37, 0, false},
    {"cbTachometer", "shTachometer", "Обороты двигателя", nullptr, 38, 0, false},
    {"cbMoto", "shMoto", "Счётчик моточасов включен", "Счётчик моточасов", 41, 42, false},
    {"cbEngineOff", "shEngineOff", "Двигатель выключен", nullptr, 3, 21, false},
    {"cbPowerOff", "shPowerOff", "Выключение питания", nullptr, 4, 22, false},
    {"cbBack", "shBack", "Фон", nullptr, 6, 24, false},
};

}  // namespace

// Holds the widgets, the settings as they were read and the code that moves values between the
// two. The widgets are created without a parent and are owned through the layouts they are put
// into, so a new widget must be added to a layout or be given a parent.
struct TfrmCustomsDlg::Impl {
    TfrmCustomsDlg* q;
    Config::CConfigMgr* mgr;

    QTabWidget* pcCustoms;
    QWidget *tsCommon, *tsColors, *tsDB, *tsGPS;
    QPushButton *btnOk, *Button2;

    // Common page.
    QCheckBox* cbHistory;
    QLabel *lbHistory, *lbHistory2;
    QSpinBox* seViewHistory;
    QCheckBox* cbAutoRefresh;
    QLabel *lbAutoRefresh2, *lbAutoRefresh;
    QSpinBox* seAutoRefresh;
    QCheckBox* cbShowReplServers;
    QLabel* lbShowReplServers;
    QCheckBox* cbShowReplDisconnect;
    QLabel* lbShowReplDisconnect;
    QTimeEdit* dtReplDisconnect;
    QGroupBox* GroupBox1;
    QCheckBox *cbMakeCopy, *cbRemoveAfter, *cbAbortOnError;
    QLabel* Label16;
    QLineEdit* edtBackupDir;
    QPushButton* btnSelectDir;

    // Colour page.
    struct ColorLine {
        // Points into kColorRows, which lives as long as the program, so copies of the structure
        // stay valid.
        const ColorRow* row;
        QCheckBox* check;
        TShape* shape;
    };
    std::vector<ColorLine> colorLines;

    // Database page.
    QLabel *Label5, *Label6, *Label7, *Label8, *Label9;
    QLineEdit *edtServer, *edtPath, *edtLogin, *edtPassword, *edtAdminPassword;
    QPushButton* btnDBPath;
    QCheckBox* cbRestoreConnection;

    // Map page.
    QLabel* Label17;
    QSpinBox* sePathWidth;
    QGroupBox* GroupBox2;
    TShape *shPathColor, *shMissingColor, *shMaxSpeedColor, *shOnlineColor, *shOfflineColor, *shStartColor,
        *shStopoverColor, *shEndColor;
    QLabel* Label20;
    QSpinBox* seTimeFontSize;
    QLabel* Label22;
    QComboBox* cbGPSTimeFormat;
    QLabel* Label19;
    QTimeEdit* dtShowingPeriod;
    QLabel* Label2;
    QComboBox* cbBitmapShowMode;
    QGroupBox* gbGPSDetails;
    QCheckBox *cbShowPoints, *cbShowArrows, *cbShowTime, *cbShowStopovers, *cbStopoversRadius, *cbStopoversPath;
    QCheckBox* cbMaxSiteNearst;
    QLabel *lblMaxSiteNearst, *lblMaxSiteNearst2;
    QSpinBox* seMaxSiteNearst;
    QGroupBox* gbTasks;
    QCheckBox *cbHideCompleteTasks, *cbSelectCompleteTasks, *cbOnceShowCompleteTasks;
    QLabel* Label21;
    QLineEdit* edtGPSCache;
    QPushButton *btnSelectGPSDir, *btnClearGPSCache;

    // What the dialog read.
    Customs::CDBCustoms dbCustoms;
    // Created by LoadColorsPage, as gpsView is by LoadGPSPage. Both stay null in database-only
    // mode, where the save methods that dereference them must not run.
    std::unique_ptr<Config::CGraphColors> colors;
    Config::CBackupParams backupParams;
    std::unique_ptr<GPS::CGPSView> gpsView;
    // The view settings as last read or saved; SaveRefreshAndView hands them to the manager as the
    // old state next to the new one.
    Config::CUserViewParams viewParams;
    bool dbOnly = false;

    // When set, it takes the place of DB::CreateSeatAccount in SaveDBPage.
    UserAdmin userAdmin;
    ErrorHandler errorHandler;

    // A null manager selects the shared instance. The widget pointers hold no usable value until
    // Build has run, so nothing may touch them earlier.
    explicit Impl(TfrmCustomsDlg* dlg, Config::CConfigMgr* m) : q(dlg), mgr(m ? m : &Config::CConfigMgr::Instance()) {}

    // Creates a widget and names it; the remaining arguments go to its constructor unchanged. The
    // name is read as Latin-1, so it has to stay plain ASCII, while captions are passed as QString
    // already converted from UTF-8.
    template <class W, class... Args>
    W* Make(const char* name, Args&&... args) {
        W* w = new W(std::forward<Args>(args)...);
        w->setObjectName(QString::fromLatin1(name));
        return w;
    }

    QCheckBox* Check(const char* name, const char* caption = "") {
        return Make<QCheckBox>(name, QString::fromUtf8(caption));
    }
    QLabel* Label(const char* name, const char* caption) { return Make<QLabel>(name, QString::fromUtf8(caption)); }
    QSpinBox* Spin(const char* name, int min, int max, int step = 1) {
        QSpinBox* s = Make<QSpinBox>(name);
        s->setRange(min, max);
        s->setSingleStep(step);
        return s;
    }
    QTimeEdit* Time(const char* name) {
        QTimeEdit* t = Make<QTimeEdit>(name);
        t->setDisplayFormat(QStringLiteral("HH:mm:ss"));
        return t;
    }
    TShape* Shape(const char* name, const char* hint) {
        TShape* s = new TShape(QString::fromLatin1(name), nullptr);
        s->setToolTip(QString::fromUtf8(hint));
        // Each swatch reports itself to the same handler, which therefore needs no knowledge of
        // which setting the colour belongs to.
        s->OnMouseDown = [this](TShape* shape) { shColorMouseDown(shape); };
        return s;
    }

    void Build();
    void BuildCommon();
    void BuildColors();
    void BuildDB();
    void BuildGPS();

    void LoadAll();
    void LoadDBPage();
    void LoadColorsPage();
    void LoadGPSPage();

    void SaveDBPage();
    void SaveColorsPage();
    void SaveBackup();
    void SaveGPSPage();
    void SaveRefreshAndView();

    // Connected to the clicked signal, which Qt emits for the operator's click but not for
    // setChecked. LoadAll therefore calls this itself after setting the box; without that call the
    // number could stay enabled beside a cleared box. The other click handlers that enable and
    // disable controls follow the same pattern.
    void cbHistoryClick() {
        const bool on = cbHistory->isChecked();
        for (QWidget* w : {static_cast<QWidget*>(seViewHistory), static_cast<QWidget*>(lbHistory),
                           static_cast<QWidget*>(lbHistory2)})
            w->setEnabled(on);
    }
    void cbAutoRefreshClick() {
        const bool on = cbAutoRefresh->isChecked();
        for (QWidget* w : {static_cast<QWidget*>(seAutoRefresh), static_cast<QWidget*>(lbAutoRefresh),
                           static_cast<QWidget*>(lbAutoRefresh2)})
            w->setEnabled(on);
    }
    void cbShowReplDisconnectClick() {
        lbShowReplDisconnect->setEnabled(cbShowReplDisconnect->isChecked());
        dtReplDisconnect->setEnabled(cbShowReplDisconnect->isChecked());
    }
    // Only disables the second box: its tick is kept and is saved as it stands, so it returns when
    // the first box is ticked again.
    void cbSelectCompleteTasksClick() { cbOnceShowCompleteTasks->setEnabled(cbSelectCompleteTasks->isChecked()); }
    void cbMaxSiteNearstClick() {
        const bool on = cbMaxSiteNearst->isChecked();
        for (QWidget* w : {static_cast<QWidget*>(seMaxSiteNearst), static_cast<QWidget*>(lblMaxSiteNearst),
                           static_cast<QWidget*>(lblMaxSiteNearst2)})
            w->setEnabled(on);
    }

    void shColorMouseDown(TShape* shape) {
        const QColor chosen = QColorDialog::getColor(TShape::ToQColor(shape->Color()), q);
        // Cancelling the picker returns an invalid colour and the swatch keeps its value, a system
        // colour included. Confirming replaces a system colour with a fixed one, even if the
        // operator accepts the colour first offered.
        if (chosen.isValid()) shape->SetColor(TShape::FromQColor(chosen));
    }

    void btnDBPathClick() {
        QFileDialog OpenDlg(q);
        OpenDlg.setObjectName(QStringLiteral("OpenDlg"));
        // Limits the choice to one file that already exists, so the first selected entry is the
        // whole answer. Cancel leaves the path field as it was.
        OpenDlg.setFileMode(QFileDialog::ExistingFile);
        const QString interbase = QString::fromUtf8("Файлы Interbase (*.gdb)");
        const QString firebird = QString::fromUtf8("Файлы Firebird (*.fdb)");
        OpenDlg.setNameFilters({interbase, firebird});
        OpenDlg.selectNameFilter(firebird);
        // A name typed without an extension gets this one.
        OpenDlg.setDefaultSuffix(QStringLiteral("fdb"));
        if (OpenDlg.exec() == QDialog::Accepted && !OpenDlg.selectedFiles().isEmpty())
            edtPath->setText(OpenDlg.selectedFiles().first());
    }

    void SelectDir(const char* title, QLineEdit* edit) {
        // The text is cut while it is still a QString, before the conversion to UTF-8, so a
        // Cyrillic letter that takes two bytes is not split. The variable carries the current
        // folder into the browser and the chosen one back; the field changes only when the browser
        // reports success.
        std::string path = Str(edit->text().left(260));
        if (SystemHelper::BrowseForFolder(title, path, std::string(), q)) edit->setText(QStr(path));
    }

    void btnClearGPSCacheClick() {
        const auto answer =
            QMessageBox::question(q, QString::fromUtf8("Очистка кэша GPS"),
                                  QString::fromUtf8("Вы уверены, что хотите удалить все карты из каталога кэша?"),
                                  QMessageBox::Yes | QMessageBox::No);
        if (answer != QMessageBox::Yes) return;
        // The folder is read afresh from the stored settings, not from the edit field: a folder
        // typed there but not yet saved with OK is not the one that gets emptied.
        const std::string folder = GPS::CGPSView(*mgr).CacheDir;
        try {
            // Declared inside the try block so that it is destroyed before the handler runs;
            // otherwise the error box would appear under the wait cursor.
            CCursorGuard cursor;
            GPS::CCacheMgr::Clear(folder);
        } catch (const std::exception& e) {
            // The map library's words are for support; the operator reads which folder and why.
            ReportError("Не удалось очистить каталог кэша карт " + folder +
                        ": каталог или файлы в нём нельзя удалить (проверьте каталог в поле «Каталог кэша карт» и "
                        "права на него)." +
                        Except::DetailsMark + e.what());
        }
    }

    void ReportError(const std::string& message) {
        // Single exit for errors of this dialog. A handler set by the owner of the dialog replaces
        // the message box entirely and receives the full text, including what follows the details
        // mark.
        if (errorHandler)
            errorHandler(q, message);
        else
            Helper::ShowError(message, q);
    }
};

// Creates every page, also in database-only mode, so the widget pointers are valid whichever pages
// are shown later. It sets no stored values: the constructor calls it once and then starts the
// loading.
void TfrmCustomsDlg::Impl::Build() {
    q->setWindowTitle(QString::fromUtf8("Настройки"));
    q->resize(402, 529);
    pcCustoms = Make<QTabWidget>("pcCustoms");
    pcCustoms->setUsesScrollButtons(false);
    tsCommon = Make<QWidget>("tsCommon");
    tsColors = Make<QWidget>("tsColors");
    tsDB = Make<QWidget>("tsDB");
    tsGPS = Make<QWidget>("tsGPS");
    BuildCommon();
    BuildColors();
    BuildDB();
    BuildGPS();
    pcCustoms->addTab(tsCommon, QString::fromUtf8("Общие"));
    pcCustoms->addTab(tsColors, QString::fromUtf8("Цвета"));
    pcCustoms->addTab(tsDB, QString::fromUtf8("База данных"));
    pcCustoms->addTab(tsGPS, QString::fromUtf8("GPS"));

    btnOk = Make<QPushButton>("btnOk", QStringLiteral("OK"));
    btnOk->setDefault(true);
    Button2 = Make<QPushButton>("Button2", QString::fromUtf8("Отмена"));
    // OK goes to btnOkClick and not straight to accept, because the dialog may close only after
    // the saving has succeeded. Cancel rejects at once and writes nothing.
    QObject::connect(btnOk, &QPushButton::clicked, q, &TfrmCustomsDlg::btnOkClick);
    QObject::connect(Button2, &QPushButton::clicked, q, &QDialog::reject);

    auto* layout = new QVBoxLayout(q);
    layout->addWidget(pcCustoms);
    layout->addLayout(Helper::ButtonRow({btnOk, Button2}));
}

// Lays out each setting as a sentence with its control inside it: an uncaptioned check box, the
// text before the number, the number, then the unit. The texts are separate labels for that
// reason, and the click handlers have to grey them together with the number.
void TfrmCustomsDlg::Impl::BuildCommon() {
    cbHistory = Check("cbHistory");
    lbHistory = Label("lbHistory", "Отображать данные по машине за последние");
    // The range starts at 1, so a stored 0 is shown as 1 with the box cleared and is written back
    // as -1.
    seViewHistory = Spin("seViewHistory", 1, 999);
    lbHistory2 = Label("lbHistory2", "дней");
    cbAutoRefresh = Check("cbAutoRefresh");
    lbAutoRefresh2 = Label("lbAutoRefresh2", "Автообновление данных каждые");
    seAutoRefresh = Spin("seAutoRefresh", 0, 999999);
    lbAutoRefresh = Label("lbAutoRefresh", "секунд");
    cbShowReplServers = Check("cbShowReplServers");
    lbShowReplServers = Label("lbShowReplServers", "Показывать сервер репликации перед названием машины");
    lbShowReplServers->setWordWrap(true);
    cbShowReplDisconnect = Check("cbShowReplDisconnect");
    lbShowReplDisconnect =
        Label("lbShowReplDisconnect", "Выделять машины, которые не забирали данные с сервера репликации больше");
    lbShowReplDisconnect->setWordWrap(true);
    dtReplDisconnect = Time("dtReplDisconnect");

    GroupBox1 = Make<QGroupBox>("GroupBox1", QString::fromUtf8("Параметры загрузки"));
    cbMakeCopy = Check("cbMakeCopy", "Копировать файлы после загрузки");
    cbRemoveAfter = Check("cbRemoveAfter", "Удалять исходные файлы после загрузки");
    cbAbortOnError = Check("cbAbortOnError", "Прерывать загрузку при ошибке копирования файла");
    Label16 = Label("Label16", "Каталог копий\nфайлов данных");
    edtBackupDir = Make<QLineEdit>("edtBackupDir");
    btnSelectDir = Make<QPushButton>("btnSelectDir", QStringLiteral("---"));
    btnSelectDir->setFixedWidth(30);

    auto* grid = new QGridLayout(tsCommon);
    grid->addWidget(cbHistory, 0, 0);
    grid->addWidget(lbHistory, 0, 1);
    grid->addWidget(seViewHistory, 0, 2);
    grid->addWidget(lbHistory2, 0, 3);
    grid->addWidget(cbAutoRefresh, 1, 0);
    grid->addWidget(lbAutoRefresh2, 1, 1);
    grid->addWidget(seAutoRefresh, 1, 2);
    grid->addWidget(lbAutoRefresh, 1, 3);
    grid->addWidget(cbShowReplServers, 2, 0);
    grid->addWidget(lbShowReplServers, 2, 1, 1, 3);
    grid->addWidget(cbShowReplDisconnect, 3, 0);
    grid->addWidget(lbShowReplDisconnect, 3, 1, 1, 2);
    grid->addWidget(dtReplDisconnect, 3, 3);
    auto* backup = new QGridLayout(GroupBox1);
    backup->addWidget(cbMakeCopy, 0, 0, 1, 3);
    backup->addWidget(cbRemoveAfter, 1, 0, 1, 3);
    backup->addWidget(cbAbortOnError, 2, 0, 1, 3);
    backup->addWidget(Label16, 3, 0);
    backup->addWidget(edtBackupDir, 3, 1);
    backup->addWidget(btnSelectDir, 3, 2);
    grid->addWidget(GroupBox1, 4, 0, 1, 4);
    // Row 5 is empty and takes all spare height, which keeps the rows above it packed at the top.
    grid->setRowStretch(5, 1);

    QObject::connect(cbHistory, &QCheckBox::clicked, q, [this] { cbHistoryClick(); });
    QObject::connect(cbAutoRefresh, &QCheckBox::clicked, q, [this] { cbAutoRefreshClick(); });
    QObject::connect(cbShowReplDisconnect, &QCheckBox::clicked, q, [this] { cbShowReplDisconnectClick(); });
    QObject::connect(btnSelectDir, &QPushButton::clicked, q,
                     [this] { SelectDir("Выберите каталог резервных копий", edtBackupDir); });
}

// Turns each entry of kColorRows into a grid row and remembers the widgets in colorLines, which
// the load and save methods walk afterwards.
void TfrmCustomsDlg::Impl::BuildColors() {
    auto* grid = new QGridLayout(tsColors);
    int row = 0;
    for (const ColorRow& r : kColorRows) {
        // With no hint of its own the swatch shows the caption as its tooltip; cbMoto is the entry
        // that has a separate text.
        ColorLine line{&r, Check(r.check, r.caption), Shape(r.shape, r.hint ? r.hint : r.caption)};
        line.check->setEnabled(r.editable);
        grid->addWidget(line.shape, row, 0);
        grid->addWidget(line.check, row, 1);
        colorLines.push_back(line);
        ++row;
    }
    // After the loop row is one past the last line: the 15 entries fill rows 0 to 14 and the empty
    // row 15 takes the spare height.
    grid->setRowStretch(row, 1);
    grid->setColumnStretch(1, 1);
}

// Builds the connection page, the one page shown in both modes. Both passwords are masked, and the
// administrator's field starts empty because LoadDBPage puts nothing into it.
void TfrmCustomsDlg::Impl::BuildDB() {
    Label5 = Label("Label5", "Сервер");
    edtServer = Make<QLineEdit>("edtServer");
    Label6 = Label("Label6", "Путь");
    edtPath = Make<QLineEdit>("edtPath");
    btnDBPath = Make<QPushButton>("btnDBPath", QStringLiteral("---"));
    btnDBPath->setFixedWidth(30);
    Label7 = Label("Label7", "Логин");
    edtLogin = Make<QLineEdit>("edtLogin");
    Label8 = Label("Label8", "Пароль");
    edtPassword = Make<QLineEdit>("edtPassword");
    edtPassword->setEchoMode(QLineEdit::Password);
    Label9 = Label("Label9", "Пароль администратора");
    edtAdminPassword = Make<QLineEdit>("edtAdminPassword");
    edtAdminPassword->setEchoMode(QLineEdit::Password);
    cbRestoreConnection = Check("cbRestoreConnection", "Восстанавливать соединение при обрыве связи");
    // Hidden but still in use: LoadDBPage stores the current setting in it and SaveDBPage reads it
    // back, so the value survives a save although the operator cannot see it.
    cbRestoreConnection->setVisible(false);

    auto* grid = new QGridLayout(tsDB);
    grid->addWidget(Label5, 0, 0);
    grid->addWidget(edtServer, 0, 1, 1, 2);
    grid->addWidget(Label6, 1, 0);
    grid->addWidget(edtPath, 1, 1);
    grid->addWidget(btnDBPath, 1, 2);
    grid->addWidget(Label7, 2, 0);
    grid->addWidget(edtLogin, 2, 1, 1, 2);
    grid->addWidget(Label8, 3, 0);
    grid->addWidget(edtPassword, 3, 1, 1, 2);
    grid->addWidget(Label9, 4, 0);
    grid->addWidget(edtAdminPassword, 4, 1, 1, 2);
    grid->addWidget(cbRestoreConnection, 5, 0, 1, 3);
    grid->setRowStretch(6, 1);
    QObject::connect(btnDBPath, &QPushButton::clicked, q, [this] { btnDBPathClick(); });
}

void TfrmCustomsDlg::Impl::BuildGPS() {
    Label17 = Label("Label17", "Толщина линии пути");
    sePathWidth = Spin("sePathWidth", 1, 1000);
    GroupBox2 = Make<QGroupBox>("GroupBox2", QString::fromUtf8("Цвета"));
    // Pairs the address of a pointer member with the name and caption of its swatch, so the loop
    // below can both create the widget and fill in the member.
    struct Swatch {
        TShape** shape;
        const char* name;
        const char* caption;
    };
    const Swatch swatches[] = {
        {&shPathColor, "shPathColor", "линия пути"},
        {&shMissingColor, "shMissingColor", "нет спутников"},
        {&shMaxSpeedColor, "shMaxSpeedColor", "превышение скорости"},
        {&shOnlineColor, "shOnlineColor", "на связи"},
        {&shOfflineColor, "shOfflineColor", "нет связи"},
        {&shStartColor, "shStartColor", "старт"},
        {&shStopoverColor, "shStopoverColor", "остановка"},
        {&shEndColor, "shEndColor", "конец"},
    };
    auto* colors = new QGridLayout(GroupBox2);
    int i = 0;
    for (const Swatch& s : swatches) {
        *s.shape = Shape(s.name, s.caption);
        // Two swatches to a grid row, each followed by its label. Index 5 (shStartColor) goes to
        // row 5 / 2 = 2 with the swatch in column 2 and the label in column 3; index 4 takes
        // columns 0 and 1 of the same row.
        colors->addWidget(*s.shape, i / 2, (i % 2) * 2);
        colors->addWidget(new QLabel(QString::fromUtf8(s.caption)), i / 2, (i % 2) * 2 + 1);
        ++i;
    }
    Label20 = Label("Label20", "Размер шрифта");
    seTimeFontSize = Spin("seTimeFontSize", 1, 1000);
    Label22 = Label("Label22", "Формат времени:");
    cbGPSTimeFormat = Make<QComboBox>("cbGPSTimeFormat");
    // The items must stay in the order of kTimeFormats and equal in number, because loading and
    // saving use the item index as the index into that array.
    for (const char* item : {"чч:мм:сс", "чч:мм", "мм:сс", "дата чч", "дата чч:мм", "дата чч:мм:сс"})
        cbGPSTimeFormat->addItem(QString::fromUtf8(item));
    Label19 = Label("Label19", "Период отображения точек");
    dtShowingPeriod = Time("dtShowingPeriod");
    Label2 = Label("Label2", "Отображение растровых карт");
    cbBitmapShowMode = Make<QComboBox>("cbBitmapShowMode");
    cbBitmapShowMode->addItem(QString::fromUtf8("чётче"));
    cbBitmapShowMode->addItem(QString::fromUtf8("сглаживание"));

    gbGPSDetails = Make<QGroupBox>("gbGPSDetails", QString::fromUtf8("Детализация"));
    cbShowPoints = Check("cbShowPoints", "точки");
    cbShowArrows = Check("cbShowArrows", "направление");
    cbShowTime = Check("cbShowTime", "время");
    cbShowStopovers = Check("cbShowStopovers", "остановки");
    cbStopoversRadius = Check("cbStopoversRadius", "границы остановок");
    cbStopoversPath = Check("cbStopoversPath", "колебания GPS на остановках");
    cbMaxSiteNearst = Check("cbMaxSiteNearst");
    lblMaxSiteNearst = Label("lblMaxSiteNearst", "Показывать адрес, если он ближе ");
    seMaxSiteNearst = Spin("seMaxSiteNearst", 0, 1000000, 50);
    lblMaxSiteNearst2 = Label("lblMaxSiteNearst2", "метров к остановке");
    auto* details = new QGridLayout(gbGPSDetails);
    details->addWidget(cbShowPoints, 0, 0);
    details->addWidget(cbShowArrows, 0, 1);
    details->addWidget(cbShowTime, 0, 2);
    details->addWidget(cbShowStopovers, 1, 0);
    details->addWidget(cbStopoversRadius, 1, 1);
    details->addWidget(cbStopoversPath, 1, 2);
    // Created without a parent; adding it to the grid below hands over its ownership and that of
    // the widgets in it.
    auto* nearest = new QHBoxLayout;
    nearest->addWidget(cbMaxSiteNearst);
    nearest->addWidget(lblMaxSiteNearst);
    nearest->addWidget(seMaxSiteNearst);
    nearest->addWidget(lblMaxSiteNearst2);
    details->addLayout(nearest, 2, 0, 1, 3);

    gbTasks = Make<QGroupBox>("gbTasks", QString::fromUtf8("Задания"));
    cbHideCompleteTasks = Check("cbHideCompleteTasks", "Скрывать уже выполненные задания на карте");
    cbHideCompleteTasks->setToolTip(QString::fromUtf8("Не показывать на карте уже выполненные задания"));
    cbSelectCompleteTasks = Check("cbSelectCompleteTasks", "Выделять машины без невыполненных заданий");
    cbSelectCompleteTasks->setToolTip(QString::fromUtf8("Выделять машины, для которых все задания исполнены"));
    cbOnceShowCompleteTasks = Check("cbOnceShowCompleteTasks", "Однократно");
    cbOnceShowCompleteTasks->setToolTip(
        QString::fromUtf8("Однократно выделять машины, для которых все задания исполнены"));
    auto* tasks = new QGridLayout(gbTasks);
    tasks->addWidget(cbHideCompleteTasks, 0, 0, 1, 2);
    tasks->addWidget(cbSelectCompleteTasks, 1, 0);
    tasks->addWidget(cbOnceShowCompleteTasks, 1, 1);

    Label21 = Label("Label21", "Каталог кэша карт");
    edtGPSCache = Make<QLineEdit>("edtGPSCache");
    btnSelectGPSDir = Make<QPushButton>("btnSelectGPSDir", QStringLiteral("---"));
    btnSelectGPSDir->setFixedWidth(30);
    btnClearGPSCache = Make<QPushButton>("btnClearGPSCache", QString::fromUtf8("очистить"));

    auto* grid = new QGridLayout(tsGPS);
    grid->addWidget(Label17, 0, 0);
    grid->addWidget(sePathWidth, 0, 1);
    grid->addWidget(GroupBox2, 1, 0, 1, 4);
    grid->addWidget(Label20, 2, 0);
    grid->addWidget(seTimeFontSize, 2, 1);
    grid->addWidget(Label22, 2, 2);
    grid->addWidget(cbGPSTimeFormat, 2, 3);
    grid->addWidget(Label19, 3, 0);
    grid->addWidget(dtShowingPeriod, 3, 1);
    grid->addWidget(Label2, 4, 0);
    grid->addWidget(cbBitmapShowMode, 4, 1);
    grid->addWidget(gbGPSDetails, 5, 0, 1, 4);
    grid->addWidget(gbTasks, 6, 0, 1, 4);
    auto* cache = new QHBoxLayout;
    cache->addWidget(Label21);
    cache->addWidget(edtGPSCache, 1);
    cache->addWidget(btnSelectGPSDir);
    cache->addWidget(btnClearGPSCache);
    grid->addLayout(cache, 7, 0, 1, 4);
    grid->setRowStretch(8, 1);

    QObject::connect(cbMaxSiteNearst, &QCheckBox::clicked, q, [this] { cbMaxSiteNearstClick(); });
    QObject::connect(cbSelectCompleteTasks, &QCheckBox::clicked, q, [this] { cbSelectCompleteTasksClick(); });
    QObject::connect(btnSelectGPSDir, &QPushButton::clicked, q,
                     [this] { SelectDir("Выберите каталог для кэша карт GPS", edtGPSCache); });
    QObject::connect(btnClearGPSCache, &QPushButton::clicked, q, [this] { btnClearGPSCacheClick(); });
}

// Fills all pages in full mode. The values are set first and the matching click handler is called
// after them, so each group is enabled or greyed according to what was loaded.
void TfrmCustomsDlg::Impl::LoadAll() {
    pcCustoms->setCurrentWidget(tsCommon);
    LoadDBPage();
    LoadColorsPage();

    const int days = mgr->ViewDays();
    // The sign is the on/off state: 30 shows 30 with the box ticked, -30 shows 30 with the box
    // cleared. btnOkClick builds the same signed number again.
    seViewHistory->setValue(std::abs(days));
    cbHistory->setChecked(days > 0);
    cbHistoryClick();

    // The whole structure is kept, because SaveBackup starts from it and overwrites just the four
    // values on the page.
    backupParams = mgr->BackupParams();
    cbMakeCopy->setChecked(backupParams.MakeCopy);
    cbRemoveAfter->setChecked(backupParams.RemoveAfter);
    // The box asks the opposite of the stored flag, so it is inverted here and again in
    // SaveBackup.
    cbAbortOnError->setChecked(!backupParams.IgnoreErrors);
    edtBackupDir->setText(QStr(backupParams.BackupDir));

    LoadGPSPage();

    const int period = mgr->RefreshPeriod();
    // Same signed form as the history, but here the number itself may be 0, and 0 counts as off.
    cbAutoRefresh->setChecked(period > 0);
    seAutoRefresh->setValue(std::abs(period));
    cbAutoRefreshClick();

    viewParams.RestoreState(
        mgr->UserParams(Secure::CAccessWarden::Instance().ActiveUser().Id(), Config::CUserViewParams::BaseConfig));
    cbShowReplServers->setChecked(viewParams.ShowReplServer);
    // Zero counts as on, since 00:00:00 is a time the operator may choose. The off state therefore
    // needs a value below zero for each time, which SaveRefreshAndView provides.
    cbShowReplDisconnect->setChecked(viewParams.ReplDisconnectTime >= 0);
    dtReplDisconnect->setTime(Helper::TimeOf(viewParams.ReplDisconnectTime));
    cbShowReplDisconnectClick();
    cbSelectCompleteTasks->setChecked(viewParams.SelectCompleteTasks);
    cbSelectCompleteTasksClick();
    cbOnceShowCompleteTasks->setChecked(viewParams.OnceShowCompleteTasks);
}

// Used in both modes. The password is loaded as well, so that an untouched field compares equal in
// SaveDBPage and does not set off the creation of an account.
void TfrmCustomsDlg::Impl::LoadDBPage() {
    dbCustoms = mgr->DBCustoms();
    edtServer->setText(QStr(dbCustoms.Server));
    edtPath->setText(QStr(dbCustoms.Alias));
    edtLogin->setText(QStr(dbCustoms.Login));
    edtPassword->setText(QStr(dbCustoms.Password));
    cbRestoreConnection->setChecked(dbCustoms.RestoreConnection);
}

void TfrmCustomsDlg::Impl::LoadColorsPage() {
    colors = std::make_unique<Config::CGraphColors>(*mgr);
    for (ColorLine& line : colorLines) {
        // The lookup returns a pointer into colors that is used without a test, so each key in the
        // table has to be one that CGraphColors knows.
        line.shape->SetColor(*colors->ColorByKey(line.row->colorKey));
        // A row with flag key 0 has no stored flag and is shown ticked; SaveColorsPage skips the
        // flag for it.
        line.check->setChecked(line.row->flagKey ? *colors->FlagByKey(line.row->flagKey) : true);
    }
}

void TfrmCustomsDlg::Impl::LoadGPSPage() {
    gpsView = std::make_unique<GPS::CGPSView>(*mgr);
    const GPS::CGPSView& v = *gpsView;
    sePathWidth->setValue(v.PathWidth);
    shPathColor->SetColor(v.PathColor);
    shMissingColor->SetColor(v.NoSatColor);
    cbShowPoints->setChecked(v.ShowPoints);
    cbShowTime->setChecked(v.ShowTime);
    cbShowStopovers->setChecked(v.ShowStops);
    cbShowArrows->setChecked(v.ShowArrows);
    dtShowingPeriod->setTime(Helper::TimeOf(v.PointPeriod));
    seTimeFontSize->setValue(v.TimeFontSize);
    // Default for a stored format that is not in kTimeFormats. "hh:nn" is found at index 1 and
    // selects the second item; an unknown text leaves the first item selected, and the next save
    // then stores "hh:nn:ss" in its place.
    cbGPSTimeFormat->setCurrentIndex(0);
    for (int i = 0; i < static_cast<int>(std::size(kTimeFormats)); ++i)
        if (v.TimeFormat == kTimeFormats[i]) {
            cbGPSTimeFormat->setCurrentIndex(i);
            break;
        }
    edtGPSCache->setText(QStr(v.CacheDir));
    shOnlineColor->SetColor(v.OnlineColor);
    shOfflineColor->SetColor(v.OfflineColor);
    shMaxSpeedColor->SetColor(v.SpeedingColor);
    cbStopoversPath->setChecked(v.ShowStopJitter);
    cbStopoversRadius->setChecked(v.ShowStopBorders);
    cbHideCompleteTasks->setChecked(!v.ShowCompletedTasks);
    // Any mode other than 1 selects the second item. SaveGPSPage writes 1 for the first item and 3
    // for the second, so a different stored mode becomes 3 on the next save.
    cbBitmapShowMode->setCurrentIndex(v.RasterMode == 1 ? 0 : 1);
    shStartColor->SetColor(v.StartColor);
    shStopoverColor->SetColor(v.StopColor);
    shEndColor->SetColor(v.EndColor);
    // Distance and on/off state share one number: -150 shows 150 with the box cleared. A fraction
    // is dropped, so 150.7 would show as 150.
    seMaxSiteNearst->setValue(static_cast<int>(std::trunc(std::fabs(v.SiteNameDistance))));
    cbMaxSiteNearst->setChecked(v.SiteNameDistance >= 0);
    cbMaxSiteNearstClick();
}

// Saves the connection in an order that matters: the account is set up on the server first, then
// the settings are stored, and last the running pool is told. If the account step throws, the
// stored login remains the old one that the server still accepts.
void TfrmCustomsDlg::Impl::SaveDBPage() {
    dbCustoms.Server = Str(edtServer->text());
    dbCustoms.Alias = Str(edtPath->text());
    dbCustoms.Login = Str(edtLogin->text());
    dbCustoms.Password = Str(edtPassword->text());
    dbCustoms.RestoreConnection = cbRestoreConnection->isChecked();
    DB::CConnectionPool& pool = DB::CConnectionPool::Instance();
    // Done before the comparison and before anything that talks to the server, so the pool gets
    // the flag even when the account step fails afterwards.
    pool.SetRestoreConnection(dbCustoms.RestoreConnection);

    // Read again and not taken from dbCustoms, which the lines above have already overwritten.
    // After a failed attempt the stored login is still the old one, so pressing OK again finds the
    // difference and repeats the account step.
    const Customs::CDBCustoms stored = mgr->DBCustoms();
    // A new server or path alone does not touch accounts and needs no administrator password; a
    // new login or a new password does.
    const bool loginChanged = stored.Login != dbCustoms.Login || stored.Password != dbCustoms.Password;
    if (loginChanged || stored.Server != dbCustoms.Server || stored.Alias != dbCustoms.Alias ||
        stored.RestoreConnection != dbCustoms.RestoreConnection) {
        if (loginChanged) {
            // The user is created or given the new password (never deleted first, so a failure
            // leaves the server with the user it had) and holds the seats' role in the database
            // the page names. The administrator password is read here, used for this call and
            // not kept.
            const std::string adminPassword = Str(edtAdminPassword->text());
            // Only the password is filled in here. The administrator's name comes from the
            // structure's own default, and the error text below quotes it.
            DB::SAdminLogin admin;
            admin.Password = adminPassword;
            try {
                if (userAdmin)
                    userAdmin(dbCustoms.Server, dbCustoms.Login, dbCustoms.Password, adminPassword);
                else
                    DB::CreateSeatAccount(dbCustoms.Server, dbCustoms.Alias, admin, dbCustoms.Login,
                                          dbCustoms.Password);
            } catch (const std::exception& e) {
                // The server's own text names neither the account nor that the administrator asked;
                // it goes under the box's details, the operator reads what to do.
                const std::string what = "Не удалось создать пользователя базы данных " + dbCustoms.Login +
                                         (dbCustoms.Server.empty() ? std::string() : " на сервере " + dbCustoms.Server) +
                                         " или задать его пароль от имени администратора " + admin.User + ". ";
                // An empty field means the password was not given, so the text asks for it. With a
                // password present the cause may be the password or the connection, and the text
                // names both.
                const std::string todo =
                    adminPassword.empty()
                        ? "Для этого нужен пароль администратора сервера: введите его в поле «Пароль "
                          "администратора» и нажмите OK ещё раз."
                        : "Для этого нужен верный пароль администратора сервера и связь с сервером: проверьте "
                          "пароль в поле «Пароль администратора» и нажмите OK ещё раз.";
                // Leaves the method before the settings are stored and before the pool gets the
                // new login; btnOkClick reports the text.
                throw System::Exception(what + todo + Except::DetailsMark + e.what());
            }
        }
        mgr->SetDBCustoms(dbCustoms);
    }
    // The running seat takes the page's login at once, also when the ini held it already (edited
    // by hand while the seat ran on the old one): its connections use it from their next
    // reconnect on, not the refused one they opened with; the same login is asked of the server
    // again at once (the server's account may have been set meanwhile). A page naming another
    // database than theirs waits for the next start.
    if (pool.DatabaseName() == ConnectionName(dbCustoms)) pool.SetLogin(dbCustoms.Login, dbCustoms.Password);
}

// Writes the swatches and flags back through the pointers into colors, then stores everything with
// one UpdateDB call at the end. Disabled check boxes are written too, with the value that was
// loaded into them.
void TfrmCustomsDlg::Impl::SaveColorsPage() {
    for (const ColorLine& line : colorLines) {
        *colors->ColorByKey(line.row->colorKey) = line.shape->Color();
        if (line.row->flagKey) *colors->FlagByKey(line.row->flagKey) = line.check->isChecked();
    }
    colors->UpdateDB();
}

void TfrmCustomsDlg::Impl::SaveBackup() {
    // Works on a copy, so values in the structure that the page does not set are passed on as they
    // were read.
    Config::CBackupParams p = backupParams;
    p.MakeCopy = cbMakeCopy->isChecked();
    p.RemoveAfter = cbRemoveAfter->isChecked();
    p.IgnoreErrors = !cbAbortOnError->isChecked();
    p.BackupDir = Str(edtBackupDir->text());
    mgr->SetBackupParams(p);
}

// Starts from a copy of the loaded view so that whatever the page does not set stays as it was.
// The controls overwrite their own fields, and the manager then gets the new parameters together
// with the old ones.
void TfrmCustomsDlg::Impl::SaveGPSPage() {
    GPS::CGPSView v = *gpsView;
    v.PathWidth = sePathWidth->value();
    v.PathColor = shPathColor->Color();
    v.NoSatColor = shMissingColor->Color();
    v.ShowTime = cbShowTime->isChecked();
    v.ShowPoints = cbShowPoints->isChecked();
    v.ShowArrows = cbShowArrows->isChecked();
    v.PointPeriod = Helper::TimeOfDay(dtShowingPeriod->time());
    v.TimeFontSize = seTimeFontSize->value();
    v.CacheDir = Str(edtGPSCache->text());
    v.ShowStops = cbShowStopovers->isChecked();
    const int format = cbGPSTimeFormat->currentIndex();
    // A combo box without a selection reports index -1, which would read before the start of the
    // array; it is treated as item 0.
    v.TimeFormat = kTimeFormats[format < 0 ? 0 : format];
    v.OnlineColor = shOnlineColor->Color();
    v.OfflineColor = shOfflineColor->Color();
    v.SpeedingColor = shMaxSpeedColor->Color();
    v.ShowStopJitter = cbStopoversPath->isChecked();
    v.ShowStopBorders = cbStopoversRadius->isChecked();
    v.RasterMode = cbBitmapShowMode->currentIndex() == 0 ? 1 : 3;
    v.StartColor = shStartColor->Color();
    v.StopColor = shStopoverColor->Color();
    v.EndColor = shEndColor->Color();
    v.ShowCompletedTasks = !cbHideCompleteTasks->isChecked();
    // Inverse of the loading code: 150 with the box cleared is stored as -150, so the distance is
    // still there when the box is ticked again.
    v.SiteNameDistance = cbMaxSiteNearst->isChecked() ? seMaxSiteNearst->value() : -seMaxSiteNearst->value();
    // Taken from gpsView before it is replaced by the new values. The replacement below matters
    // when a later step fails: the next OK then passes what was really stored last as the old
    // state.
    const Config::CStoredParams oldParams = gpsView->Params();
    mgr->SetUserParams(mgr->ActiveUserId(), GPS::CGPSView::BaseConfig, v.Params(), &oldParams);
    *gpsView = v;
}

void TfrmCustomsDlg::Impl::SaveRefreshAndView() {
    // 60 seconds with the box cleared is stored as -60, which LoadAll shows as 60 and off.
    mgr->SetRefreshPeriod(cbAutoRefresh->isChecked() ? seAutoRefresh->value() : -seAutoRefresh->value());

    Config::CUserViewParams p = viewParams;
    // For the off state the time is shifted by one whole unit before it is made negative: 0
    // becomes -1. A plain minus would leave 0 at zero, and LoadAll would read that as on.
    const double t = Helper::TimeOfDay(dtReplDisconnect->time());
    // Off keeps the time, and stays negative even for 00:00:00.
    p.ReplDisconnectTime = cbShowReplDisconnect->isChecked() ? t : -1.0 - t;
    p.ShowReplServer = cbShowReplServers->isChecked();
    p.SelectCompleteTasks = cbSelectCompleteTasks->isChecked();
    p.OnceShowCompleteTasks = cbOnceShowCompleteTasks->isChecked();
    mgr->SaveUserParams(Secure::CAccessWarden::Instance().ActiveUser().Id(), Config::CUserViewParams::BaseConfig, p,
                        &viewParams);
    // Follows the successful save, so another OK in the same dialog compares with the values
    // stored now and not with those first loaded.
    viewParams = p;
}

TfrmCustomsDlg::TfrmCustomsDlg(QWidget* owner, Config::CConfigMgr* mgr) : TfrmCustomsDlg(owner, false, mgr) {}

// Building comes first in both modes because the load methods write into the widgets. Full mode
// ends at the early return; what follows it is for the database-only form.
TfrmCustomsDlg::TfrmCustomsDlg(QWidget* owner, bool dbOnly, Config::CConfigMgr* mgr)
    : QDialog(owner), d(std::make_unique<Impl>(this, mgr)) {
    setObjectName(QStringLiteral("frmCustomsDlg"));
    d->Build();
    if (!dbOnly) {
        d->LoadAll();
        return;
    }
    // btnOkClick tests this flag to skip the other pages, whose settings are not loaded here.
    d->dbOnly = true;
    d->LoadDBPage();
    d->pcCustoms->setCurrentWidget(d->tsDB);
    // The pages are hidden, not removed, so their widgets remain owned by the tab control and the
    // tab indexes do not shift while the loop runs.
    for (QWidget* page : {d->tsCommon, d->tsColors, d->tsGPS})
        d->pcCustoms->setTabVisible(d->pcCustoms->indexOf(page), false);
}

// Defined here because destroying the pointer to Impl needs the complete type, which exists only
// in this source.
TfrmCustomsDlg::~TfrmCustomsDlg() = default;

// Has to be called before OK to have an effect on that save. Passing an empty function brings back
// the built-in account creation.
void TfrmCustomsDlg::SetUserAdmin(UserAdmin admin) {
    d->userAdmin = std::move(admin);
}

// An empty function brings back the message box.
void TfrmCustomsDlg::SetErrorHandler(ErrorHandler handler) {
    d->errorHandler = std::move(handler);
}

bool TfrmCustomsDlg::DBOnly() const {
    return d->dbOnly;
}

// Saves all loaded pages and closes the dialog when every step has succeeded. Steps completed
// before a failure are not undone; the operator stays in the dialog and can correct the value and
// press OK again, which runs all steps from the start.
void TfrmCustomsDlg::btnOkClick() {
    try {
        // Lives inside the try block, so the ordinary cursor is back before the catch block shows
        // its message. It is declared before the bracket and thus destroyed after it: the
        // observers' notices still run under the wait cursor.
        CCursorGuard cursor;
        // The bracket closes also when a step fails, so the notices of the steps saved before
        // it still reach the observers.
        Config::CConfigUpdateGuard bracket(*d->mgr);
        // Comes first because it is the step that can be refused by the server; when it throws,
        // none of the other pages has been written.
        d->SaveDBPage();
        if (!d->dbOnly) {
            d->SaveColorsPage();
            d->mgr->SetViewDays(d->cbHistory->isChecked() ? d->seViewHistory->value() : -d->seViewHistory->value());
            d->SaveBackup();
            d->SaveGPSPage();
            d->SaveRefreshAndView();
        }
    } catch (const std::exception& e) {
        d->ReportError(e.what());
        // Skips accept, which keeps the dialog open with everything the operator entered.
        return;
    }
    accept();
}
