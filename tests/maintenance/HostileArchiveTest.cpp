// Zipped device files that claim or hold far more than they weigh: refused before they fill
// the temporary folder or the memory, kept where they are and copied to the quarantine with
// their reason; a break stops the unpacking.
#include "ImportFixture.h"
#include "MaintFixture.h"
#include "calccore/devicefiles/QuarantineFolder.h"
#include "station/maintenance/QvzArchive.h"
#include "station/maintenance/widgets/f_ImportDataDlg.h"
#include "tests/support/ScriptedPrompt.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>

namespace {

namespace fs = std::filesystem;
using MaintTest::FilesBelow;
using MaintTest::TvkFile;
using MaintTest::WriteZip;

// Peak resident memory while `work` runs, above what was resident before it, in KiB (the
// kernel's high-water mark is reset first).
template <class F>
long PeakGrowthKiB(F work) {
    auto field = [](const char* name) {
        std::ifstream in("/proc/self/status");
        for (std::string line; std::getline(in, line);)
            if (line.rfind(name, 0) == 0) return std::stol(line.substr(std::strlen(name)));
        return 0L;
    };
    std::ofstream("/proc/self/clear_refs") << "5";
    const long base = field("VmRSS:");
    work();
    return field("VmHWM:") - base;
}

void Put16(Fixture::Bytes& b, unsigned v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(Fixture::Bytes& b, uint32_t v) {
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}

// `size` zero bytes deflated (raw deflate, as a ZIP entry holds them), with their CRC.
struct CBody {
    Fixture::Bytes Deflated;
    uint32_t Crc = 0;
    uint32_t Size = 0;
};

CBody Zeros(uint32_t size) {
    CBody body;
    body.Size = size;
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY), Z_OK);
    const std::vector<uint8_t> in(1 << 20, 0);
    std::vector<uint8_t> out(1 << 16);
    uLong crc = crc32(0, nullptr, 0);
    for (uint32_t left = size;;) {
        const uint32_t n = std::min<uint32_t>(left, static_cast<uint32_t>(in.size()));
        crc = crc32(crc, in.data(), n);
        left -= n;
        z.next_in = const_cast<uint8_t*>(in.data());
        z.avail_in = n;
        const int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        int rc = Z_OK;
        do {
            z.next_out = out.data();
            z.avail_out = static_cast<uInt>(out.size());
            rc = deflate(&z, flush);
            body.Deflated.insert(body.Deflated.end(), out.data(), out.data() + (out.size() - z.avail_out));
        } while (z.avail_out == 0);
        if (flush == Z_FINISH) {
            EXPECT_EQ(rc, Z_STREAM_END);
            break;
        }
    }
    deflateEnd(&z);
    body.Crc = static_cast<uint32_t>(crc);
    return body;
}

// `size` random bytes deflated.
CBody Random(uint32_t size, unsigned seed) {
    Fixture::Bytes plain(size);
    std::mt19937 gen(seed);
    for (auto& c : plain) c = static_cast<uint8_t>(gen());
    CBody body;
    body.Size = size;
    body.Crc = static_cast<uint32_t>(crc32(0, plain.data(), size));
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, 1, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY), Z_OK);
    body.Deflated.resize(deflateBound(&z, size));
    z.next_in = plain.data();
    z.avail_in = size;
    z.next_out = body.Deflated.data();
    z.avail_out = static_cast<uInt>(body.Deflated.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    body.Deflated.resize(z.total_out);
    deflateEnd(&z);
    return body;
}

