/*
 * Runs the dialog that shows a tracker's reported hardware settings beside the wanted ones and
 * lets the operator change the wanted ones. BuildForm creates the controls and fills the tables
 * m_Edits, m_Combos and m_Checks, which tie an In and a To control to a setting number; loading
 * and collecting walk these tables, and the address type radio buttons are handled apart.
 * SetTorvel has to come first: it takes the copy m_Torvel and fills the form from it, and Torvel()
 * later builds its result from that copy and the controls. A tag on each control tells whether its
 * value counts as set. A firmware image does not wait for OK: it is written as soon as the file is
 * chosen, inside the caller's transaction.
 */
#include "station/cardialogs/widgets/f_TorvelDevParamsDlg.h"

#include "domain/trackers/DevParams.h"
#include "domain/trackers/TorvelsRef.h"
#include "foundation/Except/HandledError.h"
#include "foundation/Helper/DateTimeHelper.h"
#include "foundation/Helper/Format.h"
#include "platform/system/Exception.h"
#include "foundation/widgets/MessagePrompt.h"
#include "foundation/widgets/ListColumns.h"
#include "foundation/widgets/UiGuards.h"
#include "station/cardialogs/CarJournal.h"
#include "station/cardialogs/widgets/CarDialogHooks.h"

#include <fmt/format.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QScreen>
#include <QScrollBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using Torvel::CDevParams;

// Both sides of a pair show this same text when they have no value, so comparing plain texts finds
// them equal. Whether a To edit counts as set is told by its tag, not by this text.
const char* const TfrmTorvelDevParamsDlg::kNotSet = "*** не задано ***";

namespace {

const QColor kInfoBk(255, 255, 225);
// States of a control, kept in its "tag" property. Zero must stay the "ignore changes" state: a
// control whose property was never given also reads as 0, so signals raised while the form is
// built mark nothing as set.
enum { kBeingCleared = 0, kNotSetTag = 1, kSetTag = 2 };

int Tag(const QObject* o) {
    return o->property("tag").toInt();
}
void SetTag(QObject* o, int tag) {
    o->setProperty("tag", tag);
}

// Replaces the widget's whole style sheet: a new colour takes the place of the old one, and any
// other style put on the same widget would be lost.
void Paint(QWidget* w, const QColor& colour) {
    w->setStyleSheet(QString("background-color: %1;").arg(colour.name()));
}

// A whole decimal number, as the tracker takes it.
bool ReadInt(const QString& text, long long& value) {
    bool ok = false;
    // Outer blanks are dropped, so " 12 " gives 12. Empty text, "12.5", the not-set placeholder
    // and numbers beyond 64 bits fail, and value is then 0, so callers must look at the result
    // before using it.
    value = text.trimmed().toLongLong(&ok);
    return ok;
}

}  // namespace

// One text element of a setting in an In and a To edit.
struct TfrmTorvelDevParamsDlg::CEditField {
    QLineEdit* In;
    QLineEdit* To;
    int N;              // the setting
    int PresenceOwner;  // 1: this edit decides the setting's presence
    bool Number;
    // 0: no fallback (value 0 when no number), 1: keep the loaded value
    bool KeepLoaded;
    // Numbers are delivered as decimal text too, so ShowSide fills text and number edits in the
    // same way.
    std::function<std::string(const CDevParams&)> Get;
    // One of SetText and SetNumber is filled and the other left empty, as Number says. Calling the
    // empty one would throw, so Number has to agree with the setter given.
    std::function<void(CDevParams&, const std::string&)> SetText;  // text elements
    std::function<void(CDevParams&, long long)> SetNumber;         // number elements
};

struct TfrmTorvelDevParamsDlg::CComboField {
    QComboBox* In;
    QComboBox* To;
    int N;
    // The value is the item's position in the list, so the order of the items is part of the
    // stored format.
    std::function<int(const CDevParams&)> Get;
    std::function<void(CDevParams&, int)> Set;
};

struct TfrmTorvelDevParamsDlg::CCheckField {
    QCheckBox* In;
    QCheckBox* To;
    int N;
    // Pointer to the bool in CDevParams, through which both loading and collecting reach the
    // value.
    bool CDevParams::*Member;
};

// Until SetTorvel is called the controls carry the tag kBeingCleared, and what the user enters is
// not recorded as set. Fill the form before showing it.
TfrmTorvelDevParamsDlg::TfrmTorvelDevParamsDlg(QWidget* owner) : QDialog(owner) {
    setObjectName("frmTorvelDevParamsDlg");
    setWindowTitle("Аппаратные настройки Торвела");
    BuildForm();
    pcParams->setCurrentWidget(tsCommon);
}

// Has to stand after the definitions of the field structs: destroying the tables that hold them
// needs the complete types.
TfrmTorvelDevParamsDlg::~TfrmTorvelDevParamsDlg() = default;

