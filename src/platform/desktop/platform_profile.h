#pragma once

// What the app needs to know of the operating system it runs on: the path
// separator, its own executable, the environment, and how to hand an address
// to the browser or a folder to the file manager. Linux by default; tests
// install the Windows variant to check the paths and programs used there.

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace tavrin::desktop {

// Starts a program detached from the app; false when it could not start.
using ProgramLauncher = std::function<bool(const QString& program, const QStringList& arguments)>;

class PlatformProfile {
public:
    enum class Kind { linuxOs, windowsOs };

    static PlatformProfile linuxProfile();
    static PlatformProfile windowsProfile();

    Kind kind() const { return m_kind; }
    QChar separator() const { return m_kind == Kind::windowsOs ? u'\\' : u'/'; }
    QString executablePath() const;
    std::optional<QString> environment(const QString& name) const;

    // Folder, separator and file name.
    QString join(const QString& folder, const QString& name) const;

    // "xdg-open" on Linux, "explorer.exe" on Windows, with the address as the
    // only argument.
    bool openInBrowser(const QString& address) const;
    bool openFileManager(const QString& folder) const;
    // Opens the file manager at a file: "explorer.exe" "/select," <path> on
    // Windows, the file's folder through "xdg-open" on Linux.
    bool revealInFileManager(const QString& absolutePath) const;

    // Starts a program detached; false when it could not start.
    bool start(const QString& program, const QStringList& arguments) const { return m_launcher(program, arguments); }

    // Tests replace how programs start, the environment and the executable.
    void setLauncher(ProgramLauncher launcher) { m_launcher = std::move(launcher); }
    void setExecutablePath(std::optional<QString> path) { m_executable = std::move(path); }
    void setEnvironment(std::function<std::optional<QString>(const QString&)> reader) { m_environment = std::move(reader); }

    // The profile of this run (Linux until another is installed).
    static const PlatformProfile& current();
    static void install(PlatformProfile profile);

private:
    explicit PlatformProfile(Kind kind);
    QString openerProgram() const;

    Kind m_kind;
    ProgramLauncher m_launcher;
    std::function<std::optional<QString>(const QString&)> m_environment;
    std::optional<QString> m_executable;
};

// The small JSON files the app keeps beside its database ("<key>.json" in the
// application-support folder). A key is letters, digits and underscores;
// without a recorded folder nothing is read or written.
namespace LocalFiles {

void setFolder(std::optional<QString> folder);
std::optional<QString> folder();
bool isKey(const QString& key);
std::optional<QString> pathOf(const QString& key);
// The file's text, or none when it is missing or unreadable.
std::optional<QString> read(const QString& key);
// Writes the whole file through a new file, readable by the user only, that
// replaces the old one; none deletes it. Errors are swallowed; false tells.
bool write(const QString& key, const std::optional<QString>& text);

} // namespace LocalFiles

} // namespace tavrin::desktop
