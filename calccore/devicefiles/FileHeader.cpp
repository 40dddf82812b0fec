/*
 * Recognises a device file by its six-byte prefix, reads its device number and tells whether
 * records follow. ReadFileHeader drives one cursor through PacketType and then DeviceNum, so their
 * order fixes the data offset at 12 for a full header. The remaining functions judge a block by
 * its size and, where sizes are ambiguous, by the dates in its records.
 */
#include "calccore/devicefiles/FileHeader.h"

#include "calccore/devicefiles/ByteReader.h"
#include "calccore/devicefiles/DamagedFile.h"
#include "calccore/devicefiles/DayRecord.h"
#include "foundation/Except/Exception.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace DeviceFiles {

enuPacket PacketType(CByteReader& stream) {
    char buf[6] = {};
    const size_t n = stream.Read(buf, 6);
    // A block with no bytes or a leading zero byte is empty; a shorter prefix stays padded with
    // zeros, matches nothing and ends as unknown.
    if (n == 0 || buf[0] == 0) return packetEmpty;
    static const char* const kPrefixes[] = {"QDR02_", "TVK01_", "TVK02_", "TVK03_", "TVK04_",
                                            "TR102_", "TVK05_", "TVK06_", "TVK07_"};
    // The table follows the order of enuPacket from 1, so index 0 gives packetQDR02; a new prefix
    // must keep both in step.
    for (int i = 0; i < 9; ++i)
        if (std::memcmp(buf, kPrefixes[i], 6) == 0) return static_cast<enuPacket>(i + 1);
    return packetUnknown;
}

std::string DeviceNum(CByteReader& stream, int length) {
    // The limit of 30 leaves room for the terminating zero in buf. A bad length or a short read
    // gives an empty number.
    if (length <= 0 || length > 30) return {};
    char buf[31] = {};
    if (stream.Read(buf, static_cast<size_t>(length)) < static_cast<size_t>(length)) return {};
    std::string text(buf);
    const long value = std::atol(text.c_str());
    if (value != 0 && length == 6) {
        char num[32];
        std::snprintf(num, sizeof num, "%d", static_cast<int>(value));
        text = num;
    }
    return text;
}

CFileHeader ReadFileHeader(std::span<const uint8_t> block, const std::string& blockName) {
    CByteReader stream(block);
    CFileHeader h;
    h.Size = block.size();
    h.Type = PacketType(stream);
    // The same bytes fail the same way at every attempt: no retry can help such a file.
    if (h.Type == packetUnknown) RaiseDamaged("Ошибка при загрузке файла " + blockName, "Неизвестный формат файла", -1);
    // Length 0 makes DeviceNum return at once, leaving the number of an empty block blank.
    h.DeviceNum = DeviceNum(stream, h.Type == packetEmpty ? 0 : 6);
    h.DataOffset = stream.Position();
    // Here the six characters are a placeholder and the real number takes 15 bytes from offset 13.
    // DataOffset was stored before this, so it stays at 12.
    if (h.Type == packetTR102 && h.DeviceNum == "XXXXXX") {
        stream.Seek(stream.Position() + 1);
        h.DeviceNum = DeviceNum(stream, 15);
        stream.Seek(h.DataOffset);
    }
    return h;
}

bool IsWithoutData(enuPacket type, size_t size) {
    switch (type) {
        case packetEmpty:
            return true;
        case packetQDR02:
        case packetTVK01:
        case packetTVK02:
        case packetTVK05:
            return size <= kDataOffset;
        default:
            // Only the whole header alone: 12 to 15 bytes are a cut header, which the reader
            // judges as it judges any damage.
            return size == kHeaderSize || size < kDataOffset;
    }
}

namespace {

bool RecordDateValid(const uint8_t* r) {
    int64_t s;
    return DayRecordSeconds(r, s);
}

// Bytes after the last whole record are ignored, and a body shorter than one record scores 0.
double ValidShare(std::span<const uint8_t> body, size_t recordSize) {
    const size_t n = body.size() / recordSize;
    if (n == 0) return 0;
    size_t valid = 0;
    for (size_t i = 0; i < n; ++i) valid += RecordDateValid(body.data() + i * recordSize);
    return static_cast<double>(valid) / static_cast<double>(n);
}

}  // namespace

bool Tvk04FileHoldsTvk06Records(std::span<const uint8_t> block) {
    if (block.size() < kHeaderSize) return true;
    const size_t body = block.size() - kHeaderSize;
    // A body of 38 bytes returns false here, and one of 50 returns true below because 19 does not
    // divide it. At 475 bytes both fit, as 19 records of 25 or 25 of 19, so the dates decide.
    if (body % 25 != 0) return false;
    if (body == 0 || body % 19 != 0) return true;
    const auto records = block.subspan(kHeaderSize);
    return ValidShare(records, 25) >= ValidShare(records, 19);
}

}  // namespace DeviceFiles