void TfrmTorvelDevParamsDlg::BuildForm() {
    auto makeEdit = [this](QLineEdit*& e, const char* name, bool in) {
        e = new QLineEdit(this);
        e->setObjectName(name);
        SetTag(e, kBeingCleared);
        if (in) {
            e->setReadOnly(true);
            Paint(e, kInfoBk);
        }
    };
    auto makeCombo = [this](QComboBox*& c, const char* name, const QStringList& items, bool in) {
        c = new QComboBox(this);
        c->setObjectName(name);
        c->addItems(items);
        // Adding items to an empty combo selects the first one; -1 takes that back, so that a
        // combo without a value shows nothing rather than a real choice.
        c->setCurrentIndex(-1);
        SetTag(c, kBeingCleared);
        if (in)
            c->setEnabled(false);
        else
            Paint(c, Qt::white);
    };
    auto makeCheck = [this](QCheckBox*& c, const char* name, bool in) {
        c = new QCheckBox(in ? "Торвел" : "Задать", this);
        c->setObjectName(name);
        SetTag(c, kBeingCleared);
        if (in) Paint(c, kInfoBk);
    };
    auto makeRadio = [this](QRadioButton*& r, const char* name, const char* text) {
        r = new QRadioButton(text, this);
        r->setObjectName(name);
        r->setAutoExclusive(true);
    };

    // The edits: In, To, setting, presence owner, number, keep-loaded fallback.
    struct SEdit {
        QLineEdit** In;
        const char* InName;
        QLineEdit** To;
        const char* ToName;
    };
    // Holds the addresses of the member pointers, because the pointers themselves get their values
    // only in the loop below, when makeEdit creates the widgets.
    const SEdit edits[] = {
        {&edtAPNIn, "edtAPNIn", &edtAPNTo, "edtAPNTo"},
        {&edtLoginIn, "edtLoginIn", &edtLoginTo, "edtLoginTo"},
        {&edtPasswordIn, "edtPasswordIn", &edtPasswordTo, "edtPasswordTo"},
        {&edtBalanceIn, "edtBalanceIn", &edtBalanceTo, "edtBalanceTo"},
        {&edtBalancePeriodIn, "edtBalancePeriodIn", &edtBalancePeriodTo, "edtBalancePeriodTo"},
        {&edtSelfNumberIn, "edtSelfNumberIn", &edtSelfNumberTo, "edtSelfNumberTo"},
        {&edtStartPauseIn, "edtStartPauseIn", &edtStartPauseTo, "edtStartPauseTo"},
        {&edtEngineIn, "edtEngineIn", &edtEngineTo, "edtEngineTo"},
        {&edtGeneratorIn, "edtGeneratorIn", &edtGeneratorTo, "edtGeneratorTo"},
        {&edtImpLowIn, "edtImpLowIn", &edtImpLowTo, "edtImpLowTo"},
        {&edtImpHighIn, "edtImpHighIn", &edtImpHighTo, "edtImpHighTo"},
        {&edtSosLevelIn, "edtSosLevelIn", &edtSosLevelTo, "edtSosLevelTo"},
        {&edtAddrIn, "edtAddrIn", &edtAddrTo, "edtAddrTo"},
        {&edtPortIn, "edtPortIn", &edtPortTo, "edtPortTo"},
        {&edtMinSizeIn, "edtMinSizeIn", &edtMinSizeTo, "edtMinSizeTo"},
        {&edtFirmwareAddrIn, "edtFirmwareAddrIn", &edtFirmwareAddrTo, "edtFirmwareAddrTo"},
        {&edtFirmwarePortIn, "edtFirmwarePortIn", &edtFirmwarePortTo, "edtFirmwarePortTo"},
        {&edtFirmwarePeriodIn, "edtFirmwarePeriodIn", &edtFirmwarePeriodTo, "edtFirmwarePeriodTo"},
        {&edtPeriodIn, "edtPeriodIn", &edtPeriodTo, "edtPeriodTo"},
        {&edtHDOPIn, "edtHDOPIn", &edtHDOPTo, "edtHDOPTo"},
        {&edtMinDistanceIn, "edtMinDistanceIn", &edtMinDistanceTo, "edtMinDistanceTo"},
        {&edtSMSPhoneIn, "edtSMSPhoneIn", &edtSMSPhoneTo, "edtSMSPhoneTo"},
    };
    for (const auto& e : edits) {
        makeEdit(*e.In, e.InName, true);
        makeEdit(*e.To, e.ToName, false);
        QLineEdit* to = *e.To;
        // textChanged also fires for setText, so loading a stored value marks the edit as set just
        // as typing does. ClearEdit has to hold the tag at kBeingCleared to avoid this.
        connect(to, &QLineEdit::textChanged, this, [this, to] { edtAPNToChange(to); });
        // textEdited fires for the user's input and not for setText. Button1Click uses this mark
        // to complain only about numbers that somebody typed.
        connect(to, &QLineEdit::textEdited, this, [to] { to->setProperty("typed", true); });
    }

    auto text = [](std::string CDevParams::*m) {
        return std::make_pair(std::function<std::string(const CDevParams&)>([m](const CDevParams& p) { return p.*m; }),
                              std::function<void(CDevParams&, const std::string&)>(
                                  [m](CDevParams& p, const std::string& v) { p.*m = v; }));
    };
    auto addText = [&](QLineEdit* in, QLineEdit* to, int n, bool owner, std::string CDevParams::*m) {
        auto [get, set] = text(m);
        // The fields are given by position, so this list and the one in addNumber must follow the
        // order of the members in CEditField.
        m_Edits.push_back({in, to, n, owner ? 1 : 0, false, false, get, set, {}});
    };
    auto addNumber = [&](QLineEdit* in, QLineEdit* to, int n, bool owner, bool keep, auto CDevParams::*m) {
        using T = std::remove_reference_t<decltype(std::declval<CDevParams&>().*m)>;
        m_Edits.push_back({in,
                           to,
                           n,
                           owner ? 1 : 0,
                           true,
                           keep,
                           [m](const CDevParams& p) { return std::to_string(static_cast<long long>(p.*m)); },
                           {},
                           [m](CDevParams& p, long long v) { p.*m = static_cast<T>(v); }});
    };
    // These calls copy the widget pointers into m_Edits, so they must come after the loop that
    // creates the edits. Where several edits share a setting number, exactly one is its presence
    // owner: for setting 0 that is the APN, with login and password following it.
    addText(edtAPNIn, edtAPNTo, 0, true, &CDevParams::APN);
    addText(edtLoginIn, edtLoginTo, 0, false, &CDevParams::Login);
    addText(edtPasswordIn, edtPasswordTo, 0, false, &CDevParams::Password);
    addText(edtAddrIn, edtAddrTo, 1, true, &CDevParams::Addr);
    addNumber(edtPortIn, edtPortTo, 1, false, true, &CDevParams::Port);
    addText(edtBalanceIn, edtBalanceTo, 2, true, &CDevParams::Balance);
    addNumber(edtBalancePeriodIn, edtBalancePeriodTo, 3, true, false, &CDevParams::BalancePeriod);
    addNumber(edtMinSizeIn, edtMinSizeTo, 4, true, true, &CDevParams::MinSize);
    addNumber(edtPeriodIn, edtPeriodTo, 5, true, true, &CDevParams::Period);
    addNumber(edtHDOPIn, edtHDOPTo, 6, true, true, &CDevParams::HDOP);
    addNumber(edtMinDistanceIn, edtMinDistanceTo, 7, true, true, &CDevParams::MinDistance);
    addNumber(edtEngineIn, edtEngineTo, 8, true, false, &CDevParams::Engine);
    addNumber(edtImpLowIn, edtImpLowTo, 11, true, false, &CDevParams::ImpLow);
    addNumber(edtImpHighIn, edtImpHighTo, 12, true, false, &CDevParams::ImpHigh);
    addNumber(edtGeneratorIn, edtGeneratorTo, 14, true, false, &CDevParams::Generator);
    addText(edtSMSPhoneIn, edtSMSPhoneTo, 17, true, &CDevParams::SMSPhone);
    addText(edtSelfNumberIn, edtSelfNumberTo, 18, true, &CDevParams::SelfNumber);
    addNumber(edtStartPauseIn, edtStartPauseTo, 20, true, false, &CDevParams::StartPause);
    addText(edtFirmwareAddrIn, edtFirmwareAddrTo, 22, true, &CDevParams::FirmwareAddr);
    addNumber(edtFirmwarePortIn, edtFirmwarePortTo, 22, false, true, &CDevParams::FirmwarePort);
    addNumber(edtFirmwarePeriodIn, edtFirmwarePeriodTo, 24, true, true, &CDevParams::FirmwarePeriod);
    addNumber(edtSosLevelIn, edtSosLevelTo, 26, true, false, &CDevParams::SosLevel);

    // The position of an item is the number stored for the setting, so inserting or reordering
    // items would change the meaning of settings already saved. The two lists also differ:
    // position 5 is "ДУЖ адрес 0" here but "не подключен" in listB.
    const QStringList listA{"аналог 0-5В", "аналог IMP",  "аналог 0-24В", "аналог OIL",
                            "аналог IGN",  "ДУЖ адрес 0", "ДУЖ адрес 1",  "не подключен"};
    const QStringList listB{"аналог 0-5В", "аналог IMP", "аналог 0-24В", "аналог OIL", "аналог IGN", "не подключен"};
    makeCombo(cbFuel1In, "cbFuel1In", listA, true);
    makeCombo(cbFuel1To, "cbFuel1To", listA, false);
    makeCombo(cbFuel2In, "cbFuel2In", listA, true);
    makeCombo(cbFuel2To, "cbFuel2To", listA, false);
    makeCombo(cbFuel3In, "cbFuel3In", listB, true);
    makeCombo(cbFuel3To, "cbFuel3To", listB, false);
    const QStringList impTypes{"не подключен", "датчик бензовоза", "тахометр", "ДРТ"};
    makeCombo(cbImpTypeIn, "cbImpTypeIn", impTypes, true);
    makeCombo(cbImpTypeTo, "cbImpTypeTo", impTypes, false);
    const QStringList gnns{"ГЛОНАСС+GPS", "GPS", "ГЛОНАСС"};
    makeCombo(cbGNNSIn, "cbGNNSIn", gnns, true);
    makeCombo(cbGNNSTo, "cbGNNSTo", gnns, false);
    const QStringList sms{"со всех номеров", "с заданного номера"};
    makeCombo(cbCheckSMSIn, "cbCheckSMSIn", sms, true);
    makeCombo(cbCheckSMSTo, "cbCheckSMSTo", sms, false);
    const QStringList nmea{"нет", "да"};
    makeCombo(cbNMEALogIn, "cbNMEALogIn", nmea, true);
    makeCombo(cbNMEALogTo, "cbNMEALogTo", nmea, false);
    auto addCombo = [&](QComboBox* in, QComboBox* to, int n, auto CDevParams::*m) {
        using T = std::remove_reference_t<decltype(std::declval<CDevParams&>().*m)>;
        // Casts between the member's own type and the int index, so one table serves members of
        // different types.
        m_Combos.push_back({in, to, n, [m](const CDevParams& p) { return static_cast<int>(p.*m); },
                            [m](CDevParams& p, int v) { p.*m = static_cast<T>(v); }});
        connect(to, &QComboBox::activated, this, [this, to] { cbFuel1InChange(to); });
    };
    addCombo(cbFuel1In, cbFuel1To, 9, &CDevParams::Fuel1);
    addCombo(cbFuel2In, cbFuel2To, 10, &CDevParams::Fuel2);
    addCombo(cbImpTypeIn, cbImpTypeTo, 13, &CDevParams::ImpType);
    addCombo(cbGNNSIn, cbGNNSTo, 15, &CDevParams::GNNS);
    addCombo(cbCheckSMSIn, cbCheckSMSTo, 16, &CDevParams::CheckSMS);
    addCombo(cbNMEALogIn, cbNMEALogTo, 19, &CDevParams::NMEALog);
    addCombo(cbFuel3In, cbFuel3To, 28, &CDevParams::Fuel3);

    makeCheck(cbAutoGPRSIn, "cbAutoGPRSIn", true);
    makeCheck(cbAutoGPRSTo, "cbAutoGPRSTo", false);
    makeCheck(cbSosNegModeIn, "cbSosNegModeIn", true);
    makeCheck(cbSosNegModeTo, "cbSosNegModeTo", false);
    cbAutoGPRSIn->setEnabled(false);
    m_Checks.push_back({cbAutoGPRSIn, cbAutoGPRSTo, 25, &CDevParams::AutoGPRS});
    m_Checks.push_back({cbSosNegModeIn, cbSosNegModeTo, 27, &CDevParams::SosNegMode});
    for (QCheckBox* box : {cbAutoGPRSIn, cbAutoGPRSTo, cbSosNegModeIn, cbSosNegModeTo})
        connect(box, &QCheckBox::toggled, this, [this, box] { cbAutoGPRSToClick(box); });

    makeRadio(rbAddrIPIn, "rbAddrIPIn", "IP");
    makeRadio(rbAddrWWWIn, "rbAddrWWWIn", "WWW");
    makeRadio(rbAddrIPTo, "rbAddrIPTo", "IP");
    makeRadio(rbAddrWWWTo, "rbAddrWWWTo", "WWW");
    makeRadio(rbFirmwareAddrIPIn, "rbFirmwareAddrIPIn", "IP");
    makeRadio(rbFirmwareAddrWWWIn, "rbFirmwareAddrWWWIn", "WWW");
    makeRadio(rbFirmwareAddrIPTo, "rbFirmwareAddrIPTo", "IP");
    makeRadio(rbFirmwareAddrWWWTo, "rbFirmwareAddrWWWTo", "WWW");
    auto radioBox = [this](QGroupBox*& g, const char* name, QRadioButton* a, QRadioButton* b, bool in) {
        g = new QGroupBox(this);
        g->setObjectName(name);
        auto* l = new QHBoxLayout(g);
        l->setContentsMargins(4, 2, 4, 2);
        // Adding the buttons to the layout makes the group box their parent. Automatic exclusion
        // works among buttons of one parent, so each IP/WWW pair excludes only itself; left
        // directly on the dialog, all eight buttons would act as one choice.
        l->addWidget(a);
        l->addWidget(b);
        g->setEnabled(!in);
    };
    radioBox(gbAddrTypeIn, "gbAddrTypeIn", rbAddrIPIn, rbAddrWWWIn, true);
    radioBox(gbAddrTypeTo, "gbAddrTypeTo", rbAddrIPTo, rbAddrWWWTo, false);
    radioBox(GroupBox8, "GroupBox8", rbFirmwareAddrIPIn, rbFirmwareAddrWWWIn, true);
    radioBox(GroupBox9, "GroupBox9", rbFirmwareAddrIPTo, rbFirmwareAddrWWWTo, false);

    // Pages: a group is a grid of rows "label | In | To".
    auto group = [](const char* title, std::initializer_list<std::tuple<const char*, QWidget*, QWidget*>> rows) {
        auto* g = new QGroupBox(QString::fromUtf8(title));
        auto* grid = new QGridLayout(g);
        int r = 0;
        for (const auto& [label, in, to] : rows) {
            grid->addWidget(new QLabel(QString::fromUtf8(label)), r, 0);
            // Moves the control from the dialog into the group box. This parent chain, from
            // control to group to page, is what Button1Click climbs to find the tab of a wrong
            // value.
            grid->addWidget(in, r, 1);
            grid->addWidget(to, r, 2);
            ++r;
        }
        grid->setColumnStretch(1, 1);
        grid->setColumnStretch(2, 1);
        return g;
    };
    auto page = [this](QWidget*& w, const char* name, std::initializer_list<QWidget*> groups) {
        w = new QWidget;
        w->setObjectName(name);
        auto* l = new QVBoxLayout(w);
        for (QWidget* g : groups) l->addWidget(g);
        l->addStretch();
    };
    page(tsCommon, "tsCommon",
         {group("", {{"Мин. напряжение зажигания, уе", edtEngineIn, edtEngineTo},
                     {"Мин. напряжение двигателя, уе", edtGeneratorIn, edtGeneratorTo},
                     {"Пауза после включения питания, с", edtStartPauseIn, edtStartPauseTo}}),
          group("Топливо", {{"Привязка для топливного бака 1:", cbFuel1In, cbFuel1To},
                            {"Привязка для топливного бака 2:", cbFuel2In, cbFuel2To},
                            {"Привязка для напряжения зажигания", cbFuel3In, cbFuel3To}}),
          group("Импульсный сигнал", {{"Тип импульсного сигнала:", cbImpTypeIn, cbImpTypeTo},
                                      {"Нижний порог сигнала, уе", edtImpLowIn, edtImpLowTo},
                                      {"Верхний порог сигнала, уе", edtImpHighIn, edtImpHighTo}}),
          group("Кнопка SOS", {{"Порог сигнала, уе", edtSosLevelIn, edtSosLevelTo},
                               {"Кнопка сработала когда напряжение ниже порога", cbSosNegModeIn, cbSosNegModeTo}})});
    // Built ahead of the page because the group is kept in a member and given a name, unlike the
    // other groups.
    gbAutoGPRS = group("Автоматически определять параметры сотового оператора", {{"", cbAutoGPRSIn, cbAutoGPRSTo}});
    gbAutoGPRS->setObjectName("gbAutoGPRS");
    page(tsGPRS, "tsGPRS",
         {gbAutoGPRS,
          group("Интернет настройки", {{"APN:", edtAPNIn, edtAPNTo},
                                       {"Login:", edtLoginIn, edtLoginTo},
                                       {"Password:", edtPasswordIn, edtPasswordTo}}),
          group("Баланс", {{"USSD команда", edtBalanceIn, edtBalanceTo},
                           {"Время между запросами, ч", edtBalancePeriodIn, edtBalancePeriodTo}}),
          group("Собственный номер", {{"USSD команда", edtSelfNumberIn, edtSelfNumberTo}})});
    page(TabSheet3, "TabSheet3",
         {group("Сервер данных", {{"Тип адреса:", gbAddrTypeIn, gbAddrTypeTo},
                                  {"Адрес:", edtAddrIn, edtAddrTo},
                                  {"Порт:", edtPortIn, edtPortTo},
                                  {"Мин. число записей в пакете данных:", edtMinSizeIn, edtMinSizeTo}}),
          group("Сервер настроек", {{"Тип адреса:", GroupBox8, GroupBox9},
                                    {"Адрес:", edtFirmwareAddrIn, edtFirmwareAddrTo},
                                    {"Порт:", edtFirmwarePortIn, edtFirmwarePortTo},
                                    {"Время между подключениями, ч", edtFirmwarePeriodIn, edtFirmwarePeriodTo}})});
    page(TabSheet4, "TabSheet4",
         {group("", {{"Используемая СНС:", cbGNNSIn, cbGNNSTo}}),
          group("Правила фиксации координат",
                {{"Периодичность записи, с", edtPeriodIn, edtPeriodTo},
                 {"Макс. значение HDOP", edtHDOPIn, edtHDOPTo},
                 {"Мин. дистанция между координатами, м", edtMinDistanceIn, edtMinDistanceTo}})});
    page(tsOther, "tsOther",
         {group("Изменение параметров через CMC",
                {{"Обработка СМС:", cbCheckSMSIn, cbCheckSMSTo}, {"Заданный номер:", edtSMSPhoneIn, edtSMSPhoneTo}}),
          group("", {{"Сохранение NMEA сообщений:", cbNMEALogIn, cbNMEALogTo}})});
    tsList = new QWidget;
    tsList->setObjectName("tsList");
    lvOther = new QTreeWidget(tsList);
    lvOther->setObjectName("lvOther");
    lvOther->setColumnCount(3);
    lvOther->setHeaderLabels({"Название/номер", "На устройстве", "Задано"});
    lvOther->setRootIsDecorated(false);
    lvOther->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvOther->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvOther->setColumnWidth(0, 300);
    lvOther->setColumnWidth(1, 100);
    lvOther->setColumnWidth(2, 100);
    (new QVBoxLayout(tsList))->addWidget(lvOther);

    pcParams = new QTabWidget(this);
    pcParams->setObjectName("pcParams");
    pcParams->addTab(tsCommon, "Общие");
    pcParams->addTab(tsGPRS, "Оператор связи");
    pcParams->addTab(TabSheet3, "Подключение");
    pcParams->addTab(TabSheet4, "Навигация");
    pcParams->addTab(tsOther, "Дополнительные");
    pcParams->addTab(tsList, "Список");
    connect(pcParams, &QTabWidget::currentChanged, this, &TfrmTorvelDevParamsDlg::pcParamsChange);

    Label1 = new QLabel("Время последнего запроса параметров:", this);
    Label1->setObjectName("Label1");
    edtLastRequest = new QLineEdit(this);
    edtLastRequest->setObjectName("edtLastRequest");
    edtLastRequest->setReadOnly(true);
    edtLastRequest->setFocusPolicy(Qt::NoFocus);
    Paint(edtLastRequest, kInfoBk);
    cbAlwaysChangeParams = new QCheckBox("Всегда обновлять параметры при обращении к серверу", this);
    cbAlwaysChangeParams->setObjectName("cbAlwaysChangeParams");
    cbAlwaysChangeParams->setToolTip(
        "При каждом обращении к серверу Торвел будет обновлять свои параметры, как они "
        "указаны на сервере");
    // toggled also fires when code changes the box, which is why SetTorvel blocks its signals
    // while loading.
    connect(cbAlwaysChangeParams, &QCheckBox::toggled, this, &TfrmTorvelDevParamsDlg::cbAlwaysChangeParamsClick);
    auto button = [this](QPushButton*& b, const char* name, const char* text) {
        b = new QPushButton(QString::fromUtf8(text), this);
        b->setObjectName(name);
        // Otherwise a button that has the focus would become the default one and take Enter away
        // from OK.
        b->setAutoDefault(false);
    };
    button(btnResetParams, "btnResetParams", "Сбросить все параметры");
    button(btnUpdateFirmware, "btnUpdateFirmware", "Обновить прошивку...");
    button(Button1, "Button1", "OK");
    Button1->setDefault(true);
    button(Button2, "Button2", "Отмена");
    connect(btnResetParams, &QPushButton::clicked, this, &TfrmTorvelDevParamsDlg::btnResetParamsClick);
    connect(btnUpdateFirmware, &QPushButton::clicked, this, &TfrmTorvelDevParamsDlg::btnUpdateFirmwareClick);
    // Goes to the check of the numbers and not straight to accept, so pressing Enter is checked as
    // well.
    connect(Button1, &QPushButton::clicked, this, &TfrmTorvelDevParamsDlg::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);

    auto* top = new QHBoxLayout;
    top->addWidget(Label1);
    top->addWidget(edtLastRequest);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(btnResetParams);
    bottom->addWidget(btnUpdateFirmware);
    bottom->addStretch();
    bottom->addWidget(Button1);
    bottom->addWidget(Button2);
    auto* main = new QVBoxLayout(this);
    main->addLayout(top);
    main->addWidget(pcParams);
    main->addWidget(cbAlwaysChangeParams);
    main->addLayout(bottom);
    // 600 by 642 is the smallest starting size; the dialog opens larger when its contents ask for
    // more.
    resize(QSize(600, 642).expandedTo(sizeHint()));
}

