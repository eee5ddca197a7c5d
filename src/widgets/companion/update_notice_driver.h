#pragma once

// Has the companion mention a waiting update: once a run when the installed
// build is too old, and once per latest build (remembered in the settings)
// when a newer one exists. Shows nothing: a zero-size child of the app root.

#include "widgets/common/consumer_widget.h"

#include <QString>

#include <optional>

namespace tavrin::widgets {

class UpdateNoticeDriver : public ConsumerWidget {
    Q_OBJECT

public:
    static const QString& outdatedLine();
    static const QString& newBuildLine();

    explicit UpdateNoticeDriver(QWidget* parent = nullptr);

    // After the next frame, while still on screen: the companion says the
    // line, then the build (when given) is stored as announced.
    void _sayOnce(QString line, std::optional<qint64> thenRecordBuild = std::nullopt);

protected:
    void rebuild() override;

private:
    bool m_saidOutdated = false;
    std::optional<qint64> m_noticedBuild;
};

} // namespace tavrin::widgets
