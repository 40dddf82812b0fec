/*
 * Translates a tracker's numbered setting texts into typed fields and back, and supplies the
 * captions. Load records in Present which numbers the block held, and Save writes only numbers
 * marked there, so settings that were not given do not appear in the output. List settings are
 * written with quoted items and split again on reading, with the same item positions on both
 * sides. Numbers that Load does not handle are ignored.
 */
#include "domain/trackers/DevParams.h"

#include "foundation/Config/ParamText.h"
#include "foundation/Helper/Text.h"

#include <fmt/format.h>

namespace Torvel {

namespace {

// A list text is written into a buffer of 255 characters.
constexpr std::size_t kListTextMax = 254;

// The leading 1 is item 0, which Load skips; APN, login and password are items 1 to 3 there. For
// "net", "a" and an empty password the text is 1,"net","a","" and a carriage return.
std::string GprsListText(const std::string& apn, const std::string& login,
                         const std::string& password)
{
    return Config::CutToChars("1," + QuoteListItem(apn) + "," + QuoteListItem(login) + "," +
                               QuoteListItem(password) + "\r",
                           kListTextMax);
}

// Load takes the address from item 1 and the port from item 2, so the order here must match it.
// The port is quoted although it is a number.
std::string ServerListText(const std::string& addr, std::uint32_t port)
{
    return Config::CutToChars("\"TCP\"," + QuoteListItem(addr) + ",\"" + std::to_string(port) + "\"\r",
                           kListTextMax);
}

}  // namespace

// The item a"b becomes "a""b". An empty item still yields a pair of quotes, which keeps the
// positions of the items after it.
std::string QuoteListItem(const std::string& item)
{
    std::string out = "\"";
    for (char c : item) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
    return out;
}

std::vector<std::string> SplitList(const std::string& text)
{
    return Helper::SplitCommaText(text);
}

// Uses find because the method is const and a number without an entry counts as not given.
bool CDevParams::IsPresent(int n) const
{
    const auto it = Present.find(n);
    return it != Present.end() && it->second;
}

void CDevParams::Load(const TBlock& block)
{
    static const int kHandled[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16,
                                   17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 99};
    // Overwrites the mark of each handled number, so a second Load clears the marks of settings
    // its block lacks, although their fields keep the earlier values.
    for (int n : kHandled)
        Present[n] = block.count(n) != 0;

    // Unlike the number readers below, this one lets a given but empty text replace the field.
    auto text = [&](int n, std::string& field) {
        const auto it = block.find(n);
        if (it != block.end())
            field = it->second;
    };
    // Calls f with the leading integer of a given, non-empty setting.
    auto number = [&](int n, auto&& f) {
        const auto it = block.find(n);
        // A number given as empty text is still marked present, so Save writes out the kept value:
        // on a new object an empty setting 5 leaves Period at 3 and is saved as "3".
        if (it != block.end() && !it->second.empty())
            f(static_cast<std::uint32_t>(Config::ParamToInt(it->second)));
    };
    auto u32 = [&](int n, std::uint32_t& field) {
        number(n, [&](std::uint32_t v) { field = v; });
    };
    // The value passes through an unsigned type on the way; the cast restores the sign of a
    // negative one.
    auto i32 = [&](int n, std::int32_t& field) {
        number(n, [&](std::uint32_t v) { field = static_cast<std::int32_t>(v); });
    };
    // Only the low eight bits are kept: 300 is stored as 44.
    auto u8 = [&](int n, std::uint8_t& field) {
        number(n, [&](std::uint32_t v) { field = static_cast<std::uint8_t>(v & 0xFF); });
    };
    auto flag = [&](int n, bool& field) {
        number(n, [&](std::uint32_t v) { field = v != 0; });
    };

    // Each item is taken only if the list is long enough, so a shorter list changes the leading
    // fields and leaves the others alone.
    if (const auto it = block.find(0); it != block.end()) {
        const auto items = SplitList(it->second);
        if (items.size() >= 2)
            APN = items[1];
        if (items.size() >= 3)
            Login = items[2];
        if (items.size() >= 4)
            Password = items[3];
    }
    text(18, SelfNumber);
    text(2, Balance);
    u32(3, BalancePeriod);
    u32(20, StartPause);
    u32(8, Engine);
    u32(14, Generator);
    u8(9, Fuel1);
    u8(10, Fuel2);
    u8(28, Fuel3);
    u8(13, ImpType);
    u32(11, ImpLow);
    u32(12, ImpHigh);
    u32(26, SosLevel);
    flag(27, SosNegMode);
    u8(21, AddrType);
    u32(4, MinSize);
    u8(23, FirmwareAddrType);
    u32(24, FirmwarePeriod);
    u8(15, GNNS);
    u32(5, Period);
    i32(6, HDOP);
    u32(7, MinDistance);
    u32(16, CheckSMS);
    text(17, SMSPhone);
    u32(19, NMEALog);
    i32(99, FirmwareSize);
    flag(25, AutoGPRS);
    // Shared by the data server (1) and the firmware server (22). A list with fewer than three
    // items leaves the port at its current value.
    auto server = [&](int n, std::string& addr, std::uint32_t& port) {
        const auto it = block.find(n);
        if (it == block.end())
            return;
        const auto items = SplitList(it->second);
        if (items.size() >= 2)
            addr = items[1];
        if (items.size() >= 3)
            port = static_cast<std::uint32_t>(Config::ParamToInt(items[2]));
    };
    server(1, Addr, Port);
    server(22, FirmwareAddr, FirmwarePort);
}

CDevParams::TBlock CDevParams::Save() const
{
    TBlock block;
    // The one gate through which Save adds a setting; a field changed without its mark in Present
    // is left out silently.
    auto put = [&](int n, std::string value) {
        if (IsPresent(n))
            block[n] = std::move(value);
    };
    // The byte fields widen to 32 bits at the call, so a tank value of 7 is written as the digit
    // "7".
    auto num = [&](int n, std::uint32_t value) { put(n, fmt::format("{}", value)); };

    put(0, GprsListText(APN, Login, Password));
    put(1, ServerListText(Addr, Port));
    put(2, Balance);
    num(3, BalancePeriod);
    num(4, MinSize);
    num(5, Period);
    num(6, static_cast<std::uint32_t>(HDOP));
    num(7, MinDistance);
    num(8, Engine);
    num(9, Fuel1);
    num(10, Fuel2);
    num(11, ImpLow);
    num(12, ImpHigh);
    num(13, ImpType);
    num(14, Generator);
    num(15, GNNS);
    num(16, CheckSMS);
    put(17, SMSPhone);
    put(18, SelfNumber);
    num(19, NMEALog);
    num(20, StartPause);
    num(21, AddrType);
    put(22, ServerListText(FirmwareAddr, FirmwarePort));
    num(23, FirmwareAddrType);
    num(24, FirmwarePeriod);
    // Flags are written as 1 or 0; Load accepts any nonzero number as true.
    num(25, AutoGPRS ? 1u : 0u);
    num(26, SosLevel);
    num(27, SosNegMode ? 1u : 0u);
    num(28, Fuel3);
    num(99, static_cast<std::uint32_t>(FirmwareSize));
    return block;
}

std::string ParamCaption(unsigned n)
{
    switch (n) {
    case 0: return "Настройки доступа в GPRS сеть";
    case 1: return "Настройки адреса сервера данных";
    case 2: return "USSD команда баланса";
    case 3: return "Период запроса баланса";
    case 4: return "Число координат в пакете по умолчанию";
    case 5: return "Период записи координат";
    case 6: return "Макс. HDOP";
    case 7: return "Мин. расстояние перемещения";
    case 8: return "Мин. напряжение зажигания";
    case 9: return "Топливный бак 1";
    case 10: return "Топливный бак 2";
    case 11: return "Нижний порог импульсного сигнала";
    case 12: return "Верхний порог импульсного сигнала";
    case 13: return "Тип импульсного сигнала";
    case 14: return "Мин. напряжение двигателя";
    case 15: return "Навигационная система";
    case 16: return "Обработка СМС с заданного номера";
    case 17: return "Заданный номер для обработки СМС";
    case 18: return "USSD команда получения собственного номера";
    case 19: return "NMEA лог";
    case 20: return "Пауза после включения питания";
    case 21: return "Тип адреса для сервера данных";
    case 22: return "Адрес сервера настроек";
    case 23: return "Тип адреса сервера настроек";
    case 24: return "Периодичность обращения к серверу настроек";
    case 25: return "Автоматически определять параметры сотового оператора";
    case 26: return "Порог сигнала СОС";
    case 27: return "Сигнал СОС сработал, если напряжение ниже порога";
    case 28: return "Топливный бак 3 (зажигание)";
    case 99: return "Обновить прошивку размером (в 512-байтных секторах)";
    // The word and the space take 9 of the 14 characters, which leaves 5 for the number: 123456
    // ends up as 12345.
    default:
        // The number is formatted as a signed value, as the caption buffer always did.
        return Config::CutToChars(fmt::format("Параметр {}", static_cast<int>(n)), 14);
    }
}

// A negative n survives the trip through unsigned, since the fallback caption casts it back: -1 is
// shown as -1. The value is handed on unchanged.
std::pair<std::string, std::string> ParamCaptionAndValue(int n, const std::string& value)
{
    return {ParamCaption(static_cast<unsigned>(n)), value};
}

}  // namespace Torvel
