#include "station/maintenance/widgets/f_ImportDataDlg.h"

#include "calccore/devicefiles/FlashLoaderAlg.h"
#include "calccore/import/InputDataAlg.h"
#include "domain/cars/CarsRef.h"
#include "foundation/Config/CommonConfig.h"
#include "foundation/Except/Exception.h"
#include "foundation/Except/HandledError.h"
#include "foundation/Log/Log.h"
#include "foundation/Log/LogMgr.h"
#include "foundation/widgets/ErrorBox.h"
#include "foundation/widgets/MessagePrompt.h"
#include "foundation/widgets/UiGuards.h"
#include "platform/system/Exception.h"
#include "station/maintenance/ArchivedLeft.h"
#include "station/maintenance/QvzArchive.h"
#include "station/maintenance/widgets/FormParts.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <exception>
#include <filesystem>
#include <map>
#include <memory>
#include <vector>

namespace {

constexpr int kFormWidth = 703;
constexpr int kFormHeight = 113;
constexpr int kStatHeight = 41;
const char* const kSection = "frmImportDataDlg";
const QString kStoppingCaption = QStringLiteral("Загрузка прерывается…");

template <class T>
T* Named(T* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

void InfoColour(QFrame* frame) {
    frame->setAutoFillBackground(true);
    QPalette palette = frame->palette();
    palette.setColor(QPalette::Window, QColor(0xFF, 0xFF, 0xE1));  // clInfoBk
    frame->setPalette(palette);
}

}  // namespace

TfrmImportDataDlg::TfrmImportDataDlg(QWidget* owner) : QDialog(owner), m_Observer(this) {
    setObjectName(QStringLiteral("frmImportDataDlg"));
    setWindowTitle(QStringLiteral("Импорт данных"));
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);

    gSteps = Maint::Gauge(this, "gSteps");
    gSteps->setFixedHeight(24);
    pnlFilesStat = Named(new QFrame(this), "pnlFilesStat");
    pnlFilesStat->setFixedHeight(kStatHeight);
    InfoColour(pnlFilesStat);
    lblFilesStat = Named(new QLabel(pnlFilesStat), "lblFilesStat");
    lblFilesStat->setTextFormat(Qt::PlainText);
    auto* statLayout = new QHBoxLayout(pnlFilesStat);
    statLayout->setContentsMargins(8, 0, 8, 0);
    statLayout->addWidget(lblFilesStat);
    pnlFilesStat->hide();

    pnlControl = Named(new QFrame(this), "pnlControl");
    pnlControl->setFixedHeight(48);
    InfoColour(pnlControl);
    btnBreak = Named(new QPushButton(kStoppingCaption, pnlControl), "btnBreak");
    // Wide enough for both captions from the start: the stopping one is painted at once, before
    // the layout could widen the button, and must not show cut.
    btnBreak->setMinimumWidth(btnBreak->sizeHint().width());
    btnBreak->setText(QStringLiteral("Прервать загрузку"));
    btnBreak->setMinimumWidth(std::max(btnBreak->minimumWidth(), btnBreak->sizeHint().width()));
    cbSaveFlash = Named(new QCheckBox(QStringLiteral("Не удалять временный файл"), pnlControl), "cbSaveFlash");
    cbSaveFlash->hide();
    auto* controlLayout = new QHBoxLayout(pnlControl);
    controlLayout->addWidget(cbSaveFlash);
    controlLayout->addStretch(1);
    controlLayout->addWidget(btnBreak);
    controlLayout->addStretch(1);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    root->addWidget(gSteps);
    root->addWidget(pnlFilesStat);
    root->addStretch(1);
    root->addWidget(pnlControl);
    m_FullHeight = kFormHeight;
    setFixedSize(kFormWidth, kFormHeight);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(500);
    Timer1->setSingleShot(true);
    connect(Timer1, &QTimer::timeout, this, &TfrmImportDataDlg::Timer1Timer);
    connect(btnBreak, &QPushButton::clicked, this, &TfrmImportDataDlg::btnBreakClick);
    connect(cbSaveFlash, &QCheckBox::clicked, this, &TfrmImportDataDlg::cbSaveFlashClick);
}

TfrmImportDataDlg::~TfrmImportDataDlg() = default;

void TfrmImportDataDlg::SetFiles(const std::list<std::string>& files) {
    m_Files = files;
}