// The order matters: setText calls edtAPNToChange, which would mark the edit as set unless the tag
// already said kBeingCleared. Only after the text is in place does the tag become "not set", from
// where the next change counts.
void TfrmTorvelDevParamsDlg::ClearEdit(QLineEdit* edit) {
    SetTag(edit, kBeingCleared);
    edit->setText(kNotSet);
    SetTag(edit, kNotSetTag);
}

void TfrmTorvelDevParamsDlg::ClearComboBox(QComboBox* box) {
    SetTag(box, kBeingCleared);
    box->setCurrentIndex(-1);
    SetTag(box, kNotSetTag);
}

void TfrmTorvelDevParamsDlg::ClearCheckBox(QCheckBox* box) {
    // Saves the caption before the placeholder overwrites it. A box that is already "not set"
    // shows the placeholder, and saving that would lose the real caption for good, so a second
    // clearing in a row skips this step.
    if (Tag(box) != kNotSetTag) m_Captions[box] = box->text();
    SetTag(box, kBeingCleared);
    box->setText(kNotSet);
    SetTag(box, kNotSetTag);
}

// Equal texts give white, also when both sides are not set. Otherwise red means a set value that
// differs from the tracker's, and yellow that the tracker reports something while no value is set
// here. The tag must therefore be up to date before the call.
void TfrmTorvelDevParamsDlg::CompareEdit(QLineEdit* in, QLineEdit* to) {
    if (in->text() == to->text())
        Paint(to, Qt::white);
    else
        Paint(to, Tag(to) == kSetTag ? Qt::red : Qt::yellow);
}