// flags 8: the local header's sizes and checksum defer to the directory record.
void Header(Fixture::Bytes& b, bool central, const CBody& body, uint32_t declared, const std::string& name,
            uint32_t offset, unsigned flags = 0) {
    Put32(b, central ? 0x02014b50 : 0x04034b50);
    if (central) Put16(b, 20);
    Put16(b, 20);  // version needed
    Put16(b, flags);
    Put16(b, 8);   // deflated
    Put16(b, 0);
    Put16(b, 0x21);  // 1 January 1980
    Put32(b, body.Crc);
    Put32(b, static_cast<uint32_t>(body.Deflated.size()));
    Put32(b, declared);
    Put16(b, static_cast<unsigned>(name.size()));
    Put16(b, 0);
    if (central) {
        Put16(b, 0);  // comment
        Put16(b, 0);  // disk
        Put16(b, 0);
        Put32(b, 0);
        Put32(b, offset);
    }
    b.insert(b.end(), name.begin(), name.end());
}

// A ZIP file written byte by byte. `shared`: every directory record points at the one local
// entry and body at the start; otherwise each record has an entry and a body of its own.
// `declared`: the uncompressed size the headers claim (0: the true one).
Fixture::Bytes RawZip(int records, const CBody& body, bool shared, uint32_t declared = 0) {
    if (declared == 0) declared = body.Size;
    Fixture::Bytes zip;
    std::vector<uint32_t> offsets;
    auto name = [](int i) {
        char n[16];
        std::snprintf(n, sizeof n, "d%02d.tvk", i);
        return std::string(n);
    };
    for (int i = 0; i < (shared ? 1 : records); ++i) {
        offsets.push_back(static_cast<uint32_t>(zip.size()));
        Header(zip, false, body, declared, name(i), 0);
        zip.insert(zip.end(), body.Deflated.begin(), body.Deflated.end());
    }
    const uint32_t directory = static_cast<uint32_t>(zip.size());
    for (int i = 0; i < records; ++i) Header(zip, true, body, declared, name(i), offsets[shared ? 0 : i]);
    const uint32_t directorySize = static_cast<uint32_t>(zip.size()) - directory;
    Put32(zip, 0x06054b50);
    Put16(zip, 0);
    Put16(zip, 0);
    Put16(zip, static_cast<unsigned>(records));
    Put16(zip, static_cast<unsigned>(records));
    Put32(zip, directorySize);
    Put32(zip, directory);
    Put16(zip, 0);
    return zip;
}

std::vector<std::string> Names(const std::string& folder) {
    std::vector<std::string> names;
    if (!fs::exists(folder)) return names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

struct HostileRow {
    const char* Name;
    std::function<Fixture::Bytes()> Make;
    Alg::CUnpackLimits Limits;
    bool Quarantined;       // hostile (kept in the quarantine) rather than only left out
    const char* Reason;     // a part of the reason
    std::uint64_t MaxWritten;  // bytes the run may have written before it refused
};

Alg::CUnpackLimits With(std::function<void(Alg::CUnpackLimits&)> change) {
    Alg::CUnpackLimits limits;
    change(limits);
    return limits;
}

}  // namespace