int TfrmImportDataDlg::ExecuteFiles() {
    m_FromDir = false;
    m_FromFlash = false;
    m_NeedActivate = true;
    return ShowModal();
}

int TfrmImportDataDlg::ShowModal() {
    m_NeedActivate = true;
    if (m_Files.empty() && !m_FromFlash) {
        std::list<std::string> picked;
        if (m_ChooseFiles) {
            picked = m_ChooseFiles();
        } else {
            const QStringList names =
                QFileDialog::getOpenFileNames(parentWidget(), QString(), QString(),
                                              QStringLiteral("Файлы Торвел (*.qdr2 *.tvk *.qvz);;Все файлы (*)"));
            for (const QString& name : names) picked.push_back(name.toStdString());
        }
        if (picked.empty()) return mrCancel;
        m_Files.insert(m_Files.end(), picked.begin(), picked.end());
    }
    return RunModal();
}

int TfrmImportDataDlg::ExecuteDir() {
    Config::CStationConfig config(Config::StationConfigRoot);
    Config::CConfigItem item = config.ReadItem(kSection, "", "LastImportDlg");
    const std::string preset = item.Values.empty() ? std::string() : item.Values.front();
    std::string folder;
    if (m_ChooseFolder)
        folder = m_ChooseFolder(preset);
    else
        folder = QFileDialog::getExistingDirectory(this, QStringLiteral("Выберить каталог с файлами"),
                                                   QString::fromStdString(preset))
                     .toStdString();
    if (folder.empty()) return mrCancel;
    item.Values = {folder};
    config.WriteItem(kSection, item);
    m_FromDir = true;
    m_Dir = folder;
    m_NeedActivate = true;
    return RunModal();
}

int TfrmImportDataDlg::ExecuteFlash() {
    m_FromFlash = true;
    m_NeedActivate = true;
    return RunModal();
}

int TfrmImportDataDlg::RunModal() {
    m_ModalResult = mrNone;
    m_Result = mrNone;
    return exec();
}

void TfrmImportDataDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (m_NeedActivate) QTimer::singleShot(0, this, &TfrmImportDataDlg::FormActivate);
}

void TfrmImportDataDlg::reject() {
    // Esc and the window's close act as the break button; the run itself decides when to close.
    btnBreakClick();
}

void TfrmImportDataDlg::FormActivate() {
    if (!m_NeedActivate) return;
    m_NeedActivate = false;
    {
        Helper::CCursorGuard cursor;
        if (m_FromDir) {
            pnlFilesStat->show();
            gSteps->hide();
            m_ModalResult = mrNone;
            FindFiles(m_Dir);
            if (m_ModalResult == mrNone) {
                if (m_Files.empty()) {
                    Helper::ShowMessage("Не найдены файлы для загрузки!", this);
                } else {
                    gSteps->show();
                    ExecuteImports();
                }
            }
        } else {
            ExecuteImports();
        }
    }
    QApplication::processEvents();
}

void TfrmImportDataDlg::ShowStat(const std::string& before, const std::string& path, const std::string& after) {
    // The dialog's width is fixed; the label may not be laid out yet when the panel is first shown.
    const QMargins margins = pnlFilesStat->layout()->contentsMargins();
    lblFilesStat->setText(Maint::FittedPathText(QString::fromStdString(before), QString::fromStdString(path),
                                                QString::fromStdString(after), lblFilesStat->fontMetrics(),
                                                width() - margins.left() - margins.right()));
}

void TfrmImportDataDlg::FindFiles(const std::string& folder) {
    ShowStat({}, folder, fmt::format(": Всего найдено {} файлов", m_Files.size()));
    QApplication::processEvents();
    if (m_ModalResult != mrNone) return;
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end;
    if (ec) {
        Log::WriteToLog("[%s]: %s: %s", "TfrmImportDataDlg::FindFiles", folder.c_str(), ec.message().c_str());
        return;
    }
    for (; it != end && m_ModalResult == mrNone; it.increment(ec)) {
        ShowStat({}, folder, fmt::format(": Всего найдено {} файлов", m_Files.size()));
        QApplication::processEvents();
        if (m_ScanHook) m_ScanHook();
        if (m_ModalResult != mrNone) break;
        const std::string name = it->path().filename().string();
        const std::string path = folder + "/" + name;
        std::error_code kindError;
        // Linked folders are not entered: a link back up the tree would never end.
        if (it->is_directory(kindError) && !it->is_symlink(kindError))
            FindFiles(path);
        else if (Alg::IsScannedDataFile(name))
            m_Files.push_back(path);
        if (ec) break;
    }
}