// Marks first and compares afterwards, since the colour depends on the tag. An emptied edit still
// counts as set: a text setting is then saved empty, and an empty number is refused on OK.
void TfrmTorvelDevParamsDlg::edtAPNToChange(QLineEdit* edit) {
    if (Tag(edit) != kBeingCleared) SetTag(edit, kSetTag);
    for (const auto& f : m_Edits)
        if (f.To == edit) CompareEdit(f.In, f.To);
}

// Only records the choice; unlike the edits, the combos are not recoloured when they differ from
// the tracker.
void TfrmTorvelDevParamsDlg::cbFuel1InChange(QComboBox* box) {
    if (Tag(box) != kBeingCleared) SetTag(box, kSetTag);
}

// A toggle in either direction makes the box set, so an unchecked box can be a wanted "false" and
// not just a missing value. The caption saved by ClearCheckBox returns in place of the
// placeholder.
void TfrmTorvelDevParamsDlg::cbAutoGPRSToClick(QCheckBox* box) {
    if (Tag(box) == kBeingCleared) return;
    SetTag(box, kSetTag);
    const auto it = m_Captions.find(box);
    box->setText(it == m_Captions.end() ? QString() : it->second);
}

// Writes the settings present in p into one column. Controls of absent settings are mostly left as
// they are, so ShowParams has to clear the column first.
void TfrmTorvelDevParamsDlg::ShowSide(const CDevParams& p, bool to) {
    auto present = [&p](int n) {
        const auto it = p.Present.find(n);
        return it != p.Present.end() && it->second;
    };
    // For a To edit, setText runs edtAPNToChange, which tags it as set and colours it against its
    // In edit. In edits have no such handler.
    for (const auto& f : m_Edits)
        if (present(f.N)) (to ? f.To : f.In)->setText(QString::fromStdString(f.Get(p)));
    for (const auto& f : m_Combos)
        if (present(f.N)) {
            QComboBox* box = to ? f.To : f.In;
            const int v = f.Get(p);
            // A number outside the list selects nothing. For example, 7 is the last item of
            // cbFuel1To, but cbFuel3To has six items, 0 to 5, and would stay blank.
            box->setCurrentIndex(v >= 0 && v < box->count() ? v : -1);
        }
    // Qt refuses to uncheck the checked button of an exclusive pair, so exclusion is switched off
    // while both are assigned. A value other than 0 or 1 also leaves both unchecked.
    auto radios = [&](int n, std::uint8_t value, QRadioButton* ip, QRadioButton* www) {
        // Both are assigned, so that an absent type leaves neither checked.
        for (QRadioButton* r : {ip, www}) r->setAutoExclusive(false);
        ip->setChecked(present(n) && value == 0);
        www->setChecked(present(n) && value == 1);
        for (QRadioButton* r : {ip, www}) r->setAutoExclusive(true);
    };
    radios(21, p.AddrType, to ? rbAddrIPTo : rbAddrIPIn, to ? rbAddrWWWTo : rbAddrWWWIn);
    radios(23, p.FirmwareAddrType, to ? rbFirmwareAddrIPTo : rbFirmwareAddrIPIn,
           to ? rbFirmwareAddrWWWTo : rbFirmwareAddrWWWIn);
    for (const auto& f : m_Checks) {
        QCheckBox* box = to ? f.To : f.In;
        if (present(f.N)) {
            // toggled fires only when the state really changes, so a stored "false" put into an
            // unchecked box would go unnoticed. Signals are blocked and the handler called
            // directly, which marks the box as set in both cases, exactly once.
            const QSignalBlocker block(box);
            box->setChecked(p.*f.Member);
            cbAutoGPRSToClick(box);
        } else if (to) {
            // Clears a tick left from an earlier load. Without the block, toggled would mark this
            // absent setting as set.
            const QSignalBlocker block(box);
            box->setChecked(false);
        }
    }
}

