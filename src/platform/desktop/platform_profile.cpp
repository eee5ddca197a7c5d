/*
 * Answers questions about the operating system from a profile whose kind selects separators and
 * programs, and keeps small per-key text files. Starting programs and reading the environment go
 * through replaceable functions held by the profile. LocalFiles builds its paths with the current
 * profile's join(), so an installed profile also decides the separator used there. A folder has to
 * be recorded with setFolder() before read() or write() can succeed.
 */
#include "platform/desktop/platform_profile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSaveFile>

namespace tavrin::desktop {

PlatformProfile::PlatformProfile(Kind kind)
    : m_kind(kind),
      m_launcher([](const QString& program, const QStringList& arguments) {
          return QProcess::startDetached(program, arguments);
      }),
      m_environment([](const QString& name) -> std::optional<QString> {
          const QByteArray key = name.toLocal8Bit();
          // Tells a variable that is set but empty, which gives an empty string, from one that is
          // not set, which gives none.
          if (!qEnvironmentVariableIsSet(key.constData()))
              return std::nullopt;
          return qEnvironmentVariable(key.constData());
      })
{
}

PlatformProfile PlatformProfile::linuxProfile() { return PlatformProfile(Kind::linuxOs); }

PlatformProfile PlatformProfile::windowsProfile() { return PlatformProfile(Kind::windowsOs); }

QString PlatformProfile::executablePath() const
{
    if (m_executable)
        return *m_executable;
    const QString path = QCoreApplication::applicationFilePath();
    // toNativeSeparators() changes slashes only when running on Windows; the replace gives a
    // Windows profile its backslashes on other systems too.
    return m_kind == Kind::windowsOs ? QDir::toNativeSeparators(path).replace(u'/', u'\\') : path;
}

std::optional<QString> PlatformProfile::environment(const QString& name) const { return m_environment(name); }

QString PlatformProfile::join(const QString& folder, const QString& name) const
{
    // On Linux "/a" and "/a/" both give "/a/b" for the name "b". An empty folder gives the bare
    // name, since a separator in front would point at the root.
    if (folder.isEmpty() || folder.endsWith(separator()))
        return folder + name;
    return folder + separator() + name;
}

QString PlatformProfile::openerProgram() const
{
    return m_kind == Kind::windowsOs ? QStringLiteral("explorer.exe") : QStringLiteral("xdg-open");
}

bool PlatformProfile::openInBrowser(const QString& address) const { return m_launcher(openerProgram(), {address}); }

bool PlatformProfile::openFileManager(const QString& folder) const { return m_launcher(openerProgram(), {folder}); }

bool PlatformProfile::revealInFileManager(const QString& absolutePath) const
{
    if (m_kind == Kind::windowsOs)
        return m_launcher(openerProgram(), {QStringLiteral("/select,"), QString(absolutePath).replace(u'/', u'\\')});
    // For "/home/a/b.txt" this opens "/home/a"; given the file itself, xdg-open would start the
    // application for that file type.
    return m_launcher(openerProgram(), {QFileInfo(absolutePath).absolutePath()});
}

namespace {
std::unique_ptr<PlatformProfile>& installedProfile()
{
    static std::unique_ptr<PlatformProfile> profile;
    return profile;
}
} // namespace

const PlatformProfile& PlatformProfile::current()
{
    auto& profile = installedProfile();
    if (!profile)
        profile = std::make_unique<PlatformProfile>(linuxProfile());
    return *profile;
}

void PlatformProfile::install(PlatformProfile profile)
{
    // Frees the profile held before, so a reference kept from current() must not be used after
    // this.
    installedProfile() = std::make_unique<PlatformProfile>(std::move(profile));
}

namespace LocalFiles {

namespace {
std::optional<QString>& recordedFolder()
{
    static std::optional<QString> folder;
    return folder;
}
} // namespace

void setFolder(std::optional<QString> folder) { recordedFolder() = std::move(folder); }

std::optional<QString> folder() { return recordedFolder(); }

// Refuses separators and full stops, so "../x" never becomes part of a path; the empty key fails
// too, as the pattern needs at least one character.
bool isKey(const QString& key)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_]+$"));
    return pattern.match(key).hasMatch();
}

std::optional<QString> pathOf(const QString& key)
{
    const std::optional<QString>& dir = recordedFolder();
    if (!dir || !isKey(key))
        return std::nullopt;
    return PlatformProfile::current().join(*dir, key + QStringLiteral(".json"));
}

std::optional<QString> read(const QString& key)
{
    const std::optional<QString> path = pathOf(key);
    if (!path)
        return std::nullopt;
    QFile file(*path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return QString::fromUtf8(file.readAll());
}

bool write(const QString& key, const std::optional<QString>& text)
{
    const std::optional<QString> path = pathOf(key);
    if (!path)
        return false;
    // Deleting a file that is not there counts as success. An empty text is not the same as none:
    // it goes on and writes an empty file.
    if (!text)
        return !QFile::exists(*path) || QFile::remove(*path);
    // pathOf() gave a path, so the folder is recorded and may be dereferenced here, but it need
    // not exist on disk yet.
    if (!QDir().mkpath(*recordedFolder()))
        return false;
    QSaveFile file(*path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // Owner only from the start, before any byte is written.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // The result needs no test: QSaveFile remembers a failed write, and commit() then returns
    // false and leaves the old file in place.
    file.write(text->toUtf8());
    return file.commit();
}

} // namespace LocalFiles

} // namespace tavrin::desktop