void TfrmImportDataDlg::PrepareFiles(const std::string& unpackFolder) {
    m_Files.sort();
    m_WorkFiles.clear();
    m_Refused.clear();
    // A break ends the unpacking between two blocks; the pump is throttled like the gauge's.
    const auto stop = [this] {
        if (m_UnpackHook) m_UnpackHook();
        if (Ticks() - m_LastTick >= 100) {
            m_LastTick = Ticks();
            QApplication::processEvents();
        }
        return m_ModalResult != mrNone;
    };
    // One run for all archives: its bound spans the whole import.
    Alg::CUnpackLimits limits;
    if (m_UnpackRunBound != 0) limits.MaxRunBytes = m_UnpackRunBound;
    Alg::CUnpackRun run(unpackFolder, limits, stop, m_Quarantine);
    for (const std::string& file : m_Files) {
        if (Alg::CQvzArchive::IsQvz(file)) ShowStat("Распаковка архива ", file);
        const Alg::CUnpackResult unpacked = run.Unpack(file);
        if (unpacked.Stopped) return;
        if (unpacked.Refused)
            m_Refused.emplace_back(file, unpacked.Reason);
        else if (unpacked.Zipped)
            for (const std::string& entry : unpacked.Files) m_WorkFiles.emplace_back(entry, true);
        else
            m_WorkFiles.emplace_back(file, false);
        if (m_ModalResult != mrNone) return;
    }
}

void TfrmImportDataDlg::ExecuteImports() {
    m_Running = true;
    m_StoredFiles = 0;
    m_Unloaded.clear();
    Helper::CCursorGuard cursor;
    std::unique_ptr<Alg::CPrivateFolder> unpackFolder;
    try {
        // The unpacked entries live only as long as this run (removed with the folder).
        if (std::any_of(m_Files.begin(), m_Files.end(),
                        [](const std::string& f) { return Alg::CQvzArchive::IsQvz(f); }))
            unpackFolder = std::make_unique<Alg::CPrivateFolder>("torvel-import-");
        PrepareFiles(unpackFolder ? unpackFolder->Path() : std::string());
        // A break while archives were unpacked imports nothing.
        if (m_ModalResult == mrNone) {
            const bool showStat = m_WorkFiles.size() > 1;
            pnlFilesStat->setVisible(showStat);
            setFixedHeight(showStat ? m_FullHeight : m_FullHeight - kStatHeight);
            if (m_FromFlash)
                ImportFlash();
            else
                ImportFiles();
        }
        if (m_Result == mrNone) m_Result = mrOk;
        if (!m_Unloaded.empty()) Helper::ShowMessage(Maint::UnloadedFilesText(m_Unloaded), this);
        if (!m_Refused.empty()) {
            std::string text = "Архивы не загружены:";
            for (const auto& [file, reason] : m_Refused) text += "\n" + file + ": " + reason;
            Helper::ShowMessage(text, this);
        }
    } catch (const System::Exception& e) {
        Log::WriteToLog("%s: exception: %s", "TfrmImportDataDlg::ExecuteImports", Except::LogText(e.what()).c_str());
        const std::string text = ErrorText(e);
        if (Except::HandledKind(e) != Except::EHandledKind::LinkLost)
            Helper::ShowError(text, this);
        else if (m_FromFlash)
            Helper::ShowErrorBox(text, this);
        else  // it counts what the run stored, news even after the outage's box
            Helper::ShowOutageReport(text, this);
        m_Result = mrCancel;
    }
    unpackFolder.reset();
    if (m_PendingTotal >= 0) {
        gSteps->setMaximum(m_PendingTotal);
        gSteps->setValue(m_PendingPosition);
    }
    m_Running = false;
    // A break closes as soon as the run is over; a finished run shows its last state a while.
    if (m_ModalResult != mrNone)
        QTimer::singleShot(0, this, &TfrmImportDataDlg::Timer1Timer);
    else
        Timer1->start();
}