// The In side is filled before the To side, because each change of a To edit is at once compared
// with its In edit and would otherwise be coloured against old values.
void TfrmTorvelDevParamsDlg::ShowParams(const TParams& reported, const TParams& set) {
    Helper::CCursorGuard cursor;
    for (const auto& f : m_Edits) ClearEdit(f.In);
    for (const auto& f : m_Combos) ClearComboBox(f.In);
    for (const auto& f : m_Checks) ClearCheckBox(f.In);
    CDevParams p;
    p.Load(reported);
    ShowSide(p, false);
    for (const auto& f : m_Edits) ClearEdit(f.To);
    for (const auto& f : m_Combos) ClearComboBox(f.To);
    for (const auto& f : m_Checks) ClearCheckBox(f.To);
    // Needed for the edits that stay not set: setText with an unchanged text raises no signal, so
    // an edit already showing the placeholder would keep the colour of an earlier comparison.
    // Edits filled by ShowSide below are coloured again by their handler.
    for (const auto& f : m_Edits) CompareEdit(f.In, f.To);
    CDevParams q;
    q.Load(set);
    ShowSide(q, true);
}

// Rebuilds the list page from two maps keyed by setting number. It reads nothing from the
// controls, so callers decide whether it shows the stored settings or the current input.
void TfrmTorvelDevParamsDlg::FillList(const TParams& reported, const TParams& set) {
    {
        // The inner block ends both guards before the columns are measured below.
        Helper::CCursorGuard cursor;
        Helper::CUpdateGuard<QTreeWidget> update(lvOther);
        lvOther->clear();
        std::vector<int> settings;
        // Settings 0 to 28 are those with controls on the other pages. 99 has none: it is the one
        // marked present together with FirmwareSize after a firmware file is chosen.
        for (int n = 0; n <= 28; ++n) settings.push_back(n);
        settings.push_back(99);
        for (int n : settings) {
            auto* item = new QTreeWidgetItem(lvOther);
            item->setText(0, QString::fromStdString(Torvel::ParamCaption(static_cast<unsigned>(n))));
            const auto r = reported.find(n);
            // No reported value is shown for 99, so its row is red whenever it is set and yellow
            // when it is not.
            item->setText(1, n == 99 || r == reported.end() ? QString(kNotSet) : QString::fromStdString(r->second));
            const auto s = set.find(n);
            const bool missing = s == set.end();
            item->setText(2, missing ? QString(kNotSet) : QString::fromStdString(s->second));
            item->setData(0, Qt::UserRole, missing);
            // The colour of the row: missing yellow, differing red, else white.
            const QColor colour = missing ? Qt::yellow : item->text(1) != item->text(2) ? Qt::red : Qt::white;
            for (int c = 0; c < 3; ++c) item->setBackground(c, colour);
        }
    }
    // Stored texts run long (addresses, access settings): their columns widen to show them
    // whole, and the dialog widens to show the columns, as far as the screen allows.
    Helper::WidenColumnsToTexts(lvOther);
    // Pixels by which the columns overrun the visible area, with room kept for a vertical scroll
    // bar. With columns of 700, a viewport of 560 and a bar of 16 this gives 156, and a dialog 600
    // wide grows to 756 if the screen has that much.
    const int missing = lvOther->header()->length() - lvOther->viewport()->width() +
                        lvOther->verticalScrollBar()->sizeHint().width();
    if (missing > 0) {
        const QScreen* screen = this->screen();
        // With no screen known, the limit equals the wanted width and so does not cut it.
        const int room = screen ? screen->availableGeometry().width() : width() + missing;
        resize(std::min(width() + missing, room), height());
    }
}