TEST(HostileArchive, RefusedWithinBoundedMemoryAndDiskKeptAndQuarantined) {
    const CBody sixty = Zeros(60u << 20);
    const CBody small = Zeros(5000);
    const CBody mib = Zeros(1u << 20);
    const HostileRow rows[] = {
        {"twelve directory records over one 60 MiB body", [&] { return RawZip(12, sixty, true); }, {}, true,
         "одни и те же сжатые данные", 0},
        {"more records than an archive may hold", [&] { return RawZip(9, small, false); },
         With([](auto& l) { l.MaxEntries = 8; }), true, "больше 8 файлов", 0},
        {"more records than an archive may hold by default", [&] { return RawZip(1025, small, false); }, {}, true,
         "больше 1024 файлов", 0},
        {"honest sizes above an archive's default bound", [&] { return RawZip(5, sixty, false); }, {}, true,
         "допустимо не больше 256.0 МБ", 0},
        {"honest sizes above the archive's bound", [&] { return RawZip(5, mib, false); },
         With([](auto& l) { l.MaxArchiveBytes = 3u << 20; }), true, "допустимо не больше 3.0 МБ", 0},
        {"more than the run may unpack", [&] { return RawZip(5, mib, false); },
         With([](auto& l) { l.MaxRunBytes = 2u << 20; }), false, "загрузите его отдельно", 0},
        {"less free space than it needs", [&] { return RawZip(2, mib, false); },
         With([](auto& l) { l.FreeReserve = ~0ull >> 2; }), false, "свободно", 0},
    };
    for (const HostileRow& row : rows) {
        SCOPED_TRACE(row.Name);
        ::Test::CTempFolder dir("hostile-qvz"), out("hostile-out"), kept("hostile-kept");
        const std::string qvz = dir / "pack.qvz";
        const Fixture::Bytes bytes = row.Make();
        Fixture::WriteFile(qvz, bytes);
        if (row.MaxWritten == 0 && std::string(row.Name).find("twelve") == 0) {
            EXPECT_LT(bytes.size(), 64u << 10);
            std::printf("bomb: %zu bytes claiming %u MiB\n", bytes.size(), 12u * 60u);
        }
        DeviceFiles::CQuarantineFolder quarantine(kept.Path().string());
        Alg::CUnpackRun run(out.Path().string(), row.Limits, {}, &quarantine);
        Alg::CUnpackResult result;
        EXPECT_LT(PeakGrowthKiB([&] { result = run.Unpack(qvz); }), 16 * 1024) << "memory grew";
        EXPECT_TRUE(result.Zipped);
        EXPECT_TRUE(result.Refused);
        EXPECT_FALSE(result.Stopped);
        EXPECT_TRUE(result.Files.empty());
        EXPECT_NE(result.Reason.find(row.Reason), std::string::npos) << result.Reason;
        EXPECT_LE(run.Written(), row.MaxWritten);
        EXPECT_TRUE(FilesBelow(out.Path().string()).empty());
        // The user's file stays as it was.
        EXPECT_EQ(Fixture::ReadFile(qvz), bytes);
        const std::vector<std::string> inQuarantine = Names(kept.Path().string());
        if (!row.Quarantined) {
            EXPECT_TRUE(inQuarantine.empty());
            continue;
        }
        ASSERT_EQ(inQuarantine.size(), 2u);
        std::string copy, reason;
        for (const std::string& n : inQuarantine) (n.ends_with(".reason") ? reason : copy) = n;
        ASSERT_TRUE(copy.ends_with("_pack.qvz")) << copy;
        EXPECT_EQ(Fixture::ReadFile(kept / copy), bytes);
        const Fixture::Bytes note = Fixture::ReadFile(kept / reason);
        EXPECT_NE(std::string(note.begin(), note.end()).find(result.Reason), std::string::npos);
    }
}

// Sizes in the directory that understate the bodies: no more than the stated size is written
// and the entries, whose checksums then fail, are skipped.
TEST(HostileArchive, SizesThatLieUnpackNoMoreThanTheyState) {
    ::Test::CTempFolder dir("hostile-qvz"), out("hostile-out"), kept("hostile-kept");
    const std::string qvz = dir / "pack.qvz";
    Fixture::WriteFile(qvz, RawZip(5, Zeros(60u << 20), false, 1000));
    DeviceFiles::CQuarantineFolder quarantine(kept.Path().string());
    Alg::CUnpackRun run(out.Path().string(), {}, {}, &quarantine);
    const Alg::CUnpackResult result = run.Unpack(qvz);
    EXPECT_FALSE(result.Refused);
    EXPECT_TRUE(result.Files.empty());
    EXPECT_LE(run.Written(), 5u * 1000u);
    EXPECT_TRUE(FilesBelow(out.Path().string()).empty());
}