std::string TfrmImportDataDlg::ErrorText(const std::exception& e) const {
    std::string text = Except::BoxText(e);
    if (m_FromFlash || Except::HandledKind(e) != Except::EHandledKind::LinkLost) return text;
    // The run stops at the outage. What it stored stays stored, and the import leaves out what
    // the database already holds: the same files run again store the rest, nothing twice.
    // The count follows the box's first line, its lead, whatever that says: among the words the
    // operator reads, not in the details.
    const size_t lead = std::min(text.find_first_of(std::string{'\r', Except::DetailsMark}), text.size());
    text.insert(lead,
                fmt::format("\rЗагружено файлов: {} из {}. Когда связь восстановится, загрузите эти файлы ещё раз: "
                            "будут загружены остальные, уже загруженные данные не повторятся.",
                            m_StoredFiles, m_WorkFiles.size()));
    return text;
}

std::string TfrmImportDataDlg::CarName(int carId) {
    Car::CCarsRef cars(carId);
    return cars.ById(carId).FullName();
}

void TfrmImportDataDlg::Journal(int carId, const std::string& what) {
    Log::CLogMgr::Instance().WriteUserAction(401, "Загрузка данных для машины " + CarName(carId) + " " + what);
}

namespace {

// The series holding the car's newest live point at or before `until`; fallback when there is none.
int LastSession(int carId, const System::TDateTime& until, int fallback) {
    if (carId <= 0) return fallback;
    const int last = Alg::CInputDataAlg::LastLiveSession(carId, until);
    return last ? last : fallback;
}

}  // namespace

void TfrmImportDataDlg::ImportFiles() {
    Alg::CInputDataAlg alg(false);
    // A file is journaled once the import lists it as loaded; the ids follow the last such call.
    std::map<int, std::string> names;
    System::TDateTime loadedUntil = 0.0;
    auto journalLoaded = [&](const std::list<Alg::CDataBlock>& loaded) {
        if (loaded.empty()) return;
        m_StoredFiles += static_cast<int>(loaded.size());
        m_CarId = alg.CarId();
        m_SessionId = alg.SessionId();
        loadedUntil = alg.LoadPeriod().second;
        auto name = names.find(m_CarId);
        if (name == names.end()) name = names.emplace(m_CarId, CarName(m_CarId)).first;
        // The files of one batch are journaled in one transaction, not one each.
        std::vector<std::string> entries;
        for (const Alg::CDataBlock& block : loaded)
            entries.push_back("Загрузка данных для машины " + name->second + " из файла " + block.BlockName());
        Log::CLogMgr::Instance().WriteUserActions(401, entries);
    };
    // The import keeps the first series it ever wrote; the caller wants the last file's.
    struct CLastSession {
        TfrmImportDataDlg& Dlg;
        const System::TDateTime& Until;
        ~CLastSession() {
            try {
                Dlg.m_SessionId = LastSession(Dlg.m_CarId, Until, Dlg.m_SessionId);
            } catch (const std::exception& e) {
                Log::WriteToLog("%s: exception: %s", "TfrmImportDataDlg::ImportFiles",
                                Except::LogText(e.what()).c_str());
            }
        }
    } lastSession{*this, loadedUntil};
    // What the run left out is told however it ends.
    struct CUnloaded {
        TfrmImportDataDlg& Dlg;
        const Alg::CInputDataAlg& Alg;
        ~CUnloaded() { Dlg.m_Unloaded = Alg.UnloadedFiles(); }
    } unloaded{*this, alg};
    const int n = static_cast<int>(m_WorkFiles.size());
    int i = 0;
    bool finalFlush = false;
    try {
        for (const auto& work : m_WorkFiles) {
            ShowStat(fmt::format("{}/{}. Обработка файла ", i + 1, n), work.first);
            // Shown with the gauge's next update; a pump per small file would cost a repaint each.
            if (Ticks() - m_LastTick >= 100) {
                m_LastTick = Ticks();
                QApplication::processEvents();
            }
            // A break reaches the batch being written, which is rolled back whole.
            alg.ReadFromFile(work.first, &m_Observer, nullptr, nullptr, true);
            journalLoaded(alg.LoadedFiles());
            if (m_AfterFile) m_AfterFile(i);
            ++i;
            if (m_ModalResult != mrNone) break;
        }
        // After a break the files read but not yet written are let go: writing their batch
        // (here, or by the import as it goes away) would keep the user waiting for as long as
        // the batch takes.
        // What the run stored and left is told once, in files of the run: the import's own line
        // knows only the files of its batch.
        auto letBatchedGo = [&] {
            for (const Alg::CDataBlock& block : alg.ProcessFiles()) alg.RemoveBadFromPacketsList(block);
            Log::WriteToLog("Загрузка данных прервана пользователем: загружено %d из %d файлов, не загружено %d",
                            m_StoredFiles, n, n - m_StoredFiles);
        };
        if (m_ModalResult != mrNone) {
            letBatchedGo();
            return;
        }
        // The files still batched are finished here, so that a failure reaches the user and
        // every file read gets its entry.
        finalFlush = true;
        journalLoaded(alg.FlushPackets(&m_Observer, nullptr, nullptr, true));
        if (m_ModalResult != mrNone) letBatchedGo();
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        // The files read before the failing one are finished; the rest of the run is not.
        if (!finalFlush && !alg.ProcessFiles().empty()) {
            try {
                journalLoaded(alg.FlushPackets(&m_Observer, nullptr, nullptr, false));
            } catch (const std::exception& e) {
                Log::WriteToLog("%s: exception: %s", "TfrmImportDataDlg::ImportFiles",
                                Except::LogText(e.what()).c_str());
            }
        }
        // Nothing of a failed run is loaded behind the user's back when the import goes away.
        for (const Alg::CDataBlock& block : alg.ProcessFiles()) alg.RemoveBadFromPacketsList(block);
        std::rethrow_exception(error);
    }
}

