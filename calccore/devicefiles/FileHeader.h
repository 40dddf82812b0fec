#pragma once
// The 16-byte header of every device data file: a type prefix, a device number and (for the
// fixed-record formats) four filler bytes.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace DeviceFiles {

class CByteReader;

enum enuPacket : uint8_t {
    packetUnknown = 0,
    packetQDR02 = 1,
    packetTVK01 = 2,
    packetTVK02 = 3,
    packetTVK03 = 4,
    packetTVK04 = 5,
    packetTR102 = 6,
    packetTVK05 = 7,
    packetTVK06 = 8,
    packetTVK07 = 9,
    packetEmpty = 10,
};

constexpr size_t kHeaderSize = 16;
constexpr size_t kDataOffset = 12;

// Reads up to 6 bytes and names the format.
enuPacket PacketType(CByteReader& stream);
// Reads length bytes; a six-digit number loses its leading zeros ("001234" -> "1234"),
// a value of 0 or a non-number stays as read.
std::string DeviceNum(CByteReader& stream, int length);

struct CFileHeader {
    enuPacket Type = packetEmpty;
    std::string DeviceNum;
    size_t DataOffset = 0;  // where the record reader starts (12)
    size_t Size = 0;        // whole block, header included
};

// Reads the header of a block. Raises "Ошибка при загрузке файла <name>" /
// "Неизвестный формат файла" for an unknown prefix.
CFileHeader ReadFileHeader(std::span<const uint8_t> block, const std::string& blockName);

// True when the block holds no record. The 4-byte record formats start their records right
// after the device number, so a 16-byte file of theirs still holds one record.
bool IsWithoutData(enuPacket type, size_t size);

// The record layout of a "TVK04_" file: true when it holds 25-byte TVK06 records. Sizes that
// fit only one layout decide; a body that fits both is decided by which layout yields valid
// record dates (ties keep TVK06).
bool Tvk04FileHoldsTvk06Records(std::span<const uint8_t> block);

}  // namespace DeviceFiles
