/*
 * Builds the message about points an import left out: a total, a limited list of files and advice.
 */
#include "station/maintenance/ArchivedLeft.h"

#include <fmt/format.h>

#include <filesystem>

namespace Maint {

std::string UnloadedFilesText(const std::vector<Alg::CInputDataAlg::CUnloadedFile>& files) {
    int points = 0;
    // The total covers the files beyond the list limit too.
    for (const auto& f : files) points += f.Points;
    std::string text = fmt::format(
        "Загружены не все данные: {} точек данных приходятся на архивные дни и не загружены, архив не изменён.",
        points);
    text += "\n\nНе загружены точки файлов:";
    int listed = 0;
    for (const auto& f : files) {
        // Stops before the thirteenth name. With 15 files, 12 are named and the line after the
        // loop reports 3 more; with exactly 12 that line is absent.
        if (listed++ == kListedFiles) break;
        const std::string name = std::filesystem::path(f.File).filename().string();
        text += f.Points == f.Of ? fmt::format("\n{}: все {} точек", name, f.Of)
                                 : fmt::format("\n{}: {} из {} точек", name, f.Points, f.Of);
    }
    if (static_cast<int>(files.size()) > kListedFiles)
        text += fmt::format("\nи ещё {} файлов", files.size() - kListedFiles);
    return text + "\n\nЧтобы загрузить их, перенесите эти дни из архива и загрузите эти файлы снова.";
}

}  // namespace Maint