// By default an entry holds at most 64 MiB (a larger one is left out, the rest unpacked) and a
// run unpacks at most a gibibyte.
TEST(HostileArchive, DefaultBoundsOfAnEntryAndOfARun) {
    ::Test::CTempFolder dir("hostile-qvz"), out("hostile-out"), kept("hostile-kept");
    const std::string large = dir / "large.qvz", small = dir / "small.qvz";
    Fixture::WriteFile(large, RawZip(1, Zeros((64u << 20) + 1), false));
    WriteZip(small, {{"small.tvk", TvkFile(410071, {2024, 3, 22, 8, 0, 0})}});
    DeviceFiles::CQuarantineFolder quarantine(kept.Path().string());
    Alg::CUnpackRun run(out.Path().string(), {}, {}, &quarantine);
    const Alg::CUnpackResult skipped = run.Unpack(large);
    EXPECT_FALSE(skipped.Refused);
    EXPECT_TRUE(skipped.Files.empty());
    EXPECT_EQ(run.Written(), 0u);
    EXPECT_EQ(run.Unpack(small).Files.size(), 1u);
    // Crossing the run's default bound takes writing a gibibyte: it is read here instead.
    EXPECT_EQ(Alg::CUnpackLimits{}.MaxRunBytes, 1ull << 30);
}

TEST(HostileArchive, TheRunBoundCountsEveryArchiveOfTheRun) {
    ::Test::CTempFolder dir("hostile-qvz"), out("hostile-out"), kept("hostile-kept");
    const CBody mib = Zeros(1u << 20);
    for (const char* name : {"a.qvz", "b.qvz", "c.qvz"}) Fixture::WriteFile(dir / name, RawZip(1, mib, false));
    DeviceFiles::CQuarantineFolder quarantine(kept.Path().string());
    Alg::CUnpackRun run(out.Path().string(), With([](auto& l) { l.MaxRunBytes = (2u << 20) + 100; }), {},
                        &quarantine);
    EXPECT_EQ(run.Unpack(dir / "a.qvz").Files.size(), 1u);
    EXPECT_EQ(run.Unpack(dir / "b.qvz").Files.size(), 1u);
    const Alg::CUnpackResult third = run.Unpack(dir / "c.qvz");
    EXPECT_TRUE(third.Refused);
    EXPECT_EQ(run.Written(), 2u << 20);
    EXPECT_EQ(FilesBelow(out.Path().string()).size(), 2u);
    EXPECT_TRUE(Names(kept.Path().string()).empty());
}

// An archive whose directory changes while it is unpacked (a file still being written by
// another program): the bound of the run holds for the bytes really written, not only for the
// sizes the directory stated when the archive was looked at.
TEST(HostileArchive, TheRunBoundHoldsForTheBytesWritten) {
    ::Test::CTempFolder dir("hostile-qvz"), out("hostile-out"), kept("hostile-kept");
    const std::string qvz = dir / "pack.qvz";
    // Three entries of a mebibyte; the last record first states 1000 bytes.
    Fixture::Bytes zip;
    std::vector<CBody> bodies;
    std::vector<uint32_t> offsets;
    for (int i = 0; i < 3; ++i) {
        bodies.push_back(Random(1u << 20, 20 + static_cast<unsigned>(i)));
        offsets.push_back(static_cast<uint32_t>(zip.size()));
        Header(zip, false, bodies[i], bodies[i].Size, "d" + std::to_string(i) + ".tvk", 0, 8);
        zip.insert(zip.end(), bodies[i].Deflated.begin(), bodies[i].Deflated.end());
    }
    const uint32_t directory = static_cast<uint32_t>(zip.size());
    size_t lastStated = 0;
    for (int i = 0; i < 3; ++i) {
        if (i == 2) lastStated = zip.size() + 24;  // the record's uncompressed size
        Header(zip, true, bodies[i], i == 2 ? 1000 : bodies[i].Size, "d" + std::to_string(i) + ".tvk", offsets[i], 8);
    }
    const uint32_t directorySize = static_cast<uint32_t>(zip.size()) - directory;
    Put32(zip, 0x06054b50);
    Put16(zip, 0);
    Put16(zip, 0);
    Put16(zip, 3);
    Put16(zip, 3);
    Put32(zip, directorySize);
    Put32(zip, directory);
    Put16(zip, 0);
    Fixture::WriteFile(qvz, zip);

    const std::uint64_t bound = (2u << 20) + 4096;  // the stated sizes fit, the true ones do not
    bool changed = false;
    const auto stop = [&] {
        if (!changed) {  // while the first entry is written, the record comes to state the truth
            changed = true;
            Fixture::Bytes truth;
            Put32(truth, 1u << 20);
            const int fd = ::open(qvz.c_str(), O_WRONLY | O_CLOEXEC);
            EXPECT_EQ(::pwrite(fd, truth.data(), truth.size(), static_cast<off_t>(lastStated)), 4);
            ::close(fd);
        }
        return false;
    };
    DeviceFiles::CQuarantineFolder quarantine(kept.Path().string());
    Alg::CUnpackRun run(out.Path().string(), With([&](auto& l) { l.MaxRunBytes = bound; }), stop, &quarantine);
    const Alg::CUnpackResult result = run.Unpack(qvz);
    EXPECT_TRUE(changed);
    EXPECT_TRUE(result.Refused);
    EXPECT_NE(result.Reason.find("загрузите его отдельно"), std::string::npos) << result.Reason;
    EXPECT_LE(run.Written(), bound);
    EXPECT_TRUE(FilesBelow(out.Path().string()).empty());
}