// Replaces the working copy and refills the whole form, so input not yet collected through
// Torvel() is lost.
void TfrmTorvelDevParamsDlg::SetTorvel(const Torvel::CTorvel& torvel) {
    m_Torvel = torvel;
    const TParams reported = m_Torvel.Params(Torvel::kParamReportedBase, Torvel::kParamRemoteCount);
    const TParams set = m_Torvel.Params(Torvel::kParamWantedBase, Torvel::kParamRemoteCount);
    try {
        const std::string text = m_Torvel.Param(Torvel::kParamSettingsRequest, "");
        const System::TDateTime t = text.empty() ? System::TDateTime(0.0) : Helper::TextToDateTime(text);
        std::string shown;
        // The value counts days, with the time of day as the fraction. Below 1 there is no date,
        // so 0.25 is shown as a time; 45000 has no fraction and is shown as a date; 45000.5 gets
        // both. An empty text becomes 0 and takes the first branch.
        if (t.Val < 1)
            shown = CarJournal::LongTime(t);
        else if (t.Val == std::floor(t.Val))
            shown = Helper::FormatDateTime("dd.mm.yyyy", t);
        else
            shown = CarJournal::ShortDateLongTime(t);
        edtLastRequest->setText(QString::fromStdString(shown));
    } catch (const std::exception&) {
        // A stored text that cannot be read as a time costs only this one field; the settings
        // below are still loaded.
        edtLastRequest->setText("неизвестно");
    }
    ShowParams(reported, set);
    FillList(reported, set);
    // Without the block, showing the stored flag would call cbAlwaysChangeParamsClick and write
    // the flag back into m_Torvel.
    const QSignalBlocker block(cbAlwaysChangeParams);
    cbAlwaysChangeParams->setChecked(m_Torvel.ParamAsBool(Torvel::kParamAlwaysUpdate, false));
}

