#pragma once
// Keeps suspicious data packets in a local folder, for inspection on the spot (the import sends
// a bad-date packet to support as well, once: CInputDataAlg).
#include "calccore/devicefiles/Interfaces.h"

namespace DeviceFiles {

class CQuarantineFolder : public IQuarantine {
public:
    explicit CQuarantineFolder(std::string folder) : m_Folder(std::move(folder)) {}
    // A packet is kept up to this many bytes: a hostile file may be of any size, and its first
    // mebibytes show what is wrong with it.
    static constexpr size_t kKeepLimit = size_t{16} << 20;

    // Writes "<time>_<n>_<name>" into the folder (created when missing), unless a file of the
    // same name kept earlier holds the same bytes; raises on failure. Only the first kKeepLimit
    // bytes are kept, and runs of zeros stay holes (a sparse packet stays sparse).
    void Keep(const std::string& name, std::span<const uint8_t> bytes) override;
    // Keep, telling whether a new copy was made (false: the folder held these bytes already).
    bool KeepNew(const std::string& name, std::span<const uint8_t> bytes);
    const std::string& Folder() const { return m_Folder; }

    // The folder "BadPackets" beside the executable, or in the user's state folder where the
    // program's folder cannot be written (with the trace log and the trap files).
    // Safe to share between threads.
    static CQuarantineFolder& Default();

private:
    // A "<...>_<base>" file of the folder holds exactly these bytes.
    bool HoldsCopy(const std::string& base, std::span<const uint8_t> bytes) const;

    std::string m_Folder;
};

}  // namespace DeviceFiles