TEST(HostileArchive, AStopEndsTheUnpackingAndLeavesNothingOfTheArchive) {
    ::Test::CTempFolder dir("hostile-qvz"), out("hostile-out");
    const std::string qvz = dir / "pack.qvz";
    Fixture::WriteFile(qvz, RawZip(4, Zeros(1u << 20), false));
    int polls = 0;
    // Stopped in the third entry: the two before it go too.
    Alg::CUnpackRun run(out.Path().string(), {}, [&] { return ++polls > 40; });
    const Alg::CUnpackResult result = run.Unpack(qvz);
    EXPECT_TRUE(result.Stopped);
    EXPECT_FALSE(result.Refused);
    EXPECT_TRUE(result.Files.empty());
    EXPECT_EQ(polls, 41);
    EXPECT_TRUE(FilesBelow(out.Path().string()).empty());
    EXPECT_TRUE(fs::exists(qvz));
}

namespace {

// Points the process's temporary folder at a folder of the test while it lives.
class CTmpDir {
public:
    CTmpDir() : m_Folder("torvel-tmpdir") {
        if (const char* old = std::getenv("TMPDIR")) m_Old = old;
        ::setenv("TMPDIR", m_Folder.Path().c_str(), 1);
    }
    ~CTmpDir() {
        if (m_Old)
            ::setenv("TMPDIR", m_Old->c_str(), 1);
        else
            ::unsetenv("TMPDIR");
    }
    std::string Path() const { return m_Folder.Path().string(); }

private:
    ::Test::CTempFolder m_Folder;
    std::optional<std::string> m_Old;
};

class HostileArchiveDlg : public MaintTest::CMaintTest {};

}  // namespace