// Builds the result on a copy and leaves the dialog unchanged, so it can be called at any time, as
// pcParamsChange and btnUpdateFirmwareClick do before OK.
Torvel::CTorvel TfrmTorvelDevParamsDlg::Torvel() const {
    Torvel::CTorvel t = m_Torvel;
    CDevParams p;
    // The stored wanted settings are loaded first, so that number edits with KeepLoaded have a
    // value to keep.
    p.Load(t.Params(Torvel::kParamWantedBase, Torvel::kParamRemoteCount));
    for (const auto& f : m_Edits) {
        const bool set = Tag(f.To) == kSetTag;
        // Only the owner writes the presence. If every edit of a shared setting did, the last one
        // in the table would win: for setting 0, the password instead of the APN.
        if (f.PresenceOwner) p.Present[f.N] = set;
        if (!f.Number) {
            // A setting given element by element: an element the user left not set goes empty,
            // never as the placeholder (the tracker would take it as its login).
            f.SetText(p, set ? f.To->text().toStdString() : std::string());
            continue;
        }
        long long v = 0;
        // Here the text decides and not the tag: the placeholder of an edit that is not set fails
        // to read as a number and leads to the fallback. An unset Port thus keeps its loaded
        // number, while an unset Engine becomes 0 and is marked absent.
        if (ReadInt(f.To->text(), v))
            f.SetNumber(p, v);
        else if (!f.KeepLoaded)
            f.SetNumber(p, 0);
    }
    for (const auto& f : m_Combos) {
        const bool set = Tag(f.To) == kSetTag;
        p.Present[f.N] = set;
        if (set) f.Set(p, f.To->currentIndex());
    }
    for (const auto& f : m_Checks) {
        p.Present[f.N] = Tag(f.To) == kSetTag;
        p.*f.Member = f.To->isChecked();
    }
    // Radio buttons have no tag: a checked button is itself the sign of presence. With neither
    // checked the setting is marked absent and its value left alone.
    auto radios = [&p](int n, std::uint8_t& value, const QRadioButton* ip, const QRadioButton* www) {
        if (ip->isChecked()) {
            value = 0;
            p.Present[n] = true;
        } else if (www->isChecked()) {
            value = 1;
            p.Present[n] = true;
        } else {
            p.Present[n] = false;
        }
    };
    radios(21, p.AddrType, rbAddrIPTo, rbAddrWWWTo);
    radios(23, p.FirmwareAddrType, rbFirmwareAddrIPTo, rbFirmwareAddrWWWTo);
    t.SetParams(Torvel::kParamWantedBase, p.Save(), 0);
    return t;
}

// Stops at the first set number edit whose typed text is not a whole number, and keeps the dialog
// open. Edits that are not set are skipped, since their placeholder would fail the same test.
void TfrmTorvelDevParamsDlg::Button1Click() {
    for (const auto& f : m_Edits) {
        long long v = 0;
        if (!f.Number || Tag(f.To) != kSetTag || !f.To->property("typed").toBool() || ReadInt(f.To->text(), v))
            continue;
        Helper::ShowMessage(fmt::format("Неверно введено число для параметра \"{}\": {}",
                                        Torvel::ParamCaption(static_cast<unsigned>(f.N)), f.To->text().toStdString()),
                            this);
        // Climbs from the edit until it meets a widget that is a page of pcParams, and shows that
        // page. indexOf gives -1 for the group boxes and other parents on the way. The page has to
        // come up before the edit can take the focus.
        for (QWidget* w = f.To->parentWidget(); w; w = w->parentWidget())
            if (pcParams->indexOf(w) >= 0) pcParams->setCurrentWidget(w);
        f.To->setFocus();
        return;
    }
    accept();
}

