/*
 * Converts documents by running soffice once over the whole list and working out the output names
 * from the inputs. Problems are reported as gtest failures, not exceptions, so the calling test
 * goes on with whatever list is returned.
 */
#include "tests/support/LibreOffice.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QStringList>

#include <gtest/gtest.h>

#include <filesystem>

namespace Test {

bool HasLibreOffice() {
    return !QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty();
}

std::vector<std::string> ConvertWithLibreOffice(const std::vector<std::string>& files, const std::string& target,
                                                const std::string& outDir, const std::string& home) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), QString::fromStdString(home));
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("ru_RU.UTF-8"));
    environment.insert(QStringLiteral("LANG"), QStringLiteral("ru_RU.UTF-8"));
    QStringList args = {QStringLiteral("-env:UserInstallation=file://") + QString::fromStdString(home) + "/profile",
                        QStringLiteral("--headless"),
                        QStringLiteral("--norestore"),
                        QStringLiteral("--convert-to"),
                        QString::fromStdString(target),
                        QStringLiteral("--outdir"),
                        QString::fromStdString(outDir)};
    for (const std::string& file : files) args << QString::fromStdString(file);
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral("soffice"), args);
    // Bounds that only catch a hang: a cold start with many files takes a minute or two.
    if (!process.waitForStarted(60000) || !process.waitForFinished(600000)) {
        // Nonfatal, so the process can still be killed and waited for before the empty list is
        // returned.
        ADD_FAILURE() << "soffice did not run";
        process.kill();
        process.waitForFinished();
        return {};
    }
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    // Keeps what precedes a filter name: "csv:filter" gives "csv", while "pdf" has no colon and
    // stays whole.
    const std::string extension = target.substr(0, target.find(':'));
    std::vector<std::string> converted;
    for (const std::string& file : files) {
        // /in/a.ods converted to pdf is expected as a.pdf in outDir. Inputs that share a stem
        // would map to one name, so stems must differ.
        const std::string name =
            (std::filesystem::path(outDir) / std::filesystem::path(file).stem()).string() + "." + extension;
        // A missing output fails the test, yet its name is still added, which keeps the result
        // aligned with files by index.
        EXPECT_TRUE(std::filesystem::exists(name)) << name;
        converted.push_back(name);
    }
    return converted;
}

}  // namespace Test