void TfrmImportDataDlg::ImportFlash() {
    Alg::CFlashLoaderAlg loader;
    if (m_FlashSetup) m_FlashSetup(loader);
    cbSaveFlash->show();
    m_FlashLoader = &loader;
    struct CReset {
        Alg::CFlashLoaderAlg*& Loader;
        ~CReset() { Loader = nullptr; }
    } reset{m_FlashLoader};
    if (cbSaveFlash->isChecked()) loader.SetNotDeleteFile(true);
    loader.LoadFromFlash(&m_Observer);
    m_CarId = loader.CarId();
    m_SessionId = loader.SessionId();
    Journal(m_CarId, "из флэш-карты");
}

unsigned TfrmImportDataDlg::Ticks() const {
    if (m_Ticks) return m_Ticks();
    using namespace std::chrono;
    return static_cast<unsigned>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void TfrmImportDataDlg::OnImportNotify(int position, const std::string& step, int total, bool* abort) {
    (void)step;
    const unsigned now = Ticks();
    const int percent = position * 100 / std::max(total, 1);
    const bool due = *abort || now - m_LastTick >= 500 || position == total || percent != m_LastPercent;
    // Steps of a fast import come every few milliseconds and the gauge repaints at once: a due
    // update waits until 100 ms after the last one (it stays due until then), unless an abort
    // is pending; the run shows the last state when it ends.
    m_PendingPosition = position;
    m_PendingTotal = total;
    if (due && (*abort || now - m_LastTick >= 100)) {
        gSteps->setMaximum(total);
        gSteps->setValue(position);
        m_LastPercent = percent;
        m_LastTick = now;
        ++m_GaugeUpdates;
        m_LastPump = now;
        QApplication::processEvents();
    } else if (now - m_LastPump >= 100) {
        // The break button is answered within a tenth of a second even while the gauge rests.
        m_LastPump = now;
        QApplication::processEvents();
    }
    *abort = m_ModalResult != mrNone;
}

void TfrmImportDataDlg::Timer1Timer() {
    if (m_Running) return;  // the run re-arms the timer when it ends
    done(m_Result);
}

void TfrmImportDataDlg::btnBreakClick() {
    m_Result = mrAbort;
    m_ModalResult = mrAbort;
    if (m_Running) {
        ShowStopping();
        Timer1->start();
    } else {
        // Nothing runs (the run is over, or no file was found): the dialog closes now, not
        // after the half second a finished run shows its last state.
        Timer1->stop();
        QTimer::singleShot(0, this, &TfrmImportDataDlg::Timer1Timer);
    }
}

void TfrmImportDataDlg::ShowStopping() {
    btnBreak->setEnabled(false);
    btnBreak->setText(kStoppingCaption);
    gSteps->setFormat(QStringLiteral("Прерывание загрузки…"));
    // Painted now: the run pumps the queue only between its steps.
    btnBreak->repaint();
    gSteps->repaint();
}

void TfrmImportDataDlg::cbSaveFlashClick() {
    if (m_FlashLoader) m_FlashLoader->SetNotDeleteFile(cbSaveFlash->isChecked());
}