TEST_F(HostileArchiveDlg, TheBombIsRefusedAndTheOtherFilesOfTheFolderAreImported) {
    ::Test::CTempFolder dir("hostile-dlg"), kept("hostile-kept");
    const std::string bomb = dir / "bomb.qvz";
    const Fixture::Bytes bytes = RawZip(12, Zeros(60u << 20), true);
    Fixture::WriteFile(bomb, bytes);
    Fixture::WriteFile(dir / "good.tvk", TvkFile(410081, {2024, 3, 23, 8, 0, 0}));
    CTmpDir tmp;
    ::Test::CScriptedPrompt prompt;
    DeviceFiles::CQuarantineFolder quarantine(kept.Path().string());
    TfrmImportDataDlg dlg;
    dlg.SetQuarantine(&quarantine);
    dlg.SetFolderChooser([&](const std::string&) { return dir.Path().string(); });
    EXPECT_EQ(dlg.ExecuteDir(), TfrmImportDataDlg::mrOk);
    ASSERT_EQ(dlg.RefusedArchives().size(), 1u);
    EXPECT_EQ(dlg.RefusedArchives().front().first, bomb);
    ASSERT_EQ(prompt.Messages.size(), 1u);
    EXPECT_NE(prompt.Messages[0].Text.find("Архивы не загружены:\n" + bomb + ": "), std::string::npos)
        << prompt.Messages[0].Text;
    EXPECT_EQ(Journal(401).size(), 1u);
    EXPECT_NE(ImportTest::CarOfAddress("410081"), 0);
    EXPECT_EQ(Fixture::ReadFile(bomb), bytes);
    EXPECT_EQ(Names(kept.Path().string()).size(), 2u);
    EXPECT_TRUE(fs::is_empty(tmp.Path()));
}

TEST_F(HostileArchiveDlg, TheBreakButtonStopsTheUnpackingAndNothingIsImported) {
    ::Test::CTempFolder dir("hostile-dlg");
    const std::string first = dir / "a.qvz";
    WriteZip(first, {{"one.tvk", TvkFile(410091, {2024, 3, 24, 8, 0, 0})}});
    Fixture::WriteFile(dir / "b.qvz", RawZip(4, Zeros(1u << 20), false));
    CTmpDir tmp;
    ::Test::CScriptedPrompt prompt;
    TfrmImportDataDlg dlg;
    int polls = 0;
    dlg.SetUnpackHook([&] {
        if (++polls == 20) dlg.btnBreakClick();
    });
    dlg.SetFiles({first, dir / "b.qvz"});
    EXPECT_EQ(dlg.ExecuteFiles(), TfrmImportDataDlg::mrAbort);
    EXPECT_TRUE(dlg.WorkFiles().size() <= 1u);
    EXPECT_TRUE(Journal(401).empty());
    EXPECT_EQ(ImportTest::CarOfAddress("410091"), 0);
    EXPECT_TRUE(prompt.Messages.empty());
    EXPECT_TRUE(fs::is_empty(tmp.Path()));
}

// The archives of one import share one run: its bound spans all of them, so the archive that
// would cross it is left out, not unpacked under a bound of its own.
TEST_F(HostileArchiveDlg, TheRunBoundSpansEveryArchiveOfTheImport) {
    ::Test::CTempFolder dir("hostile-dlg");
    std::list<std::string> archives;
    std::uint64_t total = 0;
    for (int i = 0; i < 3; ++i) {
        const Fixture::Bytes bytes = TvkFile(410101 + i, {2024, 3, 25, 8 + i, 0, 0});
        total += bytes.size();
        archives.push_back(dir / ("p" + std::to_string(i) + ".qvz"));
        WriteZip(archives.back(), {{"day.tvk", bytes}});
    }
    CTmpDir tmp;
    ::Test::CScriptedPrompt prompt;
    TfrmImportDataDlg dlg;
    dlg.SetUnpackRunBound(total - 1);
    dlg.SetFiles(archives);
    EXPECT_EQ(dlg.ExecuteFiles(), TfrmImportDataDlg::mrOk);
    ASSERT_EQ(dlg.RefusedArchives().size(), 1u);
    EXPECT_EQ(dlg.RefusedArchives().front().first, archives.back());
    EXPECT_NE(dlg.RefusedArchives().front().second.find("загрузите его отдельно"), std::string::npos);
    EXPECT_NE(ImportTest::CarOfAddress("410101"), 0);
    EXPECT_NE(ImportTest::CarOfAddress("410102"), 0);
    EXPECT_EQ(ImportTest::CarOfAddress("410103"), 0);
    EXPECT_TRUE(fs::is_empty(tmp.Path()));
}
