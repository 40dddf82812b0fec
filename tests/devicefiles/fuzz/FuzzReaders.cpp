// libFuzzer targets, one reader each (chosen by FUZZ_TARGET_<name>): any bytes must give
// records or the reader's own error, never a crash, a hang or undefined behaviour.
#include "../Fakes.h"
#include "calccore/devicefiles/FileHeader.h"
#include "calccore/devicefiles/ImageToFileAlg.h"
#include "calccore/devicefiles/RawDisk.h"
#include "calccore/devicefiles/RecordSink.h"
#include "calccore/devicefiles/Tr102.h"
#include "calccore/devicefiles/Tvk01Reader.h"
#include "calccore/devicefiles/Tvk03Parser.h"
#include "calccore/devicefiles/Tvk04Parser.h"
#include "calccore/devicefiles/Tvk05Parser.h"
#include "calccore/devicefiles/TvkParser.h"
#include "platform/system/Exception.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sys/mman.h>
#include <unistd.h>

using namespace DeviceFiles;

namespace {

// Everything a reader needs besides the bytes. It is built anew for each input, so records left in
// the lists by one input cannot change the result of the next.
struct Env {
    TestSupport::FakeTracker Tracker;
    TestSupport::FakeStore Store;
    std::list<Device::CDeviceData> Points;
    std::list<Device::CCarEvent> Events;
    Env()
    {
        // A stored stretch around the fuzzed records so the continuation paths run too.
        Store.AddPoint(1, TestSupport::T(2024, 3, 15, 12)).SetLatitude(3345);
        // Two points a second apart, an event at the second one's time, and then nothing until a
        // point a day later: fuzzed times can fall before, inside or after the stored gap.
        Store.AddPoint(2, TestSupport::T(2024, 3, 15, 12, 0, 1));
        Store.AddEvent(3, TestSupport::T(2024, 3, 15, 12, 0, 1), Device::CCarEvent::evGPSBreak, 1);
        Store.AddPoint(4, TestSupport::T(2024, 3, 16, 12));
    }
    // The context points into this Env, so it must not outlive it. Now is a fixed date and not the
    // clock, so a saved input replays with the same one.
    CReaderContext Context()
    {
        CReaderContext c;
        c.Tracker = &Tracker;
        c.Stored = &Store;
        c.Now = TestSupport::T(2024, 3, 20);
        return c;
    }
};

// The bytes after a header of the given length. The sizes are unsigned, so they are compared
// before subtracting: 20 bytes from 12 give 8, while 5 bytes from 12 give an empty span and not a
// huge length.
std::span<const uint8_t> Data(const uint8_t* data, size_t size, size_t from)
{
    return size > from ? std::span<const uint8_t>(data + from, size - from) : std::span<const uint8_t>();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Env env;
    const std::span<const uint8_t> block(data, size);
    // A System::Exception is the readers' ordinary refusal of bad bytes and ends the input
    // quietly. Any other exception leaves the function, and libFuzzer reports it as a crash.
    try {
#if defined(FUZZ_TARGET_header)
        CFileHeader h = ReadFileHeader(block, "mem:fuzz");
        (void)IsWithoutData(h.Type, h.Size);
        (void)Tvk04FileHoldsTvk06Records(block);
#elif defined(FUZZ_TARGET_tvk06)
        Tvk06::CTvk06Parser parser(env.Context());
        // The lowest bit of the first byte also picks the last argument, so the fuzzer reaches
        // both values. The size is tested first because an empty input has no data[0].
        parser.Process(block, env.Points, env.Events, size > 0 && (data[0] & 1));
#elif defined(FUZZ_TARGET_tvk07)
        Tvk07::CTvk07Parser parser(env.Context());
        parser.Process(block, env.Points, env.Events, false);
#elif defined(FUZZ_TARGET_tvk01)
        CRecordSink sink(&env.Tracker);
        Tvk01::CTvk01Reader reader(sink);
        reader.ProcessTVK01(Data(data, size, 12));
#elif defined(FUZZ_TARGET_qdr02)
        CRecordSink sink(&env.Tracker);
        // The flag comes from a byte among the 12 skipped, so it can change while the records stay
        // the same.
        ProcessQDR02(sink, Data(data, size, 12), size > 0 && (data[0] & 1));
        sink.CalcDateLimits();
#elif defined(FUZZ_TARGET_tvk03)
        Tvk03::CTvk03Parser parser(env.Context());
        parser.Process(block, env.Points, env.Events);
#elif defined(FUZZ_TARGET_tvk04)
        Tvk04::CTvk04Parser parser(env.Context());
        parser.Process(block, env.Points, env.Events);
#elif defined(FUZZ_TARGET_tr102)
        Tr102::ParseTR102Text(Data(data, size, 12), env.Context(), env.Points, env.Events);
#elif defined(FUZZ_TARGET_tvk05)
        Tvk05::CTvk05Parser parser;
        parser.Process(Data(data, size, 12), env.Tracker, env.Points, env.Events);
#elif defined(FUZZ_TARGET_flashcard)
        // The card image: the fuzzed bytes after a valid sector 0, so the slots are reached.
        static const std::string dir = [] {
            // mkdtemp writes the chosen name over the X's, so the pattern must be a writable
            // array. Being static, the folder is made once per process and serves all its inputs.
            char pattern[] = "/tmp/fuzzcard-XXXXXX";
            return std::string(::mkdtemp(pattern));
        }();
        std::vector<uint8_t> image(512, 0);
        // The digits fill bytes 400 to 405 and byte 406 stays zero. Byte 407 comes from the input,
        // or is 19 when the input is empty.
        std::memcpy(image.data() + 400, "000123", 6);
        image[407] = size > 0 ? data[0] : 19;
        // Nine bytes from 503 end exactly at 512, the end of the sector.
        std::memcpy(image.data() + 503, "TORVEL003", 9);
        // The whole input follows from offset 512, so its first byte is used twice: here and as
        // byte 407.
        image.insert(image.end(), block.begin(), block.end());
        const std::string path = dir + "/card.img";
        FILE* f = std::fopen(path.c_str(), "wb");
        if (!f) return 0;
        std::fwrite(image.data(), 1, image.size(), f);
        // Closed before the readers open the file by name, so that the buffered bytes are in it.
        std::fclose(f);
        Alg::CImageToFileAlg reader(nullptr);
        reader.SetTempFolder(dir);
        const std::string name = reader.ConvertToData(path);
        if (!name.empty()) std::remove(name.c_str());
        // The search steps are also called directly on the raw card, with an object that has kept
        // nothing from the conversion.
        DeviceFiles::CRawDisk disk;
        if (disk.Open(path)) {
            Alg::CImageToFileAlg search(nullptr);
            search.ReadSize(disk);
            search.FindMax(disk);
            search.FindFrom(disk, TestSupport::T(2024, 3, 15, 13));
        }
#else
#error "no fuzz target chosen"
#endif
    } catch (const System::Exception&) {
    }
    return 0;
}