// The list is refreshed only on entering its page. The wanted column comes from Torvel(), so it
// shows input that has not been confirmed yet, while m_Torvel stays unchanged.
void TfrmTorvelDevParamsDlg::pcParamsChange() {
    if (pcParams->currentWidget() != tsList) return;
    const Torvel::CTorvel t = Torvel();
    FillList(m_Torvel.Params(Torvel::kParamReportedBase, Torvel::kParamRemoteCount),
             t.Params(Torvel::kParamWantedBase, Torvel::kParamRemoteCount));
}

// Goes straight into m_Torvel, which Torvel() copies, so this box needs neither a tag nor a place
// in the tables.
void TfrmTorvelDevParamsDlg::cbAlwaysChangeParamsClick() {
    m_Torvel.SetParamAsBool(Torvel::kParamAlwaysUpdate, cbAlwaysChangeParams->isChecked(), false);
}

// Empties the wanted settings in a copy and reloads the form from it. The reported side stays.
// This is also the way back to "not set" for a single control, as editing can only mark it as set.
void TfrmTorvelDevParamsDlg::btnResetParamsClick() {
    Torvel::CTorvel t = m_Torvel;
    t.SetParams(Torvel::kParamWantedBase, {}, Torvel::kParamRemoteCount);
    SetTorvel(t);
}

// Checks and reads the chosen file, writes the image, then records its size as setting 99. A
// failure throws before the size is recorded, so the wanted settings do not announce an image that
// was not written.
void TfrmTorvelDevParamsDlg::btnUpdateFirmwareClick() {
    std::string fileName;
    if (!CarDialogs::AskFile(this, false, "Выберить файл с прошивкой Торвела",
                             "Файлы с прошивкой (*.dat);;Все файлы (*)", fileName))
        return;
    Helper::CCursorGuard cursor;
    // A file that cannot be read is the operator's file, not a fault of the program: a box, no
    // trap report.
    // Opened without waiting: a FIFO (or a device) chosen in the dialog would hold the whole
    // program in the open until someone wrote into it, and those bytes would become the image.
    const int fd = ::open(fileName.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        throw Except::EHandledError(fmt::format("Не удалось открыть файл {}: {}", fileName, std::strerror(errno)),
                                    Except::EHandledKind::FileRead);
    struct stat st {};
    // Asks about the opened descriptor and not the path, so the file examined is the very one read
    // below, even if the name is given to another file meanwhile. Folders, pipes and devices are
    // refused here.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        throw Except::EHandledError(fmt::format("Не удалось открыть файл {}: это не обычный файл", fileName),
                                    Except::EHandledKind::FileRead);
    }
    // Shared by the check before reading and the one after it. The shift by 20 turns bytes into
    // megabytes: 3145728 becomes 3.
    const auto tooBig = [&fileName](long long size) {
        return Except::EHandledError(fmt::format("Файл {} не прошивка Торвела: в нём {} байт, а прошивка не больше {} МБ",
                                                 fileName, size, kMaxFirmwareBytes >> 20),
                                     Except::EHandledKind::FileRead);
    };
    // Refuses by the size on disk, before any memory is taken for the contents.
    if (st.st_size > kMaxFirmwareBytes) {
        ::close(fd);
        throw tooBig(st.st_size);
    }
    QFile file;
    // From a successful open on, the QFile owns the descriptor and closes it on every way out, so
    // the throws further down need no close. If the open fails, the descriptor is still ours to
    // close.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        throw Except::EHandledError(
            fmt::format("Не удалось открыть файл {}: {}", fileName, file.errorString().toStdString()),
            Except::EHandledKind::FileRead);
    }
    // Bounded also when the file grows meanwhile.
    const QByteArray bytes = file.read(kMaxFirmwareBytes + 1);
    // A read that failed part way gives a cut image, which the tracker would be told to flash.
    if (file.error() != QFileDevice::NoError)
        throw Except::EHandledError(
            fmt::format("Не удалось прочитать файл {}: {}", fileName, file.errorString().toStdString()),
            Except::EHandledKind::FileRead);
    // The read asks for one byte more than the limit, so a result above the limit proves that the
    // file is too long. The size in the message is then the number of bytes read, not the full
    // length.
    if (bytes.size() > kMaxFirmwareBytes) throw tooBig(bytes.size());
    m_Torvel.SetFirmwareImage(Torvel::CTorvel::TFirmware(bytes.begin(), bytes.end()));
    // Joins the calling thread's transaction: the owner's rollback takes the image back.
    Torvel::CTorvelsRef::WriteFirmware(m_Torvel);
    // Taken after the image is in m_Torvel, and includes what is currently entered on the form, so
    // the map saved below holds the operator's input as well as the new size.
    const Torvel::CTorvel t = Torvel();
    CDevParams p;
    p.Load(t.Params(Torvel::kParamWantedBase, Torvel::kParamRemoteCount));
    // The size is counted in blocks of 512 bytes, rounded up: 1024 bytes give 2, and 1025 give
    // (1025 + 511) / 512 = 3, so a last partly filled block is counted too.
    p.FirmwareSize = static_cast<std::int32_t>((static_cast<std::uint64_t>(bytes.size()) + 511) / 512);
    p.Present[99] = true;
    const TParams map = p.Save();
    // No control carries setting 99, so it has to be stored in m_Torvel; from there later calls of
    // Torvel() load it again together with the other wanted settings.
    m_Torvel.SetParams(Torvel::kParamWantedBase, map, 0);
    FillList(m_Torvel.Params(Torvel::kParamReportedBase, Torvel::kParamRemoteCount), map);
}
