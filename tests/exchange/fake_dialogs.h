#pragma once

#include "platform/desktop/file_dialogs.h"

#include <QFile>

#include <memory>

namespace tavrin::test {

// Stands in for the user at the save and open dialogs; installed for the
// life of the object.
class FakeDialogs : public desktop::FileDialogs {
public:
    std::optional<QString> answer;  // the path chosen; nothing cancels
    QStringList openAnswer;
    bool writesContent = false;     // like a dialog that saves on confirm
    QList<desktop::SaveRequest> saves;
    QList<desktop::OpenRequest> opens;

    Task<std::optional<QString>> save(desktop::SaveRequest request) override
    {
        saves.append(request);
        if (answer && writesContent && request.content)
            desktop::writeFileWhole(*answer, *request.content);
        // A copy: the task's return would move out of the member.
        std::optional<QString> chosen = answer;
        co_return chosen;
    }
    Task<QStringList> open(desktop::OpenRequest request) override
    {
        opens.append(request);
        QStringList chosen = openAnswer;
        co_return chosen;
    }
};

struct InstalledDialogs {
    std::shared_ptr<FakeDialogs> fake = std::make_shared<FakeDialogs>();
    std::shared_ptr<desktop::FileDialogs> previous = desktop::FileDialogs::install(fake);
    ~InstalledDialogs() { desktop::FileDialogs::install(previous); }
};

inline QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(bytes);
}

} // namespace tavrin::test
